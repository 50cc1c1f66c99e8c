
/*
 * Checks which answers the document repository takes from the authority, which from its cache, and
 * which failures it lets through. A test scripts a reply for an endpoint, runs an operation, and
 * then looks at the result, at the rows of cached_documents and at the number of requests sent.
 * Order matters: a listing or a details call has to succeed before the endpoints are dropped, or
 * there is nothing to fall back on. The shared clock starts at 2024-03-01 12:00 UTC and decides
 * both the search window and the age of cached answers.
 */
#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "data/local/in_memory_secure_store.h"
#include "data/remote/eta_api_client.h"
#include "data/repositories/document_repository_impl.h"
#include "data/repositories/authority_repository_fixture.h"

#include "support/failure_outcome.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/log_capture.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace ravlo::test {
namespace {

using Endpoint = FakeInvoicingApi::Endpoint;

// One listed document as the authority words it. The received time doubles as the issue time, so a
// test that needs the two to differ has to overwrite dateTimeIssued afterwards.
Json summary(const std::string &uuid, const std::string &internalId, const std::string &received,
             const std::string &status = "Valid")
{
    Json s{{"uuid", uuid},
           {"internalId", internalId},
           {"typeName", "i"},
           {"issuerId", "100000001"},
           {"receiverId", "200000002"},
           {"status", status},
           {"dateTimeIssued", received}};
    // An empty time leaves the key out, which gives a document with no received date instead of
    // one with an unreadable date.
    if (!received.empty())
        s["dateTimeReceived"] = received;
    return s;
}

FakeReply searchReply(const Json &summaries, const std::string &token = "EndofResultSet")
{
    return FakeReply::json(200, Json{{"result", summaries}, {"metadata", {{"continuationToken", token}}}});
}

// Keeps the order of the page, so comparing the result checks the sorting as well as the
// selection.
QStringList uuidsOf(const DocumentPage &page)
{
    QStringList uuids;
    for (const DocumentSummary &s : page.documents)
        uuids.append(s.uuid);
    return uuids;
}

// A repository over a real database file and a client of the fake authority. The limiters' and
// retries' waits run on a virtual clock that jumps ahead, so an unreachable authority costs no time.
class DocumentRepositoryTest : public AuthorityRepositoryTest
{
protected:
    DocumentRepositoryImpl &repo()
    {
        // One instance serves the whole test, so whatever it holds between calls stays in play.
        // After m_repo is reset, the next call would build a new one from the current client.
        if (!m_repo)
            m_repo = std::make_unique<DocumentRepositoryImpl>(db(), client, u"test"_s, clock);
        return *m_repo;
    }

    // Counts the recorded requests whose path lies under /api/ and contains the given part.
    // Requests outside /api/ are left out, and a repeated attempt counts as a request of its own.
    int requestsTo(const QString &pathPart) const
    {
        int n = 0;
        for (const RecordedRequest &request : authority.requests()) {
            if (request.path.startsWith(u"/api/"_s) && request.path.contains(pathPart))
                ++n;
        }
        return n;
    }

    // Lists the summaries online, so that they are cached, then takes the authority off the net.
    void cacheThenGoOffline(const Json &summaries)
    {
        // The fake answers with these summaries whatever the query asks for, so documents outside
        // the search window get into the cache too.
        api.setReply(Endpoint::search, searchReply(summaries));
        runTask(repo().search(query()));
        goOffline();
    }

    void goOffline()
    {
        // The endpoint for state changes is not among these, so rejecting and cancelling are still
        // answered after this call.
        for (Endpoint e : {Endpoint::search, Endpoint::documentDetails, Endpoint::documentRaw, Endpoint::recent})
            api.setReply(e, FakeReply::dropped());
    }

    DocumentQuery query(DocumentQueryChange change = {}) const
    {
        // Thirty days back from the clock: the February 2024 dates used below fall inside the
        // window, 2023-12-01 falls outside. The fields set in the change replace those of the
        // default query.
        return DocumentQuery::lastDays(clock, 30).copyWith(change);
    }

    std::unique_ptr<DocumentRepositoryImpl> m_repo;
};

// --- Search ---

TEST_F(DocumentRepositoryTest, SearchCachesEveryListedSummaryWithAUuid)
{
    api.setReply(Endpoint::search,
                 searchReply(Json::array({summary("U1", "INV-1", "2024-02-20T10:00:00Z"),
                                          summary("", "NO-UUID", "2024-02-21T10:00:00Z")}),
                             "next-page"));

    const DocumentPage page = runTask(repo().search(query()));

    // The document without a uuid is still shown to the caller; it is only kept out of the cache,
    // as the count of one row below shows.
    EXPECT_EQ(uuidsOf(page), (QStringList{u"U1"_s, u""_s}));
    EXPECT_EQ(page.continuationToken, u"next-page"_s);
    EXPECT_FALSE(page.offline);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM cached_documents"_s), 1);
    // The status arrives as "Valid" and is stored in lower case. The env column carries the name
    // given to the repository's constructor.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM cached_documents WHERE env = 'test' AND uuid = 'U1' AND "
                    "status = 'valid' AND type_name = 'i' AND internal_id = 'INV-1'"_s),
              1);
}

TEST_F(DocumentRepositoryTest, OfflineFirstPageServesCachedMatchesNewestReceivedFirst)
{
    // Listed out of order on purpose, so that neither the order of arrival nor its reverse passes
    // for sorting by received time.
    cacheThenGoOffline(Json::array({summary("OLD", "INV-1", "2024-02-10T10:00:00Z"),
                                    summary("NEW", "INV-2", "2024-02-25T10:00:00Z"),
                                    summary("MID", "INV-3", "2024-02-20T10:00:00Z"),
                                    summary("OUTSIDE", "INV-4", "2023-12-01T10:00:00Z")}));

    const DocumentPage page = runTask(repo().search(query()));

    EXPECT_EQ(uuidsOf(page), (QStringList{u"NEW"_s, u"MID"_s, u"OLD"_s}));
    EXPECT_TRUE(page.offline);
    // Without a token the caller has no reason to ask for a next page, which the cache would not
    // serve anyway.
    EXPECT_FALSE(page.continuationToken);
    EXPECT_FALSE(page.hasMore());
}

TEST_F(DocumentRepositoryTest, OfflineFallBackNeverHidesAFailureItCannotReplace)
{
    // Nothing cached yet: the network failure itself reaches the caller.
    goOffline();
    EXPECT_EQ(failureOf(repo().search(query())).type, u"NetworkFailure"_s);

    cacheThenGoOffline(Json::array({summary("U1", "INV-1", "2024-02-20T10:00:00Z")}));
    // A later page is never served from the cache.
    DocumentSearchOptions later{u"token"_s};
    EXPECT_EQ(failureOf(repo().search(query(), later)).type, u"NetworkFailure"_s);
    // Nothing in the cache matches this filter.
    DocumentQueryChange otherId{.internalId = std::optional<QString>(u"nothing-like-it"_s)};
    EXPECT_EQ(failureOf(repo().search(query(otherId))).type, u"NetworkFailure"_s);
    // Any other failure passes even though the cache could answer.
    api.setReply(Endpoint::search, FakeReply::json(404, Json::object()));
    const FailureOutcome notFound = failureOf(repo().search(query()));
    // The test does not fix the exact type for a 404. It only has to be a failure, and not the one
    // that allows falling back on the cache.
    EXPECT_FALSE(notFound.type.isEmpty());
    EXPECT_NE(notFound.type, u"NetworkFailure"_s);
}

TEST_F(DocumentRepositoryTest, OfflineInternalIdSearchMatchesWildcardCharactersLiterally)
{
    // Texts with a special character stand beside near twins that a loose pattern would also find.
    // The received times rise by an hour each, which fixes the order wherever two documents match.
    cacheThenGoOffline(Json::array({summary("PCT", "INV-50%", "2024-02-20T10:00:00Z"),
                                    summary("NUM", "INV-500", "2024-02-20T11:00:00Z"),
                                    summary("UND", "a_b-1", "2024-02-20T12:00:00Z"),
                                    summary("ANY", "axb-1", "2024-02-20T13:00:00Z"),
                                    summary("BSL", "c\\d", "2024-02-20T14:00:00Z"),
                                    summary("CD", "cd", "2024-02-20T15:00:00Z"),
                                    summary("QUOTE", "it's", "2024-02-20T16:00:00Z")}));

    // As a raw pattern, "50%" would also find INV-500 and "a_b" would also find axb-1. A backslash
    // taken as an escape would make "c\d" find cd. The blanks around "it's" have to be trimmed,
    // and its quote must not end the SQL text. "inv-50" matches two documents: NUM of 11:00 comes
    // before PCT of 10:00.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {u"50%"_s, {u"PCT"_s}},
        {u"a_b"_s, {u"UND"_s}},
        {u"c\\d"_s, {u"BSL"_s}},
        {u"  it's "_s, {u"QUOTE"_s}},
        {u"inv-50"_s, {u"NUM"_s, u"PCT"_s}}, // SQLite's LIKE ignores ASCII letter case
    };
    for (const auto &[text, expected] : cases) {
        DocumentQueryChange change{.internalId = std::optional<QString>(text)};
        const DocumentPage page = runTask(repo().search(query(change)));
        EXPECT_EQ(uuidsOf(page), expected) << text.toStdString();
    }
}

TEST_F(DocumentRepositoryTest, OfflineSearchAppliesTheQueryFilters)
{
    // Differs from U1 in status, issuer, receiver and type, so a filter on one of these picks out
    // one side.
    Json other = summary("OTHER", "INV-2", "2024-02-21T10:00:00Z", "Invalid");
    other["issuerId"] = "300000003";
    other["receiverId"] = "400000004";
    other["typeName"] = "c";
    // Received inside the window but issued long before it.
    Json early = summary("EARLY", "INV-3", "2024-02-22T10:00:00Z");
    early["dateTimeIssued"] = "2023-01-01T10:00:00Z";
    cacheThenGoOffline(Json::array({summary("U1", "INV-1", "2024-02-20T10:00:00Z"), other, early}));

    // The counterparty may be on either side: 300000003 is the issuer of OTHER, 200000002 the
    // receiver of U1 and EARLY. By issue date EARLY drops out, since it was issued in 2023. The
    // last window runs exactly from the received time of OTHER to that of EARLY, and leaves out U1
    // of the day before.
    const std::vector<std::pair<DocumentQueryChange, QStringList>> cases = {
        {{.status = std::optional<DocumentStatus>(DocumentStatus::invalid)}, {u"OTHER"_s}},
        {{.documentType = std::optional<DocumentTypeCode>(DocumentTypeCode::creditNote)}, {u"OTHER"_s}},
        {{.counterpartyId = std::optional<QString>(u" 300000003 "_s)}, {u"OTHER"_s}},
        {{.counterpartyId = std::optional<QString>(u"200000002"_s)}, {u"EARLY"_s, u"U1"_s}},
        {{.uuid = std::optional<QString>(u"U1 "_s)}, {u"U1"_s}},
        {{.dateField = DateFilterField::issue}, {u"OTHER"_s, u"U1"_s}},
        // Both ends of the window are included.
        {{.dateFrom = DateTime::utc(2024, 2, 21, 10, 0, 0), .dateTo = DateTime::utc(2024, 2, 22, 10, 0, 0)},
         {u"EARLY"_s, u"OTHER"_s}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DocumentPage page = runTask(repo().search(query(cases[i].first)));
        EXPECT_EQ(uuidsOf(page), cases[i].second) << "case " << i;
    }
}

TEST_F(DocumentRepositoryTest, OfflineSearchReturnsAtMost200Rows)
{
    Json many = Json::array();
    for (int i = 0; i < 205; ++i) {
        const std::string n = std::to_string(i);
        // The index becomes minutes and seconds, so each document gets a time of its own and a
        // higher index is newer: 65 gives 10:01:05 and 204 gives 10:03:24.
        many.push_back(summary("U" + n, "INV-" + n,
                               QStringLiteral("2024-02-20T10:%1:%2Z")
                                   .arg(i / 60, 2, 10, QLatin1Char('0'))
                                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                                   .toStdString()));
    }
    cacheThenGoOffline(many);

    const DocumentPage page = runTask(repo().search(query()));

    // The limit cuts off the oldest: of U0 to U204 the 200 newest are U204 down to U5. The
    // assertion stops the test here, because first() and last() need a list that is not empty.
    ASSERT_EQ(page.documents.size(), 200);
    EXPECT_EQ(page.documents.first().uuid, u"U204"_s);
    EXPECT_EQ(page.documents.last().uuid, u"U5"_s);
}

// --- Without a client ---

TEST_F(DocumentRepositoryTest, WithoutAClientEveryAuthorityOperationIsNotConfigured)
{
    // The null client stands for an installation without a connection. The failure has to come
    // before anything is sent, which the empty request list at the end confirms.
    DocumentRepositoryImpl unconfigured(db(), nullptr, u"test"_s, clock);
    const QString notConfigured = u"NotConfiguredFailure"_s;

    EXPECT_EQ(failureOf(unconfigured.search(query())).type, notConfigured);
    EXPECT_EQ(failureOf(unconfigured.details(u"U1"_s)).type, notConfigured);
    EXPECT_EQ(failureOf(unconfigured.statusCounts(false)).type, notConfigured);
    EXPECT_EQ(failureOf(unconfigured.printout(u"U1"_s)).type, notConfigured);
    EXPECT_EQ(failureOf(unconfigured.reject(u"U1"_s, u"Wrong"_s)).type, notConfigured);
    EXPECT_EQ(failureOf(unconfigured.cancel(u"U1"_s, u"Wrong"_s)).type, notConfigured);
    EXPECT_EQ(failureOf(unconfigured.declineRejection(u"U1"_s)).type, notConfigured);
    EXPECT_EQ(failureOf(unconfigured.declineCancellation(u"U1"_s)).type, notConfigured);
    EXPECT_TRUE(authority.requests().isEmpty());
}

// --- Details ---

Json detailsAnswer(const std::string &uuid, bool withLines)
{
    // Without lines the key is missing altogether. That is what makes the repository ask for the
    // raw document too.
    Json document{{"internalID", "INV-1"}, {"documentType", "i"}};
    if (withLines)
        document["invoiceLines"] = Json::array({Json{{"description", "Pen"}, {"itemCode", "EG-1-1"}}});
    Json answer = summary(uuid, "INV-1", "2024-02-20T10:00:00Z");
    // The document travels as JSON text inside the JSON answer, so the repository has to parse it
    // a second time.
    answer["document"] = document.dump();
    return answer;
}

TEST_F(DocumentRepositoryTest, DetailsAreServedFromTheCacheForTwoMinutes)
{
    api.setReply(Endpoint::documentDetails, FakeReply::json(200, detailsAnswer("U1", true)));

    const DocumentDetails fresh = runTask(repo().details(u"U1"_s));
    ASSERT_TRUE(fresh.content);
    EXPECT_EQ(fresh.content->lines.size(), 1);
    // An empty cachedAt tells the caller that the answer came straight from the authority.
    EXPECT_FALSE(fresh.cachedAt);

    clock.advance(119s);
    const DocumentDetails cached = runTask(repo().details(u"U1"_s));
    EXPECT_EQ(requestsTo(u"/details"_s), 1);
    // The time is that of the fetch, not that of the call 119 seconds later.
    EXPECT_EQ(cached.cachedAt, DateTime::utc(2024, 3, 1, 12, 0, 0));
    EXPECT_EQ(cached.content, fresh.content);

    // The stored copy is still fresh here, so only the refresh option can cause the second
    // request.
    DocumentDetailsOptions refresh{true};
    runTask(repo().details(u"U1"_s, refresh));
    EXPECT_EQ(requestsTo(u"/details"_s), 2);

    // 119 seconds were still served from the cache; 120 seconds after the refresh the authority is
    // asked again.
    clock.advance(120s);
    runTask(repo().details(u"U1"_s));
    EXPECT_EQ(requestsTo(u"/details"_s), 3);
}

TEST_F(DocumentRepositoryTest, ALaterSearchKeepsFetchedDetailsAndOfflineServesThemAtAnyAge)
{
    api.setReply(Endpoint::documentDetails, FakeReply::json(200, detailsAnswer("U1", true)));
    runTask(repo().details(u"U1"_s));
    // Lists the same document with a new status. The row has to take over the status without
    // losing the details and fetch time stored by the call above.
    api.setReply(Endpoint::search, searchReply(Json::array({summary("U1", "INV-1", "2024-02-20T10:00:00Z", "Cancelled")})));
    runTask(repo().search(query()));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM cached_documents WHERE status = 'cancelled' AND details_json IS NOT NULL "
                    "AND details_fetched_at IS NOT NULL"_s),
              1);

    goOffline();
    // A day is far beyond the two minutes. Age only decides whether the authority is asked first,
    // not whether a stored copy may stand in when it cannot be reached.
    clock.advance(std::chrono::hours(24));
    const DocumentDetails offline = runTask(repo().details(u"U1"_s));
    ASSERT_TRUE(offline.content);
    EXPECT_EQ(offline.content->lines.size(), 1);
    EXPECT_EQ(offline.cachedAt, DateTime::utc(2024, 3, 1, 12, 0, 0));
}

TEST_F(DocumentRepositoryTest, DetailsOfAListedDocumentAlwaysAskAndOfflineGiveTheSummaryOnly)
{
    cacheThenGoOffline(Json::array({summary("U1", "INV-1", "2024-02-20T10:00:00Z")}));

    const DocumentDetails offline = runTask(repo().details(u"U1"_s));

    // Listed but never fetched: the authority is asked (retries included) before the cache answers.
    EXPECT_GT(requestsTo(u"/details"_s), 0);
    // A row made by a listing holds the summary alone, so there is neither content nor a time at
    // which details were fetched.
    EXPECT_EQ(offline.summary.uuid, u"U1"_s);
    EXPECT_FALSE(offline.content);
    EXPECT_FALSE(offline.cachedAt);
    // Nothing cached at all: the failure passes.
    EXPECT_EQ(failureOf(repo().details(u"U2"_s)).type, u"NetworkFailure"_s);
}

TEST_F(DocumentRepositoryTest, DetailsFailuresOtherThanNetworkPassEvenWithACachedCopy)
{
    api.setReply(Endpoint::documentDetails, FakeReply::json(200, detailsAnswer("U1", true)));
    runTask(repo().details(u"U1"_s));

    // A successful status with a list in place of an object counts as an empty document.
    api.setReply(Endpoint::documentDetails, FakeReply::json(200, Json::array()));
    // The clock has not moved since the first fetch, so without the refresh option the stored copy
    // would answer and the failure would not appear.
    const FailureOutcome empty = failureOf(repo().details(u"U1"_s, DocumentDetailsOptions{true}));
    EXPECT_EQ(empty.type, u"UnexpectedFailure"_s);
    EXPECT_EQ(empty.message, u"Empty document"_s);

    api.setReply(Endpoint::documentDetails, FakeReply::json(404, Json::object()));
    const FailureOutcome notFound = failureOf(repo().details(u"U1"_s, DocumentDetailsOptions{true}));
    EXPECT_FALSE(notFound.type.isEmpty());
    EXPECT_NE(notFound.type, u"NetworkFailure"_s);
}

TEST_F(DocumentRepositoryTest, DetailsWithoutLinesAreMergedWithTheRawDocumentAndStoredMerged)
{
    Json bare = detailsAnswer("U1", false);
    // With the whole document gone from the details answer, the line found below can only come
    // from the raw document.
    bare.erase("document");
    api.setReply(Endpoint::documentDetails, FakeReply::json(200, bare));
    Json raw{{"uuid", "U1"}, {"document", detailsAnswer("U1", true)["document"]}};
    api.setReply(Endpoint::documentRaw, FakeReply::json(200, raw));

    const DocumentDetails fresh = runTask(repo().details(u"U1"_s));
    ASSERT_TRUE(fresh.content);
    EXPECT_EQ(fresh.content->lines.size(), 1);

    // Reads the cache directly. If the details were stored before the merge, calls within the next
    // two minutes would show a document without lines.
    const std::optional<DocumentDetails> stored = runTask(repo().cachedDetails(u"U1"_s));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->content);
    EXPECT_EQ(stored->content->lines.size(), 1);
}

TEST_F(DocumentRepositoryTest, ARawDocumentThatCannotBeFetchedLeavesTheDetailsAsAnswered)
{
    Json bare = detailsAnswer("U1", false);
    api.setReply(Endpoint::documentDetails, FakeReply::json(200, bare));
    api.setReply(Endpoint::documentRaw, FakeReply::json(404, Json::object()));

    const DocumentDetails fresh = runTask(repo().details(u"U1"_s));

    // The raw document is an addition: failing to get it is not passed on, and the content of the
    // first answer is kept with no lines.
    ASSERT_TRUE(fresh.content);
    EXPECT_TRUE(fresh.content->lines.isEmpty());
    // A 404 is not tried again, so one request is all there is.
    EXPECT_EQ(requestsTo(u"/raw"_s), 1);
}

// A raw document without lines is merged only when it is an object (or text holding one); either
// way the warning names the shape of what came.
TEST_F(DocumentRepositoryTest, RawDocumentsWithoutLinesAreMergedOnlyAsObjectsAndTheirShapeIsLogged)
{
    // Pairs a raw document with the words that describe it in the log and the internal id that
    // ends up in the content.
    struct Case
    {
        const char *name;
        Json rawDocument;
        QString shape;
        QString internalId; // of the content served: "RAW-1" when merged
    };
    // The details answer says INV-1, so RAW-1 appears only if the raw document was merged. The
    // length in the log includes leading blanks while the quoted character skips them: "  not
    // json" is 2 + 8 = 10 characters and starts with 'n'.
    const Case cases[] = {
        {"object", Json{{"internalID", "RAW-1"}, {"documentType", "i"}},
         u"an object with keys internalID, documentType"_s, u"RAW-1"_s},
        {"number", Json(42), u"a number"_s, u"INV-1"_s},
        {"list", Json::array({1, 2}), u"a list"_s, u"INV-1"_s},
        {"blank text", Json("  "), u"empty text"_s, u"INV-1"_s},
        {"other text", Json("  not json"), u"text of 10 characters starting with 'n'"_s, u"INV-1"_s},
    };
    LogCapture log(u"Documents");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison below is with the complete list of warnings, so those of the previous
        // case have to go first.
        log.clear();
        api.setReply(Endpoint::documentDetails, FakeReply::json(200, detailsAnswer("U1", false)));
        api.setReply(Endpoint::documentRaw, FakeReply::json(200, Json{{"uuid", "U1"}, {"document", c.rawDocument}}));

        // The previous case left a fresh copy of U1 behind, which would answer in place of the new
        // replies without a refresh.
        const DocumentDetails fresh = runTask(repo().details(u"U1"_s, DocumentDetailsOptions{true}));
        ASSERT_TRUE(fresh.content);
        EXPECT_EQ(fresh.content->internalId, c.internalId);
        const std::optional<DocumentDetails> stored = runTask(repo().cachedDetails(u"U1"_s));
        ASSERT_TRUE(stored && stored->content);
        EXPECT_EQ(stored->content->internalId, c.internalId);
        EXPECT_EQ(log.lines(LogLevel::warning),
                  QStringList{u"Document U1: no invoice lines from ETA (document: "_s + c.shape + u")."_s});
    }
}

// --- Status counts ---

TEST_F(DocumentRepositoryTest, StatusCountsAreHeldForFiveMinutesAndDroppedByStateChanges)
{
    const StatusCounts first = runTask(repo().statusCounts(false));
    // One round of counting takes five requests, so the totals below rise in steps of five
    // whenever the counts are fetched anew.
    EXPECT_EQ(requestsTo(u"/recent"_s), 5);
    EXPECT_FALSE(first.offline);
    EXPECT_EQ(first[DocumentStatus::valid], 1);
    EXPECT_EQ(first[DocumentStatus::rejected], 1);

    clock.advance(299s);
    EXPECT_EQ(runTask(repo().statusCounts(false)), first);
    EXPECT_EQ(requestsTo(u"/recent"_s), 5);

    // Asking for a refresh goes to the authority even while the held counts are still good.
    runTask(repo().statusCounts(true));
    EXPECT_EQ(requestsTo(u"/recent"_s), 10);

    // The clock stands still from here to the cancellation, so the new rounds come from the state
    // changes and not from age.
    runTask(repo().reject(u"U1"_s, u"Wrong"_s));
    runTask(repo().statusCounts(false));
    EXPECT_EQ(requestsTo(u"/recent"_s), 15);

    runTask(repo().cancel(u"U1"_s, u"Wrong"_s));
    runTask(repo().statusCounts(false));
    EXPECT_EQ(requestsTo(u"/recent"_s), 20);

    // At 300 seconds the counts are fetched again, while 299 were still served from what was held.
    clock.advance(300s);
    runTask(repo().statusCounts(false));
    EXPECT_EQ(requestsTo(u"/recent"_s), 25);
}

// The shell rebuilds repositories and clients while their operations may be under way.
TEST_F(DocumentRepositoryTest, CountsUnderWayOutliveTheirRepositoryAndClient)
{
    FakeReply slow = api.reply(Endpoint::recent);
    // The delay keeps the first request open long enough for the repository and the client to be
    // dropped in the middle of the count.
    slow.delay = 50ms;
    api.setReply(Endpoint::recent, slow);

    QCoro::Task<StatusCounts> counting = repo().statusCounts(false);
    // Exactly one request means that four are still to be sent once the fixture has let go of both
    // objects. The running operation has to keep alive whatever it needs for them.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(u"/recent"_s) == 1; }));
    m_repo.reset();
    client.reset();

    const StatusCounts counts = runTask(std::move(counting));
    EXPECT_EQ(requestsTo(u"/recent"_s), 5);
    EXPECT_FALSE(counts.offline);
    EXPECT_EQ(counts[DocumentStatus::valid], 1);
}

TEST_F(DocumentRepositoryTest, OfflineCountsCoverThirtyDaysOfCachedDocumentsAndAreNotHeld)
{
    // The clock stands at 2024-03-01 12:00 UTC; 30 days back is 2024-01-31 12:00 UTC.
    cacheThenGoOffline(Json::array({summary("EDGE", "1", "2024-01-31T12:00:00Z"),
                                    summary("OLD", "2", "2024-01-31T11:59:59Z"),
                                    summary("NODATE", "3", ""),
                                    summary("INV", "4", "2024-02-20T10:00:00Z", "Invalid"),
                                    summary("V2", "5", "2024-02-25T10:00:00Z")}));

    // EDGE lies exactly on the limit and counts. OLD is one second too early and NODATE has no
    // received date, so neither does. That leaves EDGE and V2 as valid and INV as invalid.
    const StatusCounts offline = runTask(repo().statusCounts(false));

    EXPECT_TRUE(offline.offline);
    // The counts carry the time of counting, not the time at which the documents were cached.
    EXPECT_EQ(offline.fetchedAt, DateTime::utc(2024, 3, 1, 12, 0, 0));
    // The map is compared as a whole: a status without documents has no entry, not an entry of
    // zero.
    EXPECT_EQ(offline.counts,
              (std::map<DocumentStatus, std::int64_t>{{DocumentStatus::valid, 2}, {DocumentStatus::invalid, 1}}));

    // The clock has not moved, so counts held from the offline answer would be returned here in
    // place of a new fetch.
    api.setReply(Endpoint::recent, FakeInvoicingApi::defaultReply(Endpoint::recent));
    EXPECT_FALSE(runTask(repo().statusCounts(false)).offline);
}

TEST_F(DocumentRepositoryTest, StateChangeFailuresKeepTheHeldCounts)
{
    runTask(repo().statusCounts(false));
    api.setReply(Endpoint::documentState, FakeReply::json(404, Json::object()));

    EXPECT_FALSE(failureOf(repo().reject(u"U1"_s, u"Wrong"_s)).type.isEmpty());
    runTask(repo().statusCounts(false));

    // Still the five requests of the first round: the refused rejection did not drop the held
    // counts.
    EXPECT_EQ(requestsTo(u"/recent"_s), 5);
}

} // namespace
} // namespace ravlo::test
