#include "data/sync/sync_adapter.h"

#include "core/errors/failure.h"
#include "core/json/eta_date_time.h"
#include "core/json/outside_json.h"
#include "core/utils/clock.h"
#include "data/local/database/app_database.h"
#include "domain/entities/shared_settings.h"

#include <QHash>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QString fromUtf8(const std::string &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString dump(const Json &json)
{
    return fromUtf8(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The record's object; anything else cannot be written.
Json decodeRecord(const QString &data)
{
    auto json = parseOutsideJson(utf8(data));
    if (!json || !json->is_object())
        throw InvalidInputFailure(u"The cloud record is not a JSON object"_s);
    return std::move(*json);
}

// ISO 8601 text in UTC to the millisecond (microseconds when present); absent stays absent.
Json timeJson(const std::optional<DateTime> &time)
{
    return time ? Json(utf8(time->toUtc().toIso8601())) : Json(nullptr);
}

std::optional<DateTime> parseTime(const Json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return parseIso8601DateTime(fromUtf8(value->get<std::string>()));
}

const Json *field(const Json &object, const QString &name)
{
    const auto it = object.find(utf8(name));
    return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void wrongKind(const QString &name)
{
    throw InvalidInputFailure(u"The cloud record's \""_s + name + u"\" has a value of the wrong kind"_s);
}

std::optional<QString> textField(const Json &object, const QString &name)
{
    const Json *value = field(object, name);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        wrongKind(name);
    return fromUtf8(value->get<std::string>());
}

std::optional<std::int64_t> integerField(const Json &object, const QString &name)
{
    const Json *value = field(object, name);
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (!std::isfinite(number) || std::abs(number) > 9.0e18)
            wrongKind(name);
        return std::int64_t(number);
    }
    wrongKind(name);
}

std::optional<bool> booleanField(const Json &object, const QString &name)
{
    const Json *value = field(object, name);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_boolean())
        wrongKind(name);
    return value->get<bool>();
}

QString columnList(const QStringList &columns)
{
    QString list;
    for (const QString &c : columns)
        list += (list.isEmpty() ? u""_s : u", "_s) + u'"' + c + u'"';
    return list;
}

// How one table travels. Columns not named in `local` travel under their camel-case names.
struct TableSpec
{
    CloudCollection collection;
    const TableInfo *table;
    QString keyColumn;
    bool scoped = true;                     // the env column is the scope
    QStringList local;                      // columns that never travel
    QStringList changedAtColumns;           // all(): the newest of these
    QHash<QString, SqlValue> defaults;      // when the record lacks the key or holds null
    QString createdFallback;                // the column created_at falls back to
    QStringList keptOnUpdate;               // columns an update leaves alone
    QStringList onlyWhenPresent;            // written only when the record has the key
    QString presenceKey;                    // the record key that decides onlyWhenPresent
    QHash<QString, SqlValue> newRowValues;  // local columns a new row gets
};

class TableAdapter : public SyncAdapter
{
public:
    TableAdapter(TableSpec spec, const Clock &clock) : m_spec(std::move(spec)), m_clock(&clock)
    {
        for (const ColumnInfo &c : m_spec.table->columns) {
            if (c.name != u"env" && !m_spec.local.contains(c.name))
                m_travelling.append(&c);
        }
        QStringList names;
        for (const ColumnInfo *c : m_travelling)
            names.append(c->name);
        m_selectSql = u"SELECT "_s + columnList(names) + u" FROM \""_s + m_spec.table->name + u"\" WHERE "_s
                      + whereKey();
        m_existsSql = u"SELECT 1 FROM \""_s + m_spec.table->name + u"\" WHERE "_s + whereKey();
    }

    CloudCollection collection() const override { return m_spec.collection; }

    QList<Entry> all(SqlSession &s) const override
    {
        QStringList times;
        for (const QString &c : m_spec.changedAtColumns)
            times.append(u'"' + c + u'"');
        const QString sql = u"SELECT "_s + (m_spec.scoped ? u"env"_s : u"''"_s) + u", \""_s + m_spec.keyColumn
                            + u"\", "_s + times.join(u", "_s) + u" FROM \""_s + m_spec.table->name + u'"';
        const int count = int(times.size());
        return s.select(sql, {}, [count](const SqlRow &r) {
            std::int64_t newest = 0;
            for (int i = 0; i < count; ++i) {
                if (const auto t = r.optDateTime(2 + i))
                    newest = std::max(newest, t->millisSinceEpoch());
            }
            return Entry{r.text(0), r.text(1), newest};
        });
    }

    std::optional<QString> read(SqlSession &s, const QString &scope, const QString &key) const override
    {
        const auto json = s.selectOne(m_selectSql, keyArgs(scope, key), [this](const SqlRow &r) { return toJson(r); });
        if (!json)
            return std::nullopt;
        return dump(decorate(*json));
    }

    void write(SqlSession &s, const QString &scope, const QString &key, const std::optional<QString> &data) override
    {
        if (!data) {
            s.execute(u"DELETE FROM \""_s + m_spec.table->name + u"\" WHERE "_s + whereKey(), keyArgs(scope, key));
            return;
        }
        const Json record = decodeRecord(*data);
        RowValues values = rowFrom(record, scope, key);
        const auto stored = storedRow(s, scope, key);
        if (!stored) {
            for (auto it = m_spec.newRowValues.begin(); it != m_spec.newRowValues.end(); ++it)
                values.append({it.key(), it.value()});
            s.insert(*m_spec.table, values);
        } else {
            adjustUpdate(*stored, values);
            RowValues changed;
            for (const auto &[column, value] : values) {
                if (!m_spec.keptOnUpdate.contains(column) && !m_spec.table->primaryKey.contains(column))
                    changed.append({column, value});
            }
            if (!changed.isEmpty())
                s.update(*m_spec.table, changed, whereKey(), keyArgs(scope, key));
        }
        written(scope, values);
    }

protected:
    // The row's record JSON before any adapter's own keys.
    Json toJson(const SqlRow &r) const
    {
        Json json = Json::object();
        for (int i = 0; i < m_travelling.size(); ++i) {
            const ColumnInfo &c = *m_travelling[i];
            const std::string name = utf8(c.fieldName());
            if (r.isNull(i)) {
                json[name] = nullptr;
                continue;
            }
            switch (c.kind) {
            case ColumnKind::text:
                json[name] = utf8(r.text(i));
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

    virtual Json decorate(Json json) const { return json; }
    // What an update needs to know of the stored row (an empty object by default); none when the
    // row does not exist.
    virtual std::optional<Json> storedRow(SqlSession &s, const QString &scope, const QString &key) const
    {
        const auto found = s.selectInteger(m_existsSql, keyArgs(scope, key));
        return found ? std::optional<Json>(Json::object()) : std::nullopt;
    }
    // Lets an adapter keep stored values over incoming ones before an update.
    virtual void adjustUpdate(const Json &, RowValues &) const {}
    virtual void written(const QString &, const RowValues &) {}

    static SqlValue valueOf(const RowValues &values, QStringView column)
    {
        for (const auto &[name, value] : values) {
            if (name == column)
                return value;
        }
        return {};
    }

    const TableSpec m_spec;

    QString whereKey() const
    {
        return u'"' + m_spec.keyColumn + (m_spec.scoped ? u"\" = ? AND env = ?"_s : u"\" = ?"_s);
    }
    SqlArgs keyArgs(const QString &scope, const QString &key) const
    {
        return m_spec.scoped ? SqlArgs{key, scope} : SqlArgs{key};
    }

private:
    RowValues rowFrom(const Json &record, const QString &scope, const QString &key) const
    {
        const DateTime now = m_clock->nowUtc();
        RowValues values;
        values.append({m_spec.keyColumn, key});
        if (m_spec.scoped)
            values.append({u"env"_s, scope});
        const bool present = m_spec.presenceKey.isEmpty() || field(record, m_spec.presenceKey) != nullptr;
        std::optional<DateTime> createdAt;
        QHash<QString, SqlValue> times;
        for (const ColumnInfo *c : m_travelling) {
            if (c->name == m_spec.keyColumn || (m_spec.onlyWhenPresent.contains(c->name) && !present))
                continue;
            const QString name = c->fieldName();
            SqlValue value;
            switch (c->kind) {
            case ColumnKind::text:
                value = textField(record, name);
                break;
            case ColumnKind::integer:
                value = integerField(record, name);
                break;
            case ColumnKind::boolean:
                value = booleanField(record, name);
                break;
            case ColumnKind::dateTime: {
                const auto time = parseTime(field(record, name));
                if (c->name == u"created_at") {
                    createdAt = time;
                    continue;
                }
                value = time ? SqlValue(*time) : (c->nullable ? SqlValue() : SqlValue(now));
                times.insert(c->name, value);
                break;
            }
            }
            if (value.isNull()) {
                if (m_spec.defaults.contains(c->name))
                    value = m_spec.defaults.value(c->name);
                else if (!c->nullable && c->kind == ColumnKind::text)
                    value = QString();
            }
            if (!value.isNull() || c->nullable)
                values.append({c->name, value});
        }
        if (m_spec.table->column(u"created_at"))
            values.append({u"created_at"_s, createdAt ? SqlValue(*createdAt) : times.value(m_spec.createdFallback)});
        return values;
    }

    const Clock *m_clock;
    QList<const ColumnInfo *> m_travelling;
    QString m_selectSql;
    QString m_existsSql;
};

class DraftsAdapter final : public TableAdapter
{
public:
    DraftsAdapter(TableSpec spec, const Clock &clock, QString deviceId)
        : TableAdapter(std::move(spec), clock), m_deviceId(std::move(deviceId))
    {
    }
    bool sendsBaseRevision() const override { return true; }

private:
    Json decorate(Json json) const override
    {
        if (json.value("status", Json()) == Json("submitting"))
            json["claimedBy"] = utf8(m_deviceId);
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

    void finish(SqlSession &s) override
    {
        const auto touched = std::exchange(m_touched, {});
        for (const auto &[env, serial] : touched) {
            const auto next = s.selectInteger(u"SELECT next_sequence FROM pos_devices WHERE env = ? AND serial = ?"_s,
                                              {env, serial});
            if (!next)
                continue;
            const auto newest = s.selectOne(
                u"SELECT uuid FROM pos_receipts WHERE env = ? AND pos_serial = ? AND original_uuid IS NULL "
                "ORDER BY sequence DESC LIMIT 1"_s,
                {env, serial}, [](const SqlRow &r) { return r.text(0); });
            const auto top = s.selectInteger(u"SELECT MAX(sequence) FROM pos_receipts WHERE env = ? AND pos_serial = ?"_s,
                                             {env, serial})
                                 .value_or(0);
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
        return s.selectOne(u"SELECT status, pos_serial FROM pos_receipts WHERE uuid = ? AND env = ?"_s, {key, scope},
                           [](const SqlRow &r) {
                               return Json{{"status", utf8(r.text(0))}, {"posSerial", utf8(r.text(1))}};
                           });
    }

    void adjustUpdate(const Json &stored, RowValues &values) const override
    {
        const std::string status = stored.value("status", std::string());
        for (auto &[column, value] : values) {
            if (column == u"status" && isFinal(status)) {
                const auto *incoming = std::get_if<QString>(&value.storage());
                if (!incoming || !isFinal(utf8(*incoming)))
                    value = fromUtf8(status);
            }
            if (column == u"pos_serial")
                value = fromUtf8(stored.value("posSerial", std::string()));
        }
    }

    void written(const QString &scope, const RowValues &values) override
    {
        const auto serial = valueOf(values, u"pos_serial");
        if (const auto *text = std::get_if<QString>(&serial.storage()))
            m_touched.insert({scope, *text});
    }

    QSet<std::pair<QString, QString>> m_touched;
};

class SettingsAdapter final : public SyncAdapter
{
public:
    CloudCollection collection() const override { return CloudCollection::settings; }

    QList<Entry> all(SqlSession &s) const override
    {
        if (!settings(s))
            return {};
        return {Entry{QString(), u"defaults"_s, 0}};
    }

    std::optional<QString> read(SqlSession &s, const QString &, const QString &) const override
    {
        const auto stored = settings(s);
        if (!stored)
            return std::nullopt;
        Json shared = Json::object();
        for (const QString &key : sharedSettingsKeys()) {
            const auto it = stored->find(utf8(key));
            if (it != stored->end())
                shared[utf8(key)] = *it;
        }
        return dump(shared);
    }

    void write(SqlSession &s, const QString &, const QString &, const std::optional<QString> &data) override
    {
        if (!data)
            return;
        const Json record = decodeRecord(*data);
        Json stored = settings(s).value_or(Json::object());
        for (const QString &key : sharedSettingsKeys()) {
            const std::string name = utf8(key);
            const auto it = record.find(name);
            if (it == record.end() && key == u"defaultParentCode")
                continue;
            stored[name] = it == record.end() ? Json(nullptr) : *it;
        }
        Json kept = Json::object();
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            if (!it.value().is_null())
                kept[it.key()] = it.value();
        }
        s.execute(u"INSERT INTO key_values (key, value) VALUES ('app_settings', ?) "
                  "ON CONFLICT (key) DO UPDATE SET value = excluded.value"_s,
                  {dump(kept)});
    }

private:
    static std::optional<Json> settings(SqlSession &s)
    {
        const auto text = s.selectOne(u"SELECT value FROM key_values WHERE key = 'app_settings'"_s, {},
                                      [](const SqlRow &r) { return r.text(0); });
        if (!text)
            return std::nullopt;
        auto json = parseOutsideJson(utf8(*text));
        if (!json || !json->is_object())
            return std::nullopt;
        return json;
    }
};

} // namespace

std::vector<std::unique_ptr<SyncAdapter>> makeSyncAdapters(QString deviceId, const Clock &clock)
{
    const auto updatedAt = QStringList{u"updated_at"_s};
    std::vector<std::unique_ptr<SyncAdapter>> adapters;
    adapters.push_back(std::make_unique<TableAdapter>(
        TableSpec{CloudCollection::customers, &AppDatabase::savedReceivers(), u"id"_s, false, {u"last_used_at"_s},
                  updatedAt, {{u"party_json"_s, u"{}"_s}}, u"updated_at"_s, {u"created_at"_s}, {}, {}, {}},
        clock));
    adapters.push_back(std::make_unique<DraftsAdapter>(
        TableSpec{CloudCollection::drafts, &AppDatabase::drafts(), u"id"_s, true, {}, updatedAt,
                  {{u"status"_s, u"draft"_s}, {u"payload"_s, u"{}"_s}}, u"updated_at"_s, {}, {}, {}, {}},
        clock, std::move(deviceId)));
    adapters.push_back(std::make_unique<TableAdapter>(
        TableSpec{CloudCollection::submissions, &AppDatabase::submissions(), u"id"_s, true, {u"from_cloud"_s},
                  {u"submitted_at"_s, u"last_checked_at"_s}, {{u"documents_json"_s, u"[]"_s}}, {}, {u"env"_s}, {}, {},
                  {{u"from_cloud"_s, true}}},
        clock));
    adapters.push_back(std::make_unique<ReceiptsAdapter>(
        TableSpec{CloudCollection::receipts, &AppDatabase::posReceipts(), u"uuid"_s, true, {u"from_cloud"_s},
                  {u"created_at"_s, u"submitted_at"_s, u"last_checked_at"_s},
                  {{u"sequence"_s, 0}, {u"total_amount"_s, u"0"_s}, {u"currency"_s, u"EGP"_s}, {u"json"_s, u"{}"_s},
                   {u"source"_s, u"issued"_s}, {u"status"_s, u"pending"_s}},
                  u"date_time_issued"_s,
                  {u"env"_s, u"json"_s, u"sequence"_s, u"receipt_number"_s, u"previous_uuid"_s, u"type_code"_s,
                   u"date_time_issued"_s, u"total_amount"_s},
                  {}, {}, {{u"from_cloud"_s, true}}},
        clock));
    adapters.push_back(std::make_unique<TableAdapter>(
        TableSpec{CloudCollection::receiptDrafts, &AppDatabase::receiptDrafts(), u"id"_s, true, {}, updatedAt,
                  {{u"payload"_s, u"{}"_s}, {u"total_amount"_s, u"0"_s}, {u"currency"_s, u"EGP"_s}}, u"updated_at"_s,
                  {}, {}, {}, {}},
        clock));
    adapters.push_back(std::make_unique<TableAdapter>(
        TableSpec{CloudCollection::productCategories, &AppDatabase::productCategories(), u"id"_s, true, {}, updatedAt,
                  {{u"color"_s, std::int64_t(4287931320)}, {u"position"_s, 0}}, u"updated_at"_s, {},
                  {u"parent_id"_s}, u"parentId"_s, {}},
        clock));
    adapters.push_back(std::make_unique<TableAdapter>(
        TableSpec{CloudCollection::products, &AppDatabase::products(), u"id"_s, true, {}, updatedAt,
                  {{u"item_type"_s, u"EGS"_s}, {u"unit_type"_s, u"EA"_s}, {u"taxes"_s, u"[]"_s}, {u"on_till"_s, true},
                   {u"variants"_s, u"[]"_s}},
                  u"updated_at"_s, {}, {u"variants"_s, u"default_variant"_s}, u"variants"_s, {}},
        clock));
    adapters.push_back(std::make_unique<SettingsAdapter>());
    return adapters;
}

} // namespace ravlo
