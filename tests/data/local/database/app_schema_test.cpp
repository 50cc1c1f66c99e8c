/*
 * Checks the database file that AppDatabase creates or upgrades, reading the result back from
 * SQLite's own catalogue. A new file is compared with a stored schema listing, while older files
 * are first written over a plain SQLite connection and then opened through db(), whose first
 * statement brings them to version 11. The upgrade tests then look at tables, indexes, triggers,
 * columns and the rows that were there before. Further tests cover a file with a newer version
 * number, a missing folder and the default location. An old file has to be complete and its plain
 * connection closed before db() touches it.
 */
#include "database_fixture.h"

#include "data/local/database/app_schema.h"

#include "core/errors/failure.h"
#include "support/source_tree.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// Every table, index and trigger of the file, one per line, as "type name: sql", sorted.
QStringList schemaOf(AppDatabase &db)
{
    // SQLite stores a NULL sql for the indexes it makes itself for PRIMARY KEY and UNIQUE, so the
    // filter leaves those out. The fixed order makes two listings comparable as text.
    auto lines = runTask(db.select(u"SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY type, name"_s, {},
                                   [](const SqlRow &r) -> QString {
                                       return r.text("type") + u' ' + r.text("name") + u": "_s + r.text("sql");
                                   }));
    return QStringList(lines.begin(), lines.end());
}

QStringList objectNames(AppDatabase &db, const QString &type)
{
    // Names starting with sqlite_ belong to SQLite itself, such as its automatic indexes, and
    // would upset the exact counts and lists below.
    auto names = runTask(db.select(u"SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name"_s,
                                   {type}, [](const SqlRow &r) { return r.text(0); }));
    return QStringList(names.begin(), names.end());
}

QStringList columnsOf(AppDatabase &db, const QString &table)
{
    auto names = runTask(db.select(u"SELECT name FROM pragma_table_info(?)"_s, {table},
                                   [](const SqlRow &r) { return r.text(0); }));
    return QStringList(names.begin(), names.end());
}

QString fixture(const QString &name)
{
    // An unreadable file gives an empty string, so a caller has to check for that before
    // comparing.
    QFile file(sourcePath(u"tests/data/local/database/"_s + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Writes a file as an older program left it: the given tables (with the later columns left out),
// the indexes of that time, some rows, and its user_version.
void writeHistoricalFile(const QString &path, int version, const QList<const TableInfo *> &tableList,
                         const QStringList &missingColumns, const QStringList &indexes)
{
    // A plain connection is used because AppDatabase would bring the file to the current version.
    // It closes when this function returns, which leaves the file free for db().
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const TableInfo *table : tableList) {
        // Columns are removed from a copy, since the declaration behind the pointer is shared with
        // the other tests.
        TableInfo old = *table;
        // Entries are written as "table.column": "submissions.from_cloud" drops from_cloud from
        // submissions and leaves the other tables as declared.
        old.columns.removeIf([&](const ColumnInfo &c) { return missingColumns.contains(table->name + u'.' + c.name); });
        db.exec(old.createStatement().toStdString());
    }
    for (const QString &index : indexes)
        db.exec(index.toStdString());
    // The inserts name no column that a caller leaves out, so the same rows fit each version. The
    // table list has to include drafts, submissions and key_values, or these statements throw.
    db.exec("INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) "
            "VALUES ('d1', 'testing', 'i', 'draft', '{}', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')");
    db.exec("INSERT INTO submissions (id, env, submitted_at, overall_status, documents_json) "
            "VALUES ('s1', 'testing', '2024-01-01T00:00:00.000Z', 'valid', '[]')");
    db.exec("INSERT INTO key_values (key, value) VALUES ('app_settings', '{}')");
    db.exec("PRAGMA user_version = " + std::to_string(version));
}

using AppSchemaTest = DatabaseTest;

TEST_F(AppSchemaTest, NewFileHasTheSchemaOfVersion11)
{
    const QStringList schema = schemaOf(db());
    const QString golden = fixture(u"schema_v11.txt"_s);
    // Stops here when the listing could not be read, so that a missing fixture is not reported as
    // a schema difference.
    ASSERT_FALSE(golden.isEmpty());
    // The stored listing ends with a newline, which join() does not add.
    EXPECT_EQ(schema.join(u'\n') + u'\n', golden) << schema.join(u'\n').toStdString();

    // 18 is the 8 of firstTables(), the 8 that tablesOfVersion6() adds and the 2 product tables.
    EXPECT_EQ(objectNames(db(), u"table"_s).size(), 18);
    EXPECT_EQ(objectNames(db(), u"index"_s).size(), 6);
    // Two more than the 23 that schema::syncTriggers() lists.
    EXPECT_EQ(objectNames(db(), u"trigger"_s).size(), 25);
    EXPECT_EQ(count(u"PRAGMA user_version"_s), 11);
    EXPECT_EQ(runTask(db().selectOne(u"PRAGMA integrity_check"_s, {}, [](const SqlRow &r) { return r.text(0); })),
              u"ok"_s);
    // The declared tables are the file's tables, column for column.
    for (const TableInfo *table : AppDatabase::allTables())
        EXPECT_EQ(columnsOf(db(), table->name), table->columnNames()) << table->name.toStdString();
}

TEST_F(AppSchemaTest, TheDraftsInsertTriggerReadsAsDesigned)
{
    const auto &triggers = schema::syncTriggers();
    // An assertion, because the lines below index into the list.
    ASSERT_EQ(triggers.size(), 23);
    EXPECT_EQ(triggers[3].first, u"sync_drafts_insert"_s);
    // The delete before the insert leaves one outbox row per record however often it changes.
    // Without a sync_control row the WHEN subquery is NULL, and the trigger does not fire.
    EXPECT_EQ(triggers[3].second,
              u"CREATE TRIGGER sync_drafts_insert AFTER INSERT ON drafts WHEN (SELECT capture FROM sync_control WHERE id = 1) "
              "BEGIN DELETE FROM sync_outbox WHERE collection = 'drafts' AND scope = NEW.env AND record_key = NEW.id; "
              "INSERT INTO sync_outbox (collection, scope, record_key, changed_at) VALUES ('drafts', NEW.env, NEW.id, "
              "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)); END"_s);
}

TEST_F(AppSchemaTest, ReopeningAVersion11FileChangesNothing)
{
    const QStringList before = schemaOf(db());
    // The dropped trigger is the probe: if reopening rebuilt the triggers it would be back, and
    // the size would equal the earlier one instead of being one less.
    runTask(db().execute(u"DROP TRIGGER sync_drafts_insert"_s));
    reopen();
    // No step runs at version 11, not even the trigger rebuild.
    EXPECT_EQ(schemaOf(db()).size(), before.size() - 1);
}

// One old file and what its upgrade must add. The test expects the old names plus the gained ones
// exactly, so an unexpected extra table or index fails too.
struct UpgradeCase
{
    int version;
    QList<const TableInfo *> tables;
    // Columns the old file lacks, as "table.column". A later column not listed here is already in
    // the file, as the two drafts columns are in the version 6 case, and the upgrade has to cope
    // with that.
    QStringList missingColumns;
    QStringList indexes;
    QStringList gainedTables;
    QStringList gainedIndexes;
};

// These are the current declarations, so they carry today's columns until missingColumns takes
// some out.
QList<const TableInfo *> firstTables()
{
    return {&tables::drafts(),        &tables::submissions(),   &tables::cachedDocuments(), &tables::cachedDocumentTypes(),
            &tables::cachedSchemas(), &tables::notifications(), &tables::cachedCodes(),     &tables::keyValues()};
}

QList<const TableInfo *> tablesOfVersion6()
{
    return firstTables()
           + QList<const TableInfo *>{&tables::posDevices(),     &tables::posReceipts(), &tables::receiptBatches(),
                                      &tables::savedReceivers(), &tables::syncOutbox(),  &tables::syncRecords(),
                                      &tables::syncControl(),    &tables::receiptDrafts()};
}

// Whole statements, because writeHistoricalFile runs them; the test cuts the names out of them.
const QString kReceiptIndexes[] = {
    u"CREATE INDEX IF NOT EXISTS idx_receipts_env_issued ON pos_receipts (env, date_time_issued DESC)"_s,
    u"CREATE INDEX IF NOT EXISTS idx_receipts_env_status ON pos_receipts (env, status, pos_serial, sequence)"_s};
const QString kProductIndex = u"CREATE INDEX IF NOT EXISTS idx_products_env ON products (env, item_code)"_s;
// Upgrades before version 10 never made these; every upgrade now does.
const QStringList kListIndexes = {u"idx_docs_env_received"_s, u"idx_notifications_env_created"_s};
// A bare name, unlike the statements above, since no old file is given this index and each case
// gains it.
const QString kDraftsIndex = u"idx_drafts_env_summary"_s;

TEST_F(AppSchemaTest, UpgradesKeepRowsAndGainExactlyTheirSteps)
{
    const QList<UpgradeCase> cases = {
        {1, firstTables(), {u"submissions.from_cloud"_s}, {},
         {u"pos_devices"_s, u"pos_receipts"_s, u"receipt_batches"_s, u"saved_receivers"_s, u"sync_outbox"_s,
          u"sync_records"_s, u"sync_control"_s, u"receipt_drafts"_s, u"product_categories"_s, u"products"_s},
         kListIndexes + QStringList{kDraftsIndex, u"idx_receipts_env_issued"_s, u"idx_receipts_env_status"_s,
                                    u"idx_products_env"_s}},
        {6, tablesOfVersion6(), {}, {kReceiptIndexes[0], kReceiptIndexes[1]},
         {u"product_categories"_s, u"products"_s}, kListIndexes + QStringList{kDraftsIndex, u"idx_products_env"_s}},
        {8, tablesOfVersion6() + QList<const TableInfo *>{&tables::productCategories(), &tables::products()},
         {u"product_categories.parent_id"_s}, {kReceiptIndexes[0], kReceiptIndexes[1], kProductIndex}, {},
         kListIndexes + QStringList{kDraftsIndex}},
        {9, tablesOfVersion6() + QList<const TableInfo *>{&tables::productCategories(), &tables::products()},
         {}, {kReceiptIndexes[0], kReceiptIndexes[1], kProductIndex}, {}, kListIndexes + QStringList{kDraftsIndex}},
        {10, tablesOfVersion6() + QList<const TableInfo *>{&tables::productCategories(), &tables::products()},
         {u"drafts.document_version"_s, u"drafts.date_time_issued"_s},
         {kReceiptIndexes[0], kReceiptIndexes[1], kProductIndex, u"CREATE INDEX IF NOT EXISTS idx_docs_env_received ON cached_documents (env)"_s,
          u"CREATE INDEX IF NOT EXISTS idx_notifications_env_created ON notifications (env, created_at DESC)"_s},
         {}, {kDraftsIndex}},
    };
    for (const UpgradeCase &c : cases) {
        SCOPED_TRACE(c.version);
        // The connection has to go before its file is removed, and the next db() call then opens
        // the newly written one.
        m_db.reset();
        QFile::remove(path());
        writeHistoricalFile(path(), c.version, c.tables, c.missingColumns, c.indexes);
        QStringList tablesBefore, indexesBefore;
        for (const TableInfo *t : c.tables)
            tablesBefore << t->name;
        // Splitting at spaces gives CREATE, INDEX, IF, NOT, EXISTS as fields 0 to 4, so field 5 is
        // the name. A statement without IF NOT EXISTS would yield the wrong word.
        for (const QString &index : c.indexes)
            indexesBefore << index.section(u' ', 5, 5);

        // The first statement on this file, so the upgrade has run by the time it returns.
        EXPECT_EQ(count(u"PRAGMA user_version"_s), 11);
        QStringList expectedTables = tablesBefore + c.gainedTables;
        expectedTables.sort();
        EXPECT_EQ(objectNames(db(), u"table"_s), expectedTables);
        QStringList expectedIndexes = indexesBefore + c.gainedIndexes;
        expectedIndexes.sort();
        // Only names are compared, so an old index with a different definition would still pass.
        EXPECT_EQ(objectNames(db(), u"index"_s), expectedIndexes);
        EXPECT_EQ(objectNames(db(), u"trigger"_s).size(), 25);
        // Every table ends with every column, whatever its physical order.
        for (const TableInfo *table : AppDatabase::allTables()) {
            // ALTER TABLE puts an added column last, so both lists are sorted before comparing.
            QStringList actual = columnsOf(db(), table->name);
            QStringList declared = table->columnNames();
            actual.sort();
            declared.sort();
            EXPECT_EQ(actual, declared) << table->name.toStdString();
        }
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts WHERE id = 'd1'"_s), 1);
        // The row was inserted without from_cloud, so 0 is the column's default, also where the
        // upgrade added the column.
        EXPECT_EQ(count(u"SELECT from_cloud FROM submissions WHERE id = 's1'"_s), 0);
        EXPECT_EQ(runTask(db().readValue(u"app_settings"_s)), u"{}"_s);
        EXPECT_EQ(runTask(db().selectOne(u"PRAGMA integrity_check"_s, {}, [](const SqlRow &r) { return r.text(0); })),
                  u"ok"_s);
    }
}

// The drafts list reads the document version and issue time from columns that version 11 added:
// the upgrade fills them from each stored payload, and shares none of that as a change.
TEST_F(AppSchemaTest, TheUpgradeToVersion11FillsTheDraftsListColumnsQuietly)
{
    writeHistoricalFile(path(), 10,
                        tablesOfVersion6() + QList<const TableInfo *>{&tables::productCategories(), &tables::products()},
                        {u"drafts.document_version"_s, u"drafts.date_time_issued"_s}, {});
    {
        SQLite::Database file(path().toStdString(), SQLite::OPEN_READWRITE);
        // With capture on, filling the columns through live triggers would leave outbox rows.
        // Without this row the triggers stay silent and the zero count below would prove nothing.
        file.exec("INSERT INTO sync_control (id, capture) VALUES (1, 1)");
        // Together with d1, whose payload is an empty object, these give three cases: both values
        // present, both absent, and text that is not JSON and must not stop the upgrade.
        file.exec("INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) VALUES "
                  "('v1', 'testing', 'i', 'draft', '{\"id\":\"v1\",\"documentVersion\":\"1.0\","
                  "\"dateTimeIssued\":\"2024-02-03T04:05:06Z\"}', 'x', 'x'), "
                  "('broken', 'testing', 'i', 'draft', '{not json', 'x', 'x')");
    }
    const auto columns = [&](const QString &id) -> QString {
        return columnOf(u"drafts"_s, id, u"document_version"_s) + u" | "_s
               + columnOf(u"drafts"_s, id, u"date_time_issued"_s);
    };
    EXPECT_EQ(columns(u"v1"_s), u"1.0 | 2024-02-03T04:05:06Z"_s);
    EXPECT_EQ(columns(u"d1"_s), u"<null> | <null>"_s);
    EXPECT_EQ(columns(u"broken"_s), u"<null> | <null>"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM sync_outbox"_s), 0);
    // The capture of drafts works again after it.
    runTask(db().execute(u"UPDATE drafts SET status = 'submitted' WHERE id = 'v1'"_s));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM sync_outbox WHERE record_key = 'v1'"_s), 1);
}

TEST_F(AppSchemaTest, AddedColumnsStandAfterTheOldOnes)
{
    writeHistoricalFile(path(), 7, tablesOfVersion6() + QList<const TableInfo *>{&tables::productCategories(), &tables::products()},
                        {u"product_categories.parent_id"_s, u"products.variants"_s, u"products.default_variant"_s}, {});
    // Counting from 0, the old columns end with created_at at 12 and updated_at at 13; the two
    // added ones follow at 14 and 15.
    EXPECT_EQ(columnsOf(db(), u"products"_s).mid(12),
              (QStringList{u"created_at"_s, u"updated_at"_s, u"variants"_s, u"default_variant"_s}));
    EXPECT_EQ(columnsOf(db(), u"product_categories"_s).last(), u"parent_id"_s);
}

TEST_F(AppSchemaTest, AFileOfANewerVersionIsRefusedAndLeftUntouched)
{
    // One above the current version 11.
    writeHistoricalFile(path(), 12, firstTables(), {}, {});
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    try {
        runTask(db().readValue(u"app_settings"_s));
        FAIL() << "a newer file was opened";
    } catch (const StorageFailure &f) {
        EXPECT_TRUE(f.message().contains(u"newer version"_s)) << f.message().toStdString();
    }
    // The error stays: a later statement fails the same way and still writes nothing.
    EXPECT_THROW(runTask(db().writeValue(u"x"_s, u"y"_s)), StorageFailure);
    // Closes the connection before the file is read again.
    m_db.reset();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares every byte, so even a changed user_version in the file header would show.
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(AppSchemaTest, AMissingFolderIsCreated)
{
    // Two nested folders, so creating just the last one would not be enough.
    m_db = std::make_unique<AppDatabase>(QDir(m_dir.path()).filePath(u"a/b/ravlo.sqlite"_s));
    EXPECT_EQ(count(u"PRAGMA user_version"_s), 11);
    EXPECT_TRUE(QFileInfo::exists(QDir(m_dir.path()).filePath(u"a/b/ravlo.sqlite"_s)));
}

TEST(AppDatabaseFileTest, LiesInTheApplicationDataFolder)
{
    const QString file = appDatabaseFile();
    EXPECT_TRUE(file.endsWith(QDir::separator() + u"ravlo.sqlite"_s)) << file.toStdString();
    // Qt returns the location with forward slashes, so the native path is converted back before
    // comparing.
    EXPECT_TRUE(QDir::fromNativeSeparators(file).startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
}

} // namespace
} // namespace ravlo::test
