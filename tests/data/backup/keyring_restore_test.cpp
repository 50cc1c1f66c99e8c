/*
 * Restores a backup over a live database and a key store that already holds entries, then checks
 * which entries were kept, replaced, added or dropped. The two databases are built first and
 * closed, the source file's bytes go into the backup contents, and the restorer gets the live path
 * together with the store.
 */
#include "backup_rows.h"

#include "data/backup/backup_restorer.h"
#include "data/local/keyring_secure_store.h"
#include "support/run_task.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A restore against the real OS key store: runs in the keyring_tests program inside
// tests/support/with-keyring.sh, and is skipped in the ordinary data test program.

namespace ravlo::test {
namespace {

TEST(KeyringRestore, ReplacesTheEntriesOfARealKeyStore)
{
    if (!qEnvironmentVariableIsSet("RAVLO_TEST_KEYRING"))
        GTEST_SKIP() << "needs the keyring fixture (tests/support/with-keyring.sh)";
    QTemporaryDir dir;
    const QString live = QDir(dir.path()).filePath(u"ravlo.sqlite"_s);
    const QString source = QDir(dir.path()).filePath(u"source.sqlite"_s);
    {
        // This block ends the lifetime of both database objects before the source file is read as
        // bytes and the live file is handed to the restorer.
        AppDatabase db(live);
        runTask(db.transaction([](SqlSession &s) { addDevice(s, u"LIVE"_s, u"x"_s, 3); }));
        AppDatabase backup(source);
        runTask(backup.transaction([](SqlSession &s) { addDraft(s, u"restored"_s); }));
    }
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));

    auto store = std::make_shared<KeyringSecureStore>(u"ravlo-test-restore"_s);
    for (const auto &[key, value] : {std::pair{u"token:preprod"_s, u"live-token"_s},
                                     std::pair{u"eta.preprod.credentials"_s, u"live-creds"_s},
                                     std::pair{u"eta.preprod.pos.LIVE"_s, u"live-pos"_s}})
        runTask(store->write(key, value));

    // The backup is assembled in memory, so no backup file is read or decrypted here.
    BackupContents contents;
    contents.manifest.createdAt = DateTime::utc(2025, 3, 1);
    contents.manifest.schemaVersion = 10;
    contents.manifest.keyring = {{u"token:preprod"_s, u"backup-token"_s}, {u"eta.production.credentials"_s, u"سر"_s}};
    contents.database = file.readAll();
    BackupRestorer restorer(live, store);
    EXPECT_EQ(runTask(restorer.restore(contents)).failure(), nullptr);

    // The live token stays although the backup carries another value for that key. The preprod
    // credentials go, being absent from the backup, and the production ones arrive. The live-pos
    // entry stays though the backup lacks it.
    const QMap<QString, QString> expected = {{u"token:preprod"_s, u"live-token"_s},
                                             {u"eta.production.credentials"_s, u"سر"_s},
                                             {u"eta.preprod.pos.LIVE"_s, u"live-pos"_s}};
    EXPECT_EQ(runTask(store->readAll()), expected);
}

} // namespace
} // namespace ravlo::test
