#include "presentation/app/host/app_host.h"

#include "core/logging/logger.h"
#include "presentation/app/host/startup.h"

#include <QCoro/QCoroTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace ravlo {

namespace {

Logger &hostLog()
{
    return Logger::get(u"AppHost");
}

QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Logs the error with its details on the host's logger.
void logSevere(const QString &prefix, const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        hostLog().severe(prefix + QString::fromUtf8(e.what()), e);
    } catch (...) {
        hostLog().severe(prefix + describe(error));
    }
}

// The container's restore entry outlives nothing: the cycle it starts discards it at once, so the
// call keeps only its own copies.
QCoro::Task<> restoreThrough(QPointer<AppHost> host, BackupContents contents)
{
    if (host)
        co_await host->restoreBackup(std::move(contents));
}

// Closes the database and ends the wait for it, if it still runs.
QCoro::Task<> closeFor(std::shared_ptr<AppDatabase> database, std::shared_ptr<bool> closed, QPointer<QEventLoop> waiting)
{
    try {
        co_await database->close();
    } catch (const std::exception &e) {
        hostLog().warning(QStringLiteral("Closing the local database failed: ") + QString::fromUtf8(e.what()), e);
    }
    *closed = true;
    if (waiting)
        waiting->quit();
}

} // namespace

AppHost::AppHost(AppSession first, ReopenFunction reopen, RestoreOperation restore, AppOverrides fixed, QObject *parent)
    : QObject(parent), m_reopen(std::move(reopen)), m_restore(std::move(restore)), m_fixed(std::move(fixed)),
      m_session(std::move(first))
{
    buildServices();
}

AppHost::~AppHost()
{
    m_services.reset();
    // AppDatabase's destructor lets the queued statements finish before it closes.
    m_session.reset();
}

bool AppHost::shutDown(std::chrono::milliseconds limit)
{
    m_services.reset();
    if (!m_session)
        return true;
    std::shared_ptr<AppDatabase> database = std::exchange(m_session, std::nullopt)->database;
    auto closed = std::make_shared<bool>(false);
    QEventLoop waiting;
    detach(closeFor(std::move(database), closed, &waiting), hostLog());
    if (!*closed) {
        QTimer::singleShot(limit, &waiting, &QEventLoop::quit);
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!*closed)
        hostLog().warning(QStringLiteral("The local database was still writing after %1 ms; the program ends without "
                                         "waiting for it")
                              .arg(limit.count()));
    return *closed;
}

void AppHost::buildServices()
{
    AppOverrides overrides = m_fixed;
    overrides.database = m_session->database;
    overrides.startLanguage = m_session->settings.language;
    overrides.restore = RestoreBackupFunction(
        [self = QPointer<AppHost>(this)](BackupContents contents) { return restoreThrough(self, std::move(contents)); });
    m_services = std::make_unique<AppServices>(overrides);
}

QCoro::Task<> AppHost::restoreBackup(BackupContents contents)
{
    if (m_record || !m_session)
        co_return;
    // The settings as the user has them now: a language or theme changed since the session opened
    // is the restore screen's too.
    AppSettings settings = m_session->settings;
    if (m_services) {
        const auto &entry = m_services->settings.appSettingsProvider;
        if (m_services->container().contains(entry)) {
            if (const auto &now = m_services->container().read(entry).value)
                settings = *now;
        }
    }
    m_record = RestoreRecord{std::move(contents), settings, false, std::nullopt, nullptr, nullptr};
    // The restore screen first: the views of the old container leave the window while the
    // container they read still stands.
    Q_EMIT changed();
    QPointer<AppHost> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // the frame: the old views are deleted
    if (!self)
        co_return;
    // Then the old container goes with everything it holds, before the database closes.
    m_services.reset();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // the release work it started runs
    if (!self)
        co_return;
    auto database = std::exchange(m_session, std::nullopt)->database;
    co_await database->close();
    database.reset();
    if (!self)
        co_return;
    try {
        auto restore = m_restore;
        auto result = co_await restore(m_record->contents);
        if (!self)
            co_return;
        m_record->result = std::move(result);
    } catch (...) {
        logSevere(QStringLiteral("Restore failed: "), std::current_exception());
        if (!self)
            co_return;
        m_record->restoreError = std::current_exception();
    }
    co_await reopen();
}

QCoro::Task<> AppHost::retry()
{
    if (!m_record || !m_record->done || !m_record->reopenError)
        co_return;
    m_record->done = false;
    m_record->reopenError = nullptr;
    Q_EMIT changed();
    co_await reopen();
}

QCoro::Task<> AppHost::reopen()
{
    QPointer<AppHost> self(this);
    auto open = m_reopen;
    try {
        auto session = co_await open();
        if (!self) {
            co_await session.database->close();
            co_return;
        }
        m_session = std::move(session);
        m_record->reopenError = nullptr;
        m_record->done = true;
    } catch (...) {
        logSevere(QStringLiteral("The data could not be opened again: "), std::current_exception());
        if (!self)
            co_return;
        m_record->reopenError = std::current_exception();
        m_record->done = true;
    }
    Q_EMIT changed();
}

void AppHost::start()
{
    if (!m_record || !m_record->done || !m_session)
        return;
    m_record.reset();
    ++m_generation;
    buildServices();
    Q_EMIT changed();
}

} // namespace ravlo
