#include "presentation/theme/fonts.h"
#include "presentation/widgets/pdf_view.h"

#include <QApplication>
#include <QThread>

#include <ctime>

#include <gmock/gmock.h>

namespace {

// Objects a test's teardown handed to deleteLater() are deleted before the next test starts: with
// no event loop running after the last test, they would outlive the program's checks.
class DeferredDeletes : public ::testing::EmptyTestEventListener
{
public:
    static void run()
    {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void OnTestEnd(const ::testing::TestInfo &) override { run(); }
};

} // namespace

// One QApplication for the whole program: widgets render with the shipped fonts, and
// local times are Cairo's whatever the machine's zone is.
int main(int argc, char **argv)
{
    // A run under a real X server (xvfb-run) asks for xcb; every other run renders offscreen.
    if (qgetenv("QT_QPA_PLATFORM") != "xcb")
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Africa/Cairo");
    tzset();
    QApplication app(argc, argv);
    if (!ravlo::AppFonts::registerShipped())
        return 2;
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeferredDeletes);
    const int result = RUN_ALL_TESTS();
    DeferredDeletes::run();
    // The PDF view's renderer thread may still be drawing a page; the fonts must outlive it.
    if (ravlo::pdfViewMade())
        QThread::msleep(300);
    QCoreApplication::processEvents();
    return result;
}
