// A backup made and restored through the dialogs, with the real restorer over the application's
// own data file, as the running program does it.
#include "data/backup/backup_restorer.h"
#include "data/backup/backup_rows.h"
#include "data/local/in_memory_secure_store.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "data/backup/backup_maker.h"
#include "presentation/widgets/message_host.h"
#include "presentation/app/window/gate_message.h"
#include "presentation/features/backup/view/backup_page.h"
#include "presentation/features/backup/view/create_backup_dialog.h"
#include "presentation/features/backup/view/open_backup_dialog.h"
#include "presentation/features/backup/view/password_field.h"
#include "presentation/features/setup/view/setup_screen.h"
#include "presentation/widgets/native_dialogs.h"
#include "support/test_secrets.h"
#include "support/offline_environment.h"
#include "widgets/booted_window.h"
#include "support/time_scale.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const QString kRestorePassword = QString::fromLatin1(secrets::backupPassword);

// The in-memory key store, able to refuse every write as a full or locked keyring does.
class RefusingStore final : public SecureStore
{
public:
    // Affects writes only: reading and removing go on working. It can be switched while the
    // application is running.
    bool refuseWrites = false;
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto reading = m_inner.read(std::move(key));
        co_return co_await reading;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // Thrown inside a coroutine, so the failure reaches the caller when it awaits the task and
        // not at the call itself.
        if (refuseWrites)
            throw StorageFailure(u"the keyring refused the entry"_s);
        auto writing = m_inner.write(std::move(key), std::move(value));
        co_await writing;
    }
    QCoro::Task<> remove(QString key) override
    {
        auto removing = m_inner.remove(std::move(key));
        co_await removing;
    }
    QCoro::Task<QMap<QString, QString>> readAll() override
    {
        auto reading = m_inner.readAll();
        co_return co_await reading;
    }

private:
    InMemorySecureStore m_inner;
};

// Runs a whole application, host and window, over a data file in a temporary folder. Tests boot
// it, make a backup, change something, restore through the dialogs and press the button of the
// restore screen. The session is replaced on the way, so the accessors ask the host anew at each
// call.
class RestoreTest : public ::testing::Test
{
protected:
    void SetUp() override { NativeDialogs::reset(); }
    void TearDown() override
    {
        // The window was built on a reference to the host, so it goes first. Both go before the
        // temporary folder is removed with the fixture.
        window.reset();
        host.reset();
        NativeDialogs::reset();
        applyLook(Look{}, nullptr);
    }

    // Starts the application over `file`. With `connected` a connection is stored before the
    // window exists, so the start finds it; without one the router goes to the setup screen.
    void boot(bool connected)
    {
        // The host gets an open session, a way to open the file again, a way to restore into it
        // and the overrides. The last three use the fixture's own file and key store, so the
        // restored data is what the next session reads.
        host = std::make_unique<AppHost>(
            runTask(AppSession::open(file)),
            [this]() -> QCoro::Task<AppSession> {
                auto opening = AppSession::open(file);
                co_return co_await opening;
            },
            [this](BackupContents contents) -> QCoro::Task<RestoreResult> {
                // A local of this coroutine, so the restorer lives until the awaited restore has
                // ended.
                BackupRestorer restorer(file, store);
                auto restoring = restorer.restore(std::move(contents));
                co_return co_await restoring;
            },
            AppOverrides{.codeTables = shippedTables(), .secureStore = store});
        if (connected) {
            auto repository = c().read(services().data.connectionRepositoryProvider);
            runTask(repository->save(ConnectionConfig{offlineEnvironment(), {u"id"_s, u"secret-value"_s}, std::nullopt}));
            // The provider may already hold the answer from before the save; dropping it makes the
            // next read see the new connection.
            c().invalidate(services().data.connectionProvider);
        }
        registerScreens(screenRegistry());
        window = std::make_unique<MainWindow>(*host, screenRegistry());
        window->setAnimateThemes(false);
        window->resize(1280, 800);
        window->show();
        QApplication::processEvents();
    }

    AppServices &services() { return *host->services(); }
    Container &c() { return services().container(); }
    Router &router() { return *c().read(services().shell.routerProvider); }
    // Waits until the settings are loaded and returns a copy, so a test can change it and save it
    // back. The copy doesn't follow later changes.
    AppSettings settings()
    {
        EXPECT_TRUE(test::waitUntil([&] { return c().read(services().settings.appSettingsProvider).value.has_value(); }, kBootMs));
        return *c().read(services().settings.appSettingsProvider).value;
    }

    // The backup page over the current generation's view, which it goes with.
    BackupPage *openPage()
    {
        // Built on the services of the moment, so a page from before a restore must not be used
        // after it.
        auto *page = new BackupPage(services(), window->app());
        page->setGeometry(0, 0, 900, 700);
        page->show();
        page->raise();
        QApplication::processEvents();
        return page;
    }

    // Finds a dialog by name among the visible top-level windows. A hidden one counts as gone,
    // which the waits for closing rely on.
    static QDialog *dialog(const QString &name)
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == name && d->isVisible())
                return d;
        }
        return nullptr;
    }

    void makeBackup(BackupPage *page, const QString &path)
    {
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return bool(dialog(u"createBackupDialog"_s)); }, 20000));
        // The named window is the frame; the dialog with the fields is a child of it.
        auto *d = dialog(u"createBackupDialog"_s)->findChild<CreateBackupDialog *>();
        QTest::keyClicks(d->passwordField()->edit(), kRestorePassword);
        QTest::keyClicks(d->repeatField()->edit(), kRestorePassword);
        // The answer must be ready before the click, which leads to the save dialog.
        NativeDialogs::preloadSaveFileName(path);
        QTest::mouseClick(d->createButton(), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return !dialog(u"createBackupDialog"_s); }, 30000));
    }

    // Picks the file, types the password and confirms, starting from a button of a page.
    void restoreThrough(QPushButton *button, const QString &path)
    {
        NativeDialogs::preloadOpenFileName(path);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return bool(dialog(u"openBackupDialog"_s)); }, 20000));
        auto *d = dialog(u"openBackupDialog"_s)->findChild<OpenBackupDialog *>();
        QTest::keyClicks(d->passwordField()->edit(), kRestorePassword);
        QTest::keyClick(d->passwordField()->edit(), Qt::Key_Return);
        EXPECT_TRUE(test::waitUntil([&] { return bool(dialog(u"confirmRestoreDialog"_s)); }, 30000));
        QTest::mouseClick(dialog(u"confirmRestoreDialog"_s)->findChild<QPushButton *>(u"restore"_s), Qt::LeftButton);
        // Done means only that the restore has ended. Whether it succeeded is in the record's
        // result, which the tests check themselves.
        EXPECT_TRUE(test::waitUntil([&] { return bool(host->restoreRecord() && host->restoreRecord()->done); }, 30000));
        QApplication::processEvents();
    }

    // Null while the restore screen isn't shown.
    GateMessage *restoreMessagePage() { return window->restoreScreen() ? window->restoreScreen()->page() : nullptr; }

    // Presses the restore screen's first button and waits for the new session's services and view.
    // The ASSERTs leave only this helper, not the test that called it.
    void openTheApp()
    {
        GateMessage *page = restoreMessagePage();
        ASSERT_NE(page, nullptr);
        ASSERT_FALSE(page->buttons().isEmpty());
        QTest::mouseClick(page->buttons().first(), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return bool(host->services() && window->app()); }, kBootMs));
    }

    // Reads from the current session's database. The order is fixed, so the list can be compared
    // as a whole.
    QStringList receipts()
    {
        auto db = c().read(services().root.appDatabaseProvider);
        return runTask(db->run([](SqlSession &s) {
            return s.select(u"SELECT uuid FROM pos_receipts ORDER BY uuid"_s, {}, [](const SqlRow &r) { return r.text(0); });
        }));
    }

    // Declared first: `file` is built from it, and it is destroyed last, after the objects that
    // use the data file.
    QTemporaryDir dir;
    QString file = dir.filePath(u"ravlo.sqlite"_s);
    std::shared_ptr<RefusingStore> store = std::make_shared<RefusingStore>();
    std::unique_ptr<AppHost> host;
    std::unique_ptr<MainWindow> window;
};

// The settings go back to what the backup holds, but a receipt issued after it must survive, since
// the backup knows nothing of it.
TEST_F(RestoreTest, ARestoreBringsBackTheSettingsAndKeepsLaterReceipts)
{
    boot(true);
    const QString backup = dir.filePath(u"saved.j8backup"_s);
    makeBackup(openPage(), backup);
    // After the backup: a receipt issued here and a setting changed.
    auto db = c().read(services().root.appDatabaseProvider);
    // Added after the backup was made, so it can be there at the end only if the restore kept it.
    runTask(db->transaction([](SqlSession &s) { addReceipt(s, u"later-receipt"_s, u"POS-1"_s, 7, u"pending"_s); }));
    AppSettings changed = settings();
    changed.internalIdPrefix = u"CHANGED-"_s;
    runTask(c().read(services().settings.appSettingsProvider.holder())->save(changed));
    // Remembered to show below that the restore led to exactly one new session.
    const int generation = host->generation();
    // Messages of the session being replaced, one waiting with an action into it.
    auto *messages = window->findChild<MessageHost *>();
    // The message host belongs to the window and outlives the session, so the same pointer is used
    // after the restore.
    ASSERT_NE(messages, nullptr);
    bool ran = false;
    // The action stands for one that would reach into the old session, so it must neither stay on
    // screen nor run later.
    messages->show(toast(u"Draft saved"_s, Toast::Action{u"Undo"_s, [&ran] { ran = true; }}));

    restoreThrough(openPage()->restoreButton(), backup);
    ASSERT_TRUE(host->restoreRecord()->result.has_value());
    EXPECT_EQ(host->restoreRecord()->result->keyringFailure, nullptr);
    // They went with it.
    EXPECT_EQ(messages->currentText(), std::nullopt);
    EXPECT_EQ(messages->queued(), 0);
    EXPECT_FALSE(messages->isVisible());
    const QString date = Formats::dateTime(host->restoreRecord()->contents.manifest.createdAt);
    EXPECT_TRUE(restoreMessagePage()->message().contains(date)) << restoreMessagePage()->message().toStdString();
    openTheApp();
    EXPECT_EQ(host->generation(), generation + 1);
    // The prefix from the time of the backup, in place of "CHANGED-".
    EXPECT_EQ(settings().internalIdPrefix, u"INV-"_s);
    EXPECT_EQ(receipts(), QStringList{u"later-receipt"_s});
    EXPECT_TRUE(test::waitUntil([&] { return router().location() == u"/dashboard"_s; }, kBootMs));
    // Checked again once the new session is up: the old message must not come back with it.
    EXPECT_EQ(messages->currentText(), std::nullopt);
    EXPECT_FALSE(ran);
}

// A refusing key store doesn't fail the whole restore. The result is there and carries the key
// store's failure beside it, and the screen has to tell the user.
TEST_F(RestoreTest, AKeyStoreRefusingWritesIsToldOnTheRestoreScreen)
{
    boot(true);
    const QString backup = dir.filePath(u"saved.j8backup"_s);
    makeBackup(openPage(), backup);
    // Switched on only now, so that the start and the backup had a working store.
    store->refuseWrites = true;
    restoreThrough(openPage()->restoreButton(), backup);
    ASSERT_TRUE(host->restoreRecord()->result.has_value());
    ASSERT_NE(host->restoreRecord()->result->keyringFailure, nullptr);
    const QString sentence = describeFailure(activeL10n(), host->restoreRecord()->result->keyringFailure);
    EXPECT_TRUE(restoreMessagePage()->message().contains(sentence));
}

// A new computer starts from another installation's backup: its connection comes with it.
TEST_F(RestoreTest, FromTheSetupScreenABackupBringsItsConnection)
{
    // Outside the other installation's folder, so the file is still there when that folder has
    // been removed.
    const QString backup = dir.filePath(u"other.j8backup"_s);
    {
        QTemporaryDir other;
        auto database = std::make_shared<AppDatabase>(other.filePath(u"ravlo.sqlite"_s));
        auto keyring = std::make_shared<InMemorySecureStore>();
        {
            // The block ends the other installation's services before its database is let go
            // below.
            AppServices elsewhere(AppOverrides{.database = database, .codeTables = shippedTables(), .secureStore = keyring});
            auto repository = elsewhere.container().read(elsewhere.data.connectionRepositoryProvider);
            // The id differs from the one `boot` stores, so finding it at the end shows that the
            // connection came from the backup.
            runTask(repository->save(ConnectionConfig{offlineEnvironment(), {u"other-id"_s, u"secret-value"_s}, std::nullopt}));
            const QByteArray bytes = runTask(BackupMaker(*database, keyring).make(kRestorePassword, std::nullopt, EtaEnvironmentKind::testing));
            QFile out(backup);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        // Some owner may let go of the database only when later events run. Waiting until the last
        // has done so closes the file before its folder is removed, and before the application
        // under test starts.
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        EXPECT_TRUE(test::waitUntil([&held] { return held.expired(); }, 10000));
    }
    // No connection is stored, so the application opens at the setup screen, whose own button
    // starts the restore.
    boot(false);
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (u"/setup"_s); }, kBootMs));
    auto *setup = window->findChild<SetupScreen *>();
    ASSERT_NE(setup, nullptr);
    restoreThrough(setup->restoreButton(), backup);
    openTheApp();
    // The router can settle only after the connection is loaded; the events run next let it move.
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(services().data.connectionProvider).isLoading(); }, kBootMs));
    QApplication::processEvents();
    // Straight to the dashboard: with the restored connection the setup isn't asked for again.
    EXPECT_EQ(router().location(), u"/dashboard"_s);
    const auto connection = c().read(services().data.connectionProvider);
    // Two questions in one: whether the provider has loaded a value, and whether that value holds
    // a connection.
    ASSERT_TRUE(connection.value && *connection.value);
    EXPECT_EQ((*connection.value)->credentials.clientId, u"other-id"_s);
    EXPECT_EQ((*connection.value)->environment, offlineEnvironment());
}

} // namespace
} // namespace ravlo::test
