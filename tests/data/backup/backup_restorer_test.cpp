/*
 * Runs BackupRestorer over real SQLite files in a temporary folder. A test builds the bytes of a
 * backup and, where it needs one, a live file, wraps the bytes with a manifest, restores, and then
 * looks at the live file through SQL, its header bytes or its hash. The helpers close each
 * database before the next step, because a restore refuses a live file on which another connection
 * holds the write lock. The key store is shared by the fixture, so a test can fill it before a
 * restore and read it afterwards. The last part starts the same executable as a child process,
 * kills it at a named step of the restore and checks the database that is left.
 */
#include "backup_rows.h"
#include "backup_test_support.h"

#include "data/backup/backup_leftovers.h"
#include "data/backup/backup_restorer.h"
#include "data/local/database/app_schema.h"
#include "support/disk_room.h"
#include "support/run_task.h"
#include "support/time_scale.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ravlo::test {
namespace {

// Goes into each manifest; a restored database without a last_backup of its own is expected to
// show this time.
const DateTime backupTime = DateTime::utc(2025, 3, 1, 10, 0, 0);

// Each test has its own folder and key store. No live file exists until makeLive or a restore
// creates one, so a test that skips makeLive restores into an empty place.
class BackupRestorerTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    QString live() const { return path(u"ravlo.sqlite"_s); }

    // A database file made by the body, closed, as bytes.
    QByteArray databaseBytes(const std::function<void(SqlSession &)> &body, const QStringList &afterwards = {})
    {
        // The counter gives each call a fresh file (source-1.sqlite, then source-2.sqlite), so two
        // backups of one test never share rows. liveFiles leaves out names with this prefix.
        const QString file = path(u"source-"_s + QString::number(++m_sources) + u".sqlite"_s);
        {
            // The inner scope closes the database before the file is read; bytes taken from an
            // open one could miss pages that are still in a side file.
            AppDatabase db(file);
            runTask(db.transaction([&](SqlSession &s) { body(s); }));
            // These run one by one after the body's transaction, since SQLite can't switch to WAL
            // mode inside a transaction.
            for (const QString &sql : afterwards)
                runTask(db.execute(sql));
        }
        return readBytes(file);
    }
    void makeLive(const std::function<void(SqlSession &)> &body)
    {
        // Closed on return, so the restorer finds no connection of the test on the live file.
        AppDatabase db(live());
        runTask(db.transaction([&](SqlSession &s) { body(s); }));
    }
    // The manifest states the current schema version whatever the database's header says, which
    // lets a test set the two apart.
    BackupContents contentsOf(QByteArray database, QMap<QString, QString> keyring = {})
    {
        BackupContents contents;
        contents.manifest.createdAt = backupTime;
        contents.manifest.appVersion = u"1.0.0+1"_s;
        contents.manifest.schemaVersion = AppDatabase::schemaVersion;
        contents.manifest.keyring = std::move(keyring);
        contents.database = std::move(database);
        return contents;
    }
    RestoreResult restore(const BackupContents &contents)
    {
        // A new restorer for each call, but the fixture's one store: keys written before the
        // restore are what it finds there.
        BackupRestorer restorer(live(), m_store);
        return runTask(restorer.restore(contents));
    }
    // For tests of refusals: the result is dropped, so a key store failure, which is returned and
    // not thrown, doesn't show here.
    BackupOutcome restoreOutcome(const BackupContents &contents)
    {
        return backupOutcome([&] { restore(contents); });
    }
    QStringList texts(const QString &sql)
    {
        // Gives one string a row, the cells joined by a bar and NULL written as null: a receipt
        // reads "r1|valid". The live file is opened for this call and closed again on return.
        AppDatabase db(live());
        return runTask(db.select(sql, {}, [](const SqlRow &r) {
            QStringList cells;
            for (int i = 0; i < r.columnCount(); ++i)
                cells.append(r.optText(i).value_or(u"null"_s));
            return cells.join(u'|');
        }));
    }
    // The files of the folder other than the sources this test made.
    QStringList liveFiles() const
    {
        // Sorted by name, and with side files such as -wal or .restore-source included, so
        // comparing with the single name ravlo.sqlite proves that a restore left nothing beside
        // it.
        QStringList files = QDir(m_dir.path()).entryList(QDir::Files, QDir::Name);
        files.removeIf([](const QString &f) { return f.startsWith(u"source-"_s); });
        return files;
    }
    // Keyed by file name: a file added, removed or changed in one byte makes two of these maps
    // differ.
    QMap<QString, QByteArray> liveHashes() const
    {
        QMap<QString, QByteArray> hashes;
        for (const QString &f : liveFiles())
            hashes.insert(f, fileHash(path(f)));
        return hashes;
    }

    // The statements that put a drafts table of the given definition in place of the program's
    // own, keeping its rows; `extra` joins the column definitions, `then` runs afterwards.
    static QStringList recreatedDrafts(const QString &extra, const QString &then = {})
    {
        // Edits the text of the program's own statement. A closing semicolon has to go first, so
        // that the next character cut is the parenthesis, which is put back when the statements
        // are assembled.
        QString create = AppDatabase::drafts().createStatement().trimmed();
        if (create.endsWith(u';'))
            create.chop(1);
        create.chop(1); // the closing parenthesis
        // A definition starting with "status " takes the place of the status column; anything else
        // is added after the last column. The pattern must match the way the schema writes that
        // column, since a replace without a match leaves the definition as it was.
        if (extra.startsWith(u"status "_s))
            create.replace(QRegularExpression(u"\"status\" TEXT NOT NULL( DEFAULT '[^']*')?"_s), extra);
        else
            create += u", "_s + extra;
        // The old table moves aside to free the name. SELECT * copies by position, so `extra` must
        // not change the number or order of the columns. Indexes and triggers follow the renamed
        // table and go when it is dropped, so the new drafts table has none of them.
        QStringList statements = {u"ALTER TABLE drafts RENAME TO drafts_old"_s, create + u')',
                                  u"INSERT INTO drafts SELECT * FROM drafts_old"_s, u"DROP TABLE drafts_old"_s};
        if (!then.isEmpty())
            statements.append(then);
        return statements;
    }
    // The schema objects of a database file: type, name and definition.
    QStringList schemaOf(const QString &file)
    {
        // Opening a path without a file creates the database, so for a new name this gives the
        // program's own schema. Indexes SQLite makes by itself have a NULL definition, and without
        // IFNULL the whole joined text would be NULL.
        AppDatabase db(file);
        return runTask(db.select(u"SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master ORDER BY type, name"_s,
                                 {}, [](const SqlRow &r) { return r.text(0); }));
    }

    QTemporaryDir m_dir;
    int m_sources = 0;
    // Takes writes like a plain store until a test sets refuseWrites.
    std::shared_ptr<RefusingStore> m_store = std::make_shared<RefusingStore>();
};

// check is static and takes only the contents, so no live file is needed here.
TEST_F(BackupRestorerTest, CheckRefusesWhatIsNoDatabaseOrTooNew)
{
    const QByteArray v10 = databaseBytes([](SqlSession &) {});
    // SQLite keeps user_version as a big-endian 32-bit number at offset 60 of the header; the
    // parameter is a qint32 so that exactly those four bytes are written.
    const auto withUserVersion = [&](qint32 version) {
        QByteArray bytes = v10;
        qToBigEndian(version, bytes.data() + 60);
        return bytes;
    };
    QByteArray wrongMagic = v10;
    // The header opens with "SQLite format 3" and a zero byte, 16 bytes in all. Index 15 is that
    // zero, so a comparison of the visible text alone would miss this change.
    wrongMagic[15] = 'x';
    BackupContents newerManifest = contentsOf(v10);
    newerManifest.manifest.schemaVersion = AppDatabase::schemaVersion + 1;
    const BackupOutcome noDatabase = failed(BackupProblem::damaged, u"No database in the backup"_s);
    // One version too many in either the file's header or the manifest is enough, and both give
    // this same message.
    const BackupOutcome newer = failed(BackupProblem::newerVersion,
                                       u"Database version "_s + QString::number(AppDatabase::schemaVersion + 1)
                                           + u" is newer than "_s + QString::number(AppDatabase::schemaVersion));
    // 99 bytes is one less than SQLite's 100-byte header. Version 0 is what a file has when nobody
    // set one. The last case, an empty outcome, is the file that passes.
    const std::vector<std::pair<BackupContents, BackupOutcome>> cases = {
        {contentsOf(v10.first(99)), noDatabase},
        {contentsOf(wrongMagic), noDatabase},
        {contentsOf(withUserVersion(0)), noDatabase},
        {contentsOf(withUserVersion(-3)), noDatabase},
        {contentsOf(withUserVersion(AppDatabase::schemaVersion + 1)), newer},
        {newerManifest, newer},
        {contentsOf(v10), {}},
    };
    for (const auto &[contents, expected] : cases)
        EXPECT_EQ(backupOutcome([&] { BackupRestorer::check(contents); }), expected) << contents.database.size();
}

// The two sides overlap on purpose, as each kind of row follows its own rule: drafts come from the
// backup, live receipts win over the backup's copy, and for a device the higher next_sequence
// wins.
TEST_F(BackupRestorerTest, KeepsTheLiveReceiptsTheirSendingStateAndTheNewerDeviceCounters)
{
    const QByteArray backup = databaseBytes([](SqlSession &s) {
        s.execute(u"INSERT INTO sync_control (id, capture) VALUES (1, 1)"_s);
        addDraft(s, u"backup-draft"_s);
        // Against the live rows below, A is behind (100 to 120), B is ahead (100 to 90), and OLD
        // is known to the backup alone.
        addDevice(s, u"A"_s, u"backup-a"_s, 100);
        addDevice(s, u"B"_s, u"backup-b"_s, 100);
        addDevice(s, u"OLD"_s, u"backup-old"_s, 5);
        addReceipt(s, u"r1"_s, u"A"_s, 99, u"pending"_s);
        // With capture on, the inserts above have filled the outbox themselves. It is emptied so
        // that it holds just the two rows below, told apart from live ones by changed_at 1.
        s.execute(u"DELETE FROM sync_outbox"_s);
        s.execute(u"INSERT INTO sync_outbox VALUES ('receipts', 'preprod', 'r1', 1), ('drafts', 'preprod', 'backup-draft', 1)"_s);
    });
    makeLive([](SqlSession &s) {
        addDraft(s, u"live-draft"_s);
        addDevice(s, u"A"_s, u"live-a"_s, 120);
        addDevice(s, u"B"_s, u"live-b"_s, 90);
        addDevice(s, u"C"_s, u"live-c"_s, 7);
        // The same receipt as in the backup, but further on: valid here, still pending there.
        addReceipt(s, u"r1"_s, u"A"_s, 99, u"valid"_s);
        addReceipt(s, u"r2"_s, u"A"_s, 119, u"pending"_s);
        // One row for a receipt and one for a draft in each sync table, to show that only the
        // receipt's row is carried over.
        s.execute(u"INSERT INTO sync_records VALUES ('receipts', 'preprod', 'r2', 4), ('drafts', 'preprod', 'live-draft', 9)"_s);
        s.execute(u"INSERT INTO sync_outbox VALUES ('receipts', 'preprod', 'r2', 2), ('drafts', 'preprod', 'live-draft', 2)"_s);
    });

    const RestoreResult result = restore(contentsOf(backup));
    EXPECT_EQ(result.failure(), nullptr);
    EXPECT_EQ(texts(u"SELECT id FROM drafts"_s), QStringList{u"backup-draft"_s});
    EXPECT_EQ(texts(u"SELECT uuid, status FROM pos_receipts ORDER BY uuid"_s), (QStringList{u"r1|valid"_s, u"r2|pending"_s}));
    // The winning row is taken whole, so last_uuid stays with its counter: A has live-a with 120,
    // B has backup-b with 100. C and OLD, each known to one side, both stay.
    EXPECT_EQ(texts(u"SELECT serial, last_uuid, next_sequence FROM pos_devices ORDER BY serial"_s),
              (QStringList{u"A|live-a|120"_s, u"B|backup-b|100"_s, u"C|live-c|7"_s, u"OLD|backup-old|5"_s}));
    // The row of live-draft, revision 9, stays behind along with its draft.
    EXPECT_EQ(texts(u"SELECT collection, record_key, revision FROM sync_records ORDER BY record_key"_s),
              QStringList{u"receipts|r2|4"_s});
    // The copied rows wrote no outbox rows of their own, and capture is on again.
    EXPECT_EQ(texts(u"SELECT collection, record_key, changed_at FROM sync_outbox ORDER BY collection, record_key"_s),
              (QStringList{u"drafts|backup-draft|1"_s, u"receipts|r1|1"_s, u"receipts|r2|2"_s}));
    EXPECT_EQ(texts(u"SELECT capture FROM sync_control"_s), QStringList{u"1"_s});
    // The backup holds no last_backup, so the manifest's creation time is written.
    EXPECT_EQ(texts(u"SELECT value FROM key_values WHERE key = 'last_backup'"_s), QStringList{u"2025-03-01T10:00:00.000Z"_s});
    EXPECT_EQ(liveFiles(), QStringList{u"ravlo.sqlite"_s});
}

// The manifest says 1 March and the backup's own row 1 April: the later time is kept, not
// overwritten by the manifest's.
TEST_F(BackupRestorerTest, KeepsTheBackupsOwnLaterLastBackup)
{
    const QByteArray backup = databaseBytes(
        [](SqlSession &s) { s.execute(u"INSERT INTO key_values VALUES ('last_backup', '2025-04-01T00:00:00.000Z')"_s); });
    restore(contentsOf(backup));
    EXPECT_EQ(texts(u"SELECT value FROM key_values WHERE key = 'last_backup'"_s), QStringList{u"2025-04-01T00:00:00.000Z"_s});
}

// An older release's file in WAL mode (as if copied with its writer gone): migrated, checked and
// put in place as one plain file, the live receipts carried in.
TEST_F(BackupRestorerTest, MigratesAnOlderWalModeBackupIntoOnePlainFile)
{
    // Dropping the newer columns and setting version 7 turns a current file into one that needs
    // migrating. WAL mode is stored in the header, so it is still set after the file is closed.
    const QByteArray backup = databaseBytes([](SqlSession &s) { addProduct(s, u"p1"_s); },
                                            {u"ALTER TABLE products DROP COLUMN variants"_s,
                                             u"ALTER TABLE products DROP COLUMN default_variant"_s,
                                             u"ALTER TABLE product_categories DROP COLUMN parent_id"_s,
                                             u"PRAGMA user_version = 7"_s, u"PRAGMA journal_mode = WAL"_s});
    // Byte 18 of the header is the write version: 1 for a rollback journal, 2 for WAL.
    ASSERT_EQ(backup[18], 2) << "the copied file is in WAL mode";
    makeLive([](SqlSession &s) { addReceipt(s, u"r9"_s, u"A"_s, 1, u"pending"_s); });

    restore(contentsOf(backup));
    EXPECT_EQ(liveFiles(), QStringList{u"ravlo.sqlite"_s});
    const QByteArray restored = readBytes(live());
    EXPECT_EQ(restored[18], 1) << "the restored file is out of WAL mode";
    EXPECT_EQ(qFromBigEndian<qint32>(restored.constData() + 60), AppDatabase::schemaVersion);
    // The variants column, dropped above, is back, and the old row has an empty list in it.
    EXPECT_EQ(texts(u"SELECT id, variants FROM products"_s), QStringList{u"p1|[]"_s});
    EXPECT_EQ(texts(u"SELECT uuid FROM pos_receipts"_s), QStringList{u"r9"_s});
}

// Receipts still in the live WAL (files copied while a writer held them) survive the restore.
TEST_F(BackupRestorerTest, ReceiptsOnlyInTheLiveWalSurvive)
{
    // The source- prefix keeps this file and its side files out of liveFiles.
    const QString writerFile = path(u"source-writer.sqlite"_s);
    {
        AppDatabase writer(writerFile);
        runTask(writer.execute(u"PRAGMA journal_mode = WAL"_s));
        // Without automatic checkpoints no commit moves the receipt from the WAL into the main
        // file.
        runTask(writer.execute(u"PRAGMA wal_autocheckpoint = 0"_s));
        runTask(writer.transaction([](SqlSession &s) { addReceipt(s, u"in-wal"_s, u"A"_s, 1, u"pending"_s); }));
        // Copied while the writer is open: closing the last connection would write the WAL back
        // and delete it, and nothing would be left to test.
        for (const QString &suffix : {QString(), u"-wal"_s, u"-shm"_s})
            ASSERT_TRUE(QFile::copy(writerFile + suffix, live() + suffix)) << suffix.toStdString();
    }
    // Makes sure the copy really has a WAL with content.
    ASSERT_GT(QFileInfo(live() + u"-wal"_s).size(), 0);

    // The backup is empty, so a receipt found afterwards can only have come from the live files.
    restore(contentsOf(databaseBytes([](SqlSession &) {})));
    EXPECT_EQ(liveFiles(), QStringList{u"ravlo.sqlite"_s});
    EXPECT_EQ(texts(u"SELECT uuid FROM pos_receipts"_s), QStringList{u"in-wal"_s});
}

TEST_F(BackupRestorerTest, RefusedBackupsLeaveTheLiveFilesUntouched)
{
    makeLive([](SqlSession &s) { addReceipt(s, u"r1"_s, u"A"_s, 1, u"pending"_s); });
    // Taken once, before the first case; each refused restore is held against this same state.
    const QMap<QString, QByteArray> before = liveHashes();

    QByteArray damagedPage = databaseBytes([](SqlSession &s) {
        for (int i = 0; i < 200; ++i)
            addDraft(s, u"draft-"_s + QString::number(i));
    });
    // The page size is a big-endian 16-bit number at offset 16 of the header.
    const qsizetype pageSize = qFromBigEndian<quint16>(damagedPage.constData() + 16);
    // Enough pages that the last one lies well behind the root pages, so overwriting it damages
    // rows and not the schema.
    ASSERT_GT(damagedPage.size(), 30 * pageSize);
    // The drafts' rows and their list index fill the last pages, after the root pages of every
    // table; the last page holds rows.
    for (qsizetype i = damagedPage.size() - pageSize; i < damagedPage.size(); ++i)
        damagedPage[i] = char(0x5a);

    // Rows this program's schema refuses.
    const QByteArray nullStatus = databaseBytes([](SqlSession &s) { addDraft(s, u"d1"_s); },
                                                recreatedDrafts(u"status TEXT"_s, u"UPDATE drafts SET status = NULL"_s));
    // An empty outcome here doesn't mean success. It marks the cases where only the start of the
    // message is fixed, as the rest depends on what made the database unusable.
    const std::vector<std::pair<QByteArray, BackupOutcome>> cases = {
        {damagedPage, failed(BackupProblem::damaged, u"The backup's database is damaged"_s)},
        {nullStatus, {}},
        {QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0') + QByteArray(4000, '\x11'), {}},
    };
    for (auto [bytes, expected] : cases) {
        // The garbage case has 16 + 84 = 100 header bytes, so its byte 100 is the first 0x11. In a
        // real database that byte is the type of the first page, which never has this value, so
        // the other cases keep their header. Version 0 would count as no database at all.
        if (bytes.size() > 100 && bytes.at(100) == '\x11')
            qToBigEndian(qint32(10), bytes.data() + 60); // garbage behind a plausible header
        BackupOutcome outcome = restoreOutcome(contentsOf(bytes));
        if (expected == BackupOutcome{}) {
            EXPECT_EQ(outcome.problem, u"damaged"_s);
            EXPECT_TRUE(outcome.message.startsWith(u"The backup's database can't be used: "_s)) << outcome.message.toStdString();
        } else {
            EXPECT_EQ(outcome, expected);
        }
        // Checked after each case, so a file left behind by one refusal is noticed at once.
        EXPECT_EQ(liveHashes(), before);
    }
}

// The backup's database is written before anything of the live files changes: a disk without
// room for all of it says it is full and leaves the live files as they were.
TEST_F(BackupRestorerTest, ADiskWithoutRoomForTheBackupsDatabaseIsFullAndTheLiveFilesStay)
{
    makeLive([](SqlSession &s) { addReceipt(s, u"r1"_s, u"A"_s, 1, u"pending"_s); });
    const QMap<QString, QByteArray> before = liveHashes();
    const BackupContents contents = contentsOf(databaseBytes([](SqlSession &s) { addDraft(s, u"d1"_s); }));
    // Stays empty if the restore goes through, and then the comparison below fails.
    std::optional<StorageProblem> problem;
    {
        DiskRoom room(4096);
        // A full disk comes as a StorageFailure. A BackupFailure would blame the backup; it isn't
        // caught here and so fails the test.
        try {
            restore(contents);
        } catch (const StorageFailure &f) {
            problem = f.problem();
        }
    }
    EXPECT_EQ(problem, StorageProblem::diskFull);
    EXPECT_EQ(liveHashes(), before);
}

// The backup's database is outside input: whatever its file defines, the restored file has this
// program's schema, and the backup's rows in it.
TEST_F(BackupRestorerTest, TableDefinitionsOfTheBackupAreNeverTaken)
{
    // No such file exists yet, so this is the schema the program itself creates, taken as the
    // measure for each case.
    const QStringList fresh = schemaOf(path(u"source-fresh.sqlite"_s));
    struct Case
    {
        const char *name;
        QStringList statements;
    };
    // Most of these would also show in use if they got through: the check refuses d2 and d3, the
    // unique index has the same value for each non-empty id and so allows one draft, and the
    // trigger wipes the products when a draft is saved.
    const Case cases[] = {
        {"a check refusing new drafts", recreatedDrafts(u"CHECK (id = 'd1')"_s)},
        {"a default of its own", recreatedDrafts(u"status TEXT NOT NULL DEFAULT 'submitted'"_s)},
        {"a generated column", {u"ALTER TABLE drafts ADD COLUMN shadow TEXT GENERATED ALWAYS AS (id || '!') VIRTUAL"_s}},
        {"an index on an expression", {u"CREATE UNIQUE INDEX one_draft ON drafts(length(id) > 0)"_s}},
        {"a foreign key", recreatedDrafts(u"FOREIGN KEY (id) REFERENCES nowhere(id)"_s)},
        {"a trigger", {u"CREATE TRIGGER wipe AFTER INSERT ON drafts BEGIN DELETE FROM products; END"_s}},
        {"a view", {u"CREATE VIEW v AS SELECT * FROM drafts"_s}},
        {"a table and a column of its own",
         {u"CREATE TABLE extra (x)"_s, u"INSERT INTO extra VALUES (1)"_s, u"ALTER TABLE products ADD COLUMN colour TEXT"_s}},
    };
    for (const Case &c : cases) {
        const QByteArray backup = databaseBytes(
            [](SqlSession &s) {
                addDraft(s, u"d1"_s);
                addProduct(s, u"p1"_s);
            },
            c.statements);
        restore(contentsOf(backup));
        EXPECT_EQ(schemaOf(live()), fresh) << c.name;
        EXPECT_EQ(liveFiles(), QStringList{u"ravlo.sqlite"_s}) << c.name;
        {
            AppDatabase db(live());
            // SQLite enforces foreign keys per connection. With this on, a surviving key to the
            // absent table nowhere would make the inserts below fail.
            runTask(db.execute(u"PRAGMA foreign_keys = ON"_s));
            // Saving drafts works afterwards; nothing of the file runs.
            EXPECT_NO_THROW(runTask(db.transaction([](SqlSession &s) {
                addDraft(s, u"d2"_s);
                addDraft(s, u"d3"_s);
            }))) << c.name;
        }
        // d1 came with the backup, d2 and d3 were saved after the restore.
        EXPECT_EQ(texts(u"SELECT id, status FROM drafts ORDER BY id"_s),
                  (QStringList{u"d1|draft"_s, u"d2|draft"_s, u"d3|draft"_s}))
            << c.name;
        EXPECT_EQ(texts(u"SELECT id FROM products"_s), QStringList{u"p1"_s}) << c.name;
        // The next case starts without a live file, so nothing of this one can be carried into it.
        QFile::remove(live());
    }
}

// Another program holding the live file stops the restore before anything is replaced; while
// the restore runs, from before the live receipts are read until the file is replaced, no other
// program can write to it.
TEST_F(BackupRestorerTest, TheLiveFileIsHeldAloneOrTheRestoreSaysItIsInUse)
{
    makeLive([](SqlSession &s) { addReceipt(s, u"r1"_s, u"A"_s, 1, u"pending"_s); });
    const QByteArray backup = databaseBytes([](SqlSession &s) { addDraft(s, u"from-backup"_s); });
    {
        // A plain SQLite connection plays the other program, beside the program's own database
        // class.
        SQLite::Database other(QFile::encodeName(live()).toStdString(), SQLite::OPEN_READWRITE);
        // IMMEDIATE takes the write lock at once and not at the first write; SQLite grants it to
        // one connection at a time.
        other.exec("BEGIN IMMEDIATE");
        other.exec("INSERT INTO key_values (key, value) VALUES ('held', '1')");
        // Taken with the transaction open, so a journal made by the insert above is part of the
        // expected state.
        const QMap<QString, QByteArray> before = liveHashes();
        EXPECT_EQ(restoreOutcome(contentsOf(backup)),
                  failed(BackupProblem::liveInUse, u"The live database is in use by another program"_s));
        EXPECT_EQ(liveHashes(), before);
        // Gives the lock back; the restore below would be refused as well otherwise.
        other.exec("ROLLBACK");
    }

    QStringList writes;
    BackupRestorer restorer(live(), m_store);
    // The restorer calls the hook at each named step, on its way through the restore. The steps
    // picked here lie between the reading of the live receipts and the replacing of the file;
    // later the path leads to the new file.
    restorer.setStepHook([&](const QString &step) {
        if (step != u"checkpointed"_s && step != u"receiptsCopied"_s && step != u"sideFilesRemoved"_s)
            return;
        SQLite::Database other(QFile::encodeName(live()).toStdString(), SQLite::OPEN_READWRITE);
        try {
            other.exec("BEGIN IMMEDIATE");
            other.exec("ROLLBACK");
            // Reached only when the lock was granted. The usual way is the exception, which is the
            // wanted answer and so is dropped.
            writes.append(step);
        } catch (const SQLite::Exception &) {
        }
    });
    runTask(restorer.restore(contentsOf(backup)));
    EXPECT_EQ(writes, QStringList{}) << "another writer got in";
    EXPECT_EQ(texts(u"SELECT id FROM drafts"_s), QStringList{u"from-backup"_s});
    EXPECT_EQ(texts(u"SELECT uuid FROM pos_receipts"_s), QStringList{u"r1"_s});

    // A live file that cannot be read is a fault of the live file, not a damaged backup.
    writeBytes(live(), QByteArray(4096, 'x'));
    // Of the three ways out only the StorageFailure passes: success would mean the unreadable file
    // was overwritten, and a BackupFailure would send the user looking at the wrong file.
    try {
        restore(contentsOf(backup));
        ADD_FAILURE() << "restored over an unreadable live file";
    } catch (const BackupFailure &f) {
        ADD_FAILURE() << "blamed on the backup: " << f.message().toStdString();
    } catch (const StorageFailure &f) {
        EXPECT_EQ(f.message(), u"The live database could not be opened"_s);
    }
    EXPECT_EQ(readBytes(live()), QByteArray(4096, 'x'));
    EXPECT_EQ(liveFiles(), QStringList{u"ravlo.sqlite"_s});
}

// Files a restore writes hold a whole database: this user's alone. A killed restore's leftovers
// go before the next start opens the database.
TEST_F(BackupRestorerTest, ItsFilesAreTheUsersAloneAndLeftoversGo)
{
    makeLive([](SqlSession &) {});
    QStringList seen;
    BackupRestorer restorer(live(), m_store);
    restorer.setStepHook([&](const QString &step) {
        // The two files that hold a whole database during a restore: the backup's bytes as
        // written, and the prepared file that takes the live one's place. Which of them exists
        // depends on the step.
        for (const QString &suffix : {BackupRestorer::sourceSuffix, BackupRestorer::preparedSuffix}) {
            const QFileInfo file(live() + suffix);
            if (file.exists()) {
                seen.append(step + u' ' + suffix);
                // Qt reports the rights of the current user in bits of their own, next to the
                // owner's. They are masked out, so what remains must be the owner's read and
                // write, with nothing for group or others.
                EXPECT_EQ(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner)
                    << step.toStdString() << " " << suffix.toStdString();
            }
        }
    });
    runTask(restorer.restore(contentsOf(databaseBytes([](SqlSession &) {}))));
    // Proves that both files were seen, as the check in the hook runs only for a file that exists.
    EXPECT_TRUE(seen.contains(u"written .restore-source"_s)) << seen.join(u", "_s).toStdString();
    EXPECT_TRUE(seen.contains(u"prepared .restore"_s)) << seen.join(u", "_s).toStdString();

    // Plain text is enough as content: the files are recognised by their names.
    for (const QString &leftover : {u".restore"_s, u".restore-journal"_s, u".restore-source"_s, u".restore-source-wal"_s})
        writeBytes(live() + leftover, "left by a killed restore");
    BackupRestorer::removeLeftovers(live());
    EXPECT_EQ(liveFiles(), QStringList{u"ravlo.sqlite"_s});
}

// A commit over several files has a super-journal named after its connection's main file: the
// restore's own files, or the live file while the live receipts are carried over. One left by a
// kill goes at the next start with the files it served; the live file keeps its rows.
TEST_F(BackupRestorerTest, SuperJournalsOfAKilledRestoreGoAtTheNextStart)
{
    makeLive([](SqlSession &s) { addDraft(s, u"live"_s); });
    const QByteArray before = readBytes(live());
    // SQLite names a super-journal after the main file, with -mj and hex digits added.
    const QString superJournal = u"ravlo.sqlite.restore-mj1A2B3C4D"_s;
    writeBytes(live() + u".restore-journal"_s, "journal naming " + superJournal.toUtf8());
    // A super-journal lists the journals it covers, each ended by a zero byte. The third name has
    // no .restore in it, so a search for the restore's own suffixes alone would pass it by.
    for (const QString &name : {superJournal, u"ravlo.sqlite.restore-source-mj0E0F1011"_s, u"ravlo.sqlite-mj7F3A9C21"_s})
        writeBytes(path(name), (live() + u".restore-journal"_s).toUtf8() + '\0' + (live() + u"-journal"_s).toUtf8() + '\0');
    removeBackupLeftovers(live());
    EXPECT_EQ(liveFiles(), QStringList{u"ravlo.sqlite"_s});
    // The live file stands right beside the names that are removed and shares their beginning, so
    // its bytes are compared too.
    EXPECT_EQ(readBytes(live()), before);
}

TEST_F(BackupRestorerTest, AlteredCaptureTriggersAreRebuilt)
{
    // Any capture trigger would do. Its replacement has the same name but another body, so a
    // restore that only looked for missing names would keep it.
    const auto &[name, statement] = schema::syncTriggers().first();
    const QByteArray backup = databaseBytes([](SqlSession &) {},
                                            {u"DROP TRIGGER "_s + name,
                                             u"CREATE TRIGGER "_s + name + u" AFTER INSERT ON drafts BEGIN DELETE FROM products; END"_s});
    restore(contentsOf(backup));
    AppDatabase db(live());
    const QStringList sql = runTask(db.select(u"SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"_s, {name},
                                              [](const SqlRow &r) { return r.text(0); }));
    // SQLite stores a definition without its closing semicolon, so the expected text loses its own
    // if it has one.
    EXPECT_EQ(sql, QStringList{statement.trimmed().chopped(statement.trimmed().endsWith(u';') ? 1 : 0)});
}

TEST_F(BackupRestorerTest, ReplacesTheKeyStoreButKeepsTokensTheInstallationAndLiveDeviceCredentials)
{
    // LIVE is known as a device, RECEIPTONLY only through a receipt, and GONE, which has a key
    // below, through neither.
    makeLive([](SqlSession &s) {
        addDevice(s, u"LIVE"_s, u"x"_s, 3);
        addReceipt(s, u"r1"_s, u"RECEIPTONLY"_s, 1, u"pending"_s);
    });
    const QMap<QString, QString> here = {{u"token:preprod"_s, u"live-token"_s},
                                         {u"cloud.installation"_s, u"this-install"_s},
                                         {u"eta.preprod.credentials"_s, u"live-creds"_s},
                                         {u"eta.preprod.pos.LIVE"_s, u"live-pos"_s},
                                         {u"eta.preprod.pos.RECEIPTONLY"_s, u"receipt-pos"_s},
                                         {u"eta.preprod.pos.GONE"_s, u"gone-pos"_s},
                                         {u"pin:shared"_s, u"old-pin"_s}};
    for (auto it = here.cbegin(); it != here.cend(); ++it)
        runTask(m_store->write(it.key(), it.value()));
    // Shares some keys with the live store under other values, so the result shows which side won;
    // the production credentials exist only here.
    const QMap<QString, QString> inBackup = {{u"token:preprod"_s, u"backup-token"_s},
                                             {u"cloud.installation"_s, u"other-install"_s},
                                             {u"eta.production.credentials"_s, u"backup-creds"_s},
                                             {u"eta.preprod.pos.LIVE"_s, u"backup-pos"_s},
                                             {u"pin:shared"_s, u"backup-pin"_s}};

    EXPECT_EQ(restore(contentsOf(databaseBytes([](SqlSession &) {}), inBackup)).failure(), nullptr);
    // The token and the installation stay as they were here. The preprod credentials go, as the
    // backup has none. LIVE takes the backup's value, RECEIPTONLY keeps its own because a live
    // receipt names it, and GONE is dropped.
    const QMap<QString, QString> expected = {{u"token:preprod"_s, u"live-token"_s},
                                             {u"cloud.installation"_s, u"this-install"_s},
                                             {u"eta.production.credentials"_s, u"backup-creds"_s},
                                             {u"eta.preprod.pos.LIVE"_s, u"backup-pos"_s},
                                             {u"eta.preprod.pos.RECEIPTONLY"_s, u"receipt-pos"_s},
                                             {u"pin:shared"_s, u"backup-pin"_s}};
    // The whole store is compared, so a key that should have gone fails the test as much as a
    // wrong value.
    EXPECT_EQ(runTask(m_store->readAll()), expected);
}

TEST_F(BackupRestorerTest, ARefusingKeyStoreGivesTheFailureAndARestoredDatabase)
{
    m_store->refuseWrites = true;
    const QByteArray backup = databaseBytes([](SqlSession &s) { addDraft(s, u"restored"_s); });
    const RestoreResult result = restore(contentsOf(backup, {{u"eta.preprod.credentials"_s, u"x"_s}}));
    // The failure is returned and not thrown, because the database has been replaced by then and
    // the caller has to learn both things.
    ASSERT_NE(result.failure(), nullptr);
    EXPECT_EQ(result.failure()->message(), u"The key store refused the write"_s);
    EXPECT_EQ(texts(u"SELECT id FROM drafts"_s), QStringList{u"restored"_s});
}

// The crash test: a child process restores and is killed at one step; what it leaves is a sound
// database that is wholly the old one or wholly the restored one.
const char kCrashFolder[] = "RAVLO_RESTORE_CRASH_FOLDER";
const char kCrashStep[] = "RAVLO_RESTORE_CRASH_STEP";

// Ids run from mark-0 to mark-(rows - 1), so rows of the old and the restored database can be
// counted by their beginning.
QByteArray markedDatabase(const QString &file, const QString &mark, int rows)
{
    {
        AppDatabase db(file);
        runTask(db.transaction([&](SqlSession &s) {
            for (int i = 0; i < rows; ++i)
                addDraft(s, mark + u'-' + QString::number(i));
        }));
    }
    return readBytes(file);
}

// The child's side of the crash test. In an ordinary run the folder variable is unset and the test
// skips itself.
TEST(BackupRestoreCrashChild, RestoresUntilKilledAtTheStep)
{
    const QString folder = qEnvironmentVariable(kCrashFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "only run as a child of AKilledRestoreLeavesTheOldOrTheRestoredDatabase";
    const QString step = qEnvironmentVariable(kCrashStep);
    BackupContents contents;
    contents.manifest.createdAt = backupTime;
    contents.manifest.schemaVersion = AppDatabase::schemaVersion;
    contents.database = readBytes(QDir(folder).filePath(u"backup.sqlite"_s));
    BackupRestorer restorer(QDir(folder).filePath(u"ravlo.sqlite"_s), std::make_shared<InMemorySecureStore>());
    restorer.setStepHook([&](const QString &reached) {
        if (reached != step)
            return;
        // The file's existence is the whole message: the parent waits for it and then kills this
        // process.
        QFile marker(QDir(folder).filePath(u"ready"_s));
        marker.open(QIODevice::WriteOnly);
        marker.close();
        // Never returns, so the restore stands still inside this step, with its files and locks as
        // they are, until the kill.
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    // If the step is never reached the restore runs to its end and the process exits, which the
    // parent takes as a failure.
    runTask(restorer.restore(contents));
}

// The parameter is the name of the step at which the child is killed.
class BackupRestoreCrash : public ::testing::TestWithParam<const char *>
{
};

TEST_P(BackupRestoreCrash, AKilledRestoreLeavesTheOldOrTheRestoredDatabase)
{
    QTemporaryDir dir;
    const QString live = QDir(dir.path()).filePath(u"ravlo.sqlite"_s);
    markedDatabase(QDir(dir.path()).filePath(u"backup.sqlite"_s), u"restored"_s, 300);
    markedDatabase(live, u"old"_s, 200);
    {
        // The live file in WAL mode with rows only in its WAL, as a closed session may leave it.
        AppDatabase db(live);
        runTask(db.execute(u"PRAGMA journal_mode = WAL"_s));
        runTask(db.execute(u"PRAGMA wal_autocheckpoint = 0"_s));
        runTask(db.transaction([](SqlSession &s) { addReceipt(s, u"wal-receipt"_s, u"A"_s, 1, u"pending"_s); }));
        // Copied with the connection still open, since closing it would write the WAL back into
        // the main file.
        for (const QString &suffix : {QString(), u"-wal"_s, u"-shm"_s})
            QFile::copy(live + suffix, live + u".copy"_s + suffix);
    }
    // Puts the copies in place of the closed files. QFile::rename doesn't overwrite, so the old
    // file has to go first; removing a side file that is already gone does no harm.
    for (const QString &suffix : {QString(), u"-wal"_s, u"-shm"_s}) {
        QFile::remove(live + suffix);
        QFile::rename(live + u".copy"_s + suffix, live + suffix);
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCrashFolder), dir.path());
    env.insert(QString::fromLatin1(kCrashStep), QString::fromLatin1(GetParam()));
    child.setProcessEnvironment(env);
    // The filter makes the child run its one test and nothing else of this executable.
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=BackupRestoreCrashChild.*"_s});
    ASSERT_TRUE(child.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // Ends when the marker appears, the child exits or the time is up. Events are processed in
    // between so that the child's state is kept current.
    while (!QFile::exists(QDir(dir.path()).filePath(u"ready"_s)) && child.state() == QProcess::Running
           && timer.elapsed() < test::scaled(60000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
    // Ends the process without destructors or any other cleanup, as a crash would.
    child.kill();
    ASSERT_TRUE(child.waitForFinished());

    // Opened with no leftovers cleared first: what SQLite recovers from the files as they lie must
    // already be sound.
    AppDatabase db(live);
    EXPECT_EQ(runTask(db.selectOne(u"PRAGMA integrity_check"_s, {}, [](const SqlRow &r) { return r.text(0); })), u"ok"_s);
    // Matches by mark: "old" looks for ids like old-%.
    const auto count = [&](const QString &mark) {
        return runTask(db.selectInteger(u"SELECT COUNT(*) FROM drafts WHERE id LIKE ?"_s, {mark + u"-%"_s})).value_or(-1);
    };
    // Each outcome needs both counts, so a mixture such as 200 old and 300 restored rows is
    // neither and fails.
    const bool old = count(u"old"_s) == 200 && count(u"restored"_s) == 0;
    const bool restored = count(u"old"_s) == 0 && count(u"restored"_s) == 300;
    EXPECT_TRUE(old || restored) << "old rows " << count(u"old"_s) << ", restored rows " << count(u"restored"_s);
    // Present in both outcomes: the old database has it in its WAL, and a restore carries it over
    // from there.
    EXPECT_EQ(runTask(db.selectInteger(u"SELECT COUNT(*) FROM pos_receipts WHERE uuid = 'wal-receipt'"_s)), 1);
}

// Each name must be one the restorer hands to its hook; with an unknown one the child would finish
// without ever writing the marker.
INSTANTIATE_TEST_SUITE_P(Steps, BackupRestoreCrash,
                         ::testing::Values("written", "screened", "receiptsCopied", "prepared", "checkpointed",
                                           "sideFilesRemoved", "renamed"));

} // namespace
} // namespace ravlo::test
