#pragma once

#include "domain/transfer/product_transfer.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QWidget;

namespace ravlo {

class AppServices;

// The product engine's inputs as the container holds them now.
ProductTransfer::Inputs productTransferInputs(AppServices &services);

// Picks a product file, lets the user choose its codes on the import page, saves under the progress
// dialog and reports. Ends silently once `view` is gone.
QCoro::Task<> importProductsCsv(QPointer<QWidget> view, AppServices &services);
// Offers the products whose own EGS code was never requested in the code sheet (`only` in place of
// the whole catalogue), then takes blank names from the requested rows.
QCoro::Task<> requestProductCodes(QPointer<QWidget> view, AppServices &services,
                                  std::optional<QList<Product>> only = std::nullopt);
// The catalogue as a file; "Nothing to export" without products.
QCoro::Task<> exportProductsCsv(QPointer<QWidget> view, AppServices &services);

} // namespace ravlo
