/*
 * Takes receipt drafts through calculation and validation to the repository, and works out what is
 * left to return of a sale. issue, issueEach and correct share one path: calculate once, collect
 * the errors, then wrap draft, amounts and profile in a build step which the repository calls with
 * the facts of the issue. A draft with errors never reaches the repository. The coroutines take
 * their arguments by value and use no member after a suspension, so later changes should keep to
 * locals there as well.
 */
#include "domain/receipts/issue_receipt.h"

#include "core/errors/failure.h"
#include "domain/receipts/receipt_document_builder.h"
#include "domain/receipts/receipt_reader.h"
#include "domain/receipts/receipt_validator.h"
#include "domain/receipts/return_draft.h"

namespace ravlo {

namespace {

// Sale lines and return lines are matched by this key, so both sides must go through it; " eg-1"
// and "EG-1" count as the same item.
QString lineKey(const ReceiptLineDraft &line)
{
    return line.itemCode.trimmed().toUpper();
}

} // namespace

// The clock is kept by reference and must outlive this object.
IssueReceiptUseCase::IssueReceiptUseCase(CodeTables codeTables, std::shared_ptr<ReceiptRepository> repository,
                                         const Clock &clock)
    : m_codeTables(std::move(codeTables)), m_repository(std::move(repository)), m_clock(clock)
{
}

ReceiptCalculator IssueReceiptUseCase::calculator() const
{
    return ReceiptCalculator(m_codeTables);
}

CalculatedReceipt IssueReceiptUseCase::calculate(const ReceiptDraft &draft) const
{
    return calculator().calculate(draft);
}

QList<ValidationIssue> IssueReceiptUseCase::validate(const ReceiptDraft &draft, const PosProfile &profile,
                                                     const std::optional<ReturnableSale> &originalSale) const
{
    return ReceiptValidator::validate(draft, calculate(draft),
                                      ReceiptValidationContext::at(m_codeTables, profile, m_clock, originalSale));
}

ReceiptBuild IssueReceiptUseCase::buildOf(ReceiptDraft draft, CalculatedReceipt calculated, PosProfile profile) const
{
    // Captures draft, amounts and profile by value, because the step runs later, when the caller's
    // locals may be gone. Only the facts come from the repository.
    return [builder = ReceiptDocumentBuilder(m_codeTables), draft = std::move(draft),
            calculated = std::move(calculated),
            profile = std::move(profile)](const ReceiptIssue &facts) { return builder.issue(draft, calculated, profile, facts); };
}

QList<ValidationIssue> IssueReceiptUseCase::errorsOf(const ReceiptDraft &draft, const CalculatedReceipt &calculated,
                                                     const PosProfile &profile,
                                                     const std::optional<ReturnableSale> &originalSale) const
{
    QList<ValidationIssue> errors;
    for (const ValidationIssue &issue : ReceiptValidator::validate(
             draft, calculated, ReceiptValidationContext::at(m_codeTables, profile, m_clock, originalSale))) {
        // Only errors block an issue; validate is the method that also shows the warnings.
        if (issue.severity == IssueSeverity::error)
            errors.append(issue);
    }
    return errors;
}

QCoro::Task<LocalReceipt> IssueReceiptUseCase::issue(ReceiptDraft draft, PosProfile profile,
                                                     std::optional<ReturnableSale> originalSale,
                                                     std::optional<DateTime> issuedAt,
                                                     std::optional<QString> receiptNumber)
{
    CalculatedReceipt calculated = calculate(draft);
    // Thrown inside a coroutine, so the caller meets the failure when awaiting the task.
    if (QList<ValidationIssue> errors = errorsOf(draft, calculated, profile, originalSale); !errors.isEmpty())
        throw DraftInvalidFailure(std::move(errors));
    // This copy of the pointer lives in the coroutine's frame and keeps the repository alive while
    // the task is suspended, even if the use case is destroyed meanwhile.
    std::shared_ptr<ReceiptRepository> repository = m_repository;
    // The profile is copied into the build step here because the next line moves it into the
    // repository call; the two lines cannot swap.
    ReceiptBuild build = buildOf(std::move(draft), std::move(calculated), profile);
    auto task = repository->issue(std::move(profile), std::move(build), std::move(issuedAt), std::move(receiptNumber));
    co_return co_await task;
}

QCoro::Task<QList<ReceiptIssued>> IssueReceiptUseCase::issueEach(QList<ReceiptIssueRequest> requests)
{
    std::shared_ptr<ReceiptRepository> repository = m_repository;
    // The failures of the checks, by place; the others go to the repository in one run.
    QList<std::exception_ptr> refused(requests.size());
    QList<ReceiptToIssue> checked;
    checked.reserve(requests.size());
    for (qsizetype i = 0; i < requests.size(); ++i) {
        ReceiptIssueRequest &r = requests[i];
        CalculatedReceipt calculated = calculate(r.draft);
        if (QList<ValidationIssue> errors = errorsOf(r.draft, calculated, r.profile, r.originalSale);
            !errors.isEmpty()) {
            // Stored and not thrown, so that one bad draft does not stop the requests after it.
            refused[i] = std::make_exception_ptr(DraftInvalidFailure(std::move(errors)));
            continue;
        }
        // Empties the request, so the checks above must be done with the draft before this line.
        ReceiptBuild build = buildOf(std::move(r.draft), std::move(calculated), r.profile);
        checked.append(ReceiptToIssue{std::move(r.profile), std::move(build), std::move(r.issuedAt),
                                      std::move(r.receiptNumber)});
    }
    auto issuing = repository->issueEach(std::move(checked));
    const QList<ReceiptIssued> issued = co_await issuing;

    // Back in the order asked; the run ends where the repository's ended.
    QList<ReceiptIssued> outcomes;
    outcomes.reserve(refused.size());
    qsizetype next = 0;
    // Relies on the repository answering in the order of `checked`, without gaps. Say A, B, C and
    // D are asked and B is refused: A, C and D go to the repository, and if it answers just A and
    // C, the outcomes are A, B's failure and C.
    for (const std::exception_ptr &failure : std::as_const(refused)) {
        if (failure) {
            outcomes.append(ReceiptIssued{std::nullopt, failure});
            continue;
        }
        // Ends the whole list and not just this entry, so a refusal standing after the first
        // unanswered request is not reported either.
        if (next == issued.size())
            break;
        outcomes.append(issued[next++]);
    }
    co_return outcomes;
}

QCoro::Task<LocalReceipt> IssueReceiptUseCase::correct(LocalReceipt receipt, ReceiptDraft draft, PosProfile profile)
{
    CalculatedReceipt calculated = calculate(draft);
    // No original sale is passed, so a corrected return is checked without one.
    if (QList<ValidationIssue> errors = errorsOf(draft, calculated, profile, std::nullopt); !errors.isEmpty())
        throw DraftInvalidFailure(std::move(errors));
    std::shared_ptr<ReceiptRepository> repository = m_repository;
    ReceiptBuild build = buildOf(std::move(draft), std::move(calculated), std::move(profile));
    auto task = repository->issueCorrection(std::move(receipt), std::move(build));
    co_return co_await task;
}

QCoro::Task<std::optional<ReturnableSale>> IssueReceiptUseCase::returnable(LocalReceipt sale)
{
    const std::optional<ReceiptType> type = sale.type();
    if (!type || isReturn(*type))
        co_return std::nullopt;
    std::shared_ptr<ReceiptRepository> repository = m_repository;

    ReturnableSale result{*type, sale.dateTimeIssued, {}};
    // Sale lines with the same key merge into one entry: 2 at 10 and then 3 at 12 give a price of
    // 12 and a quantity of 5. A missing price or quantity counts as zero.
    for (const ReceiptLineDraft &line : ReceiptReader::parse(sale.json).draft.lines) {
        const QString key = lineKey(line);
        auto found = std::find_if(result.lines.begin(), result.lines.end(),
                                  [&](const auto &entry) { return entry.first == key; });
        if (found == result.lines.end()) {
            result.lines.append({key, ReturnableLine{}});
            // Appending can move the list's storage, which makes the old iterator useless, so it
            // is taken again.
            found = result.lines.end() - 1;
        }
        found->second.price = line.unitPrice.value_or(Decimal());
        found->second.maxQuantity = found->second.maxQuantity + line.quantity.value_or(Decimal());
    }

    auto read = repository->returnsOf(sale.uuid);
    const QList<LocalReceipt> returns = co_await read;
    for (const LocalReceipt &r : returns) {
        // An invalid return took nothing back, so its quantities stay returnable; a return of any
        // other status reduces them.
        if (r.status == LocalReceiptStatus::invalid)
            continue;
        for (const ReceiptLineDraft &line : ReceiptReader::parse(r.json).draft.lines) {
            const QString key = lineKey(line);
            // Keys are unique in the result, so a return line lowers at most one entry, and a code
            // the sale does not have changes nothing.
            for (auto &[code, left] : result.lines) {
                if (code == key)
                    left.maxQuantity = left.maxQuantity - line.quantity.value_or(Decimal());
            }
        }
    }
    for (auto &entry : result.lines) {
        // With 5 sold and returns of 2 and 4 the difference is -1, which becomes 0. The entry
        // stays in the list with nothing left to return.
        if (entry.second.maxQuantity < Decimal())
            entry.second.maxQuantity = Decimal();
    }
    co_return result;
}

ReceiptDraft IssueReceiptUseCase::returnDraftOf(const LocalReceipt &sale, const ReturnableSale &returnable,
                                                const QString &newId)
{
    return ravlo::returnDraftOf(ReceiptReader::parse(sale.json).draft, sale.uuid, returnable, newId);
}

ReceiptLineDraft IssueReceiptUseCase::proRated(const ReceiptLineDraft &line, const Decimal &quantity)
{
    // The qualifier is essential: a bare proRated would name this member and call itself without
    // end.
    return ravlo::proRated(line, quantity);
}

} // namespace ravlo
