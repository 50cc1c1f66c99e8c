#pragma once

#include "core/utils/watch_stream.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <utility>

namespace ravlo {

class AppDatabase;
class SqlSession;

// Where the pull stands for one sync session and cloud generation. Stored under "cloud_sync".
struct CloudSyncMark
{
    QString session;
    std::int64_t generation = 0;
    std::int64_t cursor = 0;

    nlohmann::ordered_json toJson() const;
    // Only an object with all three keys, a string session and integer generation and cursor.
    static std::optional<CloudSyncMark> fromJson(const nlohmann::ordered_json &json);
    friend bool operator==(const CloudSyncMark &, const CloudSyncMark &) = default;
};

struct SyncOutboxRow
{
    QString collection;
    QString scope;
    QString recordKey;
    std::int64_t changedAt = 0;

    friend bool operator==(const SyncOutboxRow &, const SyncOutboxRow &) = default;
};

// The bookkeeping of cloud sync in the local database: the mark, the capture switch, the cloud
// revision of each record and the outbox that the capture triggers fill. Every asynchronous
// operation is one statement or one transaction on the database worker; the Sql functions do the
// same work inside a transaction the caller holds.
class CloudSyncStore
{
public:
    static constexpr auto kMarkKey = u"cloud_sync";

    explicit CloudSyncStore(AppDatabase &database) : m_db(&database) {}

    AppDatabase &database() const { return *m_db; }

    QCoro::Task<std::optional<CloudSyncMark>> mark();
    QCoro::Task<> setMark(CloudSyncMark mark);
    QCoro::Task<bool> capturing();
    QCoro::Task<> setCapture(bool on);
    QCoro::Task<std::optional<std::int64_t>> revision(QString collection, QString scope, QString key);
    QCoro::Task<> setRevision(QString collection, QString scope, QString key, std::int64_t revision);
    // Oldest change first.
    QCoro::Task<QList<SyncOutboxRow>> outbox(int limit);
    QCoro::Task<std::optional<SyncOutboxRow>> pendingChange(QString collection, QString scope, QString key);
    // Leaves a newer change of the record (made while this one was pushed) in place.
    QCoro::Task<> dropChangesUpTo(QString collection, QString scope, QString key, std::int64_t changedAt);
    // Removes the row only while it is the one read: a change made meanwhile replaced it, and stays
    // even when a clock set back stamped it earlier.
    QCoro::Task<> dropChange(SyncOutboxRow row);
    // The record's confirmed revision and the removal of the pushed row (as dropChange), both or
    // neither.
    QCoro::Task<> settle(SyncOutboxRow row, std::int64_t revision);
    // (number of outbox rows, newest changed_at or 0), now and after every change of the outbox.
    WatchStream<std::pair<std::int64_t, std::int64_t>> watchPending();
    // Drops every outbox row, every revision and the mark; the capture switch stays.
    QCoro::Task<> reset();

    struct Sql
    {
        static std::optional<CloudSyncMark> mark(SqlSession &s);
        static void setMark(SqlSession &s, const CloudSyncMark &mark);
        static bool capturing(SqlSession &s);
        static void setCapture(SqlSession &s, bool on);
        static std::optional<std::int64_t> revision(SqlSession &s, const QString &collection, const QString &scope,
                                                    const QString &key);
        static void setRevision(SqlSession &s, const QString &collection, const QString &scope, const QString &key,
                                std::int64_t revision);
        // Stores the revision of a record that has none; false, changing nothing, when it has one.
        static bool addRevision(SqlSession &s, const QString &collection, const QString &scope, const QString &key,
                                std::int64_t revision);
        static void dropRevision(SqlSession &s, const QString &collection, const QString &scope, const QString &key);
        static QList<SyncOutboxRow> outbox(SqlSession &s, int limit);
        static QList<SyncOutboxRow> wholeOutbox(SqlSession &s);
        // At most `limit` rows of the outbox, in no particular order.
        static QList<SyncOutboxRow> someOutbox(SqlSession &s, int limit);
        static std::optional<SyncOutboxRow> pendingChange(SqlSession &s, const QString &collection,
                                                          const QString &scope, const QString &key);
        // revision and pendingChange of one record in one statement, for pulls that ask both of
        // every record.
        static std::pair<std::optional<std::int64_t>, std::optional<SyncOutboxRow>>
        revisionAndPendingChange(SqlSession &s, const QString &collection, const QString &scope, const QString &key);
        static void queue(SqlSession &s, const SyncOutboxRow &row);
        static void dropChangesUpTo(SqlSession &s, const QString &collection, const QString &scope,
                                    const QString &key, std::int64_t changedAt);
        static void dropExactly(SqlSession &s, const SyncOutboxRow &row);
        static void settle(SqlSession &s, const SyncOutboxRow &row, std::int64_t revision);
        static void reset(SqlSession &s);
    };

private:
    AppDatabase *m_db;
};

} // namespace ravlo
