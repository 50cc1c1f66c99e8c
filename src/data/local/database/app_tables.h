#pragma once

#include "data/local/database/table_info.h"

namespace ravlo::tables {

// The eighteen tables of schema version 10, each built once on first use.
const TableInfo &drafts();
const TableInfo &submissions();
const TableInfo &cachedDocuments();
const TableInfo &cachedDocumentTypes();
const TableInfo &cachedSchemas();
const TableInfo &notifications();
const TableInfo &cachedCodes();
const TableInfo &keyValues();
const TableInfo &posDevices();
const TableInfo &posReceipts();
const TableInfo &receiptBatches();
const TableInfo &savedReceivers();
const TableInfo &receiptDrafts();
const TableInfo &productCategories();
const TableInfo &products();
const TableInfo &syncOutbox();
const TableInfo &syncRecords();
const TableInfo &syncControl();

// All tables in the order of creation.
const QList<const TableInfo *> &allTables();
// The table of this SQL name, or null.
const TableInfo *tableNamed(QStringView name);

} // namespace ravlo::tables
