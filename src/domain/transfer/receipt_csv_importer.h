#pragma once

#include "core/utils/clock.h"
#include "domain/receipts/issue_receipt.h"
#include "domain/repositories/receipt_repository.h"
#include "domain/transfer/receipt_csv.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <utility>

namespace ravlo {

// What issuing the ready receipts of a file gave.
struct ReceiptCsvReport
{
    QList<LocalReceipt> issued;                             // in issue order
    QList<std::pair<QString, std::exception_ptr>> failed;   // by receipt number, in order of failure
    // Set when a failure of the store itself (disk full, read-only, held by another program,
    // damaged) stopped the import: that failure, which is also the last of `failed`, and the
    // receipt numbers that were not tried after it.
    std::exception_ptr stoppedBy;
    QStringList notTried;
};

// Takes the reader's receipts further: checks them against the stored receipts and the receipt
// rules, then issues the ready ones on their devices, oldest first, one after another.
class ReceiptCsvImporter
{
public:
    ReceiptCsvImporter(std::shared_ptr<IssueReceiptUseCase> useCase, std::shared_ptr<ReceiptRepository> repository,
                       const Clock &clock = Clock::system());

    // The same receipts in the same order, those with a device given their further problems and
    // the sale they return. Only failures of the repository reads pass on.
    QCoro::Task<QList<ImportedReceipt>> check(QList<ImportedReceipt> receipts) const;
    // A receipt that fails is reported under its number and the next one is issued, unless the
    // store itself failed: then the import stops there, as every further receipt would fail alike.
    QCoro::Task<ReceiptCsvReport> issue(QList<ImportedReceipt> receipts) const;

private:
    std::shared_ptr<IssueReceiptUseCase> m_useCase;
    std::shared_ptr<ReceiptRepository> m_repository;
    const Clock &m_clock;
};

} // namespace ravlo
