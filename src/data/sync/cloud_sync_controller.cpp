/*
 * Keeps one sync engine in step with the account and runs passes on it. rebuild() starts a new
 * numbered build, and open() reads the account, watches the outbox, starts the periodic timer and
 * publishes the engine. The two timers and a successful open() lead to syncNow(), which writes the
 * outcome of the pass into the state. Passes and claims first wait for m_starting. After a
 * suspension the tasks check a weak copy of m_alive, and those that write state also check the
 * build number, so a replaced build or a destroyed controller is left alone.
 */
#include "data/sync/cloud_sync_controller.h"

#include "core/config/eta_environment.h"
#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "data/local/database/app_database.h"
#include "data/remote/cloud_server_client.h"

#include <QCoro/QCoroFuture>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &syncControllerLog() { return Logger::get(u"CloudSync"); }

// An exception_ptr can be inspected only by throwing it again. The pointer must not be null; both
// callers test it first.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return failure.toString();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

} // namespace

CloudSyncController::CloudSyncController(AppDatabase &database, std::shared_ptr<CloudAccount> account, Options options)
    : m_db(&database), m_account(std::move(account)), m_options(std::move(options)), m_store(database)
{
    // The defaults must be in place before rebuild(), because open() uses the clock and the client
    // factory.
    if (!m_options.clock)
        m_options.clock = &Clock::system();
    if (!m_options.makeClient)
        m_options.makeClient = [](const QString &url) { return std::make_shared<CloudServerClient>(url); };
    // Starting a running single-shot timer restarts its wait, so with the default 3 s, changes at
    // 0 s and 2 s lead to one pass at about 5 s.
    m_debounce.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this, [this] { syncNow(); });
    connect(&m_periodic, &QTimer::timeout, this, [this] { syncNow(); });
    rebuild();
}

CloudSyncController::~CloudSyncController()
{
    // From here on the weak copies held by suspended tasks are expired, so they return before
    // using a member.
    m_alive.reset();
    m_pendingWatch.cancel();
}

void CloudSyncController::setState(CloudSyncState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void CloudSyncController::rebuild()
{
    // Tasks of earlier builds now fail isCurrent(): an open() holding 4 that resumes when m_build
    // is 5 finishes its promise and leaves state and engine alone.
    const int build = ++m_build;
    m_engine.reset();
    m_pendingWatch.cancel();
    m_periodic.stop();
    m_debounce.stop();
    auto opened = std::make_shared<QPromise<void>>();
    opened->start();
    // Replaced before open() runs, so that later callers wait for this build. Each return in
    // open() finishes the promise first, which wakes them.
    m_starting = opened->future();
    open(build, opened);
}

QCoro::Task<> CloudSyncController::open(int build, std::shared_ptr<QPromise<void>> opened)
{
    // Both locals live in the coroutine frame, so they stay usable when the controller is gone.
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<const void> held = m_options.holdDatabase;
    std::shared_ptr<CloudSync> engine;
    std::exception_ptr error;
    try {
        auto reading = m_account->state();
        const CloudAccountState account = co_await reading;
        // The order matters: isCurrent() reads a member, so it may run only once the controller is
        // known to exist.
        if (alive.expired() || !isCurrent(build)) {
            opened->finish();
            co_return;
        }
        if (!account.enabled) {
            m_store.setCapture(false);
            setState(CloudSyncState{});
            opened->finish();
            co_return;
        }
        setState(CloudSyncState{true, false, 0, std::nullopt, nullptr});
        // Only a new local change (a newer changed_at) sets the short timer again: the outbox
        // shrinking while a pass confirms its rows must not schedule another pass.
        m_pendingWatch = m_store.watchPending().listen(
            [this, build, newest = std::int64_t(-1)](const std::pair<std::int64_t, std::int64_t> &pending) mutable {
                if (!isCurrent(build))
                    return;
                CloudSyncState next = m_state;
                next.pending = pending.first;
                setState(std::move(next));
                if (pending.first > 0 && pending.second > newest)
                    m_debounce.start(m_options.debounce);
                newest = std::max(newest, pending.second);
            });
        m_periodic.start(m_options.period);
        // An account without credential or device id stays enabled and keeps counting pending
        // changes, but has no engine, so passes and claims return at once.
        if (account.credential.isEmpty() || account.deviceId.isEmpty()) {
            opened->finish();
            co_return;
        }
        // A refused address is thrown into the handler below and ends up as the failure in the
        // state.
        if (const auto refused = EtaEnvironment::validateBaseUrl(account.serviceUrl))
            throw InvalidInputFailure(u"The cloud service address is not usable: "_s + *refused);
        auto api = std::make_shared<CloudServerSyncApi>(m_options.makeClient(account.serviceUrl), account.credential,
                                                        account.deviceId);
        engine = std::make_shared<CloudSync>(*m_db, api, account.deviceId, m_store, *m_options.clock);
        auto starting = engine->start(account.generation, account.sessionId);
        co_await starting;
    } catch (...) {
        error = std::current_exception();
    }
    if (alive.expired()) {
        opened->finish();
        co_return;
    }
    if (error) {
        syncControllerLog().warning(u"Cloud sync could not start: "_s + describe(error));
        if (isCurrent(build)) {
            CloudSyncState next = m_state;
            next.failure = error;
            setState(std::move(next));
        }
    } else if (isCurrent(build)) {
        // Published before the promise is finished, because the waiters look at m_engine as soon
        // as they resume.
        m_engine = engine;
    }
    opened->finish();
    if (m_engine && isCurrent(build))
        syncNow();
}

QCoro::Task<> CloudSyncController::waitForStart()
{
    if (!m_starting)
        co_return;
    // A local copy, since rebuild() may replace the member while this task is suspended.
    QFuture<void> starting = *m_starting;
    co_await starting;
}

QCoro::Task<> CloudSyncController::syncNow()
{
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<const void> held = m_options.holdDatabase;
    auto waiting = waitForStart();
    co_await waiting;
    if (alive.expired() || !m_engine)
        co_return;
    // Taken after the wait, so the pass belongs to the build whose engine it uses. The shared
    // pointer keeps that engine alive if rebuild() drops it during the pass.
    const int build = m_build;
    const std::shared_ptr<CloudSync> engine = m_engine;
    CloudSyncState running = m_state;
    running.running = true;
    setState(std::move(running));
    std::optional<CloudSyncReport> report;
    std::exception_ptr error;
    try {
        auto pass = engine->sync();
        report = co_await pass;
    } catch (...) {
        error = std::current_exception();
    }
    if (alive.expired())
        co_return;
    // Logged before the build check: the error of a replaced build reaches the log but not the
    // state.
    if (error)
        syncControllerLog().info(u"Cloud sync stopped: "_s + describe(error));
    if (!isCurrent(build))
        co_return;
    // Copied afresh, because the outbox watch may have changed the pending count during the pass.
    // On failure lastSyncedAt keeps the time of the last successful pass.
    CloudSyncState next = m_state;
    next.running = false;
    if (report) {
        if (report->collections.contains(CloudCollection::settings))
            Q_EMIT settingsPulled();
        next.lastSyncedAt = m_options.clock->now();
        next.failure = nullptr;
    } else {
        next.failure = error;
    }
    setState(std::move(next));
}

QCoro::Task<> CloudSyncController::refresh()
{
    const std::weak_ptr<int> alive = m_alive;
    auto pass = syncNow();
    co_await pass;
    // Reads the state and not the pass, so a failure to open the engine is raised too, although
    // syncNow() returned early.
    if (!alive.expired() && m_state.failure)
        std::rethrow_exception(m_state.failure);
}

QCoro::Task<> CloudSyncController::claim(QString environmentKey, QStringList draftIds)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<const void> held = m_options.holdDatabase;
    auto waiting = waitForStart();
    co_await waiting;
    if (alive.expired() || !m_engine)
        co_return;
    // Unlike in syncNow(), an error from the engine goes to the caller and does not enter the
    // state.
    const std::shared_ptr<CloudSync> engine = m_engine;
    auto claiming = engine->claimDrafts(std::move(environmentKey), std::move(draftIds));
    co_await claiming;
}

} // namespace ravlo
