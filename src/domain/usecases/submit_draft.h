#pragma once

#include "core/errors/failure.h"
#include "core/errors/validation_issue.h"
#include "core/json/json_schema.h"
#include "core/json/json_value.h"
#include "core/utils/clock.h"
#include "domain/entities/calculated_invoice.h"
#include "domain/entities/invoice_draft.h"
#include "domain/entities/submission.h"
#include "domain/repositories/document_type_repository.h"
#include "domain/repositories/draft_claims.h"
#include "domain/repositories/draft_repository.h"
#include "domain/repositories/notification_repository.h"
#include "domain/repositories/submission_repository.h"
#include "domain/services/document_signer.h"
#include "domain/services/eta_document_builder.h"
#include "domain/services/invoice_calculator.h"
#include "domain/services/invoice_validator.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ravlo {

// What sending one draft recorded and what the authority answered.
struct SubmitDraftOutcome
{
    LocalSubmission submission;
    SubmissionResult result;
};

// The outcome of sending several drafts, or of one batch of them.
struct BatchSubmitReport
{
    QList<LocalSubmission> submissions; // in sending order, also those of unknown outcome
    int accepted = 0;
    int rejected = 0; // sent but not accepted, or missing from the answer
    // Drafts that preparation refused, by trimmed internal id, in the order first met.
    QList<std::pair<QString, QList<ValidationIssue>>> issuesByInternalId;
    // Drafts not sent because they were sent, are being sent or may have reached the authority
    // already, by trimmed internal id.
    QStringList leftOut;
    std::shared_ptr<const Failure> failure; // what stopped sending

    // The issues recorded for `internalId`, or none.
    const QList<ValidationIssue> *issuesOf(const QString &internalId) const;
    // Replaces the list of `internalId` where it stands, or appends it.
    void setIssues(const QString &internalId, QList<ValidationIssue> issues);

    // The left's submissions then the right's, summed counts, the issues merged (the right's list
    // wins at the left's position), the drafts left out of both, and the left's failure before the
    // right's.
    friend BatchSubmitReport operator+(BatchSubmitReport left, const BatchSubmitReport &right);
};

// Calculates, checks, signs and sends invoice drafts, and records what became of them: the
// draft's status, a local submission and a local notification. Holds its collaborators and a
// cache of compiled schemas; serves one call after another on the UI thread.
class SubmitDraftUseCase
{
public:
    using Progress = std::function<void(int done, int total)>;

    static constexpr int maxBatchDocuments = 50;
    static constexpr qsizetype maxBatchBytes = 5 * 1024 * 1024;

    // The validator and the builder are stateless; they are taken to keep the collaborators in
    // the order the container passes them.
    SubmitDraftUseCase(InvoiceCalculator calculator, const InvoiceValidator &validator,
                       const EtaDocumentBuilder &builder, std::shared_ptr<DocumentSigner> signer,
                       std::shared_ptr<SubmissionRepository> submissions, std::shared_ptr<DraftRepository> drafts,
                       std::shared_ptr<DocumentTypeRepository> documentTypes,
                       std::shared_ptr<NotificationRepository> notifications, std::shared_ptr<DraftClaims> claims,
                       const Clock &clock = Clock::system());

    // The document (signatures included) and its calculation. Writes nothing. DraftInvalidFailure
    // for validation errors or schema issues, SigningFailure when the document cannot be signed;
    // failures of the schema store and of the signer pass on.
    QCoro::Task<std::pair<JsonObject, CalculatedInvoice>> prepare(InvoiceDraft draft, ValidationContext context);

    // Sends one draft. Records the outcome and passes every failure on after recording it.
    QCoro::Task<SubmitDraftOutcome> call(InvoiceDraft draft, ValidationContext context, QString environmentKey);

    // Sends the drafts in batches; refusals of preparation, reservation and sending are in the
    // report. A PIN prompt the user cancelled ends it before anything is sent, with that failure
    // in the report. Other errors pass on.
    QCoro::Task<BatchSubmitReport> submitMany(QList<InvoiceDraft> drafts, ValidationContext context,
                                              QString environmentKey, Progress onPrepared = {},
                                              Progress onSending = {});

    // Whether a failure of sending leaves it open whether the authority got the documents.
    static bool isAmbiguous(const Failure &failure);

    // The drafts some use case of this process is sending now, from their save until their
    // outcome is recorded; the others still `submitting` were interrupted.
    static QStringList draftsInFlight();
    // The last error of a draft whose sending was interrupted.
    static const QString interruptedMessage;

private:
    struct Prepared
    {
        InvoiceDraft draft;
        JsonObject document;
        CalculatedInvoice calculation;
        QByteArray json; // EtaJsonWriter's text of the document: measured, and sent as it is
    };
    struct CachedSchema
    {
        QString text;
        CompiledSchema compiled;
        std::optional<bool> requiresSignatures;
    };
    using Batch = QList<Prepared>;

    QCoro::Task<Prepared> prepareOne(InvoiceDraft draft, ValidationContext context);
    QCoro::Task<std::shared_ptr<const CachedSchema>> schemaFor(const InvoiceDraft &draft);
    // `carried`: the statuses the drafts had before an outer batch marked them submitting.
    QCoro::Task<BatchSubmitReport> submitBatch(Batch batch, QString environmentKey, QList<DraftStatus> carried = {});
    // Saves the drafts with their totals and marks them submitting; the statuses they had before.
    QCoro::Task<QList<DraftStatus>> saveForSending(QList<Prepared> prepared, QString environmentKey);
    // After a busy refusal: the busy drafts still submitting go back to where they were.
    QCoro::Task<> restoreBusy(QList<std::pair<QString, DraftStatus>> busy, QString message);
    QCoro::Task<LocalSubmission> saveUnknown(QList<LocalSubmissionDocument> documents, QString environmentKey,
                                             QString message);

    InvoiceCalculator m_calculator;
    std::shared_ptr<DocumentSigner> m_signer;
    std::shared_ptr<SubmissionRepository> m_submissions;
    std::shared_ptr<DraftRepository> m_drafts;
    std::shared_ptr<DocumentTypeRepository> m_documentTypes;
    std::shared_ptr<NotificationRepository> m_notifications;
    std::shared_ptr<DraftClaims> m_claims;
    const Clock &m_clock;
    QHash<QString, std::shared_ptr<const CachedSchema>> m_schemas; // by type code and version
};

} // namespace ravlo
