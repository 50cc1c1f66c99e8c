#include "core/logging/logger.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/window/app_start.h"
#include "presentation/widgets/pin_dialog.h"

#include <QApplication>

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
    prepareToolkit();

    RunningApp running;
    // Every PIN question opens the PIN dialog over the main window.
    AppOverrides overrides{.logBuffer = logBuffer,
                           .pinPrompt = dialogPinPrompt([&running]() -> QWidget * { return running.window.get(); })};
    detach(startApp(&running, std::move(overrides)), Logger::get(u"main"));
    const int code = QApplication::exec();
    stopApp(&running);
    return code;
}
