#pragma once

#include "data/backup/backup_file.h"

#include "core/utils/clock.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace ravlo {

class AppDatabase;
class SecureStore;

// The version this program writes into its backups.
inline constexpr char16_t appVersionText[] = u"1.0.0+1";

// The key-store entry in which cloud sync keeps this installation's own identifier: never carried
// by a backup and never replaced by a restore.
inline constexpr char16_t installationIdentifierKey[] = u"cloud.installation";

// Whether a backup carries this key-store entry: cached access tokens and the installation's own
// identifier stay with the device.
bool backupCarriesKey(const QString &key);

// What the manifest says about the computer; "" where unknown.
struct BackupDevice
{
    QString platform;
    QString deviceName;
    QString deviceUid;

    // From QSysInfo: the operating system, the host name and the machine's identifier.
    static BackupDevice fromSystem();
};

// Makes the contents of a backup from the live database and the key store, and seals them.
class BackupMaker
{
public:
    BackupMaker(AppDatabase &database, std::shared_ptr<SecureStore> keyring,
                std::function<BackupDevice()> device = &BackupDevice::fromSystem,
                std::function<QString()> databaseDirectory = {}, QString appVersion = QString::fromUtf16(appVersionText),
                const Clock &clock = Clock::system());

    // A consistent copy of the database ("VACUUM INTO" a file beside it, deleted afterwards), the
    // counts and the key-store entries a backup carries.
    QCoro::Task<BackupContents> collect(std::optional<QString> customerName,
                                        std::optional<EtaEnvironmentKind> environment);
    // collect, then seal on a worker thread of its own.
    QCoro::Task<QByteArray> make(QString password, std::optional<QString> customerName,
                                 std::optional<EtaEnvironmentKind> environment);

    // "last_backup": the time of the last backup made here; none when absent or unreadable.
    QCoro::Task<std::optional<DateTime>> lastSaved();
    QCoro::Task<> markSaved(DateTime time);

    // Removes the copies that makers killed midway left in `directory`, with their journals. The
    // data folder's lock keeps any other program's maker out of it, and this program takes one
    // copy at a time, so any copy found is stale.
    static void removeStaleCopies(const QString &directory);

    // Test seam: called on the database worker with the path of the copy once it is written.
    void setCopyHook(std::function<void(const QString &copyPath)> hook) { m_copyHook = std::move(hook); }

private:
    AppDatabase &m_database;
    std::shared_ptr<SecureStore> m_keyring;
    std::function<BackupDevice()> m_device;
    std::function<QString()> m_databaseDirectory;
    QString m_appVersion;
    const Clock &m_clock;
    std::function<void(const QString &)> m_copyHook;
};

// BackupFile::open on a worker thread of its own.
QCoro::Task<BackupContents> openBackup(QByteArray bytes, QString password);

// The key-value entry that holds the time of the last backup.
inline constexpr char16_t lastBackupKey[] = u"last_backup";

} // namespace ravlo
