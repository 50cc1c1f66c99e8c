/*
 * Converts between the cloud service's JSON and the sync types. Outgoing changes pass through
 * CloudChange::toJson() into cloudPushBody(), while replies are read by CloudPage::read() and
 * CloudPushResult::read(). Reading is lenient: missing fields get defaults, and an unreadable body
 * gives an empty result.
 */
#include "data/sync/cloud_protocol.h"

#include "core/json/json_reader.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

std::optional<JsonReader> cloudBody(const QByteArray &body)
{
    return JsonReader::tryFromUtf8(std::string_view(body.constData(), std::size_t(body.size())));
}

CloudChangeResult readResult(const JsonReader &reader)
{
    CloudChangeResult result;
    const auto status = reader.string(u"status");
    // A missing or unknown status becomes invalid, so the item still yields a result instead of
    // being dropped.
    result.status = status ? enumByName<CloudChangeStatus>(*status).value_or(CloudChangeStatus::invalid)
                           : CloudChangeStatus::invalid;
    result.revision = reader.integer(u"revision");
    if (const auto record = reader.object(u"record"))
        result.record = CloudRecord::fromReader(*record);
    result.message = reader.string(u"message");
    return result;
}

} // namespace

bool isSharedScope(CloudCollection collection, QStringView scope)
{
    // Collections shared by all environments must have an empty scope; the others must name one of
    // three environments. The comparison is exact, so "Testing" is refused.
    if (isSharedByAllEnvironments(collection))
        return scope.isEmpty();
    return scope == u"testing" || scope == u"preprod" || scope == u"production";
}

bool isSharedScope(QStringView collection, QStringView scope)
{
    // An unknown collection name is not shared, whatever its scope.
    const auto known = cloudCollectionByName(collection);
    return known && isSharedScope(*known, scope);
}

nlohmann::ordered_json CloudChange::toJson() const
{
    nlohmann::ordered_json change = nlohmann::ordered_json::object();
    change["scope"] = scope.toStdString();
    change["collection"] = collection.toStdString();
    change["key"] = key.toStdString();
    // Absent data is sent as an explicit null, so the field is there in each change; baseRevision
    // below follows the same rule.
    change["data"] = data ? nlohmann::ordered_json(data->toStdString()) : nlohmann::ordered_json(nullptr);
    change["changedAt"] = changedAt;
    change["baseRevision"] = baseRevision ? nlohmann::ordered_json(*baseRevision) : nlohmann::ordered_json(nullptr);
    return change;
}

CloudRecord CloudRecord::fromReader(const JsonReader &reader)
{
    CloudRecord record;
    record.collection = reader.string(u"collection").value_or(QString());
    record.scope = reader.string(u"scope").value_or(QString());
    record.key = reader.string(u"key").value_or(QString());
    record.revision = reader.integer(u"revision").value_or(0);
    record.changedAt = reader.integer(u"changedAt").value_or(0);
    if (const auto *data = reader.value(u"data")) {
        // A nested value cannot be held as scalar text, so the record is flagged and its data left
        // unset. A missing field leaves the data unset without the flag.
        if (data->is_object() || data->is_array())
            record.unreadable = true;
        else
            record.data = jsonScalarText(*data);
    }
    return record;
}

CloudPage CloudPage::read(const QByteArray &body, std::int64_t since)
{
    CloudPage page;
    // Set before parsing, so an unreadable body leaves the cursor where the caller was. After a
    // pull since 40, such a reply gives cursor 40, no records and no further page.
    page.cursor = since;
    const auto reader = cloudBody(body);
    if (!reader)
        return page;
    page.generation = reader->integer(u"generation").value_or(0);
    for (const JsonReader &item : reader->objects(u"records"))
        page.records.append(CloudRecord::fromReader(item));
    page.cursor = reader->integer(u"cursor").value_or(since);
    page.more = reader->boolean(u"more").value_or(false);
    return page;
}

CloudPushResult CloudPushResult::read(const QByteArray &body)
{
    CloudPushResult result;
    const auto reader = cloudBody(body);
    if (!reader)
        return result;
    result.generation = reader->integer(u"generation").value_or(0);
    for (const JsonReader &item : reader->objects(u"results"))
        result.results.append(readResult(item));
    return result;
}

QByteArray cloudPushBody(const QList<CloudChange> &changes)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const CloudChange &change : changes)
        list.push_back(change.toJson());
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["changes"] = std::move(list);
    // Compact output without indentation. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw and one bad text would stop the whole push.
    const std::string text = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace ravlo
