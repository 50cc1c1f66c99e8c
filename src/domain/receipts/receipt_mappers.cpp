/*
 * Turns the JSON bodies of e-receipt answers into the value types of the models header. Each
 * mapper wraps the body in a JsonReader, then copies members out under a preferred key followed by
 * its aliases. summary() is shared: page() calls it for each listed receipt, while details()
 * starts from it and then fills the gaps from the root, the seller and the buyer. Errors pass
 * through errorOf and errorList, which call each other and carry a depth count that ends the
 * descent. No state is kept between calls.
 */
#include "domain/receipts/receipt_mappers.h"

#include "core/json/strict_json.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Json = nlohmann::ordered_json;

// The empty object lets callers look members up without testing the body first. An array given to
// page(), for example, finds no receipts and ends with totalPages at 1.
JsonReader readerOf(const Json &body)
{
    if (std::optional<JsonReader> reader = JsonReader::tryFrom(body))
        return std::move(*reader);
    return JsonReader(Json::object());
}

// A missing member and one made only of white space both give nothing, so a caller that gets a
// value can use it as an identifier or name without testing it again.
std::optional<QString> trimmedMember(const JsonReader &reader, QStringView key)
{
    std::optional<QString> text = reader.string(key);
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::int64_t totalPages(const JsonReader &root)
{
    // The default of 1 covers both a missing "metadata" object and one whose count can't be read
    // as an integer.
    if (const std::optional<JsonReader> metadata = root.object(u"metadata"))
        return metadata->integer(u"totalPages").value_or(1);
    return 1;
}

// Both overloads are declared ahead because errorList calls the pointer one, which calls the
// object one, which calls errorList again.
std::optional<ReceiptError> errorOf(const Json *value, int depth);

std::optional<ReceiptError> errorOf(const JsonReader &object, int depth);

// A list gives the error of each element; any other single value its one error.
QList<ReceiptError> errorList(const Json *value, int depth)
{
    QList<ReceiptError> errors;
    if (!value || value->is_null())
        return errors;
    if (value->is_array()) {
        // The elements keep the depth they were given, since only stepping into "details" or
        // "innerError" counts as a level. An array directly inside the array is no error object
        // and is dropped, not flattened.
        for (const Json &element : *value) {
            if (std::optional<ReceiptError> error = errorOf(&element, depth))
                errors.append(std::move(*error));
        }
        return errors;
    }
    if (std::optional<ReceiptError> error = errorOf(value, depth))
        errors.append(std::move(*error));
    return errors;
}

// Gives an error for whatever object it gets, even one with none of the known members; callers
// that want "no error" must decide that before the call.
std::optional<ReceiptError> errorOf(const JsonReader &object, int depth)
{
    ReceiptError error;
    // At the limit the error still keeps its own code, message and target, and only its children
    // are left out. This bounds the recursion, however deeply the answer nests its errors.
    if (depth < ReceiptError::kMaxDepth) {
        error.details = errorList(object.value(u"details"), depth + 1);
        // Both kinds of children share one list, with those of "details" first. Nothing records
        // which member a child came from.
        error.details += errorList(object.value(u"innerError"), depth + 1);
    }
    error.code = object.nonEmpty(u"code", {u"errorCode"});
    error.message = object.nonEmpty(u"message");
    // Some objects carry their text in "error" instead of "message". Only a text is taken here; an
    // object under that key does not become the message.
    if (!error.message) {
        if (const Json *text = object.value(u"error"); text && text->is_string())
            error.message = fromJsonText(*text);
    }
    error.messageAr = object.nonEmpty(u"errorAr", {u"messageAr"});
    error.target = object.nonEmpty(u"target");
    error.propertyPath = object.nonEmpty(u"propertyPath");
    return error;
}

std::optional<ReceiptError> errorOf(const Json *value, int depth)
{
    // Accepting nullptr lets callers pass the result of a value() lookup straight in.
    if (!value)
        return std::nullopt;
    if (value->is_string()) {
        ReceiptError error;
        error.message = fromJsonText(*value);
        return error;
    }
    const std::optional<JsonReader> object = JsonReader::tryFrom(*value);
    if (!object)
        return std::nullopt;
    return errorOf(*object, depth);
}

// A receipt's validation steps in a submission's details; each step names the error it found.
QList<ReceiptError> stepErrors(const Json *value)
{
    QList<ReceiptError> errors;
    if (!value || value->is_null())
        return errors;
    const auto readStep = [&errors](const Json &element) {
        const std::optional<JsonReader> step = JsonReader::tryFrom(element);
        if (!step)
            return;
        // The step's own "error" member is tried first, and only that road sets stepName. Failing
        // it, the step object itself is read as the error, so each element that is an object adds
        // exactly one entry.
        if (std::optional<ReceiptError> error = errorOf(step->value(u"error"), 0)) {
            error->stepName = trimmedMember(*step, u"stepName");
            errors.append(std::move(*error));
        } else if (std::optional<ReceiptError> itself = errorOf(*step, 0)) {
            errors.append(std::move(*itself));
        }
    };
    // A single step given without an array is read as a list of one.
    if (value->is_array()) {
        for (const Json &element : *value)
            readStep(element);
    } else {
        readStep(*value);
    }
    return errors;
}

// A package's type or format: the value as lower-case text, numbers by their digits.
QString codeText(const JsonReader &entry, QStringView key)
{
    // A missing member gives a text that matches none of the codes tested in packages(), so the
    // field there keeps its default.
    return entry.string(key).value_or(QString()).toLower();
}

} // namespace

EtaReceiptSummary ReceiptMappers::summary(const JsonReader &receipt)
{
    EtaReceiptSummary s;
    // Unlike most of the other texts, the uuid is not optional in the summary: a missing one
    // becomes an empty text, and page() still lists that receipt.
    s.uuid = receipt.nonEmpty(u"uuid").value_or(QString());
    s.status = parseEtaReceiptStatus(receipt.string(u"status"));
    s.submissionUuid = receipt.nonEmpty(u"submissionUuid", {u"submissionUUID", u"submissionId"});
    s.receiptNumber = receipt.nonEmpty(u"receiptNumber", {u"internalId"});
    s.referenceUuid = receipt.nonEmpty(u"referenceUuid", {u"referenceUUID"});
    s.dateTimeIssued = receipt.dateTime(u"dateTimeIssued");
    s.dateTimeReceived = receipt.dateTime(u"dateTimeReceived");
    s.totalAmount = receipt.decimal(u"totalAmount", {u"total"});
    s.currency = receipt.nonEmpty(u"currency");

    const std::optional<JsonReader> documentType = receipt.object(u"documentType");
    s.typeName = receipt.nonEmpty(u"typeName", {u"documentTypeNamePrimaryLanguage", u"documentTypeNamePrimaryLang"});
    // The flat members win; the nested "documentType" object only fills what they left empty.
    if (!s.typeName && documentType)
        s.typeName = documentType->nonEmpty(u"receiptTypeName");
    s.typeCode = receipt.nonEmpty(u"documentTypeCode");
    if (!s.typeCode && documentType)
        s.typeCode = documentType->nonEmpty(u"receiptType");
    // "documentType" may also be a plain text, which is then the code itself: "documentType": "S"
    // and "documentType": {"receiptType": "S"} both give the type code S.
    if (!s.typeCode) {
        if (const Json *code = receipt.value(u"documentType"); code && code->is_string())
            s.typeCode = fromJsonText(*code);
    }

    s.issuerId = receipt.nonEmpty(u"issuerId", {u"sellerId", u"sellerID"});
    s.issuerName = receipt.nonEmpty(u"issuerName", {u"sellerName"});
    s.receiverId = receipt.nonEmpty(u"receiverId", {u"buyerId"});
    s.receiverName = receipt.nonEmpty(u"receiverName", {u"buyerName"});
    s.posSerial = receipt.nonEmpty(u"posSerialNumber", {u"deviceSerialNumber"});
    s.paymentMethod = receipt.nonEmpty(u"paymentMethod");
    return s;
}

EtaReceiptDetails ReceiptMappers::details(const Json &body)
{
    const JsonReader root = readerOf(body);
    // Without a "receipt" object the root plays both parts, and the fallbacks to the root below
    // simply look in the same object again.
    const JsonReader receipt = root.object(u"receipt").value_or(root);

    EtaReceiptDetails d;
    d.summary = summary(receipt);
    EtaReceiptSummary &s = d.summary;
    // The root's submission identifier replaces the receipt's, whereas the dates below are taken
    // from the root only when the receipt has none.
    if (std::optional<QString> submission = root.nonEmpty(u"submissionUUID", {u"submissionUuid", u"submissionId"}))
        s.submissionUuid = std::move(submission);
    if (!s.dateTimeIssued)
        s.dateTimeIssued = root.dateTime(u"dateTimeIssued");
    if (!s.dateTimeReceived)
        s.dateTimeReceived = root.dateTime(u"dateTimeReceived");
    // Seller and buyer only fill gaps. For the issuer's id the order is therefore the flat members
    // read by summary(), then "sellerId", then "rin".
    if (const std::optional<JsonReader> seller = receipt.object(u"seller")) {
        if (!s.issuerId)
            s.issuerId = seller->nonEmpty(u"sellerId", {u"rin"});
        if (!s.issuerName)
            s.issuerName = seller->nonEmpty(u"sellerName", {u"companyTradeName"});
        if (!s.posSerial)
            s.posSerial = seller->nonEmpty(u"deviceSerialNumber");
    }
    if (const std::optional<JsonReader> buyer = receipt.object(u"buyer")) {
        if (!s.receiverId)
            s.receiverId = buyer->nonEmpty(u"buyerId", {u"id"});
        if (!s.receiverName)
            s.receiverName = buyer->nonEmpty(u"buyerName", {u"name"});
    }

    d.statusReason = receipt.nonEmpty(u"statusReason");
    for (const JsonReader &returned : receipt.objects(u"returnReceipts")) {
        if (std::optional<QString> uuid = trimmedMember(returned, u"uuid"))
            d.returnReceipts.append(std::move(*uuid));
    }
    // Only a text is kept as the raw document; an object under either key leaves the field empty.
    if (const Json *raw = root.value(u"rawDocument", {u"document"}); raw && raw->is_string())
        d.rawDocument = fromJsonText(*raw);
    return d;
}

EtaReceiptPage ReceiptMappers::page(const Json &body)
{
    const JsonReader root = readerOf(body);
    EtaReceiptPage p;
    for (const JsonReader &receipt : root.objects(u"receipts", {u"result"}))
        p.receipts.append(summary(receipt));
    p.totalPages = totalPages(root);
    return p;
}

ReceiptSubmissionResult ReceiptMappers::submission(const Json &body)
{
    const JsonReader root = readerOf(body);
    ReceiptSubmissionResult r;
    r.submissionId = root.nonEmpty(u"submissionId", {u"submissionUUID", u"submissionUuid"});
    for (const JsonReader &entry : root.objects(u"acceptedDocuments", {u"acceptedReceipts"})) {
        std::optional<QString> uuid = trimmedMember(entry, u"uuid");
        // An accepted entry is of no use without its uuid and is skipped. A rejected one below is
        // kept without it, because its error still has to be reported.
        if (!uuid)
            continue;
        r.accepted.append({std::move(*uuid), trimmedMember(entry, u"longId")});
    }
    for (const JsonReader &entry : root.objects(u"rejectedDocuments", {u"rejectedReceipts"}))
        r.rejected.append({trimmedMember(entry, u"uuid"), error(entry.value(u"error"))});
    return r;
}

ReceiptSubmissionDetails ReceiptMappers::submissionDetails(const Json &body)
{
    const JsonReader root = readerOf(body);
    ReceiptSubmissionDetails d;
    d.status = parseReceiptSubmissionStatus(root.string(u"status", {u"overallStatus"}));
    d.totalPages = totalPages(root);
    for (const JsonReader &entry : root.objects(u"receipts", {u"documentSummary", u"documents"})) {
        std::optional<QString> uuid = trimmedMember(entry, u"uuid");
        // Skipping the entry also drops its step errors, as there is no receipt to attach them to.
        if (!uuid)
            continue;
        d.receipts.append({std::move(*uuid), parseEtaReceiptStatus(entry.string(u"status")),
                           trimmedMember(entry, u"longId"), stepErrors(entry.value(u"errors"))});
    }
    return d;
}

std::optional<ReceiptError> ReceiptMappers::error(const Json *value)
{
    return errorOf(value, 0);
}

QList<ReceiptPackageInfo> ReceiptMappers::packages(const Json &body)
{
    std::vector<JsonReader> entries;
    // The list may be the whole answer or sit under one of three keys of an object. Both shapes
    // are gathered into the same vector, so the loop below treats them alike.
    if (body.is_array()) {
        for (const Json &element : body) {
            if (std::optional<JsonReader> entry = JsonReader::tryFrom(element))
                entries.push_back(std::move(*entry));
        }
    } else if (const std::optional<JsonReader> root = JsonReader::tryFrom(body)) {
        entries = root->objects(u"result", {u"packages", u"requests"});
    }

    QList<ReceiptPackageInfo> result;
    for (const JsonReader &entry : entries) {
        std::optional<QString> id = entry.string(u"packageId", {u"requestId", u"rid"});
        if (!id || id->trimmed().isEmpty())
            continue;
        ReceiptPackageInfo info;
        info.id = id->trimmed();
        info.status = parsePackageStatus(entry.value(u"status"));
        info.submissionDate = entry.dateTime(u"submissionDate", {u"requestDate"});
        info.deletionDate = entry.dateTime(u"deletionDate");

        const QString type = codeText(entry, u"type");
        // Type and format are accepted by number or by name in any letter case, so "1" and "Full"
        // give the same type. An unlisted value leaves the default in place.
        if (type == u"1" || type == u"full")
            info.type = PackageType::full;
        else if (type == u"2" || type == u"summary")
            info.type = PackageType::summary;
        const QString format = codeText(entry, u"format");
        if (format == u"1" || format == u"csv")
            info.format = PackageFormat::csv;
        else if (format == u"3" || format == u"json")
            info.format = PackageFormat::json;

        if (const std::optional<JsonReader> query = entry.object(u"queryParams", {u"queryParameters"})) {
            info.dateFrom = query->dateTime(u"dateFrom");
            info.dateTo = query->dateTime(u"dateTo");
        }
        info.isExpired = entry.boolean(u"isExpired").value_or(false);
        result.append(std::move(info));
    }
    return result;
}

std::optional<QString> ReceiptMappers::packageId(const Json &body)
{
    if (body.is_string()) {
        const QString text = fromJsonText(body);
        // A text with a brace may be an encoded object, so it is left to tryFrom below. Other
        // texts are the id itself, stripped of quotes: a body whose text is "A1", quotes included,
        // gives A1.
        if (!text.trimmed().isEmpty() && !text.contains(u'{')) {
            QString id = text.trimmed().remove(u'"');
            // Nothing but quotes is no id.
            if (id.isEmpty())
                return std::nullopt;
            return id;
        }
    }
    if (const std::optional<JsonReader> root = JsonReader::tryFrom(body))
        return root->nonEmpty(u"requestId", {u"packageId", u"rid", u"id", u"packageRequestId"});
    return std::nullopt;
}

} // namespace ravlo
