/*
 * Copies the authority's notifications page by page into a local table, stores locally raised ones
 * beside them, and serves the list and the unread count as watched queries. Both sources go
 * through one INSERT OR IGNORE statement, so the id decides whether a notification is new. A sync
 * derives an overlapping window from its stored time, commits one transaction per page and writes
 * the new time last. Its coroutine works on shared state instead of the repository object.
 */
#include "data/repositories/notification_repository_impl.h"

#include "core/errors/failure.h"
#include "core/json/eta_date_time.h"
#include "core/logging/logger.h"
#include "data/local/database/app_database.h"
#include "data/remote/eta_api_client.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &notificationLog()
{
    return Logger::get(u"NotificationRepository");
}

// The next window starts this far before the stored time, so a notification that turns up slightly
// late is still fetched. Those fetched twice are ignored by id.
constexpr std::int64_t kOverlapSeconds = 300;
constexpr std::int64_t kFirstSyncSeconds = 604800;

// The placeholders are filled by position from insertArgs, so a change to the columns must be made
// in both places. In SQLite, OR IGNORE skips a row that breaks a NOT NULL or CHECK constraint as
// silently as one with a duplicate id.
const QString kInsert =
    u"INSERT OR IGNORE INTO notifications (id, env, source, kind, title, body, created_at, read, document_uuid, "
    "submission_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s;

// created_at is written in UTC whatever the caller's clock gave, so that the text order of the
// column is the order in time.
SqlArgs insertArgs(const QString &environmentKey, const AppNotification &n)
{
    return SqlArgs{n.id,           environmentKey, valueName(n.source), valueName(n.kind),
                   n.title,        n.body,         n.createdAt.toUtc(), n.read,
                   n.documentUuid, n.submissionId};
}

// The notifications inserted, in the order given; those whose id exists are skipped.
int insertAll(SqlSession &session, const QString &environmentKey, const QList<AppNotification> &notifications)
{
    // The sum relies on execute giving the number of rows changed: three notifications of which
    // one is already stored add 1 + 0 + 1 = 2.
    int inserted = 0;
    for (const AppNotification &n : notifications)
        inserted += session.execute(kInsert, insertArgs(environmentKey, n));
    return inserted;
}

} // namespace

// Being const covers the members, not what they refer to: the coroutines still write through db.
struct NotificationRepositoryImpl::State
{
    AppDatabase &db;
    std::shared_ptr<EtaApiClient> client;
    QString environmentKey;
    const Clock &clock;
};

NotificationRepositoryImpl::NotificationRepositoryImpl(AppDatabase &db, std::shared_ptr<EtaApiClient> client,
                                                       QString environmentKey, const Clock &clock)
    : m_state(std::make_shared<const State>(State{db, std::move(client), std::move(environmentKey), clock}))
{
}

QString NotificationRepositoryImpl::syncedKey(const QString &environmentKey)
{
    return u"notifications_synced:"_s + environmentKey;
}

AppNotification NotificationRepositoryImpl::fromRow(const SqlRow &row)
{
    AppNotification n;
    n.id = row.text("id");
    n.source = parseNotificationSource(row.text("source"));
    n.kind = parseNotificationKind(row.text("kind"));
    n.title = row.text("title");
    n.body = row.optText("body");
    n.createdAt = row.dateTime("created_at");
    n.read = row.boolean("read");
    n.documentUuid = row.optText("document_uuid");
    n.submissionId = row.optText("submission_id");
    return n;
}

// Hands a copy of the shared pointer to a static coroutine, so nothing needs `this` once the first
// await has suspended.
QCoro::Task<int> NotificationRepositoryImpl::sync()
{
    return runSync(m_state);
}

// Pages on after every await through `state` only: the repository may be gone by then.
QCoro::Task<int> NotificationRepositoryImpl::runSync(std::shared_ptr<const State> state)
{
    // Taken once, before any request: it closes the window for all pages and is the time stored at
    // the end. What arrives while the pages are loading falls into the next sync's window.
    const DateTime syncTime = state->clock.nowUtc();
    const QString key = syncedKey(state->environmentKey);
    const std::optional<QString> stored = co_await state->db.readValue(key);

    std::optional<DateTime> previous;
    if (stored) {
        previous = parseIso8601DateTime(*stored);
        if (!previous)
            notificationLog().warning(u"Unreadable notification sync time for "_s + state->environmentKey
                             + u"; fetching the last 7 days"_s);
    }
    // A stored time of 12:00:00 makes the window start at 11:55:00; without a readable one it
    // starts 604800 seconds before syncTime.
    const DateTime from = previous ? previous->addSecs(-kOverlapSeconds) : syncTime.addSecs(-kFirstSyncSeconds);

    // Thrown before anything is written, so the stored sync time stays as it was.
    if (!state->client)
        throw NotConfiguredFailure::instance();

    int inserted = 0;
    for (int page = 1; page <= maxSyncPages; ++page) {
        QCoro::Task<QList<AppNotification>> request = state->client->notifications(from, syncTime, page);
        const QList<AppNotification> fetched = co_await std::move(request);

        QString env = state->environmentKey;
        // Each page is its own transaction. If page 3 fails, pages 1 and 2 stay stored, and the
        // next sync fetches them again and skips their rows.
        auto body = [env, fetched](SqlSession &session) { return insertAll(session, env, fetched); };
        inserted += co_await state->db.transaction(std::move(body));

        // A short or empty page is the last. When the total is an exact multiple of the page size,
        // one more request is made and returns an empty page.
        if (fetched.size() < EtaApiClient::notificationsPageSize)
            break;
        if (page == maxSyncPages)
            notificationLog().warning(u"Notification sync stopped after "_s + QString::number(maxSyncPages)
                             + u" full pages; older notifications of the window may be missing"_s);
    }

    // Must stay after the loop: an exception in any page then leaves the old time in place, and
    // the same stretch is fetched again.
    co_await state->db.writeValue(key, syncTime.toIso8601());
    co_return inserted;
}

// An id that is already stored leaves its row unchanged, and the caller is not told.
QCoro::Task<> NotificationRepositoryImpl::add(QString environmentKey, AppNotification notification)
{
    SqlArgs args = insertArgs(environmentKey, notification);
    co_await m_state->db.execute(kInsert, std::move(args));
}

QCoro::Task<> NotificationRepositoryImpl::markRead(QString notificationId)
{
    SqlArgs args{std::move(notificationId)};
    // The test on read makes a repeated call change no row.
    co_await m_state->db.execute(u"UPDATE notifications SET read = 1 WHERE id = ? AND read = 0"_s, std::move(args));
}

QCoro::Task<> NotificationRepositoryImpl::markAllRead(QString environmentKey)
{
    SqlArgs args{std::move(environmentKey)};
    co_await m_state->db.execute(u"UPDATE notifications SET read = 1 WHERE env = ? AND read = 0"_s, std::move(args));
}

const QString &NotificationRepositoryImpl::watchSql()
{
    // fromRow looks columns up by name, so each name it reads must be selected here.
    static const QString sql = u"SELECT id, source, kind, title, body, created_at, read, document_uuid, submission_id "
                               "FROM notifications WHERE env = ? ORDER BY created_at DESC LIMIT ?"_s;
    return sql;
}

WatchStream<QList<AppNotification>> NotificationRepositoryImpl::watch(QString environmentKey)
{
    SqlArgs args{std::move(environmentKey), watchLimit};
    return m_state->db.watch(watchSql(), std::move(args), &fromRow);
}

WatchStream<int> NotificationRepositoryImpl::watchUnreadCount(QString environmentKey)
{
    SqlArgs args{std::move(environmentKey)};
    // COUNT(*) gives one row even when nothing matches; orZero only turns an empty optional into a
    // plain 0 for the subscribers.
    const auto count = [](const SqlRow &row) { return static_cast<int>(row.integer(0)); };
    const auto orZero = [](const std::optional<int> &value) { return value.value_or(0); };
    return m_state->db
        .watchOne(u"SELECT COUNT(*) FROM notifications WHERE env = ? AND read = 0"_s, std::move(args), count)
        .map(orZero);
}

} // namespace ravlo
