#pragma once

#include "data/local/database/sql_session.h"

#include <QList>
#include <QPair>
#include <QString>

namespace ravlo::schema {

inline constexpr int version = 11;

// The change-capture triggers as (name, CREATE statement), in the order they are built.
const QList<QPair<QString, QString>> &syncTriggers();

// Brings the connection's file to the current version: creates a new file, upgrades an older one
// step by step and rebuilds the triggers, all in one transaction. A file of a newer version is
// refused with StorageFailure and left untouched.
void migrate(SqlSession &session);

// The parts of a migration, for tests.
void createAll(SqlSession &session);
void upgradeFrom(SqlSession &session, int from);
void rebuildSyncTriggers(SqlSession &session);
void addColumnOnce(SqlSession &session, const TableInfo &table, const QString &column);

} // namespace ravlo::schema
