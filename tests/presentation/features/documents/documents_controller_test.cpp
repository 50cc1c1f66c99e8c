/*
 * Drives the documents list's controller against a fake search endpoint whose replies each test
 * scripts, with delays where the order of arrival matters. The controller holds the query, the
 * search text, the rows and a continuation token; refresh and apply replace the rows, loadMore
 * adds to them, and setSearch waits for typing to pause before it loads. The tests check the
 * published state together with the recorded requests, because a request too many is as much a
 * failure as a wrong row. What they guard above all is that replies belonging to a replaced query
 * never reach the state.
 */
#include "presentation/features/invoices/invoices_fixture.h"
#include "presentation/features/documents/documents_controller.h"
#include "support/time_scale.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace ravlo::test {
namespace {

// The documents list's controller over the fake authority, whose search answers as `answer` says.
class DocumentsControllerTest : public ::testing::Test, public InvoicesFixture
{
protected:
    void SetUp() override
    {
        connect();
        // A request is already recorded when it is answered, so the number passed on starts at 1
        // and the first load shows "A1".
        authority.route(u"GET"_s, u"/api/v1\\.0/documents/search"_s, [this](const RecordedRequest &r) {
            return answer(r, int(searches().size()));
        });
        // Listening starts the first load and keeps the provider alive; the controller is fetched
        // after that, and SetUp ends with the first page shown.
        watching = c().listen<AsyncValue<DocumentsState>>(services->documents.documentsProvider, [](const auto &) {});
        controller = c().read(services->documents.documentsProvider.holder());
        settled();
    }

    static FakeReply page(QStringList uuids, std::optional<QString> token)
    {
        Json result = Json::array();
        for (const QString &u : uuids)
            result.push_back(Json{{"uuid", u.toStdString()}, {"internalId", QString(u"INV-"_s + u).toStdString()}, {"status", "Valid"}});
        Json metadata = Json::object();
        // No token leaves the key out altogether, which is a different reply from an empty token;
        // the load-more test uses both.
        if (token)
            metadata["continuationToken"] = token->toStdString();
        return FakeReply::json(200, Json{{"result", result}, {"metadata", metadata}});
    }

    QList<RecordedRequest> searches() const { return authority.requests(u"/api/v1.0/documents/search"_s); }

    // A search waits its turn under the endpoint's rate limit in real time, which on a loaded
    // machine has taken past 5 s.
    void settled()
    {
        ASSERT_TRUE(test::waitUntil([&] { return !c().read(services->documents.documentsProvider).isLoading(); }, 30000));
    }
    // Needs a state that has a value, so call it after settled() or a finished load. The value may
    // be the old rows while a new load or an error is showing.
    const DocumentsState &value() const { return *controller->state().value; }
    QStringList uuids() const
    {
        QStringList out;
        for (const DocumentSummary &d : value().items)
            out << d.uuid;
        return out;
    }

    // Each reply has its own row and token, so "A1" with "T1" tells the first load from any later
    // one.
    std::function<FakeReply(const RecordedRequest &, int)> answer = [](const RecordedRequest &, int n) {
        return page({u"A"_s + QString::number(n)}, u"T"_s + QString::number(n));
    };
    Subscription watching;
    std::shared_ptr<DocumentsController> controller;
};

// Spaces around the text are dropped. Then 26 letters or digits make a uuid in upper case, exactly
// 9 or 14 digits a counterparty, and the rest an internal id. Arabic-Indic digits do not count as
// digits here, so nine of them are still an internal id.
TEST(DocumentsSearchTest, TheSearchTextBecomesAUuidACounterpartyOrAnInternalId)
{
    const DocumentQuery base = DocumentQuery::lastDays(DateTime::utc(2024, 1, 31, 9, 5, 0));
    struct Case
    {
        const char *name;
        QString text;
        std::optional<QString> uuid, counterparty, internalId;
    };
    const QString lower26 = u"abcdefghijklmnopqrstuvwxyz"_s;
    const std::vector<Case> cases{
        {"26 letters in spaces", u"  "_s + lower26 + u" "_s, lower26.toUpper(), {}, {}},
        {"26 digits", QString(26, u'1'), QString(26, u'1'), {}, {}},
        {"9 digits", u"123456789"_s, {}, u"123456789"_s, {}},
        {"14 digits", u"12345678901234"_s, {}, u"12345678901234"_s, {}},
        {"10 digits", u"1234567890"_s, {}, {}, u"1234567890"_s},
        {"a hyphen", u"INV-1"_s, {}, {}, u"INV-1"_s},
        {"Arabic-Indic digits", u"١٢٣٤٥٦٧٨٩"_s, {}, {}, u"١٢٣٤٥٦٧٨٩"_s},
    };
    for (const Case &c : cases) {
        const DocumentQuery q = DocumentsController::withSearch(base, c.text);
        EXPECT_EQ(q.uuid, c.uuid) << c.name;
        EXPECT_EQ(q.counterpartyId, c.counterparty) << c.name;
        EXPECT_EQ(q.internalId, c.internalId) << c.name;
        EXPECT_EQ(q.dateFrom, base.dateFrom) << c.name;
        EXPECT_EQ(q.rolling, base.rolling) << c.name;
    }
    // Blank text must leave the query equal to the base, not filter by an empty id.
    EXPECT_EQ(DocumentsController::withSearch(base, u"   "_s), base);
}

TEST_F(DocumentsControllerTest, TheFirstLoadShowsTheLastThirtyDays)
{
    ASSERT_EQ(searches().size(), 1);
    EXPECT_EQ(value().query, DocumentQuery::lastDays(clock));
    // The window ends one second after the clock's time, and the clock stands still, so the
    // comparison can be exact.
    EXPECT_EQ(value().query.dateTo, clock.now().toUtc().addSecs(1));
    EXPECT_EQ(uuids(), QStringList{u"A1"_s});
    EXPECT_TRUE(value().hasMore());
}

TEST_F(DocumentsControllerTest, ThreeKeystrokesWithinTheDebounceMakeOneRequest)
{
    controller->setSearch(u"I"_s);
    bool keptUp = test::pausedWithin(200, 475);
    controller->setSearch(u"IN"_s);
    // The pause is the left operand so that it runs even when an earlier one was too long; the
    // other way round && would skip it.
    keptUp = test::pausedWithin(200, 475) && keptUp;
    controller->setSearch(u"INV"_s);
    keptUp = test::pausedWithin(300, 475) && keptUp;
    if (!keptUp)
        GTEST_SKIP() << "the machine overslept a pause between the keystrokes";
    // Still only the first load from SetUp: none of the three keystrokes has sent anything yet.
    EXPECT_EQ(searches().size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return searches().size() == 2; }, 2000));
    settled();
    EXPECT_EQ(searches().last().queryValue(u"internalID"_s), u"INV"_s);
    EXPECT_EQ(value().search, u"INV"_s);
    // Waits beyond the debounce to show that the earlier keystrokes left no timer behind that
    // would send a second request.
    QTest::qWait(600);
    EXPECT_EQ(searches().size(), 2);

    // A filter changed while a typed search waits drops the typed text.
    controller->setSearch(u"OTHER"_s);
    runTask(controller->apply(value().query.copyWith({.status = std::optional(DocumentStatus::valid)})));
    EXPECT_FALSE(controller->searchPending());
    EXPECT_EQ(value().search, u"INV"_s);
    QTest::qWait(600);
    // The third request belongs to the filter. One for "OTHER" would have made it four by now.
    EXPECT_EQ(searches().size(), 3);
}

TEST_F(DocumentsControllerTest, LoadMoreAppendsNewRowsOnlyAndKeepsItsPlaceOnAFailure)
{
    // The second page repeats "B", as pages can overlap when rows shift between requests. The
    // third fails, so the retry can be checked.
    answer = [](const RecordedRequest &r, int) {
        const auto token = r.queryValue(u"continuationToken"_s);
        if (!token)
            return page({u"A"_s, u"B"_s}, u"T1"_s);
        if (*token == u"T1"_s)
            return page({u"B"_s, u"C"_s}, u"T2"_s);
        if (*token == u"T2"_s)
            return FakeReply::json(400, Json{{"error", {{"code", "Bad"}}}});
        return page({}, {});
    };
    runTask(controller->refresh());
    EXPECT_EQ(uuids(), (QStringList{u"A"_s, u"B"_s}));
    runTask(controller->loadMore());
    // Rows are matched by uuid: "B" comes with both pages but is shown once, and only "C" is
    // appended.
    EXPECT_EQ(uuids(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(value().continuationToken, u"T2"_s);

    runTask(controller->loadMore());
    EXPECT_TRUE(value().loadMoreError);
    EXPECT_FALSE(value().loadingMore);
    EXPECT_EQ(uuids(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(value().continuationToken, u"T2"_s);
    const int before = int(searches().size());
    // The failed page left "T2" in place, so trying again asks for the same page instead of
    // skipping it or starting over.
    runTask(controller->loadMore());
    EXPECT_EQ(searches().size(), before + 1);
    EXPECT_EQ(searches().last().queryValue(u"continuationToken"_s), u"T2"_s);

    // No further page: nothing is asked.
    for (const std::optional<QString> &token : {std::optional<QString>(u"EndofResultSet"_s), std::optional<QString>(u""_s),
                                                std::optional<QString>()}) {
        // Three ends of the list are tried: the marker text, an empty token and none at all. The
        // refresh stores the token first; loadMore must then send nothing. The lambda copies the
        // token because it is kept in a member.
        answer = [token](const RecordedRequest &, int) { return page({u"A"_s}, token); };
        runTask(controller->refresh());
        const int count = int(searches().size());
        runTask(controller->loadMore());
        EXPECT_EQ(searches().size(), count) << token.value_or(u"none"_s).toStdString();
    }
}

TEST_F(DocumentsControllerTest, ASlowLoadOvertakenByALaterOnePublishesNothing)
{
    answer = [](const RecordedRequest &r, int) {
        // The delay makes the search that starts first finish last, 400 ms after its request.
        return r.queryValue(u"internalID"_s) == u"SLOW"_s ? page({u"SLOW"_s}, {}).after(400ms) : page({u"FAST"_s}, {});
    };
    auto slow = controller->apply(value().query, u"SLOW"_s);
    auto fast = controller->apply(value().query, u"FAST"_s);
    // Both loads are already under way, as a QCoro task starts when it is called. Waiting for the
    // slow one as well makes sure its reply has come back before the rows are checked.
    runTask(std::move(fast));
    runTask(std::move(slow));
    EXPECT_EQ(uuids(), QStringList{u"FAST"_s});
    EXPECT_EQ(value().search, u"FAST"_s);

    // A page that comes back after another query was applied is dropped too.
    answer = [](const RecordedRequest &r, int) {
        return r.queryValue(u"continuationToken"_s) ? page({u"LATE"_s}, {}).after(400ms) : page({u"NEW"_s}, u"T"_s);
    };
    runTask(controller->refresh());
    // The page for the old rows is asked first and answered last, so "LATE" arrives when "NEW" is
    // already shown and must not be appended.
    auto more = controller->loadMore();
    runTask(controller->apply(value().query, u"OTHER"_s));
    runTask(std::move(more));
    EXPECT_EQ(uuids(), QStringList{u"NEW"_s});
}

// One query's rows and tokens never mix with another's, whichever of a new filter and a further
// page of the rows shown starts first, and the loading mark shown is that of the load under way.
TEST_F(DocumentsControllerTest, AFilterAndAFurtherPageUnderWayNeverMixTheirQueries)
{
    // The list shown: OLD-1 with token OT; its next page comes after 200 ms. The filter "NEW":
    // NEW-1 with token NT after 500 ms, or a refusal; its next page NEW-2.
    bool newRefused = false;
    answer = [&newRefused](const RecordedRequest &r, int) {
        const bool filtered = r.queryValue(u"internalID"_s) == u"NEW"_s;
        const std::optional<QString> token = r.queryValue(u"continuationToken"_s);
        if (!filtered)
            return token ? page({u"OLD-2"_s}, u"OT2"_s).after(200ms) : page({u"OLD-1"_s}, u"OT"_s);
        if (token)
            return page({u"NEW-2"_s}, {});
        return newRefused ? FakeReply::json(400, Json{{"error", {{"code", "Bad"}}}}).after(500ms)
                          : page({u"NEW-1"_s}, u"NT"_s).after(500ms);
    };
    const DocumentQuery query = value().query;
    const auto showOld = [&] {
        runTask(controller->apply(query, QString()));
        ASSERT_EQ(uuids(), QStringList{u"OLD-1"_s});
    };
    // Counts the requests for one page by its token, which tells a page that was never asked for
    // from one that was asked for and dropped.
    const auto pagesAsked = [&](const QString &token) {
        int n = 0;
        for (const RecordedRequest &r : searches())
            n += r.queryValue(u"continuationToken"_s) == token ? 1 : 0;
        return n;
    };

    // Load more while the filter loads: nothing is asked for the rows being replaced, and the
    // filter's loading mark stays until its rows come.
    showOld();
    auto applying = controller->apply(query, u"NEW"_s);
    // The rows shown are about to be replaced, so this returns without a request, and finishing it
    // must not clear the filter's loading mark.
    auto more = controller->loadMore();
    EXPECT_TRUE(controller->state().isLoading());
    runTask(std::move(more));
    EXPECT_TRUE(controller->state().isLoading());
    runTask(std::move(applying));
    EXPECT_EQ(uuids(), QStringList{u"NEW-1"_s});
    EXPECT_EQ(value().continuationToken, u"NT"_s);
    EXPECT_FALSE(value().loadingMore);
    EXPECT_EQ(pagesAsked(u"OT"_s), 0);
    // With the filter's rows in place, the next page uses the new query and its token "NT", not
    // the old "OT".
    runTask(controller->loadMore());
    EXPECT_EQ(searches().last().queryValue(u"internalID"_s), u"NEW"_s);
    EXPECT_EQ(searches().last().queryValue(u"continuationToken"_s), u"NT"_s);
    EXPECT_EQ(uuids(), (QStringList{u"NEW-1"_s, u"NEW-2"_s}));

    // The filter while a further page loads: that page is dropped, the filter's mark stays.
    showOld();
    more = controller->loadMore();
    applying = controller->apply(query, u"NEW"_s);
    // The old page takes 200 ms and the filter 500 ms, so here the page has ended while the filter
    // is still loading: "OLD-2" is dropped and the loading mark stays.
    runTask(std::move(more));
    EXPECT_TRUE(controller->state().isLoading());
    EXPECT_EQ(uuids(), QStringList{u"OLD-1"_s});
    runTask(std::move(applying));
    EXPECT_EQ(uuids(), QStringList{u"NEW-1"_s});
    EXPECT_EQ(value().continuationToken, u"NT"_s);
    EXPECT_FALSE(value().loadingMore);

    // A filter that fails while a further page loads leaves the rows shown able to load it again.
    newRefused = true;
    showOld();
    more = controller->loadMore();
    applying = controller->apply(query, u"NEW"_s);
    runTask(std::move(more));
    runTask(std::move(applying));
    EXPECT_TRUE(controller->state().error);
    EXPECT_EQ(uuids(), QStringList{u"OLD-1"_s});
    // The dropped page must not leave this mark set after the filter fails, or the old rows could
    // not load further. The next loadMore asks for "OT" once more and now gets "OLD-2".
    EXPECT_FALSE(value().loadingMore);
    const int asked = pagesAsked(u"OT"_s);
    runTask(controller->loadMore());
    EXPECT_EQ(pagesAsked(u"OT"_s), asked + 1);
    EXPECT_EQ(uuids(), (QStringList{u"OLD-1"_s, u"OLD-2"_s}));
}

TEST_F(DocumentsControllerTest, InvalidationReloadsTheLastQueryAndSearchWithItsDates)
{
    const DocumentQuery fixed = value().query.copyWith({.dateFrom = DateTime::utc(2026, 1, 1), .dateTo = DateTime::utc(2026, 2, 1)});
    runTask(controller->apply(fixed, u"INV-7"_s));
    // Two days pass before the rebuild, so a window worked out anew from the clock would show up
    // as a changed start date.
    clock.advance(std::chrono::hours(48));
    c().invalidate(services->documents.documentsProvider);
    // Gives the event loop a turn so the rebuild can begin; settled() right away might still see
    // the old, finished state.
    QTest::qWait(10);
    settled();
    // Fetched again because the rebuild may have put another controller in the holder.
    controller = c().read(services->documents.documentsProvider.holder());
    EXPECT_EQ(value().query.dateFrom, DateTime::utc(2026, 1, 1));
    EXPECT_EQ(value().search, u"INV-7"_s);
    EXPECT_EQ(searches().last().queryValue(u"internalID"_s), u"INV-7"_s);

    // A rolling window moves on refresh, keeping its days.
    runTask(controller->apply(DocumentQuery::lastDays(clock)));
    clock.advance(std::chrono::hours(24));
    runTask(controller->refresh());
    // The expected window is computed after the clock moved, so both its ends must have shifted by
    // 24 hours; the fixed dates above had to stay.
    EXPECT_EQ(value().query, DocumentQuery::lastDays(clock));
}

} // namespace
} // namespace ravlo::test
