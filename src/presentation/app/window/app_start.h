#pragma once

#include "presentation/app/host/app_host.h"
#include "presentation/app/window/main_window.h"
#include "presentation/app/window/toolkit.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace ravlo {

// What start-up made that lives as long as the window.
struct RunningApp
{
    std::unique_ptr<AppHost> host;
    std::unique_ptr<MainWindow> window;
};

// Each feature's one call that registers its screens with the frame; start-up makes it before the
// first window.
void registerScreens(ScreenRegistry &registry);

// Loads the shipped code tables, opens the first session and shows the main window over it.
// `overrides` are those that do not change across sessions (log ring, PIN prompt, key store); a
// step that fails is logged SEVERE and shown in one message in both languages, and the program
// then exits with 1.
QCoro::Task<> startApp(RunningApp *running, AppOverrides overrides);

// Ends the run once the event loop has returned: the window goes, every open editor writes the
// change it has not yet written, and the database closes after the writes queued before it
// (waiting at most 5 s, with a warning past that).
void stopApp(RunningApp *running);

} // namespace ravlo
