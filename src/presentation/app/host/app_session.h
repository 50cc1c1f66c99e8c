#pragma once

#include "data/local/database/app_database.h"
#include "domain/entities/settings.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace ravlo {

// The opened database and the settings read from it when it was opened.
struct AppSession
{
    std::shared_ptr<AppDatabase> database;
    AppSettings settings;

    // Opens the database of that file (the application's own by default) and loads the settings;
    // nothing readable stored gives the default settings.
    static QCoro::Task<AppSession> open(QString databaseFile = appDatabaseFile());
};

} // namespace ravlo
