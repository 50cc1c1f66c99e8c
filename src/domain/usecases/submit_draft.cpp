/*
 * Turns invoice drafts into authority documents, sends them one at a time or in batches, and
 * records what became of them. Preparation calculates, validates, builds, checks against the
 * stored schema and signs, before any status is written. Sending then follows a fixed order: mark
 * the drafts in flight, save them as submitting, claim them, send the request, and write the
 * answer to the drafts, a local submission and a notification. A process-wide set of draft ids
 * links the single and batch paths, so that neither sends a draft the other is sending. Failures
 * that leave the outcome open are recorded as unknown instead of returning the draft for another
 * try.
 */
#include "domain/usecases/submit_draft.h"

#include "core/json/eta_json_writer.h"
#include "core/logging/logger.h"
#include "domain/entities/app_notification.h"
#include "domain/services/canonical_serializer.h"
#include "domain/services/schema_hints.h"

#include <QSet>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &submitDraftLog()
{
    return Logger::get(u"SubmitDraft");
}

const QString kUnsignedMessage = u"Version 1.0 documents must be signed and no signer is configured."_s;

// The failure inside `error`, kept alive with it; `error` must hold a Failure.
std::shared_ptr<const Failure> shareFailure(const std::exception_ptr &error)
{
    // Rethrowing is the way to reach the object inside an exception_ptr. An exception of another
    // type than Failure passes out of this function.
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        // Aliasing constructor: the result owns a copy of the exception_ptr but points at the
        // Failure inside it. The object keeps its dynamic type, which isAmbiguous and the
        // DraftBusyFailure cast in submitBatch depend on; copying it as a plain Failure would
        // slice that away.
        return std::shared_ptr<const Failure>(std::make_shared<std::exception_ptr>(error), &failure);
    }
}

// The trimmed id is the key for duplicates, issues and matching the answer, so "A1" and " A1 "
// count as the same document. Code that looks up by key must trim the other side too.
QString keyOf(const InvoiceDraft &draft)
{
    return draft.internalId.trimmed();
}

// An entry without an id matches whatever the key is. That suits call(), which sends one document,
// so the entry can mean no other; submitBatch must not use it, and skips such entries instead.
bool matches(const std::optional<QString> &entryId, const QString &key)
{
    return !entryId || entryId->trimmed() == key;
}

// "A1, A2, A3 … (+2)": at most three ids, then the count of the others.
QString batchTitle(const QStringList &keys)
{
    if (keys.size() <= 3)
        return keys.join(u", "_s);
    // With four keys the first three are joined and 4 - 3 = 1 gives "(+1)"; up to three keys are
    // listed without a count.
    return keys.mid(0, 3).join(u", "_s) + u" \u2026 (+"_s + QString::number(keys.size() - 3) + u')';
}

// Fills what both sending paths share. Body, document uuid and submission id are left for the
// caller to set from the answer.
AppNotification localNotification(NotificationKind kind, QString title, const Clock &clock)
{
    AppNotification n;
    n.id = newLocalId();
    n.source = NotificationSource::local;
    n.kind = kind;
    n.title = std::move(title);
    n.createdAt = clock.nowUtc();
    return n;
}

// Stands for a document whose request got no usable answer: uuid, long id and error stay empty,
// and the draft id is kept so that the record can be traced back to its draft.
LocalSubmissionDocument unknownDocument(const InvoiceDraft &draft)
{
    return LocalSubmissionDocument{keyOf(draft), LocalDocumentState::unknown, std::nullopt, std::nullopt, draft.id,
                                   std::nullopt};
}

// One set for the whole process, shared by all instances of the use case. It has no lock, so it
// must stay on one thread; the coroutines interleave there only where they suspend.
QSet<QString> &inFlight()
{
    static QSet<QString> ids;
    return ids;
}

// Marks drafts as being sent for as long as it lives (UI thread only).
class InFlight
{
public:
    explicit InFlight(QStringList ids) : m_ids(std::move(ids))
    {
        for (const QString &id : m_ids)
            inFlight().insert(id);
    }
    // Runs when the owning coroutine returns or throws, so an early exit cannot leave a draft
    // marked as being sent.
    ~InFlight()
    {
        for (const QString &id : m_ids)
            inFlight().remove(id);
    }
    // A copy would unmark the ids when the first of the two objects is destroyed, while the other
    // still counts on them.
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

private:
    QStringList m_ids;
};

} // namespace

const QString SubmitDraftUseCase::interruptedMessage = u"Sending was interrupted; the outcome is unknown."_s;

// A snapshot in no particular order, since it comes from a QSet; later changes to the set do not
// show in it.
QStringList SubmitDraftUseCase::draftsInFlight()
{
    return QStringList(inFlight().cbegin(), inFlight().cend());
}

// The id is compared as given, while submitMany stores trimmed ids, so pass a trimmed one. The
// pointer leads into the report's own list and must not be kept across setIssues or the end of the
// report. Null means that no issues were recorded, not that the draft was accepted.
const QList<ValidationIssue> *BatchSubmitReport::issuesOf(const QString &internalId) const
{
    for (const auto &[key, issues] : issuesByInternalId) {
        if (key == internalId)
            return &issues;
    }
    return nullptr;
}

// Replaces the issues of a known id instead of adding to them, which keeps one entry per id and
// lets issuesOf stop at the first match.
void BatchSubmitReport::setIssues(const QString &internalId, QList<ValidationIssue> issues)
{
    for (auto &[key, existing] : issuesByInternalId) {
        if (key == internalId) {
            existing = std::move(issues);
            return;
        }
    }
    issuesByInternalId.append({internalId, std::move(issues)});
}

// Joins the reports of consecutive sends, the earlier one on the left. Counts add up (3 accepted
// and 2 accepted give 5), the right side's issues replace the left's for the same id, and the
// first failure is kept.
BatchSubmitReport operator+(BatchSubmitReport left, const BatchSubmitReport &right)
{
    left.submissions += right.submissions;
    left.accepted += right.accepted;
    left.rejected += right.rejected;
    for (const auto &[key, issues] : right.issuesByInternalId)
        left.setIssues(key, issues);
    left.leftOut += right.leftOut;
    if (!left.failure)
        left.failure = right.failure;
    return left;
}

// The validator and the document builder are not stored, because their functions are called
// statically.
SubmitDraftUseCase::SubmitDraftUseCase(InvoiceCalculator calculator, const InvoiceValidator &,
                                       const EtaDocumentBuilder &, std::shared_ptr<DocumentSigner> signer,
                                       std::shared_ptr<SubmissionRepository> submissions,
                                       std::shared_ptr<DraftRepository> drafts,
                                       std::shared_ptr<DocumentTypeRepository> documentTypes,
                                       std::shared_ptr<NotificationRepository> notifications,
                                       std::shared_ptr<DraftClaims> claims, const Clock &clock)
    : m_calculator(std::move(calculator)), m_signer(std::move(signer)), m_submissions(std::move(submissions)),
      m_drafts(std::move(drafts)), m_documentTypes(std::move(documentTypes)),
      m_notifications(std::move(notifications)), m_claims(std::move(claims)), m_clock(clock)
{
}

// Decides whether a failed request may still have reached the authority. True makes the callers
// set the drafts to unknown and store a local submission; false puts them back to draft, ready to
// be sent again. The casts come first, so a network failure other than a timeout returns false
// here without its kind being looked at. Answering false for an open outcome would invite sending
// a document twice.
bool SubmitDraftUseCase::isAmbiguous(const Failure &failure)
{
    if (const auto *network = dynamic_cast<const NetworkFailure *>(&failure))
        return network->problem() == NetworkProblem::timeout;
    if (const auto *cloud = dynamic_cast<const CloudSigningFailure *>(&failure))
        return cloud->problem() == CloudSigningProblem::outcomeUnknown;
    // A duplicate means that the same documents reached the authority a moment ago.
    return failure.kind() == Failure::Kind::server || failure.kind() == Failure::Kind::duplicateSubmission;
}

// Gives null when no schema is stored for the type and version; prepareOne then skips the schema
// check.
QCoro::Task<std::shared_ptr<const SubmitDraftUseCase::CachedSchema>>
SubmitDraftUseCase::schemaFor(const InvoiceDraft &draft)
{
    const QString type = code(draft.documentType);
    auto reading = m_documentTypes->cachedSchema(type, draft.documentVersion);
    const std::optional<DocumentTypeSchema> stored = co_await reading;
    if (!stored)
        co_return std::shared_ptr<const CachedSchema>();
    const QString key = type + u'/' + draft.documentVersion;
    const auto found = m_schemas.constFind(key);
    // The whole schema text is compared, so a schema that changed in storage is compiled again and
    // replaces the entry under the same key. A coroutine still using the old one keeps it alive
    // through its shared pointer.
    if (found != m_schemas.constEnd() && (*found)->text == stored->schemaJson)
        co_return *found;
    auto compiled = std::make_shared<const CachedSchema>(CachedSchema{
        stored->schemaJson, CompiledSchema::compile(stored->schemaJson),
        SchemaHints::requiresSignatures(stored->schemaJson)});
    m_schemas.insert(key, compiled);
    co_return compiled;
}

QCoro::Task<SubmitDraftUseCase::Prepared> SubmitDraftUseCase::prepareOne(InvoiceDraft draft,
                                                                          ValidationContext context)
{
    CalculatedInvoice calculation = m_calculator.calculate(draft);
    QList<ValidationIssue> errors = InvoiceValidator::validate(draft, calculation, context);
    // Only errors stop a draft; issues of lower severity are dropped here and do not reach the
    // caller.
    errors.removeIf([](const ValidationIssue &issue) { return issue.severity != IssueSeverity::error; });
    if (!errors.isEmpty())
        throw DraftInvalidFailure(std::move(errors));

    auto reading = schemaFor(draft);
    const std::shared_ptr<const CachedSchema> schema = co_await reading;

    JsonObject document = EtaDocumentBuilder::build(draft, calculation);
    QByteArray json = EtaJsonWriter::encode(document);
    // The check sees the document before signatures are added, so a draft that breaks the schema
    // fails without the signer being asked, and so without a PIN prompt.
    if (schema) {
        const std::vector<ValidationIssue> issues =
            SchemaDocumentValidator(schema->compiled).validate(QString::fromUtf8(json), draft);
        if (!issues.empty())
            throw DraftInvalidFailure(QList<ValidationIssue>(issues.begin(), issues.end()));
    }

    QList<DocumentSignature> signatures;
    if (draft.documentVersion == u"0.9"_s) {
        // Three answers are possible: the schema requires signatures, does not, or does not tell.
        // Without a schema, or when it does not tell, value_or(true) adds the placeholder; only an
        // explicit false sends a 0.9 document unsigned.
        const std::optional<bool> required = schema ? schema->requiresSignatures : std::nullopt;
        if (required.value_or(true))
            signatures.append(DocumentSignature{u"I"_s, u"ANY"_s});
    } else {
        if (!m_signer->isAvailable())
            throw SigningFailure(SigningProblem::notConfigured, kUnsignedMessage);
        // The signature covers the canonical form of the document without signatures, so the
        // content must not change between here and the rebuild below.
        auto signing = m_signer->sign(CanonicalSerializer::serializeDocumentUtf8(document), draft.issuer.id.trimmed());
        signatures = co_await signing;
    }
    if (!signatures.isEmpty()) {
        // Rebuilt from the same draft and calculation, so that the signed content stays the same
        // and only the signatures are added. The JSON must be encoded again because these bytes
        // are what is sent and what submitMany measures.
        document = EtaDocumentBuilder::build(draft, calculation, signatures);
        json = EtaJsonWriter::encode(document);
    }
    co_return Prepared{std::move(draft), std::move(document), std::move(calculation), std::move(json)};
}

// Runs the same steps as a real submission, signing included, but saves and sends nothing.
QCoro::Task<std::pair<JsonObject, CalculatedInvoice>> SubmitDraftUseCase::prepare(InvoiceDraft draft,
                                                                                   ValidationContext context)
{
    auto preparing = prepareOne(std::move(draft), std::move(context));
    Prepared prepared = co_await preparing;
    co_return std::pair{std::move(prepared.document), std::move(prepared.calculation)};
}

// Returns the statuses the drafts had before, which callers read by position in the order of
// `prepared`. They are needed after a busy refusal, when a draft goes back to where it was. A
// draft with no stored status counts as a plain draft.
QCoro::Task<QList<DraftStatus>> SubmitDraftUseCase::saveForSending(QList<Prepared> prepared,
                                                                    QString environmentKey)
{
    QList<DraftToSave> drafts;
    drafts.reserve(prepared.size());
    for (const Prepared &p : prepared)
        drafts.append(DraftToSave{p.draft, p.calculation.totalAmount.toString()});
    // One write for the whole batch: it is on disk before the reservation and the request.
    auto saving = m_drafts->saveWithStatus(std::move(environmentKey), std::move(drafts), DraftStatus::submitting);
    const QList<std::optional<DraftStatus>> stored = co_await saving;
    QList<DraftStatus> before;
    before.reserve(stored.size());
    for (const std::optional<DraftStatus> &status : stored)
        before.append(status.value_or(DraftStatus::draft));
    co_return before;
}

// Gives busy drafts back their earlier status, such as rejected, instead of a plain draft. The
// record is read again first, because it may have changed since it was saved as submitting.
QCoro::Task<> SubmitDraftUseCase::restoreBusy(QList<std::pair<QString, DraftStatus>> busy, QString message)
{
    for (const auto &[id, previous] : busy) {
        auto finding = m_drafts->find(id);
        const std::optional<DraftRecord> now = co_await finding;
        // A draft the reservation changed belongs to what the other device did.
        if (now && now->status == DraftStatus::submitting) {
            auto step = m_drafts->updateStatus(id, previous, {.lastError = message});
            co_await step;
        }
    }
}

// Records a send whose outcome is open. There is no authority id to store, so the record gets a
// local id and the failure message becomes its tracking error.
QCoro::Task<LocalSubmission> SubmitDraftUseCase::saveUnknown(QList<LocalSubmissionDocument> documents,
                                                             QString environmentKey, QString message)
{
    LocalSubmission submission;
    submission.id = newLocalId();
    submission.environmentKey = std::move(environmentKey);
    submission.submittedAt = m_clock.nowUtc();
    submission.overallStatus = SubmissionStatus::unknown;
    submission.documents = std::move(documents);
    submission.trackingError = std::move(message);
    {
        auto step = m_submissions->saveLocal(submission);
        co_await step;
    }
    co_return submission;
}

QCoro::Task<SubmitDraftOutcome> SubmitDraftUseCase::call(InvoiceDraft draft, ValidationContext context,
                                                         QString environmentKey)
{
    auto preparing = prepareOne(std::move(draft), std::move(context));
    const Prepared prepared = co_await preparing;
    const InvoiceDraft &sent = prepared.draft;
    const QString key = keyOf(sent);
    const QByteArray body = EtaDocumentBuilder::wrapSubmission({prepared.json});

    // A batch is sending this draft now: it is not sent twice.
    if (inFlight().contains(sent.id))
        throw DraftBusyFailure(u"Being sent already"_s, {sent.id});
    // Nothing suspends between the check above and this mark, so no other coroutine can take the
    // draft in between. A co_await placed here would open that gap. The check comes after
    // preparation because that may suspend for long, during signing for example.
    const InFlight sending({sent.id});
    auto saving = saveForSending({prepared}, environmentKey);
    const QList<DraftStatus> statuses = co_await saving;
    const DraftStatus before = statuses.value(0, DraftStatus::draft);

    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the draft's status has to be written before it is thrown on.
    std::exception_ptr refused;
    try {
        auto claiming = m_claims->claim(environmentKey, {sent.id});
        co_await claiming;
    } catch (const Failure &) {
        refused = std::current_exception();
    }
    if (refused) {
        const std::shared_ptr<const Failure> failure = shareFailure(refused);
        // A busy refusal means that the draft is taken elsewhere, so its previous status returns.
        // After another refusal nothing was sent, and the draft becomes editable again with the
        // message as its last error.
        if (failure->kind() == Failure::Kind::draftBusy) {
            const QList<std::pair<QString, DraftStatus>> busy{{sent.id, before}};
            {
                auto step = restoreBusy(busy, failure->message());
                co_await step;
            }
        } else {
            {
                auto step = m_drafts->updateStatus(sent.id, DraftStatus::draft, {.lastError = failure->message()});
                co_await step;
            }
        }
        std::rethrow_exception(refused);
    }

    std::optional<SubmissionResult> answer;
    std::exception_ptr failed;
    try {
        auto submitting = m_submissions->submit(body);
        answer = co_await submitting;
    } catch (const Failure &) {
        failed = std::current_exception();
    }
    if (failed) {
        const std::shared_ptr<const Failure> failure = shareFailure(failed);
        const bool ambiguous = isAmbiguous(*failure);
        submitDraftLog().warning(u"Submission of "_s + key + u" failed ("_s
                      + (ambiguous ? u"outcome unknown"_s : u"not submitted"_s) + u"): "_s + failure->toString());
        {
            auto step = m_drafts->updateStatus(sent.id, ambiguous ? DraftStatus::unknown : DraftStatus::draft,
                                               {.lastError = failure->message()});
            co_await step;
        }
        if (ambiguous) {
            const QList<LocalSubmissionDocument> documents{unknownDocument(sent)};
            {
                auto step = saveUnknown(documents, environmentKey, failure->message());
                co_await step;
            }
        }
        // Thrown after the records are written, so a caller that sees the failure finds the draft
        // already as draft or unknown.
        std::rethrow_exception(failed);
    }

    const SubmissionResult &result = *answer;
    const auto acceptedIt = std::find_if(result.accepted.begin(), result.accepted.end(),
                                         [&key](const AcceptedDocument &d) { return matches(d.internalId, key); });
    const auto rejectedIt = std::find_if(result.rejected.begin(), result.rejected.end(),
                                         [&key](const RejectedDocument &d) { return matches(d.internalId, key); });
    // The accepted entry alone decides the state. A document found in neither list is recorded as
    // not accepted, with no error text.
    const AcceptedDocument *accepted = acceptedIt == result.accepted.end() ? nullptr : &*acceptedIt;
    const std::optional<EtaErrorInfo> error =
        rejectedIt == result.rejected.end() ? std::nullopt : rejectedIt->error;
    const std::optional<QString> errorText = error ? std::optional(error->toString()) : std::nullopt;

    LocalSubmission submission;
    // The local record needs an id even when the authority gave none. `submissionId` stays empty
    // in that case, which is how the tracker knows that there is nothing to poll.
    submission.id = result.submissionId.value_or(newLocalId());
    submission.submissionId = result.submissionId;
    submission.environmentKey = environmentKey;
    submission.submittedAt = m_clock.nowUtc();
    submission.overallStatus = accepted ? SubmissionStatus::inProgress : SubmissionStatus::invalid;
    submission.documents = {LocalSubmissionDocument{
        key, accepted ? LocalDocumentState::submitted : LocalDocumentState::notAccepted,
        accepted ? std::optional(accepted->uuid) : std::nullopt, accepted ? accepted->longId : std::nullopt, sent.id,
        error}};
    {
        auto step = m_submissions->saveLocal(submission);
        co_await step;
    }

    const std::optional<QString> uuid = accepted ? std::optional(accepted->uuid) : std::nullopt;
    {
        auto step = m_drafts->updateStatus(sent.id, accepted ? DraftStatus::submitted : DraftStatus::rejected,
                                           {result.submissionId, uuid, errorText});
        co_await step;
    }

    AppNotification notification = localNotification(
        accepted ? NotificationKind::submissionAccepted : NotificationKind::submissionRejected, key, m_clock);
    notification.body = error ? error->message : std::nullopt;
    notification.documentUuid = uuid;
    notification.submissionId = result.submissionId;
    {
        auto step = m_notifications->add(environmentKey, notification);
        co_await step;
    }

    co_return SubmitDraftOutcome{std::move(submission), result};
}

QCoro::Task<BatchSubmitReport> SubmitDraftUseCase::submitMany(QList<InvoiceDraft> drafts, ValidationContext context,
                                                              QString environmentKey, Progress onPrepared,
                                                              Progress onSending)
{
    BatchSubmitReport report;
    QList<Prepared> prepared;
    QSet<QString> taken;
    const int total = int(drafts.size());
    for (int i = 0; i < total; ++i) {
        const QString key = keyOf(drafts[i]);
        // The first draft with an id keeps its place, and later ones are reported as duplicates.
        // This must hold because submitBatch finds each document's answer by this key.
        if (taken.contains(key)) {
            report.setIssues(key, {ValidationIssue{u"internalId"_s, IssueCode::duplicateInternalId,
                                                   IssueSeverity::error, {}}});
        } else {
            taken.insert(key);
            // Invalid drafts and signing problems become issues of the one draft, and the others
            // go on. Other failures leave submitMany here, before a request is sent.
            try {
                auto preparing = prepareOne(drafts[i], context);
                prepared.append(co_await preparing);
            } catch (const DraftInvalidFailure &failure) {
                report.setIssues(key, failure.issues());
            } catch (const SigningFailure &failure) {
                // The user cancelled the PIN prompt: every further draft would ask again.
                if (failure.problem() == SigningProblem::pinRequired)
                    report.failure = shareFailure(std::current_exception());
                else
                    report.setIssues(key, {ValidationIssue{u"documentVersion"_s, IssueCode::signingUnavailable,
                                                           IssueSeverity::error, {{u"message"_s, failure.message()}}}});
            }
            // A cancelled PIN ends the run before sending starts, so even drafts prepared earlier
            // in the loop are not sent.
            if (report.failure)
                co_return report;
        }
        // Duplicates and failed drafts count as well, so the progress reaches `total`.
        if (onPrepared)
            onPrepared(i + 1, total);
    }

    QList<Batch> batches;
    qsizetype batchBytes = 0;
    for (Prepared &p : prepared) {
        const qsizetype size = p.json.size();
        // Starts a new batch when the last one is full by count or the next document would exceed
        // the byte limit. If the limit were 100, sizes 60, 30 and 20 would give 60 + 30 = 90 in
        // one batch and 20 in the next, since 90 + 20 = 110. A document above the limit still gets
        // a batch of its own. The sum covers the documents alone, not the text that wraps them.
        if (batches.isEmpty() || batches.last().size() >= maxBatchDocuments
            || (!batches.last().isEmpty() && batchBytes + size > maxBatchBytes)) {
            batches.append(Batch());
            batchBytes = 0;
        }
        batches.last().append(std::move(p));
        batchBytes += size;
    }

    const int count = int(batches.size());
    for (int i = 0; i < count; ++i) {
        if (onSending)
            onSending(i + 1, count);
        auto sending = submitBatch(std::move(batches[i]), environmentKey);
        report = report + co_await sending;
        // Later batches have not been saved as submitting yet, so stopping here leaves their
        // stored drafts as they were. Results of the earlier batches stay in the report.
        if (report.failure)
            break;
    }
    co_return report;
}

// Sends one batch and calls itself for the halves when the authority finds it too large. `carried`
// holds the statuses from before the first save, in batch order; leaving it empty marks a batch
// that has not been split.
QCoro::Task<BatchSubmitReport> SubmitDraftUseCase::submitBatch(Batch batch, QString environmentKey,
                                                               QList<DraftStatus> carried)
{
    const bool halved = !carried.isEmpty();
    QStringList leftOut;
    // A draft is never sent twice: one that another call is sending now (the editor, say) stays
    // out, and so, below, does one that was sent since it was prepared. The halves of a split batch
    // were checked with it.
    if (!halved) {
        batch.removeIf([&leftOut](const Prepared &p) {
            const bool busy = inFlight().contains(p.draft.id);
            if (busy)
                leftOut.append(keyOf(p.draft));
            return busy;
        });
    }
    QStringList ids;
    for (const Prepared &p : batch)
        ids.append(p.draft.id);
    // Marked before the first suspension below, so another call cannot start on these drafts while
    // their records are read.
    const InFlight sending(ids);
    // A half must skip this check: its drafts were saved as submitting by the batch it came from
    // and would all be left out.
    if (!halved) {
        Batch kept;
        for (Prepared &p : batch) {
            auto finding = m_drafts->find(p.draft.id);
            const std::optional<DraftRecord> stored = co_await finding;
            if (stored && (stored->status == DraftStatus::submitting || stored->status == DraftStatus::submitted
                           || stored->status == DraftStatus::unknown)) {
                leftOut.append(keyOf(p.draft));
                continue;
            }
            kept.append(std::move(p));
        }
        batch = std::move(kept);
        // `ids`, `batch` and `before` are matched by position further down, so the ids are built
        // again after drafts were left out.
        ids.clear();
        for (const Prepared &p : batch)
            ids.append(p.draft.id);
    }
    if (!leftOut.isEmpty())
        submitDraftLog().info(u"Left out, sent or being sent already: "_s + leftOut.join(u", "_s));
    if (batch.isEmpty()) {
        BatchSubmitReport report;
        report.leftOut = leftOut;
        co_return report;
    }
    auto saving = saveForSending(batch, environmentKey);
    QList<DraftStatus> before = co_await saving;
    // For a half, the save above reports submitting as the earlier status. The carried values are
    // the real ones.
    if (!carried.isEmpty())
        before = std::move(carried);

    std::exception_ptr refused;
    try {
        auto claiming = m_claims->claim(environmentKey, ids);
        co_await claiming;
    } catch (const Failure &) {
        refused = std::current_exception();
    }
    if (refused) {
        BatchSubmitReport report;
        report.leftOut = leftOut;
        report.failure = shareFailure(refused);
        const auto *busy = dynamic_cast<const DraftBusyFailure *>(report.failure.get());
        // After a busy refusal the others were simply not sent.
        const std::optional<QString> lastError =
            busy ? std::nullopt : std::optional(report.failure->message());
        QList<std::pair<QString, DraftStatus>> busyDrafts;
        QList<DraftStatusChange> backToDraft;
        // With ids a, b, c and a refusal that names b, b gets before[1] back, while a and c return
        // to draft without an error. When the refusal is not about busy drafts, all three return
        // to draft with its message.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (busy && busy->draftIds().contains(ids[i]))
                busyDrafts.append({ids[i], before.value(i, DraftStatus::draft)});
            else
                backToDraft.append({ids[i], DraftStatus::draft, {.lastError = lastError}});
        }
        {
            auto step = m_drafts->updateStatuses(std::move(backToDraft));
            co_await step;
        }
        if (busy) {
            auto step = restoreBusy(busyDrafts, busy->message());
            co_await step;
        }
        co_return report;
    }

    QList<QByteArray> texts;
    texts.reserve(batch.size());
    for (const Prepared &p : batch)
        texts.append(p.json);
    std::optional<SubmissionResult> answer;
    std::exception_ptr failed;
    try {
        auto submitting = m_submissions->submit(EtaDocumentBuilder::wrapSubmission(texts));
        answer = co_await submitting;
    } catch (const Failure &) {
        failed = std::current_exception();
    }

    if (failed) {
        BatchSubmitReport report;
        report.leftOut = leftOut;
        report.failure = shareFailure(failed);
        const Failure &failure = *report.failure;
        // A batch of 5 splits at 5 / 2 = 2 into 2 and 3 documents, and `before` is cut at the same
        // place. Halves can split again; a single document that is too large takes the ordinary
        // failure path below, which ends the recursion.
        if (failure.code() == u"MaximumSizeExceeded"_s && batch.size() > 1) {
            const qsizetype half = batch.size() / 2;
            Batch second = batch.mid(half);
            batch.resize(half);
            auto sendingFirst = submitBatch(std::move(batch), environmentKey, before.mid(0, half));
            BatchSubmitReport first = co_await sendingFirst;
            // The halves do not know what was left out before the split, so it is added to the
            // first report once.
            first.leftOut = leftOut + first.leftOut;
            if (!first.failure) {
                auto sendingSecond = submitBatch(std::move(second), environmentKey, before.mid(half));
                co_return first + co_await sendingSecond;
            }
            // The second half was not sent, but its drafts are still stored as submitting from the
            // save of the whole batch. Without this step they would look as if they were on their
            // way.
            QList<DraftStatusChange> unsent;
            for (const Prepared &p : second)
                unsent.append({p.draft.id, DraftStatus::draft});
            {
                auto step = m_drafts->updateStatuses(std::move(unsent));
                co_await step;
            }
            co_return first;
        }

        const bool ambiguous = isAmbiguous(failure);
        submitDraftLog().warning(u"Submission of "_s + QString::number(batch.size()) + u" documents failed ("_s
                      + (ambiguous ? u"outcome unknown"_s : u"not submitted"_s) + u"): "_s + failure.toString());
        // One record is written for the whole batch, since it went out as one request. It is
        // stored only when the outcome is open; otherwise the status changes are enough.
        QList<LocalSubmissionDocument> documents;
        QList<DraftStatusChange> changes;
        for (const Prepared &p : batch) {
            changes.append({p.draft.id, ambiguous ? DraftStatus::unknown : DraftStatus::draft,
                            {.lastError = failure.message()}});
            documents.append(unknownDocument(p.draft));
        }
        {
            auto step = m_drafts->updateStatuses(std::move(changes));
            co_await step;
        }
        if (ambiguous) {
            auto saving = saveUnknown(std::move(documents), environmentKey, failure.message());
            report.submissions.append(co_await saving);
        }
        co_return report;
    }

    const SubmissionResult &result = *answer;
    // The maps hold pointers into `result`, which must outlive them. Entries without an id are
    // skipped, because in a batch they cannot be tied to a document.
    QHash<QString, const AcceptedDocument *> acceptedById;
    for (const AcceptedDocument &d : result.accepted) {
        if (d.internalId)
            acceptedById.insert(d.internalId->trimmed(), &d);
    }
    QHash<QString, const RejectedDocument *> rejectedById;
    for (const RejectedDocument &d : result.rejected) {
        if (d.internalId)
            rejectedById.insert(d.internalId->trimmed(), &d);
    }

    BatchSubmitReport report;
    report.leftOut = leftOut;
    LocalSubmission submission;
    submission.id = result.submissionId.value_or(newLocalId());
    submission.submissionId = result.submissionId;
    submission.environmentKey = environmentKey;
    submission.submittedAt = m_clock.nowUtc();
    QStringList keys;
    QList<DraftStatusChange> changes;
    // Goes by what was sent, not by what was answered, so a document the answer does not mention
    // still gets a result: rejected, with no error text.
    for (const Prepared &p : batch) {
        const QString key = keyOf(p.draft);
        keys.append(key);
        const AcceptedDocument *accepted = acceptedById.value(key);
        const RejectedDocument *rejected = rejectedById.value(key);
        const std::optional<EtaErrorInfo> error = rejected ? rejected->error : std::nullopt;
        const std::optional<QString> errorText = error ? std::optional(error->toString()) : std::nullopt;
        const std::optional<QString> uuid = accepted ? std::optional(accepted->uuid) : std::nullopt;
        submission.documents.append(LocalSubmissionDocument{
            key, accepted ? LocalDocumentState::submitted : LocalDocumentState::notAccepted, uuid,
            accepted ? accepted->longId : std::nullopt, p.draft.id, error});
        changes.append({p.draft.id, accepted ? DraftStatus::submitted : DraftStatus::rejected,
                        {result.submissionId, uuid, errorText}});
        ++(accepted ? report.accepted : report.rejected);
    }
    {
        auto step = m_drafts->updateStatuses(std::move(changes));
        co_await step;
    }
    // One accepted document is enough: with 2 of 3 accepted the submission is in progress and the
    // notification says accepted. It is invalid when none was accepted. The counts come from the
    // loop above, so this has to follow it.
    submission.overallStatus = report.accepted > 0 ? SubmissionStatus::inProgress : SubmissionStatus::invalid;
    {
        auto step = m_submissions->saveLocal(submission);
        co_await step;
    }

    AppNotification notification =
        localNotification(report.accepted > 0 ? NotificationKind::submissionAccepted
                                              : NotificationKind::submissionRejected,
                          batchTitle(keys), m_clock);
    // No document uuid is set, as the notification speaks for the whole batch; the submission id
    // is its link to the record.
    notification.submissionId = result.submissionId;
    {
        auto step = m_notifications->add(environmentKey, notification);
        co_await step;
    }

    report.submissions.append(std::move(submission));
    co_return report;
}

} // namespace ravlo
