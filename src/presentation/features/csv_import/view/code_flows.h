#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

class QWidget;

namespace ravlo {

class AppServices;

// Picks an item-code file, previews it when every fresh code is ready (else, or on "Edit as a
// sheet", opens the code sheet), sends the requests and reports. Needs the own RIN first.
QCoro::Task<> importCodesCsv(QPointer<QWidget> view, AppServices &services);

// The taxpayer's item-code requests as a file; "Nothing to export" for none. Any failure is shown.
QCoro::Task<> exportCodesCsv(QPointer<QWidget> view, AppServices &services);

} // namespace ravlo
