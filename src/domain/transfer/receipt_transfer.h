#pragma once

#include "core/utils/clock.h"
#include "domain/entities/code_tables.h"
#include "domain/receipts/issue_receipt.h"
#include "domain/repositories/pos_repository.h"
#include "domain/repositories/receipt_repository.h"
#include "domain/transfer/receipt_csv_importer.h"

#include <QCoro/QCoroTask>
#include <QDate>

#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

// What one preview item of a receipt import shows.
struct ReceiptPreviewRecord
{
    ImportedReceipt receipt;
    Decimal total;         // calculated, in the receipt's currency
    bool skipped = false;  // already stored on its device
};

// A read and checked receipt file, ready for its preview.
struct ReceiptImportCheck
{
    QList<ReceiptPreviewRecord> records; // in file order
    QList<CsvProblem> fileProblems;
    QList<ImportedReceipt> ready;        // what the confirm action issues
};

// The receipts issued from a file.
struct ReceiptImportOutcome
{
    ReceiptCsvReport report;
    bool queueStarted = false;
};

// The receipts of a range of days as a file.
struct ReceiptExportFile
{
    QString baseName; // "receipts-" first day "-" last day, without ".csv"
    QString text;
    int count = 0;     // receipts written
    int unreadable = 0; // stored receipts left out
};

// The receipt import and export, step by step between their dialogs.
class ReceiptTransfer
{
public:
    struct Inputs
    {
        std::shared_ptr<PosRepository> pos;
        std::shared_ptr<ReceiptRepository> receipts;
        std::shared_ptr<IssueReceiptUseCase> issueReceipt;
        CodeTables codeTables;
        // Starts one pass of the receipt queue without waiting for it.
        std::function<void()> startQueue;
    };

    explicit ReceiptTransfer(Inputs inputs, const Clock &clock = Clock::system());

    // The devices, the read and the check; failures of the reads pass on.
    QCoro::Task<ReceiptImportCheck> read(CsvTable table) const;
    // Issues the ready receipts one after another, then starts the queue.
    QCoro::Task<ReceiptImportOutcome> issue(QList<ImportedReceipt> ready) const;

    // From 00:00 local of the first day to the last instant of the last day.
    static std::pair<DateTime, DateTime> range(QDate first, QDate last);
    // None when no receipt was issued in the range.
    QCoro::Task<std::optional<ReceiptExportFile>> exportRange(QDate first, QDate last, CsvHeaders headers) const;

private:
    Inputs m_inputs;
    const Clock &m_clock;
};

} // namespace ravlo
