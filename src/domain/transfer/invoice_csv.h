#pragma once

#include "core/csv/csv_columns.h"
#include "core/utils/clock.h"
#include "domain/entities/code_tables.h"
#include "domain/entities/draft_record.h"
#include "domain/entities/settings.h"
#include "domain/services/draft_factory.h"

#include <QHash>
#include <QSet>

#include <array>

namespace ravlo {

// What a read of an invoice file takes besides the file.
struct InvoiceCsvDefaults
{
    const CodeTables &codeTables;
    IssuerProfile profile = {};
    AppSettings settings = {};
    QSet<QString> usedInternalIds = {}; // of the stored drafts
    DraftFactory::IdGenerator newId = &DraftFactory::newId;
};

// One document read from the file.
struct ImportedInvoice
{
    InvoiceDraft draft;
    int line = 0;                 // of its first row
    QHash<QString, int> lineRows; // line id to the row it came from
    QList<CsvProblem> problems;   // in file order
    bool duplicate = false;

    bool ready() const;
    friend bool operator==(const ImportedInvoice &, const ImportedInvoice &) = default;
};

struct InvoiceCsvImport
{
    QList<ImportedInvoice> invoices;
    QList<CsvProblem> problems; // of the file
};

// Invoice-family documents as one row per line, the document's cells on its first row (further
// rows may repeat or leave them).
struct InvoiceCsv
{
    static QList<CsvColumn> columns(int taxes = 3, bool status = false);
    static QString csvTemplate(CsvHeaders headers);
    static InvoiceCsvImport read(const CsvTable &table, const InvoiceCsvDefaults &defaults, const Clock &clock);
    static QString write(const QList<DraftRecord> &records, CsvHeaders headers);
};

// The item type words of every format: "EGS" and "GS1".
const QList<CsvOption<ItemType>> &itemTypeChoices();

// Where the cells of tax groups 1 to 9 are in one file (type, subtype, rate, amount); -1 for absent.
struct TaxPositions
{
    explicit TaxPositions(const CsvBinding &binding);
    std::array<std::array<qsizetype, 4>, 9> at;
};

// The numbered tax groups 1 to 9 of a row; blank groups are skipped.
QList<TaxDraft> readTaxes(const CsvReader &reader, const CsvRow &row, const CodeTables &codeTables,
                          QList<CsvProblem> &problems, const QString &record);
// The same with the positions found once for all rows of the file.
QList<TaxDraft> readTaxes(const CsvReader &reader, const TaxPositions &positions, const CsvRow &row,
                          const CodeTables &codeTables, QList<CsvProblem> &problems, const QString &record);
// The cells of tax groups 1 to taxes.size().
CsvRowMap taxCells(const QList<TaxDraft> &taxes);
// The invoice with one `rule` problem per validator issue, on the row of the line it concerns.
ImportedInvoice withRuleProblems(ImportedInvoice invoice, const QList<ValidationIssue> &issues);

} // namespace ravlo
