/*
 * Checks how a run of many drafts is cut into requests and what each draft and the report look
 * like afterwards. Invalid drafts are set aside in preparation; the others are saved as
 * submitting, claimed and sent batch by batch, and each batch is settled before the next begins.
 * The tests steer this from two sides, through the replies of the fake authority and the answers
 * of the scripted claims. They compare the requests received, the rows in the database and the
 * returned report. The last test needs no database and checks how two reports are added.
 */
#include "submission_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using Json = nlohmann::ordered_json;

class SubmitDraftBatchTest : public SubmissionTest
{
protected:
    // Numbers from 1, so d1 goes with INV-1. The name hides the repository member of the base
    // class, which has to be written SubmissionTest::drafts in this class.
    QList<InvoiceDraft> drafts(int n)
    {
        QList<InvoiceDraft> list;
        for (int i = 1; i <= n; ++i)
            list << draft(u"d"_s + QString::number(i), u"INV-"_s + QString::number(i));
        return list;
    }

    // The number of documents in each submission the fake received.
    QList<int> documentsPerRequest() const
    {
        QList<int> sizes;
        for (const RecordedRequest &r : submitted())
            sizes << int(Json::parse(r.body.toStdString()).at("documents").size());
        return sizes;
    }

    std::int64_t draftsIn(const char *status)
    {
        return count(u"SELECT COUNT(*) FROM drafts WHERE status = ?"_s, {QString::fromLatin1(status)});
    }

    // The error code is what makes the use case split a batch; a 400 with another code, such as
    // BadStructure below, does not.
    static FakeReply tooLarge()
    {
        return FakeReply::json(400, Json{{"error", {{"code", "MaximumSizeExceeded"}, {"message", "Too large"}}}});
    }

    // Answers the queued replies in turn, then accepts everything.
    void answerInTurn(QList<FakeReply> replies)
    {
        // Held by a shared pointer because a std::function may be copied: each copy then takes
        // from the same queue, and no reply is given twice.
        auto queue = std::make_shared<QList<FakeReply>>(std::move(replies));
        submitAnswer = [queue](const RecordedRequest &request) {
            return queue->isEmpty() ? acceptAll(request) : queue->takeFirst();
        };
    }
};

TEST_F(SubmitDraftBatchTest, FiftyOneDraftsGoInBatchesOfFiftyAndOne)
{
    // The first callback reports each prepared draft, up to 51 of 51. The second reports each
    // batch as it is sent, counting from 1.
    QList<std::pair<int, int>> prepared;
    QList<std::pair<int, int>> sending;
    const BatchSubmitReport report = runTask(useCase().submitMany(
        drafts(51), context(), env, [&](int done, int total) { prepared << std::pair{done, total}; },
        [&](int batch, int batches) { sending << std::pair{batch, batches}; }));

    EXPECT_EQ(prepared.size(), 51);
    EXPECT_EQ(prepared.last(), (std::pair{51, 51}));
    EXPECT_EQ(sending, (QList<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(documentsPerRequest(), (QList<int>{50, 1}));
    EXPECT_EQ(report.accepted, 51);
    EXPECT_EQ(report.submissions.size(), 2);
    // Each batch is claimed separately, and the second claim names just the one draft left over.
    EXPECT_EQ(claims->calls.size(), 2);
    EXPECT_EQ(claims->calls[1].draftIds, QStringList{u"d51"_s});
    // The title of the first batch joins three ids and counts the others.
    EXPECT_EQ(text(u"SELECT title FROM notifications ORDER BY rowid LIMIT 1"_s), u"INV-1, INV-2, INV-3 \u2026 (+47)"_s);
}

TEST_F(SubmitDraftBatchTest, ADocumentLargerThanTheLimitTravelsAlone)
{
    QList<InvoiceDraft> list = drafts(3);
    // Lines of about 500 bytes each take the middle document past 5 MiB.
    const LineDraft line = list[1].lines[0];
    // The line was copied above, so clearing the list does not take it away. 11000 lines of about
    // 500 bytes make some 5.5 million bytes, against 5,242,880 in 5 MiB.
    list[1].lines.clear();
    for (int i = 0; i < 11000; ++i) {
        LineDraft l = line;
        l.id = u"L"_s + QString::number(i);
        l.description = QString(200, u'x');
        list[1].lines << l;
    }

    const BatchSubmitReport report = runTask(useCase().submitMany(list, context(), env));

    // The large document can share a request with neither neighbour, and the order of the drafts
    // is kept, so the first and third also travel alone.
    EXPECT_EQ(documentsPerRequest(), (QList<int>{1, 1, 1}));
    EXPECT_GT(submitted()[1].body.size(), SubmitDraftUseCase::maxBatchBytes);
    EXPECT_EQ(report.accepted, 3);
}

TEST_F(SubmitDraftBatchTest, ABatchTooLargeForTheAuthorityIsSentInHalves)
{
    answerInTurn({tooLarge()});
    const BatchSubmitReport report = runTask(useCase().submitMany(drafts(7), context(), env));

    // The refused request counts as received. Seven is halved with the smaller part first, 3 and
    // then 4, and the order of the drafts is kept.
    EXPECT_EQ(documentsPerRequest(), (QList<int>{7, 3, 4}));
    EXPECT_EQ(report.accepted, 7);
    // Two, not three: the refused request leaves no submission in the report.
    EXPECT_EQ(report.submissions.size(), 2);
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(draftsIn("submitted"), 7);
}

TEST_F(SubmitDraftBatchTest, OneDocumentTooLargeIsAnOrdinaryFailure)
{
    // A single document cannot be halved, so the same reply that splits a larger batch is reported
    // as the failure here, and the draft becomes editable again with its error.
    answerInTurn({tooLarge()});
    const BatchSubmitReport report = runTask(useCase().submitMany(drafts(1), context(), env));

    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->code(), u"MaximumSizeExceeded"_s);
    EXPECT_EQ(draftStatus(u"d1"_s), u"draft"_s);
    EXPECT_EQ(lastError(u"d1"_s), u"ETA rejected the request (MaximumSizeExceeded)"_s);
}

TEST_F(SubmitDraftBatchTest, WhenTheFirstHalfFailsTheSecondGoesBackToDraftUnsent)
{
    // The first reply refuses all four, the second refuses the first half, d1 and d2. The failure
    // stops the run, so d3 and d4 are not sent.
    answerInTurn({tooLarge(), FakeReply::json(400, Json{{"error", {{"code", "BadStructure"}}}})});
    const BatchSubmitReport report = runTask(useCase().submitMany(drafts(4), context(), env));

    EXPECT_EQ(documentsPerRequest(), (QList<int>{4, 2}));
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->code(), u"BadStructure"_s);
    EXPECT_EQ(lastError(u"d1"_s), u"ETA rejected the request (BadStructure)"_s);
    EXPECT_EQ(draftStatus(u"d3"_s), u"draft"_s);
    // The second half goes back without an error text, since the refusal concerned a request it
    // was not part of.
    EXPECT_EQ(lastError(u"d3"_s), u"<null>"_s);
    EXPECT_EQ(lastError(u"d4"_s), u"<null>"_s);
}

// The halves' own saves find the drafts submitting: a busy draft returns to what it was before
// the whole batch, not to submitting.
TEST_F(SubmitDraftBatchTest, ADraftBusyOnTheClaimOfAHalfReturnsToItsStatusBeforeTheBatch)
{
    const QList<InvoiceDraft> list = drafts(4);
    runTask(SubmissionTest::drafts->save(env, list[0]));
    // Gives d1 a status other than draft before the run, so that returning to the earlier status
    // can be told from simply becoming a draft.
    runTask(SubmissionTest::drafts->updateStatus(u"d1"_s, DraftStatus::rejected, {.lastError = u"BadTotal"_s}));
    answerInTurn({tooLarge()});
    claims->beforeAnswer = [this](QStringList) -> QCoro::Task<> {
        // The first claim covers the whole batch of four and the second covers its first half, d1
        // and d2. Failing only the second lets the refused request go out first.
        if (claims->calls.size() == 2)
            claims->failWith(DraftBusyFailure(u"Changed or being sent on another device"_s, {u"d1"_s}));
        co_return;
    };

    const BatchSubmitReport report = runTask(useCase().submitMany(list, context(), env));

    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->typeName(), u"DraftBusyFailure"_s);
    // A failed claim comes before the request, so neither half was sent.
    EXPECT_EQ(documentsPerRequest(), (QList<int>{4}));
    // The status is the one from before the run, but the reason is new: it replaces BadTotal.
    EXPECT_EQ(draftStatus(u"d1"_s) + u'|' + lastError(u"d1"_s),
              u"rejected|Changed or being sent on another device"_s);
    for (const char *id : {"d2", "d3", "d4"})
        EXPECT_EQ(draftStatus(QString::fromLatin1(id)), u"draft"_s) << id;
}

TEST_F(SubmitDraftBatchTest, InternalIdsThatDifferByBlanksAreDuplicates)
{
    const BatchSubmitReport report = runTask(
        useCase().submitMany({draft(u"d1"_s, u"INV-1"_s), draft(u"d2"_s, u" INV-1 "_s)}, context(), env));

    // The first of the two is sent and the later one is refused. The refused draft is not saved
    // either, hence the missing row for d2.
    EXPECT_EQ(documentsPerRequest(), (QList<int>{1}));
    ASSERT_EQ(report.issuesByInternalId.size(), 1);
    EXPECT_EQ(report.issuesByInternalId[0].first, u"INV-1"_s);
    EXPECT_EQ(report.issuesByInternalId[0].second[0].debugText(), u"error:internalId:duplicateInternalId"_s);
    EXPECT_EQ(draftStatus(u"d1"_s), u"submitted"_s);
    EXPECT_EQ(draftStatus(u"d2"_s), u"<no row>"_s);
}

TEST_F(SubmitDraftBatchTest, ATimeOutOnTheSecondOfThreeBatchesStopsBeforeTheThird)
{
    auto queue = std::make_shared<int>(0);
    submitAnswer = [queue](const RecordedRequest &request) {
        // The dropped reply leaves open whether the authority took the documents. The drafts of
        // that batch therefore become unknown rather than editable again.
        return ++*queue == 2 ? FakeReply::dropped() : acceptAll(request);
    };
    QList<std::pair<int, int>> sending;
    const BatchSubmitReport report = runTask(useCase().submitMany(
        drafts(101), context(), env, {}, [&](int batch, int batches) { sending << std::pair{batch, batches}; }));

    // 101 drafts make batches of 50, 50 and 1. The third is not announced, and its draft d101 has
    // no row, because a batch is saved only when its turn comes.
    EXPECT_EQ(sending, (QList<std::pair<int, int>>{{1, 3}, {2, 3}}));
    EXPECT_EQ(documentsPerRequest(), (QList<int>{50, 50}));
    EXPECT_EQ(report.accepted, 50);
    // The batch without an answer still has a submission in the report, with its 50 documents and
    // an unknown status.
    ASSERT_EQ(report.submissions.size(), 2);
    EXPECT_EQ(report.submissions[1].overallStatus, SubmissionStatus::unknown);
    EXPECT_EQ(report.submissions[1].documents.size(), 50);
    EXPECT_EQ(report.failure->typeName(), u"NetworkFailure"_s);
    EXPECT_EQ(draftsIn("submitted"), 50);
    EXPECT_EQ(draftsIn("unknown"), 50);
    EXPECT_EQ(draftStatus(u"d101"_s), u"<no row>"_s);
}

TEST_F(SubmitDraftBatchTest, DraftsAllRefusedInPreparationAreNeitherSavedNorClaimedNorSent)
{
    QList<InvoiceDraft> list = drafts(2);
    // A missing issuer name fails validation, so both drafts drop out before there is a batch to
    // send.
    for (InvoiceDraft &d : list)
        d.issuer.name.clear();
    bool sendingCalled = false;
    const BatchSubmitReport report =
        runTask(useCase().submitMany(list, context(), env, {}, [&](int, int) { sendingCalled = true; }));

    EXPECT_FALSE(sendingCalled);
    EXPECT_EQ(report.issuesByInternalId.size(), 2);
    // Drafts refused in preparation appear as issues; they are not counted as rejected, which is
    // kept for answers from the authority.
    EXPECT_EQ(report.accepted + report.rejected, 0);
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts"_s), 0);
    EXPECT_TRUE(claims->calls.isEmpty());
    EXPECT_TRUE(submitted().isEmpty());
}

TEST_F(SubmitDraftBatchTest, TwoBusyDraftsOfFiveKeepTheOthersEditable)
{
    // Two busy drafts stop the whole batch of five: the claim is made for the batch as one, and no
    // smaller request is sent for the other three.
    claims->failWith(DraftBusyFailure(u"Changed or being sent on another device"_s, {u"d2"_s, u"d4"_s}));
    const BatchSubmitReport report = runTask(useCase().submitMany(drafts(5), context(), env));

    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->typeName(), u"DraftBusyFailure"_s);
    for (const char *id : {"d1", "d3", "d5"}) {
        EXPECT_EQ(draftStatus(QString::fromLatin1(id)), u"draft"_s);
        EXPECT_EQ(lastError(QString::fromLatin1(id)), u"<null>"_s);
    }
    // Busy drafts left submitting would be stuck: they return to where they were, with the reason.
    for (const char *id : {"d2", "d4"}) {
        EXPECT_EQ(draftStatus(QString::fromLatin1(id)), u"draft"_s);
        EXPECT_EQ(lastError(QString::fromLatin1(id)), u"Changed or being sent on another device"_s);
    }
    EXPECT_TRUE(submitted().isEmpty());
}

TEST_F(SubmitDraftBatchTest, AnUnreadableCachedSchemaEndsTheRunWithNothingRecorded)
{
    // The type and version are those the test drafts use, so preparation has to read this schema.
    // The error leaves submitMany as an exception, not as a failure in the report, and comes
    // before the first save.
    cacheSchema(u"i"_s, u"0.9"_s, u"{not json"_s);
    EXPECT_ANY_THROW(runTask(useCase().submitMany(drafts(2), context(), env)));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts"_s), 0);
    EXPECT_TRUE(claims->calls.isEmpty());
    EXPECT_TRUE(submitted().isEmpty());
}

// What another connection to the file sees: only what was committed.
QMap<QString, QString> committedStatuses(const QString &file)
{
    QMap<QString, QString> statuses;
    sqlite3 *db = nullptr;
    // A connection of its own, opened for reading only, does not see what the use case's
    // connection has not yet committed.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *query = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, status FROM drafts", -1, &query, nullptr);
        // The query stays null when it could not be prepared, and the map is then empty. Column
        // texts are valid only until the next step, so they are copied into strings at once.
        while (query && sqlite3_step(query) == SQLITE_ROW) {
            statuses.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0))),
                            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 1))));
        }
        // The statement must be finalised before the connection is closed; sqlite3_close refuses
        // to close while one is still open.
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return statuses;
}

TEST_F(SubmitDraftBatchTest, EachBatchIsCommittedAsSubmittingBeforeItsRequestAndSettledBeforeTheNext)
{
    // A crash while a request is out must leave its drafts marked as being sent, never as
    // editable drafts that could be sent a second time.
    QList<QMap<QString, QString>> seen;
    const QString file = db().filePath();
    // Runs while the request is out, so each entry shows the committed rows at that very moment.
    submitAnswer = [&seen, file](const RecordedRequest &request) {
        seen << committedStatuses(file);
        return acceptAll(request);
    };
    const BatchSubmitReport report = runTask(useCase().submitMany(drafts(51), context(), env));

    ASSERT_EQ(report.accepted, 51);
    ASSERT_EQ(seen.size(), 2);
    // Just 50 rows: the 51st draft is not saved until its own batch begins.
    EXPECT_EQ(seen[0].size(), 50);
    EXPECT_EQ(seen[0].values(), QStringList(50, u"submitting"_s));
    EXPECT_EQ(seen[1].value(u"d51"_s), u"submitting"_s);
    EXPECT_EQ(seen[1].value(u"d50"_s), u"submitted"_s);
    // By the second request the first batch is already settled, so 50 rows are submitted and one
    // is submitting.
    EXPECT_EQ(seen[1].values().count(u"submitted"_s), 50);
}

TEST(BatchSubmitReport, AddingKeepsOrderSumsCountsAndPrefersTheLeftFailure)
{
    const auto submission = [](const QString &id) {
        LocalSubmission s;
        s.id = id;
        return s;
    };
    const auto issueAt = [](const QString &path) {
        ValidationIssue issue;
        issue.path = path;
        return issue;
    };
    BatchSubmitReport left;
    left.submissions = {submission(u"a"_s)};
    left.accepted = 1;
    left.setIssues(u"X"_s, {issueAt(u"internalId"_s)});
    // An empty list of issues still makes an entry, which is why Y counts among the three below.
    left.setIssues(u"Y"_s, {});
    left.failure = std::make_shared<ServerFailure>(u"left"_s);
    left.leftOut = {u"L1"_s};
    BatchSubmitReport right;
    right.submissions = {submission(u"b"_s)};
    right.rejected = 2;
    right.setIssues(u"Z"_s, {});
    // X is present on both sides: the sum keeps its place from the left but takes the issues from
    // the right, so it stays first and its path becomes documentVersion.
    right.setIssues(u"X"_s, {issueAt(u"documentVersion"_s)});
    right.failure = std::make_shared<ServerFailure>(u"right"_s);
    right.leftOut = {u"R1"_s, u"R2"_s};

    const BatchSubmitReport sum = left + right;
    EXPECT_EQ(sum.leftOut, (QStringList{u"L1"_s, u"R1"_s, u"R2"_s}));
    EXPECT_EQ(sum.submissions.size(), 2);
    EXPECT_EQ(sum.submissions[1].id, u"b"_s);
    EXPECT_EQ(sum.accepted, 1);
    EXPECT_EQ(sum.rejected, 2);
    ASSERT_EQ(sum.issuesByInternalId.size(), 3);
    EXPECT_EQ(sum.issuesByInternalId[0].first, u"X"_s);
    EXPECT_EQ(sum.issuesByInternalId[0].second[0].path, u"documentVersion"_s);
    EXPECT_EQ(sum.issuesByInternalId[2].first, u"Z"_s);
    EXPECT_EQ(sum.failure->message(), u"left"_s);
    // With no failure on the left, the one on the right is carried over, so starting from an empty
    // report loses nothing.
    EXPECT_EQ((BatchSubmitReport{} + right).failure->message(), u"right"_s);
}

} // namespace
} // namespace ravlo::test
