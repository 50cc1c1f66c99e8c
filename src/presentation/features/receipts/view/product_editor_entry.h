#pragma once

#include "domain/receipts/catalog.h"

class QWidget;

namespace ravlo {

class AppServices;

// Opens the catalogue's editor of a product.
void showProductEditor(QWidget *context, AppServices &services, const Product &product);

} // namespace ravlo
