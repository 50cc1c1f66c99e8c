#pragma once

#include "domain/transfer/code_csv.h"
#include "domain/transfer/code_sheet.h"
#include "domain/transfer/product_transfer.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace ravlo {

// A read item-code file and the way it goes on: a preview when every fresh code is ready, else the
// code sheet.
struct CodeImportCheck
{
    CodeCsvImport imported;   // every code, duplicates included, in file order
    QList<ImportedCode> fresh; // the codes that are not duplicates
    int skipped = 0;
    CodeSheet rules;
    bool preview = true; // false: straight to the sheet

    // The sheet rows of the fresh codes.
    QList<CodeSheetRow> rows() const;
};

// What one request of the import sent, for its report.
struct CodeImportRequest
{
    int requested = 0;
    QList<std::pair<QString, std::shared_ptr<const Failure>>> failures; // item code and failure, in row order
    std::exception_ptr stopped;
};

struct CodeExportFile
{
    QString baseName; // "item-codes-" and the time stamp, without ".csv"
    QString text;
};

// The item-code import and export, step by step between their pages. Shares the own-RIN rule and
// the request of sheet rows with the product flows.
class CodeTransfer
{
public:
    explicit CodeTransfer(ProductTransfer::Inputs inputs, const Clock &clock = Clock::system());

    QCoro::Task<std::optional<QString>> ownRin() const;
    // A failure to read the requests leaves them out; other failures pass on.
    QCoro::Task<CodeImportCheck> read(CsvTable table, QString rin) const;
    // Each code at position i as the row keyed "line-" + its line + "-" + i.
    static QList<CodeSheetRow> sheetRows(const QList<ImportedCode> &codes);
    // Sends rows, making till products of those with a price or a category; `tally` sums the
    // product counts over every request of one import.
    QCoro::Task<CodeRowsOutcome> requestRows(QList<CodeSheetRow> rows, std::shared_ptr<ProductTally> tally) const;
    // The preview's confirm path: every fresh row at once, the outcome by item code.
    QCoro::Task<CodeImportRequest> requestAll(QList<CodeSheetRow> rows, std::shared_ptr<ProductTally> tally) const;
    // None when the taxpayer has no requests.
    QCoro::Task<std::optional<CodeExportFile>> exportAll(CsvHeaders headers) const;

private:
    ProductTransfer m_products;
};

} // namespace ravlo
