/*
 * Converts document summaries, submission documents and item-code requests to compact JSON text
 * and back. Writing builds an ordered JSON value and dumps it; reading parses the text, checks the
 * outermost shape and hands the value to EtaMappers or to the entity's own reader. Status names
 * are also turned into enum values here, with unknown as the fallback.
 */
#include "data/local/local_codecs.h"

#include "core/json/json_reader.h"
#include "core/json/strict_json.h"
#include "data/remote/eta_mappers.h"

#include <QByteArray>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

QString encodeJson(const OrderedJson &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

// Throws the decoder's parse_error for text that is not JSON.
OrderedJson decodeJson(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return OrderedJson::parse(utf8.constBegin(), utf8.constEnd());
}

// The authority's spelling of the known states; unknown is written as "".
const char *statusText(CodeRequestStatus status)
{
    switch (status) {
    case CodeRequestStatus::submitted:
        return "Submitted";
    case CodeRequestStatus::approved:
        return "Approved";
    case CodeRequestStatus::rejected:
        return "Rejected";
    case CodeRequestStatus::unknown:
        // Left without a default label, so that a compiler can warn when a new status is not
        // handled.
        break;
    }
    return "";
}

} // namespace

QString LocalCodecs::summaryToJson(const DocumentSummary &summary)
{
    return encodeJson(summary.toJson());
}

DocumentSummary LocalCodecs::summaryFromJson(const QString &text)
{
    OrderedJson value = decodeJson(text);
    // Valid JSON such as "[]" or "3" parses without error, so the shape needs its own check before
    // the mapper sees it.
    if (!value.is_object())
        throw JsonFormatError(u"summary"_s, u"must be an object"_s);
    return EtaMappers::documentSummary(JsonReader(std::move(value)));
}

QString LocalCodecs::documentsToJson(const QList<LocalSubmissionDocument> &documents)
{
    OrderedJson array = OrderedJson::array();
    for (const LocalSubmissionDocument &document : documents)
        array.push_back(document.toJson());
    return encodeJson(array);
}

// An empty array gives an empty list, while one document that its reader rejects makes the whole
// call throw.
QList<LocalSubmissionDocument> LocalCodecs::documentsFromJson(const QString &text)
{
    const OrderedJson value = decodeJson(text);
    if (!value.is_array())
        throw JsonFormatError(u"documents"_s, u"must be an array"_s);
    QList<LocalSubmissionDocument> documents;
    qsizetype index = 0;
    for (const OrderedJson &element : value) {
        if (element.is_object()) {
            documents.append(strict::within(u"documents[%1]"_s.arg(index),
                                            [&] { return LocalSubmissionDocument::fromJson(element); }));
        }
        // Counts skipped elements too, so the path in an error matches the stored array: in
        // [{...}, 5, {...}] a fault in the last element is reported under "documents[2]", although
        // it would be the second document in the list.
        ++index;
    }
    return documents;
}

// The member names must stay those that EtaMappers::egsCodeRequest reads, as codeRequestFromJson
// passes the object straight to it.
QString LocalCodecs::codeRequestToJson(const EgsCodeRequest &request)
{
    OrderedJson object = OrderedJson::object();
    putOptionalText(object, "codeUsageRequestID", request.requestId);
    object["codeTypeName"] = toJsonText(request.codeTypeName);
    object["itemCode"] = toJsonText(request.itemCode);
    putOptionalText(object, "codeName", request.codeName);
    putOptionalText(object, "codeNameAr", request.codeNameAr);
    putOptionalText(object, "description", request.description);
    putOptionalText(object, "parentItemCode", request.parentItemCode);
    putOptionalText(object, "parentLevelName", request.parentLevelName);
    object["status"] = statusText(request.status);
    // Written only when set, so that "not stated" does not turn into false.
    if (request.active)
        object["active"] = *request.active;
    putUtcTime(object, "activeFrom", request.activeFrom);
    putUtcTime(object, "activeTo", request.activeTo);
    putUtcTime(object, "requestCreationDateTimeUtc", request.requestCreationDateTimeUtc);
    return encodeJson(object);
}

EgsCodeRequest LocalCodecs::codeRequestFromJson(const QString &text)
{
    OrderedJson value = decodeJson(text);
    if (!value.is_object())
        throw JsonFormatError(u"json"_s, u"must be an object"_s);
    return EtaMappers::egsCodeRequest(JsonReader(std::move(value)));
}

SubmissionStatus LocalCodecs::submissionStatusFromName(const QString &name)
{
    return enumByName<SubmissionStatus>(name).value_or(SubmissionStatus::unknown);
}

// A missing name gives the same result as a name that matches no value.
SubmissionStatus LocalCodecs::submissionStatusFromName(const std::optional<QString> &name)
{
    return name ? submissionStatusFromName(*name) : SubmissionStatus::unknown;
}

} // namespace ravlo
