/*
 * Clears the restorer's leftovers first, then the maker's stale copies in the folder that holds
 * the database file.
 */
#include "data/backup/backup_leftovers.h"

#include "data/backup/backup_maker.h"
#include "data/backup/backup_restorer.h"

#include <QFileInfo>

namespace ravlo {

void removeBackupLeftovers(const QString &databaseFile)
{
    BackupRestorer::removeLeftovers(databaseFile);
    BackupMaker::removeStaleCopies(QFileInfo(databaseFile).absolutePath());
}

} // namespace ravlo
