#pragma once

#include "core/errors/validation_issue.h"
#include "core/utils/clock.h"
#include "domain/entities/code_tables.h"
#include "domain/receipts/local_receipt.h"
#include "domain/receipts/pos_profile.h"
#include "domain/receipts/receipt_calculator.h"
#include "domain/receipts/receipt_draft.h"
#include "domain/receipts/receipt_records.h"
#include "domain/repositories/receipt_repository.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace ravlo {

// One receipt of IssueReceiptUseCase::issueEach, with what issue takes.
struct ReceiptIssueRequest
{
    ReceiptDraft draft;
    PosProfile profile;
    std::optional<ReturnableSale> originalSale = {};
    std::optional<DateTime> issuedAt = {};
    std::optional<QString> receiptNumber = {};
};

// The one way from a receipt draft to an issued receipt: it checks and computes the draft, and
// hands the repository a build step that makes the document from what the issuing transaction
// fixes. It also works out what of a stored sale can still be returned.
class IssueReceiptUseCase
{
public:
    IssueReceiptUseCase(CodeTables codeTables, std::shared_ptr<ReceiptRepository> repository,
                        const Clock &clock = Clock::system());

    ReceiptCalculator calculator() const;
    CalculatedReceipt calculate(const ReceiptDraft &draft) const;
    // The validator's issues, in its order.
    QList<ValidationIssue> validate(const ReceiptDraft &draft, const PosProfile &profile,
                                    const std::optional<ReturnableSale> &originalSale = std::nullopt) const;

    // DraftInvalidFailure with the errors (warnings left out) when the draft has any; nothing is
    // stored then.
    QCoro::Task<LocalReceipt> issue(ReceiptDraft draft, PosProfile profile, std::optional<ReturnableSale> originalSale,
                                    std::optional<DateTime> issuedAt = std::nullopt,
                                    std::optional<QString> receiptNumber = std::nullopt);
    // Each as issue does, in order, through the repository's issueEach: a draft with errors fails
    // alone, and the outcomes end after a failure of the store itself.
    QCoro::Task<QList<ReceiptIssued>> issueEach(QList<ReceiptIssueRequest> requests);
    QCoro::Task<LocalReceipt> correct(LocalReceipt receipt, ReceiptDraft draft, PosProfile profile);

    // None for a return or a receipt of an unknown type. Per item code (trimmed, upper case): the
    // last price and the quantity sold less what valid (not invalid) returns took, never below 0.
    QCoro::Task<std::optional<ReturnableSale>> returnable(LocalReceipt sale);
    // The draft of a return of the stored sale (see return_draft.h).
    static ReceiptDraft returnDraftOf(const LocalReceipt &sale, const ReturnableSale &returnable,
                                      const QString &newId);
    static ReceiptLineDraft proRated(const ReceiptLineDraft &line, const Decimal &quantity);

private:
    // The repository's build step of a checked draft.
    ReceiptBuild buildOf(ReceiptDraft draft, CalculatedReceipt calculated, PosProfile profile) const;
    // Of the draft with its amounts, calculated once for both the checks and the document.
    QList<ValidationIssue> errorsOf(const ReceiptDraft &draft, const CalculatedReceipt &calculated,
                                    const PosProfile &profile,
                                    const std::optional<ReturnableSale> &originalSale) const;

    CodeTables m_codeTables;
    std::shared_ptr<ReceiptRepository> m_repository;
    const Clock &m_clock;
};

} // namespace ravlo
