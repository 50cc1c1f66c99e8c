#include "data/local/asset_code_table_repository.h"
#include "data/local/in_memory_secure_store.h"
#include "presentation/app/commands/screen_command_registry.h"
#include "presentation/app/host/app_host.h"
#include "presentation/app/router/router.h"
#include "presentation/app/window/adaptive_shell.h"
#include "presentation/app/window/gate_message.h"
#include "presentation/app/window/main_window.h"
#include "presentation/app/window/restore_screen.h"
#include "presentation/app/window/startup_gate.h"
#include "presentation/theme/fonts.h"
#include "screenshots.h"
#include "support/run_task.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// Booting a whole application under the sanitizers on a busy machine can take seconds.
constexpr int kSlowMs = 20000;


using test::runTask;

// A key store that can be locked, as a locked keyring refuses every read.
class LockableStore final : public SecureStore
{
public:
    bool locked = false;
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (locked)
            throw StorageFailure(QStringLiteral("keyring locked"), true);
        auto reading = m_inner.read(std::move(key));
        co_return co_await reading;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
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

std::shared_ptr<const CodeTables> shippedTables()
{
    static const auto tables = [] {
        const CodeTableFiles f = AssetCodeTableRepository::readFiles(AppFonts::assetsFolder() + QStringLiteral("/eta_codes"));
        return std::make_shared<const CodeTables>(CodeTables::fromJson(f.taxTypes, f.unitTypes, f.activityCodes, f.countryCodes,
                                                                       f.currencyCodes, f.weightUnitTypes, f.arabicNames));
    }();
    return tables;
}

// The whole application over a database in a temporary folder, its window shown offscreen.
class WindowTest : public ::testing::Test
{
protected:
    void boot(bool connected)
    {
        host = std::make_unique<AppHost>(
            runTask(AppSession::open(file)), [this]() -> QCoro::Task<AppSession> {
                auto opening = AppSession::open(file);
                co_return co_await opening;
            },
            [](BackupContents) -> QCoro::Task<RestoreResult> { co_return RestoreResult{}; },
            AppOverrides{.codeTables = shippedTables(), .secureStore = store});
        if (connected)
            connect();
        window = std::make_unique<MainWindow>(*host);
        window->setAnimateThemes(false);
        window->resize(1280, 800);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QApplication::processEvents();
    }

    void connect()
    {
        auto &services = *host->services();
        auto repository = services.container().read(services.data.connectionRepositoryProvider);
        runTask(repository->save(ConnectionConfig{EtaEnvironment::preprod(), {QStringLiteral("id"), QStringLiteral("secret")}, std::nullopt}));
        services.container().invalidate(services.data.connectionProvider);
    }

    Router &router() { return *host->services()->container().read(host->services()->shell.routerProvider); }
    AdaptiveShell *shell() { return window->app()->shell(); }
    void resize(int width)
    {
        window->resize(width, 700);
        QApplication::processEvents();
        QApplication::processEvents(); // the layout request posted by the resize
    }
    void press(QKeySequence keys)
    {
        QTest::keySequence(shell()->contentArea(), keys);
        QApplication::processEvents();
    }

    void TearDown() override
    {
        window.reset();
        host.reset();
        test::applyLook(test::Look{}, nullptr);
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("ravlo.sqlite"));
    std::shared_ptr<LockableStore> store = std::make_shared<LockableStore>();
    std::unique_ptr<AppHost> host;
    std::unique_ptr<MainWindow> window;
};

TEST_F(WindowTest, WithoutConnectionEveryLocationLeadsToSetup)
{
    boot(false);
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), QStringLiteral("/setup"), kSlowMs);
    router().go(QStringLiteral("/invoices"));
    EXPECT_EQ(router().location(), QStringLiteral("/setup"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("J8 E-Invoicing"));
    EXPECT_FALSE(window->app()->gate()->gateShown());
}

TEST_F(WindowTest, LockedKeyringShowsTheGateUntilRetryLoads)
{
    boot(true);
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), QStringLiteral("/dashboard"), kSlowMs);
    // The next start finds the keyring locked.
    window.reset();
    host.reset();
    store->locked = true;
    boot(false);
    auto *gate = window->app()->gate();
    QTRY_VERIFY_WITH_TIMEOUT(gate->gateShown(), kSlowMs);
    EXPECT_EQ(gate->gate()->title(), QStringLiteral("تعذّر فتح بيانات الاتصال المحفوظة"));
    EXPECT_FALSE(gate->gate()->message().isEmpty());
    EXPECT_EQ(router().location(), QStringLiteral("/dashboard")); // no redirect while unknown
    store->locked = false;
    QTest::mouseClick(gate->gate()->buttons().first(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!gate->gateShown(), kSlowMs);
    EXPECT_EQ(router().location(), QStringLiteral("/dashboard"));
}

TEST_F(WindowTest, ChromeFollowsTheWindowWidth)
{
    boot(true);
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), QStringLiteral("/dashboard"), kSlowMs);
    struct Case { int width; bool bar; bool sidebar; bool rail; bool touch; };
    const Case cases[] = {{599, true, false, false, true}, {600, false, true, true, false},
                          {1024, false, true, true, false}, {1025, false, true, false, false}};
    for (const auto &c : cases) {
        resize(c.width);
        EXPECT_EQ(shell()->bottomBar()->isVisible(), c.bar) << c.width;
        EXPECT_EQ(shell()->sidebar() != nullptr, c.sidebar) << c.width;
        if (shell()->sidebar()) {
            EXPECT_EQ(shell()->sidebar()->isRail(), c.rail) << c.width;
        }
        EXPECT_EQ(AppTheme::of(window.get())->touch, c.touch) << c.width;
    }
}

TEST_F(WindowTest, CreateCommandFollowsTheSection)
{
    boot(true);
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), QStringLiteral("/dashboard"), kSlowMs);
    resize(1280);
    EXPECT_EQ(shell()->sidebar()->createButton()->text(), QStringLiteral("فاتورة جديدة"));
    press(QKeySequence(Qt::CTRL | Qt::Key_3));
    EXPECT_EQ(router().currentSection(), 2);
    EXPECT_EQ(shell()->sidebar()->createButton()->text(), QStringLiteral("إيصال جديد"));
    press(QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(router().location(), QStringLiteral("/receipts/new"));
    resize(500);
    EXPECT_FALSE(shell()->bottomBar()->isVisible()); // the new-receipt screen takes the whole height
    press(QKeySequence(Qt::CTRL | Qt::Key_3));
    EXPECT_TRUE(shell()->bottomBar()->isVisible());
}

TEST_F(WindowTest, GlobalKeys)
{
    boot(true);
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), QStringLiteral("/dashboard"), kSlowMs);
    resize(500);
    press(QKeySequence(Qt::CTRL | Qt::Key_5)); // Notifications exists by key at compact width
    EXPECT_EQ(router().currentSection(), 4);
    EXPECT_EQ(shell()->bottomBar()->selectedPosition(), 0);

    auto registry = host->services()->container().read(host->services()->shell.screenCommandRegistryProvider);
    int searches = 0, refreshes = 0;
    ScreenCommandSet commands;
    commands.refresh = [&] { ++refreshes; };
    commands.search = [&] { ++searches; };
    registry->registerSet(this, commands);
    press(QKeySequence(Qt::CTRL | Qt::Key_S)); // no save slot: nothing happens
    press(QKeySequence(Qt::Key_F5));
    EXPECT_EQ(refreshes, 1);
    router().go(QStringLiteral("/documents?doc=abc"));
    const QString left = router().location();
    EXPECT_NE(left, QStringLiteral("/documents"));
    press(QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(router().currentSection(), 0);
    press(QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(router().location(), left); // Documents as the user left it
    QTRY_COMPARE_WITH_TIMEOUT(searches, 1, kSlowMs);            // then its search, one turn later
    press(QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(router().location(), QStringLiteral("/documents")); // again: its home
    QTRY_COMPARE_WITH_TIMEOUT(searches, 2, kSlowMs);
    registry->unregister(this);
}

TEST(SidebarTest, Initials)
{
    struct Case { QString name; QString initials; };
    const Case cases[] = {{QStringLiteral("acme trading company"), QStringLiteral("AT")},
                          {QStringLiteral("Acme"), QStringLiteral("A")},
                          {QStringLiteral("J8 Invoice"), QStringLiteral("JI")},
                          {QStringLiteral("شركة النيل"), QStringLiteral("J8")},
                          {QStringLiteral("شركة Delta Nile"), QStringLiteral("DN")},
                          {QStringLiteral("  _x   9y "), QStringLiteral("_9")}};
    for (const auto &c : cases)
        EXPECT_EQ((AccountSummary{c.name, std::nullopt}.initials()), c.initials) << c.name.toStdString();
    EXPECT_EQ(AccountSummary::of(AsyncValue<IssuerProfile>::data(IssuerProfile{})).name, QStringLiteral("J8 Invoice"));
    EXPECT_FALSE(AccountSummary::of(AsyncValue<IssuerProfile>::data(IssuerProfile{})).rin.has_value());
    EXPECT_EQ(countBadgeText(150, false), QStringLiteral("99+"));
    EXPECT_EQ(countBadgeText(150, true), QStringLiteral("150"));
    EXPECT_EQ(countBadgeText(1000, true), QStringLiteral("999+"));
    EXPECT_EQ(backlogColor(ReceiptBacklogCounts{3, 0, 1}), argb(0xFFE5534B));
    EXPECT_EQ(backlogColor(ReceiptBacklogCounts{3, 0, 0}), argb(0xFFF2A516));
    EXPECT_FALSE(backlogColor(ReceiptBacklogCounts{}).has_value());
}

TEST(RestoreScreenTest, FourStates)
{
    using State = RestoreMessage::State;
    const auto failure = std::make_exception_ptr(StorageFailure(QStringLiteral("disk")));
    const auto &en = lookupAppLocalizations(u"en");
    RestoreRecord record;
    record.done = false;
    EXPECT_EQ(restoreMessage(record, en).state, State::restoring);
    EXPECT_TRUE(restoreMessage(record, en).busy);
    record.done = true;
    record.reopenError = failure;
    EXPECT_EQ(restoreMessage(record, en).state, State::reopenFailed);
    EXPECT_EQ(restoreMessage(record, en).button, QStringLiteral("Retry"));
    record.reopenError = nullptr;
    record.restoreError = failure;
    const auto notRestored = restoreMessage(record, en);
    EXPECT_EQ(notRestored.title, QStringLiteral("The backup wasn't restored"));
    EXPECT_TRUE(notRestored.text.endsWith(QStringLiteral("\nNothing on this device was changed.")));
    record.restoreError = nullptr;
    record.result = RestoreResult{failure};
    const auto restored = restoreMessage(record, en);
    EXPECT_EQ(restored.state, State::restored);
    EXPECT_TRUE(restored.text.contains(QStringLiteral("\n\nThe credentials couldn't be put back in the system keyring: ")));
    EXPECT_EQ(restored.button, QStringLiteral("Open the app"));
}

TEST_F(WindowTest, Screenshots)
{
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS not set";
    boot(true);
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), QStringLiteral("/dashboard"), kSlowMs);
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    for (int width : {500, 900, 1280}) {
        resize(width);
        window->grab().save(folder + QStringLiteral("/frame-%1-ar-light.png").arg(width));
    }
    test::saveScreenshots(QStringLiteral("gate"), {700, 500}, [] {
        return std::make_unique<GateMessage>(IconSubject::lock, QStringLiteral("Couldn't open your saved connection"),
                                             QStringLiteral("The system keyring is locked."), true, false,
                                             QList<GateMessage::Action>{{QStringLiteral("Retry"), IconSubject::refresh, {}, true}});
    });
    test::saveScreenshots(QStringLiteral("restore"), {700, 500}, [] {
        return std::make_unique<GateMessage>(IconSubject::backupRestore, QStringLiteral("Restoring the backup…"),
                                             QStringLiteral("The app then starts again on the restored data."), false, true,
                                             QList<GateMessage::Action>{});
    });
}

} // namespace
} // namespace ravlo
