/*
 * Reads the authority's status texts and nested errors into typed values, and writes errors back
 * as JSON. The status parsers share statusKey(), which evens out case and spaces before they
 * compare words. An unrecognised status becomes unknown instead of failing, while a malformed
 * error object throws. Error trees are read recursively to a bounded depth, and leaves() flattens
 * them without recursion.
 */
#include "domain/receipts/receipt_api_models.h"

#include "core/json/json_reader.h"
#include "core/json/strict_json.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Json = nlohmann::ordered_json;

QString statusKey(const std::optional<QString> &text)
{
    // The empty key matches none of the words the parsers compare with, so an absent status ends
    // as unknown.
    if (!text)
        return {};
    return text->trimmed().toLower().remove(u' ');
}

// Absent and empty are written alike, by leaving the key out, so the difference between them does
// not survive a write.
void putText(Json &json, const char *key, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        json[key] = toJsonText(*value);
}

ReceiptError readError(const Json &json, int depth)
{
    strict::requireObject(json, "error");
    ReceiptError error;
    error.code = strict::optionalString(json, "code");
    error.message = strict::optionalString(json, "message");
    error.messageAr = strict::optionalString(json, "messageAr");
    error.target = strict::optionalString(json, "target");
    error.propertyPath = strict::optionalString(json, "propertyPath");
    error.stepName = strict::optionalString(json, "stepName");
    // fromJson() starts at depth 0, so errors at depths 0 to 32 are kept. One at depth 32 is
    // returned with empty details, and what lay below it is dropped without an exception; leaves()
    // then treats it as a leaf.
    if (const Json *details = strict::optionalArray(json, "details"); details && depth < ReceiptError::kMaxDepth) {
        for (const Json &element : *details) {
            if (element.is_object())
                error.details.append(readError(element, depth + 1));
        }
    }
    return error;
}

} // namespace

EtaReceiptStatus parseEtaReceiptStatus(const std::optional<QString> &text)
{
    const QString key = statusKey(text);
    if (key == u"valid")
        return EtaReceiptStatus::valid;
    if (key == u"invalid")
        return EtaReceiptStatus::invalid;
    if (key == u"cancelled" || key == u"canceled")
        return EtaReceiptStatus::cancelled;
    if (key == u"submitted" || key == u"inprogress" || key == u"received")
        return EtaReceiptStatus::submitted;
    return EtaReceiptStatus::unknown;
}

// The words differ from those for a single receipt: "received" and "cancelled" read as unknown
// here, and "partially valid" exists only for a submission.
ReceiptSubmissionStatus parseReceiptSubmissionStatus(const std::optional<QString> &text)
{
    const QString key = statusKey(text);
    if (key == u"inprogress" || key == u"submitted")
        return ReceiptSubmissionStatus::inProgress;
    if (key == u"valid")
        return ReceiptSubmissionStatus::valid;
    if (key == u"invalid")
        return ReceiptSubmissionStatus::invalid;
    if (key == u"partiallyvalid")
        return ReceiptSubmissionStatus::partiallyValid;
    return ReceiptSubmissionStatus::unknown;
}

PackageStatus parsePackageStatus(const nlohmann::ordered_json *value)
{
    QString text = u"null"_s;
    // A value that jsonScalarText() cannot turn into text falls back to its JSON dump, so there is
    // something to compare in every case. The number 2 and the text "Completed" both end as
    // complete.
    if (value && !value->is_null())
        text = jsonScalarText(*value).value_or(QString::fromStdString(value->dump()));
    const QString key = statusKey(text);
    if (key == u"1" || key == u"inprogress")
        return PackageStatus::inProgress;
    if (key == u"2" || key == u"complete" || key == u"completed")
        return PackageStatus::complete;
    if (key == u"3" || key == u"error")
        return PackageStatus::error;
    if (key == u"4" || key == u"deleted")
        return PackageStatus::deleted;
    return PackageStatus::unknown;
}

nlohmann::ordered_json ReceiptError::toJson() const
{
    Json json = Json::object();
    putText(json, "code", code);
    putText(json, "message", message);
    putText(json, "messageAr", messageAr);
    putText(json, "target", target);
    putText(json, "propertyPath", propertyPath);
    putText(json, "stepName", stepName);
    if (!details.isEmpty()) {
        Json list = Json::array();
        // The recursion goes as deep as the tree; one read by fromJson() has at most 33 levels.
        for (const ReceiptError &detail : details)
            list.push_back(detail.toJson());
        json["details"] = std::move(list);
    }
    return json;
}

ReceiptError ReceiptError::fromJson(const nlohmann::ordered_json &json)
{
    return readError(json, 0);
}

QList<ReceiptError> ReceiptError::leaves() const
{
    QList<ReceiptError> result;
    // An explicit stack; children are pushed in reverse so that the first comes out first.
    QList<const ReceiptError *> pending{this};
    while (!pending.isEmpty()) {
        const ReceiptError *next = pending.takeLast();
        if (next->details.isEmpty()) {
            result.append(*next);
            continue;
        }
        // With children A (holding a1, a2) and B, B is pushed before A; A is taken first and
        // replaced by a2 and a1, so the result is a1, a2, B. The pointers refer to elements the
        // tree owns, which stay in place because nothing here changes it.
        for (auto it = next->details.crbegin(); it != next->details.crend(); ++it)
            pending.append(&*it);
    }
    return result;
}

bool operator==(const ReceiptError &a, const ReceiptError &b)
{
    // Comparing details calls this operator again for the elements, so whole trees are compared. A
    // new member must be added here by hand.
    return a.code == b.code && a.message == b.message && a.messageAr == b.messageAr && a.target == b.target
        && a.propertyPath == b.propertyPath && a.stepName == b.stepName && a.details == b.details;
}

} // namespace ravlo
