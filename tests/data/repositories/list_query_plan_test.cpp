/*
 * Asks SQLite how it would run the list queries and checks that each walks its own index without a
 * sort. The statements come from the repositories themselves, so the plans are those of the
 * queries the program runs. The one test runs for a new file and for two kinds of version-9 file;
 * an old file has to be written before the fixture's database is first used, because opening it is
 * what upgrades it.
 */
#include "data/local/database/database_fixture.h"

#include "data/repositories/document_repository_impl.h"
#include "data/repositories/draft_repository_impl.h"
#include "data/repositories/notification_repository_impl.h"

#include <SQLiteCpp/SQLiteCpp.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// One query to explain: the name labels a failure, and the index is the one its plan has to
// mention.
struct PlanCase
{
    const char *name;
    QString sql;
    SqlArgs args;
    QString index;
};

// Lays the change over a plain search of the thirty days up to 1 March 2024, so each case names
// only the filters it adds.
DocumentRepositoryImpl::CachedMatchesStatement offlineSearch(DocumentQueryChange change)
{
    const DocumentQuery query = DocumentQuery::lastDays(DateTime::utc(2024, 3, 1), 30).copyWith(change);
    return DocumentRepositoryImpl::cachedMatchesStatement(u"production"_s, query);
}

PlanCase offlineCase(const char *name, DocumentQueryChange change)
{
    auto statement = offlineSearch(change);
    // Whatever filters are added, even one on the issue date, the same index is expected, since it
    // gives the order of the list.
    return {name, std::move(statement.sql), std::move(statement.args), u"idx_docs_env_received"_s};
}

// A version-9 file with every table, as an upgrade left it (no list indexes) or as that version
// created it (the narrower document index).
void writeVersion9File(const QString &path, const QStringList &indexes)
{
    // The tables take their present definitions; only the indexes and the version number are those
    // of an old file.
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const TableInfo *table : AppDatabase::allTables())
        file.exec(table->createStatement().toStdString());
    for (const QString &index : indexes)
        file.exec(index.toStdString());
    // This number is what makes the next opening treat the file as version 9 and upgrade it.
    file.exec("PRAGMA user_version = 9");
}

// Gives the CREATE text SQLite keeps for an index, so that two files can be compared by columns
// and order, not just by index name. Empty when there is no such index.
QString indexSql(AppDatabase &db, const QString &name)
{
    const auto sql = [](const SqlRow &r) { return r.text(0); };
    return runTask(db.selectOne(u"SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"_s, {name}, sql))
        .value_or(QString());
}

enum class FileOrigin { fresh, upgradedWithoutIndexes, upgradedWithNarrowIndex };

class ListQueryPlanTest : public DatabaseTest, public ::testing::WithParamInterface<FileOrigin>
{
};

// The newest-first lists walk their index in order: no table scan and no sort of the whole
// environment before the limit applies, on a new file and on an upgraded one alike.
TEST_P(ListQueryPlanTest, ListQueriesWalkTheirIndexesNewestFirst)
{
    QString freshDocumentIndex;
    {
        // A separate file, closed at the end of this block, supplies the index definition that the
        // upgraded file must match.
        AppDatabase fresh(QDir(m_dir.path()).filePath(u"fresh.sqlite"_s));
        freshDocumentIndex = indexSql(fresh, u"idx_docs_env_received"_s);
    }
    if (GetParam() == FileOrigin::upgradedWithoutIndexes)
        writeVersion9File(path(), {});
    if (GetParam() == FileOrigin::upgradedWithNarrowIndex)
        writeVersion9File(path(), {u"CREATE INDEX idx_docs_env_received ON cached_documents (env, date_time_received DESC)"_s,
                                   u"CREATE INDEX idx_notifications_env_created ON notifications (env, created_at DESC)"_s});
    EXPECT_EQ(count(u"PRAGMA user_version"_s), AppDatabase::schemaVersion);
    // An index of the right name is not enough: an upgrade that left the narrower one in place
    // would pass a check by name but differs here.
    EXPECT_EQ(indexSql(db(), u"idx_docs_env_received"_s), freshDocumentIndex);

    const QList<PlanCase> cases = {
        offlineCase("offline search", {}),
        offlineCase("offline text search", {.internalId = std::optional<QString>(u"INV-1"_s)}),
        offlineCase("offline search by status and type",
                    {.status = std::optional<DocumentStatus>(DocumentStatus::valid),
                     .documentType = std::optional<DocumentTypeCode>(DocumentTypeCode::invoice)}),
        offlineCase("offline search by counterparty on the issue date",
                    {.dateField = DateFilterField::issue, .counterpartyId = std::optional<QString>(u"200300400"_s)}),
        {"notification list", NotificationRepositoryImpl::watchSql(),
         {u"production"_s, NotificationRepositoryImpl::watchLimit}, u"idx_notifications_env_created"_s},
        {"drafts list", DraftRepositoryImpl::summariesSql(), {u"production"_s}, u"idx_drafts_env_summary"_s},
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each step of the plan is a row; they are joined so that one search covers them all.
        const QList<QString> details = runTask(db().select(u"EXPLAIN QUERY PLAN "_s + c.sql, c.args,
                                                           [](const SqlRow &r) { return r.text("detail"); }));
        const QString plan = QStringList(details.begin(), details.end()).join(u"; "_s);
        // SQLite words it as a covering index when the index alone holds every column the query
        // needs; either wording means the index is used.
        EXPECT_TRUE(plan.contains(u"USING INDEX "_s + c.index) || plan.contains(u"USING COVERING INDEX "_s + c.index))
            << plan.toStdString();
        // This is how SQLite reports a sort it has to do itself, which would read all matching
        // rows before a limit could help.
        EXPECT_FALSE(plan.contains(u"TEMP B-TREE"_s)) << plan.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ListQueryPlanTest,
                         ::testing::Values(FileOrigin::fresh, FileOrigin::upgradedWithoutIndexes,
                                           FileOrigin::upgradedWithNarrowIndex),
                         [](const ::testing::TestParamInfo<FileOrigin> &info) {
                             // GoogleTest appends this to the test name, so each value needs its
                             // own name without spaces or punctuation.
                             switch (info.param) {
                             case FileOrigin::fresh:
                                 return std::string("Fresh");
                             case FileOrigin::upgradedWithoutIndexes:
                                 return std::string("UpgradedWithoutIndexes");
                             case FileOrigin::upgradedWithNarrowIndex:
                                 return std::string("UpgradedWithNarrowIndex");
                             }
                             return std::string();
                         });

} // namespace
} // namespace ravlo::test
