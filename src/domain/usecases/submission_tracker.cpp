/*
 * Follows sent submissions by polling their status until it is settled, access fails or the time
 * limit passes. `track` starts one loop per local id; each round waits, lets `poll` fetch the
 * status, save the record and add notifications, then decides whether to go on. The loops share a
 * State that they keep alive themselves, so the tracker can go without waiting for them. Disposal
 * sets a flag and finishes the promises they wait on, and a woken loop tests the flag first.
 * `refreshNow` runs the same poll once, outside the loops.
 */
#include "domain/usecases/submission_tracker.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "domain/entities/app_notification.h"
#include "domain/usecases/submit_draft.h"

#include <QFutureWatcher>
#include <QHash>
#include <QPromise>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &submissionTrackerLog()
{
    return Logger::get(u"SubmissionTracker");
}

// "0:15:00.000000": hours, minutes, seconds and microseconds.
QString durationText(std::chrono::microseconds d)
{
    const qint64 us = d.count();
    const qint64 seconds = us / 1'000'000;
    return QString::number(seconds / 3600) + u':' + QString::number(seconds / 60 % 60).rightJustified(2, u'0')
           + u':' + QString::number(seconds % 60).rightJustified(2, u'0') + u'.'
           + QString::number(us % 1'000'000).rightJustified(6, u'0');
}

// A document the service did not accept counts as done too: no later answer changes it.
bool isDone(const LocalSubmissionDocument &document)
{
    return document.state != LocalDocumentState::submitted && document.state != LocalDocumentState::unknown;
}

bool isFinal(SubmissionStatus status)
{
    return status == SubmissionStatus::valid || status == SubmissionStatus::partiallyValid
           || status == SubmissionStatus::invalid;
}

// None for an unknown status, so that `poll` keeps the state the document already has.
std::optional<LocalDocumentState> stateOf(DocumentStatus status)
{
    switch (status) {
    case DocumentStatus::submitted:
        return LocalDocumentState::submitted;
    case DocumentStatus::valid:
        return LocalDocumentState::valid;
    case DocumentStatus::invalid:
        return LocalDocumentState::invalid;
    case DocumentStatus::rejected:
        return LocalDocumentState::rejectedByReceiver;
    case DocumentStatus::cancelled:
        return LocalDocumentState::cancelled;
    case DocumentStatus::unknown:
        break;
    }
    return std::nullopt;
}

// None for states that are not an outcome to tell the user about, such as `submitted`.
std::optional<NotificationKind> notificationOf(LocalDocumentState state)
{
    switch (state) {
    case LocalDocumentState::valid:
        return NotificationKind::documentValidated;
    case LocalDocumentState::invalid:
        return NotificationKind::documentInvalid;
    case LocalDocumentState::cancelled:
        return NotificationKind::documentCancelled;
    case LocalDocumentState::rejectedByReceiver:
        return NotificationKind::documentRejected;
    default:
        return std::nullopt;
    }
}

// Polling cannot go on without access or credentials.
bool endsTracking(const Failure &failure)
{
    // Failures of other kinds are taken as passing: `run` notes them on the record and polls again
    // after the next wait.
    return failure.kind() == Failure::Kind::forbidden || failure.kind() == Failure::Kind::auth
           || failure.kind() == Failure::Kind::notConfigured;
}

} // namespace

SubmissionTracker::Timing SubmissionTracker::Timing::system()
{
    return Timing{[](std::chrono::milliseconds delay) { return QCoro::sleepFor(delay); },
                  [] {
                      // A steady clock, so that setting the system time neither shortens nor
                      // prolongs the tracking.
                      return std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch());
                  },
                  [](std::chrono::milliseconds delay, QFuture<void> interrupted) -> QCoro::Task<> {
                      // Finished by the timer or by the interruption, whichever comes first; the
                      // later one finds it finished and does nothing.
                      auto ended = std::make_shared<QPromise<void>>();
                      ended->start();
                      const auto end = [ended] {
                          if (!ended->future().isFinished())
                              ended->finish();
                      };
                      // The timer and the watcher live in the coroutine's frame and go when the
                      // wait ends, so an interrupted wait leaves no timer running.
                      QTimer timer;
                      timer.setSingleShot(true);
                      QObject::connect(&timer, &QTimer::timeout, end);
                      QFutureWatcher<void> watcher;
                      QObject::connect(&watcher, &QFutureWatcher<void>::finished, end);
                      // Set after connecting, so that the end of a future that is already finished
                      // is not missed.
                      watcher.setFuture(interrupted);
                      timer.start(delay);
                      QFuture<void> done = ended->future();
                      co_await done;
                  }};
}

// Everything a loop needs, shared with the loops so that one waking after the tracker is gone
// finds the disposed flag and ends.
struct SubmissionTracker::State
{
    QString environmentKey;
    std::shared_ptr<NotificationRepository> notifications;
    std::shared_ptr<SubmissionRepository> submissions;
    // Held by reference: it must outlive the loops and polls, which can go on after the tracker is
    // gone.
    const Clock &clock;
    Timing timing;
    // Set once and never cleared.
    bool disposed = false;
    // By local submission id. An entry means that a loop is running, and its future is what
    // `track` gives to repeated callers.
    QHash<QString, QFuture<void>> loops;
    // What the loops are waiting on: disposal finishes them all at once.
    std::vector<std::weak_ptr<QPromise<void>>> wakes;

    std::shared_ptr<QPromise<void>> newWake();
    void wakeAll();
    // Waits for `task` unless the tracker is disposed first: then none, at once, and whatever the
    // task ends with is dropped. The task holds nothing of the state.
    template<typename T>
    static QCoro::Task<std::optional<T>> untilDisposed(std::shared_ptr<State> state, QCoro::Task<T> task);

    // With `stopsOnDisposal`, none once the tracker is disposed during the status check.
    static QCoro::Task<std::optional<LocalSubmission>> poll(std::shared_ptr<State> state, LocalSubmission record,
                                                            bool stopsOnDisposal);
    static QCoro::Task<> run(std::shared_ptr<State> state, LocalSubmission submission);
    static QCoro::Task<> runAndFinish(std::shared_ptr<State> state, LocalSubmission submission,
                                      std::shared_ptr<QPromise<void>> done);
};

namespace {

void wake(QPromise<void> &promise)
{
    if (!promise.future().isFinished())
        promise.finish();
}

// Runs `task` to its end on its own and passes its outcome to `out`.
template<typename T>
QCoro::Task<> relay(QCoro::Task<T> task, std::shared_ptr<std::pair<std::optional<T>, std::exception_ptr>> out,
                    std::shared_ptr<QPromise<void>> done)
{
    // Nobody awaits this coroutine, so an exception is kept here for `untilDisposed` to throw
    // again; otherwise it would be lost.
    try {
        out->first = co_await task;
    } catch (...) {
        out->second = std::current_exception();
    }
    // Only now, when the outcome is in place: the waiter reads `out` as soon as it wakes.
    wake(*done);
}

// Stands for the result of a task that has none, as `untilDisposed` needs a type that fits in an
// optional.
struct Nothing
{
};

QCoro::Task<Nothing> asValue(QCoro::Task<> task)
{
    co_await task;
    co_return Nothing{};
}

} // namespace

// Gives a promise that disposal finishes. The list holds it weakly, so the caller has to keep it
// for as long as it waits.
std::shared_ptr<QPromise<void>> SubmissionTracker::State::newWake()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Drops the promises of ended waits; without this the list would grow with each round of each
    // loop.
    std::erase_if(wakes, [](const std::weak_ptr<QPromise<void>> &w) { return w.expired(); });
    wakes.push_back(promise);
    // Disposal has already gone through the list, so a later wait must be woken here or it would
    // last its full time.
    if (disposed)
        wake(*promise);
    return promise;
}

void SubmissionTracker::State::wakeAll()
{
    // The list is taken out first, so that a `newWake` called in the meantime cannot change the
    // vector being walked.
    for (const std::weak_ptr<QPromise<void>> &w : std::exchange(wakes, {})) {
        if (const auto promise = w.lock())
            wake(*promise);
    }
}

// Races the task against disposal: `relay` runs the task and finishes the same promise that
// `wakeAll` would. After disposal the task still runs to its end, and its outcome goes into `out`,
// which `relay` shares and keeps alive.
template<typename T>
QCoro::Task<std::optional<T>> SubmissionTracker::State::untilDisposed(std::shared_ptr<State> state,
                                                                     QCoro::Task<T> task)
{
    auto out = std::make_shared<std::pair<std::optional<T>, std::exception_ptr>>();
    const std::shared_ptr<QPromise<void>> done = state->newWake();
    relay(std::move(task), out, done);
    QFuture<void> woken = done->future();
    co_await woken;
    // Tested before the outcome, so disposal wins even when the task has ended too, and its
    // exception is dropped as well.
    if (state->disposed)
        co_return std::nullopt;
    if (out->second)
        std::rethrow_exception(out->second);
    co_return std::move(out->first);
}

SubmissionTracker::SubmissionTracker(QString environmentKey, std::shared_ptr<NotificationRepository> notifications,
                                     std::shared_ptr<SubmissionRepository> submissions, const Clock &clock,
                                     Timing timing)
    : m_state(std::make_shared<State>(
          State{std::move(environmentKey), std::move(notifications), std::move(submissions), clock,
                std::move(timing), false, {}, {}}))
{
}

SubmissionTracker::~SubmissionTracker()
{
    dispose();
}

void SubmissionTracker::dispose()
{
    // The flag goes first, as the woken loops test it to tell disposal from the normal end of a
    // wait.
    m_state->disposed = true;
    m_state->wakeAll();
}

bool SubmissionTracker::isTracking(const QString &id) const
{
    return m_state->loops.contains(id);
}

QFuture<void> SubmissionTracker::track(LocalSubmission submission)
{
    // Without an id from the service there is nothing to ask for; the caller gets a finished
    // future and no loop starts.
    if (!submission.submissionId)
        return QtFuture::makeReadyFuture();
    const auto running = m_state->loops.constFind(submission.id);
    // A second call joins the running loop, and the record it brought is ignored.
    if (running != m_state->loops.constEnd())
        return *running;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    // Registered first: a loop of a disposed tracker ends before this returns.
    m_state->loops.insert(submission.id, future);
    State::runAndFinish(m_state, std::move(submission), std::move(done));
    return future;
}

// Wraps `run` so that the entry in `loops` is removed and the future finished however the loop
// ends. An exception that leaves `run` reaches the callers of `track` through that future.
QCoro::Task<> SubmissionTracker::State::runAndFinish(std::shared_ptr<State> state, LocalSubmission submission,
                                                    std::shared_ptr<QPromise<void>> done)
{
    // Copied before the submission is moved into `run`, as it is needed again afterwards.
    const QString id = submission.id;
    try {
        auto running = run(state, std::move(submission));
        co_await running;
    } catch (...) {
        done->setException(std::current_exception());
    }
    // Removed before the future finishes, so that whoever waited for it can call `track` again and
    // get a new loop.
    state->loops.remove(id);
    done->finish();
}

QCoro::Task<> SubmissionTracker::State::run(std::shared_ptr<State> state, LocalSubmission submission)
{
    const std::chrono::milliseconds start = state->timing.monotonicNow();
    std::size_t attempt = 0;
    LocalSubmission current = std::move(submission);
    while (!state->disposed) {
        // One step further for each round, then the last step over and over. The wait comes before
        // the poll, so the first status check is delayed too.
        const int seconds = backOffSeconds[std::min(attempt, backOffSeconds.size() - 1)];
        if (state->timing.interruptibleWait) {
            const std::shared_ptr<QPromise<void>> disposal = state->newWake();
            auto waiting = state->timing.interruptibleWait(std::chrono::seconds(seconds), disposal->future());
            co_await waiting;
        } else {
            // A plain wait cannot be cut short: on disposal the loop leaves at once while the wait
            // itself runs out on its own.
            auto waiting = untilDisposed(state, asValue(state->timing.wait(std::chrono::seconds(seconds))));
            co_await waiting;
        }
        if (state->disposed)
            co_return;

        std::exception_ptr failed;
        // Only a Failure is handled here; any other exception ends the loop and is passed on by
        // `runAndFinish`.
        try {
            auto polling = poll(state, current, true);
            const std::optional<LocalSubmission> polled = co_await polling;
            if (!polled)
                co_return; // disposed during the check: nothing is written
            LocalSubmission updated = *polled;
            // Both are needed: the overall status may be final while a document here is still
            // `submitted`, for instance because the answer did not list it.
            const bool done = std::all_of(updated.documents.begin(), updated.documents.end(), isDone);
            if (isFinal(updated.overallStatus) && done)
                co_return;
            // The next poll compares with these states, so a change already notified is not found
            // again.
            current = std::move(updated);
        } catch (const Failure &) {
            failed = std::current_exception();
        }
        // Handled outside the catch block, since C++ does not allow `co_await` inside a handler.
        if (failed) {
            bool stop = false;
            try {
                std::rethrow_exception(failed);
            } catch (const Failure &failure) {
                submissionTrackerLog().warning(u"Polling "_s + current.id + u" failed: "_s + failure.toString());
                current.trackingError = failure.message();
                stop = endsTracking(failure);
            }
            // Saved before stopping, so the record shows why its tracking ended. `current` is
            // still the record from before the failed poll, so the next poll compares with those
            // states again.
            auto saving = state->submissions->saveLocal(current);
            co_await saving;
            if (stop)
                co_return;
        }

        ++attempt;
        // Tested after a poll, so there is at least one, and the loop can pass the limit by the
        // length of its last wait and check.
        if (state->timing.monotonicNow() - start > limit) {
            submissionTrackerLog().info(u"Stopped tracking "_s + current.id + u" after "_s + durationText(limit));
            co_return;
        }
    }
}

// One status check: fetches the answer, merges it into a copy of the record, saves that and
// notifies of each changed document. The record must have a submission id. Failures of the fetch,
// the save and the notifications pass on to the caller.
QCoro::Task<std::optional<LocalSubmission>> SubmissionTracker::State::poll(std::shared_ptr<State> state,
                                                                          LocalSubmission record, bool stopsOnDisposal)
{
    const QString submissionId = *record.submissionId;
    std::optional<SubmissionStatusInfo> fetched;
    if (stopsOnDisposal) {
        auto fetching = untilDisposed(state, state->submissions->fetchStatus(submissionId));
        fetched = co_await fetching;
        if (!fetched)
            co_return std::nullopt;
    } else {
        auto fetching = state->submissions->fetchStatus(submissionId);
        fetched = co_await fetching;
    }
    const SubmissionStatusInfo &answer = *fetched;
    submissionTrackerLog().fine([&]() -> QString {
        QStringList documents;
        for (const DocumentSummary &d : answer.documents)
            documents << d.internalId.value_or(QString()) + u'=' + valueName(d.status);
        return u"Submission "_s + submissionId + u": "_s + valueName(answer.overallStatus) + u", "_s
               + documents.join(u", "_s);
    });

    // The pointers lead into `fetched`, which must stay unchanged while the maps are in use. Empty
    // uuids are left out, as they would all share one key.
    QHash<QString, const DocumentSummary *> byUuid;
    QHash<QString, const DocumentSummary *> byInternalId;
    for (const DocumentSummary &d : answer.documents) {
        if (!d.uuid.isEmpty())
            byUuid.insert(d.uuid, &d);
        if (d.internalId)
            byInternalId.insert(*d.internalId, &d);
    }

    struct Change
    {
        // The document as it was, copied before its new state is written.
        LocalSubmissionDocument before;
        LocalDocumentState state;
    };
    QList<Change> changes;
    LocalSubmission saved = record;
    for (LocalSubmissionDocument &document : saved.documents) {
        const DocumentSummary *summary = nullptr;
        if (document.uuid)
            summary = byUuid.value(*document.uuid);
        // The internal id serves documents that have no uuid yet or whose uuid is not in the
        // answer.
        if (!summary)
            summary = byInternalId.value(document.internalId);
        // A document that was not accepted keeps its state whatever the answer says; one that is
        // not listed waits for a later answer.
        if (!summary || document.state == LocalDocumentState::notAccepted)
            continue;
        // A document going from `submitted` to `valid` is recorded as a change once; on the next
        // poll both states are `valid` and nothing is added.
        const LocalDocumentState next = stateOf(summary->status).value_or(document.state);
        if (next != document.state)
            changes.append({document, next});
        document.state = next;
        // Missing values in the answer leave the known uuid and long id in place.
        if (!summary->uuid.isEmpty())
            document.uuid = summary->uuid;
        if (summary->longId)
            document.longId = summary->longId;
    }
    saved.overallStatus = answer.overallStatus;
    saved.lastCheckedAt = state->clock.nowUtc();
    // A successful check clears the message that an earlier failed one left on the record.
    saved.trackingError.reset();
    {
        // Saved before notifying, so that no notification tells of a state that could not be
        // stored. Disposal no longer interrupts from here on: the save and the notifications are
        // carried through.
        auto saving = state->submissions->saveLocal(saved);
        co_await saving;
    }
    submissionTrackerLog().fine(u"Saved "_s + saved.id + u"; "_s + QString::number(changes.size()) + u" document(s) changed"_s);

    for (const Change &change : changes) {
        const std::optional<NotificationKind> kind = notificationOf(change.state);
        if (!kind)
            continue;
        AppNotification n;
        // Built from the submission, the document and the new state, so the same change gives the
        // same id when it is found again.
        n.id = AppNotification::documentStateId(saved.id, change.before.internalId, change.state);
        n.source = NotificationSource::local;
        n.kind = *kind;
        n.title = change.before.internalId;
        n.createdAt = state->clock.nowUtc();
        n.documentUuid = change.before.uuid;
        n.submissionId = submissionId;
        auto adding = state->notifications->add(state->environmentKey, n);
        co_await adding;
    }
    co_return saved;
}

// Settles interrupted sendings, then starts a loop for each pending submission. It uses the
// tracker again after its waits, so the tracker must live until it ends.
QCoro::Task<> SubmissionTracker::resumePending()
{
    // Drafts left `submitting` by a crash or a lost outcome would otherwise stay locked for good.
    try {
        // Named first: g++ 12 may destroy a temporary passed to a coroutine twice.
        const QStringList inFlight = SubmitDraftUseCase::draftsInFlight();
        auto settling = m_state->submissions->settleInterrupted(m_state->environmentKey, inFlight,
                                                                SubmitDraftUseCase::interruptedMessage);
        const QList<LocalSubmission> settled = co_await settling;
        for (const LocalSubmission &s : settled)
            submissionTrackerLog().warning(u"Sending of "_s + QString::number(s.documents.size())
                          + u" document(s) was interrupted; recorded as "_s + s.id);
    } catch (const Failure &failure) {
        // Only logged: the pending submissions are still to be tracked. A failure to read those
        // passes on to the caller.
        submissionTrackerLog().warning(u"Settling interrupted submissions failed: "_s + failure.toString());
    }
    auto reading = m_state->submissions->pendingLocal(m_state->environmentKey);
    const QList<LocalSubmission> pending = co_await reading;
    for (const LocalSubmission &submission : pending)
        track(submission);
}

// Polls at once, whether or not a loop is running. Gives none for an unknown id and the record as
// it is when it has no submission id.
QCoro::Task<std::optional<LocalSubmission>> SubmissionTracker::refreshNow(QString id)
{
    auto finding = m_state->submissions->findLocal(id);
    const std::optional<LocalSubmission> record = co_await finding;
    if (!record || !record->submissionId)
        co_return record;
    // Without stopping on disposal, so the result is never none. A failure passes to the caller
    // and is not noted on the record, unlike in `run`.
    auto polling = State::poll(m_state, *record, false);
    const std::optional<LocalSubmission> polled = co_await polling;
    co_return polled;
}

} // namespace ravlo
