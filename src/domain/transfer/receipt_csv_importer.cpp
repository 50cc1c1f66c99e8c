/*
 * Checks imported receipts against what is already stored and then issues those that pass. The
 * check adds problems for known numbers, dates, unusable originals and broken rules, and stores
 * the original sale of a return; issuing takes only receipts that are ready, so the check has to
 * run first and its result has to be handed on. Issuing goes in order of time as a single batch,
 * and the outcomes are matched to the receipts by position.
 */
#include "domain/transfer/receipt_csv_importer.h"

#include "core/errors/failure.h"
#include "domain/receipts/receipt_codes.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr std::int64_t kFutureSlackSeconds = 120;
constexpr std::int64_t kLateSeconds = 24 * 60 * 60;

// A free coroutine with its own copies of the shared pointers and the list, so it does not depend
// on the importer staying alive while it is suspended. The clock is a plain pointer and is read
// before the first wait.
QCoro::Task<QList<ImportedReceipt>> checkAll(std::shared_ptr<IssueReceiptUseCase> useCase,
                                             std::shared_ptr<ReceiptRepository> repository, const Clock *clock,
                                             QList<ImportedReceipt> receipts)
{
    const DateTime now = clock->now();
    QHash<QString, QSet<QString>> numbersBySerial;
    for (ImportedReceipt &receipt : receipts) {
        if (!receipt.pos)
            continue;
        QList<CsvProblem> problems = receipt.problems;
        const QString &serial = receipt.pos->serial;
        // The stored numbers are read once per device and then served from this map: 200 receipts
        // of one device cost one repository call.
        if (!numbersBySerial.contains(serial)) {
            auto read = repository->receiptNumbers(serial);
            QSet<QString> numbers = co_await read;
            numbersBySerial.insert(serial, std::move(numbers));
        }
        if (numbersBySerial.value(serial).contains(receipt.receiptNumber))
            problems.append(CsvProblem{.kind = CsvProblemKind::duplicate, .line = receipt.line,
                                       .record = receipt.receiptNumber});

        if (receipt.issuedAt) {
            // Positive means the receipt lies in the future. Three minutes ahead is over the 120
            // second limit and gets futureDate; 25 hours back only gets a warning, which does not
            // keep the receipt from being issued. Exactly 120 seconds or 24 hours passes without
            // remark.
            const std::int64_t ahead = receipt.issuedAt->microsSinceEpoch() - now.microsSinceEpoch();
            if (ahead > kFutureSlackSeconds * 1'000'000)
                problems.append(CsvProblem{.kind = CsvProblemKind::futureDate, .line = receipt.line,
                                           .value = Csv::formatDateTime(receipt.issuedAt),
                                           .record = receipt.receiptNumber});
            else if (-ahead > kLateSeconds * 1'000'000)
                problems.append(CsvProblem{.kind = CsvProblemKind::lateReceipt, .line = receipt.line,
                                           .record = receipt.receiptNumber, .warning = true});
        }

        std::optional<ReturnableSale> originalSale;
        const ReceiptType type = receipt.draft.type;
        // Only a sale stored as valid can supply originalSale. One in another state is reported
        // here, while an unknown UUID adds nothing and reaches validate as an empty originalSale.
        if (isReturn(type) && !withoutReference(type) && !receipt.draft.referenceUuid.isEmpty()) {
            auto find = repository->find(receipt.draft.referenceUuid);
            const std::optional<LocalReceipt> sale = co_await find;
            if (sale && sale->status == LocalReceiptStatus::valid) {
                auto returnable = useCase->returnable(*sale);
                originalSale = co_await returnable;
            } else if (sale) {
                problems.append(CsvProblem{.kind = CsvProblemKind::saleNotValidated, .line = receipt.line,
                                           .value = sale->receiptNumber, .record = receipt.receiptNumber});
            }
        }

        for (const ValidationIssue &issue : useCase->validate(receipt.draft, *receipt.pos, originalSale))
            problems.append(CsvProblem{.kind = CsvProblemKind::rule, .line = receipt.line, .issue = issue,
                                       .record = receipt.receiptNumber,
                                       .warning = issue.severity != IssueSeverity::error});
        receipt.problems = std::move(problems);
        receipt.originalSale = std::move(originalSale);
    }
    co_return receipts;
}

QCoro::Task<ReceiptCsvReport> issueAll(std::shared_ptr<IssueReceiptUseCase> useCase, QList<ImportedReceipt> receipts)
{
    QList<ImportedReceipt> ready;
    for (const ImportedReceipt &receipt : receipts)
        if (receipt.ready())
            ready.append(receipt);
    // Undated receipts take the moment of issuing, so they go after every dated one; equal times
    // keep the file's order.
    std::stable_sort(ready.begin(), ready.end(), [](const ImportedReceipt &a, const ImportedReceipt &b) {
        // Two undated receipts must give false in both directions, or the comparison would not be
        // a valid ordering for the sort.
        if (!a.issuedAt || !b.issuedAt)
            return a.issuedAt.has_value() && !b.issuedAt.has_value();
        return a.issuedAt->microsSinceEpoch() < b.issuedAt->microsSinceEpoch();
    });

    QList<ReceiptIssueRequest> requests;
    requests.reserve(ready.size());
    for (const ImportedReceipt &receipt : std::as_const(ready))
        requests.append(ReceiptIssueRequest{receipt.draft, *receipt.pos, receipt.originalSale, receipt.issuedAt,
                                            receipt.receiptNumber});
    auto issuing = useCase->issueEach(std::move(requests));
    const QList<ReceiptIssued> outcomes = co_await issuing;

    ReceiptCsvReport report;
    for (qsizetype i = 0; i < ready.size(); ++i) {
        const QString &number = ready[i].receiptNumber;
        // There can be fewer outcomes than receipts when the batch ends early: with five ready and
        // three outcomes, the last two go to notTried.
        if (i >= outcomes.size()) {
            report.notTried.append(number);
            continue;
        }
        const ReceiptIssued &outcome = outcomes[i];
        if (outcome.receipt) {
            report.issued.append(*outcome.receipt);
            continue;
        }
        report.failed.append({number, outcome.failure});
        // The loop runs on after the stopping failure, so that the remaining numbers are still
        // listed in notTried.
        if (endsIssuing(outcome.failure))
            report.stoppedBy = outcome.failure;
    }
    co_return report;
}

} // namespace

ReceiptCsvImporter::ReceiptCsvImporter(std::shared_ptr<IssueReceiptUseCase> useCase,
                                       std::shared_ptr<ReceiptRepository> repository, const Clock &clock)
    : m_useCase(std::move(useCase)), m_repository(std::move(repository)), m_clock(clock)
{
}

QCoro::Task<QList<ImportedReceipt>> ReceiptCsvImporter::check(QList<ImportedReceipt> receipts) const
{
    return checkAll(m_useCase, m_repository, &m_clock, std::move(receipts));
}

QCoro::Task<ReceiptCsvReport> ReceiptCsvImporter::issue(QList<ImportedReceipt> receipts) const
{
    return issueAll(m_useCase, std::move(receipts));
}

} // namespace ravlo
