/*
 * Moves records between the cloud's JSON and the rows of the local tables. One table-driven
 * adapter does the work for seven collections, steered by a TableShape that says which columns
 * travel, which have defaults and which an update leaves alone; drafts and receipts override a few
 * of its hooks, and the settings have an adapter of their own over a single JSON value. A write
 * decodes the record, turns it into a row, tries an insert and falls back to an update, then
 * reports the values through `written`. Receipts gather the devices they touched there, so
 * `finish` has to run after the writes to bring the device counters up to date.
 */
#include "data/sync/sync_adapter.h"

#include "data/sync/record_fields.h"

#include "core/errors/failure.h"
#include "core/json/eta_date_time.h"
#include "core/json/outside_json.h"
#include "core/utils/clock.h"
#include "data/local/database/app_database.h"
#include "domain/entities/shared_settings.h"

#include <QHash>

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Json = nlohmann::ordered_json;

// Compact, with non-ASCII text left as it is. Invalid UTF-8 is replaced by U+FFFD; with the
// library's default handler it would throw and the row could not be read at all.
QString syncDump(const Json &json)
{
    return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The record's object; anything else cannot be written.
Json decodeRecord(const QString &data)
{
    // The parser gets a view into these bytes, so they need a name that lives until it returns.
    const QByteArray bytes = data.toUtf8();
    auto json = parseOutsideJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // Catches both text that does not parse and valid JSON of another kind, such as an array or a
    // bare number.
    if (!json || !json->is_object())
        throw InvalidInputFailure(u"The cloud record is not a JSON object"_s);
    return std::move(*json);
}

// ISO 8601 text in UTC to the millisecond (microseconds when present); absent stays absent.
Json timeJson(const std::optional<DateTime> &time)
{
    return time ? Json(time->toUtc().toIso8601().toStdString()) : Json(nullptr);
}

// More lenient than the other field readers: a missing member, a null or a value that is not text
// gives none instead of an error. `rowFrom` then treats the time as missing and may put "now" in
// its place.
std::optional<DateTime> parseTime(const RecordFields::Field *value)
{
    if (!value || value->kind != RecordFields::Kind::text)
        return std::nullopt;
    return parseIso8601DateTime(value->text);
}

// Being noreturn, it lets `integerField` end in a call to it without a return value.
[[noreturn]] void wrongKind(const QString &name)
{
    throw InvalidInputFailure(u"The cloud record's \""_s + name + u"\" has a value of the wrong kind"_s);
}

// A missing member and a null both come back as none, so the caller's defaults cover the two
// alike; any other kind that is not text rejects the whole record.
std::optional<QString> textField(const RecordFields::Field *value, const QString &name)
{
    if (!value || value->kind == RecordFields::Kind::null)
        return std::nullopt;
    if (value->kind != RecordFields::Kind::text)
        wrongKind(name);
    return value->text;
}

std::optional<std::int64_t> integerField(const RecordFields::Field *value, const QString &name)
{
    if (!value || value->kind == RecordFields::Kind::null)
        return std::nullopt;
    if (value->kind == RecordFields::Kind::integer)
        return value->integer;
    // A number written with a fraction is cut toward zero, so 12.0 and 12.9 both give 12 and -3.7
    // gives -3. The bound of 9.0e18 lies below 2^63 (about 9.22e18): past that range the
    // conversion to int64 would be undefined, as it would be for NaN or an infinity.
    if (value->kind == RecordFields::Kind::real) {
        const double number = value->real;
        if (!std::isfinite(number) || std::abs(number) > 9.0e18)
            wrongKind(name);
        return std::int64_t(number);
    }
    wrongKind(name);
}

std::optional<bool> booleanField(const RecordFields::Field *value, const QString &name)
{
    if (!value || value->kind == RecordFields::Kind::null)
        return std::nullopt;
    if (value->kind != RecordFields::Kind::boolean)
        wrongKind(name);
    return value->flag;
}

QString syncColumnList(const QStringList &columns)
{
    // Quoted and separated by commas: the columns id and env give "id", "env". The order is kept,
    // since readers of the result go by position.
    QString list;
    for (const QString &c : columns)
        list += (list.isEmpty() ? u""_s : u", "_s) + u'"' + c + u'"';
    return list;
}

// How one table travels. Columns not named in `local` travel under their camel-case names.
struct TableShape
{
    // `makeSyncAdapters` fills these members by position, so moving or inserting one shifts the
    // meaning of each initialiser there.
    CloudCollection collection;
    // Not owned. The adapter keeps pointers to this table's columns, so the description has to
    // outlive it.
    const TableInfo *table;
    QString keyColumn;
    bool scoped = true;                     // the env column is the scope
    QStringList local;                      // columns that never travel
    QStringList changedAtColumns;           // all(): the newest of these
    // By column name, not by record key, as are the other column lists here; `presenceKey` alone
    // is a camel-case record key.
    QHash<QString, SqlValue> defaults;      // when the record lacks the key or holds null
    QString createdFallback;                // the column created_at falls back to
    QStringList keptOnUpdate;               // columns an update leaves alone
    QStringList onlyWhenPresent;            // written only when the record has the key
    QString presenceKey;                    // the record key that decides onlyWhenPresent
    // These columns have to be in `local` too: a travelling one would be listed twice in the
    // insert.
    QHash<QString, SqlValue> newRowValues;  // local columns a new row gets
};

// A stored time as Unix milliseconds. Times are stored as "2024-01-31T09:05:00.000Z" (microseconds
// when present); those are read by hand, since a start-over reads one or more per local row and the
// general reader matches a pattern. Any other form goes through that reader.
std::optional<std::int64_t> storedMillis(const SqlRow &r, int index)
{
    const auto bytes = r.bytes(index);
    // A null time gives none, which `all` passes over.
    if (!bytes)
        return std::nullopt;
    const QByteArrayView t = *bytes;
    // Reads `count` digits from `from`, or gives -1 when one of them is not a digit. No field here
    // is longer than six digits, so an int is wide enough.
    const auto digits = [&t](qsizetype from, qsizetype count) -> int {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char c = t[i];
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    // The length tells the two forms apart and is tested first, which keeps the fixed positions
    // inside the text: 24 characters with three fraction digits, 27 with six.
    if ((t.size() == 24 || t.size() == 27) && t[4] == '-' && t[7] == '-' && t[10] == 'T' && t[13] == ':'
        && t[16] == ':' && t[19] == '.' && t.back() == 'Z') {
        // The fraction runs from position 20 up to the final Z: 24 - 21 = 3 digits or 27 - 21 = 6.
        // It is passed on as microseconds, so ".250Z" reads as 250 and becomes 250000, while
        // ".250000Z" already is 250000.
        const int fraction = digits(20, t.size() - 21);
        const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
        const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
        if (fraction >= 0 && year >= 0 && month >= 0 && day >= 0 && hour >= 0 && minute >= 0 && second >= 0)
            return DateTime::utc(year, month, day, hour, minute, second, t.size() == 24 ? fraction * 1000 : fraction)
                .millisSinceEpoch();
    }
    // Also reached when the length and separators fit but a field holds something other than
    // digits.
    return r.dateTime(index).millisSinceEpoch();
}

// Serves any table a TableShape can describe. The constructor works out the columns and the fixed
// statements once; inserts and updates are built on first use and cached by the set of columns a
// row has. Subclasses step in through `decorate` on reading and `storedRow`, `adjustUpdate` and
// `written` on writing.
class TableAdapter : public SyncAdapter
{
public:
    TableAdapter(TableShape shape, const Clock &clock) : m_shape(std::move(shape)), m_clock(&clock)
    {
        // The env column is left out even where the table is not scoped: it reaches the caller as
        // the scope, not inside the record.
        for (const ColumnInfo &c : m_shape.table->columns) {
            if (c.name != u"env" && !m_shape.local.contains(c.name))
                m_travelling.append(&c);
        }
        QStringList names;
        // The key is selected, so it appears in records that are read, but it gets no Column: when
        // writing, the key comes from the caller's argument and not from the record. The order of
        // `names` is that of `m_travelling`, which `toJson` relies on.
        for (const ColumnInfo *c : m_travelling) {
            names.append(c->name);
            if (c->name == m_shape.keyColumn)
                continue;
            m_columns.push_back(Column{c, c->fieldName(), m_shape.onlyWhenPresent.contains(c->name),
                                       c->name == u"created_at", m_shape.defaults.value(c->name),
                                       m_shape.defaults.contains(c->name)});
        }
        // Kept as an index so that `rowFrom` can compare numbers per column. It stays -1 when the
        // shape names no fallback or names a column that does not travel.
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i].info->name == m_shape.createdFallback && !m_columns[i].createdAt)
                m_createdFallback = int(i);
        }
        m_hasCreatedAt = m_shape.table->column(u"created_at") != nullptr;
        // The limit guards the fixed array and the column bits in `rowFrom`, so it is enforced
        // here, before a record can be written.
        if (m_columns.size() > kMaxColumns)
            throw StorageFailure(u"The table "_s + m_shape.table->name + u" has too many columns to synchronise"_s);
        m_presenceField = m_shape.presenceKey;
        // Listed once: walking a hash visits all its buckets, and every new row walks these.
        for (auto it = m_shape.newRowValues.begin(); it != m_shape.newRowValues.end(); ++it)
            m_newRowValues.append({it.key(), it.value()});
        m_selectSql = u"SELECT "_s + syncColumnList(names) + u" FROM \""_s + m_shape.table->name + u"\" WHERE "_s
                      + whereKey();
        m_existsSql = u"SELECT 1 FROM \""_s + m_shape.table->name + u"\" WHERE "_s + whereKey();
        m_deleteSql = u"DELETE FROM \""_s + m_shape.table->name + u"\" WHERE "_s + whereKey();
    }

    CloudCollection collection() const override { return m_shape.collection; }

    QList<Entry> all(SqlSession &s) const override
    {
        QStringList times;
        for (const QString &c : m_shape.changedAtColumns)
            times.append(u'"' + c + u'"');
        // A table without environments selects an empty text as its scope, so the columns sit at
        // the same places either way: scope 0, key 1, times from 2 on.
        const QString sql = u"SELECT "_s + (m_shape.scoped ? u"env"_s : u"''"_s) + u", \""_s + m_shape.keyColumn
                            + u"\", "_s + times.join(u", "_s) + u" FROM \""_s + m_shape.table->name + u'"';
        const int count = int(times.size());
        return s.select(sql, {}, [count](const SqlRow &r) {
            // Starts at 0, so a row whose times are all null reports 0. With submitted_at at 1000
            // and last_checked_at null, the entry reports 1000.
            std::int64_t newest = 0;
            for (int i = 0; i < count; ++i) {
                if (const auto t = storedMillis(r, 2 + i))
                    newest = std::max(newest, *t);
            }
            return Entry{r.text(0), r.text(1), newest};
        });
    }

    std::optional<QString> read(SqlSession &s, const QString &scope, const QString &key) const override
    {
        const auto json = s.selectOne(m_selectSql, keyArgs(scope, key), [this](const SqlRow &r) { return toJson(r); });
        if (!json)
            return std::nullopt;
        // The adapter's own keys are added after the row has been read, so they appear in the
        // record without being stored.
        return syncDump(decorate(*json));
    }

    void write(SqlSession &s, const QString &scope, const QString &key, const std::optional<QString> &data) override
    {
        // Returns before `written`, so a deletion is not reported to the adapter. Deleting a row
        // that does not exist changes nothing.
        if (!data) {
            s.execute(m_deleteSql, keyArgs(scope, key));
            return;
        }
        // Decoding and checking come before the first statement: both calls throw on a record that
        // cannot be taken, and the table must be untouched then.
        const RecordFields record = RecordFields::read(*data);
        Row row = rowFrom(record, scope, key);
        // A reference into `m_insertSql`. It holds only as long as nothing is added to that hash,
        // which is so for the rest of this call.
        const InsertSql &insert = insertSql(row);
        SqlArgs args;
        args.reserve(row.values.size() + m_newRowValues.size());
        // The order has to match the names in `insertSql`: the row's values first, then the
        // new-row values.
        for (const auto &[column, value] : row.values)
            args.append(value);
        for (const auto &[column, value] : m_newRowValues)
            args.append(value);
        // Pulled records are mostly new: such a row is inserted without looking for it first. The
        // insert does nothing when the key is taken, and then the row is looked for as before.
        bool inserted = insert.missing.isEmpty() && s.execute(insert.ifNew, args) > 0;
        // Reached without an insert either because the key is taken or because a required column
        // is missing. The second is no error yet: a record lacking a required column can still
        // update a row that exists, so the row is looked for before anything is thrown.
        std::optional<Json> stored;
        if (!inserted) {
            stored = storedRow(s, scope, key);
            if (!stored) {
                if (!insert.missing.isEmpty())
                    throw StorageFailure(u"An insert into "_s + m_shape.table->name
                                         + u" lacks the required column "_s + insert.missing);
                // The key is held where this adapter does not look (another environment): such a
                // record cannot be written here, like any other unwritable record.
                if (s.selectInteger(u"SELECT COUNT(*) FROM \""_s + m_shape.table->name + u"\" WHERE \""_s
                                        + m_shape.keyColumn + u"\" = ?"_s,
                                    {key})
                        .value_or(0)
                    > 0)
                    throw InvalidInputFailure(u"Its id belongs to a row of another environment"_s);
                // Without the conflict clause a taken key makes the statement fail, so the write
                // cannot end quietly with no row stored.
                s.execute(insert.plain, args);
                inserted = true;
            }
        }
        if (inserted) {
            // Added so that `written` sees the row as it was inserted, local columns included.
            row.values.append(m_newRowValues);
        } else {
            // May replace values but must not add, remove or reorder them: the bits below count
            // positions in this list, and the cached update text assumes the order that follows
            // from the row's columns.
            adjustUpdate(*stored, row.values);
            SqlArgs args;
            std::uint64_t changed = 0;
            for (qsizetype i = 0; i < row.values.size(); ++i) {
                if (!updates(row.values[i].first))
                    continue;
                // Bit i is the place in `row.values`, not the column bit of `Row::columns`.
                // Arguments are added in the same pass, so they line up with the SET list that
                // `updateSql` builds from these bits.
                changed |= std::uint64_t(1) << i;
                args.append(row.values[i].second);
            }
            // When every value belongs to a key or kept column there is nothing to set, and an
            // UPDATE with an empty SET list would not be valid SQL.
            if (changed) {
                // The key arguments come last because the WHERE clause follows the SET list.
                args.append(keyArgs(scope, key));
                s.execute(updateSql(row, changed), args);
            }
        }
        // Runs after inserts and updates alike, with the values as `adjustUpdate` left them.
        written(scope, row.values);
    }

protected:
    // The row's record JSON before any adapter's own keys.
    Json toJson(const SqlRow &r) const
    {
        Json json = Json::object();
        for (int i = 0; i < m_travelling.size(); ++i) {
            // Result column i is `m_travelling[i]`, since the SELECT was built from that list in
            // that order.
            const ColumnInfo &c = *m_travelling[i];
            const std::string name = c.fieldName().toStdString();
            if (r.isNull(i)) {
                // A null is written out, not dropped. For the reader of the record, a key with
                // null differs from an absent key: the first satisfies `presenceKey`, the second
                // does not.
                json[name] = nullptr;
                continue;
            }
            switch (c.kind) {
            case ColumnKind::text:
                json[name] = r.text(i).toStdString();
                break;
            case ColumnKind::integer:
                json[name] = r.integer(i);
                break;
            case ColumnKind::boolean:
                json[name] = r.boolean(i);
                break;
            case ColumnKind::dateTime:
                json[name] = timeJson(r.dateTime(i));
                break;
            }
        }
        return json;
    }

    // Called from `read` alone; the default adds nothing.
    virtual Json decorate(Json json) const { return json; }
    // What an update needs to know of the stored row (an empty object by default); none when the
    // row does not exist.
    virtual std::optional<Json> storedRow(SqlSession &s, const QString &scope, const QString &key) const
    {
        // The default `adjustUpdate` looks at no stored value, so knowing that the row exists is
        // enough.
        const auto found = s.selectInteger(m_existsSql, keyArgs(scope, key));
        return found ? std::optional<Json>(Json::object()) : std::nullopt;
    }
    // Lets an adapter keep stored values over incoming ones before an update.
    virtual void adjustUpdate(const Json &, RowValues &) const {}
    virtual void written(const QString &, const RowValues &) {}

    // Gives a null value when the row does not have the column.
    static SqlValue valueOf(const RowValues &values, QStringView column)
    {
        for (const auto &[name, value] : values) {
            if (name == column)
                return value;
        }
        return {};
    }

    const TableShape m_shape;

    QString whereKey() const
    {
        // Gives "id" = ? AND env = ? for a scoped table and "id" = ? otherwise. `keyArgs` supplies
        // the arguments in this order, so the two change together.
        return u'"' + m_shape.keyColumn + (m_shape.scoped ? u"\" = ? AND env = ?"_s : u"\" = ?"_s);
    }
    SqlArgs keyArgs(const QString &scope, const QString &key) const
    {
        return m_shape.scoped ? SqlArgs{key, scope} : SqlArgs{key};
    }

private:
    // A travelling column other than the key, with what writing it needs worked out once.
    struct Column
    {
        const ColumnInfo *info;
        QString name; // the record key
        bool onlyWhenPresent;
        bool createdAt;
        // Null when the shape has no default; `hasFallback` tells whether there is one.
        SqlValue fallback;
        bool hasFallback;
    };

    // The values of a row and which of them it has: bit 0 the key, bit 1 the scope, then one bit
    // per column, then created_at. Rows with the same columns share one statement.
    struct Row
    {
        // In a fixed order: key, env if scoped, the columns as in `m_columns`, created_at last. So
        // rows with equal `columns` have the same names at the same places, which is what lets
        // them share statements.
        RowValues values;
        std::uint64_t columns = 0;
    };

    static constexpr int kFirstColumnBit = 2;
    // Column bits run from 2 to 30 at the limit and created_at then takes 2 + 29 = 31. A row has
    // at most 32 values, so both this mask and the position mask in `write` fit in 64 bits.
    static constexpr std::size_t kMaxColumns = 29;

    // Depends on the column's name alone, never on its value; the update cache relies on that.
    bool updates(const QString &column) const
    {
        return !m_shape.keptOnUpdate.contains(column) && !m_shape.table->primaryKey.contains(column);
    }

    // Builds the row in three steps: match members to columns, convert each with its fallbacks,
    // then add created_at. Members without a column are ignored, including the key, whose value
    // comes from the argument.
    Row rowFrom(const RecordFields &record, const QString &scope, const QString &key) const
    {
        // The member of each column. Records list their members in column order, so the search
        // for a name starts after the column found last; a repeated name ends with its last value.
        std::array<const RecordFields::Field *, kMaxColumns> members{};
        const std::size_t count = m_columns.size();
        // Without a presence key the conditional columns count as present from the start.
        bool present = m_presenceField.isEmpty();
        std::size_t next = 0;
        for (const RecordFields::Field &field : record.fields()) {
            if (!present && field.name == m_presenceField)
                present = true;
            for (std::size_t k = 0; k < count; ++k) {
                // Wraps around once. With 5 columns and `next` at 2 the places tried are 2, 3, 4,
                // 0, 1; after a match in the last column `next` is 5 and the search starts again
                // at 0. Members in another order are therefore still found, just more slowly.
                const std::size_t i = next + k < count ? next + k : next + k - count;
                if (m_columns[i].name == field.name) {
                    members[i] = &field;
                    next = i + 1;
                    break;
                }
            }
        }
        // Read from the clock at most once, so that all missing times of one row get the same
        // value.
        std::optional<DateTime> now;
        Row row;
        row.values.reserve(qsizetype(count) + 3);
        row.values.append({m_shape.keyColumn, key});
        row.columns |= 1;
        if (m_shape.scoped) {
            row.values.append({u"env"_s, scope});
            row.columns |= 2;
        }
        // Both are held back until the loop ends, because the column created_at falls back to may
        // come after it.
        std::optional<DateTime> createdAt;
        SqlValue createdFallback;
        for (std::size_t i = 0; i < count; ++i) {
            const Column &c = m_columns[i];
            // Skipped before any default is looked at: an update leaves the stored value alone,
            // and an insert does not name the column.
            if (c.onlyWhenPresent && !present)
                continue;
            const RecordFields::Field *member = members[i];
            SqlValue value;
            switch (c.info->kind) {
            case ColumnKind::text:
                value = textField(member, c.name);
                break;
            case ColumnKind::integer:
                value = integerField(member, c.name);
                break;
            case ColumnKind::boolean:
                value = booleanField(member, c.name);
                break;
            case ColumnKind::dateTime: {
                const auto time = parseTime(member);
                if (c.createdAt) {
                    createdAt = time;
                    // Continues with the next column, not just past the switch, so created_at is
                    // not added here as well.
                    continue;
                }
                if (time) {
                    // Only a required time falls back to "now"; a nullable one stays null.
                    value = *time;
                } else if (!c.info->nullable) {
                    if (!now)
                        now = m_clock->nowUtc();
                    value = *now;
                }
                // Taken after "now" was filled in: when a required updated_at is missing,
                // created_at gets that same moment.
                if (int(i) == m_createdFallback)
                    createdFallback = value;
                break;
            }
            }
            // The shape's default comes first, even for a nullable column: a receipt whose
            // currency is null is stored with "EGP". Required text without a default becomes empty
            // text.
            if (value.isNull()) {
                if (c.hasFallback)
                    value = c.fallback;
                else if (!c.info->nullable && c.info->kind == ColumnKind::text)
                    value = QString();
            }
            // A required number or boolean with neither a value nor a default is left out. An
            // update then keeps what is stored, while `insertSql` names the column as missing.
            if (!value.isNull() || c.info->nullable) {
                row.values.append({c.info->name, std::move(value)});
                row.columns |= std::uint64_t(1) << (kFirstColumnBit + i);
            }
        }
        // The bit is set whether or not a time was found, because the column is in the row either
        // way. With 10 columns it is bit 2 + 10 = 12, the one after the last column's.
        if (m_hasCreatedAt) {
            row.values.append({u"created_at"_s, createdAt ? SqlValue(*createdAt) : std::move(createdFallback)});
            row.columns |= std::uint64_t(1) << (kFirstColumnBit + count);
        }
        return row;
    }

    // The inserts of the row's columns and the new-row values.
    struct InsertSql
    {
        QString plain;  // INSERT INTO "table" ("a", "b") VALUES (?, ?)
        QString ifNew;  // the same, doing nothing when the primary key is taken
        QString missing; // the first required column the row lacks; empty when it has them all
    };

    // The cache key is the row's column set alone. The new-row columns are the same for each row
    // of this adapter, so they need no part in it.
    const InsertSql &insertSql(const Row &row)
    {
        if (const auto it = m_insertSql.constFind(row.columns); it != m_insertSql.cend())
            return *it;
        QStringList names, marks, key;
        for (const auto &[column, value] : row.values)
            names << u'"' + column + u'"';
        for (const auto &[column, value] : m_newRowValues)
            names << u'"' + column + u'"';
        InsertSql sql;
        for (const QString &required : m_shape.table->requiredColumns()) {
            // Compared in quoted form, since `names` already holds the quotes.
            if (!names.contains(u'"' + required + u'"')) {
                sql.missing = required;
                break;
            }
        }
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << u"?"_s;
        for (const QString &column : m_shape.table->primaryKey)
            key << u'"' + column + u'"';
        sql.plain = u"INSERT INTO \""_s + m_shape.table->name + u"\" ("_s + names.join(u", "_s) + u") VALUES ("_s
                    + marks.join(u", "_s) + u")"_s;
        // Names the primary key as the conflict target, so breaking another constraint still
        // raises an error instead of passing as "row exists".
        sql.ifNew = sql.plain + u" ON CONFLICT ("_s + key.join(u", "_s) + u") DO NOTHING"_s;
        return *m_insertSql.insert(row.columns, sql);
    }

    // UPDATE "table" SET "a" = ?, ... WHERE key for the values of the row an update changes, which
    // follow from the row's columns.
    const QString &updateSql(const Row &row, std::uint64_t changed)
    {
        // `changed` is not part of the cache key. It follows from the row's columns, as their
        // order is fixed and `updates` goes by name, so a hit has the same SET list.
        if (const auto it = m_updateSql.constFind(row.columns); it != m_updateSql.cend())
            return *it;
        QStringList sets;
        for (qsizetype i = 0; i < row.values.size(); ++i) {
            // For the values id, env, status with only the third changing, `changed` is 4 and the
            // list is "status" = ?.
            if (changed & (std::uint64_t(1) << i))
                sets << u'"' + row.values[i].first + u"\" = ?"_s;
        }
        return *m_updateSql.insert(row.columns, u"UPDATE \""_s + m_shape.table->name + u"\" SET "_s + sets.join(u", "_s)
                                              + u" WHERE "_s + whereKey());
    }

    // Not owned; the clock has to outlive the adapter.
    const Clock *m_clock;
    QList<const ColumnInfo *> m_travelling;
    std::vector<Column> m_columns;
    int m_createdFallback = -1;
    bool m_hasCreatedAt = false;
    QString m_presenceField;
    RowValues m_newRowValues;
    QString m_selectSql;
    QString m_existsSql;
    QString m_deleteSql;
    QHash<std::uint64_t, InsertSql> m_insertSql;
    QHash<std::uint64_t, QString> m_updateSql;
};

// Drafts differ from a plain table in two ways: they send a base revision, and a draft being
// submitted names the device that is doing it.
class DraftsAdapter final : public TableAdapter
{
public:
    DraftsAdapter(TableShape shape, const Clock &clock, QString deviceId)
        : TableAdapter(std::move(shape), clock), m_deviceId(std::move(deviceId))
    {
    }
    bool sendsBaseRevision() const override { return true; }

private:
    Json decorate(Json json) const override
    {
        // A row without a status compares as null and gets no claim. The key is added to the
        // outgoing record and not to the row.
        if (json.value("status", Json()) == Json("submitting"))
            json["claimedBy"] = m_deviceId.toStdString();
        return json;
    }
    QString m_deviceId;
};

// Receipts are issued documents: a copy from the cloud may bring news of their fate, never a new
// content, and a final status stays final.
class ReceiptsAdapter final : public TableAdapter
{
public:
    using TableAdapter::TableAdapter;

    // Moves each touched device's counter past the receipts now stored, and points it at its
    // newest one.
    void finish(SqlSession &s) override
    {
        // Emptied before the queries, so a later round starts with a clean set even if one of them
        // throws.
        const auto touched = std::exchange(m_touched, {});
        // Has to go together with the set: a device left here would make `written` skip the next
        // receipt of that device, and its counter would not be looked at.
        m_lastTouched.reset();
        for (const auto &[env, serial] : touched) {
            const auto next = s.selectInteger(u"SELECT next_sequence FROM pos_devices WHERE env = ? AND serial = ?"_s,
                                              {env, serial});
            // Receipts can name a device that has no row here; there is no counter to move then.
            if (!next)
                continue;
            // Receipts that refer to an original are passed over here, but the highest sequence
            // below counts them too.
            const auto newest = s.selectOne(
                u"SELECT uuid FROM pos_receipts WHERE env = ? AND pos_serial = ? AND original_uuid IS NULL "
                "ORDER BY date_time_issued DESC, sequence DESC LIMIT 1"_s,
                {env, serial}, [](const SqlRow &r) { return r.text(0); });
            const auto top = s.selectInteger(u"SELECT MAX(sequence) FROM pos_receipts WHERE env = ? AND pos_serial = ?"_s,
                                             {env, serial})
                                 .value_or(0);
            // The counter moves forward only. With next_sequence 8 and a highest stored sequence
            // of 7 nothing is written; with 9 stored it becomes 10.
            if (!newest || top < *next)
                continue;
            s.execute(u"UPDATE pos_devices SET last_uuid = ?, next_sequence = ? WHERE env = ? AND serial = ?"_s,
                      {*newest, top + 1, env, serial});
        }
    }

private:
    static bool isFinal(const std::string &status)
    {
        return status == "valid" || status == "invalid" || status == "cancelled";
    }

    std::optional<Json> storedRow(SqlSession &s, const QString &scope, const QString &key) const override
    {
        // Fetches just the two columns that `adjustUpdate` compares or restores.
        return s.selectOne(u"SELECT status, pos_serial FROM pos_receipts WHERE uuid = ? AND env = ?"_s, {key, scope},
                           [](const SqlRow &r) {
                               return Json{{"status", r.text(0).toStdString()}, {"posSerial", r.text(1).toStdString()}};
                           });
    }

    void adjustUpdate(const Json &stored, RowValues &values) const override
    {
        const std::string status = stored.value("status", std::string());
        for (auto &[column, value] : values) {
            // A stored "valid" survives an incoming "pending" or a missing status, but gives way
            // to "cancelled", which is final as well. While the stored status is not final, the
            // incoming one is taken as it is.
            if (column == u"status" && isFinal(status)) {
                const auto *incoming = std::get_if<QString>(&value.storage());
                if (!incoming || !isFinal(incoming->toStdString()))
                    value = QString::fromStdString(status);
            }
            // A stored receipt keeps its device. Replacing the value here, instead of only leaving
            // the column out of the update, also makes `written` note the device the row really
            // belongs to.
            if (column == u"pos_serial")
                value = QString::fromStdString(stored.value("posSerial", std::string()));
        }
    }

    void written(const QString &scope, const RowValues &values) override
    {
        const auto serial = valueOf(values, u"pos_serial");
        const auto *text = std::get_if<QString>(&serial.storage());
        // A receipt without a device has no counter to bring up to date.
        if (!text)
            return;
        // Pages mostly hold receipts of one device after another: no hashing for the same again.
        std::pair<QString, QString> device{scope, *text};
        if (device == m_lastTouched)
            return;
        m_touched.insert(device);
        m_lastTouched = std::move(device);
    }

    QSet<std::pair<QString, QString>> m_touched;
    std::optional<std::pair<QString, QString>> m_lastTouched; // the pair added last, while in m_touched
};

// The settings are one JSON object in one key_values row, so there is a single record, and the
// scope and key passed in are ignored. Just the shared keys travel; the others stay on this
// device.
class SettingsAdapter final : public SyncAdapter
{
public:
    CloudCollection collection() const override { return CloudCollection::settings; }

    QList<Entry> all(SqlSession &s) const override
    {
        if (!settings(s))
            return {};
        // Nothing records when the settings changed, so the time is given as 0.
        return {Entry{QString(), u"defaults"_s, 0}};
    }

    std::optional<QString> read(SqlSession &s, const QString &, const QString &) const override
    {
        const auto stored = settings(s);
        if (!stored)
            return std::nullopt;
        Json shared = Json::object();
        for (const QString &key : sharedSettingsKeys()) {
            // A shared key that is not set is left out of the record, unlike a null table column,
            // which is sent as null.
            const auto it = stored->find(key.toStdString());
            if (it != stored->end())
                shared[key.toStdString()] = *it;
        }
        return syncDump(shared);
    }

    void write(SqlSession &s, const QString &, const QString &, const std::optional<QString> &data) override
    {
        // A deletion in the cloud leaves the local settings as they are.
        if (!data)
            return;
        const Json record = decodeRecord(*data);
        // Starts from the stored object so that settings outside the shared keys survive the
        // write.
        Json stored = settings(s).value_or(Json::object());
        for (const QString &key : sharedSettingsKeys()) {
            const std::string name = key.toStdString();
            const auto it = record.find(name);
            // The one shared key whose absence means "leave as is". Any other shared key the
            // record lacks is set to null and so removed below.
            if (it == record.end() && key == u"defaultParentCode")
                continue;
            stored[name] = it == record.end() ? Json(nullptr) : *it;
        }
        // Copies what is not null into a new object, so a cleared setting disappears from the
        // stored JSON instead of staying as null.
        Json kept = Json::object();
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            if (!it.value().is_null())
                kept[it.key()] = it.value();
        }
        s.execute(u"INSERT INTO key_values (key, value) VALUES ('app_settings', ?) "
                  "ON CONFLICT (key) DO UPDATE SET value = excluded.value"_s,
                  {syncDump(kept)});
    }

private:
    // Gives none both when nothing is stored and when the stored text is not a JSON object, so
    // `write` starts from an empty object in either case.
    static std::optional<Json> settings(SqlSession &s)
    {
        const auto text = s.selectOne(u"SELECT value FROM key_values WHERE key = 'app_settings'"_s, {},
                                      [](const SqlRow &r) { return r.text(0); });
        if (!text)
            return std::nullopt;
        auto json = parseOutsideJson(text->toStdString());
        if (!json || !json->is_object())
            return std::nullopt;
        return json;
    }
};

} // namespace

// `clock` is kept by pointer in the table adapters, so it must outlive the returned list.
std::vector<std::unique_ptr<SyncAdapter>> makeSyncAdapters(QString deviceId, const Clock &clock)
{
    const auto updatedAt = QStringList{u"updated_at"_s};
    std::vector<std::unique_ptr<SyncAdapter>> adapters;
    // Customers are the one table without a scope: their rows are found by id alone. An update
    // leaves created_at as first stored.
    adapters.push_back(std::make_unique<TableAdapter>(
        TableShape{CloudCollection::customers, &AppDatabase::savedReceivers(), u"id"_s, false, {u"last_used_at"_s},
                  updatedAt, {{u"party_json"_s, u"{}"_s}}, u"updated_at"_s, {u"created_at"_s}, {}, {}, {}},
        clock));
    // The adapter fills claimedBy from the device id, which is moved in here and must not be used
    // further down.
    adapters.push_back(std::make_unique<DraftsAdapter>(
        TableShape{CloudCollection::drafts, &AppDatabase::drafts(), u"id"_s, true,
                  {u"document_version"_s, u"date_time_issued"_s}, updatedAt,
                  {{u"status"_s, u"draft"_s}, {u"payload"_s, u"{}"_s}}, u"updated_at"_s, {}, {}, {}, {}},
        clock, std::move(deviceId)));
    // Submissions have no single change time, so the newer of submission and last check counts.
    // from_cloud stays local and is set to true on rows this adapter inserts; an update does not
    // touch it.
    adapters.push_back(std::make_unique<TableAdapter>(
        TableShape{CloudCollection::submissions, &AppDatabase::submissions(), u"id"_s, true, {u"from_cloud"_s},
                  {u"submitted_at"_s, u"last_checked_at"_s}, {{u"documents_json"_s, u"[]"_s}}, {}, {u"env"_s}, {}, {},
                  {{u"from_cloud"_s, true}}},
        clock));
    // The columns kept on update are the issued content, so a later copy cannot alter them. Status
    // and pos_serial are not among them; `adjustUpdate` decides those.
    adapters.push_back(std::make_unique<ReceiptsAdapter>(
        TableShape{CloudCollection::receipts, &AppDatabase::posReceipts(), u"uuid"_s, true, {u"from_cloud"_s},
                  {u"created_at"_s, u"submitted_at"_s, u"last_checked_at"_s},
                  {{u"sequence"_s, 0}, {u"total_amount"_s, u"0"_s}, {u"currency"_s, u"EGP"_s}, {u"json"_s, u"{}"_s},
                   {u"source"_s, u"issued"_s}, {u"status"_s, u"pending"_s}},
                  u"date_time_issued"_s,
                  {u"env"_s, u"json"_s, u"sequence"_s, u"receipt_number"_s, u"previous_uuid"_s, u"type_code"_s,
                   u"date_time_issued"_s, u"total_amount"_s},
                  {}, {}, {{u"from_cloud"_s, true}}},
        clock));
    adapters.push_back(std::make_unique<TableAdapter>(
        TableShape{CloudCollection::receiptDrafts, &AppDatabase::receiptDrafts(), u"id"_s, true, {}, updatedAt,
                  {{u"payload"_s, u"{}"_s}, {u"total_amount"_s, u"0"_s}, {u"currency"_s, u"EGP"_s}}, u"updated_at"_s,
                  {}, {}, {}, {}},
        clock));
    // A record without "parentId" leaves the stored parent alone, whereas one holding null still
    // counts as having the key. The colour is spelled as int64 because it exceeds the largest
    // 32-bit signed value, 2147483647.
    adapters.push_back(std::make_unique<TableAdapter>(
        TableShape{CloudCollection::productCategories, &AppDatabase::productCategories(), u"id"_s, true, {}, updatedAt,
                  {{u"color"_s, std::int64_t(4287931320)}, {u"position"_s, 0}}, u"updated_at"_s, {},
                  {u"parent_id"_s}, u"parentId"_s, {}},
        clock));
    // Both variant columns depend on the key "variants": a record that has "defaultVariant" but
    // not "variants" changes neither. The default "[]" therefore applies when "variants" is there
    // but null.
    adapters.push_back(std::make_unique<TableAdapter>(
        TableShape{CloudCollection::products, &AppDatabase::products(), u"id"_s, true, {}, updatedAt,
                  {{u"item_type"_s, u"EGS"_s}, {u"unit_type"_s, u"EA"_s}, {u"taxes"_s, u"[]"_s}, {u"on_till"_s, true},
                   {u"variants"_s, u"[]"_s}},
                  u"updated_at"_s, {}, {u"variants"_s, u"default_variant"_s}, u"variants"_s, {}},
        clock));
    adapters.push_back(std::make_unique<SettingsAdapter>());
    return adapters;
}

} // namespace ravlo
