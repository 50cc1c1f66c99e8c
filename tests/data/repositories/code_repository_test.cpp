/*
 * Exercises the code repository end to end: reading the list of code requests through a database
 * cache, sending new requests in batches, and searching published codes. The fixture scripts the
 * authority's replies and records each create call, so a test sets the reply state, runs a
 * repository task and then checks the calls sent, the rows cached and the result or failure.
 * Whether a list came from the cache or the network is told by the number of list requests the
 * authority saw. Freshness depends on the fixture's clock, which the tests move by hand.
 */
#include "data/repositories/code_repository_impl.h"

#include "core/errors/failure.h"
#include "core/json/strict_json.h"
#include "data/local/local_codecs.h"
#include "data/repositories/authority_repository_fixture.h"

#include "support/failure_outcome.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo::test {
namespace {

const QString kEnv = u"testing"_s;

// Builds one list entry as the authority would send it. The request ID is derived from the item
// code, so "EG-1" gets "R-EG-1".
Json codeEntry(const std::string &itemCode, const char *status = "Approved")
{
    return Json{{"codeUsageRequestID", "R-" + itemCode}, {"codeTypeName", "EGS"}, {"itemCode", itemCode},
                {"codeNamePrimaryLang", "Name " + itemCode}, {"status", status}};
}

// Requests differ only in `n`, which ends the item code and both names. Tests rely on that suffix
// to tell which request travelled in which call.
NewEgsCodeRequest newRequest(int n)
{
    NewEgsCodeRequest request;
    request.itemCode = u"EG-100000001-"_s + QString::number(n);
    request.parentCode = u"10000000"_s;
    request.codeName = u"Item "_s + QString::number(n);
    request.codeNameAr = u"صنف "_s + QString::number(n);
    request.activeFrom = DateTime::utc(2024, 3, 1, 0, 0, 0);
    return request;
}

// Numbering starts at 1, so with chunks of twenty the first holds 1 to 20, the second 21 to 40,
// and 45 requests leave 41 to 45 for the last.
QList<NewEgsCodeRequest> newRequests(int count)
{
    QList<NewEgsCodeRequest> requests;
    for (int n = 1; n <= count; ++n)
        requests.append(newRequest(n));
    return requests;
}

// The repository over a real database file and a client of the fake authority. The create
// endpoint refuses, with `refusal`, every call that carries one of the codes in `refusedCodes`;
// `refuseChunks` makes it refuse any call of more than one request as a whole.
class CodeRepositoryTest : public AuthorityRepositoryTest
{
protected:
    CodeRepositoryTest()
    {
        // The handler reads the fixture's members on each call, so a test can change the refusal
        // rules after construction and between calls.
        authority.route(u"POST"_s, u"/api/v1\\.0/codetypes/requests/codes"_s, [this](const RecordedRequest &request) {
            const Json body = Json::parse(request.body.toStdString());
            QStringList codes;
            for (const Json &item : body.at("items"))
                codes.append(QString::fromStdString(item.at("itemCode").get<std::string>()));
            // Recorded before the reply is chosen, so refused and stopped calls count in
            // `sentCalls` too. The limit below compares against this size, which already includes
            // the current call: with a limit of 1, the second call gets the 403.
            sentCalls.append(codes);
            if (stopAfterCalls && sentCalls.size() > *stopAfterCalls)
                return FakeReply::json(403, Json::object());
            const bool refused = std::any_of(codes.begin(), codes.end(),
                                             [this](const QString &c) { return refusedCodes.contains(c); });
            if ((refuseChunks && codes.size() > 1) || refused)
                return refusal;
            return FakeReply::json(200, Json::object());
        });
        // The default list has two entries with distinct item codes, which is why tests that don't
        // replace it expect two cached rows.
        setCodes(Json::array({codeEntry("EG-1"), codeEntry("EG-2", "Submitted")}));
    }

    CodeRepositoryImpl &repo()
    {
        // Built on first use and then kept for the test. Resetting `m_repo` gives a new repository
        // over the same database, so cached rows survive the reset.
        if (!m_repo)
            m_repo = std::make_unique<CodeRepositoryImpl>(db(), client, kEnv, clock);
        return *m_repo;
    }

    // Replaces the reply for later list requests; rows already cached are not touched until the
    // repository asks again.
    void setCodes(const Json &entries)
    {
        api.setReply(Endpoint::myCodeRequests, FakeReply::json(200, Json{{"result", entries}}));
    }
    qsizetype listRequests() const { return authority.requests(u"/api/v1.0/codetypes/requests/my"_s).size(); }
    QStringList itemCodes(const QList<EgsCodeRequest> &requests) const
    {
        QStringList codes;
        for (const EgsCodeRequest &r : requests)
            codes.append(r.itemCode);
        return codes;
    }
    std::int64_t cachedRows() { return count(u"SELECT COUNT(*) FROM cached_codes WHERE env = ?"_s, {kEnv}); }

    QList<QStringList> sentCalls;
    QSet<QString> refusedCodes;
    bool refuseChunks = false;
    // Number of create calls answered normally before every further one gets a 403. Unset means no
    // limit. It is measured against `sentCalls`, so clearing that list restarts the count.
    std::optional<qsizetype> stopAfterCalls;
    FakeReply refusal = FakeReply::json(400, Json{{"error", Json{{"code", "Duplicate"}, {"message", "Exists"}}}});
    std::unique_ptr<CodeRepositoryImpl> m_repo;
};

TEST_F(CodeRepositoryTest, AListYoungerThanSixHoursInEveryRowIsServedWithoutARequest)
{
    EXPECT_EQ(itemCodes(runTask(repo().myCodes())), (QStringList{u"EG-1"_s, u"EG-2"_s}));
    // Exactly six hours still counts as fresh: the second read makes no request. The next test
    // covers the other side of the limit, one second more.
    clock.advance(std::chrono::hours(6));
    EXPECT_EQ(itemCodes(runTask(repo().myCodes())), (QStringList{u"EG-1"_s, u"EG-2"_s}));
    EXPECT_EQ(listRequests(), 1);

    // refresh asks even when the list is fresh.
    setCodes(Json::array({codeEntry("EG-3")}));
    EXPECT_EQ(itemCodes(runTask(repo().myCodes({.refresh = true}))), QStringList{u"EG-3"_s});
    EXPECT_EQ(listRequests(), 2);
    // A refresh replaces the stored list instead of merging into it: EG-1 and EG-2 are gone and
    // one row remains.
    EXPECT_EQ(cachedRows(), 1);
}

TEST_F(CodeRepositoryTest, OneRowOlderThanSixHoursRefreshesTheWholeList)
{
    runTask(repo().myCodes());
    // Ages EG-2 alone, to 21601 seconds, while EG-1 stays fresh. One stale row is enough to make
    // the whole list be asked for again.
    runTask(db().execute(u"UPDATE cached_codes SET fetched_at = ? WHERE item_code = 'EG-2'"_s,
                         {clock.nowUtc().addSecs(-6 * 3600 - 1)}));

    runTask(repo().myCodes());
    EXPECT_EQ(listRequests(), 2);
}

TEST_F(CodeRepositoryTest, AnItemCodeListedTwiceKeepsItsLaterEntryInTheCache)
{
    // Both entries share an item code but differ in status, so the surviving row shows which one
    // won. The first read returns the reply itself with two entries; the second comes from the
    // cache with one.
    setCodes(Json::array({codeEntry("EG-1", "Submitted"), codeEntry("EG-1", "Rejected")}));

    EXPECT_EQ(runTask(repo().myCodes()).size(), 2); // as received
    const QList<EgsCodeRequest> cached = runTask(repo().myCodes());
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached[0].status, CodeRequestStatus::rejected);
}

TEST_F(CodeRepositoryTest, CachedRequestsReadBackAsTheAuthoritySentThem)
{
    // These keys differ from the ones `codeEntry` uses, for example `codeLookupValue` instead of
    // `itemCode`. Both spellings must decode to the same fields, and the stored JSON uses one
    // fixed set of names.
    Json full{{"codeUsageRequestId", "77"},
              {"codeType", "EGS"},
              {"codeLookupValue", "EG-9"},
              {"codeNamePrimaryLang", "Chair"},
              {"codeNameSecondaryLang", "كرسي"},
              {"codeDescriptionPrimaryLang", "Wooden"},
              {"parentCodeLookupValue", "10000000"},
              {"parentLevelName", "Brick"},
              {"status", "submitted"},
              {"active", true},
              {"activeFrom", "2024-01-01T00:00:00Z"},
              {"activeTo", "2025-01-01T00:00:00Z"},
              {"requestCreationDateTimeUtc", "2023-12-31T10:00:00.5Z"}};
    setCodes(Json::array({full, Json{{"itemCode", "EG-10"}, {"status", "Pending"}}}));

    const QList<EgsCodeRequest> fetched = runTask(repo().myCodes());
    // The first read came from the authority and this one from the cache, as the single list
    // request proves, so equality means that storing loses no field.
    EXPECT_EQ(runTask(repo().myCodes()), fetched);
    EXPECT_EQ(listRequests(), 1);

    // Compared as exact text, so key order and formatting matter. The status "submitted" is stored
    // as "Submitted", and the fraction ".5" is written out as ".500".
    const QString stored = text(u"SELECT json FROM cached_codes WHERE item_code = 'EG-9'"_s);
    EXPECT_EQ(stored.toStdString(),
              R"({"codeUsageRequestID":"77","codeTypeName":"EGS","itemCode":"EG-9","codeName":"Chair",)"
              R"("codeNameAr":"كرسي","description":"Wooden","parentItemCode":"10000000","parentLevelName":"Brick",)"
              R"("status":"Submitted","active":true,"activeFrom":"2024-01-01T00:00:00.000Z",)"
              R"("activeTo":"2025-01-01T00:00:00.000Z","requestCreationDateTimeUtc":"2023-12-31T10:00:00.500Z"})");
    // A sparse entry: absent fields are left out of the JSON, yet the code type is filled in as
    // EGS. The unrecognised status "Pending" becomes an empty string in the JSON and "unknown" in
    // the status column.
    const QString bare = text(u"SELECT json || '|' || status FROM cached_codes WHERE item_code = 'EG-10'"_s);
    EXPECT_EQ(bare, uR"({"codeTypeName":"EGS","itemCode":"EG-10","status":""}|unknown)"_s);
}

TEST_F(CodeRepositoryTest, OfflineServesCachedRequestsOfAnyAgeAndOtherFailuresPass)
{
    runTask(repo().myCodes());
    // Thirty days makes the rows stale, so each read below has to ask the authority before the
    // cache can come into play.
    clock.advance(std::chrono::hours(24 * 30));

    api.setReply(Endpoint::myCodeRequests, FakeReply::html(200, "<html>Maintenance</html>"));
    EXPECT_EQ(failureOf(repo().myCodes()).type, u"UnexpectedFailure"_s);
    api.setReply(Endpoint::myCodeRequests, FakeReply::json(403, Json::object()));
    EXPECT_EQ(failureOf(repo().myCodes()).type, u"ForbiddenFailure"_s);

    // Neither failure touched the stored list, which the offline path still serves.
    api.setReply(Endpoint::myCodeRequests, FakeReply::dropped());
    EXPECT_EQ(itemCodes(runTask(repo().myCodes())), (QStringList{u"EG-1"_s, u"EG-2"_s}));
}

TEST_F(CodeRepositoryTest, OfflineWithoutACachedListFails)
{
    // With no rows stored there is nothing to fall back on, so the network failure reaches the
    // caller instead of an empty list.
    api.setReply(Endpoint::myCodeRequests, FakeReply::dropped());
    EXPECT_EQ(failureOf(repo().myCodes()).type, u"NetworkFailure"_s);
}

TEST_F(CodeRepositoryTest, AStoredRowThatIsNoObjectFailsWithTheDecodingError)
{
    // The row is stamped with the current time so that it counts as fresh and is decoded without a
    // request. '[1]' is valid JSON but an array. The values are positional and depend on the
    // table's column order.
    runTask(db().execute(u"INSERT INTO cached_codes VALUES (?, 'EG-1', 'approved', '[1]', ?)"_s,
                         {kEnv, clock.nowUtc()}));
    try {
        runTask(repo().myCodes());
        FAIL() << "decoded a row that is no object";
    } catch (const JsonFormatError &e) {
        EXPECT_EQ(e.field(), u"json"_s);
    }
}

TEST_F(CodeRepositoryTest, WithoutAClientAFreshCacheIsServedAndEverythingElseIsNotConfigured)
{
    runTask(repo().myCodes());
    // Shares the database and environment with `repo()`, so it sees the rows that one has just
    // cached.
    CodeRepositoryImpl unconfigured(db(), nullptr, kEnv, clock);
    EXPECT_EQ(runTask(unconfigured.myCodes()).size(), 2);

    const qsizetype sent = authority.requests().size();
    EXPECT_EQ(failureOf(unconfigured.myCodes({.refresh = true})).type, u"NotConfiguredFailure"_s);
    EXPECT_EQ(failureOf(unconfigured.requestCodes(newRequests(2))).type, u"NotConfiguredFailure"_s);
    EXPECT_EQ(failureOf(unconfigured.requestCode(newRequest(1))).type, u"NotConfiguredFailure"_s);
    EXPECT_EQ(failureOf(unconfigured.searchPublished(u"EGS"_s, u"chair"_s)).type, u"NotConfiguredFailure"_s);
    EXPECT_EQ(authority.requests().size(), sent);
    // Nothing was sent, so the cache stays.
    EXPECT_EQ(cachedRows(), 2);
}

TEST_F(CodeRepositoryTest, RequestsAreSentInChunksOfTwentyAndAcceptedOnesClearTheCache)
{
    runTask(repo().myCodes());

    // The result holds failures only, so empty means that every request was accepted.
    EXPECT_TRUE(runTask(repo().requestCodes(newRequests(45))).isEmpty());
    ASSERT_EQ(sentCalls.size(), 3);
    EXPECT_EQ(sentCalls[0].size(), 20);
    EXPECT_EQ(sentCalls[1].size(), 20);
    EXPECT_EQ(sentCalls[2].size(), 5);
    EXPECT_EQ(sentCalls[0].front(), u"EG-100000001-1"_s);
    EXPECT_EQ(sentCalls[2].back(), u"EG-100000001-45"_s);

    EXPECT_EQ(cachedRows(), 0);
    runTask(repo().myCodes());
    // The clock has not moved, so this second list request is due to the emptied cache and not to
    // age.
    EXPECT_EQ(listRequests(), 2);
}

TEST_F(CodeRepositoryTest, AnEmptyListSendsNothingAndStillClearsTheCache)
{
    runTask(repo().myCodes());
    ASSERT_EQ(cachedRows(), 2);

    EXPECT_TRUE(runTask(repo().requestCodes({})).isEmpty());
    EXPECT_TRUE(sentCalls.isEmpty());
    EXPECT_EQ(cachedRows(), 0);
    runTask(repo().myCodes());
    EXPECT_EQ(listRequests(), 2);
}

TEST_F(CodeRepositoryTest, ARefusedChunkIsSentOneByOneAndOnlyTheRefusedRequestsAreReported)
{
    // Both a 400 and a 404 count as a refusal of the content, which the repository answers by
    // retrying singly. A 403 ends the batch instead, as a later test shows.
    const std::vector<std::pair<const char *, FakeReply>> refusals = {
        {"rejected", FakeReply::json(400, Json{{"error", Json{{"code", "Duplicate"}, {"message", "Exists"}}}})},
        {"not found", FakeReply::json(404, Json::object())},
    };
    for (const auto &[name, reply] : refusals) {
        SCOPED_TRACE(name);
        sentCalls.clear();
        refusal = reply;
        // Both codes fall in the second chunk, 21 to 40, so the first and third chunks go through
        // whole.
        refusedCodes = {u"EG-100000001-22"_s, u"EG-100000001-30"_s};

        const CodeRequestFailures failures = runTask(repo().requestCodes(newRequests(45)));

        EXPECT_EQ(failures.keys(), (QStringList{u"EG-100000001-22"_s, u"EG-100000001-30"_s}));
        const QString expectedType = reply.status == 400 ? u"RequestRejectedFailure"_s : u"NotFoundFailure"_s;
        for (const auto &failure : failures)
            EXPECT_EQ(failure->typeName(), expectedType);
        // 20, then the refused 20 again one by one, then 5.
        ASSERT_EQ(sentCalls.size(), 1 + 1 + 20 + 1);
        // Index 0 is the first chunk and index 1 the refused one, so the single calls fill indexes
        // 2 to 21, starting with code 21.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(sentCalls[2 + i], QStringList{u"EG-100000001-"_s + QString::number(21 + i)});
        EXPECT_EQ(sentCalls.back().size(), 5);
    }
}

TEST_F(CodeRepositoryTest, ARefusedChunkOfOneIsNotSentAgain)
{
    // Twenty-one requests split into 20 and 1, so the refused code is alone in its chunk. Its
    // refusal is already specific and is reported as it stands, leaving two calls in all.
    refusedCodes = {u"EG-100000001-21"_s};

    const CodeRequestFailures failures = runTask(repo().requestCodes(newRequests(21)));

    EXPECT_EQ(failures.keys(), QStringList{u"EG-100000001-21"_s});
    EXPECT_EQ(failures.first()->code(), u"Duplicate"_s);
    EXPECT_EQ(sentCalls.size(), 2);
}

TEST_F(CodeRepositoryTest, AnotherFailureStopsTheBatchAndStillClearsTheCacheOfWhatWasSent)
{
    // In the last case the four calls before the failure are the refused chunk of twenty and then
    // the single requests 1 to 3; the fifth call, request 4, gets the 403.
    const std::vector<std::tuple<const char *, qsizetype, bool, qsizetype>> cases = {
        // name, calls accepted before the failure, refuse chunks as a whole, calls made
        {"on the first chunk", 0, false, 1},
        {"on a later chunk", 1, false, 2},
        {"while sending one by one", 4, true, 5},
    };
    for (const auto &[name, accepted, chunksRefused, calls] : cases) {
        SCOPED_TRACE(name);
        // Must be emptied for each case, because the handler compares its size with
        // `stopAfterCalls`.
        sentCalls.clear();
        m_repo.reset();
        // Refills the cache that the previous case cleared. The limit still set from that case
        // does no harm, since only the create route reads it.
        runTask(repo().myCodes({.refresh = true}));
        ASSERT_EQ(cachedRows(), 2);
        stopAfterCalls = accepted;
        refuseChunks = chunksRefused;

        EXPECT_EQ(failureOf(repo().requestCodes(newRequests(45))).type, u"ForbiddenFailure"_s);

        EXPECT_EQ(sentCalls.size(), calls);
        // The failed call itself may have reached the authority: the next list must ask.
        EXPECT_EQ(cachedRows(), 0);
    }
}

TEST_F(CodeRepositoryTest, RequestCodeSendsOneRequestAndLeavesTheCache)
{
    runTask(repo().myCodes());

    runTask(repo().requestCode(newRequest(7)));
    EXPECT_EQ(sentCalls, QList<QStringList>{QStringList{u"EG-100000001-7"_s}});
    // Unlike the batch call, a single request does not clear the cache, so a list read within six
    // hours won't show the new request unless it is refreshed.
    EXPECT_EQ(cachedRows(), 2);

    refusedCodes = {u"EG-100000001-8"_s};
    // A refusal here surfaces as the task's failure, where `requestCodes` would return it keyed by
    // item code.
    EXPECT_EQ(failureOf(repo().requestCode(newRequest(8))).type, u"RequestRejectedFailure"_s);
}

TEST_F(CodeRepositoryTest, SearchPublishedMapsTheAuthoritysCodes)
{
    api.setReply(Endpoint::publishedCodes,
                 FakeReply::json(200, Json{{"result", Json::array({Json{{"codeLookupValue", "10000001"},
                                                                         {"codeNamePrimaryLang", "Chairs"},
                                                                         {"codeTypeLevelNamePrimaryLang", "Brick"}}})}}));

    const QList<PublishedCode> found = runTask(repo().searchPublished(u"GS1"_s, u"chair"_s));

    EXPECT_EQ(found, (QList<PublishedCode>{{u"10000001"_s, u"Chairs"_s, u"Brick"_s}}));
    // The code type goes into the request path and the search text into the `CodeName` query
    // parameter.
    const QList<RecordedRequest> sent = authority.requests(u"/api/v1.0/codetypes/GS1/codes"_s);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryValue(u"CodeName"_s), u"chair"_s);
}

} // namespace
} // namespace ravlo::test
