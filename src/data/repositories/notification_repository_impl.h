#pragma once

#include "core/utils/clock.h"
#include "domain/repositories/notification_repository.h"

#include <memory>

namespace ravlo {

class AppDatabase;
class EtaApiClient;
class SqlRow;

// The notifications of each environment in the table notifications: the authority's, copied in by
// sync, and this program's own. Rows are inserted once by id and never deleted; read only goes
// from false to true.
class NotificationRepositoryImpl final : public NotificationRepository
{
public:
    // Sync fetches at most this many pages of the authority's notifications at once.
    static constexpr int maxSyncPages = 20;
    // How many notifications watch delivers, newest first.
    static constexpr int watchLimit = 300;

    // `client` may be null while no connection is configured. The repository may be destroyed
    // while a sync is under way: the sync keeps the client alive. The database and the clock
    // outlive both.
    NotificationRepositoryImpl(AppDatabase &db, std::shared_ptr<EtaApiClient> client, QString environmentKey,
                               const Clock &clock = Clock::system());

    // Pages through the authority's notifications while a page is full, so that every
    // notification of the window is stored before the sync time moves on. A notification already
    // stored keeps its row (and its read flag). A stored sync time that cannot be read is treated
    // as absent, with a warning: the next sync then looks back 7 days.
    QCoro::Task<int> sync() override;
    QCoro::Task<> add(QString environmentKey, AppNotification notification) override;
    QCoro::Task<> markRead(QString notificationId) override;
    QCoro::Task<> markAllRead(QString environmentKey) override;
    WatchStream<QList<AppNotification>> watch(QString environmentKey) override;
    WatchStream<int> watchUnreadCount(QString environmentKey) override;

    // "notifications_synced:" and the environment key.
    static QString syncedKey(const QString &environmentKey);
    // The query that watch runs, with the environment key and watchLimit bound.
    static const QString &watchSql();
    // Unknown source or kind names read as local and general.
    static AppNotification fromRow(const SqlRow &row);

    // What the operations use, shared with those under way (defined in the .cpp).
    struct State;

private:
    static QCoro::Task<int> runSync(std::shared_ptr<const State> state);

    std::shared_ptr<const State> m_state;
};

} // namespace ravlo
