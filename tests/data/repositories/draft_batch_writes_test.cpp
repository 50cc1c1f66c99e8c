// Writing the drafts of one submission together: the same rows as one write per draft, in one
// transaction.
#include "data/local/database/database_fixture.h"

#include "core/errors/failure.h"
#include "data/repositories/draft_repository_impl.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// The internal id is kept exactly as given, spaces included, so a test can compare what the
// payload keeps with what the internal_id column holds.
InvoiceDraft batchDraft(const QString &id, const QString &internalId)
{
    InvoiceDraft d;
    d.id = id;
    d.internalId = internalId;
    return d;
}

class DraftBatchWritesTest : public DatabaseTest
{
protected:
    // Returns text for every outcome: the stored value, "<null>" for an SQL NULL, or "<no row>"
    // when no draft has the id. A test can therefore tell a cleared column from a draft that was
    // not written.
    QString column(const QString &id, const QString &name) { return columnOf(u"drafts"_s, id, name); }
    // Makes every write of the row with this id fail, as a full disk or a broken file would.
    void failWritesOf(const QString &id) { failWritesOf(db(), id); }
    // Takes the database so that a second one can be made to fail in the same way. The trigger
    // names are fixed, so both must be dropped before another call on the same database. The id is
    // pasted into the SQL because a trigger body cannot take bound parameters; it must not contain
    // a quote.
    static void failWritesOf(AppDatabase &database, const QString &id)
    {
        // A save may reach the row as an insert or as an update, so both are refused. RAISE(ABORT)
        // undoes only the failing statement and leaves the transaction open, so what becomes of
        // the drafts written before it is up to the repository.
        for (const char *event : {"INSERT", "UPDATE"}) {
            runTask(database.execute(u"CREATE TRIGGER fail_"_s + QString::fromLatin1(event) + u" BEFORE "_s
                                 + QString::fromLatin1(event) + u" ON drafts WHEN NEW.id = '"_s + id
                                 + u"' BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
        }
    }

    // Declared before the repository, whose initialiser uses it.
    ManualClock clock{DateTime::utc(2024, 3, 1, 9, 0, 0)};
    DraftRepositoryImpl repo{db(), clock};
};

TEST_F(DraftBatchWritesTest, SaveWithStatusStoresEveryDraftAndReturnsTheStatusesTheyHad)
{
    runTask(repo.save(u"production"_s, batchDraft(u"d1"_s, u"OLD"_s)));
    // Gives d1 a status to be returned, an error to be cleared and a submission id to be kept by
    // the call under test.
    runTask(repo.updateStatus(u"d1"_s, DraftStatus::rejected, {.submissionId = u"S0"_s, .lastError = u"bad"_s}));
    clock.advance(std::chrono::seconds(5));

    const QList<std::optional<DraftStatus>> before = runTask(repo.saveWithStatus(
        u"production"_s, {{batchDraft(u"d1"_s, u" INV-1 "_s), u"114"_s}, {batchDraft(u"d2"_s, u"INV-2"_s), std::nullopt}},
        DraftStatus::submitting));

    // The earlier statuses come in the order of the drafts passed in, with an empty entry for d2,
    // which had no row yet.
    EXPECT_EQ(before, (QList<std::optional<DraftStatus>>{DraftStatus::rejected, std::nullopt}));
    for (const QString &id : {u"d1"_s, u"d2"_s}) {
        EXPECT_EQ(column(id, u"status"_s), u"submitting"_s) << id.toStdString();
        EXPECT_EQ(column(id, u"last_error"_s), u"<null>"_s) << id.toStdString();
        EXPECT_EQ(column(id, u"updated_at"_s), u"2024-03-01T09:00:05.000Z"_s) << id.toStdString();
    }
    const std::optional<DraftRecord> first = runTask(repo.find(u"d1"_s));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->draft.internalId, u" INV-1 "_s);
    EXPECT_EQ(first->totalAmount, u"114"_s);
    // What a status change does not name stays.
    EXPECT_EQ(first->submissionId, u"S0"_s);
    // The column is trimmed while the payload read by find above still has the spaces.
    EXPECT_EQ(column(u"d1"_s, u"internal_id"_s), u"INV-1"_s);
    EXPECT_EQ(column(u"d2"_s, u"total_amount"_s), u"<null>"_s);
}

// An import's drafts written in one turn are the rows that one save after the other wrote, up to the
// first draft that fails; the drafts after it are not written.
TEST_F(DraftBatchWritesTest, SaveEachWritesTheRowsOfOneSaveAfterTheOtherAndStopsAtTheFirstFailure)
{
    QTemporaryDir otherFolder;
    AppDatabase other(QDir(otherFolder.path()).filePath(u"other.sqlite"_s));
    // Both repositories share one clock, so their timestamps agree and whole rows can be compared.
    DraftRepositoryImpl oneByOne{other, clock};

    InvoiceDraft named = batchDraft(u"d2"_s, u"INV-2"_s);
    // Each of these 60 characters takes two bytes in UTF-8, 120 in all, so a length counted in the
    // wrong unit could show up as a difference between the rows.
    named.receiver.name = QString(60, QChar(0x0634));
    const QList<DraftToSave> drafts{{batchDraft(u"d1"_s, u" INV-1 "_s), u"1234567.89"_s},
                                    {named, std::nullopt},
                                    {batchDraft(u"d3"_s, u"INV-3"_s), u"1"_s},
                                    {batchDraft(u"d4"_s, u"INV-4"_s), u"2"_s}};
    for (DraftRepositoryImpl *r : {&repo, &oneByOne}) {
        // An existing draft keeps its status and creation time.
        runTask(r->save(u"production"_s, batchDraft(u"d1"_s, u"OLD"_s)));
        runTask(r->updateStatus(u"d1"_s, DraftStatus::rejected, {.lastError = u"bad"_s}));
    }
    clock.advance(std::chrono::seconds(5));

    const DraftSaves all = runTask(repo.saveEach(u"production"_s, drafts.first(2)));
    // The qualified name runs the base class's saveEach instead of the override, which makes it
    // the reference that the batched version must match.
    const DraftSaves allOneByOne = runTask(oneByOne.DraftRepository::saveEach(u"production"_s, drafts.first(2)));
    EXPECT_EQ(all.saved, 2);
    EXPECT_FALSE(all.failure);
    EXPECT_EQ(allOneByOne.saved, 2);
    EXPECT_EQ(rowsOf(db(), u"drafts"_s), rowsOf(other, u"drafts"_s));
    EXPECT_EQ(column(u"d1"_s, u"status"_s), u"rejected"_s);

    // d3 does not exist yet in either database, so the triggers first matter in the calls below.
    failWritesOf(u"d3"_s);
    failWritesOf(other, u"d3"_s);
    // mid(1) passes d2, d3 and d4: d2 is saved again, d3 is refused and d4 is not reached, so
    // saved is 1.
    const DraftSaves stopped = runTask(repo.saveEach(u"production"_s, drafts.mid(1)));
    const DraftSaves stoppedOneByOne = runTask(oneByOne.DraftRepository::saveEach(u"production"_s, drafts.mid(1)));
    EXPECT_EQ(stopped.saved, 1);
    EXPECT_EQ(stoppedOneByOne.saved, 1);
    // The failure is returned in the result, not thrown. It must be checked first, since
    // rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(stopped.failure);
    EXPECT_THROW(std::rethrow_exception(stopped.failure), StorageFailure);
    EXPECT_EQ(column(u"d4"_s, u"id"_s), u"<no row>"_s);
    EXPECT_EQ(rowsOf(db(), u"drafts"_s), rowsOf(other, u"drafts"_s));
}

// An import's drafts are one transaction: when it cannot be committed, none of them is stored,
// not even a draft that existed is changed, and the file takes the next write as before.
TEST_F(DraftBatchWritesTest, AnImportWhoseCommitFailsStoresNoneOfItsDrafts)
{
    runTask(repo.save(u"production"_s, batchDraft(u"d1"_s, u"OLD"_s)));
    // The condition matches d3 alone, the third of four drafts. The trigger behind it is named
    // orphan and stays until it is dropped below.
    refuseCommitsInserting(u"drafts"_s, u"NEW.id = 'd3'"_s);
    const QStringList before = rowsOf(db(), u"drafts"_s);

    const DraftSaves saves = runTask(repo.saveEach(
        u"production"_s, {{batchDraft(u"d1"_s, u"NEW"_s), u"1"_s}, {batchDraft(u"d2"_s, u"INV-2"_s), u"2"_s},
                          {batchDraft(u"d3"_s, u"INV-3"_s), u"3"_s}, {batchDraft(u"d4"_s, u"INV-4"_s), u"4"_s}}));
    // Unlike a refused write, which keeps the drafts before it, a refused commit loses them all,
    // so the count must fall back to 0.
    EXPECT_EQ(saves.saved, 0);
    ASSERT_TRUE(saves.failure);
    EXPECT_THROW(std::rethrow_exception(saves.failure), StorageFailure);
    EXPECT_EQ(rowsOf(db(), u"drafts"_s), before);

    runTask(db().execute(u"DROP TRIGGER orphan"_s));
    // Succeeds only if the failed commit left no transaction open. The new d2 and the old d1 make
    // the two rows counted next.
    EXPECT_EQ(runTask(repo.saveEach(u"production"_s, {{batchDraft(u"d2"_s, u"INV-2"_s)}})).saved, 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts"_s), 2);
}

TEST_F(DraftBatchWritesTest, UpdateStatusesWritesWhatEachChangeGivesAndAlwaysItsLastError)
{
    runTask(repo.saveWithStatus(u"production"_s,
                                {{batchDraft(u"d1"_s, u"INV-1"_s)}, {batchDraft(u"d2"_s, u"INV-2"_s)}, {batchDraft(u"d3"_s, u"INV-3"_s)}},
                                DraftStatus::submitting));
    // d3 gets a document uuid and an error, and its change below gives neither: the uuid must stay
    // and the error must go.
    runTask(repo.updateStatus(u"d3"_s, DraftStatus::submitting, {.documentUuid = u"U-OLD"_s, .lastError = u"x"_s}));

    // The braces hold submission id, document uuid and last error, in that order. No draft has the
    // id "nowhere"; its change must neither fail the call nor insert a row, hence the count of 3
    // at the end.
    runTask(repo.updateStatuses({{u"d1"_s, DraftStatus::submitted, {u"S1"_s, u"U1"_s, std::nullopt}},
                                 {u"d2"_s, DraftStatus::rejected, {u"S1"_s, std::nullopt, u"Invalid"_s}},
                                 {u"d3"_s, DraftStatus::draft},
                                 {u"nowhere"_s, DraftStatus::unknown}}));

    // One row of expected column texts, where "<null>" is what column returns for an SQL NULL.
    struct Expected
    {
        const char *id, *status, *submissionId, *uuid, *lastError;
    };
    for (const Expected &e : {Expected{"d1", "submitted", "S1", "U1", "<null>"},
                              Expected{"d2", "rejected", "S1", "<null>", "Invalid"},
                              Expected{"d3", "draft", "<null>", "U-OLD", "<null>"}}) {
        const QString id = QString::fromLatin1(e.id);
        EXPECT_EQ(column(id, u"status"_s), QString::fromLatin1(e.status)) << e.id;
        EXPECT_EQ(column(id, u"submission_id"_s), QString::fromLatin1(e.submissionId)) << e.id;
        EXPECT_EQ(column(id, u"document_uuid"_s), QString::fromLatin1(e.uuid)) << e.id;
        EXPECT_EQ(column(id, u"last_error"_s), QString::fromLatin1(e.lastError)) << e.id;
    }
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts"_s), 3);
}

TEST_F(DraftBatchWritesTest, AWriteThatFailsLeavesEveryDraftOfTheCallAsItWas)
{
    runTask(repo.save(u"production"_s, batchDraft(u"d1"_s, u"INV-1"_s)));
    failWritesOf(u"d3"_s);

    // d3 comes last, so the update of d1 and the insert of d2 come before the failure and must be
    // undone with it. Here the failure is thrown, whereas saveEach returns it.
    EXPECT_THROW(runTask(repo.saveWithStatus(u"production"_s,
                                             {{batchDraft(u"d1"_s, u"CHANGED"_s)}, {batchDraft(u"d2"_s, u"INV-2"_s)},
                                              {batchDraft(u"d3"_s, u"INV-3"_s)}},
                                             DraftStatus::submitting)),
                 StorageFailure);
    EXPECT_EQ(column(u"d1"_s, u"status"_s), u"draft"_s);
    EXPECT_EQ(column(u"d1"_s, u"internal_id"_s), u"INV-1"_s);
    EXPECT_EQ(column(u"d2"_s, u"status"_s), u"<no row>"_s);

    // Stored meanwhile by another writer (whose insert the drafts table completes by an update).
    runTask(db().execute(u"DROP TRIGGER fail_INSERT"_s));
    // Both triggers must go: they would refuse the insert of d3 below, and failWritesOf creates
    // them again under the same names.
    runTask(db().execute(u"DROP TRIGGER fail_UPDATE"_s));
    runTask(db().execute(u"INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) "
                         "VALUES ('d3', 'production', 'i', 'draft', '{}', '', '')"_s));
    failWritesOf(u"d3"_s);
    EXPECT_THROW(runTask(repo.updateStatuses(
                     {{u"d1"_s, DraftStatus::submitted}, {u"d3"_s, DraftStatus::submitted}})),
                 StorageFailure);
    // The change of d1 stood before the refused one of d3 in the list, and still must not remain.
    EXPECT_EQ(column(u"d1"_s, u"status"_s), u"draft"_s);
}

} // namespace
} // namespace ravlo::test
