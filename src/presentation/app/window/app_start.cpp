/*
 * Brings the application up and takes it down around the event loop. Start-up reads the code
 * tables and opens a session, hands both to an AppHost, and only then builds the main window on
 * that host. RunningApp owns the two objects, and stopApp releases them in the opposite order. A
 * failure before the host exists ends in a message box whose closing makes the program exit with
 * 1. The toolkit step has to run before a theme is applied, because it reads the platform's own
 * palette.
 */
#include "presentation/app/window/app_start.h"

#include "core/logging/logger.h"
#include "data/backup/backup_restorer.h"
#include "data/local/asset_code_table_repository.h"
#include "data/local/keyring_secure_store.h"
#include "l10n/failure_sentences.h"
#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"
#include "presentation/features/receipts/view/receipt_screens.h"
#include "presentation/features/receipts/view/receipts_screen.h"
#include "presentation/features/receipts/view/receipt_editor_screen.h"
#include "presentation/features/invoices/view/invoices_screen.h"
#include "presentation/features/notifications/view/notifications_screen.h"
#include "presentation/features/dashboard/view/dashboard_screen.h"
#include "presentation/features/documents/view/documents_screen.h"
#include "presentation/features/settings/view/settings_screen.h"
#include "presentation/features/setup/view/setup_screen.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/window/widget_entries.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"

#include <QApplication>
#include <QMessageBox>

namespace ravlo {

namespace {

// A start-up step failed: one message in both languages, then a non-zero exit.
void failStartup(const std::exception_ptr &error)
{
    // No session is open at this point, so there is no language setting to go by; the same error
    // is described once per language.
    const QString english = describeFailure(lookupAppLocalizations(u"en"), error);
    const QString arabic = describeFailure(lookupAppLocalizations(u"ar"), error);
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("J8 E-Invoicing"),
                                QStringLiteral("The app couldn't start.\n") + english +
                                    QStringLiteral("\n\nتعذّر بدء التطبيق.\n") + arabic);
    // open() returns at once, so the box has to outlive this function and deletes itself on
    // closing. The exit code is set from finished, when the event loop is running and exit() can
    // end it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, qApp, [] { QCoreApplication::exit(1); });
    box->open();
}

} // namespace

void prepareToolkit()
{
    // Static, so the registry is filled once, on the first call, and lives until the process ends.
    static NoticeRegistry notices = [] {
        NoticeRegistry fonts = NoticeRegistry::shippedFonts(AppFonts::assetsFolder() + QStringLiteral("/fonts"));
        fonts.add({QStringLiteral("Material Icons")}, QStringLiteral("LICENSE-MaterialIcons.txt"));
        return fonts;
    }();
    systemPrefersDark(); // the platform's own palette, before the theme replaces it
    AppFonts::registerShipped();
    QGuiApplication::setWindowIcon(QIcon(AppFonts::assetsFolder() + QStringLiteral("/branding/app_icon.png")));
}

void registerScreens(ScreenRegistry &registry)
{
    registerInvoiceEditorScreens(registry);
    registerReceiptScreens(registry);
    registerReceiptsScreens(registry);
    registerReceiptEditorScreens(registry);
    registerInvoicesScreens(registry);
    registerNotificationsScreens(registry);
    registerDashboardScreens(registry);
    registerDocumentsScreens(registry);
    registerSetupScreens(registry);
    registerSettingsScreens(registry);
}

// A coroutine: `running` is a plain pointer and must stay valid until the task is done, while
// `overrides` is taken by value and so lives in the coroutine's own frame across the awaits.
QCoro::Task<> startApp(RunningApp *running, AppOverrides overrides)
{
    Logger &log = Logger::get(u"main");
    std::optional<AppSession> session;
    try {
        const CodeTableFiles f = AssetCodeTableRepository::readFiles(AppFonts::assetsFolder() + QStringLiteral("/eta_codes"));
        // The tables are parsed once and shared as const, and they travel to the host inside the
        // overrides.
        overrides.codeTables = std::make_shared<const CodeTables>(CodeTables::fromJson(
            f.taxTypes, f.unitTypes, f.activityCodes, f.countryCodes, f.currencyCodes, f.weightUnitTypes, f.arabicNames));
        auto opening = AppSession::open();
        session = co_await opening;
    } catch (const std::exception &e) {
        log.severe(QStringLiteral("Start-up failed: ") + QString::fromUtf8(e.what()), e);
        // current_exception() gives the error only inside the handler. Returning here leaves both
        // members of `running` null, a state stopApp copes with.
        failStartup(std::current_exception());
        co_return;
    }
    // A store given in the overrides wins; the system keyring is used only when there is none. It
    // is read here because the overrides are moved away below.
    std::shared_ptr<SecureStore> keyring = overrides.secureStore;
    if (!keyring)
        keyring = std::make_shared<KeyringSecureStore>();
    // The host gets the open session and two callbacks: one opens another session, the other
    // writes a backup's contents back. The restorer lives in its coroutine's frame until the
    // awaited restore has finished.
    running->host = std::make_unique<AppHost>(
        std::move(*session),
        []() -> QCoro::Task<AppSession> {
            auto opening = AppSession::open();
            co_return co_await opening;
        },
        [keyring](BackupContents contents) -> QCoro::Task<RestoreResult> {
            BackupRestorer restorer(appDatabaseFile(), keyring);
            auto restoring = restorer.restore(std::move(contents));
            co_return co_await restoring;
        },
        withWidgetEntries(std::move(overrides)));
    // Has to come before the window, which takes its own copy of the registry: a screen registered
    // later would not reach it.
    registerScreens(screenRegistry());
    running->window = std::make_unique<MainWindow>(*running->host);
    running->window->show();
}

void stopApp(RunningApp *running)
{
    // The window goes first because it holds a reference to the host. The host is null after a
    // failed start, hence the check before shutDown.
    running->window.reset();
    if (running->host)
        running->host->shutDown(std::chrono::seconds(5));
    running->host.reset();
}

} // namespace ravlo
