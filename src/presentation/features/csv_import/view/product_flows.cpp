#include "presentation/features/csv_import/view/product_flows.h"

#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/product_import_page.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/features/invoice_editor/item_code_options.h"
#include "presentation/features/receipts/receipt_providers.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/themed_widget.h"

namespace ravlo {

namespace {

constexpr Tx reportTitle{u"Import products", u"استيراد المنتجات"};
constexpr Tx saving{u"Saving the products…", u"جارٍ حفظ المنتجات…"};
constexpr Tx nothingToExport{u"Nothing to export", u"لا يوجد ما يمكن تصديره"};
constexpr Tx updatedKeep{u"Products already here are updated: blank cells keep what they have.",
                         u"المنتجات الموجودة تُحدَّث: الخانات الفارغة تُبقي قيمها."};
constexpr Tx savedCloud{u"Saved to your J8 cloud for every till", u"تُحفظ في سحابة J8 لكل نقاط البيع"};
constexpr Tx savedHere{u"Saved on this device", u"تُحفظ على هذا الجهاز"};

} // namespace

ProductTransfer::Inputs productTransferInputs(AppServices &services)
{
    Container &c = services.container();
    ProductTransfer::Inputs inputs{.codeTables = *c.read(services.root.codeTablesProvider)};
    inputs.catalog = c.read(services.receipts.catalogRepositoryProvider);
    inputs.codes = c.read(services.repositories.codeRepositoryProvider);
    inputs.erpConnected = c.read(services.data.erpConnectedProvider);
    inputs.settings = c.read(services.settings.appSettingsProvider).value;
    inputs.ownRin = c.read(services.data.ownRinProvider);
    inputs.profile = c.read(services.settings.issuerProfileProvider).value;
    inputs.pos = c.read(services.receipts.posRepositoryProvider);
    auto sync = c.read(services.cloud.cloudSyncProvider);
    inputs.cloudSync = sync && sync->state().enabled;
    inputs.templateLine = defaultReceiptLine(inputs.settings.value_or(AppSettings{}));
    AppServices *held = &services;
    inputs.codesChanged = [held] { held->container().invalidate(held->repositories.myCodesProvider); };
    return inputs;
}

QCoro::Task<> importProductsCsv(QPointer<QWidget> view, AppServices &services)
{
    std::exception_ptr failure;
    try {
        auto picking = pickCsv(view);
        const std::optional<PickedCsv> picked = co_await picking;
        if (!picked || !view)
            co_return;
        const ProductTransfer transfer(productTransferInputs(services),
                                       *services.container().read(services.root.clockProvider));
        auto starting = transfer.startImport();
        ProductImportStart started = co_await starting;
        auto start = std::make_shared<const ProductImportStart>(std::move(started));
        if (!view)
            co_return;
        const bool cloud = start->cloudSync;
        auto note = [cloud](const AppLocalizations &l10n) -> QString {
            return updatedKeep.text(l10n) + QStringLiteral(" ") + (cloud ? savedCloud : savedHere).text(l10n) +
                   QStringLiteral(".");
        };
        const CsvTable table = picked->table;
        ProductReadFunction read = [start, table](const ProductCodeChoices &choices) { return start->read(table, choices); };
        const QList<CodeEntry> options =
            itemCodeOptions(services.container().read(services.repositories.myCodesProvider));
        auto choosing = showProductImport(view, picked->name, note, read, start->ownRin, start->categories, options);
        const std::optional<ProductCsvImport> chosen = co_await choosing;
        if (!chosen || !view)
            co_return;
        const ProductCsvImport import = *chosen;
        auto running = runWithProgress<ProductImportOutcome>(
            view, saving.text(activeL10n()),
            [transfer, start, import]() -> QCoro::Task<ProductImportOutcome> { return transfer.save(*start, import); });
        const ProductImportOutcome outcome = co_await running;
        if (!view)
            co_return;
        const AppLocalizations &l10n = activeL10n();
        QStringList lines;
        const ProductCsvSaved &saved = outcome.saved;
        if (saved.added > 0)
            lines.append(l10n.productsAdded(saved.added));
        if (saved.updated > 0)
            lines.append(l10n.productsUpdated(saved.updated));
        if (saved.categories > 0)
            lines.append(l10n.categoriesCreated(saved.categories));
        if (saved.generated > 0)
            lines.append(l10n.codesGenerated(saved.generated));
        if (saved.withoutCode > 0)
            lines.append(l10n.productsWithoutCode(saved.withoutCode));
        if (!outcome.toRequest.isEmpty())
            lines.append(l10n.codesNotRequested(outcome.toRequest.size()));
        auto reporting = showReport(view, lines, reportTitle.text(l10n));
        co_await reporting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && view)
        showFailureSnackBar(view, failure);
}

QCoro::Task<> exportProductsCsv(QPointer<QWidget> view, AppServices &services)
{
    std::exception_ptr failure;
    try {
        const ProductTransfer transfer(productTransferInputs(services),
                                       *services.container().read(services.root.clockProvider));
        auto reading = transfer.exportAll(csvHeadersOf(view.data()));
        const std::optional<ProductExportFile> file = co_await reading;
        if (!view)
            co_return;
        if (!file) {
            showMessage(view, nothingToExport.text(activeL10n()));
            co_return;
        }
        auto writing = saveCsv(view, file->text, file->baseName);
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && view)
        showFailureSnackBar(view, failure);
}

} // namespace ravlo
