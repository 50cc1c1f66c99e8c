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

// What an export wrote.
struct InvoiceCsvExport
{
    QString text;
    // Drafts left out: without an internal id a reader would take their rows for further lines
    // of the draft above.
    int withoutInternalId = 0;
};

// Invoice-family documents as one row per line, the document's cells on its first row (further
// rows may repeat or leave them).
struct InvoiceCsv
{
    static QList<CsvColumn> columns(int taxes = 3, bool status = false);
    static QString csvTemplate(CsvHeaders headers);
    static InvoiceCsvImport read(const CsvTable &table, const InvoiceCsvDefaults &defaults, const Clock &clock);
    static InvoiceCsvExport write(const QList<DraftRecord> &records, CsvHeaders headers);
};

// The item type words of every format: "EGS" and "GS1".
const QList<CsvOption<ItemType>> &itemTypeChoices();

// Where the cells of tax groups 1 to 9 are in one file (type, subtype, rate, amount); -1 for absent.
struct TaxPositions
{
    // With the file's headers, also where cells of tax groups past the ninth are, which no reader
    // takes: a row that fills one gets a problem instead of losing its tax silently.
    explicit TaxPositions(const CsvBinding &binding, const QStringList &headers = {});
    std::array<std::array<qsizetype, 4>, 9> at;
    QList<std::pair<qsizetype, QString>> beyond; // position and header text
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
