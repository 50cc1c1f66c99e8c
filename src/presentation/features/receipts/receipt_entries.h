#pragma once

#include "domain/entities/item_codes.h"
#include "domain/receipts/catalog.h"
#include "domain/receipts/issue_receipt.h"
#include "domain/repositories/catalog_repository.h"
#include "domain/repositories/pos_repository.h"
#include "domain/repositories/receipt_draft_repository.h"
#include "domain/repositories/receipt_repository.h"
#include "presentation/app/container/kinds.h"
#include "presentation/features/receipts/receipt_providers.h"

#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

struct RootEntries;
struct DataEntries;
struct SettingsEntries;
struct RepositoryEntries;

// Tries a device's login with a throw-away client; the refusal reaches the caller.
using PosLoginTester = std::function<QCoro::Task<>(PosProfile, PosCredentials)>;

// The receipt engine and the catalogue in the container: the point-of-sale devices, their clients,
// the stored receipts and drafts, the background queue, the backlog counts and the products.
// Nothing here is released for lack of listeners.
struct ReceiptEntries
{
    ReceiptEntries(RootEntries &root, DataEntries &data, SettingsEntries &settings, RepositoryEntries &repositories);

    // The saved connection's environment (one kept through a reload or a failure included), else
    // pre-production; another connection in the same environment rebuilds nothing.
    Entry<EtaEnvironment> receiptEnvironmentProvider;
    Entry<std::shared_ptr<PosRepository>> posRepositoryProvider;
    Entry<AsyncValue<QList<PosProfile>>> posProfilesProvider;
    // The first profile flagged as this device; none without one or before the list.
    Entry<std::optional<PosProfile>> thisPosProvider;
    // Each device's client, made at its first use and dropped at every change of the device rows;
    // a dropped client is closed once the operations holding it end. Language changes reach live
    // clients without a new one.
    Entry<std::shared_ptr<ReceiptClients>> receiptClientsProvider;
    Entry<std::shared_ptr<ReceiptRepository>> receiptRepositoryProvider;
    Entry<std::shared_ptr<IssueReceiptUseCase>> issueReceiptProvider;
    Entry<AsyncValue<QList<LocalReceipt>>> localReceiptsProvider;
    Family<Entry<std::optional<LocalReceipt>>, QString> localReceiptProvider;
    // Counted at the clock's time when computed, so it changes only with the receipts or the device.
    Entry<ReceiptBacklog> receiptBacklogProvider;
    Entry<std::shared_ptr<ReceiptDraftRepository>> receiptDraftRepositoryProvider;
    Entry<AsyncValue<QList<SavedReceiptDraft>>> receiptDraftsProvider;
    Entry<PosLoginTester> posLoginTesterProvider;
    // One queue per container: a rebuild (another receipt repository) restarts its timers and
    // clears its state but keeps the pass under way; it stops with the container.
    Entry<std::shared_ptr<ReceiptQueue>> receiptQueueProvider;
    // The queue's state, published on each of its changes.
    Entry<ReceiptQueueState> receiptQueueStateProvider;

    // The catalogue.
    Entry<QList<ReceiptLineDraft>> recentReceiptItemsProvider;
    Entry<std::shared_ptr<CatalogRepository>> catalogRepositoryProvider;
    Entry<AsyncValue<QList<Product>>> productsProvider;
    Entry<AsyncValue<QList<ProductCategory>>> productCategoriesProvider;
    // Approved, active codes no product uses; empty while the products are not known yet.
    Entry<QList<EgsCodeRequest>> newItemCodesProvider;
    Entry<QList<Product>> starterProductsProvider;
    Entry<qsizetype> starterProductCountProvider;

    // Stores the current starter products; their number.
    QCoro::Task<qsizetype> addStarterProducts(Container &container) const;
    // Fetches the code requests afresh (the held list is read again) and stores a product for each
    // approved code no product uses; their number.
    QCoro::Task<qsizetype> addNewItemCodes(Container &container) const;

private:
    SettingsEntries &m_settings;
    RepositoryEntries &m_repositories;
};

} // namespace ravlo
