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
// while the live database is closed.
class BackupRestorer
{
public:
    BackupRestorer(QString databaseFile, std::shared_ptr<SecureStore> keyring);

    // Refuses contents without a usable SQLite header, or of a schema newer than this program's.
    static void check(const BackupContents &contents);

    QCoro::Task<RestoreResult> restore(BackupContents contents);

    // Test seam: called with the name of each step of restore as it is reached ("written",
    // "screened", "receiptsCopied", "prepared", "checkpointed", "sideFilesRemoved", "renamed"),
    // from whichever thread runs that step.
    void setStepHook(std::function<void(const QString &step)> hook) { m_stepHook = std::move(hook); }

private:
    QCoro::Task<QSet<QString>> prepare(QString preparedFile, BackupManifest manifest);
    QCoro::Task<> replaceKeyring(QMap<QString, QString> keyring, QSet<QString> keptKeys);

    QString m_databaseFile;
    std::shared_ptr<SecureStore> m_keyring;
    std::function<void(const QString &)> m_stepHook;
};

} // namespace ravlo
