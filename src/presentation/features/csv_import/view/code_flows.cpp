/*
 * Runs the import and the export of item codes as coroutines over a view that may disappear while
 * they wait. The import looks up the own registration number, lets the user pick a CSV and checks
 * its rows; then it either previews them and sends the requests itself or hands the rows to the
 * editable code sheet. Both routes write into one shared ProductTally, which the closing report
 * reads. The view is tested again after an await before it is used, and an exception is kept until
 * the try block is left, then shown if the view still exists.
 */
#include "presentation/features/csv_import/view/code_flows.h"

#include "domain/transfer/code_transfer.h"
#include "domain/transfer/csv_transfer.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/features/item_codes/view/code_sheet_page.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/product_flows.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/themed_widget.h"

namespace ravlo {

namespace {

constexpr Tx noCodesToExport{u"Nothing to export", u"لا يوجد ما يمكن تصديره"};
constexpr Tx codesNeedRin{u"Enter your registration number first (Settings → Issuer profile)",
                   u"أدخل رقم التسجيل الضريبي أولًا (الإعدادات ← ملف المُصدِر)"};
constexpr Tx codeImportTitle{u"Import item codes", u"استيراد أكواد الأصناف"};
constexpr Tx editAsSheet{u"Edit as a sheet", u"تعديل كجدول"};
constexpr Tx previewIntro{u"Each code is sent to ETA as a usage request. ETA staff review it; approved codes appear under "
                          u"Item codes and in the item picker. Rows with a price or a category are added to the till's "
                          u"products too.",
                          u"يُرسل كل كود إلى المصلحة كطلب استخدام يراجعه موظفو المصلحة، وتظهر الأكواد المعتمدة في أكواد "
                          u"الأصناف وفي قائمة اختيار الأصناف. الصفوف التي لها سعر أو فئة تُضاف إلى منتجات نقطة البيع أيضًا."};
constexpr Tx codeSheetIntro{u"Fill in what is missing (in red), then request the codes. Rows with a price or a category are "
                        u"added to the till's products too.",
                        u"أكمل الناقص (بالأحمر) ثم اطلب الأكواد. الصفوف التي لها سعر أو فئة تُضاف إلى منتجات نقطة البيع "
                        u"أيضًا."};
constexpr Tx sendingStart{u"Sending ", u"جارٍ إرسال "};
constexpr Tx sendingEnd{u" code requests to ETA…", u" طلب كود إلى المصلحة…"};
constexpr Tx codesRequestedPrefix{u"Requested: ", u"تم طلب: "};
constexpr Tx skippedPrefix{u"Skipped: ", u"تم تخطيه: "};

// A count of zero gives no line, so an import that touched no products adds nothing to the report.
QStringList tallyLines(const ProductTally &tally, const AppLocalizations &l10n)
{
    QStringList lines;
    if (tally.added > 0)
        lines.append(l10n.productsAdded(tally.added));
    if (tally.updated > 0)
        lines.append(l10n.productsUpdated(tally.updated));
    if (tally.categories > 0)
        lines.append(l10n.categoriesCreated(tally.categories));
    return lines;
}

// The price is optional: a row without one passes an empty string in its place instead of reading
// the missing value.
QString previewSubtitle(const ImportedCode &code)
{
    return Formats::join({code.request.codeName, code.request.codeNameAr,
                          code.price ? Formats::moneyAmount(*code.price) : QString(), code.category});
}

} // namespace

// The QPointer is taken by value, so it lives in the coroutine frame and turns null when the
// widget is destroyed. The services are held by reference and must outlive the whole flow.
QCoro::Task<> importCodesCsv(QPointer<QWidget> view, AppServices &services)
{
    const CodeTransfer transfer(productTransferInputs(services), *services.container().read(services.root.clockProvider));
    std::exception_ptr failure;
    try {
        auto findingRin = transfer.ownRin();
        const std::optional<QString> rin = co_await findingRin;
        if (!view)
            co_return;
        // Without a registration number the flow ends here, before the file picker opens, because
        // reading the table needs the number.
        if (!rin) {
            showMessage(view, codesNeedRin);
            co_return;
        }
        auto picking = pickCsv(view);
        const std::optional<PickedCsv> picked = co_await picking;
        // No picked file ends the flow without a message.
        if (!picked || !view)
            co_return;
        auto reading = transfer.read(picked->table, *rin);
        const CodeImportCheck check = co_await reading;
        if (!view)
            co_return;
        // Shared by pointer because the sending lambdas fill it while this frame reads it
        // afterwards for the report.
        auto tally = std::make_shared<ProductTally>();
        const QList<CodeSheetRow> rows = check.rows();
        const int fresh = int(check.fresh.size());
        // When the check does not allow a preview, this block is skipped and the rows go straight
        // to the sheet below.
        if (check.preview) {
            const QString fileName = picked->name;
            const auto columns = columnsByKey(CodeCsv::columns());
            // Captures by value and takes the language as an argument, so the content can be built
            // again later in another language, after this statement is long past.
            auto choosing = chooseImport(view, [check, fileName, columns, fresh](const AppLocalizations &l10n) {
                ImportPreviewContent content;
                content.title = codeImportTitle.text(l10n);
                content.fileName = fileName;
                content.fileProblems = check.imported.problems;
                content.columns = columns;
                content.note = previewIntro.text(l10n);
                // With no fresh code both labels stay unset, and ImportPreviewPage hides a button
                // whose label has no value.
                if (fresh > 0) {
                    content.confirmLabel = l10n.importCodesAction(fresh);
                    content.secondaryLabel = editAsSheet.text(l10n);
                }
                // Lists every imported code, duplicates included, while the confirm label counts
                // just the fresh ones.
                for (const ImportedCode &code : check.imported.codes)
                    content.items.append({PreviewItem{code.request.itemCode, previewSubtitle(code), code.line,
                                                      code.problems, code.duplicate()}});
                return content;
            });
            const ImportChoice choice = co_await choosing;
            if (!view || choice == ImportChoice::cancel)
                co_return;
            // The remaining choice, editing as a sheet, matches neither test and falls through to
            // the sheet below.
            if (choice == ImportChoice::confirm) {
                const QString message = sendingStart.text(activeL10n()) + QString::number(rows.size()) +
                                        sendingEnd.text(activeL10n());
                // The lambda is itself a coroutine, and its captures live in the lambda object,
                // not in the coroutine frame. The callable therefore has to stay alive until its
                // task has finished.
                auto sending = runWithProgress<CodeImportRequest>(
                    view, message, [transfer, rows, tally]() -> QCoro::Task<CodeImportRequest> {
                        return transfer.requestAll(rows, tally);
                    });
                const CodeImportRequest sent = co_await sending;
                if (!view)
                    co_return;
                // Looked up after the await, since the language can change while the requests are
                // being sent.
                const AppLocalizations &l10n = activeL10n();
                QStringList lines{codesRequestedPrefix.text(l10n) + QString::number(sent.requested)};
                // A failure without a stored refusal still gets its line: the item code followed
                // by a colon and nothing more.
                for (const auto &[itemCode, refusal] : sent.failures)
                    lines.append(itemCode + QStringLiteral(": ") + (refusal ? describeFailure(l10n, *refusal) : QString()));
                lines.append(tallyLines(*tally, l10n));
                // Sending stopped part way: what went through is reported, then why it stopped.
                if (sent.stopped)
                    lines.append(describeFailure(l10n, sent.stopped));
                auto reporting = showReport(view, lines, codeImportTitle.text(l10n));
                co_await reporting;
                co_return;
            }
        }
        // Nothing is left to request, so the skipped count is shown instead of opening an empty
        // sheet.
        if (fresh == 0) {
            showMessage(view, skippedPrefix.text(activeL10n()) + QString::number(check.skipped));
            co_return;
        }
        const AppLocalizations &l10n = activeL10n();
        CodeSheetPage::Options options;
        options.title = codeImportTitle.text(l10n);
        options.intro = codeSheetIntro.text(l10n);
        if (check.skipped > 0)
            options.intro += QStringLiteral(" ") + l10n.codesSkippedRequested(check.skipped);
        options.rows = rows;
        options.rules = check.rules;
        options.products = true;
        // Hands the same tally to the sheet's requests, so products saved while the sheet is open
        // are counted in the report below.
        options.onRequest = [transfer, tally](QList<CodeSheetRow> sending) {
            return transfer.requestRows(std::move(sending), tally);
        };
        auto sheet = showCodeSheet(view, services, std::move(options));
        const QList<CodeSheetRow> requested = co_await sheet;
        // An empty list means that no code was requested, and no report is shown.
        if (requested.isEmpty() || !view)
            co_return;
        // Fetched anew because the sheet may have stayed open across a change of language.
        const AppLocalizations &now = activeL10n();
        QStringList lines{codesRequestedPrefix.text(now) + QString::number(requested.size())};
        lines.append(tallyLines(*tally, now));
        auto reporting = showReport(view, lines, codeImportTitle.text(now));
        co_await reporting;
    } catch (...) {
        // Only stored here: the snack bar is shown after the handler, when the locals of the try
        // block are already destroyed.
        failure = std::current_exception();
    }
    if (failure && view)
        showFailureSnackBar(view, failure);
}

QCoro::Task<> exportCodesCsv(QPointer<QWidget> view, AppServices &services)
{
    std::exception_ptr failure;
    try {
        // Built inside the try block, so an exception from the container or the inputs also
        // reaches the snack bar.
        const CodeTransfer transfer(productTransferInputs(services), *services.container().read(services.root.clockProvider));
        auto reading = transfer.exportAll(csvHeadersOf(view.data()));
        const std::optional<CodeExportFile> file = co_await reading;
        if (!view)
            co_return;
        // An empty result is not a failure; it gets a plain message and no save dialog.
        if (!file) {
            showMessage(view, noCodesToExport);
            co_return;
        }
        auto saving = saveCsv(view, file->text, file->baseName);
        co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    // With the view gone there is nowhere to show the failure, and it is dropped.
    if (failure && view)
        showFailureSnackBar(view, failure);
}

} // namespace ravlo
