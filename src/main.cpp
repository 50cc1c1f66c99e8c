#include "core/logging/logger.h"
#include "core/utils/heap_policy.h"
#include "data/local/database/app_database.h"
#include "data/local/instance_lock.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/window/app_start.h"
#include "presentation/widgets/pin_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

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

constexpr Tx kAlreadyRunning{u"The app is already open with this computer's data. Use its window.",
                              u"التطبيق مفتوح بالفعل على بيانات هذا الجهاز. استخدم نافذته المفتوحة."};

// Another running program holds the data folder: its window is asked to come to the front, the
// user is told in both languages, and this start ends.
void refuseSecondStart(const QString &dataFolder)
{
    const bool raised = InstanceLock::askToRaise(dataFolder);
    const QString english = kAlreadyRunning.english();
    const QString arabic = kAlreadyRunning.arabic();
    Logger::get(u"main").warning(english + (raised ? u" (its window was raised)" : u" (its window did not answer)"));
    auto *box = new QMessageBox(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                                english + u"\n\n" + arabic);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, qApp, [] { QCoreApplication::exit(0); });
    box->open();
}

// Brings the window to the front when a later start asks for it (as far as the platform lets a
// program do that).
void raiseWindow(QWidget *window)
{
    if (!window)
        return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace
} // namespace ravlo

int main(int argc, char *argv[])
{
    using namespace ravlo;
    keepFreedHeapForReuse();
    RavloApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ravlo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("J8 E-Invoicing"));
    auto logBuffer = startLogging();
    installQtMessageLogging();
    prepareToolkit();

    // One program per data folder.
    const QString dataFolder = QFileInfo(appDatabaseFile()).absolutePath();
    InstanceLock::Outcome lockOutcome = InstanceLock::Outcome::failed;
    const std::unique_ptr<InstanceLock> instanceLock = InstanceLock::acquire(dataFolder, &lockOutcome);
    if (lockOutcome == InstanceLock::Outcome::inUse) {
        refuseSecondStart(dataFolder);
        return QApplication::exec();
    }

    RunningApp running;
    if (instanceLock)
        QObject::connect(instanceLock.get(), &InstanceLock::raiseRequested, &app,
                         [&running] { raiseWindow(running.window.get()); });
    // Every PIN question opens the PIN dialog over the main window.
    AppOverrides overrides{.logBuffer = logBuffer,
                           .pinPrompt = dialogPinPrompt([&running]() -> QWidget * { return running.window.get(); })};
    detach(startApp(&running, std::move(overrides)), Logger::get(u"main"));
    const int code = QApplication::exec();
    stopApp(&running);
    return code;
}
