#include <QCoreApplication>

#include <gmock/gmock.h>

// One application object for the whole test program, so that tests can run coroutines,
// timers and sockets on its event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
