/*
 * Turns the current row of a SQLite statement into Qt and standard types. Each read by index
 * passes through checkIndex, directly or by way of isNull, before it touches the column, so a
 * wrong index ends as a StorageFailure. The strict readers then refuse NULL through
 * requireNotNull, while the optional ones answer it with an empty optional.
 */
#include "data/local/database/sql_row.h"

#include "core/errors/failure.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

void checkIndex(const SQLite::Statement &s, int index)
{
    if (index < 0 || index >= s.getColumnCount())
        throw StorageFailure(u"A query result has no column "_s + QString::number(index));
}

} // namespace

int SqlRow::columnCount() const
{
    return m_statement->getColumnCount();
}

QString SqlRow::columnName(int index) const
{
    checkIndex(*m_statement, index);
    return QString::fromUtf8(m_statement->getColumnName(index));
}

int SqlRow::indexOf(QAnyStringView name) const
{
    // The UTF-8 copy is a named local because the lookup takes a bare pointer, which must stay
    // valid through the call and into the error text.
    const QByteArray utf8 = name.toString().toUtf8();
    try {
        return m_statement->getColumnIndex(utf8.constData());
    } catch (const SQLite::Exception &) {
        throw StorageFailure(u"A query result has no column named "_s + QString::fromUtf8(utf8));
    }
}

bool SqlRow::isNull(int index) const
{
    checkIndex(*m_statement, index);
    return m_statement->isColumnNull(index);
}

void SqlRow::requireNotNull(int index) const
{
    if (isNull(index))
        throw StorageFailure(u"The column "_s + columnName(index) + u" is NULL where a value is required"_s);
}

SqlValue SqlRow::value(int index) const
{
    checkIndex(*m_statement, index);
    const SQLite::Column c = m_statement->getColumn(index);
    // A REAL has no case of its own and falls to the default, so a stored 1.5 comes back as the
    // text "1.5".
    switch (c.getType()) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return SqlValue(std::int64_t(c.getInt64()));
    case SQLITE_BLOB:
        return SqlValue(QByteArray(static_cast<const char *>(c.getBlob()), c.getBytes()));
    default:
        return SqlValue(QString::fromUtf8(c.getText(), c.getBytes()));
    }
}

QString SqlRow::text(int index) const
{
    requireNotNull(index);
    const SQLite::Column c = m_statement->getColumn(index);
    // Asking for the text may convert the stored value, so it comes first and the byte count then
    // belongs to the converted UTF-8.
    const char *data = c.getText();
    return QString::fromUtf8(data, c.getBytes());
}

std::optional<QString> SqlRow::optText(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return text(index);
}

std::int64_t SqlRow::integer(int index) const
{
    requireNotNull(index);
    // SQLite converts here rather than fails: a text that is no number reads as 0.
    return m_statement->getColumn(index).getInt64();
}

std::optional<std::int64_t> SqlRow::optInteger(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return integer(index);
}

std::optional<DateTime> SqlRow::optDateTime(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return dateTime(index);
}

QByteArray SqlRow::blob(int index) const
{
    requireNotNull(index);
    const SQLite::Column c = m_statement->getColumn(index);
    return QByteArray(static_cast<const char *>(c.getBlob()), c.getBytes());
}

std::optional<QByteArrayView> SqlRow::bytes(int index) const
{
    if (isNull(index))
        return std::nullopt;
    // A zero-length blob gives an empty view, which stays distinct from the empty optional of a
    // NULL.
    const SQLite::Column c = m_statement->getColumn(index);
    return QByteArrayView(static_cast<const char *>(c.getBlob()), c.getBytes());
}

} // namespace ravlo
