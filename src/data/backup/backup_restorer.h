#pragma once

#include "data/backup/backup_file.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <exception>
#include <functional>
#include <memory>

namespace ravlo {

class Failure;
class SecureStore;

struct RestoreResult
{
    // None: everything was restored. A Failure: the database was restored, the key store not (completely).
    std::exception_ptr keyringFailure;

    const Failure *failure() const;
};

// Puts a backup in place of the database file and the key-store entries, carrying every receipt,
// receipt batch, receipt sync row and device counter of the live database over into it. Runs
// while this program's connection to the live database is closed; another program holding the
// file makes it fail as in use.
class BackupRestorer
{
public:
    BackupRestorer(QString databaseFile, std::shared_ptr<SecureStore> keyring);

    // Refuses contents without a usable SQLite header, or of a schema newer than this program's.
    static void check(const BackupContents &contents);

    QCoro::Task<RestoreResult> restore(BackupContents contents);

    // Removes the files a restore killed midway leaves beside the database file; for start-up,
    // before the database is opened.
    static void removeLeftovers(const QString &databaseFile);

    // Beside the database file while a restore runs: the database being made, and the backup's
    // own database it is made from.
    static inline const QString preparedSuffix = QStringLiteral(".restore");
    static inline const QString sourceSuffix = QStringLiteral(".restore-source");

    // Test seam: called with the name of each step of restore as it is reached ("written",
    // "screened", "prepared", "checkpointed", "receiptsCopied", "sideFilesRemoved", "renamed"),
    // from whichever thread runs that step. From "checkpointed" to "renamed" the live file is
    // held by the restore alone.
    void setStepHook(std::function<void(const QString &step)> hook) { m_stepHook = std::move(hook); }

private:
    QCoro::Task<> prepare(QString sourceFile, QString preparedFile, BackupManifest manifest);
    QCoro::Task<> replaceKeyring(QMap<QString, QString> keyring, QSet<QString> keptKeys);

    QString m_databaseFile;
    std::shared_ptr<SecureStore> m_keyring;
    std::function<void(const QString &)> m_stepHook;
};

} // namespace ravlo
