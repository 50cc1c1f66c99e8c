/*
 * Decides what the editor's header cards show and how their input changes a draft. The functions
 * keep no state of their own: they read a draft or editor state and return an answer or a changed
 * copy, which the caller has to put back. Most field rules come from the industry behind the
 * receipt type, so a change of type can change which fields and payment methods apply. The two
 * path tests tell which card a validation path belongs to.
 */
#include "presentation/features/receipts/receipt_card_rules.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/features/receipts/receipt_labels.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::receipt_cards {

namespace {

constexpr Tx addDetails{u"Add details", u"إضافة بيانات"};

bool allowed(FieldRule rule)
{
    return rule != FieldRule::none;
}

} // namespace

bool showsWalkIn(const ReceiptEditorState &state, bool opened)
{
    const ReceiptBuyerDraft &b = state.draft.buyer;
    if (opened || b.type != PartyType::person || !b.id.isEmpty() || !b.name.isEmpty() || !b.mobileNumber.isEmpty()
        || !b.paymentNumber.isEmpty())
        return false;
    if (paymentNumberRule(industry(state.draft.type)) == FieldRule::required)
        return false;
    for (const ValidationIssue &issue : state.issues) {
        // Only a problem that is visible now ends the walk-in row; one still hidden because its
        // field was not touched leaves the row in place.
        if (issue.path.startsWith(u"buyer.") && state.visibleIssue(issue.path))
            return false;
    }
    return true;
}

ReceiptBuyerDraft withSavedCustomer(ReceiptBuyerDraft buyer, const SavedReceiver &saved)
{
    buyer.type = saved.party.type;
    buyer.id = saved.party.id.trimmed();
    buyer.name = saved.party.name.trimmed();
    // A saved customer without a mobile number does not erase one already typed. The payment
    // number is not changed here at all.
    if (!saved.mobileNumber.isEmpty())
        buyer.mobileNumber = saved.mobileNumber;
    return buyer;
}

QList<PaymentMethod> methodsOf(const ReceiptDraft &draft)
{
    const bool contractors = allowed(contractorRule(industry(draft.type)));
    QList<PaymentMethod> out;
    // Walks the enum by index, so the values of PaymentMethod must run from 0 without gaps and
    // match the name table in number. The methods come out in enum order.
    for (int i = 0; i < int(EnumNames<PaymentMethod>::values.size()); ++i) {
        const auto method = static_cast<PaymentMethod>(i);
        if (contractors || !withContractor(method))
            out.append(method);
    }
    return out;
}

OrderRules orderRules(const ReceiptDraft &draft)
{
    const ReceiptIndustry ind = industry(draft.type);
    // Receipt types other than the two returns below keep the default, so their return details do
    // not apply.
    OrderRules rules;
    if (draft.type == ReceiptType::returnWithoutReference)
        rules.returnDetails = FieldRule::required;
    else if (draft.type == ReceiptType::saleReturn)
        rules.returnDetails = FieldRule::optional;
    rules.orderNameCode = orderNameCodeRule(ind);
    rules.deliveryMode = deliveryModeRule(ind);
    rules.weights = weightsRule(ind);
    rules.referenceShown = !draft.referenceUuid.isEmpty();
    return rules;
}

bool orderHasFields(const ReceiptDraft &draft)
{
    const OrderRules r = orderRules(draft);
    // A field counts whether it is optional or required; a reference alone is enough for the card
    // to have something to show.
    return r.referenceShown || allowed(r.returnDetails) || allowed(r.orderNameCode) || allowed(r.deliveryMode)
           || allowed(r.weights);
}

QString orderSummary(const ReceiptDraft &draft, const AppLocalizations &l10n)
{
    QStringList parts;
    // The user's code is isolated, so that its direction does not reorder the labels around it.
    if (const QString code = draft.orderNameCode.trimmed(); !code.isEmpty())
        parts << Formats::isolate(code);
    if (draft.deliveryMode)
        parts << label(*draft.deliveryMode, l10n);
    if (draft.returnReason)
        parts << label(*draft.returnReason, l10n);
    return parts.isEmpty() ? addDetails.text(l10n) : parts.join(u" · "_s);
}

bool isOrderPath(const QString &path)
{
    // Whole paths are compared, unlike the prefix test in isMorePath(), so a new field of the
    // order card has to be added to this list.
    static const QStringList paths{u"referenceUuid"_s, u"returnReason"_s, u"salesIssuedDateTime"_s,
                                   u"orderNameCode"_s, u"deliveryMode"_s,  u"grossWeight"_s,
                                   u"netWeight"_s};
    return paths.contains(path);
}

DateTime originalSaleDate(const QDate &day, const DateTime &now)
{
    // Example: for today, a call at 09:00 UTC gives 09:00 and one at 15:00 UTC gives 12:00.
    // Whether the day is today is judged by the local date, while noon is taken in UTC.
    const DateTime noon = DateTime::utc(day.year(), day.month(), day.day(), 12);
    const DateTime::Fields local = now.toLocal().fields();
    if (QDate(local.year, local.month, local.day) == day && now.isBefore(noon))
        return now.toUtc();
    return noon;
}

bool isMorePath(const QString &path)
{
    // The prefix also takes in paths below the discount list, such as those of a single discount's
    // amount.
    return path == u"currency"_s || path == u"exchangeRate"_s || path.startsWith(u"extraDiscounts");
}

ReceiptDraft withCurrency(ReceiptDraft draft, const QString &code)
{
    // " usd " is stored as "usd" and keeps the rate. "egp" is stored as typed but still drops the
    // rate, because only the comparison ignores case.
    const QString trimmed = code.trimmed();
    draft.currency = trimmed.isEmpty() ? u"EGP"_s : trimmed;
    if (trimmed.isEmpty() || trimmed.toUpper() == u"EGP"_s)
        draft.exchangeRate.reset();
    return draft;
}

ReceiptDraft withExtraDiscount(ReceiptDraft draft, const std::optional<Decimal> &amount, const QString &description)
{
    if (!amount || amount->isZero()) {
        // With no discount in the list, clearing the amount changes nothing.
        if (!draft.extraDiscounts.isEmpty())
            draft.extraDiscounts.removeFirst();
        return draft;
    }
    if (draft.extraDiscounts.isEmpty()) {
        draft.extraDiscounts.append(ReceiptDiscountDraft{description, std::nullopt, amount});
        return draft;
    }
    // An existing first discount keeps its own description; the one passed in is not used. Its
    // rate is cleared so that the typed amount is the only measure left.
    ReceiptDiscountDraft &first = draft.extraDiscounts.first();
    first.amount = amount;
    first.rate.reset();
    return draft;
}

} // namespace ravlo::receipt_cards
