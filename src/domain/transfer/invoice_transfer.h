#pragma once

#include "core/utils/clock.h"
#include "domain/entities/code_tables.h"
#include "domain/entities/settings.h"
#include "domain/repositories/draft_repository.h"
#include "domain/services/invoice_calculator.h"
#include "domain/services/invoice_validator.h"
#include "domain/transfer/invoice_csv.h"
#include "domain/usecases/submission_tracker.h"
#include "domain/usecases/submit_draft.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace ravlo {

// What one preview item of an invoice import shows.
struct InvoicePreviewRecord
{
    ImportedInvoice invoice; // its problems include the validator's
    Decimal total;           // calculated
    bool skipped = false;    // its internal id is stored already
};

struct InvoiceImportCheck
{
    QList<InvoicePreviewRecord> records; // in file order, duplicates included
    QList<CsvProblem> fileProblems;
    QList<InvoicePreviewRecord> toSave; // the records that are not duplicates, in file order
};

// The drafts an import saved: one after another, stopping at the first failure.
struct InvoiceSaveOutcome
{
    int saved = 0;
    QList<InvoiceDraft> ready; // of the saved drafts, those whose problems are all warnings
    int withProblems = 0;      // saved drafts that are not ready
    std::exception_ptr failure; // what stopped the saving
};

// The drafts of the list in draft status, and which of them may be sent.
struct ReadyDraftSelection
{
    int drafts = 0;
    QList<InvoiceDraft> ready;
    int withProblems() const { return drafts - int(ready.size()); }
};

// What a submission run reports.
struct SubmissionRunReport
{
    static constexpr int shownIds = 10;

    int accepted = 0;
    int rejected = 0;
    int notSent = 0;            // drafts refused because a rule fails
    QStringList notSentIds;     // the first `shownIds` of their internal ids
    std::shared_ptr<const Failure> failure; // what stopped the run
    bool submitted = false;     // at least one local submission was made
    int tracked = 0;            // submissions handed to the tracker
};

struct InvoiceExportFile
{
    QString baseName; // "invoices-" and the time stamp, without ".csv"
    QString text;
    int withoutInternalId = 0; // drafts left out

    // What the export's message adds about the drafts left out; empty when none was.
    QString leftOutNote(AppLanguage language) const;
};

// The invoice import, export and ready-draft submission, step by step between their dialogs.
class InvoiceTransfer
{
public:
    struct Inputs
    {
        QString environmentKey;
        std::optional<AppSettings> settings; // none while not loaded
        IssuerProfile profile;
        CodeTables codeTables;
        std::shared_ptr<DraftRepository> drafts;
        bool signerAvailable = false;
        std::shared_ptr<SubmitDraftUseCase> submitDraft;
        std::shared_ptr<SubmissionTracker> tracker;
    };

    explicit InvoiceTransfer(Inputs inputs, const Clock &clock = Clock::system());

    ValidationContext validationContext() const;
    // The stored internal ids, the read and one validation of each invoice that is not a duplicate.
    QCoro::Task<InvoiceImportCheck> read(CsvTable table) const;
    // Saves the records in order; a failure stops the saving and is in the outcome.
    QCoro::Task<InvoiceSaveOutcome> save(QList<InvoicePreviewRecord> toSave) const;
    // Over the environment's drafts list, in its order.
    ReadyDraftSelection selectReady(const QList<DraftRecord> &records) const;
    // Sends the drafts and tracks every submission the authority gave an id. Failures thrown by the
    // use case pass on.
    QCoro::Task<SubmissionRunReport> submit(QList<InvoiceDraft> drafts) const;
    // None for an empty list.
    std::optional<InvoiceExportFile> exportAll(const QList<DraftRecord> &records, CsvHeaders headers) const;

private:
    Inputs m_inputs;
    const Clock &m_clock;
};

} // namespace ravlo
