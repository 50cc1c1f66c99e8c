#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace ravlo {

class AppServices;

// The create dialog, then "Backup saved: " and the path while the view is shown.
QCoro::Task<> createBackup(QPointer<QWidget> view, AppServices &services);

// Pick a file, check its header, ask its password, confirm, then hand it to the application's
// restart. Stops silently once the view is gone, and touches nothing after handing it over.
QCoro::Task<> restoreBackup(QPointer<QWidget> view, AppServices &services);

} // namespace ravlo
