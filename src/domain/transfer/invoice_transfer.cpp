/*
 * Takes invoice documents from a parsed CSV table to stored drafts, sends ready drafts on, and
 * writes drafts back out as CSV. An import runs in two steps: `read` checks the table and returns
 * records plus a `toSave` list, and `save` stores such a list and reports which drafts can be
 * submitted. `selectReady` picks ready drafts out of stored records instead, and `submit` takes a
 * list of drafts. The asynchronous work is done by free coroutines that receive copies of the
 * shared inputs, while `contextOf` gives checking, selecting and submitting the same validation
 * rules.
 */
#include "domain/transfer/invoice_transfer.h"

#include "domain/transfer/csv_transfer.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Without settings the receiver id threshold stays as `ValidationContext::at` set it.
ValidationContext contextOf(const InvoiceTransfer::Inputs &inputs, const Clock &clock)
{
    ValidationContext context = ValidationContext::at(inputs.codeTables, clock);
    if (inputs.settings)
        context.receiverIdThreshold = inputs.settings->effectiveReceiverIdThreshold();
    context.signerAvailable = inputs.signerAvailable;
    return context;
}

// Parameters are taken by value because the coroutine goes on using them after it suspends, when a
// caller's references could be gone. The clock is only pointed to, so it must live until the task
// ends.
QCoro::Task<InvoiceImportCheck> readInvoiceFile(InvoiceTransfer::Inputs inputs, const Clock *clock, CsvTable table)
{
    // The stored ids have to be there before parsing, as `InvoiceCsv::read` receives them with its
    // defaults.
    auto readUsed = inputs.drafts->usedInternalIds(inputs.environmentKey);
    const QSet<QString> used = co_await readUsed;
    const InvoiceCsvDefaults defaults{.codeTables = inputs.codeTables,
                                      .profile = inputs.profile,
                                      .settings = inputs.settings.value_or(AppSettings{}),
                                      .usedInternalIds = used};
    const InvoiceCsvImport read = InvoiceCsv::read(table, defaults, *clock);
    const ValidationContext context = contextOf(inputs, *clock);
    const InvoiceCalculator calculator(inputs.codeTables);

    InvoiceImportCheck result;
    result.fileProblems = read.problems;
    for (const ImportedInvoice &invoice : read.invoices) {
        const CalculatedInvoice calculated = calculator.calculate(invoice.draft);
        InvoicePreviewRecord record{invoice, calculated.totalAmount, invoice.duplicate};
        // A duplicate is still listed in `records`, in file order, but is neither validated nor
        // put in `toSave`. An invoice with rule problems is put there.
        if (!invoice.duplicate) {
            record.invoice =
                withRuleProblems(invoice, InvoiceValidator::validate(invoice.draft, calculated, context));
            result.toSave.append(record);
        }
        result.records.append(record);
    }
    co_return result;
}

QCoro::Task<InvoiceSaveOutcome> saveAll(std::shared_ptr<DraftRepository> drafts, QString environmentKey,
                                        QList<InvoicePreviewRecord> toSave)
{
    QList<DraftToSave> writes;
    writes.reserve(toSave.size());
    for (const InvoicePreviewRecord &record : std::as_const(toSave))
        writes.append(DraftToSave{record.invoice.draft, record.total.toString()});
    auto saving = drafts->saveEach(std::move(environmentKey), std::move(writes));
    const DraftSaves saves = co_await saving;

    InvoiceSaveOutcome outcome;
    outcome.saved = saves.saved;
    outcome.failure = saves.failure;
    // `saved` is used as the length of a prefix, so the writes must keep the order of `toSave`.
    // With 5 records and 3 saved, the first 3 are split between `ready` and `withProblems`, and
    // the last 2 appear in neither.
    for (const InvoicePreviewRecord &record : toSave.first(saves.saved)) {
        if (record.invoice.ready())
            outcome.ready.append(record.invoice.draft);
        else
            ++outcome.withProblems;
    }
    co_return outcome;
}

QCoro::Task<SubmissionRunReport> submitAll(std::shared_ptr<SubmitDraftUseCase> useCase,
                                           std::shared_ptr<SubmissionTracker> tracker, QString environmentKey,
                                           ValidationContext context, QList<InvoiceDraft> drafts)
{
    auto send = useCase->submitMany(std::move(drafts), context, environmentKey);
    const BatchSubmitReport sent = co_await send;

    SubmissionRunReport report;
    // Submissions of unknown outcome have no authority id and are not followed.
    for (const LocalSubmission &submission : sent.submissions)
        if (submission.submissionId && !submission.submissionId->isEmpty() && tracker) {
            tracker->track(submission);
            ++report.tracked;
        }
    report.accepted = sent.accepted;
    report.rejected = sent.rejected;
    report.notSent = int(sent.issuesByInternalId.size());
    // `notSent` is the full count, while the id list stops at `shownIds`: were that 3, 8 unsent
    // drafts would give a count of 8 and three ids.
    for (const auto &[internalId, issues] : sent.issuesByInternalId) {
        if (report.notSentIds.size() == SubmissionRunReport::shownIds)
            break;
        report.notSentIds.append(internalId);
    }
    report.failure = sent.failure;
    // True as soon as one submission came back, even if `failure` is set too.
    report.submitted = !sent.submissions.isEmpty();
    co_return report;
}

} // namespace

InvoiceTransfer::InvoiceTransfer(Inputs inputs, const Clock &clock) : m_inputs(std::move(inputs)), m_clock(clock) {}

ValidationContext InvoiceTransfer::validationContext() const
{
    return contextOf(m_inputs, m_clock);
}

QCoro::Task<InvoiceImportCheck> InvoiceTransfer::read(CsvTable table) const
{
    // The coroutine gets its own copy of `m_inputs`; the clock goes by address.
    return readInvoiceFile(m_inputs, &m_clock, std::move(table));
}

QCoro::Task<InvoiceSaveOutcome> InvoiceTransfer::save(QList<InvoicePreviewRecord> toSave) const
{
    return saveAll(m_inputs.drafts, m_inputs.environmentKey, std::move(toSave));
}

// `drafts` counts the records in draft status, `ready` holds those without an error; issues of
// other severities don't hold a draft back. Of 10 records with 4 in draft status, one of them with
// an error, `drafts` is 4 and `ready` has 3.
ReadyDraftSelection InvoiceTransfer::selectReady(const QList<DraftRecord> &records) const
{
    const ValidationContext context = validationContext();
    const InvoiceCalculator calculator(m_inputs.codeTables);
    ReadyDraftSelection selection;
    for (const DraftRecord &record : records) {
        if (record.status != DraftStatus::draft)
            continue;
        ++selection.drafts;
        const QList<ValidationIssue> issues =
            InvoiceValidator::validate(record.draft, calculator.calculate(record.draft), context);
        const bool ready = std::none_of(issues.cbegin(), issues.cend(), [](const ValidationIssue &issue) {
            return issue.severity == IssueSeverity::error;
        });
        if (ready)
            selection.ready.append(record.draft);
    }
    return selection;
}

QCoro::Task<SubmissionRunReport> InvoiceTransfer::submit(QList<InvoiceDraft> drafts) const
{
    // The validation context is built once, at the call, and serves the whole batch.
    return submitAll(m_inputs.submitDraft, m_inputs.tracker, m_inputs.environmentKey, validationContext(),
                     std::move(drafts));
}

// Only an empty record list gives no file. If drafts were left out for lack of an internal id, the
// file is still returned and carries their count.
std::optional<InvoiceExportFile> InvoiceTransfer::exportAll(const QList<DraftRecord> &records,
                                                            CsvHeaders headers) const
{
    if (records.isEmpty())
        return std::nullopt;
    InvoiceCsvExport written = InvoiceCsv::write(records, headers);
    return InvoiceExportFile{u"invoices-"_s + csvStamp(m_clock), std::move(written.text), written.withoutInternalId};
}

QString InvoiceExportFile::leftOutNote(AppLanguage language) const
{
    if (withoutInternalId == 0)
        return {};
    return (language == AppLanguage::en ? u"Left out, without an internal id: "_s : u"لم تُصدَّر لأنها بلا رقم داخلي: "_s)
        + QString::number(withoutInternalId);
}

} // namespace ravlo
