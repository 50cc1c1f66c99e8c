#include <QCoreApplication>

#include <ctime>

#include <gmock/gmock.h>

// One application object for the whole test program, so that tests can run coroutines,
// timers and sockets on its event loop.
int main(int argc, char **argv)
{
    // Widgets render offscreen, and local times are those of a zone with daylight saving in some
    // years, whatever the machine's own zone is.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Africa/Cairo");
    tzset();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
