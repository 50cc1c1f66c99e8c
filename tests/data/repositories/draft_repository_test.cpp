/*
 * Checks the draft repository against an SQLite file: what saves, status updates and removals
 * leave in the drafts table, what lookups read back, and which lists a watch emits as the table
 * changes. Tests change rows through the repository or by plain SQL, then compare single columns
 * or decoded records. Time comes from a manual clock that moves only when a test advances it, so
 * the test decides updated_at and with it the order of the lists. Watch tests collect the emitted
 * lists through a subscription and wait for the expected one, because it arrives some time after
 * the write that caused it.
 */
#include "data/local/database/database_fixture.h"

#include "core/logging/logger.h"
#include "data/repositories/draft_repository_impl.h"

#include "support/log_capture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <random>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// Parameters left out give empty texts, so a test names only the fields it looks at.
InvoiceDraft draft(const QString &id, const QString &internalId = QString(), const QString &receiverName = QString())
{
    InvoiceDraft d;
    d.id = id;
    d.internalId = internalId;
    d.receiver.name = receiverName;
    return d;
}

// The same JSON text that a save stores in the payload column, so rows written by plain SQL can be
// decoded like saved ones.
QString payloadOf(const InvoiceDraft &d)
{
    return QString::fromStdString(d.toJson().dump());
}

class DraftRepositoryTest : public DatabaseTest
{
protected:
    // Built on the first call and then reused, so the saves and the watch of one test go through
    // the same instance.
    DraftRepositoryImpl &repo()
    {
        if (!m_repo)
            m_repo = std::make_unique<DraftRepositoryImpl>(db(), m_clock);
        return *m_repo;
    }
    QString column(const QString &id, const QString &name) { return columnOf(u"drafts"_s, id, name); }
    // A row written by someone else (another device, a newer version).
    void storeRow(const QString &id, const QString &status, const QString &payload,
                  const QString &updatedAt = u"2024-01-31T09:00:00.000Z"_s)
    {
        // One time serves as both created_at and updated_at. The default lies a month before the
        // clock's start, so such a row is listed after the drafts that a test saves.
        runTask(db().execute(u"INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) "
                             "VALUES (?, 'production', 'i', ?, ?, ?, ?)"_s,
                             {id, status, payload, updatedAt, updatedAt}));
    }
    // Lists are ordered by updated_at, so two saves without a tick between them tie and their
    // order must not be relied on.
    void tick() { m_clock.advance(std::chrono::seconds(1)); }

    ManualClock m_clock{DateTime::utc(2024, 3, 1, 9, 0, 0)};
    // Declared after the clock it is built with, so it is destroyed before it.
    std::unique_ptr<DraftRepositoryImpl> m_repo;
};

TEST_F(DraftRepositoryTest, AFirstSaveStoresANewDraftAndALaterSaveOnlyItsContent)
{
    // The spaces around both texts must be gone from the columns but still be in the payload,
    // which is compared with the JSON of this untrimmed draft.
    InvoiceDraft d = draft(u"d1"_s, u"  INV-7 "_s, u" ACME "_s);
    d.documentType = DocumentTypeCode::exportCreditNote;
    runTask(repo().save(u"production"_s, d, u"114.00"_s));

    EXPECT_EQ(column(u"d1"_s, u"env"_s), u"production"_s);
    EXPECT_EQ(column(u"d1"_s, u"document_type"_s), u"ec"_s);
    EXPECT_EQ(column(u"d1"_s, u"internal_id"_s), u"INV-7"_s);
    EXPECT_EQ(column(u"d1"_s, u"receiver_name"_s), u"ACME"_s);
    EXPECT_EQ(column(u"d1"_s, u"total_amount"_s), u"114.00"_s);
    EXPECT_EQ(column(u"d1"_s, u"status"_s), u"draft"_s);
    EXPECT_EQ(column(u"d1"_s, u"payload"_s), QString::fromStdString(d.toJson().dump()));
    EXPECT_EQ(column(u"d1"_s, u"created_at"_s), u"2024-03-01T09:00:00.000Z"_s);
    EXPECT_EQ(column(u"d1"_s, u"updated_at"_s), u"2024-03-01T09:00:00.000Z"_s);
    EXPECT_EQ(runTask(repo().find(u"d1"_s)),
              (DraftRecord{d, DraftStatus::draft, DateTime::utc(2024, 3, 1, 9, 0, 0), u"114.00"_s, {}, {}}));

    tick();
    // Made at 09:00:01, between the first save at 09:00:00 and the second at 09:00:02, so
    // created_at and updated_at show which call wrote them.
    runTask(repo().updateStatus(u"d1"_s, DraftStatus::rejected, {u"sub-1"_s, u"uuid-1"_s, u"Bad RIN"_s}));
    tick();
    d.receiver.name = u"ACME Two"_s;
    runTask(repo().save(u"preprod"_s, d)); // another environment, no total

    EXPECT_EQ(column(u"d1"_s, u"env"_s), u"preprod"_s);
    EXPECT_EQ(column(u"d1"_s, u"receiver_name"_s), u"ACME Two"_s);
    // A save without a total clears the stored one instead of keeping it, unlike the status
    // columns below, which a save leaves alone.
    EXPECT_EQ(column(u"d1"_s, u"total_amount"_s), u"<null>"_s);
    EXPECT_EQ(column(u"d1"_s, u"status"_s), u"rejected"_s);
    EXPECT_EQ(column(u"d1"_s, u"submission_id"_s), u"sub-1"_s);
    EXPECT_EQ(column(u"d1"_s, u"document_uuid"_s), u"uuid-1"_s);
    EXPECT_EQ(column(u"d1"_s, u"last_error"_s), u"Bad RIN"_s);
    EXPECT_EQ(column(u"d1"_s, u"created_at"_s), u"2024-03-01T09:00:00.000Z"_s);
    EXPECT_EQ(column(u"d1"_s, u"updated_at"_s), u"2024-03-01T09:00:02.000Z"_s);
    // The record combines the decoded payload with the row's own columns: the new receiver comes
    // from the second save, the status and both ids from the update before it.
    EXPECT_EQ(runTask(repo().find(u"d1"_s)), (DraftRecord{d, DraftStatus::rejected, DateTime::utc(2024, 3, 1, 9, 0, 2),
                                                          std::nullopt, u"sub-1"_s, u"uuid-1"_s}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts"_s), 1);
}

// An autosave whose read of the row came before a status change must not write the old status
// back: the draft would look unsent and could be sent twice.
TEST_F(DraftRepositoryTest, AnAutosaveRacingAStatusUpdateKeepsTheNewStatus)
{
    runTask(repo().save(u"production"_s, draft(u"d1"_s)));

    // In the second round the row already has a status other than draft and the internal id INV-2,
    // so finding INV-1 afterwards proves that this round's autosave was written too.
    for (const DraftStatus status : {DraftStatus::submitting, DraftStatus::submitted}) {
        SCOPED_TRACE(valueName(status).toStdString());
        // Both are issued before either finishes; the save first.
        QCoro::Task<> autosave = repo().save(u"production"_s, draft(u"d1"_s, u"INV-1"_s));
        QCoro::Task<> update = repo().updateStatus(u"d1"_s, status, {u"sub-1"_s, u"uuid-1"_s, std::nullopt});
        // A QCoro task starts running when its function is called, not when it is awaited. Waiting
        // for the save first therefore does not hold back the update.
        runTask(std::move(autosave));
        runTask(std::move(update));

        EXPECT_EQ(column(u"d1"_s, u"status"_s), valueName(status));
        // Neither write may undo the other: the save brings the internal id, the update the status
        // and the submission id.
        EXPECT_EQ(column(u"d1"_s, u"internal_id"_s), u"INV-1"_s);
        EXPECT_EQ(column(u"d1"_s, u"submission_id"_s), u"sub-1"_s);

        // And a save well after the update keeps it too.
        runTask(repo().save(u"production"_s, draft(u"d1"_s, u"INV-2"_s)));
        EXPECT_EQ(runTask(repo().find(u"d1"_s))->status, status);
    }
}

TEST_F(DraftRepositoryTest, UpdateStatusWritesOnlyWhatItIsGivenAndAlwaysTheLastError)
{
    runTask(repo().save(u"production"_s, draft(u"d1"_s), u"10"_s));
    // Fills all three optional columns, so that the bare update below shows which of them survive.
    runTask(repo().updateStatus(u"d1"_s, DraftStatus::unknown, {u"sub-1"_s, u"uuid-1"_s, u"timed out"_s}));
    tick();

    // Given nothing but a status, the update clears the last error, while the submission id and
    // document uuid keep their values. A stale "timed out" thus does not stay beside a new
    // attempt.
    runTask(repo().updateStatus(u"d1"_s, DraftStatus::submitting));

    EXPECT_EQ(column(u"d1"_s, u"status"_s), u"submitting"_s);
    EXPECT_EQ(column(u"d1"_s, u"last_error"_s), u"<null>"_s);
    EXPECT_EQ(column(u"d1"_s, u"submission_id"_s), u"sub-1"_s);
    EXPECT_EQ(column(u"d1"_s, u"document_uuid"_s), u"uuid-1"_s);
    EXPECT_EQ(column(u"d1"_s, u"total_amount"_s), u"10"_s);
    EXPECT_EQ(column(u"d1"_s, u"created_at"_s), u"2024-03-01T09:00:00.000Z"_s);
    EXPECT_EQ(column(u"d1"_s, u"updated_at"_s), u"2024-03-01T09:00:01.000Z"_s);

    // Naming one field replaces that one alone: the uuid changes and the submission id from the
    // first update remains.
    runTask(repo().updateStatus(u"d1"_s, DraftStatus::submitted, {.documentUuid = u"uuid-2"_s}));
    EXPECT_EQ(column(u"d1"_s, u"submission_id"_s), u"sub-1"_s);
    EXPECT_EQ(column(u"d1"_s, u"document_uuid"_s), u"uuid-2"_s);
}

TEST_F(DraftRepositoryTest, OperationsOnAnUnknownIdChangeNothing)
{
    runTask(repo().save(u"production"_s, draft(u"d1"_s)));
    const QString before = column(u"d1"_s, u"status"_s) + column(u"d1"_s, u"updated_at"_s);

    runTask(repo().updateStatus(u"nobody"_s, DraftStatus::submitted, {u"s"_s, u"u"_s, u"e"_s}));
    runTask(repo().remove(u"nobody"_s));
    // A missing draft is an empty result, not an error; find throws for a row that exists but
    // cannot be decoded.
    EXPECT_EQ(runTask(repo().find(u"nobody"_s)), std::nullopt);

    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts"_s), 1);
    EXPECT_EQ(column(u"d1"_s, u"status"_s) + column(u"d1"_s, u"updated_at"_s), before);

    runTask(repo().remove(u"d1"_s));
    EXPECT_EQ(runTask(repo().find(u"d1"_s)), std::nullopt);
}

TEST_F(DraftRepositoryTest, WatchDraftsListsTheEnvironmentsDraftsNewestFirstAndFollowsSaves)
{
    runTask(repo().save(u"production"_s, draft(u"a"_s)));
    tick();
    runTask(repo().save(u"production"_s, draft(u"b"_s)));
    tick();
    // The newest draft of all, but in another environment, so it must not appear in the production
    // list.
    runTask(repo().save(u"preprod"_s, draft(u"other"_s)));

    QList<QStringList> seen;
    const auto ids = [](const QList<DraftRecord> &list) {
        QStringList result;
        for (const DraftRecord &r : list)
            result << r.draft.id;
        return result;
    };
    auto subscription =
        repo().watchDrafts(u"production"_s).listen([&](const QList<DraftRecord> &list) { seen.append(ids(list)); });
    // The current list is delivered without any change after listening, so later emissions can be
    // told apart from this one.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], (QStringList{u"b"_s, u"a"_s}));

    tick();
    runTask(repo().save(u"production"_s, draft(u"a"_s, u"INV-9"_s)));
    // Waits for the content of the last list, not for an exact number of lists, so an extra
    // emission does no harm. Saving a again makes it newer than b and moves it to the front.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 2 && seen.last() == QStringList{u"a"_s, u"b"_s}; }))
        << seen.last().join(u',').toStdString();

    tick();
    runTask(repo().save(u"production"_s, draft(u"c"_s)));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == QStringList{u"c"_s, u"a"_s, u"b"_s}; }));
}

TEST_F(DraftRepositoryTest, AnUnreadableDraftIsLeftOutOfListsWithAWarningButFailsFind)
{
    runTask(repo().save(u"production"_s, draft(u"good"_s)));
    // The unreadable rows fail in different ways: no JSON at all, JSON that is not an object, a
    // field of the wrong type, and a good payload beside an unreadable updated_at.
    storeRow(u"text"_s, u"draft"_s, u"not json"_s);
    storeRow(u"array"_s, u"draft"_s, u"[]"_s);
    storeRow(u"mistyped"_s, u"draft"_s, u"{\"id\":\"mistyped\",\"lines\":5}"_s);
    storeRow(u"badtime"_s, u"draft"_s, payloadOf(draft(u"badtime"_s)), u"yesterday"_s);
    storeRow(u"newer"_s, u"archived"_s, payloadOf(draft(u"newer"_s))); // readable: an unknown status reads as draft

    // Must exist before the watch starts, or the warnings of its first run would be missed.
    LogCapture log(u"DraftRepository");
    QList<QList<DraftRecord>> seen;
    auto subscription =
        repo().watchDrafts(u"production"_s).listen([&](const QList<DraftRecord> &list) { seen.append(list); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    // Taken before the find calls below, so only what was logged up to the first list is counted:
    // one warning for each of the four unreadable rows.
    const QStringList warnings = log.lines(LogLevel::warning);

    // good was saved at the clock's time in March and newer has the default time in January, hence
    // this order.
    ASSERT_EQ(seen[0].size(), 2);
    EXPECT_EQ(seen[0][0].draft.id, u"good"_s);
    EXPECT_EQ(seen[0][1].draft.id, u"newer"_s);
    EXPECT_EQ(seen[0][1].status, DraftStatus::draft);
    EXPECT_EQ(warnings.size(), 4) << warnings.join(u" | "_s).toStdString();
    for (const QString &w : warnings)
        EXPECT_TRUE(w.startsWith(u"Unreadable draft "_s)) << w.toStdString();

    for (const QString &id : {u"text"_s, u"array"_s, u"mistyped"_s, u"badtime"_s})
        EXPECT_ANY_THROW(runTask(repo().find(id))) << id.toStdString();
    // Leaving a row out of the list must not delete it: the two readable and four unreadable rows
    // are all still stored.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts"_s), 6);
}

// The watch decodes only changed payloads between runs: a change must show even when the clock
// did not move, a removed draft must go, and a row repaired in place must come back.
TEST_F(DraftRepositoryTest, WatchDraftsFollowsEveryPayloadChangeBetweenRuns)
{
    runTask(repo().save(u"production"_s, draft(u"a"_s, u"INV-1"_s)));
    runTask(repo().save(u"production"_s, draft(u"b"_s, u"INV-2"_s)));
    storeRow(u"broken"_s, u"draft"_s, u"not json"_s);

    QList<QList<DraftRecord>> seen;
    auto subscription =
        repo().watchDrafts(u"production"_s).listen([&](const QList<DraftRecord> &list) { seen.append(list); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    ASSERT_EQ(seen.last().size(), 2);

    // Sorted by text, because a and b are saved at the same clock time and their order in the list
    // is not fixed. An entry reads "a=INV-9".
    const auto internalIds = [](const QList<DraftRecord> &list) {
        QStringList result;
        for (const DraftRecord &r : list)
            result << r.draft.id + u'=' + r.draft.internalId;
        result.sort();
        return result;
    };
    runTask(repo().save(u"production"_s, draft(u"a"_s, u"INV-9"_s))); // same updated_at as before
    ASSERT_TRUE(waitUntil([&] { return internalIds(seen.last()) == QStringList{u"a=INV-9"_s, u"b=INV-2"_s}; }))
        << internalIds(seen.last()).join(u',').toStdString();

    runTask(repo().remove(u"b"_s));
    ASSERT_TRUE(waitUntil([&] { return internalIds(seen.last()) == QStringList{u"a=INV-9"_s}; }));

    // Only the payload changes; updated_at stays as it was, so the repair can be noticed only from
    // the payload itself.
    runTask(db().execute(u"UPDATE drafts SET payload = ? WHERE id = 'broken'"_s,
                         {payloadOf(draft(u"broken"_s, u"INV-3"_s))}));
    ASSERT_TRUE(waitUntil([&] { return internalIds(seen.last()) == QStringList{u"a=INV-9"_s, u"broken=INV-3"_s}; }));

    // Neither the id nor the payload is new to this watch, so anything it remembers of the removed
    // row must not keep b from coming back.
    runTask(repo().save(u"production"_s, draft(u"b"_s, u"INV-2"_s))); // the payload it had before removal
    ASSERT_TRUE(waitUntil([&] { return seen.last().size() == 3; }));
    EXPECT_EQ(internalIds(seen.last()), (QStringList{u"a=INV-9"_s, u"b=INV-2"_s, u"broken=INV-3"_s}));
}

// Between runs the watch reads whole only the rows that this connection changed; a change by
// another connection (another instance of the program on the same file) lists no rows and must
// still show at the next run, as must every row of a change too large to list.
TEST_F(DraftRepositoryTest, WatchDraftsSeesChangesByOtherConnectionsAndLargeChanges)
{
    runTask(repo().save(u"production"_s, draft(u"a"_s, u"INV-1"_s)));
    runTask(repo().save(u"production"_s, draft(u"b"_s, u"INV-2"_s)));
    QList<QList<DraftRecord>> seen;
    auto subscription =
        repo().watchDrafts(u"production"_s).listen([&](const QList<DraftRecord> &list) { seen.append(list); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    // Looks only in the latest list, and returns a text that no draft has as its internal id when
    // the draft is not there.
    const auto internalIdOf = [&](const QString &id) {
        for (const DraftRecord &r : seen.last()) {
            if (r.draft.id == id)
                return r.draft.internalId;
        }
        return u"<missing>"_s;
    };

    {
        // A separate SQLite connection to the same file. The block closes it before the repository
        // writes again.
        SQLite::Database other(path().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement update(other, "UPDATE drafts SET payload = ? WHERE id = 'a'");
        update.bind(1, payloadOf(draft(u"a"_s, u"INV-OTHER"_s)).toStdString());
        update.exec();
    }
    tick();
    // This change of b, made through the repository's own connection, brings the next run. The
    // list that shows INV-3 must then also hold the other connection's change of a, although a was
    // not touched here.
    runTask(repo().save(u"production"_s, draft(u"b"_s, u"INV-3"_s)));
    ASSERT_TRUE(waitUntil([&] { return internalIdOf(u"b"_s) == u"INV-3"_s; }));
    EXPECT_EQ(internalIdOf(u"a"_s), u"INV-OTHER"_s);

    // One transaction changing more rows than are listed, payloads alone.
    runTask(db().transaction([](SqlSession &s) {
        // The created_at of these rows is 'x', which does not make them unreadable: all of them
        // are expected in the list. An unreadable updated_at would leave them out.
        for (int i = 0; i < 700; ++i) {
            const QString id = u"n"_s + QString::number(i);
            s.execute(u"INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) "
                      "VALUES (?, 'production', 'i', 'draft', ?, 'x', '2024-01-01T00:00:00.000Z')"_s,
                      {id, payloadOf(draft(id, u"NEW"_s))});
        }
        // Comes after 700 other changed rows in the same transaction and leaves updated_at alone,
        // so b shows INV-4 only if the watch stops relying on a list of changed rows and reads its
        // payload again.
        s.execute(u"UPDATE drafts SET payload = ? WHERE id = 'b'"_s, {payloadOf(draft(u"b"_s, u"INV-4"_s))});
    }));
    // The 700 inserted rows plus a and b.
    ASSERT_TRUE(waitUntil([&] { return seen.last().size() == 702; }));
    EXPECT_EQ(internalIdOf(u"b"_s), u"INV-4"_s);
    EXPECT_EQ(internalIdOf(u"n699"_s), u"NEW"_s);

    // And the next small change is followed again.
    runTask(db().execute(u"UPDATE drafts SET payload = ? WHERE id = 'n5'"_s, {payloadOf(draft(u"n5"_s, u"FIVE"_s))}));
    ASSERT_TRUE(waitUntil([&] { return internalIdOf(u"n5"_s) == u"FIVE"_s; }));
    EXPECT_EQ(seen.last().size(), 702);
}

// The watch keeps the records of unchanged rows between runs. After every step of a generated run
// of saves, status updates, removals and edits by others, its list equals the records decoded
// afresh from every row, newest first.
TEST_F(DraftRepositoryTest, WatchedListsEqualFreshlyDecodedRowsThroughGeneratedChanges)
{
    // The fixed seed gives the same numbers on every run, so a failure at a traced step can be
    // repeated.
    std::mt19937 random(20240301);
    // Returns a number from 0 to n - 1, so n must be above zero; pick(2) serves as a coin toss.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const QStringList ids = {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    const QList<DraftStatus> statuses = {DraftStatus::draft, DraftStatus::submitting, DraftStatus::submitted,
                                         DraftStatus::rejected, DraftStatus::unknown};

    QList<QList<DraftRecord>> seen;
    auto subscription =
        repo().watchDrafts(u"production"_s).listen([&](const QList<DraftRecord> &list) { seen.append(list); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));

    // Builds the expected list without the watch: it takes the ids in list order and has find
    // decode each row anew, so nothing the watch has kept can hide a mistake.
    const auto fresh = [&] {
        const QList<QString> stored = runTask(db().select(u"SELECT id FROM drafts WHERE env = 'production' "
                                                          "ORDER BY updated_at DESC"_s,
                                                          {}, [](const SqlRow &r) { return r.text(0); }));
        QList<DraftRecord> records;
        for (const QString &id : stored) {
            if (auto record = runTask(repo().find(id)))
                records.append(*record);
        }
        return records;
    };
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        const QString id = ids[pick(ids.size())];
        // Read before the change, so the wait at the end of the step can tell a new list from
        // those already received.
        const qsizetype before = seen.size();
        const int exists = int(count(u"SELECT COUNT(*) FROM drafts WHERE id = ?"_s, {id}));
        // Two of the five outcomes save, so drafts are created more often than removed and the
        // other operations usually find a row.
        switch (pick(5)) {
        case 0:
        case 1: {
            InvoiceDraft d = draft(id, u"INV-"_s + QString::number(pick(3)), u"R"_s + QString::number(pick(2)));
            runTask(repo().save(u"production"_s, d,
                                pick(3) == 0 ? std::nullopt : std::optional<QString>(QString::number(pick(3)))));
            break;
        }
        case 2:
            // Changing an id that has no row alters nothing, so waiting for a new list could time
            // out. The continue belongs to the for loop and skips the rest of the step, including
            // the wait.
            if (!exists)
                continue;
            runTask(repo().updateStatus(
                id, statuses[pick(statuses.size())],
                DraftStatusUpdate{.submissionId = pick(2) ? std::optional<QString>(u"S"_s + QString::number(pick(2)))
                                                          : std::nullopt,
                                  .documentUuid = pick(2) ? std::optional<QString>(u"U"_s + QString::number(pick(2)))
                                                          : std::nullopt}));
            break;
        case 3:
            if (!exists)
                continue;
            // Goes past the repository and leaves payload and updated_at as they were, so a watch
            // that compared only those two would keep showing the old total and submission id.
            runTask(db().execute(u"UPDATE drafts SET total_amount = NULL, submission_id = NULL WHERE id = ?"_s, {id}));
            break;
        case 4:
            if (!exists)
                continue;
            runTask(repo().remove(id));
            break;
        }
        // About half of the steps leave the clock standing, which produces rows with equal
        // updated_at.
        if (pick(2))
            tick();
        ASSERT_TRUE(waitUntil([&] { return seen.size() > before; }));
        // Equal times keep the scan order in both lists; compare them as sets of records then.
        QList<DraftRecord> watched = seen.last();
        QList<DraftRecord> expected = fresh();
        // Newest first, then by ascending id: the times are swapped between the pairs, the ids are
        // not. With x at 09:00:02 and y at 09:00:01, the pair starting with 01 is less than the
        // one starting with 02, so x comes first.
        const auto byTimeThenId = [](const DraftRecord &x, const DraftRecord &y) {
            return std::pair(y.updatedAt, x.draft.id) < std::pair(x.updatedAt, y.draft.id);
        };
        std::stable_sort(watched.begin(), watched.end(), byTimeThenId);
        std::stable_sort(expected.begin(), expected.end(), byTimeThenId);
        // Compares whole records, so a stale status, total or submission id fails the step just as
        // a missing draft does.
        ASSERT_EQ(watched, expected);
    }
}

TEST_F(DraftRepositoryTest, UsedInternalIdsAreTheEnvironmentsTrimmedIds)
{
    EXPECT_TRUE(runTask(repo().usedInternalIds(u"production"_s)).isEmpty());

    runTask(repo().save(u"production"_s, draft(u"a"_s, u" INV-1 "_s)));
    runTask(repo().save(u"production"_s, draft(u"b"_s, u"INV-2"_s)));
    runTask(repo().save(u"production"_s, draft(u"c"_s)));
    runTask(repo().save(u"production"_s, draft(u"d"_s, u"INV-2"_s)));
    runTask(repo().save(u"preprod"_s, draft(u"e"_s, u"INV-3"_s)));

    // The result is a set of trimmed ids: " INV-1 " counts as INV-1, and the two drafts with INV-2
    // give one entry. INV-3 belongs to the other environment and is not among them.
    EXPECT_EQ(runTask(repo().usedInternalIds(u"production"_s)), (QSet<QString>{u"INV-1"_s, u"INV-2"_s, u""_s}));
    EXPECT_EQ(runTask(repo().usedInternalIds(u"preprod"_s)), (QSet<QString>{u"INV-3"_s}));
    // An environment without drafts gives an empty set, not a failure.
    EXPECT_TRUE(runTask(repo().usedInternalIds(u"testing"_s)).isEmpty());
}

} // namespace
} // namespace ravlo::test
