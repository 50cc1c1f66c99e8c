#pragma once

#include "core/utils/date_time.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringBuilder>

#include <concepts>
#include <cstdint>
#include <optional>
#include <variant>

namespace ravlo {

// One value bound to a positional parameter ("?") of a statement, or read from a result column:
// NULL, an integer, a text or a blob. Booleans are stored as 1 or 0 and date-times as text.
class SqlValue
{
public:
    using Storage = std::variant<std::monostate, std::int64_t, QString, QByteArray>;

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(std::nullopt_t) {}
    template<std::integral I>
    SqlValue(I value)
    {
        if constexpr (std::is_same_v<I, bool>)
            m_storage = std::int64_t(value ? 1 : 0);
        else
            m_storage = static_cast<std::int64_t>(value);
    }
    SqlValue(QString text) : m_storage(std::move(text)) {}
    SqlValue(const char16_t *text) : m_storage(QString::fromUtf16(text)) {}
    template<typename A, typename B>
    SqlValue(const QStringBuilder<A, B> &text) : m_storage(QString(text))
    {
    }
    SqlValue(QByteArray blob) : m_storage(std::move(blob)) {}
    // Throws StorageFailure for a local time whose offset is not a whole number of minutes.
    SqlValue(const DateTime &value);
    template<typename T>
    SqlValue(const std::optional<T> &value)
    {
        if (value)
            *this = SqlValue(*value);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_storage); }
    const Storage &storage() const { return m_storage; }
    // A short text form for messages and test output.
    QString toString() const;

    friend bool operator==(const SqlValue &, const SqlValue &) = default;

private:
    Storage m_storage;
};

using SqlArgs = QList<SqlValue>;

// The stored text of a date-time: a UTC value as 2024-01-31T09:05:00.000Z, a local value as its
// wall-clock time followed by its UTC offset (2024-01-31T11:05:00.000 +02:00). Throws
// StorageFailure when the offset is not a whole number of minutes.
QString dateTimeToSql(const DateTime &value);
// Reads the stored text back in the zone it was written in: a text ending in an offset is a local
// time; any other text is UTC. Throws StorageFailure when the text is no date-time.
DateTime dateTimeFromSql(QStringView text);

} // namespace ravlo
