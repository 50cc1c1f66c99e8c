#pragma once

#include "core/csv/csv_columns.h"
#include "core/utils/clock.h"
#include "domain/entities/code_tables.h"
#include "domain/receipts/local_receipt.h"
#include "domain/receipts/pos_profile.h"
#include "domain/receipts/receipt_draft.h"
#include "domain/receipts/receipt_records.h"
#include "domain/services/draft_factory.h"

namespace ravlo {

// One receipt read from the file.
struct ImportedReceipt
{
    QString receiptNumber;
    ReceiptDraft draft;
    std::optional<PosProfile> pos;
    std::optional<DateTime> issuedAt; // none: the moment of issuing
    std::optional<ReturnableSale> originalSale; // set by the importer's check
    int line = 0;
    QList<CsvProblem> problems;

    // A device is known and every problem is a warning.
    bool ready() const;
};

struct ReceiptCsvImport
{
    QList<ImportedReceipt> receipts;
    QList<CsvProblem> problems; // of the file
};

// What an export wrote.
struct ReceiptCsvExport
{
    QString text;
    int unreadable = 0; // stored receipts left out because their JSON could not be read
};

// E-receipts as one row per line, the receipt's cells on its first row.
struct ReceiptCsv
{
    static QList<CsvColumn> columns(int taxes = 3, bool status = false);
    static QString csvTemplate(CsvHeaders headers);
    // `thisPos` takes the receipts that name no device.
    static ReceiptCsvImport read(const CsvTable &table, const CodeTables &codeTables, const QList<PosProfile> &profiles,
                                 const std::optional<PosProfile> &thisPos, const Clock &clock,
                                 const DraftFactory::IdGenerator &newId = &DraftFactory::newId);
    static ReceiptCsvExport write(const QList<LocalReceipt> &receipts, CsvHeaders headers);
};

} // namespace ravlo
