#pragma once

#include <QString>

class QWidget;

namespace ravlo {

class AppServices;

// Opens the print page of a receipt stored on this device.
void showReceiptPrint(QWidget *context, AppServices &services, const QString &uuid);

} // namespace ravlo
