#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

class QWidget;

namespace ravlo {

class AppServices;

// The taxpayer's item-code requests as a file; "Nothing to export" for none. Any failure is shown.
QCoro::Task<> exportCodesCsv(QPointer<QWidget> view, AppServices &services);

} // namespace ravlo
