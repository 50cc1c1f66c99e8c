/*
 * Turns the validation issues of a receipt being edited into wording and choices for the screen:
 * which issues to list, where each one sits, and which line issue comes first. Issues are tied to
 * the draft by their dotted path, and a line is found by its id, not its position. Nothing is
 * cached, so each call reflects the state it is given.
 */
#include "presentation/features/receipts/receipt_problems.h"

#include "domain/receipts/receipt_codes.h"
#include "l10n/issue_sentences.h"
#include "l10n/tx.h"
#include "presentation/features/receipts/receipt_card_rules.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::receipt_problems {

namespace {

constexpr Tx lineWord{u"Line ", u"البند "};
constexpr Tx customer{u"Customer", u"العميل"};
constexpr Tx order{u"Order", u"الطلب"};
constexpr Tx returnWord{u"Return", u"المرتجع"};
constexpr Tx moreFields{u"More fields", u"حقول إضافية"};
constexpr Tx payment{u"Payment", u"الدفع"};

} // namespace

std::optional<QString> lineIdOf(const QString &path, const ReceiptDraft &draft)
{
    if (!path.startsWith(u"lines."_s))
        return std::nullopt;
    // The id is the second dot-separated part, so "lines.ab.price" gives "ab"; it counts only if
    // the draft still holds such a line.
    const QString id = path.section(u'.', 1, 1);
    for (const ReceiptLineDraft &line : draft.lines) {
        if (line.id == id)
            return id;
    }
    return std::nullopt;
}

QString place(const AppLocalizations &l10n, const ValidationIssue &issue, const ReceiptEditorState &state)
{
    const QString &path = issue.path;
    QString where;
    if (const auto id = lineIdOf(path, state.draft)) {
        for (int i = 0; i < state.draft.lines.size(); ++i) {
            const ReceiptLineDraft &line = state.draft.lines.at(i);
            if (line.id == *id) {
                // A description of only spaces counts as empty, so the line's 1-based position
                // stands in for it.
                const QString description = line.description.trimmed();
                where = description.isEmpty() ? lineWord.text(l10n) + QString::number(i + 1) : description;
                break;
            }
        }
    } else if (path.startsWith(u"buyer."_s)) {
        where = customer.text(l10n);
    } else if (receipt_cards::isOrderPath(path)) {
        where = (isReturn(state.draft.type) ? returnWord : order).text(l10n);
    } else if (receipt_cards::isMorePath(path)) {
        where = moreFields.text(l10n);
    } else {
        where = payment.text(l10n);
    }
    // With a field label the result reads "Customer · label"; without one the place stands alone.
    if (const auto label = fieldLabel(l10n, path, state.draft.buyer.type))
        return where + u" · "_s + *label;
    return where;
}

QList<ValidationIssue> listed(const ReceiptEditorState &state)
{
    QList<ValidationIssue> out;
    for (const ValidationIssue &issue : state.errors()) {
        // Compares whole paths, so an issue on a longer path such as "document.x" stays listed.
        if (issue.path != u"document"_s && issue.path != u"pos"_s)
            out << issue;
    }
    return out;
}

// "First" follows the order of errors(), not the order of lines in the draft.
std::optional<ValidationIssue> firstLineProblem(const ReceiptEditorState &state)
{
    for (const ValidationIssue &issue : state.errors()) {
        if (issue.path.startsWith(u"lines."_s))
            return issue;
    }
    return std::nullopt;
}

bool narrowPaymentShown(const ReceiptDraft &draft)
{
    // Both must hold: the industry has a contractor rule, and the chosen payment method involves a
    // contractor.
    return contractorRule(industry(draft.type)) != FieldRule::none && withContractor(draft.paymentMethod);
}

} // namespace ravlo::receipt_problems
