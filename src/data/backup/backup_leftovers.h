#pragma once

#include <QString>

namespace ravlo {

// Removes what a backup or a restore killed midway leaves beside the database file: the maker's
// copies and the restore's files, with their journals and super-journals. For start-up, while this
// program holds the data folder's lock and before it opens the database.
void removeBackupLeftovers(const QString &databaseFile);

} // namespace ravlo
