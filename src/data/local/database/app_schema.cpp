/*
 * Brings the SQLite file to schema version 11 and installs the triggers that note changed records
 * for synchronisation. migrate() reads the version stored in the file and, in one transaction,
 * either builds everything with createAll() or walks through upgradeFrom(). Both create tables
 * from the declarations in app_tables, and both end in rebuildSyncTriggers(), once the watched
 * tables exist. From then on the triggers work inside SQLite: while capture is on in sync_control,
 * a write to a watched table leaves its row in sync_outbox as part of the same transaction.
 */
#include "data/local/database/app_schema.h"

#include "data/local/database/app_tables.h"

#include "core/errors/failure.h"
#include "domain/entities/shared_settings.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::schema {

namespace {

// Part of the WHEN condition of the capture triggers. If sync_control has no row with id 1, the
// subquery yields NULL, which counts as false, so a new file captures nothing until that row
// exists with capture on.
const QString kGuard = u"(SELECT capture FROM sync_control WHERE id = 1)"_s;
// Milliseconds since 1970 in UTC: 2440587.5 is the Julian day of the Unix epoch, so one day later,
// 2440588.5, gives 86400000.
const QString kNowMillis = u"CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)"_s;

// Replaces the record's earlier outbox row, so the outbox holds one row per record with the time
// of its newest change.
QString recordChange(const QString &collection, const QString &scope, const QString &key)
{
    // The collection is quoted here, but scope and key are SQL expressions pasted as they stand,
    // so a constant must bring its own quotes. Without the DELETE, a second change would clash
    // with the outbox's primary key.
    return u"DELETE FROM sync_outbox WHERE collection = '"_s + collection + u"' AND scope = "_s + scope
           + u" AND record_key = "_s + key
           + u"; INSERT INTO sync_outbox (collection, scope, record_key, changed_at) VALUES ('"_s + collection
           + u"', "_s + scope + u", "_s + key + u", "_s + kNowMillis + u");"_s;
}

// IS NOT treats NULL as a value, so a change from NULL to text is seen. For type and name the
// result is NEW.type IS NOT OLD.type OR NEW.name IS NOT OLD.name.
QString differ(const QStringList &columns)
{
    QStringList parts;
    for (const QString &c : columns)
        parts << u"NEW."_s + c + u" IS NOT OLD."_s + c;
    return parts.join(u" OR "_s);
}

// Appends the insert, update and delete triggers of one table. key and scope use the placeholder
// ROW., replaced for each trigger: ROW.env becomes NEW.env after an insert and OLD.env after a
// delete, which has no NEW row. With changed empty, any update is recorded while capture is on.
void addTableTriggers(QList<QPair<QString, QString>> &out, const QString &table, const QString &collection,
                      const QString &key, const QString &scope, const QString &changed = {})
{
    const auto with = [](QString expression, const QString &row) { return expression.replace(u"ROW."_s, row); };
    const QString prefix = u"sync_"_s + table;
    out.append({prefix + u"_insert"_s,
                u"CREATE TRIGGER "_s + prefix + u"_insert AFTER INSERT ON "_s + table + u" WHEN "_s + kGuard
                    + u" BEGIN "_s + recordChange(collection, with(scope, u"NEW."_s), with(key, u"NEW."_s))
                    + u" END"_s});
    // The parentheses matter: AND binds tighter than OR, so without them the capture guard would
    // cover only the first column test.
    out.append({prefix + u"_update"_s,
                u"CREATE TRIGGER "_s + prefix + u"_update AFTER UPDATE ON "_s + table + u" WHEN "_s + kGuard
                    + (changed.isEmpty() ? QString() : u" AND ("_s + changed + u')') + u" BEGIN "_s
                    + recordChange(collection, with(scope, u"NEW."_s), with(key, u"NEW."_s)) + u" END"_s});
    out.append({prefix + u"_delete"_s,
                u"CREATE TRIGGER "_s + prefix + u"_delete AFTER DELETE ON "_s + table + u" WHEN "_s + kGuard
                    + u" BEGIN "_s + recordChange(collection, with(scope, u"OLD."_s), with(key, u"OLD."_s))
                    + u" END"_s});
}

QList<QPair<QString, QString>> buildSyncTriggers()
{
    QList<QPair<QString, QString>> out;
    // Receivers have no env column, hence the empty scope. Only these five columns count as a
    // change, so an update of last_used_at or updated_at alone records nothing.
    addTableTriggers(out, u"saved_receivers"_s, u"customers"_s, u"ROW.id"_s, u"''"_s,
                     differ({u"type"_s, u"tax_id"_s, u"name"_s, u"party_json"_s, u"mobile_number"_s}));
    addTableTriggers(out, u"drafts"_s, u"drafts"_s, u"ROW.id"_s, u"ROW.env"_s);
    addTableTriggers(out, u"submissions"_s, u"submissions"_s, u"ROW.id"_s, u"ROW.env"_s);
    addTableTriggers(out, u"pos_receipts"_s, u"receipts"_s, u"ROW.uuid"_s, u"ROW.env"_s);
    addTableTriggers(out, u"receipt_drafts"_s, u"receiptDrafts"_s, u"ROW.id"_s, u"ROW.env"_s);
    addTableTriggers(out, u"product_categories"_s, u"productCategories"_s, u"ROW.id"_s, u"ROW.env"_s);
    addTableTriggers(out, u"products"_s, u"products"_s, u"ROW.id"_s, u"ROW.env"_s);

    // Only the settings shared by all devices are synchronised; language, theme and the poll
    // interval stay per device.
    const QStringList &sharedFields = sharedSettingsKeys();
    QStringList fieldTests;
    for (const QString &f : sharedFields)
        fieldTests << u"json_extract(NEW.value, '$."_s + f + u"') IS NOT json_extract(OLD.value, '$."_s + f + u"')"_s;
    const QString settingsChange = recordChange(u"settings"_s, u"''"_s, u"'defaults'"_s);
    out.append({u"sync_settings_insert"_s,
                u"CREATE TRIGGER sync_settings_insert AFTER INSERT ON key_values WHEN "_s + kGuard
                    + u" AND NEW.key = 'app_settings' BEGIN "_s + settingsChange + u" END"_s});
    // CASE keeps json_extract away from malformed text, on which it raises an error that would
    // fail the write itself. If either value is invalid, nothing is recorded. The list of shared
    // fields must not be empty, or THEN would have no expression.
    out.append({u"sync_settings_update"_s,
                u"CREATE TRIGGER sync_settings_update AFTER UPDATE ON key_values WHEN "_s + kGuard
                    + u" AND CASE WHEN NEW.key = 'app_settings' AND json_valid(NEW.value) AND json_valid(OLD.value) THEN "_s
                    + fieldTests.join(u" OR "_s) + u" ELSE 0 END BEGIN "_s + settingsChange + u" END"_s});
    return out;
}

void createTable(SqlSession &session, const TableInfo &table)
{
    session.execute(table.createStatement());
}

void receiptIndexes(SqlSession &session)
{
    session.execute(u"CREATE INDEX IF NOT EXISTS idx_receipts_env_issued ON pos_receipts (env, date_time_issued DESC)"_s);
    session.execute(
        u"CREATE INDEX IF NOT EXISTS idx_receipts_env_status ON pos_receipts (env, status, pos_serial, sequence)"_s);
}

void catalogIndexes(SqlSession &session)
{
    session.execute(u"CREATE INDEX IF NOT EXISTS idx_products_env ON products (env, item_code)"_s);
}

// The lists of cached documents and notifications, newest first. The document index carries every
// column the offline search filters on, so a walk tests each entry without seeking its table row.
void listIndexes(SqlSession &session)
{
    session.execute(u"CREATE INDEX IF NOT EXISTS idx_docs_env_received ON cached_documents (env, date_time_received DESC, "
                    "date_time_issued, status, type_name, internal_id, receiver_id, issuer_id)"_s);
    session.execute(u"CREATE INDEX IF NOT EXISTS idx_notifications_env_created ON notifications (env, created_at DESC)"_s);
}

// What the drafts list shows but only the payload holds, copied into columns whoever writes the
// row (the repository, cloud sync, a restore), so that the list never reads the payloads. NULL for
// a payload that is no JSON.
QString draftColumnValue(const QString &path)
{
    return u"CASE WHEN json_valid(NEW.payload) THEN json_extract(NEW.payload, '"_s + path + u"') END"_s;
}

// The shared statement has to end in its WHERE clause, because the update trigger appends a
// further test to it. The inner UPDATE does not touch payload, so it cannot fire the summary
// trigger again; it does fire sync_drafts_update while capture is on, and the outbox still holds
// one row for the draft.
void draftSummaryTriggers(SqlSession &session)
{
    const QString version = draftColumnValue(u"$.documentVersion"_s);
    const QString issued = draftColumnValue(u"$.dateTimeIssued"_s);
    const QString set = u"UPDATE drafts SET document_version = "_s + version + u", date_time_issued = "_s + issued
                        + u" WHERE rowid = NEW.rowid"_s;
    session.execute(u"CREATE TRIGGER IF NOT EXISTS drafts_summary_insert AFTER INSERT ON drafts BEGIN "_s + set
                    + u"; END"_s);
    // Only when a value differs: an autosave rarely changes them.
    session.execute(u"CREATE TRIGGER IF NOT EXISTS drafts_summary_update AFTER UPDATE OF payload ON drafts BEGIN "_s
                    + set + u" AND (document_version IS NOT "_s + version + u" OR date_time_issued IS NOT "_s + issued
                    + u"); END"_s);
}

// The drafts list of one environment, newest change first, read from the index alone.
void draftIndexes(SqlSession &session)
{
    session.execute(u"CREATE INDEX IF NOT EXISTS idx_drafts_env_summary ON drafts (env, updated_at DESC, id, internal_id, "
                    "document_type, document_version, receiver_name, total_amount, status, date_time_issued, created_at, "
                    "submission_id, document_uuid)"_s);
}

} // namespace

const QList<QPair<QString, QString>> &syncTriggers()
{
    static const QList<QPair<QString, QString>> triggers = buildSyncTriggers();
    return triggers;
}

// The CREATE statements have no IF NOT EXISTS, so the old trigger must go first, which also lets
// changed trigger text take effect. Only names in the present list are dropped; one renamed or
// removed there needs its own DROP.
void rebuildSyncTriggers(SqlSession &session)
{
    for (const auto &[name, statement] : syncTriggers()) {
        session.execute(u"DROP TRIGGER IF EXISTS "_s + name);
        session.execute(statement);
    }
}

// Checks the file first because createTable() uses the present declaration: an upgrade from
// version 1 creates pos_receipts with from_cloud already in it, and adding it again would fail.
// The column must be optional or have a default, since SQLite refuses to add a NOT NULL column
// without one.
void addColumnOnce(SqlSession &session, const TableInfo &table, const QString &column)
{
    const ColumnInfo *info = table.column(column);
    if (!info)
        throw StorageFailure(u"The table "_s + table.name + u" declares no column "_s + column);
    bool present = false;
    session.forEachRow(u"PRAGMA table_info("_s + table.name + u')', {}, [&](const SqlRow &row) {
        if (row.text("name") == column)
            present = true;
    });
    if (!present)
        session.execute(u"ALTER TABLE \""_s + table.name + u"\" ADD COLUMN "_s + info->definition() + u';');
}

void createAll(SqlSession &session)
{
    for (const TableInfo *table : tables::allTables())
        createTable(session, *table);
    listIndexes(session);
    receiptIndexes(session);
    catalogIndexes(session);
    draftIndexes(session);
    draftSummaryTriggers(session);
    rebuildSyncTriggers(session);
}

// A step runs for every version below its bound, so an old file passes through all later steps in
// order. A file at version 8 starts with parent_id, then takes the drafts step and the closing
// part.
void upgradeFrom(SqlSession &session, int from)
{
    if (from < 2) {
        createTable(session, tables::posDevices());
        createTable(session, tables::posReceipts());
        createTable(session, tables::receiptBatches());
        receiptIndexes(session);
    }
    if (from < 3)
        createTable(session, tables::savedReceivers());
    if (from < 4) {
        addColumnOnce(session, tables::submissions(), u"from_cloud"_s);
        addColumnOnce(session, tables::posReceipts(), u"from_cloud"_s);
        createTable(session, tables::syncOutbox());
        createTable(session, tables::syncRecords());
        createTable(session, tables::syncControl());
    }
    if (from < 5)
        createTable(session, tables::receiptDrafts());
    if (from < 7) {
        createTable(session, tables::productCategories());
        createTable(session, tables::products());
        catalogIndexes(session);
    }
    if (from < 8) {
        addColumnOnce(session, tables::products(), u"variants"_s);
        addColumnOnce(session, tables::products(), u"default_variant"_s);
    }
    if (from < 9)
        addColumnOnce(session, tables::productCategories(), u"parent_id"_s);
    if (from < 11) {
        addColumnOnce(session, tables::drafts(), u"document_version"_s);
        addColumnOnce(session, tables::drafts(), u"date_time_issued"_s);
        // Filling the columns is no change to share: the capture trigger is made again below.
        session.execute(u"DROP TRIGGER IF EXISTS sync_drafts_update"_s);
        session.execute(u"UPDATE drafts SET document_version = CASE WHEN json_valid(payload) THEN "
                        "json_extract(payload, '$.documentVersion') END, date_time_issued = CASE WHEN "
                        "json_valid(payload) THEN json_extract(payload, '$.dateTimeIssued') END"_s);
        // The index names the two new columns, so it can be created only after they are added.
        draftIndexes(session);
        draftSummaryTriggers(session);
    }
    // Earlier upgrades never made these, and a file created before has the narrower document
    // index: both end as a new file has them.
    session.execute(u"DROP INDEX IF EXISTS idx_docs_env_received"_s);
    listIndexes(session);
    // Comes last because it needs every watched table, and it brings back sync_drafts_update,
    // which the drafts step dropped.
    rebuildSyncTriggers(session);
}

void migrate(SqlSession &session)
{
    // SQLite reports 0 for a file whose user_version was never set, which is how a new file is
    // recognised below.
    const int stored = int(session.selectInteger(u"PRAGMA user_version"_s).value_or(0));
    if (stored == version)
        return;
    // A newer program may have changed tables this one would write wrongly; never lower its version.
    if (stored > version)
        throw StorageFailure(u"The database file was written by a newer version of the application (schema version "_s
                             + QString::number(stored) + u", this version knows up to "_s + QString::number(version)
                             + u"); it was left unchanged"_s);
    // One transaction makes the creation or upgrade atomic and spares a sync per statement.
    session.transaction([stored](SqlSession &s) {
        if (stored == 0)
            createAll(s);
        else
            upgradeFrom(s, stored);
        // Set inside the transaction, so a failed step rolls it back too and the next attempt
        // starts from the old version.
        s.execute(u"PRAGMA user_version = "_s + QString::number(version));
    });
}

} // namespace ravlo::schema
