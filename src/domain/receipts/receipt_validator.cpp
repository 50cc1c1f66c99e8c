/*
 * Judges a receipt draft, its calculated amounts and the context around it against the rules for
 * its receipt type, and returns the breaches as a list of issues. Validation builds a short-lived
 * run object, which takes the device, lines, discounts, buyer, industry, currency, returns and
 * totals in a fixed order and then hands its list over. A finding does not stop the later groups;
 * inside a group, a step is skipped when it depends on something already found missing or wrong.
 * The buyer threshold and the national id rule stand outside the run and can be called alone.
 */
#include "domain/receipts/receipt_validator.h"

#include "domain/entities/blank_text.h"
#include "domain/entities/code_patterns.h"

#include "core/utils/ascii_case.h"
#include "core/utils/enum_names.h"
#include "domain/entities/domain_enums.h"
#include "domain/receipts/receipt_codes.h"
#include "domain/receipts/receipt_hash.h"

#include <QHash>
#include <QVarLengthArray>

#include <chrono>
#include <type_traits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr int kReceiptAmountPlaces = 5;
constexpr int kRatePlaces = 2;
constexpr int kDescriptionLength = 500;
constexpr int kInternalCodeLength = 50;
constexpr int kDiscountDescriptionLength = 50;
constexpr int kBuyerNameLength = 100;
constexpr int kBuyerNumberLength = 30;
constexpr int kOrderNameCodeLength = 200;

// Measures the trimmed text, so outer spaces do not count against the limit, while spaces inside
// do. The size is in UTF-16 units: a character outside the basic plane counts as two. Exactly
// `max` units still pass.
bool tooLong(const QString &text, int max)
{
    return QStringView(text).trimmed().size() > max;
}

bool receiptHasTooManyPlaces(const Decimal &value, int places)
{
    return value.fractionDigits() > places;
}

// A path given as text, or as a function that makes it only when an issue needs it.
template<typename Path>
QString pathText(const Path &path)
{
    if constexpr (std::is_invocable_v<const Path &>)
        return path();
    else
        return path;
}

// The key under which a sale's returnable quantities are kept.
QString returnKey(const QString &itemCode)
{
    // Has to give the same form as the keys of ReturnableSale::lines, because line() compares keys
    // exactly. An item code written " ab-1 " becomes "AB-1".
    return itemCode.trimmed().toUpper();
}

// Gathers the issues of one run in the order they are found.
class ReceiptValidationRun
{
public:
    // Keeps references into the arguments, so they have to outlive the run. The type's code is
    // worked out once here, since several issues may carry it as a parameter.
    ReceiptValidationRun(const ReceiptDraft &draft, const CalculatedReceipt &calculation,
                         const ReceiptValidationContext &context)
        : m_draft(draft), m_calculation(calculation), m_context(context), m_tables(context.codeTables),
          m_typeCode(code(draft.type))
    {
    }

    QList<ValidationIssue> take() { return std::move(m_issues); }

    void check()
    {
        checkPos();
        checkLineCount();
        for (const ReceiptLineDraft &line : m_draft.lines)
            checkLine(line);
        // The index counts from zero, and checkDiscount adds the dot and the field: a bad rate in
        // the second discount is reported at "extraDiscounts.1.rate".
        for (qsizetype i = 0; i < m_draft.extraDiscounts.size(); ++i)
            checkDiscount([i]() -> QString { return u"extraDiscounts."_s + QString::number(i); },
                          m_draft.extraDiscounts.at(i));
        checkBuyer();
        checkIndustry();
        checkCurrency();
        // The two return checks exclude each other through withoutReference(): one compares the
        // draft with the referenced sale, the other asks for a reason and the date of the sale
        // instead.
        if (isReturn(m_draft.type) && !withoutReference(m_draft.type))
            checkReturnWithReference();
        if (withoutReference(m_draft.type))
            checkReturnWithoutReference();
        checkTotals();
    }

private:
    void add(const QString &path, IssueCode code, IssueParams params = {})
    {
        m_issues.append(ValidationIssue{path, code, IssueSeverity::error, std::move(params)});
    }

    void addTooLong(const QString &path, int max) { add(path, IssueCode::tooLong, {{u"max"_s, max}}); }
    void addTooManyDecimals(const QString &path, int max) { add(path, IssueCode::tooManyDecimals, {{u"max"_s, max}}); }
    void addRequiredForType(const QString &path)
    {
        add(path, IssueCode::requiredForReceiptType, {{u"type"_s, m_typeCode}});
    }

    // Blank gives `required`, longer than `max` gives `tooLong`.
    template<typename Path>
    void requireText(const Path &path, const QString &text, int max)
    {
        if (isBlankText(text))
            add(pathText(path), IssueCode::required);
        else if (tooLong(text, max))
            addTooLong(pathText(path), max);
    }

    template<typename Path>
    void limitText(const Path &path, const QString &text, int max)
    {
        if (tooLong(text, max))
            addTooLong(pathText(path), max);
    }

    // An amount that may not be negative and is kept to 5 places.
    template<typename Path>
    void checkAmount(const Path &path, const std::optional<Decimal> &amount)
    {
        // A missing amount ends the check, as the tests below dereference it. Those two are
        // independent: -1.123456 gives both a sign issue and a places issue, while 0 gives none.
        if (!amount) {
            add(pathText(path), IssueCode::required);
            return;
        }
        if (amount->isNegative())
            add(pathText(path), IssueCode::mustNotBeNegative);
        if (receiptHasTooManyPlaces(*amount, kReceiptAmountPlaces))
            addTooManyDecimals(pathText(path), kReceiptAmountPlaces);
    }

    // Folds the whole profile into one yes or no, so the issue does not tell which part is
    // lacking. The registration number needs nine digits; the activity needs four digits and also
    // an entry in the code tables.
    bool posComplete() const
    {
        const PosProfile &pos = m_context.pos;
        const QString rin = pos.rin.trimmed();
        const QString activity = pos.activityCode.trimmed();
        return !isBlankText(pos.serial) && code_patterns::isDigits(rin, 9, 9) && !isBlankText(pos.companyTradeName)
            && !isBlankText(pos.branchCode) && !isBlankText(pos.branchAddress.governate)
            && !isBlankText(pos.branchAddress.regionCity) && !isBlankText(pos.branchAddress.street)
            && !isBlankText(pos.branchAddress.buildingNumber) && code_patterns::isDigits(activity, 4, 4)
            && m_tables.activity(activity) != nullptr;
    }

    void checkPos()
    {
        if (!posComplete())
            add(u"pos"_s, IssueCode::posProfileIncomplete);
        if (syndicateLicenseRule(industry(m_draft.type)) == FieldRule::required) {
            const QString licence = m_context.pos.syndicateLicenseNumber.trimmed();
            // Accepted forms are a capital C alone or 10 to 30 digits. A missing licence has its
            // own issue, so that it is not also called invalid.
            if (licence.isEmpty())
                addRequiredForType(u"pos"_s);
            else if (licence != u"C" && !code_patterns::isDigits(licence, 10, 30))
                add(u"pos"_s, IssueCode::invalidSyndicateLicense);
        }
    }

    void checkLineCount()
    {
        if (m_draft.lines.isEmpty())
            add(u"document"_s, IssueCode::noLines);
        else if (m_draft.lines.size() > ReceiptValidator::kMaxLines)
            add(u"document"_s, IssueCode::tooManyLines, {{u"max"_s, ReceiptValidator::kMaxLines}});
    }

    // Paths are made only for an issue: a valid line makes no string.
    void checkLine(const ReceiptLineDraft &line)
    {
        const auto path = [&line](QStringView field) -> QString { return u"lines."_s + line.id + u'.' + field; };
        // The inner function holds `path` by reference, and `path` holds `line` the same way, so
        // it must be called before checkLine returns, as the helpers below do at once.
        const auto lazy = [&path](QStringView field) { return [&path, field]() -> QString { return path(field); }; };

        requireText(lazy(u"description"), line.description, kDescriptionLength);
        requireText(lazy(u"internalCode"), line.internalCode, kInternalCodeLength);

        const QString itemCode = line.itemCode.trimmed();
        if (itemCode.isEmpty()) {
            add(path(u"itemCode"), IssueCode::required);
        } else {
            const bool matches = line.itemType == ItemType::egs ? code_patterns::isEgsCode(itemCode)
                                                                : code_patterns::isDigits(itemCode, 8, 14);
            if (!matches)
                add(path(u"itemCode"), IssueCode::invalidItemCode, {{u"itemType"_s, code(line.itemType)}});
        }

        if (!m_tables.unit(line.unitType.trimmed()))
            add(path(u"unitType"), IssueCode::unknownCode);

        if (!line.quantity) {
            add(path(u"quantity"), IssueCode::required);
        } else {
            if (!line.quantity->isPositive())
                add(path(u"quantity"), IssueCode::mustBePositive);
            if (receiptHasTooManyPlaces(*line.quantity, kReceiptAmountPlaces))
                addTooManyDecimals(path(u"quantity"), kReceiptAmountPlaces);
        }

        checkAmount(lazy(u"unitPrice"), line.unitPrice);

        if (line.valueDifference && receiptHasTooManyPlaces(*line.valueDifference, kReceiptAmountPlaces))
            addTooManyDecimals(path(u"valueDifference"), kReceiptAmountPlaces);

        for (qsizetype i = 0; i < line.commercialDiscounts.size(); ++i)
            checkDiscount([&]() -> QString { return path(u"commercialDiscounts.") + QString::number(i); },
                          line.commercialDiscounts.at(i));
        for (qsizetype i = 0; i < line.itemDiscounts.size(); ++i)
            checkDiscount([&]() -> QString { return path(u"itemDiscounts.") + QString::number(i); },
                          line.itemDiscounts.at(i));
        if (line.additionalCommercialDiscount)
            checkDiscount([&]() -> QString { return path(u"additionalCommercialDiscount"); },
                          *line.additionalCommercialDiscount);
        if (line.additionalItemDiscount)
            checkDiscount([&]() -> QString { return path(u"additionalItemDiscount"); }, *line.additionalItemDiscount);

        // Made anew for each line, so the same tax may stand on two lines but not twice on one.
        // The list holds up to four codes in place; more move it to the heap.
        QVarLengthArray<QString, 4> seen;
        // This prefix ends with a dot and checkTax adds the bare field name, whereas checkDiscount
        // puts the dot in itself. Mixing the two up would give paths with a missing or double dot.
        for (qsizetype i = 0; i < line.taxes.size(); ++i)
            checkTax([&]() -> QString { return path(u"taxes.") + QString::number(i) + u'.'; }, line.taxes.at(i), seen);
    }

    // `prefix` makes the path's start, called only for an issue.
    template<typename Prefix>
    void checkTax(const Prefix &prefix, const TaxDraft &tax, QVarLengthArray<QString, 4> &seen)
    {
        const auto path = [&prefix](QStringView field) -> QString { return prefix() + field; };
        const auto lazy = [&path](QStringView field) { return [&path, field]() -> QString { return path(field); }; };
        // Codes come upper-cased nearly always: those are taken as they are.
        const QString taxCode = upperCased(tax.taxType);

        // Runs before the table lookup, so a repeated code is reported even when it is unknown;
        // "T1" and "t1" count as the same.
        if (seen.contains(taxCode))
            add(path(u"taxType"), IssueCode::duplicateTaxType);
        else
            seen.append(taxCode);

        // From here a failed step ends the check, because the next one builds on it: the subtype
        // must be known before its parent can be compared, and the parent must match before the
        // subtype decides between amount and rate.
        if (!m_tables.taxType(tax.taxType)) {
            add(path(u"taxType"), IssueCode::unknownCode);
            return;
        }
        const TaxSubtypeInfo *subtype = m_tables.subtype(tax.subType);
        if (!subtype) {
            add(path(u"subType"), IssueCode::unknownCode);
            return;
        }
        if (upperCased(subtype->parentTaxType) != taxCode) {
            add(path(u"subType"), IssueCode::subTypeMismatch);
            return;
        }

        // The subtype belongs to the tax type, so it decides (as CodeTables::isFixedAmount does).
        if (subtype->calculation == TaxCalculation::fixedAmount) {
            // A fixed tax needs its amount, and its rate is not looked at; for a tax by rate,
            // below, it is the reverse.
            checkAmount(lazy(u"amount"), tax.amount);
            return;
        }
        if (!tax.rate) {
            add(path(u"rate"), IssueCode::required);
            return;
        }
        // Both ends are allowed: 0 and 999 pass. Range and places are tested separately, so
        // 1000.125 gives two issues.
        if (tax.rate->isNegative() || *tax.rate > Decimal(999))
            add(path(u"rate"), IssueCode::rateOutOfRange, {{u"min"_s, 0}, {u"max"_s, 999}});
        if (receiptHasTooManyPlaces(*tax.rate, kRatePlaces))
            addTooManyDecimals(path(u"rate"), kRatePlaces);
    }

    // The document writes a rate with two places, so a rate with more would no longer give the
    // amount that is written beside it.
    template<typename Prefix>
    void checkDiscount(const Prefix &prefix, const ReceiptDiscountDraft &discount)
    {
        const auto path = [&prefix](QStringView field) -> QString { return prefix() + u'.' + field; };
        const auto lazy = [&path](QStringView field) { return [&path, field]() -> QString { return path(field); }; };

        requireText(lazy(u"description"), discount.description, kDiscountDescriptionLength);
        if (discount.rate) {
            if (discount.rate->isNegative() || *discount.rate > Decimal(100))
                add(path(u"rate"), IssueCode::rateOutOfRange, {{u"min"_s, 0}, {u"max"_s, 100}});
            if (receiptHasTooManyPlaces(*discount.rate, kRatePlaces))
                addTooManyDecimals(path(u"rate"), kRatePlaces);
        }
        // The amount is required where the discount does not go by its rate; otherwise a missing
        // or odd amount gives no issue. A rate that is present was checked above in either case.
        if (!discount.byRate())
            checkAmount(lazy(u"amount"), discount.amount);
    }

    void checkBuyer()
    {
        const ReceiptBuyerDraft &buyer = m_draft.buyer;
        const QString id = buyer.id.trimmed();
        switch (buyer.type) {
        case PartyType::business:
            // The chain gives at most one id issue: missing, then not nine digits, then equal to
            // the seller's own number. The last comparison uses trimmed text on both sides.
            if (id.isEmpty())
                add(u"buyer.id"_s, IssueCode::required);
            else if (!code_patterns::isDigits(id, 9, 9))
                add(u"buyer.id"_s, IssueCode::invalidRin);
            else if (id == m_context.pos.rin.trimmed())
                add(u"buyer.id"_s, IssueCode::sameAsIssuer);
            if (isBlankText(buyer.name))
                add(u"buyer.name"_s, IssueCode::required);
            break;
        case PartyType::person: {
            // An empty id passes here and is asked for below once the total reaches the threshold,
            // so an id is not reported as both invalid and missing.
            if (!id.isEmpty() && !ReceiptValidator::isValidNationalId(id))
                add(u"buyer.id"_s, IssueCode::invalidNationalId);
            const bool atThreshold = ReceiptValidator::atBuyerIdThreshold(m_draft, m_calculation);
            if (atThreshold && id.isEmpty())
                add(u"buyer.id"_s, IssueCode::receiverIdRequired,
                    {{u"threshold"_s, QString::number(ReceiptValidator::kBuyerIdThreshold)}});
            if (atThreshold && isBlankText(buyer.name))
                add(u"buyer.name"_s, IssueCode::required);
            break;
        }
        case PartyType::foreigner:
            if (id.isEmpty())
                add(u"buyer.id"_s, IssueCode::required);
            if (isBlankText(buyer.name))
                add(u"buyer.name"_s, IssueCode::required);
            break;
        }
        limitText(u"buyer.name"_s, buyer.name, kBuyerNameLength);
        limitText(u"buyer.mobileNumber"_s, buyer.mobileNumber, kBuyerNumberLength);
        limitText(u"buyer.paymentNumber"_s, buyer.paymentNumber, kBuyerNumberLength);
    }

    void checkIndustry()
    {
        const ReceiptIndustry ind = industry(m_draft.type);
        if (deliveryModeRule(ind) == FieldRule::required && !m_draft.deliveryMode)
            addRequiredForType(u"deliveryMode"_s);
        if (paymentNumberRule(ind) == FieldRule::required && isBlankText(m_draft.buyer.paymentNumber))
            addRequiredForType(u"buyer.paymentNumber"_s);
        if (orderNameCodeRule(ind) != FieldRule::none)
            limitText(u"orderNameCode"_s, m_draft.orderNameCode, kOrderNameCodeLength);

        if (ind == ReceiptIndustry::professional && withContractor(m_draft.paymentMethod)) {
            const std::optional<ContractorDraft> &contractor = m_draft.contractor;
            const std::optional<BeneficiaryDraft> &beneficiary = m_draft.beneficiary;
            // The test for an absent contractor guards the dereference and also makes all three
            // fields report separately, so that each can show its own issue. An absent beneficiary
            // gives two issues in the same way.
            if (!contractor || isBlankText(contractor->name))
                addRequiredForType(u"contractor.name"_s);
            if (!contractor || !contractor->amount)
                addRequiredForType(u"contractor.amount"_s);
            if (!contractor || !contractor->rate)
                addRequiredForType(u"contractor.rate"_s);
            if (!beneficiary || !beneficiary->amount)
                addRequiredForType(u"beneficiary.amount"_s);
            if (!beneficiary || !beneficiary->rate)
                addRequiredForType(u"beneficiary.rate"_s);
        }
    }

    void checkCurrency()
    {
        const QString currency = m_draft.currencyCode();
        if (currency == u"EGP")
            return;
        if (!m_tables.currency(currency))
            add(u"currency"_s, IssueCode::unknownCode);
        const std::optional<Decimal> &rate = m_draft.exchangeRate;
        // A rate of zero or below is treated like a missing one. An unknown currency does not stop
        // this check, so both issues can appear.
        if (!rate || !rate->isPositive())
            add(u"exchangeRate"_s, IssueCode::exchangeRateRequired);
        else if (receiptHasTooManyPlaces(*rate, kReceiptAmountPlaces))
            addTooManyDecimals(u"exchangeRate"_s, kReceiptAmountPlaces);
    }

    void checkReturnWithReference()
    {
        const QString reference = m_draft.referenceUuid.trimmed();
        if (reference.isEmpty())
            add(u"referenceUuid"_s, IssueCode::required);
        else if (!ReceiptHash::looksLikeUuid(reference))
            add(u"referenceUuid"_s, IssueCode::invalidReceiptReference);

        // Without the stored sale there is nothing to compare with, so the check ends after the
        // form of the reference.
        if (!m_context.originalSale)
            return;
        const ReturnableSale &sale = *m_context.originalSale;
        if (sale.type != saleType(m_draft.type))
            add(u"referenceUuid"_s, IssueCode::invalidReceiptReference);

        using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;
        // The cast drops the part of a day: 2 days and 23 hours give 2. The limit itself is still
        // allowed, so the issue starts once one more whole day has passed.
        const auto days = std::chrono::duration_cast<Days>(m_context.now.since(sale.dateTimeIssued)).count();
        if (days > ReceiptValidator::kReturnDays)
            add(u"referenceUuid"_s, IssueCode::returnPeriodOver, {{u"days"_s, ReceiptValidator::kReturnDays}});

        // Several lines may return the same item: what they return together is what counts. A
        // quantity that is not positive returns nothing (and is an issue of its own).
        QHash<QString, Decimal> returned;
        // Has to finish before the loop below, which needs the full sum for each key. With 3
        // returnable, two lines of 2 give 4, and both lines get the quantity issue.
        for (const ReceiptLineDraft &line : m_draft.lines) {
            if (line.quantity && line.quantity->isPositive())
                returned[returnKey(line.itemCode)] += *line.quantity;
        }

        for (const ReceiptLineDraft &line : m_draft.lines) {
            const QString prefix = u"lines."_s + line.id + u'.';
            const QString key = returnKey(line.itemCode);
            const ReturnableLine *returnable = sale.line(key);
            if (!returnable) {
                add(prefix + u"itemCode", IssueCode::invalidReceiptReference);
                continue;
            }
            // A missing price counts as 0 here, since checkLine has reported it already; a price
            // equal to the sale's passes.
            if (line.unitPrice.value_or(Decimal(0)) > returnable->price)
                add(prefix + u"unitPrice", IssueCode::returnPriceAboveSale,
                    {{u"price"_s, returnable->price.toString()}});
            if (returned.value(key) > returnable->maxQuantity)
                add(prefix + u"quantity", IssueCode::returnQuantityExceeded,
                    {{u"max"_s, returnable->maxQuantity.toString()}});
        }
    }

    void checkReturnWithoutReference()
    {
        if (!m_draft.returnReason)
            add(u"returnReason"_s, IssueCode::required);
        // The present time is taken from the context and not from the clock, so the same arguments
        // give the same answer.
        if (!m_draft.salesIssuedDateTime)
            add(u"salesIssuedDateTime"_s, IssueCode::required);
        else if (m_draft.salesIssuedDateTime->isAfter(m_context.now))
            add(u"salesIssuedDateTime"_s, IssueCode::dateInFuture);
    }

    void checkTotals()
    {
        // Equality passes: discounts of 100 on sales of 100 are allowed, and a total of 0 is no
        // issue either.
        if (m_calculation.totalCommercialDiscount > m_calculation.totalSales)
            add(u"document"_s, IssueCode::discountExceedsSales);
        if (m_calculation.totalAmount.isNegative())
            add(u"document"_s, IssueCode::negativeTotal);
    }

    const ReceiptDraft &m_draft;
    const CalculatedReceipt &m_calculation;
    const ReceiptValidationContext &m_context;
    const CodeTables &m_tables;
    const QString m_typeCode;
    QList<ValidationIssue> m_issues;
};

} // namespace

// Compares in pounds, and the threshold amount itself already counts as reached. A total of 1000
// at a rate of 50 stands for 50000; a missing rate gives 0, and checkCurrency reports it
// separately.
bool ReceiptValidator::atBuyerIdThreshold(const ReceiptDraft &draft, const CalculatedReceipt &calculation)
{
    const Decimal egp = draft.currencyCode() == u"EGP"
                            ? calculation.totalAmount
                            : calculation.totalAmount * draft.exchangeRate.value_or(Decimal(0));
    return egp >= Decimal(kBuyerIdThreshold);
}

// The calculation has to belong to this draft as it stands, as nothing is recalculated here. An
// empty result means that no rule was found broken.
QList<ValidationIssue> ReceiptValidator::validate(const ReceiptDraft &draft, const CalculatedReceipt &calculation,
                                                  const ReceiptValidationContext &context)
{
    ReceiptValidationRun run(draft, calculation, context);
    run.check();
    return run.take();
}

// The first digit picks the century and the next six give year, month and day: 2990228 reads as 28
// February 1999. The text is not trimmed here; checkBuyer does that before calling.
bool ReceiptValidator::isValidNationalId(QStringView id)
{
    if (id.size() != 14 || !code_patterns::allDigits(id) || (id[0] != u'2' && id[0] != u'3'))
        return false;
    const int century = id[0] == u'2' ? 1900 : 2000;
    const int year = century + id.mid(1, 2).toInt();
    const int month = id.mid(3, 2).toInt();
    const int day = id.mid(5, 2).toInt();
    if (month < 1 || month > 12 || day < 1)
        return false;
    // The calendar carries a day that the month lacks into the next month.
    const DateTime::Fields date = DateTime::utc(year, month, day).fields();
    // A start of 3010229 asks for 29 February 2001, which becomes 1 March and is refused; 3000229
    // passes, as 2000 was a leap year.
    if (date.month != month || date.day != day)
        return false;
    // The two digits after the date may not be 00; the five after them just have to be digits.
    return id.mid(7, 2) != u"00";
}

} // namespace ravlo
