#include "support/fake_cloud.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {

namespace {

using Json = nlohmann::ordered_json;

QString text(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool sentBy(const std::optional<QString> &data, const QString &device)
{
    if (!data)
        return false;
    const Json draft = Json::parse(data->toStdString(), nullptr, false);
    if (!draft.is_object())
        return false;
    const QString status = text(draft, "status");
    const bool busy = status == u"submitting" || status == u"submitted" || status == u"unknown";
    return busy && text(draft, "claimedBy") != device;
}

} // namespace

FakeCloud::FakeCloud(QString credential) : m_credential(std::move(credential))
{
    m_server.route(u"GET"_s, u"/cloud/changes"_s, [this](const RecordedRequest &r) { return pull(r); });
    m_server.route(u"POST"_s, u"/cloud/changes"_s, [this](const RecordedRequest &r) { return push(r); });
}

QString FakeCloud::idOf(const QString &collection, const QString &scope, const QString &key)
{
    return collection + u'\x1f' + scope + u'\x1f' + key;
}

void FakeCloud::switchGeneration(std::int64_t generation)
{
    m_generation = generation;
    m_records.clear();
    m_feed.clear();
}

void FakeCloud::scriptResult(const QString &collection, const QString &key, nlohmann::ordered_json result)
{
    m_scripted[collection + u'/' + key].append(std::move(result));
}

std::int64_t FakeCloud::put(const QString &collection, const QString &scope, const QString &key,
                            std::optional<QString> data, std::int64_t changedAt, const QString &device)
{
    const QString id = idOf(collection, scope, key);
    Stored &stored = m_records[id];
    stored = Stored{stored.revision + 1, changedAt, std::move(data), device};
    m_names.insert(id, {collection, scope, key});
    m_feed.removeAll(id);
    m_feed.append(id);
    return stored.revision;
}

std::optional<FakeCloud::Stored> FakeCloud::record(const QString &collection, const QString &scope,
                                                   const QString &key) const
{
    const auto it = m_records.constFind(idOf(collection, scope, key));
    return it == m_records.constEnd() ? std::nullopt : std::optional(*it);
}

nlohmann::ordered_json FakeCloud::recordJson(const QString &collection, const QString &scope, const QString &key) const
{
    const auto stored = record(collection, scope, key);
    Json json = Json::object();
    json["collection"] = collection.toStdString();
    json["scope"] = scope.toStdString();
    json["key"] = key.toStdString();
    json["revision"] = stored ? stored->revision : 0;
    json["changedAt"] = stored ? stored->changedAt : 0;
    json["data"] = stored && stored->data ? Json(stored->data->toStdString()) : Json(nullptr);
    return json;
}

std::optional<FakeReply> FakeCloud::refused(const RecordedRequest &request) const
{
    const auto authorization = request.header("authorization");
    const auto device = request.header("x-device-id");
    if (authorization && *authorization == "Bearer " + m_credential.toUtf8() && device && !device->isEmpty())
        return std::nullopt;
    return FakeReply::json(401, Json{{"error", {{"code", "unauthorized"}, {"message", "Unknown installation"}}}});
}

FakeReply FakeCloud::pull(const RecordedRequest &request)
{
    if (auto refusal = refused(request))
        return *refusal;
    ++m_pulls;
    const std::int64_t since = request.queryValue(u"since"_s).value_or(u"0"_s).toLongLong();
    Json records = Json::array();
    std::int64_t cursor = since;
    qsizetype position = qMax<qsizetype>(0, qsizetype(since));
    for (; position < m_feed.size() && records.size() < std::size_t(m_pageSize); ++position) {
        const auto &[collection, scope, key] = m_names.value(m_feed[position]);
        records.push_back(recordJson(collection, scope, key));
        cursor = position + 1;
    }
    return FakeReply::json(200, Json{{"generation", m_generation},
                                     {"records", records},
                                     {"cursor", cursor},
                                     {"more", position < m_feed.size()}});
}

FakeReply FakeCloud::push(const RecordedRequest &request)
{
    if (auto refusal = refused(request))
        return *refusal;
    ++m_pushes;
    const QString device = QString::fromUtf8(*request.header("x-device-id"));
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    Json results = Json::array();
    for (const Json &change : body.value("changes", Json::array())) {
        m_pushed.append(change);
        const QString collection = text(change, "collection");
        const QString scope = text(change, "scope");
        const QString key = text(change, "key");
        auto &scripted = m_scripted[collection + u'/' + key];
        if (!scripted.isEmpty()) {
            results.push_back(scripted.takeFirst());
            continue;
        }
        const auto stored = record(collection, scope, key);
        const std::optional<QString> data =
            change["data"].is_string() ? std::optional(QString::fromStdString(change["data"].get<std::string>()))
                                       : std::nullopt;
        if (collection == u"drafts") {
            const std::int64_t base = change["baseRevision"].is_number() ? change["baseRevision"].get<std::int64_t>() : 0;
            if ((stored && (base != stored->revision || (stored->device != device && sentBy(stored->data, device))))
                || (!stored && base != 0)) {
                Json result{{"status", "conflict"}};
                if (stored)
                    result["record"] = recordJson(collection, scope, key);
                results.push_back(result);
                continue;
            }
        }
        const std::int64_t revision = put(collection, scope, key, data, change.value("changedAt", std::int64_t(0)), device);
        results.push_back(Json{{"status", "applied"}, {"revision", revision}});
    }
    if (m_resultLimit) {
        while (results.size() > std::size_t(*m_resultLimit))
            results.erase(results.size() - 1);
        m_resultLimit.reset();
    }
    return FakeReply::json(200, Json{{"generation", m_generation}, {"results", results}});
}

} // namespace ravlo::test
