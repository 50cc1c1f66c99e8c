/*
 * Declares the database's tables as data: names, columns and primary keys. Each table's accessor
 * builds its TableInfo on the first call and returns the same object afterwards, so the pointers
 * held by allTables() stay valid while the program runs. The schema code creates tables and adds
 * columns from these declarations; a change here therefore shapes new files at once but reaches
 * existing ones only through a higher schema version and an upgrade step. Index and trigger
 * statements repeat these names by hand and must be changed along with them.
 */
#include "data/local/database/app_tables.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::tables {

namespace {

ColumnInfo text(const char16_t *name) { return {QString::fromUtf16(name), ColumnKind::text, false, {}}; }
// The default is SQL source text, so a string brings its own quotes: the currency default is
// passed as 'EGP' with them, and two single quotes stand for empty text.
ColumnInfo text(const char16_t *name, const char16_t *defaultValue)
{
    return {QString::fromUtf16(name), ColumnKind::text, false, QString::fromUtf16(defaultValue)};
}
ColumnInfo optText(const char16_t *name) { return {QString::fromUtf16(name), ColumnKind::text, true, {}}; }
ColumnInfo integer(const char16_t *name) { return {QString::fromUtf16(name), ColumnKind::integer, false, {}}; }
ColumnInfo integer(const char16_t *name, int defaultValue)
{
    return {QString::fromUtf16(name), ColumnKind::integer, false, QString::number(defaultValue)};
}
ColumnInfo boolean(const char16_t *name, bool defaultValue)
{
    return {QString::fromUtf16(name), ColumnKind::boolean, false, defaultValue ? u"1"_s : u"0"_s};
}
ColumnInfo dateTime(const char16_t *name) { return {QString::fromUtf16(name), ColumnKind::dateTime, false, {}}; }
ColumnInfo optDateTime(const char16_t *name) { return {QString::fromUtf16(name), ColumnKind::dateTime, true, {}}; }

// The order of a composite key matters: with env first, SQLite can also use the key's index to
// find all rows of one environment.
TableInfo table(const char16_t *name, QList<ColumnInfo> columns, QStringList primaryKey)
{
    return {QString::fromUtf16(name), std::move(columns), std::move(primaryKey)};
}

} // namespace

// document_version and date_time_issued repeat two values of the JSON payload. Triggers fill them
// on an insert and when payload changes, so writers need not. They are optional because a payload
// that is not JSON leaves them NULL.
const TableInfo &drafts()
{
    static const TableInfo t = table(u"drafts",
                                     {text(u"id"), text(u"env"), text(u"document_type"), text(u"internal_id", u"''"),
                                      text(u"receiver_name", u"''"), optText(u"total_amount"), text(u"status"),
                                      text(u"payload"), optText(u"submission_id"), optText(u"document_uuid"),
                                      optText(u"last_error"), dateTime(u"created_at"), dateTime(u"updated_at"),
                                      optText(u"document_version"), optText(u"date_time_issued")},
                                     {u"id"_s});
    return t;
}

// The default of from_cloud lets the upgrade to version 4 add the column to a table that already
// has rows.
const TableInfo &submissions()
{
    static const TableInfo t = table(u"submissions",
                                     {text(u"id"), text(u"env"), optText(u"submission_id"), dateTime(u"submitted_at"),
                                      text(u"overall_status"), text(u"documents_json"), optDateTime(u"last_checked_at"),
                                      optText(u"tracking_error"), boolean(u"from_cloud", false)},
                                     {u"id"_s});
    return t;
}

// The same uuid may be stored once per environment. The two details columns are optional, so a row
// can hold the summary alone.
const TableInfo &cachedDocuments()
{
    static const TableInfo t = table(
        u"cached_documents",
        {text(u"env"), text(u"uuid"), optText(u"internal_id"), text(u"status"), optText(u"type_name"),
         optText(u"issuer_id"), optText(u"issuer_name"), optText(u"receiver_id"), optText(u"receiver_name"),
         optDateTime(u"date_time_issued"), optDateTime(u"date_time_received"), text(u"summary_json"),
         optText(u"details_json"), optDateTime(u"details_fetched_at"), dateTime(u"updated_at")},
        {u"env"_s, u"uuid"_s});
    return t;
}

const TableInfo &cachedDocumentTypes()
{
    static const TableInfo t = table(u"cached_document_types",
                                     {text(u"env"), text(u"name"), text(u"json"), dateTime(u"fetched_at")},
                                     {u"env"_s, u"name"_s});
    return t;
}

const TableInfo &cachedSchemas()
{
    static const TableInfo t = table(u"cached_schemas",
                                     {text(u"env"), text(u"type_name"), text(u"version_name"), text(u"schema_json"),
                                      dateTime(u"fetched_at")},
                                     {u"env"_s, u"type_name"_s, u"version_name"_s});
    return t;
}

const TableInfo &notifications()
{
    static const TableInfo t = table(u"notifications",
                                     {text(u"id"), text(u"env"), text(u"source"), text(u"kind"), text(u"title"),
                                      optText(u"body"), dateTime(u"created_at"), boolean(u"read", false),
                                      optText(u"document_uuid"), optText(u"submission_id")},
                                     {u"id"_s});
    return t;
}

const TableInfo &cachedCodes()
{
    static const TableInfo t = table(u"cached_codes",
                                     {text(u"env"), text(u"item_code"), text(u"status"), text(u"json"),
                                      dateTime(u"fetched_at")},
                                     {u"env"_s, u"item_code"_s});
    return t;
}

// The settings triggers watch the row whose key is app_settings, so renaming that key or either
// column means changing them too.
const TableInfo &keyValues()
{
    static const TableInfo t = table(u"key_values", {text(u"key"), text(u"value")}, {u"key"_s});
    return t;
}

// A row inserted with only its required values starts at sequence 1, with an empty last_uuid and
// this_device off.
const TableInfo &posDevices()
{
    static const TableInfo t = table(u"pos_devices",
                                     {text(u"env"), text(u"serial"), text(u"profile_json"),
                                      boolean(u"this_device", false), text(u"last_uuid", u"''"),
                                      integer(u"next_sequence", 1), dateTime(u"updated_at")},
                                     {u"env"_s, u"serial"_s});
    return t;
}

// Synchronisation identifies a receipt by uuid within env. total_amount is text, which keeps its
// decimal digits exactly, but SQL compares it as text unless it is cast: '9' sorts after '10'.
const TableInfo &posReceipts()
{
    static const TableInfo t = table(
        u"pos_receipts",
        {text(u"env"), text(u"uuid"), text(u"pos_serial"), integer(u"sequence"), text(u"receipt_number"),
         text(u"type_code"), dateTime(u"date_time_issued"), text(u"total_amount"), text(u"currency"),
         text(u"buyer_name", u"''"), text(u"payment_method", u"''"), text(u"previous_uuid", u"''"),
         text(u"reference_uuid", u"''"), text(u"reference_old_uuid", u"''"), optText(u"original_uuid"),
         optText(u"corrected_by"), text(u"json"), text(u"source"), text(u"status"), optText(u"submission_id"),
         optText(u"long_id"), optText(u"errors_json"), dateTime(u"created_at"), optDateTime(u"submitted_at"),
         optDateTime(u"last_checked_at"), boolean(u"from_cloud", false)},
        {u"env"_s, u"uuid"_s});
    return t;
}

const TableInfo &receiptBatches()
{
    static const TableInfo t = table(u"receipt_batches",
                                     {text(u"env"), text(u"submission_id"), text(u"pos_serial"), text(u"status"),
                                      integer(u"receipt_count"), dateTime(u"submitted_at"),
                                      optDateTime(u"last_checked_at")},
                                     {u"env"_s, u"submission_id"_s});
    return t;
}

// With no env column, receivers are shared by all environments. The update trigger compares a
// fixed set of columns, so a new column whose changes should be synchronised must join that set.
const TableInfo &savedReceivers()
{
    static const TableInfo t = table(u"saved_receivers",
                                     {text(u"id"), text(u"type"), text(u"tax_id", u"''"), text(u"name"),
                                      text(u"party_json"), text(u"mobile_number", u"''"), dateTime(u"created_at"),
                                      dateTime(u"updated_at"), optDateTime(u"last_used_at")},
                                     {u"id"_s});
    return t;
}

// Unlike in drafts, no trigger copies values out of payload here, so whoever writes the row must
// keep total_amount and currency in step with it.
const TableInfo &receiptDrafts()
{
    static const TableInfo t = table(u"receipt_drafts",
                                     {text(u"id"), text(u"env"), text(u"payload"), text(u"total_amount", u"'0'"),
                                      text(u"currency", u"'EGP'"), dateTime(u"created_at"), dateTime(u"updated_at")},
                                     {u"id"_s});
    return t;
}

const TableInfo &productCategories()
{
    static const TableInfo t = table(u"product_categories",
                                     {text(u"id"), text(u"env"), text(u"name_en"), text(u"name_ar", u"''"),
                                      integer(u"color"), integer(u"position", 0), optText(u"parent_id"),
                                      dateTime(u"created_at"), dateTime(u"updated_at")},
                                     {u"id"_s});
    return t;
}

// An upgrade from version 7 appends variants and default_variant after updated_at, so column order
// differs between files and SQL must go by column name, not position. The '[]' defaults are empty
// JSON arrays.
const TableInfo &products()
{
    static const TableInfo t = table(
        u"products",
        {text(u"id"), text(u"env"), text(u"item_code"), text(u"item_type"), text(u"internal_code", u"''"),
         text(u"name_en"), text(u"name_ar", u"''"), text(u"unit_type", u"'EA'"), optText(u"unit_price"),
         text(u"taxes", u"'[]'"), optText(u"category_id"), boolean(u"on_till", true), text(u"variants", u"'[]'"),
         optText(u"default_variant"), dateTime(u"created_at"), dateTime(u"updated_at")},
        {u"id"_s});
    return t;
}

// scope holds the row's env, or empty text for receivers and settings. Editing one draft twice
// leaves a single row with the later changed_at, in milliseconds since 1970.
const TableInfo &syncOutbox()
{
    static const TableInfo t = table(u"sync_outbox",
                                     {text(u"collection"), text(u"scope"), text(u"record_key"), integer(u"changed_at")},
                                     {u"collection"_s, u"scope"_s, u"record_key"_s});
    return t;
}

// The key has the same three columns as the outbox, so the two tables can be matched record by
// record.
const TableInfo &syncRecords()
{
    static const TableInfo t = table(u"sync_records",
                                     {text(u"collection"), text(u"scope"), text(u"record_key"), integer(u"revision")},
                                     {u"collection"_s, u"scope"_s, u"record_key"_s});
    return t;
}

// The capture triggers read the row with id 1 at each write, so setting capture to 0 keeps the
// writes that follow out of the outbox.
const TableInfo &syncControl()
{
    static const TableInfo t = table(u"sync_control", {integer(u"id"), boolean(u"capture", false)}, {u"id"_s});
    return t;
}

// createAll() creates the tables in this order. A new table must be listed here to reach new
// files, and needs a createTable() step in upgradeFrom() to reach existing ones.
const QList<const TableInfo *> &allTables()
{
    static const QList<const TableInfo *> all = {
        &drafts(),       &submissions(),       &cachedDocuments(), &cachedDocumentTypes(), &cachedSchemas(),
        &notifications(), &cachedCodes(),      &keyValues(),       &posDevices(),          &posReceipts(),
        &receiptBatches(), &savedReceivers(),  &receiptDrafts(),   &productCategories(),   &products(),
        &syncOutbox(),   &syncRecords(),       &syncControl(),
    };
    return all;
}

// The match is case-sensitive, although SQLite itself ignores case in table names: "Drafts" finds
// nothing. An unknown name gives null, which the caller must check for.
const TableInfo *tableNamed(QStringView name)
{
    for (const TableInfo *t : allTables()) {
        if (t->name == name)
            return t;
    }
    return nullptr;
}

} // namespace ravlo::tables
