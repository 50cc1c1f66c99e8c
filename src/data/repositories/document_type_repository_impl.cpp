/*
 * Serves document types and their schemas from rows in the local database while those are fresh,
 * and otherwise asks the client and stores the answer before returning it. The public methods only
 * hand the shared state to static coroutines of the same name, which hold it in their own frames.
 * A schema request that finds no fresh row goes through the type list first, since the client is
 * asked with ids taken from there; one call can therefore refresh both tables.
 */
#include "data/repositories/document_type_repository_impl.h"

#include "core/errors/failure.h"
#include "core/json/strict_json.h"
#include "core/logging/logger.h"
#include "data/local/database/app_database.h"
#include "data/remote/eta_api_client.h"
#include "data/remote/eta_error_parser.h"
#include "data/remote/eta_mappers.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// Holds the text undecoded, so that rows about to be replaced by a refresh are never parsed and a
// malformed one cannot stop that refresh.
struct DocumentTypeRepositoryImpl::CachedTypeRow
{
    QString json;
    DateTime fetchedAt;
};

namespace {

Logger &documentTypeLog()
{
    return Logger::get(u"DocumentTypes");
}

// rowid keeps the authority's order: a refresh inserts the whole list in one go.
const QString kSelectTypes =
    u"SELECT json, fetched_at FROM cached_document_types WHERE env = ? ORDER BY rowid"_s;
const QString kSelectSchema = u"SELECT type_name, version_name, schema_json, fetched_at FROM cached_schemas "
                              "WHERE env = ? AND type_name = ? AND version_name = ?"_s;

DocumentTypeSchema schemaFromRow(const SqlRow &row)
{
    return DocumentTypeSchema{row.text("type_name"), row.text("version_name"), row.text("schema_json"),
                              row.dateTime("fetched_at")};
}

} // namespace

struct DocumentTypeRepositoryImpl::State
{
    AppDatabase &db;
    std::shared_ptr<EtaApiClient> client;
    QString env;
    const Clock &clock;

    // The range is half open: an age of zero is fresh, an age of exactly 24 hours is not. A row
    // fetched at 10:00 is thus served until just before 10:00 the next day.
    bool isFresh(const DateTime &fetchedAt) const
    {
        // A time after now (the clock was set back) is not trusted as fresh.
        const std::chrono::microseconds age = clock.nowUtc().since(fetchedAt);
        return age >= std::chrono::microseconds::zero() && age < cacheLifetime;
    }
};

DocumentTypeRepositoryImpl::DocumentTypeRepositoryImpl(AppDatabase &db, std::shared_ptr<EtaApiClient> client,
                                                       QString environmentKey, const Clock &clock)
    : m_state(std::make_shared<const State>(State{db, std::move(client), std::move(environmentKey), clock}))
{
}

QCoro::Task<QList<DocumentTypeInfo>> DocumentTypeRepositoryImpl::types()
{
    return types(m_state);
}

QCoro::Task<std::optional<DocumentTypeSchema>> DocumentTypeRepositoryImpl::schema(QString typeName,
                                                                                   QString versionName)
{
    return schema(m_state, std::move(typeName), std::move(versionName));
}

QCoro::Task<std::optional<DocumentTypeSchema>> DocumentTypeRepositoryImpl::cachedSchema(QString typeName,
                                                                                         QString versionName)
{
    return cachedSchema(m_state, std::move(typeName), std::move(versionName));
}

QCoro::Task<QList<DocumentTypeInfo>> DocumentTypeRepositoryImpl::types(StatePtr state)
{
    SqlArgs args{state->env};
    const auto toRow = [](const SqlRow &row) { return CachedTypeRow{row.text(0), row.dateTime(1)}; };
    const QList<CachedTypeRow> rows = co_await state->db.select(kSelectTypes, std::move(args), toRow);

    // Captures `rows` by reference, which stays valid across the awaits below because both live in
    // the coroutine's frame. A parse error leaves through the caller; no row is skipped.
    const auto decode = [&rows] {
        QList<DocumentTypeInfo> decoded;
        decoded.reserve(rows.size());
        for (const CachedTypeRow &row : rows) {
            const QByteArray text = row.json.toUtf8();
            const nlohmann::ordered_json json =
                nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size());
            decoded.append(EtaMappers::documentType(JsonReader(strict::requireObject(json, "json"))));
        }
        return decoded;
    };

    // all_of is true for an empty list, so without the first test an environment never fetched
    // would answer with no types and never ask. One stale row is enough to refresh the whole list.
    const bool fresh = !rows.isEmpty()
                       && std::all_of(rows.begin(), rows.end(),
                                      [&state](const CachedTypeRow &row) { return state->isFresh(row.fetchedAt); });
    if (fresh)
        co_return decode();

    // Comes after the freshness test, so fresh rows are served without a client, while stale ones
    // are not.
    if (!state->client)
        throw NotConfiguredFailure::instance();
    try {
        co_return co_await refreshTypes(state);
    } catch (const NetworkFailure &) {
        if (rows.isEmpty())
            throw;
    }
    documentTypeLog().info(u"Using cached document types (offline)"_s);
    co_return decode();
}

QCoro::Task<QList<DocumentTypeInfo>> DocumentTypeRepositoryImpl::refreshTypes(StatePtr state)
{
    const HttpResponse::Body body = co_await state->client->documentTypesJson();
    // A page that is not JSON at all fails here, before the stored list is touched.
    const std::vector<JsonReader> entries = EtaMappers::resultList(EtaErrorParser::decodeBody(body));

    // One time for the whole list, so that its rows go stale together.
    const DateTime now = state->clock.nowUtc();
    QList<DocumentTypeInfo> types;
    QList<RowValues> rows;
    for (const JsonReader &entry : entries) {
        DocumentTypeInfo type = EtaMappers::documentType(entry);
        // Stores the entry as received, not the mapped type, so a cached row passes through the
        // same mapper as a fresh answer.
        rows.append(RowValues{{u"env"_s, state->env},
                              {u"name"_s, type.name},
                              {u"json"_s, QString::fromStdString(entry.raw().dump())},
                              {u"fetched_at"_s, now}});
        types.append(std::move(type));
    }

    const QString env = state->env;
    // Built only after every entry was mapped: one that makes the mapper throw leaves the stored
    // list as it was. Deleting first also removes types that the authority no longer lists.
    auto replace = [env, rows](SqlSession &s) {
        s.execute(u"DELETE FROM cached_document_types WHERE env = ?"_s, {env});
        // Two entries of one name (or two without a name) would break the key: the first one
        // is kept, as it is the one a lookup by name finds.
        for (const RowValues &row : rows)
            s.insert(AppDatabase::cachedDocumentTypes(), row, InsertMode::orIgnore);
    };
    co_await state->db.transaction(std::move(replace));
    // Repeated names are still in this list, though the table keeps one of each: entries a, a, b
    // return three types now and two when read from the cache.
    co_return types;
}

QCoro::Task<std::optional<DocumentTypeSchema>> DocumentTypeRepositoryImpl::schema(StatePtr state, QString typeName,
                                                                                   QString versionName)
{
    const std::optional<DocumentTypeSchema> cached = co_await cachedSchema(state, typeName, versionName);
    if (cached && state->isFresh(cached->fetchedAt))
        co_return cached;

    const QList<DocumentTypeInfo> known = co_await types(state);
    // Only the requested name is lowered, so the comparison relies on the listed names being lower
    // case already.
    const QString name = typeName.toLower();
    const auto type = std::find_if(known.begin(), known.end(),
                                   [&name](const DocumentTypeInfo &t) { return t.name == name; });
    // An unknown type or version gives none, even when a stale schema for it is stored.
    if (type == known.end())
        co_return std::nullopt;
    const std::optional<DocumentTypeVersionInfo> version = type->version(versionName);
    if (!version)
        co_return std::nullopt;

    if (!state->client)
        throw NotConfiguredFailure::instance();
    try {
        std::optional<DocumentTypeSchema> fetched =
            co_await state->client->documentTypeSchema(type->id, name, version->id, versionName);
        if (!fetched)
            co_return std::nullopt;
        // Stored under the key it is looked up by.
        fetched->typeName = name;
        fetched->versionName = versionName;
        // The time is the one the client set on the schema, not one taken here, and isFresh later
        // judges the row by it.
        RowValues row{{u"env"_s, state->env},
                      {u"type_name"_s, fetched->typeName},
                      {u"version_name"_s, fetched->versionName},
                      {u"schema_json"_s, fetched->schemaJson},
                      {u"fetched_at"_s, fetched->fetchedAt}};
        auto store = [row = std::move(row)](SqlSession &s) { s.upsert(AppDatabase::cachedSchemas(), row); };
        co_await state->db.run(std::move(store));
        co_return std::optional<DocumentTypeSchema>(*fetched);
    } catch (const NetworkFailure &) {
    }
    // Stands after the handler because co_await is not allowed inside one. Whatever its age, the
    // stored row is returned, or none if there is no row.
    co_return co_await cachedSchema(state, typeName, versionName);
}

// Looks up the local row alone, without judging its age; schema() does that itself.
QCoro::Task<std::optional<DocumentTypeSchema>>
DocumentTypeRepositoryImpl::cachedSchema(StatePtr state, QString typeName, QString versionName)
{
    SqlArgs args{state->env, typeName.toLower(), std::move(versionName)};
    co_return co_await state->db.selectOne(kSelectSchema, std::move(args), &schemaFromRow);
}

} // namespace ravlo
