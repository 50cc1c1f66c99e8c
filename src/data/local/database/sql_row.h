#pragma once

#include "data/local/database/sql_value.h"

#include <QAnyStringView>

#include <optional>

namespace SQLite {
class Statement;
}

namespace ravlo {

// The current row of a running query, handed to a row-mapping callback on the database worker.
// Columns are reached by index or by their name in the result. Reading NULL through a non-optional
// accessor throws StorageFailure, as does reading an absent column.
class SqlRow
{
public:
    explicit SqlRow(SQLite::Statement &statement) : m_statement(&statement) {}

    int columnCount() const;
    QString columnName(int index) const;
    int indexOf(QAnyStringView name) const;

    bool isNull(int index) const;
    bool isNull(QAnyStringView name) const { return isNull(indexOf(name)); }
    SqlValue value(int index) const;
    SqlValue value(QAnyStringView name) const { return value(indexOf(name)); }

    QString text(int index) const;
    QString text(QAnyStringView name) const { return text(indexOf(name)); }
    std::optional<QString> optText(int index) const;
    std::optional<QString> optText(QAnyStringView name) const { return optText(indexOf(name)); }

    std::int64_t integer(int index) const;
    std::int64_t integer(QAnyStringView name) const { return integer(indexOf(name)); }
    std::optional<std::int64_t> optInteger(int index) const;
    std::optional<std::int64_t> optInteger(QAnyStringView name) const { return optInteger(indexOf(name)); }

    // Any non-zero value reads as true.
    bool boolean(int index) const { return integer(index) != 0; }
    bool boolean(QAnyStringView name) const { return boolean(indexOf(name)); }

    DateTime dateTime(int index) const { return dateTimeFromSql(text(index)); }
    DateTime dateTime(QAnyStringView name) const { return dateTime(indexOf(name)); }
    std::optional<DateTime> optDateTime(int index) const;
    std::optional<DateTime> optDateTime(QAnyStringView name) const { return optDateTime(indexOf(name)); }

    QByteArray blob(int index) const;
    QByteArray blob(QAnyStringView name) const { return blob(indexOf(name)); }

    // The column's stored bytes without a copy, none for NULL; valid only until the row moves on.
    std::optional<QByteArrayView> bytes(int index) const;

private:
    void requireNotNull(int index) const;

    SQLite::Statement *m_statement;
};

} // namespace ravlo
