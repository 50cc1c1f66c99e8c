
/*
 * Exercises SubmissionRepositoryImpl against a test database and a scripted authority. Exchanges
 * with the authority are checked at both ends: the request that was recorded, and the result or
 * Failure the caller gets. The local half saves submissions through the repository, edits rows
 * with plain SQL where saveLocal cannot produce the wanted state, and reads them back by id, by
 * tracking window or through a watch. The two tests that run a list of changes compare what a
 * long-lived watch holds after each change with a complete read by a fresh repository, so an error
 * in following single rows shows up at the change that caused it.
 */
#include "core/errors/failure.h"
#include "data/local/in_memory_secure_store.h"
#include "data/remote/eta_api_client.h"
#include "data/repositories/submission_repository_impl.h"
#include "data/repositories/authority_repository_fixture.h"

#include "support/failure_outcome.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"

#include <QUrl>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;
using Endpoint = ravlo::test::FakeInvoicingApi::Endpoint;

namespace ravlo::test {
namespace {

// The uuid alone decides the state: a document that has one is submitted, one without is
// notAccepted.
LocalSubmissionDocument document(const QString &internalId, std::optional<QString> uuid)
{
    LocalSubmissionDocument d;
    d.internalId = internalId;
    d.state = uuid ? LocalDocumentState::submitted : LocalDocumentState::notAccepted;
    d.uuid = std::move(uuid);
    return d;
}

// A submission the authority accepted, still in progress.
LocalSubmission submission(const QString &id, DateTime submittedAt, const QString &env = u"production"_s)
{
    LocalSubmission s;
    s.id = id;
    s.submissionId = u"SUB-"_s + id;
    s.environmentKey = env;
    s.submittedAt = submittedAt;
    s.overallStatus = SubmissionStatus::inProgress;
    // One document with a uuid and one without. The first keeps the submission among those
    // pendingLocal follows, the second puts it among the refused ones of the highlights, so tests
    // that want only one of these replace the documents.
    s.documents = {document(u"INV-1"_s, u"UUID-1"_s), document(u"INV-2"_s, std::nullopt)};
    return s;
}

// Keeps the order of the list, so comparing the result also checks the sorting, unless the test
// sorts it first.
QStringList ids(const QList<LocalSubmission> &list)
{
    QStringList result;
    for (const LocalSubmission &s : list)
        result << s.id;
    return result;
}

// Adds the repository under test to the shared authority fixture. m_repo is a member of the
// derived class and is therefore destroyed before the base members it was built from.
class SubmissionRepositoryTest : public AuthorityRepositoryTest
{
protected:
    // Built on first use and then kept, so the saves and the watches of one test go through the
    // same repository object. A test that needs an independent reader builds its own
    // SubmissionRepositoryImpl on the same db().
    SubmissionRepositoryImpl &repo()
    {
        if (!m_repo)
            m_repo = std::make_unique<SubmissionRepositoryImpl>(db(), client, clock);
        return *m_repo;
    }

    // Counts only what was sent below /api/, so that a request the client makes elsewhere does not
    // upset the checks for exactly one exchange.
    QList<RecordedRequest> apiRequests() const { return authority.requestsUnder(u"/api/"_s); }

    QString column(const QString &id, const QString &name) { return columnOf(u"submissions"_s, id, name); }

    // Sets the flag with plain SQL because saveLocal leaves from_cloud alone: a new row gets 0 and
    // a replaced row keeps what it had. The row must already exist, otherwise the UPDATE matches
    // nothing.
    void markFromCloud(const QString &id)
    {
        runTask(db().execute(u"UPDATE submissions SET from_cloud = 1 WHERE id = ?"_s, {id}));
    }

    std::unique_ptr<SubmissionRepositoryImpl> m_repo;
};

TEST_F(SubmissionRepositoryTest, SubmitSendsTheBodyUnchangedAndMapsTheAnswer)
{
    // Key order b before a, the blank after the comma and the Arabic text would not all survive
    // parsing and writing the JSON again, so comparing the bytes shows that the body is passed on
    // as it was given.
    const QByteArray body = u"{\"documents\":[{\"b\":1, \"a\":\"اسم\"}]}"_s.toUtf8();
    // Json::array is spelled out because a braced list alone may be taken for an object. The
    // rejected entry carries nothing but its internalId, so the mapping has to cope with a refusal
    // that gives no error details.
    api.setReply(Endpoint::submit,
                 FakeReply::json(202, Json{{"submissionId", "SUB-7"},
                                           {"acceptedDocuments", Json::array({Json{{"uuid", "U1"}, {"internalId", "I1"}}})},
                                           {"rejectedDocuments", Json::array({Json{{"internalId", "I2"}}})}}));

    const SubmissionResult result = runTask(repo().submit(body));

    const QList<RecordedRequest> sent = apiRequests();
    // An ASSERT, because the lines below index into the list and would read past its end if
    // nothing had been sent.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, u"POST"_s);
    EXPECT_EQ(sent[0].body, body);
    EXPECT_EQ(result.submissionId, u"SUB-7"_s);
    ASSERT_EQ(result.accepted.size(), 1);
    EXPECT_EQ(result.accepted[0].uuid, u"U1"_s);
    EXPECT_EQ(result.accepted[0].internalId, u"I1"_s);
    ASSERT_EQ(result.rejected.size(), 1);
    EXPECT_EQ(result.rejected[0].internalId, u"I2"_s);
}

TEST_F(SubmissionRepositoryTest, FetchStatusReadsTheAuthoritysSubmission)
{
    // The reply leaves out everything but the overall status and one document with uuid and
    // status; the remaining fields have to be optional for the mapping to succeed.
    api.setReply(Endpoint::submission,
                 FakeReply::json(200, Json{{"overallStatus", "PartiallyValid"},
                                           {"documentSummary", Json::array({Json{{"uuid", "U1"}, {"status", "Invalid"}}})}}));

    const SubmissionStatusInfo status = runTask(repo().fetchStatus(u"SUB-7"_s));

    const QList<RecordedRequest> sent = apiRequests();
    ASSERT_EQ(sent.size(), 1);
    // The raw path shows that the submission id goes into the path itself and not into a query.
    EXPECT_EQ(sent[0].rawPath, u"/api/v1.0/documentsubmissions/SUB-7"_s);
    EXPECT_EQ(status.overallStatus, SubmissionStatus::partiallyValid);
    ASSERT_EQ(status.documents.size(), 1);
    EXPECT_EQ(status.documents[0].status, DocumentStatus::invalid);
}

TEST_F(SubmissionRepositoryTest, AFailedExchangeReachesTheCaller)
{
    // The 422 comes with an empty object, so the failure type has to follow from the status code
    // and the endpoint, without help from the body.
    api.setReply(Endpoint::submit, FakeReply::json(422, Json::object()));
    try {
        runTask(repo().submit("{}"));
        // FAIL records the error and returns from the test. Reaching it means that the task ended
        // normally; an exception that is not a Failure is not caught here and fails the test too.
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.typeName(), u"DuplicateSubmissionFailure"_s);
    }
}

TEST_F(SubmissionRepositoryTest, WithoutAClientSubmitAndFetchStatusFailUnconfiguredWithoutARequest)
{
    SubmissionRepositoryImpl unconfigured(db(), nullptr, clock);

    // Generic over the task type because submit and fetchStatus return tasks of different results.
    // Both the outcome and the message are compared, so another failure that happens to be thrown
    // first does not pass.
    const auto expectNotConfigured = [](auto task) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "no failure";
        } catch (const Failure &failure) {
            EXPECT_EQ(outcomeOf(failure), outcomeOf(NotConfiguredFailure::instance()));
            EXPECT_EQ(failure.message(), u"ETA credentials are not configured"_s);
        }
    };
    expectNotConfigured(unconfigured.submit("{}"));
    expectNotConfigured(unconfigured.fetchStatus(u"SUB-1"_s));
    // Looks at all recorded requests and not only those below /api/, so an attempt to sign in
    // first would be noticed as well.
    EXPECT_TRUE(authority.requests().isEmpty());
}

TEST_F(SubmissionRepositoryTest, SaveLocalInsertsAndThenReplacesEveryColumnButFromCloud)
{
    EXPECT_EQ(runTask(repo().findLocal(u"s1"_s)), std::nullopt);

    // Fills the optional columns, including an error inside a document, so that the second save
    // has something to clear.
    LocalSubmission first = submission(u"s1"_s, DateTime::utc(2024, 3, 1, 10, 0, 0));
    first.lastCheckedAt = DateTime::utc(2024, 3, 1, 10, 5, 0);
    first.trackingError = u"timeout"_s;
    first.documents[1].error = EtaErrorInfo{};
    first.documents[1].error->message = u"Bad RIN"_s;
    runTask(repo().saveLocal(first));

    EXPECT_EQ(runTask(repo().findLocal(u"s1"_s)), first);
    EXPECT_EQ(column(u"s1"_s, u"overall_status"_s), u"inProgress"_s);
    // Instants are stored as UTC text with milliseconds and a Z.
    EXPECT_EQ(column(u"s1"_s, u"submitted_at"_s), u"2024-03-01T10:00:00.000Z"_s);
    EXPECT_EQ(column(u"s1"_s, u"from_cloud"_s), u"0"_s);

    markFromCloud(u"s1"_s);
    // Built from scratch and not with submission(), so submissionId, lastCheckedAt and
    // trackingError stay empty. Saving it over s1 must turn those columns to NULL; a save that
    // skipped empty fields would leave the old values standing.
    LocalSubmission second;
    second.id = u"s1"_s;
    second.environmentKey = u"preprod"_s;
    second.submittedAt = DateTime::utc(2024, 3, 1, 11, 0, 0);
    second.overallStatus = SubmissionStatus::valid;
    second.documents = {document(u"INV-3"_s, u"UUID-3"_s)};
    runTask(repo().saveLocal(second));

    EXPECT_EQ(runTask(repo().findLocal(u"s1"_s)), second);
    EXPECT_EQ(column(u"s1"_s, u"submission_id"_s), u"<null>"_s);
    EXPECT_EQ(column(u"s1"_s, u"last_checked_at"_s), u"<null>"_s);
    EXPECT_EQ(column(u"s1"_s, u"tracking_error"_s), u"<null>"_s);
    // Still 1 although the row was saved again: an ordinary save must not turn a submission that
    // came from the cloud into a local one, which pendingLocal would then begin to follow.
    EXPECT_EQ(column(u"s1"_s, u"from_cloud"_s), u"1"_s);
    // The second save replaced the row with the same id and did not add another.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM submissions"_s), 1);
}

TEST_F(SubmissionRepositoryTest, LocalTimesAreStoredAsTheirUtcInstant)
{
    // toLocal changes how the time is expressed, not the instant. On a machine whose zone is UTC
    // the two forms agree, so there the test can only confirm the format.
    LocalSubmission s = submission(u"s1"_s, DateTime::utc(2024, 3, 1, 10, 0, 0).toLocal());
    s.lastCheckedAt = DateTime::utc(2024, 3, 1, 10, 30, 0).toLocal();
    runTask(repo().saveLocal(s));

    EXPECT_EQ(column(u"s1"_s, u"submitted_at"_s), u"2024-03-01T10:00:00.000Z"_s);
    EXPECT_EQ(column(u"s1"_s, u"last_checked_at"_s), u"2024-03-01T10:30:00.000Z"_s);
    const std::optional<LocalSubmission> read = runTask(repo().findLocal(u"s1"_s));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->submittedAt, DateTime::utc(2024, 3, 1, 10, 0, 0));
}

TEST_F(SubmissionRepositoryTest, AnUnknownOverallStatusReadsAsUnknown)
{
    // Written with SQL because saveLocal takes a SubmissionStatus and so has no way to store a
    // name outside the enum. The row must still be readable: the unknown name becomes
    // SubmissionStatus::unknown instead of failing the whole read.
    runTask(db().execute(u"INSERT INTO submissions (id, env, submitted_at, overall_status, documents_json) "
                         "VALUES (?, ?, ?, ?, ?)"_s,
                         {u"s1"_s, u"production"_s, u"2024-03-01T10:00:00.000Z"_s, u"Archived"_s, u"[]"_s}));

    const std::optional<LocalSubmission> read = runTask(repo().findLocal(u"s1"_s));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->overallStatus, SubmissionStatus::unknown);
    EXPECT_TRUE(read->documents.isEmpty());
}

TEST_F(SubmissionRepositoryTest, PendingLocalKeepsTrackingSubmissionsOfTheLast48Hours)
{
    // The clock is not set in this test, so the expected lists rest on the fixture's clock already
    // standing at this instant.
    const DateTime now = DateTime::utc(2024, 3, 1, 12, 0, 0);
    const DateTime windowStart = now.addSecs(-SubmissionRepositoryImpl::trackingWindowSecs);

    // Apart from the first three, each submission misses just one condition: age, submission id,
    // origin, overall status, a document with a uuid, or environment. When one of them turns up in
    // the result, its id names the condition that was lost.
    LocalSubmission recent = submission(u"recent"_s, now.addSecs(-3600));
    // One millisecond after the start of the window, the smallest step the stored text can show.
    // Together with exactly48h it pins the bound as exclusive: 48 hours to the millisecond is
    // already too old.
    LocalSubmission justInside = submission(u"just-inside"_s, windowStart.add(std::chrono::microseconds(1000)));
    LocalSubmission unknownStatus = submission(u"unknown-status"_s, now.addSecs(-60));
    // An unknown overall status does not count as finished, so the submission is still followed.
    unknownStatus.overallStatus = SubmissionStatus::unknown;
    LocalSubmission exactly48h = submission(u"exactly-48h"_s, windowStart);
    LocalSubmission older = submission(u"older"_s, windowStart.addSecs(-1));
    LocalSubmission noSubmissionId = submission(u"no-submission-id"_s, now.addSecs(-60));
    noSubmissionId.submissionId.reset();
    LocalSubmission fromCloud = submission(u"from-cloud"_s, now.addSecs(-60));
    LocalSubmission finished = submission(u"finished"_s, now.addSecs(-60));
    finished.overallStatus = SubmissionStatus::partiallyValid;
    LocalSubmission noUuid = submission(u"no-uuid"_s, now.addSecs(-60));
    noUuid.documents = {document(u"INV-1"_s, std::nullopt)};
    LocalSubmission otherEnv = submission(u"other-env"_s, now.addSecs(-60), u"preprod"_s);

    for (const LocalSubmission &s : {recent, justInside, unknownStatus, exactly48h, older, noSubmissionId, fromCloud,
                                     finished, noUuid, otherEnv})
        runTask(repo().saveLocal(s));
    // Has to follow the saves, since the flag can only be set on a row that exists.
    markFromCloud(u"from-cloud"_s);

    const QList<LocalSubmission> pending = runTask(repo().pendingLocal(u"production"_s));
    QStringList found = ids(pending);
    // Sorted by id because this test is about which submissions are kept and not about their
    // order.
    found.sort();
    EXPECT_EQ(found, (QStringList{u"just-inside"_s, u"recent"_s, u"unknown-status"_s}));
    for (const LocalSubmission &s : pending) {
        if (s.id == u"recent"_s) {
            EXPECT_EQ(s, recent);
        }
    }

    // An hour later the submission just inside the window is no longer followed.
    clock.advance(std::chrono::hours(1));
    // The clock now reads 13:00, so the window starts an hour later: just-inside is 49 hours old
    // and drops out, while recent is two hours old and stays. The window therefore moves with the
    // clock at each call.
    found = ids(runTask(repo().pendingLocal(u"production"_s)));
    found.sort();
    EXPECT_EQ(found, (QStringList{u"recent"_s, u"unknown-status"_s}));
}

// Rows of days well before the window are not read; what is kept is what reading every candidate
// keeps, whatever offset a stored time carries.
TEST_F(SubmissionRepositoryTest, PendingLocalKeepsWhatReadingEveryCandidateKeeps)
{
    const DateTime now = DateTime::utc(2024, 3, 1, 12, 0, 0);
    clock.set(now);
    // The window opens at 2024-02-28T12:00Z. Several texts sort differently from their instants:
    // 13:30 +02:00 is 11:30Z and too old, although its text lies after noon, while 23:30 -13:00 on
    // the 27th is 12:30Z on the 28th and counts. A bound compared as text must therefore leave at
    // least a day of slack before the exact check.
    const QStringList stored{
        u"2024-03-01T11:00:00.000Z"_s,        u"2024-02-28T12:00:00.001Z"_s,     u"2024-02-28T12:00:00.000Z"_s,
        u"2024-02-28T11:59:59.999Z"_s,        u"2024-02-28T13:30:00.000 +02:00"_s, u"2024-02-28T14:30:00.000 +02:00"_s,
        u"2024-02-28T01:30:00.000 -11:00"_s,  u"2024-02-27T23:30:00.000 -13:00"_s, u"2024-02-27T12:00:00.000Z"_s,
        u"2024-02-26T23:59:59.999Z"_s,        u"2023-03-01T12:00:00.000Z"_s,     u"2024-03-02T00:00:00.000Z"_s,
    };
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QString id = u"s"_s + QString::number(i);
        // Saved with a valid time first and then overwritten, because saveLocal writes UTC and
        // would never store an offset.
        runTask(repo().saveLocal(submission(id, now)));
        runTask(db().execute(u"UPDATE submissions SET submitted_at = ? WHERE id = ?"_s, {stored[i], id}));
    }

    // The reference result: every row that meets the plain conditions is decoded with fromRow, and
    // the window is applied to the instant in microseconds, with no filter on the date in the SQL.
    const qint64 lowerBound = now.addSecs(-SubmissionRepositoryImpl::trackingWindowSecs).microsSinceEpoch();
    QStringList everyCandidate;
    for (const LocalSubmission &s :
         runTask(db().select(u"SELECT * FROM submissions WHERE env = 'production' AND submission_id IS NOT NULL "
                             "AND from_cloud = 0"_s,
                             {}, &SubmissionRepositoryImpl::fromRow))) {
        if (s.submittedAt.microsSinceEpoch() > lowerBound && s.isTracking())
            everyCandidate << s.id;
    }
    QStringList pending = ids(runTask(repo().pendingLocal(u"production"_s)));
    pending.sort();
    everyCandidate.sort();
    EXPECT_EQ(pending, everyCandidate);
    // The fixed list guards against both ways of reading being wrong alike. s11 lies in the future
    // and is kept, since the window has only a lower bound; it stands before s5 because ids sort
    // as text.
    EXPECT_EQ(pending, (QStringList{u"s0"_s, u"s1"_s, u"s11"_s, u"s5"_s, u"s6"_s, u"s7"_s}));
}

TEST_F(SubmissionRepositoryTest, WatchLocalListsTheEnvironmentNewestFirstAndFollowsSaves)
{
    runTask(repo().saveLocal(submission(u"a"_s, DateTime::utc(2024, 3, 1, 9, 0, 0))));
    runTask(repo().saveLocal(submission(u"b"_s, DateTime::utc(2024, 3, 1, 10, 0, 0))));
    runTask(repo().saveLocal(submission(u"x"_s, DateTime::utc(2024, 3, 1, 11, 0, 0), u"preprod"_s)));

    // Declared before the subscription, so it is destroyed after it; the listener writes into it
    // by reference.
    QList<QStringList> seen;
    auto subscription =
        repo().watchLocal(u"production"_s).listen([&](const QList<LocalSubmission> &list) { seen.append(ids(list)); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    // b is an hour newer than a, and x is missing because it belongs to preprod although it is the
    // newest of all.
    EXPECT_EQ(seen[0], (QStringList{u"b"_s, u"a"_s}));

    runTask(repo().saveLocal(submission(u"c"_s, DateTime::utc(2024, 3, 1, 9, 30, 0))));
    // 9:30 falls between the two rows already listed, so the new row has to be inserted in its
    // place and not just put in front. Only the last delivery is looked at, as there may be more
    // than one.
    ASSERT_TRUE(waitUntil([&] { return seen.last() == QStringList{u"b"_s, u"c"_s, u"a"_s}; }))
        << seen.last().join(u',').toStdString();
}

// The watch reads again only the rows a change touched; after every kind of change its list is the
// one a complete read gives.
TEST_F(SubmissionRepositoryTest, WatchLocalFollowsEveryChangeAsACompleteReadListsIt)
{
    runTask(repo().saveLocal(submission(u"a"_s, DateTime::utc(2024, 3, 1, 9, 0, 0))));
    runTask(repo().saveLocal(submission(u"b"_s, DateTime::utc(2024, 3, 1, 10, 0, 0))));
    runTask(repo().saveLocal(submission(u"x"_s, DateTime::utc(2024, 3, 1, 11, 0, 0), u"preprod"_s)));

    QList<LocalSubmission> latest;
    int runs = 0;
    auto subscription = repo().watchLocal(u"production"_s).listen([&](const QList<LocalSubmission> &list) {
        latest = list;
        ++runs;
    });
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
    // A new repository with a new watch has no earlier list to build on, so its first delivery is
    // a complete read. EXPECT is used because ASSERT cannot return from a lambda that yields a
    // value; after a timeout the empty list makes the comparison fail.
    const auto completeRead = [this] {
        std::optional<QList<LocalSubmission>> read;
        SubmissionRepositoryImpl fresh(db(), client, clock);
        auto once = fresh.watchLocal(u"production"_s).listen([&](const QList<LocalSubmission> &list) { read = list; });
        EXPECT_TRUE(waitUntil([&] { return read.has_value(); }));
        return read.value_or(QList<LocalSubmission>{});
    };

    LocalSubmission b = submission(u"b"_s, DateTime::utc(2024, 3, 1, 10, 0, 0));
    b.overallStatus = SubmissionStatus::valid;
    b.documents[1].state = LocalDocumentState::invalid;
    // The steps build on each other and run in this order: each works on the rows the earlier ones
    // left. The name is printed when its step fails.
    const std::vector<std::pair<const char *, std::function<void()>>> changes{
        {"a state followed", [&] { runTask(repo().saveLocal(b)); }},
        {"the same time as another", [&] {
             // c gets the time of a. The lists are compared with their order, so rows of equal
             // time must come in the same order from the watch as from a complete read.
             runTask(repo().saveLocal(submission(u"c"_s, DateTime::utc(2024, 3, 1, 9, 0, 0))));
         }},
        {"moved to another environment",
         [&] { runTask(db().execute(u"UPDATE submissions SET env = 'preprod' WHERE id = 'a'"_s)); }},
        {"moved here", [&] { runTask(db().execute(u"UPDATE submissions SET env = 'production' WHERE id = 'x'"_s)); }},
        {"removed", [&] { runTask(db().execute(u"DELETE FROM submissions WHERE id = 'b'"_s)); }},
        {"a new time", [&] {
             runTask(db().execute(u"UPDATE submissions SET submitted_at = '2024-03-02T08:00:00.000Z' WHERE id = 'c'"_s));
         }},
        {"more rows at once than are listed", [&] {
             // Copies c 600 times in a single statement, as bulk-1 to bulk-600, all with one time.
             // This is a change of many rows at once, which the watch must survive just like a
             // change of one.
             runTask(db().execute(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                                  "INSERT INTO submissions (id, env, submission_id, submitted_at, overall_status, "
                                  "documents_json) SELECT 'bulk-' || i, 'production', NULL, "
                                  "'2024-03-01T09:00:00.000Z', overall_status, documents_json FROM n, submissions "
                                  "WHERE submissions.id = 'c'"_s));
         }},
        {"one after many", [&] { runTask(repo().saveLocal(submission(u"d"_s, DateTime::utc(2024, 3, 1, 9, 0, 0)))); }},
    };
    for (const auto &[name, change] : changes) {
        const int before = runs;
        change();
        // Every change has to cause a new delivery, since only then is latest worth comparing.
        ASSERT_TRUE(waitUntil([&] { return runs > before; })) << name;
        EXPECT_EQ(latest, completeRead()) << name;
    }
    // Left are c, x, d and the 600 copies; a moved to preprod and b was deleted. c leads because
    // its time was moved to 2 March.
    EXPECT_EQ(latest.size(), 603);
    EXPECT_EQ(latest.first().id, u"c"_s);
}

// The highlights decode only the newest and the refused rows, and after a change only the changed
// rows; after every kind of change they are what the whole list gives.
TEST_F(SubmissionRepositoryTest, WatchHighlightsFollowsEveryChangeAsTheWholeListGivesThem)
{
    const auto at = [](int hour, int minute = 0) { return DateTime::utc(2024, 3, 1, hour, minute, 0); };
    // A submission whose only document has a uuid, and which is therefore not among the refused,
    // unlike one from submission().
    const auto accepted = [&](const QString &id, DateTime time, const QString &env = u"production"_s) {
        LocalSubmission s = submission(id, time, env);
        s.documents = {document(u"INV-"_s + id, u"UUID-"_s + id)};
        return s;
    };
    // A document id naming the state is no refusal.
    LocalSubmission misleading = accepted(u"m"_s, at(7));
    // The quotes are part of the id, so a search of the stored JSON text for the quoted state name
    // could take this row for a refused one. Its state is submitted, and only that may count.
    misleading.documents.first().internalId = u"\"notAccepted\""_s;
    for (const LocalSubmission &s :
         {accepted(u"a"_s, at(9)), submission(u"r1"_s, at(8)), accepted(u"b"_s, at(10)), misleading,
          submission(u"x"_s, at(11), u"preprod"_s), accepted(u"c"_s, at(6)), submission(u"r2"_s, at(5))})
        runTask(repo().saveLocal(s));

    constexpr int kNewest = 3;
    SubmissionHighlights latest;
    int runs = 0;
    auto subscription = repo().watchHighlights(u"production"_s, kNewest).listen([&](const SubmissionHighlights &h) {
        latest = h;
        ++runs;
    });
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
    // Derives the highlights from the complete list of a fresh watch, giving an expected value
    // that owes nothing to what watchHighlights remembers between deliveries.
    const auto wholeList = [this] {
        std::optional<QList<LocalSubmission>> read;
        SubmissionRepositoryImpl fresh(db(), client, clock);
        auto once = fresh.watchLocal(u"production"_s).listen([&](const QList<LocalSubmission> &list) { read = list; });
        EXPECT_TRUE(waitUntil([&] { return read.has_value(); }));
        return SubmissionHighlights::of(read.value_or(QList<LocalSubmission>{}), kNewest);
    };
    // With three places for the newest, r1 is in both lists, while r2 is refused but too old for
    // the first. The refused list is not cut to the newest three rows.
    EXPECT_EQ(ids(latest.newest), (QStringList{u"b"_s, u"a"_s, u"r1"_s}));
    EXPECT_EQ(ids(latest.refused), (QStringList{u"r1"_s, u"r2"_s}));
    EXPECT_EQ(latest, wholeList());

    // A second connection to the same database file, for the last change. It is closed at the end
    // of the test.
    AppDatabase other(path());
    LocalSubmission a = accepted(u"a"_s, at(9));
    // The steps run in this order on the same rows. They take rows into and out of both lists, so
    // a place that becomes free must be filled from rows the watch had not shown before.
    const std::vector<std::pair<const char *, std::function<void()>>> changes{
        {"an older row refused", [&] {
             LocalSubmission c = accepted(u"c"_s, at(6));
             c.documents.first().state = LocalDocumentState::notAccepted;
             runTask(repo().saveLocal(c));
         }},
        {"a shown row refused", [&] {
             a.documents.append(document(u"INV-a2"_s, std::nullopt));
             runTask(repo().saveLocal(a));
         }},
        {"a refusal resent", [&] {
             a.documents = {document(u"INV-a"_s, u"UUID-a"_s)};
             runTask(repo().saveLocal(a));
         }},
        {"a new newest", [&] { runTask(repo().saveLocal(accepted(u"d"_s, at(12)))); }},
        {"the same time as a shown one", [&] { runTask(repo().saveLocal(submission(u"e"_s, at(9)))); }},
        {"an old row changed", [&] { runTask(repo().saveLocal(submission(u"r2"_s, at(5, 30)))); }},
        {"another environment",
         [&] { runTask(repo().saveLocal(submission(u"y"_s, at(13), u"preprod"_s))); }},
        {"moved here", [&] { runTask(db().execute(u"UPDATE submissions SET env = 'production' WHERE id = 'x'"_s)); }},
        {"a shown row moved away",
         [&] { runTask(db().execute(u"UPDATE submissions SET env = 'preprod' WHERE id = 'd'"_s)); }},
        {"a shown row removed", [&] { runTask(db().execute(u"DELETE FROM submissions WHERE id = 'x'"_s)); }},
        {"a refused row removed", [&] { runTask(db().execute(u"DELETE FROM submissions WHERE id = 'r1'"_s)); }},
        {"a shown row made older", [&] {
             runTask(db().execute(u"UPDATE submissions SET submitted_at = '2024-02-01T08:00:00.000Z' WHERE id = 'e'"_s));
         }},
        {"more rows at once than are listed", [&] {
             // Copies of r2, so all 600 are refused. The last digit of i gives the hour, spreading
             // them from 00:00 to 09:00, and 60 of them share 09:00 with a, which makes the third
             // of the newest places a matter of ties.
             runTask(db().execute(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                                  "INSERT INTO submissions (id, env, submission_id, submitted_at, overall_status, "
                                  "documents_json) SELECT 'bulk-' || i, 'production', NULL, "
                                  "'2024-03-01T0' || (i % 10) || ':00:00.000Z', overall_status, documents_json "
                                  "FROM n, submissions WHERE submissions.id = 'r2'"_s));
         }},
        {"one after many", [&] { runTask(repo().saveLocal(submission(u"f"_s, at(14)))); }},
        {"another connection's write, then one of ours", [&] {
             // The deletion comes from the other connection and the save from ours. Reading only
             // the row just saved would leave f and the copies in the highlights, so the
             // comparison shows whether the foreign write was noticed too.
             runTask(other.execute(u"DELETE FROM submissions WHERE id = 'f' OR id LIKE 'bulk-%'"_s));
             runTask(repo().saveLocal(accepted(u"g"_s, at(3))));
         }},
    };
    for (const auto &[name, change] : changes) {
        const int before = runs;
        change();
        ASSERT_TRUE(waitUntil([&] { return runs > before; })) << name;
        // Deliveries of earlier runs may still be queued.
        QCoreApplication::processEvents();
        EXPECT_EQ(latest, wholeList()) << name;
    }
    // b at 10:00, a at 9:00 and m at 7:00 remain as the newest. c, r2 and e are refused, with e
    // last because its time was moved back to February.
    EXPECT_EQ(ids(latest.newest), (QStringList{u"b"_s, u"a"_s, u"m"_s}));
    EXPECT_EQ(ids(latest.refused), (QStringList{u"c"_s, u"r2"_s, u"e"_s}));
    runTask(other.close());
}

TEST_F(SubmissionRepositoryTest, WatchOneDeliversNoneUntilTheSubmissionIsSaved)
{
    // Holds every delivery, because the empty one before the first save counts as an answer too: a
    // watch on an id that does not exist must deliver and not stay silent.
    QList<std::optional<LocalSubmission>> seen;
    auto subscription =
        repo().watchOne(u"s1"_s).listen([&](const std::optional<LocalSubmission> &s) { seen.append(s); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], std::nullopt);

    LocalSubmission s = submission(u"s1"_s, DateTime::utc(2024, 3, 1, 10, 0, 0));
    runTask(repo().saveLocal(s));
    ASSERT_TRUE(waitUntil([&] { return seen.last().has_value(); }));
    EXPECT_EQ(seen.last(), s);

    s.overallStatus = SubmissionStatus::valid;
    runTask(repo().saveLocal(s));
    // The first part of the condition guards the access: a delivery may be empty, and an empty
    // optional must not be dereferenced.
    ASSERT_TRUE(waitUntil([&] { return seen.last() && seen.last()->overallStatus == SubmissionStatus::valid; }));
}

} // namespace
} // namespace ravlo::test
