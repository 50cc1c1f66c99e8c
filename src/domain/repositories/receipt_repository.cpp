/*
 * Issues a list of receipts one after the other through the virtual issue and records for each
 * either the stored receipt or the exception; endsIssuing decides whether the run goes on after a
 * failure.
 */
#include "domain/repositories/receipt_repository.h"

#include "core/errors/failure.h"

namespace ravlo {

bool endsIssuing(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StorageFailure &storage) {
        return storage.aboutTheStore();
    } catch (...) {
        return false;
    }
}

QCoro::Task<QList<ReceiptIssued>> ReceiptRepository::issueEach(QList<ReceiptToIssue> receipts)
{
    QList<ReceiptIssued> outcomes;
    for (ReceiptToIssue &r : receipts) {
        try {
            auto issuing = issue(std::move(r.profile), std::move(r.build), std::move(r.issuedAt),
                                 std::move(r.receiptNumber));
            LocalReceipt issued = co_await issuing;
            outcomes.append(ReceiptIssued{std::move(issued), {}});
        } catch (...) {
            outcomes.append(ReceiptIssued{std::nullopt, std::current_exception()});
            // The failure is recorded before this test: when the second of three receipts hits a
            // store failure, two outcomes come back.
            if (endsIssuing(outcomes.last().failure))
                break;
        }
    }
    co_return outcomes;
}

} // namespace ravlo
