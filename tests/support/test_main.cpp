#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <ctime>
#include <filesystem>

#include <gmock/gmock.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
int threadCount()
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return error ? 1 : count;
}

// Qt ends a worker thread (a network manager's, say) before the thread has run its exit
// handlers; the leak check at exit would find that thread's TLS state half torn down and
// report it. Give such threads a moment to be gone.
void awaitExitingThreads()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (threadCount() > 1 && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(5);
}
#else
void awaitExitingThreads() {}
#endif

} // namespace

// One application object for the whole test program, so that tests can run coroutines,
// timers and sockets on its event loop.
int main(int argc, char **argv)
{
    // Widgets render offscreen, and local times are those of a zone with daylight saving in some
    // years, whatever the machine's own zone is.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Africa/Cairo");
    tzset();
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    awaitExitingThreads();
    return result;
}
