/*
 * Sends submissions that still lack a signature through a cloud job that a remote signing station
 * picks up, and hands everything else to the wrapped repository. A remote submission creates a job
 * under an id chosen here, then polls it until the authority's answer comes back, the job fails or
 * a time limit runs out. Throughout, the code separates failures where nothing was sent from those
 * where the documents may have reached ETA; the latter are reported as an unknown outcome. The
 * settings sit in one immutable shared state, which each running submission co-owns, and progress
 * goes out through an optional callback.
 */
#include "data/repositories/cloud_signing_submission_repository.h"

#include "core/errors/failure.h"
#include "core/json/json_reader.h"
#include "core/json/outside_json.h"
#include "core/logging/logger.h"
#include "data/remote/eta_error_parser.h"
#include "data/remote/eta_mappers.h"
#include "data/remote/http_response.h"
#include "domain/services/draft_factory.h"

#include <QCoro/QCoroTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// Built once in the constructor and then shared as const. The constructor fills it by position, so
// the order of the fields must match the braced list there.
struct CloudSigningSubmissionRepository::State
{
    std::shared_ptr<SubmissionRepository> inner;
    std::shared_ptr<CloudSigningApi> api;
    EtaEnvironmentKind environment;
    QString language;
    std::optional<QString> signerName;
    ProgressCallback onProgress;
    CloudSigningTiming timing;
    const Clock *clock;
    Sleep sleep;
};

namespace {

using SigningState = CloudSigningSubmissionRepository::State;
using std::chrono::milliseconds;

Logger &cloudSigningLog()
{
    return Logger::get(u"CloudSigning");
}

// The view covers the caller's bytes without copying them for the call.
std::optional<JsonReader> readSubmission(const QByteArray &submission)
{
    return JsonReader::tryFromUtf8(std::string_view(submission.constData(), std::size_t(submission.size())));
}

// The signer named by the job wins over the configured one. A null job, as before creation is
// confirmed, falls back to the configured name, which may be absent as well.
std::optional<QString> signerOf(const SigningState &s, const CloudSigningJob *job)
{
    return job && job->signer ? job->signer : s.signerName;
}

// The limit itself counts as passed: with a limit of 5000 ms, exactly 5000 ms gives true and 4999
// ms false.
bool hasPassed(const DateTime &now, const DateTime &since, milliseconds limit)
{
    return now.since(since) >= limit;
}

// Builds the failure without throwing it. It is for the cases where nothing proves that the
// documents stayed unsent, so that callers can tell them from a plain failure.
CloudSigningFailure unknownOutcome(const SigningState &s, const CloudSigningJob *job, const std::optional<QString> &reason)
{
    return CloudSigningFailure(CloudSigningProblem::outcomeUnknown,
                               u"The documents may have reached ETA: "_s + reason.value_or(u"no answer"_s),
                               signerOf(s, job));
}

// The station gave up: what its error code says of the documents.
std::exception_ptr stationFailure(const SigningState &s, const CloudSigningJob &job)
{
    const FailureFields fields{{}, job.errorMessage, {}, {}};
    const std::optional<QString> &code = job.errorCode;
    const auto failure = [&](CloudSigningProblem problem, QString message) {
        return std::make_exception_ptr(
            CloudSigningFailure(problem, std::move(message), signerOf(s, &job), code, fields));
    };
    // An absent code equals none of these strings, so it falls through to the last return and is
    // reported as "unknown reason". The result is an exception_ptr because rejected credentials
    // become an AuthFailure, while the rest are a CloudSigningFailure.
    if (code == u"eta_credentials")
        return std::make_exception_ptr(AuthFailure(AuthProblem::credentialsRejected,
                                                   u"ETA rejected the ERP credentials the signer used"_s, fields));
    if (code == u"eta_login" || code == u"eta_unreachable" || code == u"server_unreachable")
        return failure(CloudSigningProblem::etaUnreachable, u"The signer could not reach ETA"_s);
    if (code == u"invalid_document" || code == u"issuer_mismatch")
        return failure(CloudSigningProblem::rejected, u"The signer refused the documents"_s);
    return failure(CloudSigningProblem::signerProblem,
                   u"The signer could not sign: "_s + code.value_or(u"unknown reason"_s));
}

// The authority's answer that came back through the job, as a direct post would have given it.
SubmissionResult authorityAnswer(const SigningState &s, const CloudSigningJob &job)
{
    // The authority did answer, so without its status nothing says that the documents were not taken.
    if (!job.httpStatus)
        throw unknownOutcome(s, &job, u"the signer sent ETA's answer without its HTTP status"_s);
    const int status = *job.httpStatus;
    const QString body = job.body.value_or(QString());
    if (status >= 200 && status <= 299) {
        const std::optional<JsonReader> answer = JsonReader::tryFrom(body);
        // The authority took the submission: without its answer, whether it holds the documents is open.
        if (!answer)
            throw unknownOutcome(s, &job, u"ETA's answer could not be read"_s);
        return EtaMappers::submissionResult(answer);
    }
    // Any status outside 200 to 299 is dressed up as the response to a direct post and given to
    // the usual error parser, so a 400 from the signer's post is reported by the same rules as one
    // from a direct submission.
    const HttpResponse response{HttpRequest("POST", u"/api/v1.0/documentsubmissions"_s), status, {}, {},
                                body.toUtf8(), body};
    std::rethrow_exception(EtaErrorParser::fromResponse(response, *s.clock));
}

// Until a job is known, the total is the number counted in the body and the signed count is 0;
// after that both come from the job.
void report(const SigningState &s, CloudSigningStage stage, int counted, const CloudSigningJob *job)
{
    if (!s.onProgress)
        return;
    s.onProgress(CloudSigningProgress{stage, job ? job->documentCount : counted, job ? job->signedCount : 0,
                                      signerOf(s, job)});
}

// Clears the progress when a signing submission ends, however it ends.
class ProgressEnd
{
public:
    // Keeps only a reference, so the state must outlive this object. In signRemotely the
    // coroutine's own shared pointer sees to that, being destroyed after the locals.
    explicit ProgressEnd(const SigningState &s) : m_state(s) {}
    ProgressEnd(const ProgressEnd &) = delete;
    ProgressEnd &operator=(const ProgressEnd &) = delete;
    ~ProgressEnd()
    {
        if (!m_state.onProgress)
            return;
        // Destructors are noexcept by default, and this one may run while another failure is
        // unwinding: an exception leaving it would end the program, so a failing callback is only
        // logged.
        try {
            m_state.onProgress(std::nullopt);
        } catch (const std::exception &e) {
            cloudSigningLog().warning(u"Clearing the signing progress failed"_s, e);
        }
    }

private:
    const SigningState &m_state;
};

// Asks the service to withdraw the job. A job that a station took meanwhile (or that moved on) is
// returned to be followed; a withdrawn one ends the submission with `problem`.
QCoro::Task<CloudSigningJob> withdraw(std::shared_ptr<const SigningState> s, QString id, CloudSigningJob job,
                                      CloudSigningProblem problem)
{
    std::optional<CloudSigningJob> answered;
    try {
        auto cancelling = s->api->cancel(id);
        answered = co_await cancelling;
    } catch (const Failure &failure) {
        // The station may have the documents by now.
        throw unknownOutcome(*s, &job, failure.message());
    }
    // The service decides the race. If a station claimed the job just before the request arrived,
    // the answer shows that state and the caller goes on following it instead of reporting a
    // failure.
    if (answered->status != CloudJobStatus::cancelled)
        co_return std::move(*answered);
    cloudSigningLog().info(u"Job "_s + id + u" withdrawn: "_s + valueName(problem));
    throw CloudSigningFailure(problem,
                              problem == CloudSigningProblem::signerOffline
                                  ? u"No signer took the documents in time"_s
                                  : u"The signer stopped before sending the documents"_s,
                              signerOf(*s, &job));
}

// Withdraws the id of a job whose creation went unanswered, so that a creation still on its way is
// refused when it lands. A withdrawn id means nothing was sent: `unsent` is thrown. A job that
// exists by now is returned to be followed. When the id cannot be withdrawn the job may yet be made
// and sent: the outcome is unknown.
QCoro::Task<CloudSigningJob> withdrawId(std::shared_ptr<const SigningState> s, QString id, std::exception_ptr unsent)
{
    std::optional<CloudSigningJob> answered;
    try {
        auto withdrawing = s->api->cancel(id);
        answered = co_await withdrawing;
    } catch (const Failure &failure) {
        throw unknownOutcome(*s, nullptr, failure.message());
    }
    // Only a confirmed cancellation allows the original failure to be rethrown as one where
    // nothing was sent.
    if (answered->status == CloudJobStatus::cancelled)
        std::rethrow_exception(unsent);
    co_return std::move(*answered);
}

// Creates the job; when its creation goes unanswered (or is answered without the job), finds out
// whether the service has it.
QCoro::Task<CloudSigningJob> createJob(std::shared_ptr<const SigningState> s, QString id, QString submission)
{
    // The failure is stored and the lookup done after the handler, because co_await is not allowed
    // inside a catch block. Failures other than the two kinds caught here go straight to the
    // caller, without a lookup.
    std::exception_ptr lost;
    QString why;
    try {
        auto creating = s->api->create(s->environment, id, s->language, std::move(submission));
        co_return co_await creating;
    } catch (const NetworkFailure &failure) {
        lost = std::current_exception();
        why = failure.toString();
    } catch (const UnexpectedFailure &failure) {
        // A success without the job: the service may well have made it.
        lost = std::current_exception();
        why = failure.toString();
    }
    cloudSigningLog().info(u"Job "_s + id + u": no answer to its creation, looking it up ("_s + why + u')');

    // The lookup has three outcomes: the job is found and followed, it is reported as not found,
    // or the lookup itself fails and this stays null. The last two both lead to a withdrawal,
    // since the creation could still arrive.
    std::exception_ptr missing;
    try {
        auto finding = s->api->job(id);
        co_return co_await finding;
    } catch (const NotFoundFailure &) {
        // Not there yet; a slow creation could still land.
        missing = std::current_exception();
    } catch (const Failure &) {
    }
    // Picks what the user sees if the withdrawal succeeds: the "not found" answer when there was
    // one, otherwise the failure of the creation.
    auto withdrawing = withdrawId(s, id, missing ? missing : lost);
    co_return co_await withdrawing;
}

// Follows a job from its creation to the authority's answer.
QCoro::Task<SubmissionResult> signRemotely(std::shared_ptr<const SigningState> s, QByteArray body)
{
    // The id is chosen on this side, before anything is sent, so the job can be looked up or
    // withdrawn even when its creation goes unanswered.
    const QString id = DraftFactory::newId();
    const int counted = CloudSigningSubmissionRepository::countDocuments(body);
    // Made before the first report, so the progress is cleared even when the creation of the job
    // throws.
    const ProgressEnd end(*s);
    report(*s, CloudSigningStage::waiting, counted, nullptr);

    auto creating = createJob(s, id, QString::fromUtf8(body));
    CloudSigningJob job = co_await creating;

    const Clock &clock = *s->clock;
    const CloudSigningTiming &timing = s->timing;
    // Taken after the creation, so the time spent creating or looking up the job does not count
    // towards the limit for an unclaimed one.
    const DateTime created = clock.nowUtc();
    DateTime lastProgress = created;
    // No real count equals -1, so the first claimed reading always counts as progress. If it comes
    // 50 s after creation with 0 signed, the stall limit runs from those 50 s and not from the
    // creation.
    int lastSigned = -1;
    std::optional<DateTime> firstSending;
    std::optional<DateTime> firstSilence;
    // A withdrawal answered with an unfinished state is asked again only after a pause.
    std::optional<DateTime> lastWithdrawal;

    for (;;) {
        const DateTime now = clock.nowUtc();
        // Withdrawing goes back to the top of the loop without a pause. If the service answers
        // with the same unfinished state, this is false for one poll interval, so the loop
        // reports, sleeps and reads the job again instead of sending cancel requests back to back.
        const bool mayWithdraw = !lastWithdrawal || hasPassed(now, *lastWithdrawal, timing.pollInterval);
        switch (job.status) {
        case CloudJobStatus::completed:
            report(*s, CloudSigningStage::answered, counted, &job);
            co_return authorityAnswer(*s, job);
        case CloudJobStatus::failed:
            std::rethrow_exception(stationFailure(*s, job));
        // The job itself ended without a known result, so its error message, if any, becomes the
        // reason of the unknown outcome.
        case CloudJobStatus::unknown:
            throw unknownOutcome(*s, &job, job.errorMessage);
        case CloudJobStatus::cancelled:
        case CloudJobStatus::expired:
            throw CloudSigningFailure(CloudSigningProblem::signerOffline,
                                      u"The job ended unsent ("_s + valueName(job.status) + u')', signerOf(*s, &job));
        case CloudJobStatus::pending:
            // Only a job that is still unclaimed after the limit is withdrawn. The state that
            // comes back is handled at once by the next pass, so a job completed meanwhile still
            // yields its answer.
            if (hasPassed(now, created, timing.unclaimedLimit) && mayWithdraw) {
                lastWithdrawal = now;
                auto withdrawing = withdraw(s, id, job, CloudSigningProblem::signerOffline);
                job = co_await withdrawing;
                continue;
            }
            report(*s, CloudSigningStage::waiting, counted, &job);
            break;
        case CloudJobStatus::claimed:
            // A stall means that the signed count has not changed for the whole limit; each newly
            // signed document restarts the clock. A slow station with many documents is therefore
            // not cut off as long as it advances.
            if (job.signedCount == lastSigned && hasPassed(now, lastProgress, timing.progressLimit) && mayWithdraw) {
                lastWithdrawal = now;
                auto withdrawing = withdraw(s, id, job, CloudSigningProblem::signerStopped);
                job = co_await withdrawing;
                continue;
            }
            report(*s, CloudSigningStage::signing, counted, &job);
            if (job.signedCount != lastSigned) {
                lastProgress = now;
                lastSigned = job.signedCount;
            }
            break;
        // No withdrawal is tried from here on, because the documents may already be with ETA. The
        // wait runs from the first reading that showed this state, and running out of time gives
        // an unknown outcome.
        case CloudJobStatus::submitting:
            if (!firstSending)
                firstSending = now;
            if (hasPassed(now, *firstSending, timing.answerLimit))
                throw unknownOutcome(*s, &job, u"ETA's answer didn't come in time"_s);
            report(*s, CloudSigningStage::sending, counted, &job);
            break;
        }

        auto pausing = s->sleep(timing.pollInterval);
        co_await pausing;

        try {
            auto reading = s->api->job(id);
            job = co_await reading;
            // Any successful reading ends the silence, so only an unbroken run of network failures
            // counts towards the limit. After a failed reading the loop goes on with the last
            // known job, whose own limits keep running.
            firstSilence.reset();
        } catch (const NetworkFailure &failure) {
            const DateTime failedAt = clock.nowUtc();
            if (!firstSilence)
                firstSilence = failedAt;
            if (hasPassed(failedAt, *firstSilence, timing.silenceLimit))
                throw unknownOutcome(*s, &job, u"the cloud service stopped answering ("_s + failure.message() + u')');
        } catch (const Failure &failure) {
            // The job exists, so a station may be sending it whatever this reading says.
            throw unknownOutcome(*s, &job, failure.message());
        }
    }
}

} // namespace

CloudSigningSubmissionRepository::CloudSigningSubmissionRepository(
    std::shared_ptr<SubmissionRepository> inner, std::shared_ptr<CloudSigningApi> api, EtaEnvironmentKind environment,
    QString language, std::optional<QString> signerName, ProgressCallback onProgress, CloudSigningTiming timing,
    const Clock &clock, Sleep sleep)
{
    // Without a sleep function the pauses use QCoro's timer. A caller can pass its own, together
    // with a clock, to control the timing of the polling.
    if (!sleep)
        sleep = [](milliseconds delay) { return QCoro::sleepFor(delay); };
    // Only the clock's address is kept: the clock must outlive the repository and every submission
    // still running.
    m_state = std::make_shared<const SigningState>(SigningState{std::move(inner), std::move(api), environment,
                                                                std::move(language), std::move(signerName),
                                                                std::move(onProgress), timing, &clock, std::move(sleep)});
}

// True as soon as one document needs a signature. Version 0.9 documents are exempt, and the
// others, including those without a version, need a signature of type "I". A 0.9 document beside a
// signed 1.0 one gives false; adding an unsigned 1.0 one gives true. A body that cannot be read
// gives false and goes to the wrapped repository.
bool CloudSigningSubmissionRepository::needsSignature(const QByteArray &submission)
{
    const auto reader = readSubmission(submission);
    if (!reader)
        return false;
    for (const JsonReader &document : reader->objects(u"documents")) {
        if (document.string(u"documentTypeVersion").value_or(QString()).trimmed() == u"0.9")
            continue;
        const auto signatures = document.objects(u"signatures");
        const bool signedInPlace = std::any_of(signatures.begin(), signatures.end(), [](const JsonReader &signature) {
            return signature.string(u"signatureType") == u"I";
        });
        if (!signedInPlace)
            return true;
    }
    return false;
}

// Feeds the progress display until the job brings its own count. A body that is not a JSON object,
// or has no documents array, counts as 0.
int CloudSigningSubmissionRepository::countDocuments(const QByteArray &submission)
{
    const auto decoded = parseOutsideJson(std::string_view(submission.constData(), std::size_t(submission.size())));
    if (!decoded || !decoded->is_object())
        return 0;
    const auto documents = decoded->find("documents");
    return documents != decoded->end() && documents->is_array() ? int(documents->size()) : 0;
}

// Not a coroutine itself: the choice is made during the call and the chosen task is returned. The
// shared state is passed by value, so a remote submission can finish even if this repository is
// destroyed meanwhile.
QCoro::Task<SubmissionResult> CloudSigningSubmissionRepository::submit(QByteArray body)
{
    if (!needsSignature(body))
        return m_state->inner->submit(std::move(body));
    return signRemotely(m_state, std::move(body));
}

// From here on calls go to the wrapped repository with their arguments unchanged. Remote signing
// affects only how a submission is sent, not how its status is fetched or how local records are
// kept.
QCoro::Task<SubmissionStatusInfo> CloudSigningSubmissionRepository::fetchStatus(QString submissionId)
{
    return m_state->inner->fetchStatus(std::move(submissionId));
}

QCoro::Task<> CloudSigningSubmissionRepository::saveLocal(LocalSubmission submission)
{
    return m_state->inner->saveLocal(std::move(submission));
}

QCoro::Task<std::optional<LocalSubmission>> CloudSigningSubmissionRepository::findLocal(QString localId)
{
    return m_state->inner->findLocal(std::move(localId));
}

QCoro::Task<QList<LocalSubmission>> CloudSigningSubmissionRepository::pendingLocal(QString environmentKey)
{
    return m_state->inner->pendingLocal(std::move(environmentKey));
}

WatchStream<QList<LocalSubmission>> CloudSigningSubmissionRepository::watchLocal(QString environmentKey)
{
    return m_state->inner->watchLocal(std::move(environmentKey));
}

WatchStream<SubmissionHighlights> CloudSigningSubmissionRepository::watchHighlights(QString environmentKey,
                                                                                   int newest)
{
    return m_state->inner->watchHighlights(std::move(environmentKey), newest);
}

WatchStream<std::optional<LocalSubmission>> CloudSigningSubmissionRepository::watchOne(QString localId)
{
    return m_state->inner->watchOne(std::move(localId));
}

QCoro::Task<QList<LocalSubmission>> CloudSigningSubmissionRepository::settleInterrupted(QString environmentKey,
                                                                                       QStringList inFlight,
                                                                                       QString message)
{
    return m_state->inner->settleInterrupted(std::move(environmentKey), std::move(inFlight), std::move(message));
}

} // namespace ravlo
