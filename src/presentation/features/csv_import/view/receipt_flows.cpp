/*
 * Carries receipts between CSV files and the app in two coroutines, one for import and one for
 * export. Import goes from the picked table through a check to a preview, issues only the receipts
 * the check found ready, then lists the outcome. Export goes from a range of days to a file text
 * and then to a save dialog. Both work through a transfer object built from the app's services.
 * The view may be destroyed during a wait, so both look at it again before using it afterwards.
 */
#include "presentation/features/csv_import/view/receipt_flows.h"

#include "core/logging/logger.h"
#include "domain/transfer/csv_transfer.h"
#include "domain/transfer/receipt_transfer.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/date_range_dialog.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/themed_widget.h"

namespace ravlo {

namespace {

constexpr Tx importTitle{u"Import receipts", u"استيراد إيصالات"};
constexpr Tx receiptImportNote{u"Receipts are issued on the POS with their own number and time (hashed and added to its "
                        u"chain), then sent to ETA automatically. This can't be undone. ETA accepts receipts up to 24 "
                        u"hours after their issue time.",
                        u"تُصدر الإيصالات على نقطة البيع برقمها ووقتها (تُحسب بصمتها وتُضاف إلى سلسلتها)، ثم تُرسل إلى "
                        u"المصلحة تلقائيًا. لا يمكن التراجع عن ذلك. تقبل المصلحة الإيصالات حتى 24 ساعة من وقت إصدارها."};
constexpr Tx rangeHelp{u"Receipts issued between", u"الإيصالات الصادرة بين"};
constexpr Tx exportAction{u"Export CSV", u"تصدير CSV"};
constexpr Tx noReceiptsToExport{u"Nothing to export", u"لا يوجد ما يمكن تصديره"};
constexpr Tx leftOut{u"Receipts left out (unreadable): ", u"إيصالات لم تُضمَّن في الملف لتعذّر قراءتها: "};

QString issuing(const AppLocalizations &l10n, int count)
{
    return l10n.isEnglish() ? QStringLiteral("Issuing %1 receipts…").arg(count)
                            : QStringLiteral("جارٍ إصدار %1 إيصال…").arg(count);
}

// Builds a new transfer for each call from the container's repositories, issuing use case, code
// tables and clock. The last input is a callback that starts a pass of the receipt queue.
ReceiptTransfer receiptTransfer(AppServices &services)
{
    Container &c = services.container();
    std::shared_ptr<ReceiptQueue> queue = c.read(services.receipts.receiptQueueProvider);
    // The callback holds the queue weakly, so a transfer that lives on in a running import does
    // not keep the queue alive. If the queue is gone by then, the callback does nothing.
    std::weak_ptr<ReceiptQueue> held = queue;
    ReceiptTransfer::Inputs inputs{c.read(services.receipts.posRepositoryProvider),
                                   c.read(services.receipts.receiptRepositoryProvider),
                                   c.read(services.receipts.issueReceiptProvider),
                                   *c.read(services.root.codeTablesProvider),
                                   [held] {
                                       // The pass is detached: the callback returns without
                                       // waiting for it, and a failure goes to the log instead of
                                       // to the import.
                                       if (auto running = held.lock())
                                           detach(running->run(), Logger::get(u"Receipts"),
                                                  QStringLiteral("Receipt queue pass after an import failed"));
                                   }};
    return ReceiptTransfer(std::move(inputs), *c.read(services.root.clockProvider));
}

} // namespace

QCoro::Task<> importReceiptsCsv(QPointer<QWidget> view, AppServices &services)
{
    // Carried out of the handler so that a failure from any step is shown in one place at the end,
    // and only while the view still exists.
    std::exception_ptr failure;
    try {
        auto picking = pickCsv(view);
        const std::optional<PickedCsv> picked = co_await picking;
        if (!picked || !view)
            co_return;
        // Shared because the issuing lambda below holds it too: the transfer must outlive the task
        // that its issue call returns.
        auto transfer = std::make_shared<const ReceiptTransfer>(receiptTransfer(services));
        auto reading = transfer->read(picked->table);
        const ReceiptImportCheck check = co_await reading;
        if (!view)
            co_return;
        const QString fileName = picked->name;
        // Worked out once and captured by value, like the check, so the builder depends on nothing
        // in this coroutine. The builder takes the language as its argument, so its texts follow
        // whichever language it is called with.
        const auto columns = columnsByKey(ReceiptCsv::columns(9, true));
        const int ready = int(check.ready.size());
        auto previewing = showImportPreview(view, [check, fileName, columns, ready](const AppLocalizations &l10n) {
            ImportPreviewContent content;
            content.title = importTitle.text(l10n);
            content.fileName = fileName;
            content.fileProblems = check.fileProblems;
            content.columns = columns;
            content.note = receiptImportNote.text(l10n);
            // With no ready receipt the confirm label keeps its default, so the preview never
            // offers to issue 0 receipts.
            if (ready > 0)
                content.confirmLabel = l10n.importReceiptsAction(ready);
            // Goes through the records, not the ready list, so the preview also shows receipts
            // with problems and skipped ones.
            for (const ReceiptPreviewRecord &record : check.records) {
                const ImportedReceipt &receipt = record.receipt;
                QStringList parts{label(receipt.draft.type, l10n)};
                // Time and device may be missing from a record. With both, the line has four
                // parts: type, time, serial and total; with neither, just type and total.
                if (receipt.issuedAt)
                    parts.append(Formats::dateTime(receipt.issuedAt));
                if (receipt.pos)
                    parts.append(receipt.pos->serial);
                parts.append(Formats::money(record.total, receipt.draft.currencyCode()));
                content.items.append({PreviewItem{receipt.receiptNumber, Formats::join(parts), receipt.line,
                                                  receipt.problems, record.skipped}});
            }
            return content;
        });
        const bool confirmed = co_await previewing;
        if (!confirmed || !view)
            co_return;
        // Issues the list from the same check the preview was built from. The file is not read
        // again, so a change to it in the meantime has no effect.
        const QList<ImportedReceipt> toIssue = check.ready;
        auto running = runWithProgress<ReceiptImportOutcome>(
            view, issuing(activeL10n(), ready),
            [transfer, toIssue]() -> QCoro::Task<ReceiptImportOutcome> { return transfer->issue(toIssue); });
        const ReceiptImportOutcome outcome = co_await running;
        // Leaving here drops only the report; issuing has already finished.
        if (!view)
            co_return;
        const AppLocalizations &l10n = activeL10n();
        // One line for the issued count, then one for each failure: 3 issued and 2 failed give
        // three lines.
        QStringList lines{l10n.receiptsIssued(outcome.report.issued.size())};
        for (const auto &[number, error] : outcome.report.failed)
            lines.append(Formats::isolate(number) + QStringLiteral(": ") + describeFailure(l10n, error));
        auto reporting = showReport(view, lines, importTitle.text(l10n));
        co_await reporting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && view)
        showFailureSnackBar(view, failure);
}

QCoro::Task<> exportReceiptsCsv(QPointer<QWidget> view, AppServices &services)
{
    const Clock &clock = *services.container().read(services.root.clockProvider);
    const AppLocalizations &l10n = activeL10n();
    auto asking = pickDateRange(view, rangeHelp.text(l10n), exportAction.text(l10n), clock);
    const std::optional<std::pair<QDate, QDate>> range = co_await asking;
    if (!range || !view)
        co_return;
    const ReceiptTransfer transfer = receiptTransfer(services);
    // The header language is fixed here, when the read starts.
    auto reading = transfer.exportRange(range->first, range->second, csvHeadersOf(view.data()));
    const std::optional<ReceiptExportFile> file = co_await reading;
    if (!view)
        co_return;
    // No file means there is nothing to write, so a message takes the place of the save dialog.
    if (!file) {
        showMessage(view, noReceiptsToExport);
        co_return;
    }
    auto saving = saveCsv(view, file->text, file->baseName);
    const bool wrote = co_await saving;
    // Told only once the file is written: a cancelled save or a count of 0 shows nothing. The
    // language is asked for again because it may have changed during the waits.
    if (wrote && view && file->unreadable > 0)
        showMessage(view, leftOut.text(activeL10n()) + QString::number(file->unreadable));
}

} // namespace ravlo
