/*
 * Runs the product side of the CSV feature as coroutines: import with a choice of item codes, the
 * request of the products' codes, and export. Each flow builds a ProductTransfer from a snapshot
 * of the container and lets it do the reading and saving, while the pages and messages are
 * arranged here. Import can lead into the code request through a button in its closing report,
 * which passes on just the products that still need it. Failures are caught inside each flow and
 * shown on the view if it still exists, so a flow can be started without anyone waiting for it.
 */
#include "presentation/features/csv_import/view/product_flows.h"

#include "core/logging/logger.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/product_import_page.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/features/invoice_editor/item_code_options.h"
#include "presentation/features/item_codes/view/code_sheet_page.h"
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
constexpr Tx noRin{u"Enter your registration number first (Settings → Issuer profile)",
                   u"أدخل رقم التسجيل الضريبي أولًا (الإعدادات ← ملف المُصدِر)"};
constexpr Tx allRequested{u"Every product's code has been requested from ETA", u"كل أكواد المنتجات مطلوبة من المصلحة"};
constexpr Tx sheetTitle{u"Request the products' codes", u"طلب أكواد المنتجات"};
constexpr Tx sheetIntro{u"ETA hasn't had these products' codes yet. It needs each one's GPC brick (the GS1 category it "
                        u"belongs to) and its names in English and Arabic; ETA staff then approve them.",
                        u"لم تتلقَّ المصلحة أكواد هذه المنتجات بعد. تحتاج لكل منها كود GPC (فئة GS1 التي ينتمي إليها) "
                        u"واسمه بالعربية والإنجليزية، ثم يعتمدها موظفو المصلحة."};
constexpr Tx requestedPrefix{u"Requested: ", u"تم طلب: "};

} // namespace

// Nothing is awaited: settings and profile that are still loading go in as none. The settings must
// be filled in before templateLine, which is derived from them.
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
    // Without a sync service the value is simply false, and the import note then says that
    // products are saved on this device.
    inputs.cloudSync = sync && sync->state().enabled;
    // Falls back to default settings while the real ones are loading, so there is a template line
    // in either case.
    inputs.templateLine = defaultReceiptLine(inputs.settings.value_or(AppSettings{}));
    AppServices *held = &services;
    // Drops the cached list of codes so that the next reader loads it afresh. The callback keeps a
    // bare pointer, so the services must outlive the inputs and every transfer that holds a copy
    // of them.
    inputs.codesChanged = [held] { held->container().invalidate(held->repositories.myCodesProvider); };
    return inputs;
}

// The file is parsed anew for every choice the user makes on the import page. What is saved is the
// last accepted result, not the table.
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
        // Shared because the page's read function and the save both need it, and const because
        // those reads run on worker threads while this coroutine is suspended.
        auto start = std::make_shared<const ProductImportStart>(std::move(started));
        if (!view)
            co_return;
        const bool cloud = start->cloudSync;
        // Joins two sentences and adds the final stop, which the second one lacks: "Products
        // already here are updated: blank cells keep what they have. Saved on this device."
        auto note = [cloud](const AppLocalizations &l10n) -> QString {
            return updatedKeep.text(l10n) + QStringLiteral(" ") + (cloud ? savedCloud : savedHere).text(l10n) +
                   QStringLiteral(".");
        };
        const CsvTable table = picked->table;
        // Called once before the page opens and again for each changed choice, on a worker thread.
        // It therefore owns its table and its share of the start data and must not touch widgets.
        ProductReadFunction read = [start, table](const ProductCodeChoices &choices) { return start->read(table, choices); };
        const QList<CodeEntry> options =
            itemCodeOptions(services.container().read(services.repositories.myCodesProvider));
        auto choosing = showProductImport(view, picked->name, note, read, start->ownRin, start->categories, options);
        const std::optional<ProductCsvImport> chosen = co_await choosing;
        if (!chosen || !view)
            co_return;
        const ProductCsvImport import = *chosen;
        // The lambda returns the transfer's own task, so it carries a copy of the transfer along
        // with the start data and the import that the task works on.
        auto running = runWithProgress<ProductImportOutcome>(
            view, saving.text(activeL10n()),
            [transfer, start, import]() -> QCoro::Task<ProductImportOutcome> { return transfer.save(*start, import); });
        const ProductImportOutcome outcome = co_await running;
        if (!view)
            co_return;
        const AppLocalizations &l10n = activeL10n();
        QStringList lines;
        const ProductCsvSaved &saved = outcome.saved;
        // A count of zero gets no line. With 4 added, 0 updated and 1 without a code, the report
        // has two lines.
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
        QList<ReportAction> actions;
        if (!outcome.toRequest.isEmpty()) {
            const QList<Product> toRequest = outcome.toRequest;
            AppServices *held = &services;
            // A button handler can't await, so the request runs detached, with the Transfer
            // logger. The list is copied into the closure because this frame may be gone when the
            // button is pressed.
            actions.append(ReportAction{l10n.requestCodesAction(toRequest.size()), IconSubject::send, true,
                                        [view, held, toRequest] {
                                            if (view)
                                                detach(requestProductCodes(view, *held, toRequest), Logger::get(u"Transfer"));
                                        }});
        }
        auto reporting = showReport(view, lines, reportTitle.text(l10n), actions);
        co_await reporting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && view)
        showFailureSnackBar(view, failure);
}

// With `only` left unset the transfer looks for the products itself. The import report passes its
// own list, so the sheet then covers that import alone.
QCoro::Task<> requestProductCodes(QPointer<QWidget> view, AppServices &services, std::optional<QList<Product>> only)
{
    std::exception_ptr failure;
    try {
        const ProductTransfer transfer(productTransferInputs(services),
                                       *services.container().read(services.root.clockProvider));
        auto starting = transfer.startCodeRequest(std::move(only));
        const ProductCodeRequestStart start = co_await starting;
        if (!view)
            co_return;
        const AppLocalizations &l10n = activeL10n();
        // Two outcomes end here with a message of their own, before any page opens. Any other
        // outcome goes on to the sheet.
        if (start.outcome == ProductCodeRequestStart::Outcome::noRin) {
            showMessage(view, noRin);
            co_return;
        }
        if (start.outcome == ProductCodeRequestStart::Outcome::allRequested) {
            showMessage(view, allRequested);
            co_return;
        }
        CodeSheetPage::Options options;
        options.title = sheetTitle.text(l10n);
        options.intro = sheetIntro.text(l10n);
        options.rows = start.rows;
        options.rules = start.rules;
        options.lockCodes = true;
        // The sheet calls this while the coroutine is suspended. The handler has its own copy of
        // the transfer, so it doesn't depend on this frame.
        options.onRequest = [transfer](QList<CodeSheetRow> rows) { return transfer.requestCodeRows(std::move(rows), false); };
        auto sheet = showCodeSheet(view, services, std::move(options));
        const QList<CodeSheetRow> requested = co_await sheet;
        // An empty list means that nothing was requested, so there is nothing to finish and no
        // count to announce.
        if (requested.isEmpty() || !view)
            co_return;
        auto finishing = transfer.finishCodeRequest(start.products, requested);
        const int count = co_await finishing;
        if (!view)
            co_return;
        // The language is looked up again because it can have changed while the sheet was open.
        showMessage(view, requestedPrefix.text(activeL10n()) + QString::number(count));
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
        // No value means there is nothing to write, so the save dialog isn't opened at all.
        if (!file) {
            showMessage(view, nothingToExport);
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
