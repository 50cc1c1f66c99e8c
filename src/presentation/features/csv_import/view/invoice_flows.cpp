/*
 * Runs the invoice side of the CSV feature as coroutines: import into drafts, export of the stored
 * drafts, and submission of those that are ready. A flow reads its inputs from the container,
 * builds an InvoiceTransfer from them and leaves the domain work to it, so what stays here is the
 * order of dialogs and messages. Import and the ready-draft flow both end in submitDrafts, which
 * gathers the inputs anew, sends under a progress dialog and shows the report. The view is held as
 * a QPointer and tested again after a wait, because the widget can be destroyed while a coroutine
 * is suspended.
 */
#include "presentation/features/csv_import/view/invoice_flows.h"

#include "domain/transfer/csv_transfer.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/app/container/await_value.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/flow_support.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/themed_widget.h"

namespace ravlo {

namespace {

constexpr Tx invoiceImportTitle{u"Import invoices", u"استيراد فواتير"};
constexpr Tx invoiceImportNote{u"Invoices are saved as drafts: nothing is sent to ETA until you submit them. Drafts with "
                        u"problems can be fixed in the editor.",
                        u"تُحفظ الفواتير كمسودات، ولا يُرسل شيء إلى المصلحة حتى تقوم بإرسالها. يمكن إصلاح المسودات "
                        u"التي بها مشكلات من المحرر."};
constexpr Tx submitTitle{u"Submit drafts to ETA?", u"إرسال المسودات إلى المصلحة؟"};
constexpr Tx noDrafts{u"No drafts to submit", u"لا توجد مسودات لإرسالها"};
constexpr Tx noInvoicesToExport{u"Nothing to export", u"لا يوجد ما يمكن تصديره"};
constexpr Tx viewSubmissions{u"View submissions", u"عرض عمليات الإرسال"};
constexpr Tx submissionReportTitle{u"Submission to ETA", u"الإرسال إلى المصلحة"};

// The two counts fill %1 and %2 in order: 3 ready out of 5 gives "Ready to submit: 3. With
// problems (kept as drafts): 2." Import and submitReadyDrafts both ask with this sentence, so a
// change of wording reaches both.
QString readyQuestion(const AppLocalizations &l10n, int ready, int withProblems)
{
    return l10n.isEnglish() ? QStringLiteral("Ready to submit: %1. With problems (kept as drafts): %2.").arg(ready).arg(withProblems)
                            : QStringLiteral("جاهزة للإرسال: %1. بها مشكلات (تبقى مسودات): %2.").arg(ready).arg(withProblems);
}

QString submitLabel(const AppLocalizations &l10n, int ready)
{
    return l10n.isEnglish() ? QStringLiteral("Submit %1 to ETA").arg(ready) : QStringLiteral("إرسال %1 إلى المصلحة").arg(ready);
}

QString noneReady(const AppLocalizations &l10n, int drafts)
{
    return l10n.isEnglish() ? QStringLiteral("None of the %1 drafts is ready: open them to fix the problems").arg(drafts)
                            : QStringLiteral("لا توجد مسودة جاهزة من بين %1: افتحها لإصلاح المشكلات").arg(drafts);
}

QString submitting(const AppLocalizations &l10n, int count)
{
    return l10n.isEnglish() ? QStringLiteral("Submitting %1 documents to ETA…").arg(count)
                            : QStringLiteral("جارٍ إرسال %1 مستند إلى المصلحة…").arg(count);
}

} // namespace

// The accepted line is there even at zero, while the others appear only when they have something
// to tell. With 3 accepted, none refused, 1 not sent and no failure, the report has two lines.
QStringList submissionReportLines(const AppLocalizations &l10n, const SubmissionRunReport &report)
{
    const bool en = l10n.isEnglish();
    QStringList lines;
    lines.append(en ? QStringLiteral("Accepted by ETA: %1 (validation follows)").arg(report.accepted)
                    : QStringLiteral("قبلتها المصلحة: %1 (يتبع ذلك التحقق منها)").arg(report.accepted));
    if (report.rejected > 0)
        lines.append(en ? QStringLiteral("Refused by ETA: %1 (see the drafts)").arg(report.rejected)
                        : QStringLiteral("رفضتها المصلحة: %1 (راجع المسودات)").arg(report.rejected));
    if (report.notSent > 0) {
        // The ids run left to right inside the Arabic sentence.
        const QString joined = report.notSentIds.join(QStringLiteral(", "));
        // U+2066 opens a left-to-right isolate and U+2069 closes it. Without the closing mark the
        // isolate would run on over the rest of the Arabic paragraph, the bracket included.
        const QString ids = en ? joined : QChar(0x2066) + joined + QChar(0x2069);
        // The ids are put in last, so a percent sign followed by a digit inside an id can't be
        // taken for a place marker.
        lines.append(en ? QStringLiteral("Not sent because a rule fails: %1 (%2)").arg(report.notSent).arg(ids)
                        : QStringLiteral("لم تُرسل لعدم استيفاء القواعد: %1 (%2)").arg(report.notSent).arg(ids));
    }
    // A run that stopped midway still has its counts above, so the reason comes last. The sentence
    // is joined with + and not through arg(), so its text can hold any character.
    if (report.failure) {
        const QString sentence = describeFailure(l10n, *report.failure);
        lines.append(en ? QStringLiteral("Stopped: ") + sentence + QStringLiteral(" The remaining drafts were not sent.")
                        : QStringLiteral("توقف الإرسال: ") + sentence + QStringLiteral(" لم تُرسل المسودات المتبقية."));
    }
    return lines;
}

namespace {

// Takes one value from the draft stream and stops there, so the list is a snapshot: drafts changed
// afterwards are not in it. The environment key is read once, when the call starts.
QCoro::Task<QList<DraftRecord>> environmentDrafts(AppServices &services)
{
    Container &c = services.container();
    auto drafts = c.read(services.repositories.draftRepositoryProvider);
    auto reading = firstValue(drafts->watchDrafts(c.read(services.data.environmentKeyProvider)));
    QList<DraftRecord> records = co_await reading;
    co_return records;
}

// Hands out a plain reference with no share in ownership, so the container's clock has to outlive
// whatever keeps the reference.
const Clock &clockOf(AppServices &services) { return *services.container().read(services.root.clockProvider); }

// What the container holds now, without waiting: the settings while loading are none.
InvoiceTransfer::Inputs currentInputs(AppServices &services)
{
    Container &c = services.container();
    auto signer = c.read(services.signing.documentSignerProvider);
    // Designated initializers must follow the order in which the fields are declared. A profile
    // that isn't there becomes a blank IssuerProfile, while the settings stay optional, and a null
    // signer counts as unavailable.
    return InvoiceTransfer::Inputs{.environmentKey = c.read(services.data.environmentKeyProvider),
                                   .settings = c.read(services.settings.appSettingsProvider).value,
                                   .profile = c.read(services.settings.issuerProfileProvider).value.value_or(IssuerProfile{}),
                                   .codeTables = *c.read(services.root.codeTablesProvider),
                                   .drafts = c.read(services.repositories.draftRepositoryProvider),
                                   .signerAvailable = signer && signer->isAvailable(),
                                   .submitDraft = c.read(services.signing.submitDraftProvider),
                                   .tracker = c.read(services.signing.submissionTrackerProvider)};
}

} // namespace

// Waits for the settings, then the profile, and takes the snapshot of everything else only
// afterwards, so the other inputs are as they stand when the waiting is over. The two awaited
// values then replace the snapshot's, which could be none or blank.
QCoro::Task<InvoiceTransfer::Inputs> invoiceTransferInputs(AppServices &services)
{
    Container &c = services.container();
    auto settingsLoad = awaitValue(c, services.settings.appSettingsProvider);
    const AppSettings settings = co_await settingsLoad;
    auto profileLoad = awaitValue(c, services.settings.issuerProfileProvider);
    const IssuerProfile profile = co_await profileLoad;
    InvoiceTransfer::Inputs inputs = currentInputs(services);
    inputs.settings = settings;
    inputs.profile = profile;
    co_return inputs;
}

// Builds a short-lived transfer just to ask it for the context. It doesn't wait, so code that
// isn't a coroutine can call it.
ValidationContext invoiceValidationContext(AppServices &services)
{
    return InvoiceTransfer(currentInputs(services), clockOf(services)).validationContext();
}

// Goes through picking, checking, preview, saving and the offer to submit. Declining the offer
// leaves the saved drafts as they are, because the save is finished before the question is asked.
QCoro::Task<> importInvoicesCsv(QPointer<QWidget> view, AppServices &services)
{
    auto picking = pickCsv(view);
    std::optional<PickedCsv> picked;
    try {
        picked = co_await picking;
    } catch (...) {
        if (view)
            showFailureSnackBar(view, std::current_exception());
        co_return;
    }
    // No file picked is not an error, so the flow ends without a message.
    if (!picked || !view)
        co_return;
    // The handler at the end only stores the exception, and the message is shown after it. The
    // early co_returns inside the block leave the coroutine directly and never get that far.
    std::exception_ptr failure;
    try {
        // Import uses the variant that waits: with the plain snapshot, a file picked while the
        // settings are still loading would be checked against no settings and a blank profile. The
        // same transfer then does both the read and the save.
        auto gathering = invoiceTransferInputs(services);
        InvoiceTransfer::Inputs inputs = co_await gathering;
        const InvoiceTransfer transfer(std::move(inputs), clockOf(services));
        if (!view)
            co_return;
        auto reading = transfer.read(picked->table);
        const InvoiceImportCheck check = co_await reading;
        if (!view)
            co_return;
        const QString fileName = picked->name;
        const int toSave = int(check.toSave.size());
        const auto columns = columnsByKey(InvoiceCsv::columns(9, true));
        // Captures copies and takes the language as an argument, so the content can be built again
        // for another language without reaching into this coroutine's frame.
        auto previewing = showImportPreview(view, [check, fileName, toSave, columns](const AppLocalizations &l10n) {
            ImportPreviewContent content;
            content.title = invoiceImportTitle.text(l10n);
            content.fileName = fileName;
            content.fileProblems = check.fileProblems;
            content.columns = columns;
            content.note = invoiceImportNote.text(l10n);
            // The button counts what will be saved, while the list below is built from
            // check.records and carries a skipped flag. The two numbers can therefore differ. With
            // nothing to save the label stays unset.
            if (toSave > 0)
                content.confirmLabel = l10n.importInvoicesAction(toSave);
            for (const InvoicePreviewRecord &record : check.records) {
                const InvoiceDraft &draft = record.invoice.draft;
                QStringList parts{label(draft.documentType, l10n)};
                // A blank receiver name is left out here so that the joined line doesn't get an
                // empty part.
                if (!draft.receiver.name.isEmpty())
                    parts.append(draft.receiver.name);
                parts.append(Formats::money(record.total));
                content.items.append({PreviewItem{draft.internalId, Formats::join(parts), record.invoice.line,
                                                  record.invoice.problems, record.skipped}});
            }
            return content;
        });
        const bool confirmed = co_await previewing;
        if (!confirmed || !view)
            co_return;
        auto saving = transfer.save(check.toSave);
        const InvoiceSaveOutcome saved = co_await saving;
        if (!view)
            co_return;
        // The save reports its failure as a value. Rethrowing it sends it through the same handler
        // as the other steps, and the flow doesn't go on to announce the import as done.
        if (saved.failure)
            std::rethrow_exception(saved.failure);
        const AppLocalizations &l10n = activeL10n();
        if (saved.ready.isEmpty()) {
            showMessage(view, Words([toSave](const AppLocalizations &l) { return l.invoicesImported(toSave); }));
            co_return;
        }
        const int ready = int(saved.ready.size());
        // What isn't ready has problems, so the second count is a difference: 5 saved with 3 ready
        // asks about 3 and names 2 that stay drafts. The dialog's title reports the import itself.
        auto asking = confirmDialog(view, readyQuestion(l10n, ready, toSave - ready), submitLabel(l10n, ready),
                                    l10n.invoicesImported(toSave));
        const bool submit = co_await asking;
        if (!submit || !view)
            co_return;
        // submitDrafts shows a failed run itself. Only what it lets through, such as an exception
        // from its report, reaches the handler below.
        auto sending = submitDrafts(view, services, saved.ready);
        co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && view)
        showFailureSnackBar(view, failure);
}

QCoro::Task<> exportInvoicesCsv(QPointer<QWidget> view, AppServices &services)
{
    auto reading = environmentDrafts(services);
    const QList<DraftRecord> records = co_await reading;
    if (!view)
        co_return;
    const InvoiceTransfer transfer(currentInputs(services), clockOf(services));
    // The headers are chosen from the live widget, so this has to stay behind the view check
    // above.
    const std::optional<InvoiceExportFile> file = transfer.exportAll(records, csvHeadersOf(view.data()));
    if (!file) {
        showMessage(view, noInvoicesToExport);
        co_return;
    }
    auto saving = saveCsv(view, file->text, file->baseName);
    const bool wrote = co_await saving;
    // The note about what the file leaves out is shown only once the file has been written: after
    // a cancelled save it would describe a file that doesn't exist.
    const QString note = file->leftOutNote(activeL10n().language());
    if (wrote && view && !note.isEmpty())
        showMessage(view, note);
}

QCoro::Task<> submitReadyDrafts(QPointer<QWidget> view, AppServices &services)
{
    auto reading = environmentDrafts(services);
    const QList<DraftRecord> records = co_await reading;
    if (!view)
        co_return;
    const InvoiceTransfer transfer(currentInputs(services), clockOf(services));
    const ReadyDraftSelection selection = transfer.selectReady(records);
    const AppLocalizations &l10n = activeL10n();
    // Having no drafts and having none that are ready are told apart, because the user has to do
    // different things. With 4 drafts and none ready, the second message reads "None of the 4
    // drafts is ready".
    if (selection.drafts == 0) {
        showMessage(view, noDrafts);
        co_return;
    }
    if (selection.ready.isEmpty()) {
        showMessage(view, noneReady(l10n, selection.drafts));
        co_return;
    }
    const int ready = int(selection.ready.size());
    auto asking = confirmDialog(view, readyQuestion(l10n, ready, selection.withProblems()), submitLabel(l10n, ready),
                                submitTitle.text(l10n));
    const bool submit = co_await asking;
    if (!submit || !view)
        co_return;
    // Sends the list the user confirmed. The drafts are not read again after the dialog, so the
    // number sent matches the number on the button.
    auto sending = submitDrafts(view, services, selection.ready);
    co_await sending;
}

// The drafts come by value so that the coroutine owns its copy while it is suspended. The services
// come by reference and must outlive the run.
QCoro::Task<> submitDrafts(QPointer<QWidget> view, AppServices &services, QList<InvoiceDraft> drafts)
{
    if (!view)
        co_return;
    SubmissionRunReport report;
    try {
        // The lambda below is no coroutine: it just returns the task of transfer->submit(). The
        // transfer has to live until that task ends, and the shared pointer in the capture sees to
        // it.
        auto transfer = std::make_shared<const InvoiceTransfer>(currentInputs(services), clockOf(services));
        const int count = int(drafts.size());
        auto running = runWithProgress<SubmissionRunReport>(
            view, submitting(activeL10n(), count),
            [transfer, drafts]() -> QCoro::Task<SubmissionRunReport> { return transfer->submit(drafts); });
        report = co_await running;
    } catch (...) {
        if (view)
            showFailureSnackBar(view, std::current_exception());
        co_return;
    }
    if (!view)
        co_return;
    const AppLocalizations &l10n = activeL10n();
    QList<ReportAction> actions;
    // The link to the submissions is offered only when the run submitted something. The router is
    // held weakly, since the report can stay open longer than the router lives.
    if (report.submitted) {
        std::shared_ptr<Router> router = services.container().read(services.shell.routerProvider);
        QPointer<Router> target = router.get();
        actions.append({viewSubmissions.text(l10n), std::nullopt, false, [target] {
                            if (target)
                                target->go(QStringLiteral("/invoices?tab=submissions"));
                        }});
    }
    auto reporting = showReport(view, submissionReportLines(l10n, report), submissionReportTitle.text(l10n), actions);
    co_await reporting;
}

} // namespace ravlo
