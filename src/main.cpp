#include "core/logging/logger.h"
#include "data/backup/backup_restorer.h"
#include "data/local/asset_code_table_repository.h"
#include "data/local/keyring_secure_store.h"
#include "l10n/failure_sentences.h"
#include "presentation/app/host/app_host.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/window/main_window.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/pin_dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <memory>

namespace ravlo {
namespace {

// Logs an exception that escaped an event handler and carries on, instead of ending the program.
class RavloApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            Logger::get(u"main").severe(QStringLiteral("Uncaught error: ") + QString::fromUtf8(e.what()), e);
        } catch (...) {
            Logger::get(u"main").severe(QStringLiteral("Uncaught error: unknown"));
        }
        return false;
    }
};

// What start-up made that lives as long as the window.
struct Running
{
    std::unique_ptr<AppHost> host;
    std::unique_ptr<MainWindow> window;
};

// A start-up step failed: one message in both languages, then a non-zero exit.
void failStartup(const std::exception_ptr &error)
{
    const QString english = describeFailure(lookupAppLocalizations(u"en"), error);
    const QString arabic = describeFailure(lookupAppLocalizations(u"ar"), error);
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("J8 E-Invoicing"),
                                QStringLiteral("The app couldn't start.\n") + english +
                                    QStringLiteral("\n\nتعذّر بدء التطبيق.\n") + arabic);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, qApp, [] { QCoreApplication::exit(1); });
    box->open();
}

QCoro::Task<> start(Running *running, std::shared_ptr<LogBuffer> logBuffer)
{
    Logger &log = Logger::get(u"main");
    std::shared_ptr<const CodeTables> tables;
    std::optional<AppSession> session;
    try {
        const CodeTableFiles f = AssetCodeTableRepository::readFiles(AppFonts::assetsFolder() + QStringLiteral("/eta_codes"));
        tables = std::make_shared<const CodeTables>(CodeTables::fromJson(
            f.taxTypes, f.unitTypes, f.activityCodes, f.countryCodes, f.currencyCodes, f.weightUnitTypes, f.arabicNames));
        auto opening = AppSession::open();
        session = co_await opening;
    } catch (const std::exception &e) {
        log.severe(QStringLiteral("Start-up failed: ") + QString::fromUtf8(e.what()), e);
        failStartup(std::current_exception());
        co_return;
    }
    auto keyring = std::make_shared<KeyringSecureStore>();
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
        AppOverrides{.codeTables = tables,
                     .logBuffer = logBuffer,
                     // Every PIN question opens the PIN dialog over the main window.
                     .pinPrompt = dialogPinPrompt([running]() -> QWidget * { return running->window.get(); })});
    running->window = std::make_unique<MainWindow>(*running->host);
    running->window->show();
}

} // namespace
} // namespace ravlo

int main(int argc, char *argv[])
{
    using namespace ravlo;
    RavloApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ravlo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("J8 E-Invoicing"));
    auto logBuffer = startLogging();
    installQtMessageLogging();
    static NoticeRegistry notices = NoticeRegistry::shippedFonts(AppFonts::assetsFolder() + QStringLiteral("/fonts"));
    notices.add({QStringLiteral("Material Icons")}, QStringLiteral("LICENSE-MaterialIcons.txt"));
    systemPrefersDark(); // the platform's own palette, before the theme replaces it
    AppFonts::registerShipped();
    QGuiApplication::setWindowIcon(QIcon(AppFonts::assetsFolder() + QStringLiteral("/branding/app_icon.png")));

    Running running;
    detach(start(&running, logBuffer), Logger::get(u"main"));
    const int code = QApplication::exec();
    running.window.reset();
    running.host.reset();
    return code;
}
