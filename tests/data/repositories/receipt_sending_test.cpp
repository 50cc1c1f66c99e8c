/*
 * Sends pending receipts to a fake authority over HTTP and checks the status each one ends in. A
 * pass groups a device's receipts into batches in issue order, wraps their stored texts into a
 * body and turns the answer into submitted, invalid, unknown or still pending. A refresh then
 * follows submissions with a batch row page by page, and looks up receipts without one singly.
 * Pending means the receipt may be sent; unknown means the authority may already have it, so it
 * has to be asked about first. The fixture's limits and time-outs are set before the pass they are
 * meant for.
 */
#include "receipt_fixture.h"

#include "core/errors/failure.h"

#include "support/failure_outcome.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;
using Json = nlohmann::ordered_json;
using ReceiptEndpoint = FakeReceiptApi::Endpoint;

namespace {

// The helpers issue or store receipts, run a pass and read the result back. Expected statuses are
// listed in issue order, so a list index stands for the same receipt throughout a test.
class ReceiptSendingTest : public ReceiptRepositoryTest
{
protected:
    QList<LocalReceipt> issueMany(const PosProfile &profile, int n)
    {
        QList<LocalReceipt> issued;
        for (int i = 0; i < n; ++i)
            issued.append(issueOn(profile));
        return issued;
    }

    // Pending rows stored straight away, each with a small text naming its UUID: sending reads
    // nothing else of them.
    QList<LocalReceipt> storePending(const QString &serial, int n)
    {
        // All rows are written in one transaction. They have no links to one another and no real
        // document, so they serve for batching but not for checks of the chain or the hash.
        runTask(db().transaction([&](SqlSession &s) {
            for (int i = 1; i <= n; ++i) {
                // Pads the counter to the 64 characters of a UUID: 12 becomes 62 zeros followed by
                // 12. The values are unique, and their text order is the order of the sequence.
                const QString uuid = QString::number(i).rightJustified(64, u'0');
                s.insert(AppDatabase::posReceipts(),
                         {{u"env"_s, environment.storageKey()}, {u"uuid"_s, uuid}, {u"pos_serial"_s, serial},
                          {u"sequence"_s, i}, {u"receipt_number"_s, u"R-"_s + QString::number(i)},
                          {u"type_code"_s, u"S"_s}, {u"date_time_issued"_s, clock.nowUtc()},
                          {u"total_amount"_s, u"1"_s}, {u"currency"_s, u"EGP"_s},
                          {u"json"_s, u"{\"header\":{\"uuid\":\""_s + uuid + u"\"}}"_s},
                          {u"source"_s, u"issued"_s}, {u"status"_s, u"pending"_s}, {u"created_at"_s, clock.nowUtc()}});
            }
        }));
        // The rows all carry the clock's current time and the range includes both its ends, so an
        // interval of zero length finds them. It would also find any other receipt issued at that
        // same instant.
        return runTask(repository()->issuedBetween(clock.nowUtc(), clock.nowUtc()));
    }

    // Builds the expected body from the stored texts as they are, without parsing them and writing
    // them out again. The comparison is therefore byte for byte, and a change in key order or
    // spacing would fail it.
    static QByteArray wrapped(const QList<LocalReceipt> &receipts)
    {
        QByteArray body = "{\"receipts\":[";
        for (qsizetype i = 0; i < receipts.size(); ++i)
            body += (i ? "," : "") + receipts[i].json.toUtf8();
        return body + "]}";
    }

    // Keeps the order of the list, which matters where the result is compared with the order
    // inside a request.
    static QStringList uuidsOf(const QList<LocalReceipt> &receipts)
    {
        QStringList uuids;
        for (const LocalReceipt &r : receipts)
            uuids.append(r.uuid);
        return uuids;
    }

    // Reads each status from the database. The receipts passed in are copies made before the pass
    // and still carry their old status.
    QList<LocalReceiptStatus> statuses(const QList<LocalReceipt> &receipts)
    {
        QList<LocalReceiptStatus> out;
        for (const LocalReceipt &r : receipts)
            out.append(statusOf(r.uuid));
        return out;
    }

    // Every body sent is exactly the wrapper around the stored texts of the receipts it names.
    void expectBodiesWrapStoredTexts()
    {
        // The UUIDs are taken from the request itself and the texts from the store, so the check
        // holds for any split into batches. It covers the requests recorded since the last
        // clearRequests.
        for (const RecordedRequest &request : submissions()) {
            QList<LocalReceipt> named;
            for (const QString &uuid : FakeReceiptApi::uuidsOf(request))
                named.append(stored(uuid));
            EXPECT_EQ(request.body, wrapped(named));
        }
    }

    // Runs one whole pass over the pending receipts of the devices, not just one batch.
    ReceiptSubmitReport submit() { return runTask(repository()->submitPending()); }
};

// One answer of the authority to a batch of three, and what has to follow from it. The three
// counts add up to 3 when the answer settles the batch or leaves it in doubt, and are all 0 when
// the receipts simply stay pending.
struct SendCase
{
    const char *name;
    std::function<FakeReply(const QStringList &uuids)> reply; // uuids of the batch
    int accepted;
    int rejected;
    int unknown;
    QString failure; // type name; empty when none
    QList<LocalReceiptStatus> after;
    // True where a row for following the submission is expected. That takes a submission id in the
    // answer, since without one there is nothing to poll.
    bool batchRow;
    // Above 1 only for the throttled case: the first request and three replays make 4.
    int submitRequests = 1;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SendCase. Without it, a failing case would be printed as raw bytes instead of by name.
void PrintTo(const SendCase &c, std::ostream *os)
{
    *os << c.name;
}

using S = LocalReceiptStatus;

const QList<SendCase> &sendCases()
{
    // The question behind each case is whether the authority may hold the receipts. A clear
    // refusal leaves them pending, an answer that settles them makes them submitted or invalid,
    // and doubt makes them unknown. Without a submission id the three count as accepted but become
    // unknown, since there is no submission to follow. A receipt listed both as accepted and as
    // rejected counts as rejected, giving 2 and 1.
    static const QList<SendCase> cases = {
        {"all accepted", [](const QStringList &u) { return FakeReceiptApi::submissionAnswer(u"sub-1"_s, u); }, 3, 0,
         0, {}, {S::submitted, S::submitted, S::submitted}, true},
        {"no submission id",
         [](const QStringList &u) { return FakeReceiptApi::submissionAnswer(std::nullopt, u); }, 3, 0, 0, {},
         {S::unknown, S::unknown, S::unknown}, false},
        {"one left unlisted",
         [](const QStringList &u) { return FakeReceiptApi::submissionAnswer(u"sub-1"_s, u.first(2)); }, 2, 0, 1, {},
         {S::submitted, S::submitted, S::unknown}, true},
        {"one rejected in upper case",
         [](const QStringList &u) {
             // The answer names two of the three UUIDs in upper case. They still match, because
             // UUIDs in answers are compared without regard to case, unlike those passed to the
             // repository's own queries.
             return FakeReceiptApi::submissionAnswer(u"sub-1"_s, {u[0], u[2].toUpper()}, {u[1].toUpper()});
         },
         2, 1, 0, {}, {S::submitted, S::invalid, S::submitted}, true},
        {"accepted and rejected at once",
         [](const QStringList &u) { return FakeReceiptApi::submissionAnswer(u"sub-1"_s, u, {u[0]}); }, 2, 1, 0, {},
         {S::invalid, S::submitted, S::submitted}, true},
        {"bad structure",
         [](const QStringList &) {
             // This code condemns the body, so all three become invalid and count as rejected, and
             // the failure is reported as well. A batch can thus have both counts and a failure.
             return FakeReply::json(400, Json{{"error", Json{{"code", "BadStructure"}, {"message", "Body is wrong"}}}});
         },
         0, 3, 0, u"RequestRejectedFailure"_s, {S::invalid, S::invalid, S::invalid}, false},
        {"server failure", [](const QStringList &) { return FakeReply::json(503, Json::object()); }, 0, 0, 3,
         u"ServerFailure"_s, {S::unknown, S::unknown, S::unknown}, false},
        {"duplicate submission",
         [](const QStringList &) {
             // A duplicate says that something was received before, but not what became of it, so
             // the receipts wait for a look-up instead of being marked accepted or rejected.
             return FakeReply::json(422, Json{{"error", Json{{"code", "DuplicateSubmission"}}}});
         },
         0, 0, 3, u"DuplicateSubmissionFailure"_s, {S::unknown, S::unknown, S::unknown}, false},
        {"time-out",
         [](const QStringList &u) {
             // The answer takes 1500 ms and the test waits 500 ms. The body has gone out by then
             // and would even have been accepted, so pending would be wrong: it would lead to a
             // second sending.
             return FakeReceiptApi::submissionAnswer(u"sub-1"_s, u).after(std::chrono::milliseconds(1500));
         },
         0, 0, 3, u"NetworkFailure"_s, {S::unknown, S::unknown, S::unknown}, false},
        {"another refusal",
         [](const QStringList &) {
             // The status is 400 as for BadStructure, but the code differs. The code decides: here
             // nothing is held against the receipts, and they stay pending.
             return FakeReply::json(400, Json{{"error", Json{{"code", "Other"}, {"message", "No"}}}});
         },
         0, 0, 0, u"RequestRejectedFailure"_s, {S::pending, S::pending, S::pending}, false},
        {"throttled beyond the replays", [](const QStringList &) { return FakeReply::throttled(std::chrono::seconds(5)); },
         0, 0, 0, u"ThrottledFailure"_s, {S::pending, S::pending, S::pending}, false, 4},
        {"forbidden", [](const QStringList &) { return FakeReply::json(403, Json::object()); }, 0, 0, 0,
         u"ForbiddenFailure"_s, {S::pending, S::pending, S::pending}, false},
        {"connection closed after the body", [](const QStringList &) { return FakeReply::dropped(); }, 0, 0, 3,
         u"NetworkFailure"_s, {S::unknown, S::unknown, S::unknown}, false},
    };
    return cases;
}

// WithParamInterface is added by itself because the fixture already brings the test base class.
// Deriving from TestWithParam would bring it in a second time.
class ReceiptSendOutcomeTest : public ReceiptSendingTest, public ::testing::WithParamInterface<SendCase>
{
};

TEST_P(ReceiptSendOutcomeTest, EachAnswerSettlesTheBatchAsItsClassSays)
{
    const SendCase &c = GetParam();
    // Well below the 1500 ms delay of the time-out case. The other cases answer without a delay.
    receiveTimeout = std::chrono::milliseconds(500);
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 3);
    // The case is captured by value, although `c` is a reference, so the handler holds its own
    // copy for as long as the fake keeps it.
    api.setHandler(ReceiptEndpoint::submit,
                   [c](const RecordedRequest &request) { return c.reply(FakeReceiptApi::uuidsOf(request)); });

    const ReceiptSubmitReport report = submit();

    EXPECT_EQ(report.accepted, c.accepted);
    EXPECT_EQ(report.rejected, c.rejected);
    EXPECT_EQ(report.unknown, c.unknown);
    // A report without a failure gives an empty string here, which matches the cases that leave
    // the field out.
    EXPECT_EQ(report.failure ? outcomeOf(report.failure).type : QString(), c.failure);
    EXPECT_EQ(statuses(issued), c.after);
    // The row has to be open, count three receipts and belong to POS-1. A row with any other
    // content counts as missing.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM receipt_batches WHERE status = 'inProgress' AND receipt_count = 3 "
                    "AND pos_serial = 'POS-1'"_s),
              c.batchRow ? 1 : 0);
    // Counts requests, not batches, so a replay of the same batch adds to it.
    EXPECT_EQ(submissions().size(), c.submitRequests);
    expectBodiesWrapStoredTexts();
}

// Tests are named by position, from /0 to /12, so a case added in the middle renumbers those after
// it. The readable name appears as the parameter in the output.
INSTANTIATE_TEST_SUITE_P(Answers, ReceiptSendOutcomeTest, ::testing::ValuesIn(sendCases()));

TEST_F(ReceiptSendingTest, TheAnswersDetailsAreRecordedOnEachReceipt)
{
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 2);
    // Five minutes pass between issuing and sending, so the times checked below cannot be the
    // issue time by mistake.
    clock.advance(std::chrono::minutes(5));
    api.setHandler(ReceiptEndpoint::submit, [](const RecordedRequest &request) {
        const QStringList u = FakeReceiptApi::uuidsOf(request);
        return FakeReceiptApi::submissionAnswer(u"sub-7"_s, {u[0]}, {u[1]});
    });
    submit();

    const LocalReceipt accepted = stored(issued[0].uuid);
    EXPECT_EQ(accepted.submissionId, u"sub-7"_s);
    // Acceptance is stamped as submittedAt. A rejection is already a verdict, so the rejected
    // receipt is checked for lastCheckedAt instead.
    EXPECT_EQ(accepted.submittedAt, clock.nowUtc());
    // The long id is read straight from its column. The expected value follows the pattern of the
    // fake's answers: `long-` and the first eight characters of the UUID.
    EXPECT_EQ(text(u"SELECT long_id FROM pos_receipts WHERE uuid = ?"_s, {issued[0].uuid}),
              u"long-"_s + issued[0].uuid.left(8));
    const LocalReceipt rejected = stored(issued[1].uuid);
    EXPECT_EQ(rejected.errors, (QList<ReceiptError>{ReceiptError{.code = u"E1"_s, .message = u"Refused"_s}}));
    EXPECT_EQ(rejected.lastCheckedAt, clock.nowUtc());
}

TEST_F(ReceiptSendingTest, ABadStructureErrorCarriesTheAuthoritysMessage)
{
    const PosProfile profile = addDevice();
    const LocalReceipt r = issueOn(profile);
    api.setReply(ReceiptEndpoint::submit,
                 FakeReply::json(400, Json{{"error", Json{{"code", "BadStructure"}, {"message", "Body is wrong"}}}}));
    submit();
    // The answer concerns the body as a whole and names no receipt, so its code and message are
    // written to the receipt that was in it.
    EXPECT_EQ(stored(r.uuid).errors,
              (QList<ReceiptError>{ReceiptError{.code = u"BadStructure"_s, .message = u"Body is wrong"_s}}));
}

TEST_F(ReceiptSendingTest, A401IsRenewedOnceAndTheBatchGoesThrough)
{
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 1);
    // Logging in first gives the client a token, so the 401 below falls on a submission made with
    // a token already held. The inner runTask fetches the client, the outer one runs its login.
    runTask(runTask(clientFor(u"POS-1"_s))->login());
    // A queued answer is used once. The first submission gets the 401, and the repeat gets the
    // fake's usual acceptance.
    authority.enqueue(u"POST"_s, u"/api/v1/receiptsubmissions"_s, FakeReply::json(401, Json::object()));
    const ReceiptSubmitReport report = submit();
    EXPECT_EQ(report.accepted, 1);
    EXPECT_EQ(statusOf(issued[0].uuid), S::submitted);
    // Two requests but one accepted receipt: the repeat belongs to the same batch and is not
    // counted again.
    EXPECT_EQ(submissions().size(), 2);
}

TEST_F(ReceiptSendingTest, An429IsWaitedOutAndReplayed)
{
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 1);
    // One throttled answer is within the number of replays, so the pass reports no loss and the
    // second request is accepted.
    authority.enqueue(u"POST"_s, u"/api/v1/receiptsubmissions"_s, FakeReply::throttled(std::chrono::seconds(3)));
    EXPECT_EQ(submit().accepted, 1);
    EXPECT_EQ(submissions().size(), 2);
}

TEST_F(ReceiptSendingTest, AnUnreachableAuthorityLeavesTheReceiptsPending)
{
    // Both base addresses lead to a port where no connection comes about. They are replaced before
    // the device and the receipts are made, so that rows and client belong to the same
    // environment.
    environment = EtaEnvironment::testing(QUrl(u"http://127.0.0.1:1"_s), QUrl(u"http://127.0.0.1:1"_s));
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 2);
    const ReceiptSubmitReport report = submit();
    EXPECT_EQ(outcomeOf(report.failure).type, u"NetworkFailure"_s);
    // The type of failure is the same as for a time-out, but nothing can have reached the
    // authority, so the receipts stay pending and need no look-up.
    EXPECT_EQ(statuses(issued), (QList<S>{S::pending, S::pending}));
}

TEST_F(ReceiptSendingTest, FiveHundredAndOneReceiptsGoAsTwoBatches)
{
    // The rows below are stored by hand, yet the device is still needed: sending takes its
    // credentials from there, and the serials have to match.
    addDevice();
    const QList<LocalReceipt> issued = storePending(u"POS-1"_s, 501);
    ASSERT_EQ(issued.size(), 501);
    const ReceiptSubmitReport report = submit();
    EXPECT_EQ(report.accepted, 501);
    ASSERT_EQ(submissions().size(), 2);
    // A batch holds at most 500 receipts here. The first 500 go in sequence order and the last one
    // goes alone, so the cut neither reorders nor drops any.
    EXPECT_EQ(FakeReceiptApi::uuidsOf(submissions()[0]), uuidsOf(issued.first(500)));
    EXPECT_EQ(FakeReceiptApi::uuidsOf(submissions()[1]), QStringList{issued.last().uuid});
    expectBodiesWrapStoredTexts();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM receipt_batches"_s), 2);
}

TEST_F(ReceiptSendingTest, TheByteLimitCountsTheWrapperAndACommaPerReceipt)
{
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 3);
    // The wrapper is 13 bytes before the receipts and 2 after them. One byte for a comma is added
    // for each of the three, although the body has only two, so `exact` is one more than the real
    // size.
    qsizetype exact = 15;
    for (const LocalReceipt &r : issued)
        exact += r.json.toUtf8().size() + 1;

    struct Case
    {
        qsizetype limit;
        QList<int> batchSizes;
    };
    // At `exact` the three fit together. One byte less splits them into two and one, although the
    // real body would just fit, because the count includes a third comma. A limit of 1 is smaller
    // than any receipt, and each then goes alone instead of being held back for good.
    const Case cases[] = {{exact, {3}}, {exact - 1, {2, 1}}, {1, {1, 1, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        // The previous round left the receipts submitted, so they are put back for the next one.
        runTask(db().execute(u"UPDATE pos_receipts SET status = 'pending'"_s));
        authority.clearRequests();
        maxBatchBytes = c.limit;
        // Clients and repository are dropped so that the next use makes them again with the new
        // limit. Changing the member alone would leave the existing ones as they are.
        clients.clear();
        repository().reset();
        submit();
        QList<int> sizes;
        for (const RecordedRequest &request : submissions())
            sizes.append(int(FakeReceiptApi::uuidsOf(request).size()));
        EXPECT_EQ(sizes, c.batchSizes);
        expectBodiesWrapStoredTexts();
    }
}

TEST_F(ReceiptSendingTest, AReturnWaitsForItsSaleWithEverythingAfterIt)
{
    const PosProfile profile = addDevice();
    const LocalReceipt before = issueOn(profile);
    const LocalReceipt sale = issueOn(profile);
    ReceiptDraft back = returnReceipt();
    // The sale is in the same pass and right before its return. Being sent together is not enough:
    // the return waits until the sale has a verdict.
    back.referenceUuid = sale.uuid;
    const LocalReceipt held = issueOn(profile, back);
    const LocalReceipt after = issueOn(profile);

    submit();
    // The receipt after the return is an ordinary sale and could go by itself, but it waits too,
    // so the device's receipts leave in the order of their chain.
    EXPECT_EQ(statuses({before, sale, held, after}), (QList<S>{S::submitted, S::submitted, S::pending, S::pending}));

    // Still waiting while the sale is only submitted; sent once it is invalid.
    submit();
    EXPECT_EQ(submissions().size(), 1);
    // The verdict is written directly, in place of a refresh. An invalid sale releases the return
    // as well, so the device does not stay blocked behind a refused receipt.
    runTask(db().execute(u"UPDATE pos_receipts SET status = 'invalid' WHERE uuid = ?"_s, {sale.uuid}));
    submit();
    EXPECT_EQ(statuses({held, after}), (QList<S>{S::submitted, S::submitted}));
    EXPECT_EQ(FakeReceiptApi::uuidsOf(submissions().last()), (QStringList{held.uuid, after.uuid}));
}

TEST_F(ReceiptSendingTest, ADeviceWithoutCredentialsIsReportedAndTheOthersAreServed)
{
    // The second argument leaves the credentials out. The device can still issue, as issuing does
    // not need them.
    const PosProfile without = addDevice(u"POS-A"_s, false);
    const PosProfile with = addDevice(u"POS-B"_s);
    const LocalReceipt waiting = issueOn(without);
    const LocalReceipt sent = issueOn(with);

    const ReceiptSubmitReport report = submit();
    // Missing credentials have a list of their own in the report, and the pass goes on to the next
    // device.
    EXPECT_EQ(report.missingCredentials, QStringList{u"POS-A"_s});
    EXPECT_EQ(report.accepted, 1);
    EXPECT_EQ(statusOf(waiting.uuid), S::pending);
    EXPECT_EQ(statusOf(sent.uuid), S::submitted);
    EXPECT_EQ(submissions().size(), 1);
}

TEST_F(ReceiptSendingTest, AFailedBatchStopsOnlyItsOwnDevicesLaterBatches)
{
    // One receipt to a batch, so the two of POS-A make two batches and the first can fail before
    // the second is sent.
    maxBatchReceipts = 1;
    const PosProfile a = addDevice(u"POS-A"_s);
    const PosProfile b = addDevice(u"POS-B"_s);
    const QList<LocalReceipt> ofA = issueMany(a, 2);
    const LocalReceipt ofB = issueOn(b);
    // The single 503 meets the first submission of the pass, which is the first batch of POS-A.
    // Everything later gets the usual acceptance.
    authority.enqueue(u"POST"_s, u"/api/v1/receiptsubmissions"_s, FakeReply::json(503, Json::object()));

    const ReceiptSubmitReport report = submit();
    EXPECT_EQ(report.unknown, 1);
    EXPECT_EQ(report.accepted, 1);
    EXPECT_EQ(outcomeOf(report.failure).type, u"ServerFailure"_s);
    // The second receipt of POS-A is held back, since the fate of the one before it in the chain
    // is open. POS-B has a chain of its own and is not affected.
    EXPECT_EQ(statuses({ofA[0], ofA[1], ofB}), (QList<S>{S::unknown, S::pending, S::submitted}));
    // The device's client was looked up once for the pass.
    EXPECT_EQ(lookups, 2);
}

TEST_F(ReceiptSendingTest, SyncedReceiptsOfAnotherDeviceAreNeitherSentNorSettled)
{
    PosProfile here = addDevice(u"POS-A"_s);
    // The flag is set on the copy and takes effect through the save below, which passes no
    // credentials.
    here.thisDevice = true;
    runTask(pos()->save(here));
    const PosProfile other = addDevice(u"POS-B"_s);
    const LocalReceipt own = issueOn(here);
    const LocalReceipt pending = issueOn(other);
    const LocalReceipt unknown = issueOn(other);
    runTask(db().execute(u"UPDATE pos_receipts SET from_cloud = 1 WHERE pos_serial = 'POS-B'"_s));
    // One synced receipt stays pending and the other becomes unknown, so that sending and settling
    // each have something they must pass over.
    runTask(db().execute(u"UPDATE pos_receipts SET status = 'unknown' WHERE uuid = ?"_s, {unknown.uuid}));

    submit();
    runTask(repository()->refresh());
    EXPECT_EQ(statuses({own, pending, unknown}), (QList<S>{S::submitted, S::pending, S::unknown}));
    // An unknown receipt would normally be looked up. No such request may appear here, because
    // that is the business of the device that issued it.
    EXPECT_TRUE(authority.requestsUnder(u"/api/v1/receipts/"_s).isEmpty());
}

// Receipts of this device that came back through cloud sync (after a restore elsewhere, say) are
// still this device's to send.
TEST_F(ReceiptSendingTest, SyncedPendingReceiptsOfThisDeviceAreSentAndSettled)
{
    PosProfile here = addDevice(u"POS-A"_s);
    here.thisDevice = true;
    runTask(pos()->save(here));
    const LocalReceipt synced = issueOn(here);
    // The mark is the same as in the test before. What differs is the device: these receipts
    // belong to the one flagged as this device, and that outweighs their origin.
    runTask(db().execute(u"UPDATE pos_receipts SET from_cloud = 1"_s));

    const ReceiptSubmitReport report = submit();
    EXPECT_EQ(report.accepted, 1);
    EXPECT_EQ(FakeReceiptApi::uuidsOf(submissions().first()), QStringList{synced.uuid});
    const QString id = *stored(synced.uuid).submissionId;
    // The page is served for the submission id the pass has just stored, so the refresh settles
    // the receipt through its batch.
    api.setReply(ReceiptEndpoint::submissionDetails, FakeReceiptApi::detailsPage(u"Valid"_s, {{synced.uuid, u"Valid"_s}}));
    runTask(repository()->refresh());
    EXPECT_EQ(statusOf(synced.uuid), S::valid);
    EXPECT_EQ(id, u"sub-1"_s);
}

// Without an access token the batch never went out: it stays pending, whatever the identity
// service did with the token request.
TEST_F(ReceiptSendingTest, AFailedTokenStepLeavesTheBatchPendingAndUnsent)
{
    const QList<std::pair<const char *, FakeReply>> cases = {
        {"token request lost after it was written", FakeReply::dropped()},
        {"identity service failing", FakeReply::json(503, Json::object())},
    };
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 2);
    for (const auto &[name, reply] : cases) {
        SCOPED_TRACE(name);
        // The answer is queued for the token request, which comes before the submission and so
        // uses it up.
        authority.enqueue(u"POST"_s, u"/connect/token"_s, reply);
        const ReceiptSubmitReport report = submit();
        EXPECT_EQ(report.unknown, 0);
        // Even a 503 counts as NetworkFailure at this step, whereas a 503 to a submission is a
        // ServerFailure and leaves the receipts unknown.
        EXPECT_EQ(report.failure ? outcomeOf(report.failure).type : QString(), u"NetworkFailure"_s);
        EXPECT_EQ(statuses(issued), (QList<S>{S::pending, S::pending}));
        EXPECT_TRUE(submissions().isEmpty());
        // A refresh may not change anything either: pending receipts are not in doubt, so there is
        // nothing to ask.
        runTask(repository()->refresh());
        EXPECT_EQ(statuses(issued), (QList<S>{S::pending, S::pending}));
    }
}

TEST_F(ReceiptSendingTest, RefreshReadsASubmissionPageByPageAndClosesItsBatchAfterTheLast)
{
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 3);
    submit();
    const QString id = stored(issued[0].uuid).submissionId.value();
    // Answers are queued for this exact path whatever the page number, so their order in the queue
    // decides which page gets which.
    const QString detailsPath = u"/api/v1/receiptsubmissions/"_s + id + u"/details"_s;
    clock.advance(std::chrono::minutes(10));

    // Page 2 of 3 fails: page 1 is kept, the batch stays open.
    authority.enqueue(u"GET"_s, detailsPath,
                      FakeReceiptApi::detailsPage(u"In Progress"_s, {{issued[0].uuid.toUpper(), u"Valid"_s}}, 3));
    authority.enqueue(u"GET"_s, detailsPath, FakeReply::json(404, Json::object()));
    runTask(repository()->refresh());
    // The UUID on page 1 came in upper case and was matched all the same. Its verdict is kept
    // although the next page failed, as each page is written when it is read.
    EXPECT_EQ(statuses(issued), (QList<S>{S::valid, S::submitted, S::submitted}));
    EXPECT_EQ(stored(issued[0].uuid).lastCheckedAt, clock.nowUtc());
    EXPECT_EQ(text(u"SELECT status FROM receipt_batches"_s), u"inProgress"_s);

    // The second refresh starts again at page 1, since the batch remembers no page. Reading the
    // first receipt's verdict twice changes nothing.
    authority.enqueue(u"GET"_s, detailsPath, FakeReceiptApi::detailsPage(u"Valid"_s, {{issued[0].uuid, u"Valid"_s}}, 3));
    authority.enqueue(u"GET"_s, detailsPath,
                      FakeReceiptApi::detailsPage(u"Valid"_s, {{issued[1].uuid, u"Invalid"_s}}, 3));
    authority.enqueue(u"GET"_s, detailsPath,
                      FakeReceiptApi::detailsPage(u"PartiallyValid"_s, {{issued[2].uuid, u"Cancelled"_s}}, 3));
    runTask(repository()->refresh());
    EXPECT_EQ(statuses(issued), (QList<S>{S::valid, S::invalid, S::cancelled}));
    // The batch takes the status given with the last page, not the Valid of the two before it.
    EXPECT_EQ(text(u"SELECT status FROM receipt_batches"_s), u"partiallyValid"_s);
    const QList<RecordedRequest> pages = authority.requests(detailsPath);
    // Two requests from the cut refresh and three from the full one. The last of them asked for
    // page 3.
    ASSERT_EQ(pages.size(), 5);
    EXPECT_EQ(pages[4].queryValue(u"PageNo"_s), u"3"_s);
    EXPECT_EQ(pages[4].queryValue(u"PageSize"_s), u"100"_s);
}

TEST_F(ReceiptSendingTest, AnUnknownReceiptIsAskedAboutAndSentAgainWhenTheAuthorityLacksIt)
{
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 2);
    // An acceptance without a submission id is a simple way to make receipts unknown: there is no
    // batch to follow, so the refresh has to look them up.
    api.setHandler(ReceiptEndpoint::submit, [](const RecordedRequest &request) {
        return FakeReceiptApi::submissionAnswer(std::nullopt, FakeReceiptApi::uuidsOf(request));
    });
    submit();
    EXPECT_EQ(statuses(issued), (QList<S>{S::unknown, S::unknown}));

    api.setHandler(ReceiptEndpoint::details, [&](const RecordedRequest &request) {
        // Not found is a definite answer: the authority does not have this receipt, so it goes
        // back to pending. The other one is found, and its status and submission id are taken
        // over.
        if (request.path.contains(issued[0].uuid))
            return FakeReply::json(404, Json::object());
        return FakeReply::json(200, Json{{"receipt", Json{{"uuid", issued[1].uuid.toStdString()},
                                                          {"status", "Valid"},
                                                          {"submissionUuid", "sub-late"}}}});
    });
    runTask(repository()->refresh());
    EXPECT_EQ(statuses(issued), (QList<S>{S::pending, S::valid}));
    EXPECT_EQ(stored(issued[1].uuid).submissionId, u"sub-late"_s);

    api.setHandler(ReceiptEndpoint::submit, [](const RecordedRequest &request) {
        return FakeReceiptApi::submissionAnswer(u"sub-2"_s, FakeReceiptApi::uuidsOf(request));
    });
    submit();
    // Only the receipt the authority lacked goes out again, with the same UUID and the same stored
    // text as the first time.
    EXPECT_EQ(FakeReceiptApi::uuidsOf(submissions().last()), QStringList{issued[0].uuid});
    expectBodiesWrapStoredTexts();
}

// The answer to the submission was lost; the look-up finds the receipt "Submitted", in a submission
// this device never followed. It is asked about again at every refresh until ETA has decided.
TEST_F(ReceiptSendingTest, ASubmittedReceiptWithoutAFollowedBatchIsAskedAboutUntilItIsFinal)
{
    // Shorter than the 1500 ms the answer takes, so the submission id in it does not reach the
    // store.
    receiveTimeout = std::chrono::milliseconds(500);
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 1);
    const QString uuid = issued[0].uuid;
    api.setHandler(ReceiptEndpoint::submit, [](const RecordedRequest &request) {
        return FakeReceiptApi::submissionAnswer(u"sub-lost"_s, FakeReceiptApi::uuidsOf(request))
            .after(std::chrono::milliseconds(1500));
    });
    submit();
    ASSERT_EQ(statusOf(uuid), S::unknown);

    // The handler below holds this by reference, so assigning a new value later changes the
    // authority's answer without a new handler.
    QString verdict = u"Submitted"_s;
    api.setHandler(ReceiptEndpoint::details, [&](const RecordedRequest &) {
        return FakeReply::json(200, Json{{"receipt", Json{{"uuid", uuid.toStdString()},
                                                          {"status", verdict.toStdString()},
                                                          {"submissionUuid", "sub-lost"}}}});
    });
    const QString detailsPath = u"/api/v1/receipts/"_s + uuid;
    runTask(repository()->refresh());
    EXPECT_EQ(statusOf(uuid), S::submitted);
    // The look-up supplies the id of the lost submission, but no batch row, which is why the
    // receipt goes on being asked about singly.
    EXPECT_EQ(stored(uuid).submissionId, u"sub-lost"_s);
    EXPECT_EQ(authority.requestsUnder(detailsPath).size(), 1);

    // Still in validation: asked again, still submitted.
    runTask(repository()->refresh());
    EXPECT_EQ(authority.requestsUnder(detailsPath).size(), 2);
    EXPECT_EQ(statusOf(uuid), S::submitted);

    verdict = u"Valid"_s;
    // Moves the clock so that lastCheckedAt can be told apart from the times of the earlier
    // refreshes.
    clock.advance(std::chrono::minutes(15));
    runTask(repository()->refresh());
    EXPECT_EQ(statusOf(uuid), S::valid);
    EXPECT_EQ(stored(uuid).lastCheckedAt, clock.nowUtc());

    // Final: nothing more is asked.
    runTask(repository()->refresh());
    // Three look-ups in all: two that found it submitted and one that found it valid. The refresh
    // after that adds none.
    EXPECT_EQ(authority.requestsUnder(detailsPath).size(), 3);
    EXPECT_TRUE(authority.requestsUnder(u"/api/v1/receiptsubmissions/"_s).isEmpty());
}

// A submitted receipt whose batch is followed is left to that batch's poll.
TEST_F(ReceiptSendingTest, ASubmittedReceiptOfAFollowedBatchIsNotAskedAboutOnItsOwn)
{
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 1);
    submit();
    ASSERT_EQ(statusOf(issued[0].uuid), S::submitted);
    runTask(repository()->refresh());
    EXPECT_TRUE(authority.requestsUnder(u"/api/v1/receipts/"_s).isEmpty());
    // The first check alone would also pass if the refresh did nothing, so this one makes sure the
    // submission was really polled.
    EXPECT_FALSE(authority.requestsUnder(u"/api/v1/receiptsubmissions/"_s).isEmpty());
}

TEST_F(ReceiptSendingTest, ReceiptsLeftSubmittingByACutPassAreSettledByTheNextRefresh)
{
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> issued = issueMany(profile, 2);
    // The status is set without a submission id or a batch row, as when a pass stops between
    // marking its receipts and writing the answer.
    runTask(db().execute(u"UPDATE pos_receipts SET status = 'submitting'"_s));
    // The cut pass had sent them.
    for (const LocalReceipt &r : issued)
        api.markReceived(r.uuid);
    runTask(repository()->refresh());
    EXPECT_EQ(statuses(issued), (QList<S>{S::valid, S::valid}));
    // One look-up for each receipt and no more. They are settled from these answers and not sent
    // again.
    EXPECT_EQ(authority.requestsUnder(u"/api/v1/receipts/"_s).size(), 2);
}

// A kill while sending leaves the batches of the cut pass submitting, without a submission id,
// whether the authority received them or not. The next pass (the queue's first, 2 s after the
// start) settles them before it sends anything: those the authority has are taken from it, a
// whole submission's worth from its pages, and never sent again; the others are sent once, in
// their order, ahead of what was pending.
TEST_F(ReceiptSendingTest, ReceiptsLeftSubmittingByAKillAreSettledByTheNextPassBeforeItSendsAnything)
{
    // The first three receipts fill one batch and the two lost ones make the start of another. The
    // limit also lets the lost and the later ones fit together in the final batch.
    maxBatchReceipts = 3;
    const PosProfile profile = addDevice();
    const QList<LocalReceipt> received = issueMany(profile, 3);
    submit();
    ASSERT_EQ(api.submissions(), 1);
    const QList<LocalReceipt> lost = issueMany(profile, 2);
    // Killed after the first batch reached the authority, before its answer was written; the
    // second batch was marked but never left.
    runTask(db().execute(u"UPDATE pos_receipts SET status = 'submitting', submission_id = NULL, long_id = NULL, "
                         "submitted_at = NULL"_s));
    // The row belongs to an answer that was supposedly not recorded. Left in place, it would let
    // the pass follow the submission without a look-up.
    runTask(db().execute(u"DELETE FROM receipt_batches"_s));
    // Issued after the update, so this one is plainly pending and has to line up behind the lost
    // ones.
    const QList<LocalReceipt> later = issueMany(profile, 1);

    const QStringList had = uuidsOf(received);
    api.setHandler(ReceiptEndpoint::details, [&](const RecordedRequest &request) {
        // Splitting the path at its slashes gives an empty part, api, v1, receipts and then the
        // UUID, which is therefore part 4.
        const QString uuid = request.path.section(u'/', 4, 4);
        if (!had.contains(uuid))
            return FakeReply::json(404, Json{{"error", Json{{"code", "NotFound"}}}});
        return FakeReply::json(200, Json{{"receipt", Json{{"uuid", uuid.toStdString()},
                                                          {"status", "Valid"},
                                                          {"submissionUuid", "sub-1"}}}});
    });
    // The page lists all three received receipts. One look-up that yields the submission id is
    // thus enough to settle the rest from the submission.
    api.setHandler(ReceiptEndpoint::submissionDetails, [&](const RecordedRequest &) {
        return FakeReceiptApi::detailsPage(u"Valid"_s, {{had[0], u"Valid"_s}, {had[1], u"Valid"_s}, {had[2], u"Valid"_s}});
    });
    // The first submission is forgotten here, so the counts below belong to the settling pass
    // alone.
    authority.clearRequests();
    const ReceiptSubmitReport report = submit();

    EXPECT_EQ(statuses(received), (QList<S>{S::valid, S::valid, S::valid}));
    for (const LocalReceipt &r : received)
        EXPECT_EQ(stored(r.uuid).submissionId, u"sub-1"_s);
    // One look-up for the received batch, one for each lost receipt.
    EXPECT_EQ(authority.requestsUnder(u"/api/v1/receipts/"_s).size(), 3);
    ASSERT_EQ(submissions().size(), 1);
    // The lost receipts come first, then the later one, in a single batch of three. None of the
    // received ones is among them.
    EXPECT_EQ(FakeReceiptApi::uuidsOf(submissions().first()), uuidsOf(lost + later));
    EXPECT_EQ(statuses(lost + later), (QList<S>{S::submitted, S::submitted, S::submitted}));
    EXPECT_EQ(report.accepted, 3);
    // The last request is the submission, so the look-ups were finished before anything was sent.
    // Otherwise a receipt the authority already had could have gone out twice.
    EXPECT_EQ(authority.requestsUnder(u"/api/"_s).last().method, u"POST"_s);
    expectBodiesWrapStoredTexts();
}

} // namespace
