#pragma once

#include "data/local/asset_code_table_repository.h"
#include "data/local/in_memory_secure_store.h"
#include "domain/services/draft_factory.h"
#include "presentation/app/host/app_host.h"
#include "presentation/app/router/router.h"
#include "presentation/app/window/adaptive_shell.h"
#include "presentation/app/window/app_start.h"
#include "presentation/app/window/main_window.h"
#include "presentation/theme/fonts.h"
#include "screenshots.h"
#include "support/run_task.h"
#include "support/offline_environment.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo::test {

// Booting a whole application under the sanitizers on a busy machine can take seconds.
constexpr int kBootMs = 20000;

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

inline std::shared_ptr<const CodeTables> shippedTables()
{
    static const auto tables = [] {
        const CodeTableFiles f = AssetCodeTableRepository::readFiles(AppFonts::assetsFolder() + QStringLiteral("/eta_codes"));
        return std::make_shared<const CodeTables>(CodeTables::fromJson(f.taxTypes, f.unitTypes, f.activityCodes, f.countryCodes,
                                                                       f.currencyCodes, f.weightUnitTypes, f.arabicNames));
    }();
    return tables;
}

// The whole application over a database in a temporary folder, its window shown offscreen, as a
// user starts it.
class BootedWindow : public ::testing::Test
{
protected:
    // The window over the screens start-up registers, or the ones given.
    void boot(bool connected, std::optional<ScreenRegistry> screens = std::nullopt)
    {
        host = std::make_unique<AppHost>(
            runTask(AppSession::open(file)), [this]() -> QCoro::Task<AppSession> {
                auto opening = AppSession::open(file);
                co_return co_await opening;
            },
            restore ? restore : RestoreOperation([](BackupContents) -> QCoro::Task<RestoreResult> { co_return RestoreResult{}; }),
            overrides());
        if (connected)
            connect();
        if (!screens) {
            registerScreens(screenRegistry());
            screens = screenRegistry();
        }
        window = std::make_unique<MainWindow>(*host, *screens);
        window->setAnimateThemes(false);
        window->resize(1280, 800);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), test::scaled(5000)));
        QApplication::processEvents();
    }

    // What the host is built with; a fixture that boots as the program does adds to it.
    virtual AppOverrides overrides() { return AppOverrides{.codeTables = shippedTables(), .secureStore = store, .entries = entries}; }

    void connect()
    {
        auto &services = *host->services();
        auto repository = services.container().read(services.data.connectionRepositoryProvider);
        runTask(repository->save(
            ConnectionConfig{test::offlineEnvironment(), {QStringLiteral("id"), QStringLiteral("secret")}, std::nullopt}));
        services.container().invalidate(services.data.connectionProvider);
    }

    // How a restore puts a backup in place; by default it replaces nothing.
    RestoreOperation restore;
    // Entries a fixture replaces before booting.
    std::function<std::vector<Override>(AppServices &)> entries;

    AppServices &services() { return *host->services(); }
    Container &c() { return host->services()->container(); }
    Router &router() { return *c().read(services().shell.routerProvider); }
    AdaptiveShell *shell() { return window->app()->shell(); }

    template<typename E>
    auto loaded(const E &entry)
    {
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(entry).isLoading(); }, kBootMs));
        return c().read(entry);
    }

    void resize(int width, int height = 700)
    {
        window->resize(width, height);
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents(); // the layout requests and container changes posted
    }

    // Puts the application into a look through its own settings, as the user would.
    void useLook(const Look &look)
    {
        EXPECT_TRUE(test::waitUntil([&] { return bool(c().read(services().settings.appSettingsProvider).value.has_value()); }, kBootMs));
        AppSettings settings = *c().read(services().settings.appSettingsProvider).value;
        settings.language = look.arabic ? AppLanguage::ar : AppLanguage::en;
        settings.themeMode = look.dark ? AppThemeMode::dark : AppThemeMode::light;
        runTask(c().read(services().settings.appSettingsProvider.holder())->save(settings));
        settle();
    }

    // "Seller Co" with one branch "0" in Cairo and the activity 4620.
    static IssuerProfile sellerCo(const QString &rin)
    {
        IssuerProfile profile;
        profile.rin = rin;
        profile.name = QStringLiteral("Seller Co");
        AddressDraft cairo;
        cairo.branchId = QStringLiteral("0");
        cairo.governate = QStringLiteral("Cairo");
        cairo.regionCity = QStringLiteral("Nasr City");
        cairo.street = QStringLiteral("Abbas El Akkad");
        cairo.buildingNumber = QStringLiteral("12");
        profile.branches = {IssuerBranch{QStringLiteral("0"), QStringLiteral("Main"), cairo}};
        profile.activityCodes = {QStringLiteral("4620")};
        return profile;
    }

    void saveIssuer(const IssuerProfile &profile)
    {
        loaded(services().settings.issuerProfileProvider);
        runTask(c().read(services().settings.issuerProfileProvider.holder())->save(profile));
    }

    // The issuer's profile and a stored draft with a receiver and a line; returns the draft's id.
    QString storeDraft(const std::function<void(InvoiceDraft &)> &edit = {})
    {
        const IssuerProfile profile = sellerCo(QStringLiteral("100200300"));
        const AddressDraft cairo = profile.branches.first().address;
        saveIssuer(profile);
        const AppSettings settings = *loaded(services().settings.appSettingsProvider).value;
        auto factory = c().read(services().signing.draftFactoryProvider);
        InvoiceDraft d = factory->blank(Clock::system().nowUtc(), profile, settings, DocumentTypeCode::invoice);
        d.internalId = QStringLiteral("INV-20240131-001");
        d.receiver = PartyDraft{PartyType::business, QStringLiteral("200300400"), QStringLiteral("Buyer Co"), cairo};
        LineDraft &line = d.lines.first();
        line.description = QStringLiteral("Widget");
        line.itemCode = QStringLiteral("EG-100200300-1");
        line.unitPrice = Decimal(100);
        if (edit)
            edit(d);
        auto drafts = c().read(services().repositories.draftRepositoryProvider);
        runTask(drafts->save(c().read(services().data.environmentKeyProvider), d));
        return d.id;
    }

    void TearDown() override
    {
        // Screens that reached the dashboard or the documents started authority requests; they
        // end first, or their suspended work would outlive the container.
        if (host) {
            const auto idle = [this](const auto &entry) {
                if (c().contains(entry))
                    (void)test::waitUntil([&] { return !c().read(entry).isLoading(); }, kBootMs);
            };
            idle(services().dashboard.statusCountsProvider);
            idle(services().documents.documentsProvider);
            // A query replaced while its search waited for the rate limiter (one search per 2 s)
            // still runs; it is let through.
            if (c().contains(services().documents.documentsProvider))
                QTest::qWait(2500);
            if (c().contains(services().documents.documentsProvider))
                (void)test::waitUntil(
                    [&] {
                        const auto state = c().read(services().documents.documentsProvider);
                        return !state.value || !state.value->loadingMore;
                    },
                    kBootMs);
        }
        window.reset();
        host.reset();
        applyLook(Look{}, nullptr);
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("ravlo.sqlite"));
    std::shared_ptr<LockableStore> store = std::make_shared<LockableStore>();
    std::unique_ptr<AppHost> host;
    std::unique_ptr<MainWindow> window;
};

} // namespace ravlo::test
