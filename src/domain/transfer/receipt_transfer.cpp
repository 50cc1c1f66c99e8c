/*
 * Carries receipts between files and the store. An import takes two calls: `read` finds the device
 * profiles, parses the table and checks the receipts against the store, and `issue` then takes the
 * ready ones, issues them and starts the queue. An export reads the stored receipts of a range of
 * days and writes them as text. The public methods only hand copies of their inputs to the free
 * coroutines that do the work.
 */
#include "domain/transfer/receipt_transfer.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

bool isDuplicate(const ImportedReceipt &receipt)
{
    return std::any_of(receipt.problems.cbegin(), receipt.problems.cend(),
                       [](const CsvProblem &problem) { return problem.kind == CsvProblemKind::duplicate; });
}

// A free coroutine with its inputs by value: its frame keeps them across the waits even if the
// ReceiptTransfer is gone by then. The clock is only pointed to and must outlive the task.
QCoro::Task<ReceiptImportCheck> readReceiptFile(ReceiptTransfer::Inputs inputs, const Clock *clock, CsvTable table)
{
    auto readProfiles = inputs.pos->profiles();
    const QList<PosProfile> profiles = co_await readProfiles;
    std::optional<PosProfile> thisPos;
    for (const PosProfile &profile : profiles)
        if (profile.thisDevice) {
            thisPos = profile;
            break;
        }
    const ReceiptCsvImport read = ReceiptCsv::read(table, inputs.codeTables, profiles, thisPos, *clock);
    const ReceiptCsvImporter importer(inputs.issueReceipt, inputs.receipts, *clock);
    auto check = importer.check(read.receipts);
    const QList<ImportedReceipt> records = co_await check;

    ReceiptImportCheck result;
    result.fileProblems = read.problems;
    for (const ImportedReceipt &record : records) {
        // Receipts with problems get a total and a preview record too; only `ready` is filtered.
        result.records.append(
            {record, inputs.issueReceipt->calculate(record.draft).totalAmount, isDuplicate(record)});
        if (record.ready())
            result.ready.append(record);
    }
    co_return result;
}

QCoro::Task<ReceiptImportOutcome> issueReady(ReceiptTransfer::Inputs inputs, const Clock *clock,
                                             QList<ImportedReceipt> ready)
{
    const ReceiptCsvImporter importer(inputs.issueReceipt, inputs.receipts, *clock);
    auto issue = importer.issue(std::move(ready));
    ReceiptCsvReport report = co_await issue;
    ReceiptImportOutcome outcome{std::move(report)};
    // The queue is started even when some or all receipts failed; without a callback the outcome
    // says it was not started.
    if (inputs.startQueue) {
        inputs.startQueue();
        outcome.queueStarted = true;
    }
    co_return outcome;
}

QCoro::Task<std::optional<ReceiptExportFile>> exportDays(std::shared_ptr<ReceiptRepository> receipts, QDate first,
                                                         QDate last, CsvHeaders headers)
{
    const auto [from, to] = ReceiptTransfer::range(first, last);
    auto read = receipts->issuedBetween(from, to);
    const QList<LocalReceipt> stored = co_await read;
    if (stored.isEmpty())
        co_return std::nullopt;
    const ReceiptCsvExport written = ReceiptCsv::write(stored, headers);
    // `to` is still within the last day, so its date names that day and not the next.
    co_return ReceiptExportFile{u"receipts-"_s + Csv::formatDate(from) + u"-"_s + Csv::formatDate(to), written.text,
                                int(stored.size()) - written.unreadable, written.unreadable};
}

} // namespace

ReceiptTransfer::ReceiptTransfer(Inputs inputs, const Clock &clock) : m_inputs(std::move(inputs)), m_clock(clock) {}

QCoro::Task<ReceiptImportCheck> ReceiptTransfer::read(CsvTable table) const
{
    return readReceiptFile(m_inputs, &m_clock, std::move(table));
}

QCoro::Task<ReceiptImportOutcome> ReceiptTransfer::issue(QList<ImportedReceipt> ready) const
{
    return issueReady(m_inputs, &m_clock, std::move(ready));
}

std::pair<DateTime, DateTime> ReceiptTransfer::range(QDate first, QDate last)
{
    const DateTime from = DateTime::local(first.year(), first.month(), first.day());
    // Midnight after the last day less one microsecond, so 1 to 31 March ends on 31 March at
    // 23:59:59.999999. `DateTime::local` has to carry a day past the month's end, here 32 March,
    // into the next month.
    const DateTime to = DateTime::local(last.year(), last.month(), last.day() + 1).addMicros(-1);
    return {from, to};
}

QCoro::Task<std::optional<ReceiptExportFile>> ReceiptTransfer::exportRange(QDate first, QDate last,
                                                                           CsvHeaders headers) const
{
    return exportDays(m_inputs.receipts, first, last, headers);
}

} // namespace ravlo
