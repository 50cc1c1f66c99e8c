#pragma once

#include "data/local/database/sql_value.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace ravlo {

enum class ColumnKind { text, integer, boolean, dateTime };

// One column of a table as the schema declares it.
struct ColumnInfo
{
    QString name;                         // SQL name, snake case
    ColumnKind kind = ColumnKind::text;
    bool nullable = false;
    std::optional<QString> defaultValue;  // an SQL literal ('' , 0, 'EA')

    QString sqlType() const { return kind == ColumnKind::integer || kind == ColumnKind::boolean ? QStringLiteral("INTEGER") : QStringLiteral("TEXT"); }
    // The name in lower camel case (record_key gives recordKey).
    QString fieldName() const;
    // The definition used by CREATE TABLE and ADD COLUMN: "name" TYPE NOT NULL DEFAULT x CHECK (...).
    QString definition() const;
    // Not null and without a default, so an insert must give it; an INTEGER primary key of its
    // own is filled by SQLite and is not required.
    bool requiredOnInsert(const QStringList &primaryKey) const;
};

// A table of the application database: its SQL name, columns in declared order and primary key.
struct TableInfo
{
    QString name;
    QList<ColumnInfo> columns;
    QStringList primaryKey;

    QStringList columnNames() const;
    const ColumnInfo *column(QStringView columnName) const;
    // CREATE TABLE IF NOT EXISTS "name" (...columns..., PRIMARY KEY (...));
    QString createStatement() const;
    // The columns an insert must give.
    QStringList requiredColumns() const;
};

// The given columns of one row, for inserts, upserts and partial updates; column names are
// checked against the table before any SQL is built.
using RowValues = QList<QPair<QString, SqlValue>>;

} // namespace ravlo
