#pragma once

#include "presentation/app/host/app_session.h"
#include "presentation/app/services/app_services.h"

#include <QObject>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

using ReopenFunction = std::function<QCoro::Task<AppSession>()>;

// One restore cycle, from its start until the user leaves the restore screen.
struct RestoreRecord
{
    BackupContents contents;
    AppSettings settings; // of the session being replaced: the restore screen's language and theme
    bool done = false;    // false while the restore or a reopen runs
    std::optional<RestoreResult> result;
    std::exception_ptr restoreError;
    std::exception_ptr reopenError;
};

// Owns the session and the container of the current generation, and runs the only restart the
// application knows: after a backup restore.
class AppHost final : public QObject
{
    Q_OBJECT
public:
    // `fixed` holds the overrides that stay across sessions (code tables, log ring, PIN prompt and
    // test seams); the database, the start language and the restore function come from here.
    AppHost(AppSession first, ReopenFunction reopen, RestoreOperation restore, AppOverrides fixed,
            QObject *parent = nullptr);
    // The container goes first (its release actions may still start writes), then the database
    // closes after finishing what was queued.
    ~AppHost() override;

    int generation() const { return m_generation; }
    const std::optional<AppSession> &session() const { return m_session; }
    const std::optional<RestoreRecord> &restoreRecord() const { return m_record; }
    // The container of the current generation; none once a restore has dropped it, until the
    // next generation starts.
    AppServices *services() const { return m_services.get(); }

    // The restore cycle; ignored while one runs or without a session.
    QCoro::Task<> restoreBackup(BackupContents contents);
    // After a failed reopen: opens the data again, without restoring again.
    QCoro::Task<> retry();
    // Leaves the restore screen: a new generation over the reopened session.
    void start();

    // The end of the run, once the window has gone: the container goes (each open editor hands
    // the change it has not yet written to a write), then the database closes after the writes
    // queued before it. Waits for that at most `limit`, running the event loop meanwhile; past it
    // logs a warning and answers false.
    bool shutDown(std::chrono::milliseconds limit = std::chrono::seconds(5));

Q_SIGNALS:
    // What the window shows changed: the restore screen's state, or a new container.
    void changed();

private:
    QCoro::Task<> reopen();
    void buildServices();

    ReopenFunction m_reopen;
    RestoreOperation m_restore;
    AppOverrides m_fixed;
    std::optional<AppSession> m_session;
    std::optional<RestoreRecord> m_record;
    int m_generation = 0;
    std::unique_ptr<AppServices> m_services;
};

} // namespace ravlo
