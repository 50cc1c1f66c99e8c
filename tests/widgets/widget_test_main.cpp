#include "presentation/theme/fonts.h"

#include <QApplication>

#include <ctime>

#include <gmock/gmock.h>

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
    return RUN_ALL_TESTS();
}
