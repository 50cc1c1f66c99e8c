/*
 * Opens a session by clearing backup leftovers, then creating the database and reading its
 * settings.
 */
#include "presentation/app/host/app_session.h"

#include "data/backup/backup_leftovers.h"
#include "data/repositories/settings_repository_impl.h"

namespace ravlo {

QCoro::Task<AppSession> AppSession::open(QString databaseFile)
{
    // Must stay first, while databaseFile still holds its value; the next line moves it away.
    removeBackupLeftovers(databaseFile);
    auto database = std::make_shared<AppDatabase>(std::move(databaseFile));
    SettingsRepositoryImpl settings(*database);
    auto loaded = co_await settings.loadSettings();
    co_return AppSession{std::move(database), std::move(loaded)};
}

} // namespace ravlo
