/*
 * Holds the SQL behind the sync bookkeeping: one sync_control row, one key_values row for the
 * mark, a revision per record in sync_records and the waiting changes in sync_outbox. A record is
 * named by collection, scope and key together. The static Sql functions do the work on a session
 * they are given, and the asynchronous methods hand them to the database through run(), or through
 * transaction() where several statements belong together. A pushed change leaves the outbox
 * through settle(), which stores the confirmed revision in the same step.
 */
#include "data/sync/cloud_sync_store.h"

#include "core/json/outside_json.h"
#include "data/local/database/app_database.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Reads by position, so each query that uses it must select collection, scope, record_key and
// changed_at in this order.
SyncOutboxRow outboxRow(const SqlRow &row)
{
    return {row.text(0), row.text(1), row.text(2), row.integer(3)};
}

} // namespace

nlohmann::ordered_json CloudSyncMark::toJson() const
{
    // The key names must match those fromJson() looks for, or a stored mark would read back as
    // none.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["session"] = session.toStdString();
    json["generation"] = generation;
    json["cursor"] = cursor;
    return json;
}

std::optional<CloudSyncMark> CloudSyncMark::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto session = json.find("session");
    const auto generation = json.find("generation");
    const auto cursor = json.find("cursor");
    // The end() tests stand first because the iterators may be dereferenced only after them. An
    // object without a cursor gives no mark, and so does a cursor of 7.0, which is not an integer;
    // extra keys are ignored.
    if (session == json.end() || generation == json.end() || cursor == json.end() || !session->is_string()
        || !generation->is_number_integer() || !cursor->is_number_integer())
        return std::nullopt;
    return CloudSyncMark{QString::fromStdString(session->get<std::string>()), generation->get<std::int64_t>(),
                         cursor->get<std::int64_t>()};
}

std::optional<CloudSyncMark> CloudSyncStore::Sql::mark(SqlSession &s)
{
    // A missing row, text that does not parse and JSON of the wrong shape all come out as no mark,
    // so callers have one case to handle.
    const auto text = s.selectOne(u"SELECT value FROM key_values WHERE key = ?"_s, {QString::fromUtf16(kMarkKey)},
                                  [](const SqlRow &r) { return r.text(0); });
    if (!text)
        return std::nullopt;
    const auto json = parseOutsideJson(text->toStdString());
    return json ? CloudSyncMark::fromJson(*json) : std::nullopt;
}

void CloudSyncStore::Sql::setMark(SqlSession &s, const CloudSyncMark &mark)
{
    const std::string text = mark.toJson().dump();
    // The upsert keeps a single row for the key; excluded.value is the new text that the insert
    // would have written.
    s.execute(u"INSERT INTO key_values (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value"_s,
              {QString::fromUtf16(kMarkKey), QString::fromStdString(text)});
}

bool CloudSyncStore::Sql::capturing(SqlSession &s)
{
    // A missing control row counts as capture switched off.
    return s.selectInteger(u"SELECT capture FROM sync_control WHERE id = 1"_s).value_or(0) != 0;
}

void CloudSyncStore::Sql::setCapture(SqlSession &s, bool on)
{
    // The switch lives in the row with id 1, which is created on first use and updated afterwards.
    s.execute(u"INSERT INTO sync_control (id, capture) VALUES (1, ?) ON CONFLICT (id) DO UPDATE SET capture = excluded.capture"_s,
              {on});
}

std::optional<std::int64_t> CloudSyncStore::Sql::revision(SqlSession &s, const QString &collection,
                                                          const QString &scope, const QString &key)
{
    // No row gives an empty optional, which is different from a stored revision of 0.
    return s.selectInteger(u"SELECT revision FROM sync_records WHERE collection = ? AND scope = ? AND record_key = ?"_s,
                           {collection, scope, key});
}

void CloudSyncStore::Sql::setRevision(SqlSession &s, const QString &collection, const QString &scope,
                                      const QString &key, std::int64_t revision)
{
    // Overwrites whatever revision is there, even a higher one; addRevision() is the variant that
    // leaves an existing one alone.
    s.execute(u"INSERT INTO sync_records (collection, scope, record_key, revision) VALUES (?, ?, ?, ?) "
              "ON CONFLICT (collection, scope, record_key) DO UPDATE SET revision = excluded.revision"_s,
              {collection, scope, key, revision});
}

bool CloudSyncStore::Sql::addRevision(SqlSession &s, const QString &collection, const QString &scope,
                                      const QString &key, std::int64_t revision)
{
    // With DO NOTHING an existing record changes no row, so the count is 0 and the result false.
    return s.execute(u"INSERT INTO sync_records (collection, scope, record_key, revision) VALUES (?, ?, ?, ?) "
                     "ON CONFLICT (collection, scope, record_key) DO NOTHING"_s,
                     {collection, scope, key, revision})
           > 0;
}

void CloudSyncStore::Sql::dropRevision(SqlSession &s, const QString &collection, const QString &scope,
                                       const QString &key)
{
    // Once the row is gone, revision() finds nothing and addRevision() can store a value for the
    // record again.
    s.execute(u"DELETE FROM sync_records WHERE collection = ? AND scope = ? AND record_key = ?"_s,
              {collection, scope, key});
}

QList<SyncOutboxRow> CloudSyncStore::Sql::outbox(SqlSession &s, int limit)
{
    // The sort comes before the limit, so the rows returned are the oldest ones. Rows with the
    // same changed_at have no fixed order among themselves.
    return s.select(u"SELECT collection, scope, record_key, changed_at FROM sync_outbox ORDER BY changed_at LIMIT ?"_s,
                    {limit}, outboxRow);
}

QList<SyncOutboxRow> CloudSyncStore::Sql::wholeOutbox(SqlSession &s)
{
    return s.select(u"SELECT collection, scope, record_key, changed_at FROM sync_outbox ORDER BY changed_at"_s, {},
                    outboxRow);
}

QList<SyncOutboxRow> CloudSyncStore::Sql::someOutbox(SqlSession &s, int limit)
{
    // Without ORDER BY the database need not sort the outbox to hand out a few rows.
    return s.select(u"SELECT collection, scope, record_key, changed_at FROM sync_outbox LIMIT ?"_s, {limit}, outboxRow);
}

std::optional<SyncOutboxRow> CloudSyncStore::Sql::pendingChange(SqlSession &s, const QString &collection,
                                                                const QString &scope, const QString &key)
{
    return s.selectOne(u"SELECT collection, scope, record_key, changed_at FROM sync_outbox "
                       "WHERE collection = ? AND scope = ? AND record_key = ?"_s,
                       {collection, scope, key}, outboxRow);
}

std::pair<std::optional<std::int64_t>, std::optional<SyncOutboxRow>>
CloudSyncStore::Sql::revisionAndPendingChange(SqlSession &s, const QString &collection, const QString &scope,
                                              const QString &key)
{
    std::pair<std::optional<std::int64_t>, std::optional<SyncOutboxRow>> out;
    // The outer SELECT has no table, so it yields exactly one row and the callback runs even for
    // an unknown record; a missing part is null. A record at revision 7 with nothing queued gives
    // 7 and an empty second value. The numbered parameters let both subqueries share three
    // bindings.
    s.forEachRow(u"SELECT (SELECT revision FROM sync_records WHERE collection = ?1 AND scope = ?2 AND record_key = ?3), "
                 "(SELECT changed_at FROM sync_outbox WHERE collection = ?1 AND scope = ?2 AND record_key = ?3)"_s,
                 {collection, scope, key}, [&](const SqlRow &r) {
                     out.first = r.optInteger(0);
                     // The outbox row's key columns equal the ones asked for.
                     if (const auto changedAt = r.optInteger(1))
                         out.second = SyncOutboxRow{collection, scope, key, *changedAt};
                 });
    return out;
}

void CloudSyncStore::Sql::queue(SqlSession &s, const SyncOutboxRow &row)
{
    // A row that conflicts on the table's key is replaced whatever its time, so a change stamped
    // 95 can take the place of one stamped 100.
    s.execute(u"INSERT OR REPLACE INTO sync_outbox (collection, scope, record_key, changed_at) VALUES (?, ?, ?, ?)"_s,
              {row.collection, row.scope, row.recordKey, row.changedAt});
}

void CloudSyncStore::Sql::dropChangesUpTo(SqlSession &s, const QString &collection, const QString &scope,
                                          const QString &key, std::int64_t changedAt)
{
    // For changedAt 100 this removes a row stamped 100 or 95 and leaves one stamped 101.
    s.execute(u"DELETE FROM sync_outbox WHERE collection = ? AND scope = ? AND record_key = ? AND changed_at <= ?"_s,
              {collection, scope, key, changedAt});
}

// Only the row that was pushed: a change made meanwhile replaced it, whatever time the clock gave it
// (a clock set back stamps a newer change earlier).
void CloudSyncStore::Sql::dropExactly(SqlSession &s, const SyncOutboxRow &row)
{
    // If the row stamped 100 was pushed and a newer change was stamped 95, the equality finds
    // nothing and the change stays queued; a comparison with <= would delete it.
    s.execute(u"DELETE FROM sync_outbox WHERE collection = ? AND scope = ? AND record_key = ? AND changed_at = ?"_s,
              {row.collection, row.scope, row.recordKey, row.changedAt});
}

// The revision is stored even when dropExactly() finds no row. A change made during the push then
// stays queued, with the confirmed revision already known for it.
void CloudSyncStore::Sql::settle(SqlSession &s, const SyncOutboxRow &row, std::int64_t revision)
{
    s.transaction([&](SqlSession &t) {
        setRevision(t, row.collection, row.scope, row.recordKey, revision);
        dropExactly(t, row);
    });
}

void CloudSyncStore::Sql::reset(SqlSession &s)
{
    // The three deletions belong together: a mark left behind would carry a cursor for revisions
    // that are no longer recorded. key_values is cleared by key, so its other entries stay.
    s.transaction([](SqlSession &t) {
        t.execute(u"DELETE FROM sync_outbox"_s);
        t.execute(u"DELETE FROM sync_records"_s);
        t.execute(u"DELETE FROM key_values WHERE key = ?"_s, {QString::fromUtf16(kMarkKey)});
    });
}

QCoro::Task<std::optional<CloudSyncMark>> CloudSyncStore::mark()
{
    // Hands back the task made by run() and is no coroutine itself; the other asynchronous methods
    // work the same way.
    return m_db->run([](SqlSession &s) { return Sql::mark(s); });
}

QCoro::Task<> CloudSyncStore::setMark(CloudSyncMark mark)
{
    // The mark is moved into the lambda, because the parameter ends with this call while the work
    // may still be waiting.
    return m_db->run([mark = std::move(mark)](SqlSession &s) { Sql::setMark(s, mark); });
}

QCoro::Task<bool> CloudSyncStore::capturing()
{
    return m_db->run([](SqlSession &s) { return Sql::capturing(s); });
}

QCoro::Task<> CloudSyncStore::setCapture(bool on)
{
    return m_db->run([on](SqlSession &s) { Sql::setCapture(s, on); });
}

QCoro::Task<std::optional<std::int64_t>> CloudSyncStore::revision(QString collection, QString scope, QString key)
{
    // The captures are copies of the strings. Sql::revision is static, so the lambda holds no
    // pointer to the store.
    return m_db->run([=](SqlSession &s) { return Sql::revision(s, collection, scope, key); });
}

QCoro::Task<> CloudSyncStore::setRevision(QString collection, QString scope, QString key, std::int64_t revision)
{
    return m_db->run([=](SqlSession &s) { Sql::setRevision(s, collection, scope, key, revision); });
}

QCoro::Task<QList<SyncOutboxRow>> CloudSyncStore::outbox(int limit)
{
    return m_db->run([limit](SqlSession &s) { return Sql::outbox(s, limit); });
}

QCoro::Task<std::optional<SyncOutboxRow>> CloudSyncStore::pendingChange(QString collection, QString scope, QString key)
{
    return m_db->run([=](SqlSession &s) { return Sql::pendingChange(s, collection, scope, key); });
}

QCoro::Task<> CloudSyncStore::dropChangesUpTo(QString collection, QString scope, QString key, std::int64_t changedAt)
{
    return m_db->run([=](SqlSession &s) { Sql::dropChangesUpTo(s, collection, scope, key, changedAt); });
}

QCoro::Task<> CloudSyncStore::dropChange(SyncOutboxRow row)
{
    // A single statement needs no explicit transaction, so run() is enough here.
    return m_db->run([row = std::move(row)](SqlSession &s) { Sql::dropExactly(s, row); });
}

QCoro::Task<> CloudSyncStore::settle(SyncOutboxRow row, std::int64_t revision)
{
    // Sql::settle() opens its own transaction inside this one, which keeps it whole for callers
    // that use it directly.
    return m_db->transaction([row = std::move(row), revision](SqlSession &s) { Sql::settle(s, row, revision); });
}

WatchStream<std::pair<std::int64_t, std::int64_t>> CloudSyncStore::watchPending()
{
    // MAX over an empty table is null, which COALESCE turns into 0. Three rows with the newest at
    // 500 give (3, 500), an empty outbox (0, 0).
    return m_db
        ->watchOne(u"SELECT COUNT(*), COALESCE(MAX(changed_at), 0) FROM sync_outbox"_s, {},
                   [](const SqlRow &r) { return std::pair<std::int64_t, std::int64_t>(r.integer(0), r.integer(1)); })
        .map([](const std::optional<std::pair<std::int64_t, std::int64_t>> &value) {
            // A report without a row is treated like an empty outbox, so listeners get a plain
            // pair.
            return value.value_or(std::pair<std::int64_t, std::int64_t>(0, 0));
        });
}

QCoro::Task<> CloudSyncStore::reset()
{
    return m_db->transaction([](SqlSession &s) { Sql::reset(s); });
}

} // namespace ravlo
