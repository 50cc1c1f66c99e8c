#pragma once

#include "core/utils/date_time.h"
#include "core/utils/watch_stream.h"
#include "data/sync/cloud_account.h"
#include "data/sync/cloud_sync.h"
#include "domain/repositories/draft_claims.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

class AppDatabase;
class Clock;
class CloudServerClient;

struct CloudSyncState
{
    bool enabled = false;
    bool running = false;
    std::int64_t pending = 0;
    std::optional<DateTime> lastSyncedAt;
    // The error of the last pass or of opening the engine; empty after a successful pass.
    std::exception_ptr failure;
};

// Runs cloud sync for this installation: opens the engine when the account has sync on, runs a
// pass at once, periodically and shortly after local changes, publishes the state, and reserves
// drafts before they are sent. A pass still running when the controller goes away finishes
// without touching anything of it.
class CloudSyncController final : public QObject, public DraftClaims
{
    Q_OBJECT

public:
    using ClientFactory = std::function<std::shared_ptr<CloudServerClient>(const QString &serviceUrl)>;

    struct Options
    {
        std::chrono::milliseconds period{60'000};
        std::chrono::milliseconds debounce{3'000};
        const Clock *clock = nullptr; // the system clock when none
        ClientFactory makeClient;      // a plain CloudServerClient when none
        // The owner of the database, held by every pass and claim while it runs: one that outlives
        // the controller still writes its marks into an open database.
        std::shared_ptr<const void> holdDatabase;
    };

    CloudSyncController(AppDatabase &database, std::shared_ptr<CloudAccount> account, Options options);
    ~CloudSyncController() override;

    const CloudSyncState &state() const { return m_state; }

    // Runs a pass and keeps its outcome in the state; never raises.
    QCoro::Task<> syncNow();
    // syncNow, then raises the kept failure if there is one.
    QCoro::Task<> refresh();
    // Without an opened engine (sync off, or it failed to open) returns at once.
    QCoro::Task<> claim(QString environmentKey, QStringList draftIds) override;
    // Builds anew after the account or the database changed.
    void rebuild();

Q_SIGNALS:
    void stateChanged();
    // A pass wrote shared settings pulled from the cloud: the application settings must be reloaded.
    void settingsPulled();

private:
    QCoro::Task<> open(int build, std::shared_ptr<QPromise<void>> opened);
    bool isCurrent(int build) const { return build == m_build; }
    void setState(CloudSyncState state);
    QCoro::Task<> waitForStart();

    AppDatabase *m_db;
    std::shared_ptr<CloudAccount> m_account;
    Options m_options;
    CloudSyncStore m_store;
    CloudSyncState m_state;
    int m_build = 0;
    std::shared_ptr<CloudSync> m_engine;
    std::optional<QFuture<void>> m_starting;
    WatchSubscription m_pendingWatch;
    QTimer m_periodic;
    QTimer m_debounce;
    // Dropped first on destruction, so that tasks still under way see the controller is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ravlo
