#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

class QWidget;

namespace ravlo {

class AppServices;

// Reads a receipt file, previews it, issues the ready receipts on their devices under the progress
// dialog, starts a pass of the receipt queue and reports. Ends silently once `view` is gone.
QCoro::Task<> importReceiptsCsv(QPointer<QWidget> view, AppServices &services);
// Asks for a range of days and writes the receipts issued in it. Catches nothing.
QCoro::Task<> exportReceiptsCsv(QPointer<QWidget> view, AppServices &services);

} // namespace ravlo
