#pragma once

#include "domain/entities/item_codes.h"
#include "domain/entities/settings.h"
#include "domain/receipts/catalog.h"
#include "domain/receipts/local_receipt.h"
#include "domain/repositories/catalog_repository.h"
#include "domain/repositories/code_repository.h"
#include "domain/repositories/receipt_repository.h"
#include "domain/services/draft_factory.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

// What the catalogue entries of the service container hold: the items of recent sales, and the
// starter products made from them and from the taxpayer's approved item codes.

namespace ravlo {

using IdGenerator = DraftFactory::IdGenerator;

// At most 24 distinct items (code, description, price) of the 100 newest receipts (newest first),
// each as one unit without discounts. Returns and imported receipts do not count; a receipt whose
// text cannot be read is skipped.
QList<ReceiptLineDraft> recentItemsOf(const QList<LocalReceipt> &receipts);

// A product for each sold item, by code and normalised description, that no product has yet.
QList<Product> productsForSales(const QList<ReceiptLineDraft> &lines, const QList<Product> &products,
                                const IdGenerator &newId = &DraftFactory::newId);

// A product for each code request, priced, taxed and measured as its newest sale, else as the
// default line without a price.
QList<Product> productsForCodes(const QList<EgsCodeRequest> &requests, const QList<ReceiptLineDraft> &lines,
                                const ReceiptLineDraft &defaultLine,
                                const IdGenerator &newId = &DraftFactory::newId);

// The approved, active code requests whose code no product uses. Empty while the products are not
// known yet.
QList<EgsCodeRequest> newItemCodes(const std::optional<QList<Product>> &products,
                                   const QList<EgsCodeRequest> &codes);

// Products from recent sales first, then from new codes that no recent sale covers. Empty while
// the products are not known yet.
QList<Product> starterProducts(const std::optional<QList<Product>> &products,
                               const QList<ReceiptLineDraft> &recentItems, const AppSettings &settings,
                               const QList<EgsCodeRequest> &newCodes,
                               const IdGenerator &newId = &DraftFactory::newId);

// Stores the starter products in one transaction; their number.
QCoro::Task<qsizetype> addStarterProducts(std::shared_ptr<CatalogRepository> catalog, QList<Product> starter);

// Fetches the code requests from the authority, then stores a product for each approved code that
// no product uses yet; their number. `codesFetched` runs after the fetch, so that the held code
// list is read again.
QCoro::Task<qsizetype> addNewItemCodes(std::shared_ptr<CodeRepository> codes, std::shared_ptr<CatalogRepository> catalog,
                                       std::shared_ptr<ReceiptRepository> receipts, AppSettings settings,
                                       std::function<void()> codesFetched = {},
                                       IdGenerator newId = &DraftFactory::newId);

} // namespace ravlo
