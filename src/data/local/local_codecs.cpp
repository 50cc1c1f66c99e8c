#include "data/local/local_codecs.h"

#include "core/json/json_reader.h"
#include "core/json/strict_json.h"
#include "data/remote/eta_mappers.h"

#include <QByteArray>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

QString encode(const OrderedJson &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

// Throws the decoder's parse_error for text that is not JSON.
OrderedJson decode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return OrderedJson::parse(utf8.constBegin(), utf8.constEnd());
}

} // namespace

QString LocalCodecs::summaryToJson(const DocumentSummary &summary)
{
    return encode(summary.toJson());
}

DocumentSummary LocalCodecs::summaryFromJson(const QString &text)
{
    OrderedJson value = decode(text);
    if (!value.is_object())
        throw JsonFormatError(u"summary"_s, u"must be an object"_s);
    return EtaMappers::documentSummary(JsonReader(std::move(value)));
}

QString LocalCodecs::documentsToJson(const QList<LocalSubmissionDocument> &documents)
{
    OrderedJson array = OrderedJson::array();
    for (const LocalSubmissionDocument &document : documents)
        array.push_back(document.toJson());
    return encode(array);
}

QList<LocalSubmissionDocument> LocalCodecs::documentsFromJson(const QString &text)
{
    const OrderedJson value = decode(text);
    if (!value.is_array())
        throw JsonFormatError(u"documents"_s, u"must be an array"_s);
    QList<LocalSubmissionDocument> documents;
    qsizetype index = 0;
    for (const OrderedJson &element : value) {
        if (element.is_object()) {
            documents.append(strict::within(u"documents[%1]"_s.arg(index),
                                            [&] { return LocalSubmissionDocument::fromJson(element); }));
        }
        ++index;
    }
    return documents;
}

SubmissionStatus LocalCodecs::submissionStatusFromName(const QString &name)
{
    return enumByName<SubmissionStatus>(name).value_or(SubmissionStatus::unknown);
}

SubmissionStatus LocalCodecs::submissionStatusFromName(const std::optional<QString> &name)
{
    return name ? submissionStatusFromName(*name) : SubmissionStatus::unknown;
}

} // namespace ravlo
