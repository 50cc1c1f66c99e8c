/*
 * Drives the host through the life of a session: restoring a backup, reopening the data, starting
 * the next generation and shutting down. The fixture scripts the reopen and restore callbacks and
 * counts their calls, so tests can make either step fail. A restore ends with a record and no
 * container, and start() then builds the next generation if a session could be opened. The live
 * database speaks Arabic by default and the backup English, so the language read afterwards tells
 * which file is in use.
 */
#include "presentation/app/host/app_host.h"

#include "data/local/in_memory_secure_store.h"
#include "data/repositories/settings_repository_impl.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/time_scale.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

using test::runTask;

// Reads through the sqlite3 command line program, so the result is what reached the file and not
// what the app holds in memory. A missing row gives an empty string. The key is pasted into the
// SQL, so it must not contain a quote.
QString sqliteValue(const QString &file, const QString &key)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, QStringLiteral("SELECT value FROM key_values WHERE key = '%1'").arg(key)});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A host over a database file in a temporary folder, whose restore operation the test scripts.
class AppHostTest : public ::testing::Test
{
protected:
    AppHostTest()
    {
        // The backup: another database whose settings speak English.
        auto backup = runTask(AppSession::open(backupFile));
        // Changes a copy of the loaded settings, so the backup differs from a fresh database in
        // its language alone.
        auto english = backup.settings;
        english.language = AppLanguage::en;
        runTask(SettingsRepositoryImpl(*backup.database).saveSettings(english));
        // Closed before any test copies the file, so that the copy is complete.
        runTask(backup.database->close());
    }

    // Opens the live file directly for the first session, so reopens counts only the calls the
    // host makes itself. The callbacks capture the fixture, which therefore has to outlive the
    // host.
    void makeHost()
    {
        host = std::make_unique<AppHost>(
            runTask(AppSession::open(liveFile)),
            [this]() -> QCoro::Task<AppSession> {
                ++reopens;
                // Fails the next failReopens calls and then works again. The attempt was counted
                // before the throw, so one failure followed by a success gives reopens == 2.
                if (failReopens > 0) {
                    --failReopens;
                    throw StorageFailure(QStringLiteral("disk gone"));
                }
                co_return co_await AppSession::open(liveFile);
            },
            [this](BackupContents) -> QCoro::Task<RestoreResult> {
                ++restores;
                // Looked up at call time, so a test may replace restoreStep before or after
                // makeHost().
                co_return co_await restoreStep();
            },
            AppOverrides{.secureStore = std::make_shared<InMemorySecureStore>()});
    }

    // Starts the cycle through the container entry, as the backup page does, and waits for its end.
    void restoreThroughTheEntry()
    {
        auto &services = *host->services();
        auto restore = services.container().read(services.root.restoreBackupProvider);
        // The fatal check stops before an empty function is called, but it leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(restore);
        runTask(restore(BackupContents{}));
    }

    // Copies the backup over the live file, which must be closed by then.
    QCoro::Task<RestoreResult> copyBackup()
    {
        // Taken before the live file is removed, as the last moment at which a write to the old
        // database can be seen.
        liveValueWhenRestoring = sqliteValue(liveFile, QStringLiteral("pending"));
        QFile::remove(liveFile);
        QFile::copy(backupFile, liveFile);
        co_return RestoreResult{};
    }

    // Declared first because the paths below are built from it. Members are destroyed in reverse
    // order, so the folder goes after the host that uses its files.
    QTemporaryDir dir;
    QString liveFile = dir.filePath(QStringLiteral("live.db"));
    QString backupFile = dir.filePath(QStringLiteral("backup.db"));
    std::function<QCoro::Task<RestoreResult>()> restoreStep = [this] { return copyBackup(); };
    std::unique_ptr<AppHost> host;
    int reopens = 0;
    int restores = 0;
    int failReopens = 0;
    QString liveValueWhenRestoring;
};

TEST_F(AppHostTest, ARestoreReplacesTheClosedDatabaseAndStartsANewGeneration)
{
    makeHost();
    // An entry whose release starts a write, as an editor's pending save does.
    auto *services = host->services();
    // Watching the database makes this entry depend on it. The callback holds its own shared
    // pointer, so the database object is still there when the release runs.
    Entry<int> pendingSave{QStringLiteral("pendingSave"), [&root = services->root](BuildScope<int> &s) {
                               auto db = s.watch(root.appDatabaseProvider);
                               s.onDispose([db] { db->writeValue(QStringLiteral("pending"), QStringLiteral("saved")); });
                               return 0;
                           }};
    // The first read builds the entry and so registers its release callback. Without it the
    // restore would have no pending write to wait for.
    services->container().read(pendingSave);
    EXPECT_EQ(services->container().read(services->data.appLanguageProvider), AppLanguage::ar);
    // Whether the container was gone at each change the window was told of: the restore screen
    // comes while the old container still stands (its views leave first), the restored state after.
    QList<bool> containerGone;
    QObject::connect(host.get(), &AppHost::changed, [&] { containerGone << (host->services() == nullptr); });

    restoreThroughTheEntry();
    EXPECT_EQ(liveValueWhenRestoring, QStringLiteral("saved")); // written before the close, before the restore
    ASSERT_TRUE(host->restoreRecord());
    EXPECT_TRUE(host->restoreRecord()->done);
    EXPECT_TRUE(host->restoreRecord()->result);
    EXPECT_FALSE(host->restoreRecord()->result->keyringFailure);
    EXPECT_FALSE(host->restoreRecord()->restoreError);
    // The record keeps the settings of the session that was replaced. The reopened database
    // already says English, but the restore screen still speaks Arabic.
    EXPECT_EQ(host->restoreRecord()->settings.language, AppLanguage::ar);
    EXPECT_EQ(host->services(), nullptr);
    EXPECT_EQ(containerGone, (QList<bool>{false, true}));

    // Leaving the restore screen is a separate step: start() takes the reopened session, clears
    // the record, builds a container and moves the generation from 0 to 1.
    host->start();
    EXPECT_EQ(host->generation(), 1);
    EXPECT_FALSE(host->restoreRecord());
    ASSERT_TRUE(host->services());
    // The restored settings' language from the first read of the new container.
    EXPECT_EQ(host->services()->container().read(host->services()->data.appLanguageProvider), AppLanguage::en);
}

// The end of the run: what the container's release starts is written before the database closes;
// a write that takes longer than the limit is not waited for past it, and that is logged.
TEST_F(AppHostTest, ShutDownWaitsForTheWritesTheReleaseStartedUpToItsLimit)
{
    struct Case
    {
        const char *name;
        std::chrono::milliseconds writeTakes, limit;
        bool closed;
    };
    // The first case has 100 ms of work under a generous, scaled limit. The second has 1500 ms of
    // work against 100 ms, so the limit must run out first.
    const Case cases[] = {{"within the limit", std::chrono::milliseconds(100), test::scaled(std::chrono::milliseconds(5000)), true},
                          {"past the limit", std::chrono::milliseconds(1500), std::chrono::milliseconds(100), false}};
    for (const Case &c : cases) {
        makeHost();
        auto *services = host->services();
        // Held weakly so that the test does not keep the database alive. Its expiry later shows
        // that the slow write has let go of it.
        std::weak_ptr<AppDatabase> database = services->container().read(services->root.appDatabaseProvider);
        Entry<int> pendingSave{QStringLiteral("pendingSave"), [&root = services->root, &c](BuildScope<int> &s) {
                                   auto db = s.watch(root.appDatabaseProvider);
                                   s.onDispose([db, takes = c.writeTakes] {
                                       // The sleep sits inside the database operation, so the
                                       // operation itself outlasts the limit and not just the code
                                       // that queued it.
                                       db->run([takes](SqlSession &session) {
                                           std::this_thread::sleep_for(takes);
                                           session.execute(QStringLiteral("INSERT INTO key_values (key, value) VALUES "
                                                                          "('pending', 'saved')"));
                                       });
                                   });
                                   return 0;
                               }};
        services->container().read(pendingSave);
        test::LogCapture log(u"AppHost");
        EXPECT_EQ(host->shutDown(c.limit), c.closed) << c.name;
        EXPECT_EQ(host->services(), nullptr) << c.name;
        EXPECT_EQ(log.lines(LogLevel::warning).size(), c.closed ? 0 : 1) << c.name;
        // shutDown() returned while the write was still running, so the file can be checked only
        // after the last owner of the database has gone.
        if (!c.closed) {
            ASSERT_TRUE(test::waitUntil([&] { return database.expired(); }, 10000)) << c.name;
        }
        host.reset();
        // Holds in both cases: passing the limit ends the wait, not the write.
        EXPECT_EQ(sqliteValue(liveFile, QStringLiteral("pending")), QStringLiteral("saved")) << c.name;
        // The next case needs a fresh file, or the value saved by this one would satisfy its
        // check.
        QFile::remove(liveFile);
    }
}

TEST_F(AppHostTest, ASecondRestoreWhileOneRunsIsIgnored)
{
    makeHost();
    auto &services = *host->services();
    auto restore = services.container().read(services.root.restoreBackupProvider);
    // A QCoro task runs at once up to its first suspension, so this restore is already under way
    // when the second call is made. Both tasks are then run to their end before the counts are
    // compared.
    auto first = restore(BackupContents{});
    runTask(restore(BackupContents{}));
    runTask(std::move(first));
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(reopens, 1);
}

TEST_F(AppHostTest, AFailedRestoreIsLoggedAndReopensTheUnchangedDatabase)
{
    test::LogCapture log(u"AppHost");
    restoreStep = []() -> QCoro::Task<RestoreResult> {
        throw BackupFailure(BackupProblem::damaged, QStringLiteral("bad header"));
        // Never reached, but its co_return makes the lambda a coroutine. The exception is
        // therefore kept in the task and appears where the host awaits it, not at the call.
        co_return RestoreResult{};
    };
    makeHost();
    restoreThroughTheEntry();
    ASSERT_TRUE(host->restoreRecord());
    EXPECT_TRUE(host->restoreRecord()->restoreError);
    EXPECT_FALSE(host->restoreRecord()->result);
    EXPECT_TRUE(host->restoreRecord()->done);
    // The fatal size check protects the index on the next line.
    ASSERT_EQ(log.lines(LogLevel::severe).size(), 1);
    EXPECT_TRUE(log.lines(LogLevel::severe)[0].startsWith(QStringLiteral("Restore failed: ")));
    host->start();
    // The restore step threw before touching the file, so the default language is still there.
    EXPECT_EQ(host->services()->container().read(host->services()->data.appLanguageProvider), AppLanguage::ar);
}

TEST_F(AppHostTest, AKeyStoreFailureStillEndsRestored)
{
    // The database is replaced, and the key store error travels inside the result instead of being
    // thrown. That is why the record has a result and a session but no restoreError.
    restoreStep = [this]() -> QCoro::Task<RestoreResult> {
        co_await copyBackup();
        co_return RestoreResult{std::make_exception_ptr(StorageFailure(QStringLiteral("keyring locked")))};
    };
    makeHost();
    restoreThroughTheEntry();
    ASSERT_TRUE(host->restoreRecord() && host->restoreRecord()->result);
    ASSERT_TRUE(host->restoreRecord()->result->failure());
    EXPECT_FALSE(host->restoreRecord()->restoreError);
    EXPECT_TRUE(host->session());
}

TEST_F(AppHostTest, RetryAfterAFailedReopenOpensAgainWithoutRestoringAgain)
{
    test::LogCapture log(u"AppHost");
    // Only the first reopen fails. The restore has already replaced the file by then, so a retry
    // has to open it and must not copy it again.
    failReopens = 1;
    makeHost();
    restoreThroughTheEntry();
    ASSERT_TRUE(host->restoreRecord());
    EXPECT_TRUE(host->restoreRecord()->reopenError);
    EXPECT_TRUE(host->restoreRecord()->done);
    EXPECT_FALSE(host->session());
    // Calling start() without a session does nothing harmful: the generation stays at 0.
    host->start(); // no session: stays on the restore screen
    EXPECT_EQ(host->generation(), 0);
    EXPECT_TRUE(log.lines(LogLevel::severe)[0].startsWith(QStringLiteral("The data could not be opened again: ")));

    runTask(host->retry());
    EXPECT_FALSE(host->restoreRecord()->reopenError);
    EXPECT_TRUE(host->session());
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(reopens, 2);
    host->start();
    EXPECT_EQ(host->generation(), 1);
}

} // namespace
} // namespace ravlo
