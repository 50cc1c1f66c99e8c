/*
 * Maps decoded ETA answers to domain values, and holds no state between calls. The public mappers
 * lean on the helpers in the unnamed namespace, which read nested objects such as parties, lines,
 * payment and delivery. Missing data takes one of three forms: an absent optional, an empty text
 * or zero, or an exception where an answer object or body is required. documentDetails does the
 * most: it maps the embedded document first, then the summary, and then fills gaps in the summary
 * from the document. The list mappers share listOf, which finds the array in the accepted shapes.
 */
#include "data/remote/eta_mappers.h"

#include "core/errors/eta_error_info.h"
#include "core/errors/failure.h"
#include "core/json/outside_json.h"

#include <QCryptographicHash>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

using Json = EtaMappers::Json;

namespace {

// For fields that are plain texts, not optionals. The calls in these mappers leave the fallback
// out, so a missing key and a value of the wrong kind both end up as a null QString.
QString etaTextOr(const JsonReader &reader, QStringView key, const QString &fallback = QString())
{
    return reader.string(key).value_or(fallback);
}

// For amounts that are not optional in the target. It hides the difference between "not sent" and
// zero, so fields where that difference matters call reader.decimal directly and stay absent.
Decimal decimalOr0(const JsonReader &reader, QStringView key)
{
    return reader.decimal(key).value_or(Decimal());
}

// The reader's error object, read tolerantly; none for anything that holds no error.
std::optional<EtaErrorInfo> errorOf(const JsonReader &reader)
{
    const Json *error = reader.value(u"error");
    return error ? EtaErrorInfo::fromJson(*error) : std::nullopt;
}

// Absent only when the party has no address object. An address object with none of the known keys
// still gives an AddressSnapshot, with its fields absent, so a set address does not prove that any
// field is set.
std::optional<AddressSnapshot> address(const JsonReader &party)
{
    const std::optional<JsonReader> a = party.object(u"address");
    if (!a)
        return std::nullopt;
    AddressSnapshot out;
    out.branchId = a->nonEmpty(u"branchID", {u"branchId"});
    out.country = a->nonEmpty(u"country");
    out.governate = a->nonEmpty(u"governate");
    out.regionCity = a->nonEmpty(u"regionCity");
    out.street = a->nonEmpty(u"street");
    out.buildingNumber = a->nonEmpty(u"buildingNumber");
    out.postalCode = a->nonEmpty(u"postalCode");
    out.floor = a->nonEmpty(u"floor");
    out.room = a->nonEmpty(u"room");
    out.landmark = a->nonEmpty(u"landmark");
    out.additionalInformation = a->nonEmpty(u"additionalInformation");
    return out;
}

// A missing party gives a default PartySnapshot, not an absent one. That is why fillFromContent
// can read content.issuer.id and content.receiver.id without checking first.
PartySnapshot party(const std::optional<JsonReader> &reader)
{
    PartySnapshot out;
    if (!reader)
        return out;
    if (const auto type = reader->string(u"type"))
        out.type = tryParsePartyType(*type);
    out.id = reader->nonEmpty(u"id");
    out.name = reader->nonEmpty(u"name");
    out.address = address(*reader);
    return out;
}

TaxItemSnapshot taxItem(const JsonReader &reader)
{
    // The values are matched to the members by position. The last two are both Decimal, so
    // swapping rate and amount, here or in the struct, would still compile and mix them up.
    return TaxItemSnapshot{etaTextOr(reader, u"taxType"), etaTextOr(reader, u"subType"), decimalOr0(reader, u"rate"),
                           decimalOr0(reader, u"amount")};
}

// Quantity, net total and total fall back to zero, while the discounts, the value difference and
// the weight stay absent when they were not sent.
LineSnapshot line(const JsonReader &reader)
{
    LineSnapshot out;
    out.description = etaTextOr(reader, u"description");
    out.itemType = etaTextOr(reader, u"itemType");
    out.itemCode = etaTextOr(reader, u"itemCode");
    out.unitType = etaTextOr(reader, u"unitType");
    out.internalCode = reader.nonEmpty(u"internalCode");
    out.quantity = decimalOr0(reader, u"quantity");
    // The EGP default applies only inside an existing unitValue object. For example, {"amountEGP":
    // 10} gives currency EGP and amount 10, with amountSold and the exchange rate absent. Without
    // the object, all four fields keep what LineSnapshot starts with.
    if (const std::optional<JsonReader> unitValue = reader.object(u"unitValue")) {
        out.currencySold = unitValue->nonEmpty(u"currencySold").value_or(u"EGP"_s);
        out.amountEGP = decimalOr0(*unitValue, u"amountEGP");
        out.amountSold = unitValue->decimal(u"amountSold");
        out.currencyExchangeRate = unitValue->decimal(u"currencyExchangeRate");
    }
    // The line's own discount, as a rate, an amount or both. itemsDiscount below is read from the
    // line itself and is not derived from this one.
    if (const std::optional<JsonReader> discount = reader.object(u"discount")) {
        out.discountRate = discount->decimal(u"rate");
        out.discountAmount = discount->decimal(u"amount");
    }
    out.netTotal = decimalOr0(reader, u"netTotal");
    out.itemsDiscount = reader.decimal(u"itemsDiscount");
    out.valueDifference = reader.decimal(u"valueDifference");
    for (const JsonReader &tax : reader.objects(u"taxableItems"))
        out.taxes.append(taxItem(tax));
    out.total = decimalOr0(reader, u"total");
    out.weightUnitType = reader.nonEmpty(u"weightUnitType");
    out.weightQuantity = reader.decimal(u"weightQuantity");
    return out;
}

// Gives a draft only if there is something in it, so a reader of DocumentContent can take a set
// delivery as one worth showing.
std::optional<DeliveryDraft> delivery(const std::optional<JsonReader> &reader)
{
    if (!reader)
        return std::nullopt;
    DeliveryDraft out;
    out.approach = etaTextOr(*reader, u"approach");
    out.packaging = etaTextOr(*reader, u"packaging");
    out.dateValidity = reader->dateTime(u"dateValidity");
    out.exportPort = etaTextOr(*reader, u"exportPort");
    out.countryOfOrigin = etaTextOr(*reader, u"countryOfOrigin");
    out.grossWeight = reader->decimal(u"grossWeight");
    out.netWeight = reader->decimal(u"netWeight");
    out.terms = etaTextOr(*reader, u"terms");
    // Must come after the last field has been read: a draft tested earlier could be dropped
    // although a later key, such as terms, holds a value.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// Follows the same rule as delivery: no payment object, and one whose draft is empty, both come
// back as absent.
std::optional<PaymentDraft> payment(const std::optional<JsonReader> &reader)
{
    if (!reader)
        return std::nullopt;
    PaymentDraft out;
    out.bankName = etaTextOr(*reader, u"bankName");
    out.bankAddress = etaTextOr(*reader, u"bankAddress");
    out.bankAccountNo = etaTextOr(*reader, u"bankAccountNo");
    out.bankAccountIban = reader->string(u"bankAccountIBAN", {u"bankAccountIban"}).value_or(QString());
    out.swiftCode = etaTextOr(*reader, u"swiftCode");
    out.terms = etaTextOr(*reader, u"terms");
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// A value already present wins, even if the other source disagrees. If both are absent, the field
// stays absent. T is deduced from both arguments, so the two fields must have the same optional
// type.
template<typename T>
void fillAbsent(std::optional<T> &field, const std::optional<T> &from)
{
    if (!field)
        field = from;
}

// The summary's missing fields taken from the document itself: the details call of some
// environments answers with little more than the document.
void fillFromContent(DocumentSummary &summary, const DocumentContent &content)
{
    fillAbsent(summary.internalId, content.internalId);
    // Written out instead of using fillAbsent because the types differ: the document holds a
    // parsed type code, the summary its text, and code() converts between them.
    if (!summary.typeName && content.documentType)
        summary.typeName = code(*content.documentType);
    fillAbsent(summary.typeVersionName, content.documentTypeVersion);
    fillAbsent(summary.issuerId, content.issuer.id);
    fillAbsent(summary.issuerName, content.issuer.name);
    fillAbsent(summary.issuerType, content.issuer.type);
    fillAbsent(summary.receiverId, content.receiver.id);
    fillAbsent(summary.receiverName, content.receiver.name);
    fillAbsent(summary.receiverType, content.receiver.type);
    fillAbsent(summary.dateTimeIssued, content.dateTimeIssued);
    // The totals have other names on the two sides: totalSales is filled from totalSalesAmount,
    // totalDiscount from totalDiscountAmount and total from totalAmount.
    fillAbsent(summary.totalSales, content.totalSalesAmount);
    fillAbsent(summary.totalDiscount, content.totalDiscountAmount);
    fillAbsent(summary.netAmount, content.netAmount);
    fillAbsent(summary.total, content.totalAmount);
}

// The list of a decoded answer: the value itself, or "result" of an object (or of a text that
// holds one).
const Json *listOf(const Json &value, std::optional<JsonReader> &holder)
{
    // A bare array is returned as a pointer into the caller's value, and holder stays unset.
    if (value.is_array())
        return &value;
    // The reader is kept in the caller's variable because the returned pointer may lead into an
    // object decoded from a text, which exists nowhere in value. A local reader would leave that
    // pointer dangling, so value and holder must both outlive its use.
    holder = JsonReader::tryFrom(value);
    if (!holder)
        return nullptr;
    // An object without "result", or with a "result" that is not an array, gives null, which the
    // callers turn into an empty list instead of a failure.
    const Json *result = holder->value(u"result");
    return result && result->is_array() ? result : nullptr;
}

// Marked noreturn so that the callers can dereference the body right after their check.
[[noreturn]] void notJson()
{
    throw UnexpectedFailure(u"Unexpected ETA response"_s);
}

} // namespace

// Maps an entry of a submission's document list as well as the top level of a details answer, so
// several fields accept a second spelling. The first key listed is preferred.
DocumentSummary EtaMappers::documentSummary(const JsonReader &reader)
{
    DocumentSummary s;
    // The uuid is not optional here: an empty text stands for a missing one, and documentDetails
    // tests for exactly that.
    s.uuid = reader.nonEmpty(u"uuid").value_or(QString());
    s.submissionUUID = reader.nonEmpty(u"submissionUUID", {u"submissionUuid", u"submissionId"});
    s.longId = reader.nonEmpty(u"longId");
    s.publicUrl = reader.nonEmpty(u"publicUrl");
    s.internalId = reader.nonEmpty(u"internalId", {u"internalID"});
    // Lower case throughout, so that "I" and "i" name the same type. documentType lowers its names
    // too, which keeps the two comparable.
    if (const auto typeName = reader.nonEmpty(u"typeName", {u"documentType"}))
        s.typeName = typeName->toLower();
    s.typeVersionName = reader.nonEmpty(u"typeVersionName", {u"documentTypeVersion"});
    s.issuerId = reader.nonEmpty(u"issuerId");
    s.issuerName = reader.nonEmpty(u"issuerName");
    if (const auto type = reader.string(u"issuerType"))
        s.issuerType = tryParsePartyType(*type);
    s.receiverId = reader.nonEmpty(u"receiverId");
    s.receiverName = reader.nonEmpty(u"receiverName");
    if (const auto type = reader.string(u"receiverType"))
        s.receiverType = tryParsePartyType(*type);
    s.dateTimeIssued = reader.dateTime(u"dateTimeIssued");
    s.dateTimeReceived = reader.dateTime(u"dateTimeReceived");
    s.totalSales = reader.decimal(u"totalSales", {u"totalSalesAmount"});
    s.totalDiscount = reader.decimal(u"totalDiscount", {u"totalDiscountAmount"});
    s.netAmount = reader.decimal(u"netAmount");
    s.total = reader.decimal(u"total", {u"totalAmount"});
    // A missing status reaches the parser as an empty text, so parseDocumentStatus alone decides
    // what it becomes.
    s.status = parseDocumentStatus(etaTextOr(reader, u"status"));
    s.cancelRequestDate = reader.dateTime(u"cancelRequestDate");
    s.rejectRequestDate = reader.dateTime(u"rejectRequestDate");
    s.cancelRequestDelayedDate = reader.dateTime(u"cancelRequestDelayedDate");
    s.rejectRequestDelayedDate = reader.dateTime(u"rejectRequestDelayedDate");
    s.declineCancelRequestDate = reader.dateTime(u"declineCancelRequestDate");
    s.declineRejectRequestDate = reader.dateTime(u"declineRejectRequestDate");
    s.documentStatusReason = reader.nonEmpty(u"documentStatusReason");
    s.createdByUserId = reader.nonEmpty(u"createdByUserId");
    // Without a freezeStatus object the field keeps its initial value. With one, a missing or
    // non-boolean "frozen" counts as false.
    if (const std::optional<JsonReader> freeze = reader.object(u"freezeStatus"))
        s.frozen = freeze->boolean(u"frozen").value_or(false);
    s.lateSubmissionRequestNumber = reader.nonEmpty(u"lateSubmissionRequestNumber");
    return s;
}

// The order matters: content comes first because the summary may borrow from it. An answer without
// an embedded document is accepted and leaves content absent.
DocumentDetails EtaMappers::documentDetails(const std::optional<JsonReader> &answer, const QString &uuid)
{
    if (!answer)
        throw UnexpectedFailure(u"Empty document"_s);

    DocumentDetails details;
    // The reader's own object, not the member as sent: a document sent as (doubly) encoded text
    // is shown as the JSON it holds.
    if (const std::optional<JsonReader> document = answer->object(u"document", {u"rawDocument"})) {
        // If the document cannot be written as text, its fields are still mapped and only the
        // display text is empty.
        if (const std::optional<QString> raw = pretty(document->raw()))
            details.content = documentContent(*document, *raw);
        else
            details.content = documentContent(*document, QString());
    }

    details.summary = documentSummary(*answer);
    // The document is consulted only when the summary lacks its uuid or internal id, taken as the
    // sign of a sparse answer. A summary that has both keeps its other gaps, even if the document
    // could fill them.
    if (details.summary.uuid.isEmpty() || !details.summary.internalId) {
        // The document is not asked for its uuid. The one the caller requested is used, so the
        // result can still be matched to the request.
        if (details.summary.uuid.isEmpty())
            details.summary.uuid = uuid;
        if (details.content)
            fillFromContent(details.summary, *details.content);
    }

    // Left absent when the answer has no validation object, which differs from a validation that
    // has no steps.
    if (const std::optional<JsonReader> validation = answer->object(u"validationResults"))
        details.validation = validationResults(*validation);
    details.transformationStatus = answer->nonEmpty(u"transformationStatus");
    return details;
}

// Reads the document itself, whose keys differ in part from the summary's, for example totalAmount
// where the summary has total.
DocumentContent EtaMappers::documentContent(const JsonReader &reader, const QString &raw)
{
    DocumentContent c;
    if (const auto type = reader.string(u"documentType"))
        c.documentType = tryParseDocumentTypeCode(*type);
    c.documentTypeVersion = reader.nonEmpty(u"documentTypeVersion");
    c.dateTimeIssued = reader.dateTime(u"dateTimeIssued");
    c.taxpayerActivityCode = reader.nonEmpty(u"taxpayerActivityCode");
    c.internalId = reader.nonEmpty(u"internalID", {u"internalId"});
    c.issuer = party(reader.object(u"issuer"));
    c.receiver = party(reader.object(u"receiver"));
    c.references = reader.strings(u"references");
    for (const JsonReader &l : reader.objects(u"invoiceLines"))
        c.lines.append(line(l));
    // A total without an amount is entered as zero under its tax type, not skipped.
    for (const JsonReader &tax : reader.objects(u"taxTotals"))
        c.taxTotals.set(etaTextOr(tax, u"taxType"), decimalOr0(tax, u"amount"));
    // These stay optional so that fillFromContent copies only amounts the document really states,
    // and never a made-up zero.
    c.totalSalesAmount = reader.decimal(u"totalSalesAmount");
    c.totalDiscountAmount = reader.decimal(u"totalDiscountAmount");
    c.netAmount = reader.decimal(u"netAmount");
    c.extraDiscountAmount = reader.decimal(u"extraDiscountAmount");
    c.totalItemsDiscountAmount = reader.decimal(u"totalItemsDiscountAmount");
    c.totalAmount = reader.decimal(u"totalAmount");
    c.purchaseOrderReference = reader.nonEmpty(u"purchaseOrderReference");
    c.purchaseOrderDescription = reader.nonEmpty(u"purchaseOrderDescription");
    c.salesOrderReference = reader.nonEmpty(u"salesOrderReference");
    c.salesOrderDescription = reader.nonEmpty(u"salesOrderDescription");
    c.proformaInvoiceNumber = reader.nonEmpty(u"proformaInvoiceNumber");
    c.payment = payment(reader.object(u"payment"));
    c.delivery = delivery(reader.object(u"delivery"));
    // Kept as the text that was sent, unlike dateTimeIssued, which is parsed into a time.
    c.serviceDeliveryDate = reader.nonEmpty(u"serviceDeliveryDate");
    // Stored as handed in. This mapper does not format anything, so the caller has to run pretty
    // first if the text is to be shown.
    c.prettyJson = raw;
    return c;
}

std::optional<QString> EtaMappers::pretty(const Json &value)
{
    // The guard is for dump, which throws when a string in the value is not valid UTF-8. Without
    // it, one bad byte would make the whole document unreadable instead of only its display text.
    try {
        if (value.is_string()) {
            const std::string &text = value.get_ref<const std::string &>();
            // A text is decoded before it is written. Dumping it directly would show one quoted
            // line full of escapes. The text {"a":1} comes out as three lines: a brace, "a": 1
            // indented by two blanks, and the closing brace.
            const std::optional<Json> decoded = parseOutsideJson(text);
            if (!decoded)
                return QString::fromStdString(text);
            return QString::fromStdString(decoded->dump(2));
        }
        return QString::fromStdString(value.dump(2));
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

// Steps keep the order in which they were sent. One without a name is kept under a generic label,
// so its status and error are not lost.
ValidationResults EtaMappers::validationResults(const JsonReader &reader)
{
    ValidationResults out;
    out.status = parseValidationStatus(etaTextOr(reader, u"status"));
    for (const JsonReader &step : reader.objects(u"validationSteps")) {
        ValidationStepResult result;
        result.name = step.nonEmpty(u"name", {u"stepName"}).value_or(u"Validation step"_s);
        result.status = parseValidationStatus(etaTextOr(step, u"status"));
        result.error = errorOf(step);
        out.steps.append(std::move(result));
    }
    return out;
}

QList<DocumentTypeInfo> EtaMappers::documentTypes(const Json &value)
{
    QList<DocumentTypeInfo> types;
    std::optional<JsonReader> holder;
    const Json *list = listOf(value, holder);
    if (!list)
        return types;
    // Entries that are not objects are passed over without failing the rest: [{"id": 1}, null, 5]
    // gives one type.
    for (const Json &entry : *list) {
        if (entry.is_object())
            types.append(documentType(JsonReader(entry)));
    }
    return types;
}

QList<DocumentTypeInfo> EtaMappers::documentTypes(const std::optional<Json> &body)
{
    if (!body)
        notJson();
    // Dereferencing selects the overload for a plain value; passing body itself would call this
    // function again without end.
    return documentTypes(*body);
}

DocumentTypeInfo EtaMappers::documentType(const JsonReader &reader)
{
    DocumentTypeInfo out;
    // An id of 0 means that none was sent, for the type here and for its versions below.
    out.id = reader.integer(u"id").value_or(0);
    out.name = reader.nonEmpty(u"name").value_or(QString()).toLower();
    for (const JsonReader &version : reader.objects(u"documentTypeVersions")) {
        DocumentTypeVersionInfo info;
        info.id = version.integer(u"id").value_or(0);
        // "name" wins over "versionNumber": a version with name "1.0" and versionNumber "2" is
        // listed as "1.0". If neither is there, the version stays in the list with an empty
        // number.
        if (const auto name = version.nonEmpty(u"name"))
            info.versionNumber = *name;
        else
            info.versionNumber = etaTextOr(version, u"versionNumber");
        out.versions.append(std::move(info));
    }
    return out;
}

// Accepts two vocabularies for the same data: itemCode and codeName first, then the
// codeLookupValue and codeNamePrimaryLang spellings. publishedCode prefers them the other way
// round, so the order of the keys decides when an answer carries both.
EgsCodeRequest EtaMappers::egsCodeRequest(const JsonReader &reader)
{
    EgsCodeRequest out;
    out.requestId = reader.nonEmpty(u"codeUsageRequestID", {u"codeUsageRequestId"});
    out.codeTypeName = reader.nonEmpty(u"codeTypeName", {u"codeType"}).value_or(u"EGS"_s);
    out.itemCode = reader.nonEmpty(u"itemCode", {u"codeLookupValue"}).value_or(QString());
    out.codeName = reader.nonEmpty(u"codeName", {u"codeNamePrimaryLang"});
    out.codeNameAr = reader.nonEmpty(u"codeNameAr", {u"codeNameSecondaryLang"});
    out.description = reader.nonEmpty(u"description", {u"codeDescriptionPrimaryLang"});
    out.parentItemCode = reader.nonEmpty(u"parentItemCode", {u"parentCodeLookupValue"});
    out.parentLevelName = reader.nonEmpty(u"parentLevelName");
    out.status = parseCodeRequestStatus(etaTextOr(reader, u"status"));
    // Stays absent when not sent, so "not stated" is not mistaken for inactive.
    out.active = reader.boolean(u"active");
    out.activeFrom = reader.dateTime(u"activeFrom");
    out.activeTo = reader.dateTime(u"activeTo");
    out.requestCreationDateTimeUtc = reader.dateTime(u"requestCreationDateTimeUtc");
    return out;
}

PublishedCode EtaMappers::publishedCode(const JsonReader &reader)
{
    PublishedCode out;
    out.itemCode = reader.nonEmpty(u"codeLookupValue", {u"itemCode"}).value_or(QString());
    out.codeName = reader.nonEmpty(u"codeNamePrimaryLang", {u"codeName"});
    out.levelName = reader.nonEmpty(u"codeTypeLevelNamePrimaryLang", {u"parentLevelName"});
    return out;
}

// Works like documentTypes on a value, but leaves the mapping of each object to the caller. The
// result may therefore be shorter than the list that was sent.
std::vector<JsonReader> EtaMappers::resultList(const Json &value)
{
    std::vector<JsonReader> readers;
    std::optional<JsonReader> holder;
    const Json *list = listOf(value, holder);
    if (!list)
        return readers;
    for (const Json &entry : *list) {
        if (entry.is_object())
            readers.emplace_back(entry);
    }
    return readers;
}

std::vector<JsonReader> EtaMappers::resultList(const std::optional<Json> &body)
{
    if (!body)
        notJson();
    return resultList(*body);
}

AppNotification EtaMappers::notification(const JsonReader &reader, const Clock &clock)
{
    AppNotification out;
    // Read before the id because it is used twice: as part of a derived id, and to choose the
    // kind.
    const QString typeId = etaTextOr(reader, u"typeId");
    if (const auto id = reader.nonEmpty(u"notificationId")) {
        out.id = AppNotification::etaId(*id);
    } else {
        // The same notification fetched again (the sync window overlaps) must get the same id, or
        // it would be stored twice: derive it from what the notification says.
        const QString content = typeId + u'\n' + etaTextOr(reader, u"receivedDateTime") + u'\n'
                                + etaTextOr(reader, u"deliveredDateTime") + u'\n' + etaTextOr(reader, u"finalMessage")
                                + u'\n' + etaTextOr(reader, u"message");
        // Missing texts take part as empty ones, and the line breaks keep neighbouring fields
        // apart, so "ab" followed by "c" does not hash like "a" followed by "bc".
        const QByteArray digest = QCryptographicHash::hash(content.toUtf8(), QCryptographicHash::Sha256);
        // SHA-256 gives 32 bytes, or 64 hex digits. The first 24 are kept, which is 96 bits, and
        // with the leading "c" the text has 25 characters. Any change to this recipe gives
        // notifications already stored a new id when they are fetched again.
        out.id = AppNotification::etaId(QString(u"c"_s + QString::fromLatin1(digest.toHex().left(24))));
    }
    out.source = NotificationSource::eta;
    // Compared as text. A missing type id is empty, matches none of the four and so becomes
    // general, as does any other id.
    if (typeId == u"6")
        out.kind = NotificationKind::documentReceived;
    else if (typeId == u"7")
        out.kind = NotificationKind::documentValidated;
    else if (typeId == u"8")
        out.kind = NotificationKind::documentCancelled;
    else if (typeId == u"9")
        out.kind = NotificationKind::documentRejected;
    else
        out.kind = NotificationKind::general;
    out.title = reader.nonEmpty(u"typeName").value_or(u"ETA notification"_s);
    out.body = reader.nonEmpty(u"finalMessage", {u"message"});
    // Received time first, then delivered time, then the clock. The clock's time is not part of
    // the derived id, so a notification without times keeps its id on every fetch although
    // createdAt changes.
    out.createdAt = reader.dateTime(u"receivedDateTime", {u"deliveredDateTime"}).value_or(clock.nowUtc());
    // Also true of a notification that is fetched again: the answer is not asked whether it was
    // read.
    out.read = false;
    return out;
}

SubmissionResult EtaMappers::submissionResult(const std::optional<JsonReader> &answer)
{
    if (!answer)
        throw UnexpectedFailure(u"ETA returned an empty submission"_s);
    SubmissionResult out;
    out.submissionId = answer->nonEmpty(u"submissionId", {u"submissionUUID", u"submissionUuid"});
    for (const JsonReader &accepted : answer->objects(u"acceptedDocuments")) {
        // An accepted document is of no use without its uuid, so such an entry is dropped and the
        // rest are still mapped.
        const std::optional<QString> uuid = accepted.nonEmpty(u"uuid");
        if (!uuid)
            continue;
        out.accepted.append(AcceptedDocument{*uuid, accepted.nonEmpty(u"longId"),
                                             accepted.nonEmpty(u"internalId", {u"internalID"})});
    }
    for (const JsonReader &rejected : answer->objects(u"rejectedDocuments")) {
        // Unlike accepted entries, these are kept even with no id and no error, so that a
        // rejection is never lost from the result. Receipts are identified by receiptNumber when
        // no internal id is given.
        out.rejected.append(
            RejectedDocument{rejected.nonEmpty(u"internalId", {u"internalID", u"receiptNumber"}), errorOf(rejected)});
    }
    return out;
}

SubmissionStatusInfo EtaMappers::submissionStatus(const std::optional<JsonReader> &answer)
{
    if (!answer)
        throw UnexpectedFailure(u"Empty submission"_s);
    SubmissionStatusInfo out;
    out.overallStatus = parseSubmissionStatus(etaTextOr(*answer, u"overallStatus"));
    // The entries come without an embedded document, so nothing fills their gaps: a uuid that was
    // not sent stays empty here.
    for (const JsonReader &summary : answer->objects(u"documentSummary"))
        out.documents.append(documentSummary(summary));
    return out;
}

} // namespace ravlo
