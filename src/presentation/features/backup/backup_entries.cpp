/*
 * Sets up what the backup flows draw on: file access, the maker of backups and the time of the
 * last one. The maker is built over the watched database and key store, and the time is read
 * through the maker.
 */
#include "presentation/features/backup/backup_entries.h"

#include "presentation/app/services/data_entries.h"
#include "presentation/app/services/entry_support.h"
#include "presentation/app/services/root_entries.h"

namespace ravlo {

// The builders keep references to root and data, and lastBackupProvider keeps this, so both
// arguments must outlive the object and it must stay at its address.
BackupEntries::BackupEntries(RootEntries &root, DataEntries &data)
    : backupFilesProvider(QStringLiteral("backupFilesProvider"), [](auto &) { return std::shared_ptr<BackupFiles>(); }),
      backupMakerProvider(QStringLiteral("backupMakerProvider"),
                          [&root, &data](auto &s) {
                              auto db = s.watch(root.appDatabaseProvider);
                              auto keyring = s.watch(data.secureStoreProvider);
                              // The copy goes beside the session's database file.
                              return over(db, new BackupMaker(*db, std::move(keyring)));
                          }),
      lastBackupProvider(futureEntry<std::optional<DateTime>>(
          QStringLiteral("lastBackupProvider"),
          [this](auto &s) -> QCoro::Task<std::optional<DateTime>> {
              // Held in a local of the coroutine, so the maker lives until the read ends.
              std::shared_ptr<BackupMaker> maker = s.watch(backupMakerProvider);
              auto reading = maker->lastSaved();
              co_return co_await reading;
          }))
{
}

} // namespace ravlo
