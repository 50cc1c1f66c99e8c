#pragma once

#include "data/backup/backup_maker.h"
#include "presentation/app/container/kinds.h"
#include "presentation/features/backup/backup_files.h"

#include <memory>
#include <optional>

namespace ravlo {

struct RootEntries;
struct DataEntries;

// The entries of the backup flows.
struct BackupEntries
{
    BackupEntries(RootEntries &root, DataEntries &data);

    // The file access of the flows; none stands for the platform's own dialogs, which the window
    // side provides (a test puts its own here).
    Entry<std::shared_ptr<BackupFiles>> backupFilesProvider;
    // Over the session's database and the key store, describing this computer, with the
    // program's version.
    Entry<std::shared_ptr<BackupMaker>> backupMakerProvider;
    // When the last backup was saved on this device; none before the first.
    Entry<AsyncValue<std::optional<DateTime>>> lastBackupProvider;
};

} // namespace ravlo
