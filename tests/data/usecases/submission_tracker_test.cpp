/*
 * Checks how a submission is polled, from the first wait to the final answer, a failure, the time
 * limit or disposal. The tracker waits on a virtual time source, so a test either lets time
 * advance by itself or releases one wait after another. Each poll reaches the fake authority,
 * which notes the virtual time in pollTimes and replies with statusAnswer; the results are then
 * read back from the stored record and the notifications table. A test stores a submission before
 * tracking it, and TearDown disposes of the tracker before it wakes the loops still waiting.
 */
#include "submission_fixture.h"

#include "domain/usecases/submission_tracker.h"

#include "support/log_capture.h"
#include "support/time_scale.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Turns a future into a task, the form that runTask can drive until it ends.
QCoro::Task<> finished(QFuture<void> future)
{
    co_await future;
}

Json summary(const char *internalId, const char *uuid, const char *status)
{
    Json s{{"internalId", internalId}, {"status", status}};
    // An empty uuid leaves the key out of the summary altogether. The pointer is dereferenced, so
    // it must not be null.
    if (*uuid)
        s["uuid"] = uuid;
    return s;
}

FakeReply statusReply(const char *overall, Json documents)
{
    return FakeReply::json(200, Json{{"overallStatus", overall}, {"documentSummary", documents}});
}

// Two clocks are at work: trackerTime drives the waits and pollTimes, while the inherited clock
// stamps the stored records. Advancing the first does not move the second.
class SubmissionTrackerTest : public SubmissionTest
{
protected:
    void SetUp() override
    {
        SubmissionTest::SetUp();
        // The pattern takes exactly one path segment after the submissions path, the submission
        // id. statusAnswer is looked up at each request, so a test may set it after the tracker
        // has been made, or even after tracking has begun.
        authority.route(u"GET"_s, u"/api/v1\\.0/documentsubmissions/[^/]+"_s, [this](const RecordedRequest &request) {
            pollTimes << trackerTime->now();
            return statusAnswer(request);
        });
        // By default nothing is final and no document is listed, so a loop keeps polling until a
        // test changes the answer or the limit is reached.
        statusAnswer = [](const RecordedRequest &) { return statusReply("InProgress", Json::array()); };
        tracker = makeTracker();
    }

    void TearDown() override
    {
        // Every loop is ended, so that no coroutine is left waiting on the virtual clock.
        tracker->dispose();
        // Disposal has to come first: a loop woken before it would poll and wait again. Each
        // runNext() releases one wait, and processing events lets the coroutine behind it resume
        // and end. The tracker must not be null here, so a test that drops it makes a new one
        // before it returns.
        while (trackerTime->runNext())
            QCoreApplication::processEvents();
        tracker.reset();
        SubmissionTest::TearDown();
    }

    std::unique_ptr<SubmissionTracker> makeTracker()
    {
        // The lambdas hold their own shared pointer instead of the fixture, so the time source
        // outlives the tracker for a loop that is still asleep.
        auto time = trackerTime;
        return std::make_unique<SubmissionTracker>(
            env, notifications, submissions, clock,
            SubmissionTracker::Timing{[time](std::chrono::milliseconds d) { return time->sleepFor(d); },
                                      [time] { return time->now(); }});
    }

    // Accepted with INV-1 (U1) and INV-2 (U2), both submitted.
    LocalSubmission stored(const QString &id = u"SUB-7"_s)
    {
        LocalSubmission s;
        s.id = id;
        s.submissionId = id;
        s.environmentKey = env;
        s.submittedAt = clock.nowUtc();
        s.overallStatus = SubmissionStatus::inProgress;
        // Both documents start as submitted with a known uuid, so a poll can match them by either
        // key, and neither is final yet.
        for (const auto &[internalId, uuid] : {std::pair{u"INV-1"_s, u"U1"_s}, std::pair{u"INV-2"_s, u"U2"_s}})
            s.documents << LocalSubmissionDocument{internalId, LocalDocumentState::submitted, uuid, std::nullopt,
                                                   std::nullopt, std::nullopt};
        runTask(submissions->saveLocal(s));
        return s;
    }

    // The submission must have been stored: value() throws on an empty result.
    LocalSubmission record(const QString &id) { return runTask(submissions->findLocal(id)).value(); }

    // One text for each document, such as "INV-1=valid U1", with "-" in place of a missing uuid.
    QStringList states(const QString &id)
    {
        QStringList out;
        for (const LocalSubmissionDocument &d : record(id).documents)
            out << d.internalId + u'=' + valueName(d.state) + u' ' + d.uuid.value_or(u"-"_s);
        return out;
    }

    QStringList notificationIds()
    {
        // Gives "id|kind|uuid" in row order, with "-" for a null uuid, so that one comparison
        // covers which notifications exist and their sequence.
        const auto read = [](const SqlRow &r) -> QString {
            return r.text(0) + u'|' + r.text(1) + u'|' + r.optText(2).value_or(u"-"_s);
        };
        return runTask(
            db().select(u"SELECT id, kind, document_uuid FROM notifications ORDER BY rowid"_s, {}, read));
    }

    // Runs the next wait and lets the poll it starts finish: the loop waits again, or has ended.
    void step(const QString &id)
    {
        // Meant for a single loop: the wait of another one would make pendingCount() positive at
        // once, before this poll had finished. A failed assertion leaves only this helper, and the
        // calling test goes on.
        ASSERT_TRUE(trackerTime->runNext());
        ASSERT_TRUE(DatabaseTest::waitUntil(
            [&] { return trackerTime->pendingCount() > 0 || !tracker->isTracking(id); }));
    }

    std::shared_ptr<ManualTimeSource> trackerTime = std::make_shared<ManualTimeSource>();
    std::function<FakeReply(const RecordedRequest &)> statusAnswer;
    QList<std::chrono::milliseconds> pollTimes;
    std::unique_ptr<SubmissionTracker> tracker;
};

TEST_F(SubmissionTrackerTest, PollsOnTheBackOffScheduleUntilTheLimit)
{
    LogCapture log(u"SubmissionTracker");
    trackerTime->setAutoAdvance(true);
    runTask(finished(tracker->track(stored())));

    // The gaps are 2, 3, 5, 8, 13, 20 and 30 seconds, and 30 from then on. The poll at 891 s is
    // still under the limit of 900 s, so one more wait follows and the last poll falls at 921 s.
    // That makes 7 listed times and 28 added ones, 35 in all.
    QList<std::chrono::milliseconds> expected{2s, 5s, 10s, 18s, 31s, 51s, 81s};
    while (expected.last() + 30s <= 921s)
        expected << expected.last() + 30s;
    EXPECT_EQ(expected.size(), 35);
    EXPECT_EQ(pollTimes, expected);
    // The message names the limit of 15 minutes, not the 921 s at which the last poll took place.
    EXPECT_EQ(log.lines(LogLevel::info), QStringList{u"Stopped tracking SUB-7 after 0:15:00.000000"_s});
    EXPECT_FALSE(tracker->isTracking(u"SUB-7"_s));
}

TEST_F(SubmissionTrackerTest, AFinalAnswerEndsTrackingAndNotifiesEachDocumentOnce)
{
    // With automatic advance the waits end without step(), so the whole loop runs inside one
    // runTask.
    trackerTime->setAutoAdvance(true);
    statusAnswer = [](const RecordedRequest &) {
        return statusReply("Valid", Json::array({summary("INV-1", "U1", "Valid"), summary("INV-2", "U2", "Invalid")}));
    };
    const LocalSubmission s = stored();
    runTask(finished(tracker->track(s)));

    // Both documents are final after the first answer, so the loop ends there, although one of
    // them is invalid.
    EXPECT_EQ(pollTimes.size(), 1);
    EXPECT_EQ(record(s.id).overallStatus, SubmissionStatus::valid);
    // Equal to the unmoved clock, even though two virtual seconds have passed on trackerTime.
    EXPECT_EQ(record(s.id).lastCheckedAt, clock.nowUtc());
    // The id joins submission, internal id and state, and holds no time or counter. The same state
    // of the same document therefore has the same id, however often it is polled.
    EXPECT_EQ(notificationIds(), (QStringList{u"local-SUB-7-INV-1-valid|documentValidated|U1"_s,
                                              u"local-SUB-7-INV-2-invalid|documentInvalid|U2"_s}));
    // A state reached again notifies nothing new.
    runTask(tracker->refreshNow(s.id));
    EXPECT_EQ(notificationIds().size(), 2);
}

TEST_F(SubmissionTrackerTest, OnePollMapsEachDocumentByUuidOrInternalId)
{
    struct Case
    {
        const char *name;
        LocalSubmissionDocument document;
        Json summary;
        QString expected;     // state and uuid after the poll
        QString notification; // id|kind|uuid, empty when none
    };
    const auto doc = [](LocalDocumentState state, std::optional<QString> uuid) {
        return LocalSubmissionDocument{u"INV-1"_s, state, std::move(uuid), std::nullopt, std::nullopt, std::nullopt};
    };
    // The first row shows that a document not accepted takes neither the state nor the uuid of a
    // matching summary. In the last row two summaries fit: the uuid U1 leads to Cancelled, listed
    // under OTHER, where the internal id would have led to Invalid and U9.
    const QList<Case> cases = {
        {"not accepted stays so", doc(LocalDocumentState::notAccepted, std::nullopt),
         summary("INV-1", "U5", "Valid"), u"INV-1=notAccepted -"_s, {}},
        {"unknown keeps the state", doc(LocalDocumentState::submitted, u"U1"_s), summary("INV-1", "U1", "Unknown"),
         u"INV-1=submitted U1"_s, {}},
        {"found by internal id only", doc(LocalDocumentState::unknown, std::nullopt),
         summary("INV-1", "U5", "Rejected"), u"INV-1=rejectedByReceiver U5"_s,
         u"local-S-INV-1-rejectedByReceiver|documentRejected|-"_s},
        {"by uuid before internal id", doc(LocalDocumentState::submitted, u"U1"_s),
         Json::array({summary("INV-1", "U9", "Invalid"), summary("OTHER", "U1", "Cancelled")}),
         u"INV-1=cancelled U1"_s, u"local-S-INV-1-cancelled|documentCancelled|U1"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the submission id S and the document INV-1, so notifications left from
        // one case would show up in the comparison of the next.
        runTask(db().execute(u"DELETE FROM notifications"_s));
        LocalSubmission s = stored(u"S"_s);
        s.documents = {c.document};
        // stored() has saved two documents; this second save under the same id puts the one
        // document of the case in their place.
        runTask(submissions->saveLocal(s));
        // Most rows give one summary object, which is wrapped here; a row that needs several
        // brings its own array.
        const Json documents = c.summary.is_array() ? c.summary : Json::array({c.summary});
        statusAnswer = [documents](const RecordedRequest &) { return statusReply("InProgress", documents); };

        // Polls once, without a loop or a wait on the virtual clock. The result is dereferenced,
        // which needs the record saved above.
        const LocalSubmission polled = *runTask(tracker->refreshNow(u"S"_s));

        // The returned submission must be what was stored, not a copy that differs from the
        // record.
        EXPECT_EQ(polled, record(u"S"_s));
        EXPECT_EQ(states(u"S"_s), QStringList{c.expected});
        EXPECT_EQ(notificationIds(), c.notification.isEmpty() ? QStringList() : QStringList{c.notification});
    }
}

TEST_F(SubmissionTrackerTest, APartlyValidSubmissionWithADocumentStillSubmittedIsPolledAgain)
{
    trackerTime->setAutoAdvance(true);
    int polls = 0;
    // The second answer leaves INV-1 out, so its valid state below can only come from the first
    // poll. What keeps the loop going after that poll is INV-2, still submitted, under an overall
    // status that is the same both times.
    statusAnswer = [&polls](const RecordedRequest &) {
        return ++polls == 1 ? statusReply("PartiallyValid", Json::array({summary("INV-1", "U1", "Valid"),
                                                                         summary("INV-2", "U2", "Submitted")}))
                            : statusReply("PartiallyValid", Json::array({summary("INV-2", "U2", "Invalid")}));
    };
    runTask(finished(tracker->track(stored())));
    EXPECT_EQ(pollTimes, (QList<std::chrono::milliseconds>{2s, 5s}));
    EXPECT_EQ(states(u"SUB-7"_s), (QStringList{u"INV-1=valid U1"_s, u"INV-2=invalid U2"_s}));
}

TEST_F(SubmissionTrackerTest, AFailedPollStoresItsErrorUntilTheNextSuccess)
{
    int polls = 0;
    // The counter is a local taken by reference and the loop is still waiting when the body ends.
    // This holds because TearDown disposes of the tracker before waking it, so no poll reads the
    // counter afterwards.
    statusAnswer = [&polls](const RecordedRequest &) {
        return ++polls == 1 ? FakeReply::json(404, Json::object()) : statusReply("InProgress", Json::array());
    };
    LogCapture log(u"SubmissionTracker");
    const LocalSubmission s = stored();
    const QFuture<void> loop = tracker->track(s);

    // Time is advanced by hand so that the record can be read between the polls: the 404 stores an
    // error and logs one warning, and the loop waits again instead of ending.
    step(s.id);
    EXPECT_TRUE(record(s.id).trackingError.has_value());
    ASSERT_EQ(log.lines(LogLevel::warning).size(), 1);
    EXPECT_TRUE(log.lines(LogLevel::warning)[0].startsWith(u"Polling SUB-7 failed: NotFoundFailure("_s));
    step(s.id);
    EXPECT_FALSE(record(s.id).trackingError.has_value());
    EXPECT_TRUE(tracker->isTracking(s.id));
}

TEST_F(SubmissionTrackerTest, AForbiddenPollEndsTrackingWithItsErrorStored)
{
    // Unlike the 404 in the test above, a 403 is not tried again: the loop ends after one poll and
    // the error stays in the record.
    statusAnswer = [](const RecordedRequest &) { return FakeReply::json(403, Json::object()); };
    const LocalSubmission s = stored();
    trackerTime->setAutoAdvance(true);
    runTask(finished(tracker->track(s)));
    EXPECT_EQ(pollTimes.size(), 1);
    EXPECT_TRUE(record(s.id).trackingError.has_value());
}

TEST_F(SubmissionTrackerTest, TrackingIsSharedAndSkipsSubmissionsWithoutAnAuthorityId)
{
    LocalSubmission unknown = stored(u"local-1"_s);
    // Without this id there is nothing to ask the authority about: track() returns a future that
    // is already finished, and refreshNow() hands back the stored record unchanged.
    unknown.submissionId.reset();
    runTask(submissions->saveLocal(unknown));
    EXPECT_TRUE(tracker->track(unknown).isFinished());
    EXPECT_EQ(runTask(tracker->refreshNow(u"local-1"_s)), unknown);
    // An id with no record gives an empty result, not an exception.
    EXPECT_EQ(runTask(tracker->refreshNow(u"none"_s)), std::nullopt);

    const LocalSubmission s = stored();
    const QFuture<void> first = tracker->track(s);
    // Time stands still, so the first loop is in its first wait when the second call comes. The
    // call joins that loop, which is why a single poll ends both futures.
    const QFuture<void> second = tracker->track(s);
    statusAnswer = [](const RecordedRequest &) {
        return statusReply("Valid", Json::array({summary("INV-1", "U1", "Valid"), summary("INV-2", "U2", "Valid")}));
    };
    trackerTime->setAutoAdvance(true);
    runTask(finished(second));
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(pollTimes.size(), 1);
}

TEST_F(SubmissionTrackerTest, DisposingEndsLoopsAtTheirNextWakeUp)
{
    // During a wait: no further poll.
    const LocalSubmission s = stored();
    const QFuture<void> loop = tracker->track(s);
    // Disposal does not finish the future by itself here; the loop notices it when its wait is
    // released.
    tracker->dispose();
    ASSERT_TRUE(trackerTime->runNext());
    ASSERT_TRUE(DatabaseTest::waitUntil([&] { return loop.isFinished(); }));
    EXPECT_TRUE(pollTimes.isEmpty());

    // During a poll: its answer is not saved, and nothing follows.
    tracker = makeTracker();
    // Disposing inside the handler puts the disposal between the request and its answer. The
    // handler reads the tracker member when it runs, so it reaches the one just made.
    statusAnswer = [this](const RecordedRequest &) {
        tracker->dispose();
        return statusReply("InProgress", Json::array({summary("INV-1", "U1", "Valid")}));
    };
    const QFuture<void> second = tracker->track(s);
    ASSERT_TRUE(trackerTime->runNext());
    ASSERT_TRUE(DatabaseTest::waitUntil([&] { return second.isFinished(); }));
    EXPECT_EQ(pollTimes.size(), 1);
    // The answer said Valid, so a state still submitted and an empty lastCheckedAt show that it
    // was not saved.
    EXPECT_EQ(states(s.id)[0], u"INV-1=submitted U1"_s);
    EXPECT_FALSE(record(s.id).lastCheckedAt);
    // No wait was started after the dropped answer, so nothing is left to wake.
    EXPECT_EQ(trackerTime->pendingCount(), 0u);
}

// A restore drops the container and then replaces the database file: a loop asleep, or one whose
// status check the authority holds, must let go of the database at once and write nothing to it.
TEST_F(SubmissionTrackerTest, DisposalLetsGoOfTheDatabaseAtOnceAndNothingIsWrittenAfter)
{
    const QString otherPath = path() + u".other"_s;
    // Watches the second database without keeping it alive, so that its release can be seen from
    // outside.
    std::weak_ptr<AppDatabase> released;
    const LocalSubmission asleep = stored(u"SUB-ASLEEP"_s);
    const LocalSubmission held = stored(u"SUB-HELD"_s);
    {
        // Copies the database with both submissions into a file of its own. The fixture's database
        // stays open, while the copy can be released and reopened.
        runTask(db().execute(u"VACUUM INTO '"_s + otherPath + u"'"_s));
        // The local pointers go out of scope with this block. From then on the database lives
        // through the repositories that the tracker holds, and their deleters each keep a share of
        // it.
        auto database = std::make_shared<AppDatabase>(otherPath);
        released = database;
        // Each repository keeps the database alive, as the container's entries do.
        auto repository = std::shared_ptr<SubmissionRepositoryImpl>(
            new SubmissionRepositoryImpl(*database, client, clock), [database](SubmissionRepositoryImpl *r) { delete r; });
        auto notices = std::shared_ptr<NotificationRepositoryImpl>(
            new NotificationRepositoryImpl(*database, client, env, clock),
            [database](NotificationRepositoryImpl *r) { delete r; });
        auto time = trackerTime;
        tracker = std::make_unique<SubmissionTracker>(
            env, notices, repository, clock,
            SubmissionTracker::Timing{[time](std::chrono::milliseconds d) { return time->sleepFor(d); },
                                      [time] { return time->now(); }});
    }
    // The delay keeps the request open while the tracker is disposed of and destroyed.
    statusAnswer = [](const RecordedRequest &) {
        return statusReply("Valid", Json::array({summary("INV-1", "U1", "Valid"), summary("INV-2", "U2", "Valid")}))
            .after(400ms);
    };
    tracker->track(held);
    // Only the held submission is waiting now, so this wakes the right loop. The other is tracked
    // after its poll has arrived and therefore stays in its first wait.
    ASSERT_TRUE(trackerTime->runNext());
    ASSERT_TRUE(DatabaseTest::waitUntil([&] { return pollTimes.size() == 1; }));
    tracker->track(asleep);

    tracker->dispose();
    tracker.reset();
    QElapsedTimer elapsed;
    elapsed.start();
    // The loop stops as soon as the database is released; the time bound matters only when that
    // does not happen.
    while (!released.expired() && elapsed.elapsed() < test::scaled(5000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(released.expired());

    // The held answer arrives and is dropped.
    QElapsedTimer answered;
    answered.start();
    // Waits 700 ms against the answer's delay of 400 ms, so a late write would have had time to
    // happen before the file is read.
    while (answered.elapsed() < test::scaled(700))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    AppDatabase reopened(otherPath);
    const auto read = [](const SqlRow &r) -> QString {
        return r.text(0) + u'|' + r.text(1) + u'|' + r.optText(2).value_or(u"-"_s);
    };
    EXPECT_EQ(runTask(reopened.select(u"SELECT id, overall_status, last_checked_at FROM submissions ORDER BY id"_s, {},
                                      read)),
              (QList<QString>{u"SUB-ASLEEP|inProgress|-"_s, u"SUB-HELD|inProgress|-"_s}));
    EXPECT_EQ(runTask(reopened.selectInteger(u"SELECT COUNT(*) FROM notifications"_s)), 0);
    // TearDown calls dispose() through this pointer, so it must not stay null.
    tracker = makeTracker();
}

TEST_F(SubmissionTrackerTest, ALoopWakingAfterTheTrackerIsGoneTouchesNothing)
{
    const LocalSubmission s = stored();
    const QFuture<void> loop = tracker->track(s);
    // The test drops the tracker without calling dispose() first, while the loop's coroutine still
    // waits on the time source.
    tracker.reset();
    ASSERT_TRUE(trackerTime->runNext());
    ASSERT_TRUE(DatabaseTest::waitUntil([&] { return loop.isFinished(); }));
    EXPECT_TRUE(pollTimes.isEmpty());
    tracker = makeTracker();
}

TEST_F(SubmissionTrackerTest, ResumePendingAfterReopeningTakesSubmissionsYoungerThanTwoDays)
{
    stored(u"SUB-YOUNG"_s);
    LocalSubmission old = stored(u"SUB-OLD"_s);
    // One hour past the limit of 48 hours, while the other submission carries the clock's present
    // time.
    old.submittedAt = clock.nowUtc().add(-49h);
    runTask(submissions->saveLocal(old));
    // Everything that refers to the old database goes before it is reopened. connectRepositories()
    // then restores the repositories except drafts, which stays null and is not needed here.
    tracker.reset();
    drafts.reset();
    authoritySubmissions.reset();
    submissions.reset();
    notifications.reset();
    documentTypes.reset();
    reopen();
    connectRepositories();
    tracker = makeTracker();

    // Returns once the loops have been started. With time standing still they remain in their
    // first wait, so isTracking() can be checked without a race.
    runTask(tracker->resumePending());
    EXPECT_TRUE(tracker->isTracking(u"SUB-YOUNG"_s));
    EXPECT_FALSE(tracker->isTracking(u"SUB-OLD"_s));
}

TEST_F(SubmissionTrackerTest, TwoHundredSubmissionsTrackedAtOnceAllEnd)
{
    statusAnswer = [](const RecordedRequest &) {
        return statusReply("Valid", Json::array({summary("INV-1", "U1", "Valid"), summary("INV-2", "U2", "Valid")}));
    };
    QList<QFuture<void>> loops;
    // No wait ends while the submissions are being stored and tracked, so all 200 loops are open
    // at the same moment before time begins to move.
    for (int i = 0; i < 200; ++i)
        loops << tracker->track(stored(u"SUB-"_s + QString::number(i)));
    trackerTime->setAutoAdvance(true);
    for (const QFuture<void> &loop : loops)
        runTask(finished(loop));
    // One poll for each loop: none was skipped and none polled twice.
    EXPECT_EQ(pollTimes.size(), 200);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM submissions WHERE overall_status = 'valid'"_s), 200);
}

} // namespace
} // namespace ravlo::test
