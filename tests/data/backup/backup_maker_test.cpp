/*
 * Exercises the making of a backup against a real database file in a temporary folder, with a
 * fixed clock, an in-memory key store and an invented device. Rows and key store entries go in
 * first; a fresh maker then collects them into contents or seals them into a file, and the result
 * is compared with what went in. The folder is inspected as well, because collecting writes a
 * whole copy of the database beside the live file, and that copy must be gone on success and on
 * failure.
 */
#include "backup_rows.h"
#include "backup_test_support.h"

#include "data/backup/backup_leftovers.h"
#include "data/backup/backup_maker.h"
#include "data/local/in_memory_secure_store.h"
#include "data/local/database/database_fixture.h"
#include "support/test_secrets.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

class BackupMakerTest : public DatabaseTest
{
protected:
    BackupMakerTest() : m_clock(DateTime::utc(2025, 3, 1, 10, 15, 30, 123000)) {}

    // Builds a new maker on each call from the current fields, so a test that replaces m_store
    // must do so before calling this. Nothing is carried between makers except through the
    // database, the key store and the folder.
    BackupMaker maker()
    {
        return BackupMaker(db(), m_store, [] { return BackupDevice{u"TestOS"_s, u"till"_s, u"uid-1"_s}; }, {},
                           QString::fromUtf16(appVersionText), m_clock);
    }
    // The files beside the database other than itself.
    QStringList strayFiles() const
    {
        // Lists plain files only, so a directory in the folder is not reported.
        QStringList files = QDir(m_dir.path()).entryList(QDir::Files);
        files.removeAll(u"ravlo.sqlite"_s);
        return files;
    }

    // No test here moves it, so the time-based name of the copy can be worked out in advance:
    // 10:15:30.123 on 1 March 2025 gives backup-1740824130123000.sqlite.
    ManualClock m_clock;
    // Held through the base type so that a test can swap in a store that fails.
    std::shared_ptr<SecureStore> m_store = std::make_shared<InMemorySecureStore>();
};

TEST_F(BackupMakerTest, CollectsACopyCountsAndTheCarriedKeyStoreEntriesAndLeavesNoCopy)
{
    runTask(db().transaction([](SqlSession &s) {
        addDraft(s, u"d1"_s);
        addDraft(s, u"d2"_s);
        addProduct(s, u"p1"_s);
        addReceiver(s, u"c1"_s);
        addReceiver(s, u"c2"_s);
        addReceiver(s, u"c3"_s);
        addReceipt(s, u"u1"_s, u"SN"_s, 1, u"valid"_s);
    }));
    // Five entries go in and three are expected in the keyring: the cached token and the
    // installation entry stay behind.
    for (const auto &[key, value] : {std::pair{u"eta.preprod.credentials"_s, u"{\"clientId\":\"a\"}"_s},
                                     std::pair{u"eta.preprod.pos.SN"_s, u"{}"_s}, std::pair{u"pin:token-1"_s, u"1234"_s},
                                     std::pair{u"token:eta.preprod"_s, u"cached"_s},
                                     std::pair{u"cloud.installation"_s, u"install-1"_s}})
        runTask(m_store->write(key, value));

    const BackupContents contents = runTask(maker().collect(u"شركة"_s, EtaEnvironmentKind::preprod));
    const BackupManifest &m = contents.manifest;
    EXPECT_EQ(m.createdAt, DateTime::utc(2025, 3, 1, 10, 15, 30, 123000));
    EXPECT_EQ(m.appVersion, u"1.0.0+1"_s);
    EXPECT_EQ(m.schemaVersion, AppDatabase::schemaVersion);
    EXPECT_EQ(m.platform, u"TestOS"_s);
    EXPECT_EQ(m.deviceName, u"till"_s);
    EXPECT_EQ(m.deviceUid, u"uid-1"_s);
    EXPECT_EQ(m.customerName, u"شركة"_s);
    EXPECT_EQ(m.environment, EtaEnvironmentKind::preprod);
    // Two drafts come first and three receivers last; the ones between are the single product and
    // the single receipt.
    EXPECT_EQ(m.counts, (BackupCounts{2, 1, 1, 3}));
    EXPECT_EQ(m.keyring.keys(), (QStringList{u"eta.preprod.credentials"_s, u"eta.preprod.pos.SN"_s, u"pin:token-1"_s}));
    // Has to run before copy.sqlite is written below, which would itself count as a stray file.
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u' ').toStdString();

    // The copy is a whole database of the same schema.
    EXPECT_TRUE(contents.database.startsWith(QByteArray("SQLite format 3\0", 16)));
    const QString copy = QDir(m_dir.path()).filePath(u"copy.sqlite"_s);
    writeBytes(copy, contents.database);
    AppDatabase copied(copy);
    EXPECT_EQ(runTask(copied.selectInteger(u"SELECT COUNT(*) FROM saved_receivers"_s)), 3);
    EXPECT_EQ(runTask(copied.selectInteger(u"PRAGMA user_version"_s)), AppDatabase::schemaVersion);
}

// The copy is a whole database: it is this user's alone from the moment it exists.
TEST_F(BackupMakerTest, TheCopyIsReadableByTheUserAlone)
{
    runTask(db().transaction([](SqlSession &s) { addDraft(s, u"d1"_s); }));
    // Stays empty if the hook never runs, so the assertion below also proves that a copy was made.
    std::optional<QFile::Permissions> mode;
    BackupMaker made = maker();
    // The mode is read inside the hook because the copy no longer exists once collect returns.
    made.setCopyHook([&](const QString &copy) { mode = QFileInfo(copy).permissions(); });
    runTask(made.collect(std::nullopt, std::nullopt));
    ASSERT_TRUE(mode);
    // Qt may report the current user's rights as User flags beside the Owner ones, so those are
    // masked out. What remains must be exactly owner read and write; one group or other bit fails
    // the test.
    EXPECT_EQ(*mode & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(strayFiles(), QStringList{});
}

TEST_F(BackupMakerTest, AFailedCopyLeavesNoFileAndPropagates)
{
    runTask(db().writeValue(u"k"_s, u"v"_s));
    // A folder in the way of the copy makes VACUUM INTO fail.
    const QString copyPath = QDir(m_dir.path()).filePath(u"backup-"_s + QString::number(m_clock.nowUtc().microsSinceEpoch()) + u".sqlite"_s);
    ASSERT_TRUE(QDir().mkpath(copyPath));
    EXPECT_THROW(runTask(maker().collect(std::nullopt, std::nullopt)), StorageFailure);
    // Frees the path again; otherwise the second collect would fail at the copy and never reach
    // the key store.
    QDir(copyPath).removeRecursively();
    EXPECT_TRUE(strayFiles().isEmpty());

    // A key store that fails after the copy was made: the copy is gone too.
    auto refusing = std::make_shared<RefusingStore>();
    refusing->refuseReadAll = true;
    m_store = refusing;
    EXPECT_THROW(runTask(maker().collect(std::nullopt, std::nullopt)), StorageFailure);
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u' ').toStdString();
}

// A maker killed midway leaves its whole copy, the plain database, beside the live file. The next
// backup removes such copies before it makes its own, and so does the next start; other files
// stay.
TEST_F(BackupMakerTest, CopiesLeftByKilledMakersGoAtTheNextBackupAndTheNextStart)
{
    runTask(db().transaction([](SqlSession &s) { addDraft(s, u"d1"_s); }));
    // Both copies have digits after the prefix, and the -journal, -wal and -shm files SQLite keeps
    // beside a database must go with them.
    const QStringList left = {u"backup-1740823330123000.sqlite"_s, u"backup-1740823330123000.sqlite-journal"_s,
                              u"backup-1740823391000007.sqlite"_s, u"backup-1740823391000007.sqlite-wal"_s,
                              u"backup-1740823391000007.sqlite-shm"_s};
    // Near misses that must survive: one has a further ending after .sqlite, the other has no
    // number.
    const QStringList others = {u"backup-1740823330123000.sqlite.txt"_s, u"backup-notes.sqlite"_s};
    const auto leave = [&] {
        for (const QString &name : left + others)
            writeBytes(QDir(m_dir.path()).filePath(name), "SQLite format 3");
    };
    leave();
    runTask(maker().collect(std::nullopt, std::nullopt));
    EXPECT_EQ(strayFiles(), others);

    // The backup above removed the copies, so they are put back before the clean-up is tried on
    // its own.
    leave();
    removeBackupLeftovers(db().filePath());
    EXPECT_EQ(strayFiles(), others);
}

TEST_F(BackupMakerTest, MakeSealsAFileThatOpensWithThePassword)
{
    runTask(db().transaction([](SqlSession &s) { addProduct(s, u"p1"_s); }));
    const QString password = QString::fromLatin1(secrets::backupPassword);
    const QByteArray file = runTask(maker().make(password, std::nullopt, EtaEnvironmentKind::production));
    const BackupContents opened = runTask(openBackup(file, password));
    EXPECT_EQ(opened.manifest.counts.products, 1);
    EXPECT_EQ(opened.manifest.environment, EtaEnvironmentKind::production);
    EXPECT_FALSE(opened.manifest.customerName);
    try {
        // Counts as a wrong password only while the test password contains a lower-case letter.
        runTask(openBackup(file, password.toUpper()));
        FAIL() << "opened with a wrong password";
    } catch (const BackupFailure &failure) {
        EXPECT_EQ(failure.problem(), BackupProblem::wrongPassword);
    }
}

TEST_F(BackupMakerTest, RemembersTheLastBackupInUtc)
{
    EXPECT_EQ(runTask(maker().lastSaved()), std::nullopt);
    // The last argument is microseconds, hence .000250 in the stored text. Noon becomes 10:00Z
    // only where local time is two hours ahead of UTC on that date, so the expected text depends
    // on the time zone the tests run in.
    const DateTime local = DateTime::local(2025, 3, 1, 12, 0, 0, 250);
    runTask(maker().markSaved(local));
    EXPECT_EQ(runTask(db().readValue(u"last_backup"_s)), u"2025-03-01T10:00:00.000250Z"_s);
    // A new maker reads this, so the time comes from the database and not from the object that
    // saved it.
    EXPECT_EQ(runTask(maker().lastSaved()), local.toUtc());
    // Text that doesn't parse as a time reads as no backup yet, without an exception.
    runTask(db().writeValue(u"last_backup"_s, u"not a time"_s));
    EXPECT_EQ(runTask(maker().lastSaved()), std::nullopt);
}

} // namespace
} // namespace ravlo::test
