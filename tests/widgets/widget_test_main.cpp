#include "presentation/theme/fonts.h"

#include <QApplication>
#include <QThread>

#include <ctime>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>

// Read by the leak checker of sanitized builds. Qt 6.4's PDF view grabs a scroller gesture for its
// viewport and starts a page renderer thread that it never frees; not ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QPdfView::QPdfView\nleak:QScroller::grabGesture\n";
}

// The renderer's allocations are matched only through full stacks, which make every allocation
// several times slower. A run whose filter names none of the suites that show a PDF view keeps the
// fast ones; a suite that starts showing one fails on the leak until it is named here.
// Called before the sanitizer runtime is up: raw system calls, no library string functions and no
// checked memory access.
#if defined(__linux__)
namespace {
__attribute__((no_sanitize_address)) bool startsWith(const char *text, const char *prefix)
{
    for (; *prefix; ++text, ++prefix) {
        if (*text != *prefix)
            return false;
    }
    return true;
}
__attribute__((no_sanitize_address)) bool contains(const char *text, const char *part)
{
    for (; *text; ++text) {
        if (startsWith(text, part))
            return true;
    }
    return false;
}
} // namespace

extern "C" __attribute__((no_sanitize_address)) const char *__lsan_default_options()
{
    static const char *const showingPdfs[] = {"ReceiptPrint", "ReceiptEditorScreen", "PdfPreview", "DocumentDetail", "Road"};
    static char options[] = "fast_unwind_on_malloc=0";
    static char line[16384];
    const long fd = syscall(SYS_openat, AT_FDCWD, "/proc/self/cmdline", O_RDONLY);
    if (fd < 0)
        return options;
    long size = 0;
    while (size < long(sizeof line) - 1) {
        const long got = syscall(SYS_read, fd, line + size, sizeof line - 1 - size);
        if (got <= 0)
            break;
        size += got;
    }
    syscall(SYS_close, fd);
    line[size] = '\0';
    const char *filter = nullptr;
    for (long at = 0; at < size;) {
        if (startsWith(line + at, "--gtest_filter="))
            filter = line + at + 15;
        while (at < size && line[at])
            ++at;
        ++at;
    }
    if (!filter)
        return options;
    for (const char *suite : showingPdfs) {
        if (contains(filter, suite))
            return options;
    }
    options[0] = '\0';
    return options;
}
#endif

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
    QThread::msleep(300);
    QCoreApplication::processEvents();
    return result;
}
