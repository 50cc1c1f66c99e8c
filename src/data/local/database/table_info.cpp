/*
 * Derives SQL text and insert rules from table descriptions. createStatement() joins the
 * definition() of each column with the quoted key, and requiredColumns() passes the table's key to
 * each column, because the key decides whether an integer column may be left out.
 */
#include "data/local/database/table_info.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

QString ColumnInfo::fieldName() const
{
    QString out;
    out.reserve(name.size());
    bool upper = false;
    for (const QChar c : name) {
        if (c == u'_') {
            upper = true;
            continue;
        }
        out += upper ? c.toUpper() : c;
        upper = false;
    }
    return out;
}

QString ColumnInfo::definition() const
{
    QString out = u'"' + name + u"\" "_s + sqlType() + (nullable ? u" NULL"_s : u" NOT NULL"_s);
    // The default is pasted in as SQL, so a text default must carry its own quotes.
    if (defaultValue)
        out += u" DEFAULT "_s + *defaultValue;
    if (kind == ColumnKind::boolean)
        out += u" CHECK (\""_s + name + u"\" IN (0, 1))"_s;
    return out;
}

bool ColumnInfo::requiredOnInsert(const QStringList &primaryKey) const
{
    if (nullable || defaultValue)
        return false;
    // SQLite fills a lone INTEGER primary key from the rowid. In a key of two columns it does not,
    // so an integer part must be given.
    const bool rowIdAlias = kind == ColumnKind::integer && primaryKey.size() == 1 && primaryKey.front() == name;
    return !rowIdAlias;
}

QStringList TableInfo::columnNames() const
{
    QStringList out;
    for (const ColumnInfo &c : columns)
        out << c.name;
    return out;
}

const ColumnInfo *TableInfo::column(QStringView columnName) const
{
    // The match is case-sensitive, and the returned pointer is good only while the column list
    // stays unchanged.
    for (const ColumnInfo &c : columns) {
        if (c.name == columnName)
            return &c;
    }
    return nullptr;
}

QString TableInfo::createStatement() const
{
    QStringList parts;
    for (const ColumnInfo &c : columns)
        parts << c.definition();
    QStringList key;
    for (const QString &k : primaryKey)
        key << u'"' + k + u'"';
    return u"CREATE TABLE IF NOT EXISTS \""_s + name + u"\" ("_s + parts.join(u", "_s) + u", PRIMARY KEY ("_s
           + key.join(u", "_s) + u"));"_s;
}

QStringList TableInfo::requiredColumns() const
{
    QStringList out;
    for (const ColumnInfo &c : columns) {
        if (c.requiredOnInsert(primaryKey))
            out << c.name;
    }
    return out;
}

} // namespace ravlo
