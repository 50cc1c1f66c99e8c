#include "presentation/theme/fonts.h"

#include <QApplication>
#include <QThread>

#include <ctime>

#include <gmock/gmock.h>

// Read by the leak checker of sanitized builds. Qt 6.4's PDF view grabs a scroller gesture for its
// viewport and starts a page renderer thread that it never frees; not ours. Full stacks so that
// the renderer's allocations are matched too.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QPdfView::QPdfView\nleak:QScroller::grabGesture\n";
}
extern "C" const char *__lsan_default_options() { return "fast_unwind_on_malloc=0"; }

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

// One QApplication for the whole program: widgets render offscreen with the shipped fonts, and
// local times are Cairo's whatever the machine's zone is.
int main(int argc, char **argv)
{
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
    QThread::msleep(300);
    QCoreApplication::processEvents();
    return result;
}
