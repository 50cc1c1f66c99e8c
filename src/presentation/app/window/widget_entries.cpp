/*
 * Connects service entries to widget code: the invoice and product CSV flows, the code request
 * dialog and the PDF output. withWidgetEntries only wraps the entries function in a new one; the
 * overrides are made when that function is called with an AppServices, because each one is created
 * from a provider inside it.
 */
#include "presentation/app/window/widget_entries.h"

#include "presentation/features/csv_import/view/invoice_flows.h"
#include "presentation/features/csv_import/view/product_flows.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/features/documents/view/document_pdfs.h"
#include "presentation/features/item_codes/view/request_code_dialog.h"

#include <QPointer>

namespace ravlo {

namespace {

std::vector<Override> flows(AppServices &services)
{
    std::vector<Override> out;
    out.push_back(services.invoices.invoiceCsvActionsProvider.overrideWithBuilder([](auto &) {
        auto actions = std::make_shared<InvoiceCsvActions>();
        actions->importInvoices = [](QWidget *view, AppServices &s) { return importInvoicesCsv(view, s); };
        actions->exportInvoices = [](QWidget *view, AppServices &s) { return exportInvoicesCsv(view, s); };
        actions->submitReadyDrafts = [](QWidget *view, AppServices &s) { return submitReadyDrafts(view, s); };
        actions->saveTemplate = [](QWidget *view, AppServices &) { return saveCsvTemplate(view, CsvKind::invoices); };
        return actions;
    }));
    // The catalogue actions and the code dialog receive no services argument, unlike the invoice
    // actions, which are passed the services on each call. Their lambdas therefore keep this
    // pointer and run after flows has returned, so the AppServices must outlive them.
    AppServices *held = &services;
    out.push_back(services.catalogue.catalogueCsvActionsProvider.overrideWithBuilder([held](auto &) {
        CatalogueCsvActions actions;
        actions.importProducts = [held](QWidget *view) { return importProductsCsv(view, *held); };
        actions.exportProducts = [held](QWidget *view) { return exportProductsCsv(view, *held); };
        actions.saveTemplate = [](QWidget *view) { return saveCsvTemplate(view, CsvKind::products); };
        return actions;
    }));
    out.push_back(services.catalogue.requestCodeDialogProvider.overrideWithBuilder([held](auto &) -> RequestCodeDialog {
        return [held](QWidget *view, RequestCodeArgs args) {
            return showRequestCodeDialog(view, *held, std::move(args.code), std::nullopt, std::move(args.name),
                                         std::move(args.nameAr));
        };
    }));
    // The return type is spelled out so that the builder yields a pointer to the PdfOutput base
    // rather than to PlatformPdfOutput.
    out.push_back(services.documentDetails.pdfOutputProvider.overrideWithBuilder(
        [](auto &) -> std::shared_ptr<PdfOutput> { return std::make_shared<PlatformPdfOutput>(); }));
    return out;
}

} // namespace

AppOverrides withWidgetEntries(AppOverrides overrides)
{
    // Moved out first, since the next statement overwrites the member. It may be an empty
    // function, hence the test before it is called.
    auto given = std::move(overrides.entries);
    overrides.entries = [given](AppServices &services) {
        std::vector<Override> out = flows(services);
        if (given) {
            // The caller's come last: a later override of one entry replaces an earlier one.
            const std::vector<Override> more = given(services);
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    };
    return overrides;
}

} // namespace ravlo
