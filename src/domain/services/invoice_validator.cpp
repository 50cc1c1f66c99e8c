/*
 * Runs the local checks on an invoice draft and collects what they find as a list of issues. Each
 * call of validate uses its own InvoiceValidationRun: the check methods walk the document, issuer,
 * receiver, lines and totals in that order, appending to one shared list, and take then moves the
 * list out. Calculated amounts are compared here but not recomputed, so the caller must pass a
 * calculation that belongs to the same draft. Lookups of tax kinds, units and currencies are
 * remembered for the length of the run. validateReceiver takes the same road with a nearly empty
 * invoice and keeps the receiver's issues.
 */
#include "domain/services/invoice_validator.h"

#include "domain/entities/code_patterns.h"
#include "domain/entities/currency.h"

#include "core/errors/field_paths.h"
#include "domain/entities/document_type.h"
#include "domain/entities/domain_enums.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Matches the 5 places to which the calculator rounds, so an entered amount may not be finer than
// the computed ones.
constexpr int kInvoiceAmountPlaces = 5;
constexpr int kTaxRatePlaces = 2;

// A missing value passes here, since its absence is a separate question with its own issue where
// the field is required. With 5 places, 1.12345 passes and 1.123456 does not.
bool invoiceHasTooManyPlaces(const std::optional<Decimal> &value, int places)
{
    return value && value->fractionDigits() > places;
}

// Gathers the issues of one run in the order they are found.
class InvoiceValidationRun
{
public:
    // Keeps references to the context and its code tables, not copies, so both must outlive the
    // run.
    explicit InvoiceValidationRun(const ValidationContext &context) : m_context(context), m_tables(context.codeTables.get()) {}

    // Moves the list out, so call it once and after check; the run has no issues to give
    // afterwards.
    QList<ValidationIssue> take() { return std::move(m_issues); }

    // The order of these calls is the order of the issues in the result, which the header promises
    // to callers.
    void check(const InvoiceDraft &draft, const CalculatedInvoice &calculation)
    {
        checkDocument(draft);
        checkIssuer(draft.issuer);
        checkReceiver(draft, calculation);
        checkLines(draft, calculation);
        checkTotals(draft, calculation);
    }

private:
    // Every finding of the run passes through here. Severity defaults to error, so a check that
    // should merely inform has to pass warning explicitly.
    void add(const QString &path, IssueCode code, IssueParams params = {},
             IssueSeverity severity = IssueSeverity::error)
    {
        m_issues.append(ValidationIssue{path, code, severity, std::move(params)});
    }

    void addUnknownCode(const QString &path, const QString &table)
    {
        add(path, IssueCode::unknownCode, {{u"table"_s, table}});
    }

    void addTooManyDecimals(const QString &path, int max)
    {
        add(path, IssueCode::tooManyDecimals, {{u"max"_s, max}});
    }

    // Takes a concrete path, such as one holding a line id; the hints reduce it to its generic
    // form before the lookup. An empty result means that no limit is known, not a limit of 0.
    std::optional<int> maxLength(const QString &path) const { return m_context.schemaHints.maxLength(path); }

    void optionalText(const QString &path, const QString &text)
    {
        const std::optional<int> max = maxLength(path);
        // The length is taken after trimming, so surrounding blanks don't count, and it is in
        // UTF-16 units, so a character outside the basic plane counts as two. A text exactly at
        // the limit passes: with a limit of 50, 50 units are accepted and 51 are not.
        if (max && text.trimmed().size() > *max)
            add(path, IssueCode::tooLong, {{u"max"_s, *max}});
    }

    // Blank text counts as missing. The length check runs in the other branch, so one text gives
    // at most one of the two issues.
    void requireText(const QString &path, const QString &text)
    {
        if (text.trimmed().isEmpty())
            add(path, IssueCode::required);
        else
            optionalText(path, text);
    }

    // A text of a line, checked as requireText / optionalText would, without building its path
    // unless there is an issue: this runs for every line on every keystroke of a long invoice.
    void lineText(const QString &lineId, QStringView field, const QString &text, bool required)
    {
        // The generic path of an id without points is "lines.*." + field; any other id takes the
        // general road.
        if (lineId.isEmpty() || lineId.contains(u'.')) {
            // The general road goes through FieldPaths for the limit as well, so it costs a path
            // for each call even when the text is fine.
            const QString path = FieldPaths::line(lineId, field);
            required ? requireText(path, text) : optionalText(path, text);
            return;
        }
        const qsizetype length = text.trimmed().size();
        if (required && length == 0) {
            add(FieldPaths::line(lineId, field), IssueCode::required);
            return;
        }
        // Looks the limit up by the generic key directly, which skips building a path from the
        // line id. The key has to keep the form used in SchemaHints, such as
        // "lines.*.description"; if the two drift apart, no entry is found and the limit silently
        // stops applying.
        const auto limit = m_context.schemaHints.maxLengths.constFind(u"lines.*."_s + field);
        if (limit != m_context.schemaHints.maxLengths.cend() && length > *limit)
            add(FieldPaths::line(lineId, field), IssueCode::tooLong, {{u"max"_s, *limit}});
    }

    // The code-table facts of one tax type and subtype as written, looked up once per run.
    struct TaxKind
    {
        // Both texts are kept exactly as the draft has them, because they are the cache key: "T1"
        // and "t1" become two entries, each with its own lookup.
        QString taxType;
        QString subType;
        // Null when the table doesn't know the type. That result is remembered too, so an unknown
        // type repeated on many lines is looked up once while it stays in the cache.
        const TaxTypeInfo *type = nullptr;
        const TaxSubtypeInfo *subtype = nullptr; // of the trimmed subtype
        bool fixedAmount = false;
    };

    // Returns a reference into m_taxKinds. The next call may drop the last entry or make the
    // vector grow, so use the result before asking for another kind and don't store it.
    const TaxKind &taxKind(const TaxDraft &tax)
    {
        // A linear search is enough because the list is capped at 32 entries.
        for (const TaxKind &kind : m_taxKinds) {
            if (kind.taxType == tax.taxType && kind.subType == tax.subType)
                return kind;
        }
        // A draft uses a handful of kinds; past that, stop remembering rather than search long.
        if (m_taxKinds.size() >= 32)
            m_taxKinds.pop_back();
        // At the cap the last slot is reused: the first 31 kinds stay remembered, and each new
        // kind replaces the one before it in slot 32.
        m_taxKinds.push_back(TaxKind{tax.taxType, tax.subType, m_tables.taxType(tax.taxType),
                                     m_tables.subtype(tax.subType.trimmed().toLower()),
                                     m_tables.isFixedAmount(tax.taxType, tax.subType)});
        return m_taxKinds.back();
    }

    // Whether a code is in a table, remembering the last code asked (lines mostly repeat it).
    struct KnownCode
    {
        QString code;
        bool known = false;
        // Tells a cache that was never asked from one asked about an empty code. A fresh code is
        // empty as well, so without this flag the first empty code would be answered from the
        // default without a lookup.
        bool asked = false;
    };

    // Each cache must stay with one table, because the key is the code alone: a unit and a
    // currency sharing one cache could answer for each other. The lookup runs when the code
    // differs from the last one, and a null result means unknown.
    template<typename Lookup>
    bool isKnown(KnownCode &cache, const QString &code, Lookup lookup)
    {
        if (!cache.asked || cache.code != code)
            cache = KnownCode{code, lookup(code) != nullptr, true};
        return cache.known;
    }

    void checkDocument(const InvoiceDraft &draft)
    {
        const IssueParams version{{u"version"_s, draft.documentVersion}};
        // An import invoice is refused whatever its version, and the issue sits on the type. The
        // version check below still runs, so both fields can be reported.
        if (draft.documentType == DocumentTypeCode::importInvoice)
            add(u"documentType"_s, IssueCode::versionNotSupported, version);
        // The signer matters just for a supported version other than 0.9, so an unsupported
        // version isn't also reported as impossible to sign.
        if (!versions(draft.documentType).contains(draft.documentVersion))
            add(u"documentVersion"_s, IssueCode::versionNotSupported, version);
        else if (draft.documentVersion != u"0.9" && !m_context.signerAvailable)
            add(u"documentVersion"_s, IssueCode::signingUnavailable);

        requireText(u"internalId"_s, draft.internalId);

        if (!draft.dateTimeIssued) {
            add(u"dateTimeIssued"_s, IssueCode::required);
        } else if (InvoiceValidator::issuedInFuture(*draft.dateTimeIssued, m_context.now)) {
            add(u"dateTimeIssued"_s, IssueCode::dateInFuture);
        } else {
            // Both times are turned to local time first, because "today" means the calendar day at
            // the user's place. The comparison is by date, not by elapsed time: an invoice issued
            // at 23:58 and checked at 00:03 gets the warning. So does one dated 00:02 when it is
            // still 23:58, as four minutes ahead is within the tolerance of issuedInFuture.
            const DateTime::Fields issued = draft.dateTimeIssued->toLocal().fields();
            const DateTime::Fields today = m_context.now.toLocal().fields();
            if (issued.year != today.year || issued.month != today.month || issued.day != today.day)
                add(u"dateTimeIssued"_s, IssueCode::dateNotToday, {}, IssueSeverity::warning);
        }

        const QString activity = draft.activityCode.trimmed();
        if (activity.isEmpty())
            add(u"activityCode"_s, IssueCode::required);
        if (!m_tables.activity(activity))
            addUnknownCode(u"activityCode"_s, u"activity"_s);

        optionalText(u"purchaseOrderReference"_s, draft.purchaseOrderReference);
        optionalText(u"purchaseOrderDescription"_s, draft.purchaseOrderDescription);
        optionalText(u"salesOrderReference"_s, draft.salesOrderReference);
        optionalText(u"salesOrderDescription"_s, draft.salesOrderDescription);
        optionalText(u"proformaInvoiceNumber"_s, draft.proformaInvoiceNumber);

        // Notes need at least one reference that isn't blank. The loop gathers two flags instead
        // of adding issues, so several malformed entries still give a single issue on the list as
        // a whole. Blank entries are passed over: a blank one beside a well-formed one gives no
        // issue, while blanks alone count as no reference.
        if (isNoteType(draft.documentType)) {
            bool anyGiven = false;
            bool anyMalformed = false;
            for (const QString &reference : draft.references) {
                const QString trimmed = reference.trimmed();
                if (trimmed.isEmpty())
                    continue;
                anyGiven = true;
                anyMalformed = anyMalformed || !code_patterns::isReference(trimmed);
            }
            if (!anyGiven)
                add(u"references"_s, IssueCode::referencesRequired);
            if (anyMalformed)
                add(u"references"_s, IssueCode::invalidReference);
        }

        // The delivery date is asked for on export types alone; other types may leave it empty
        // without an issue.
        if (isExportType(draft.documentType) && !draft.serviceDeliveryDate)
            add(u"serviceDeliveryDate"_s, IssueCode::required);
    }

    // The parts of a party's address below its branch id and country.
    void addressParts(const QString &prefix, const AddressDraft &address)
    {
        requireText(prefix + u".governate", address.governate);
        requireText(prefix + u".regionCity", address.regionCity);
        requireText(prefix + u".street", address.street);
        requireText(prefix + u".buildingNumber", address.buildingNumber);
        optionalText(prefix + u".postalCode", address.postalCode);
        optionalText(prefix + u".floor", address.floor);
        optionalText(prefix + u".room", address.room);
        optionalText(prefix + u".landmark", address.landmark);
        optionalText(prefix + u".additionalInformation", address.additionalInformation);
    }

    void receiverAddress(const AddressDraft &address)
    {
        const QString country = address.country.trimmed();
        // A missing country gives just "required"; the table is asked only about a code that is
        // there, in upper case, so "eg" is looked up as "EG".
        if (country.isEmpty())
            add(u"receiver.address.country"_s, IssueCode::required);
        else if (!m_tables.country(country.toUpper()))
            addUnknownCode(u"receiver.address.country"_s, u"country"_s);
        addressParts(u"receiver.address"_s, address);
    }

    void checkIssuer(const PartyDraft &issuer)
    {
        if (issuer.type != PartyType::business)
            add(u"issuer.type"_s, IssueCode::issuerMustBeBusiness);
        const QString id = issuer.id.trimmed();
        if (id.isEmpty())
            add(u"issuer.id"_s, IssueCode::required);
        if (!code_patterns::isRin(id))
            add(u"issuer.id"_s, IssueCode::invalidRin);
        requireText(u"issuer.name"_s, issuer.name);
        requireText(u"issuer.address.branchId"_s, issuer.address.branchId);
        // Compared trimmed and in upper case, so " eg " is accepted. An empty country fails this
        // test as well and needs no check of its own.
        if (issuer.address.country.trimmed().toUpper() != u"EG")
            add(u"issuer.address.country"_s, IssueCode::issuerMustBeInEgypt);
        addressParts(u"issuer.address"_s, issuer.address);
    }

    void checkReceiver(const InvoiceDraft &draft, const CalculatedInvoice &calculation)
    {
        const PartyDraft &receiver = draft.receiver;
        const bool exportType = isExportType(draft.documentType);
        const QString id = receiver.id.trimmed();
        const QString country = receiver.address.country.trimmed().toUpper();

        // This issue doesn't replace the checks below, which follow the receiver's actual type. A
        // business on an export invoice is reported here and is then still checked as a business.
        if (exportType && receiver.type != PartyType::foreigner)
            add(u"receiver.type"_s, IssueCode::exportReceiverMustBeForeign);

        switch (receiver.type) {
        case PartyType::foreigner:
            requireText(u"receiver.id"_s, receiver.id);
            requireText(u"receiver.name"_s, receiver.name);
            receiverAddress(receiver.address);
            // An Egyptian address for a foreigner blocks an export document but is a mere warning
            // on other types.
            if (country == u"EG")
                add(u"receiver.address.country"_s, IssueCode::foreignCountryExpected, {},
                    exportType ? IssueSeverity::error : IssueSeverity::warning);
            break;
        case PartyType::person: {
            const Decimal &threshold = m_context.receiverIdThreshold;
            // The threshold itself is included: with 25000, a total of 25000 demands an ID and one
            // of 24999.99999 does not. The total comes from the calculation, so a stale
            // calculation would apply the wrong set of rules.
            const bool atThreshold = calculation.totalAmount >= threshold;
            if (atThreshold && id.isEmpty())
                add(u"receiver.id"_s, IssueCode::receiverIdRequired, {{u"threshold"_s, threshold.toString()}});
            if (atThreshold) {
                requireText(u"receiver.name"_s, receiver.name);
                receiverAddress(receiver.address);
            } else {
                optionalText(u"receiver.name"_s, receiver.name);
                // Below the threshold the address may be left out entirely, but once it has
                // content it is held to the full rules, required parts included.
                if (receiver.address.hasContent())
                    receiverAddress(receiver.address);
            }
            // An ID that was given is checked for its form on both sides of the threshold; below
            // it, giving one is optional but a wrong one is still an error.
            if (!id.isEmpty() && !code_patterns::isNationalId(id))
                add(u"receiver.id"_s, IssueCode::invalidNationalId);
            break;
        }
        case PartyType::business:
            if (id.isEmpty())
                add(u"receiver.id"_s, IssueCode::required);
            if (!code_patterns::isRin(id))
                add(u"receiver.id"_s, IssueCode::invalidRin);
            requireText(u"receiver.name"_s, receiver.name);
            receiverAddress(receiver.address);
            break;
        }

        // The test for an empty id keeps two missing ids from being reported as the same party.
        // Both sides are trimmed, so blanks don't hide a match.
        if (!id.isEmpty() && id == draft.issuer.id.trimmed())
            add(u"receiver.id"_s, IssueCode::sameAsIssuer);
    }

    void checkLines(const InvoiceDraft &draft, const CalculatedInvoice &calculation)
    {
        if (draft.lines.isEmpty())
            add(u"lines"_s, IssueCode::noLines);

        // Currencies are gathered over all lines before any line is checked, because the mixed
        // flag has to be known from the first line on. Lines in EGP, EGP and USD give a set of
        // two, and then each of the three is flagged, not just the odd one out.
        QSet<QString> currencies;
        for (const LineDraft &line : draft.lines)
            currencies.insert(normalizeCurrency(line.currencySold));

        const bool exportType = isExportType(draft.documentType);
        for (qsizetype i = 0; i < draft.lines.size(); ++i) {
            const LineDraft &line = draft.lines.at(i);
            // The calculation lists the lines in draft order; look further only when it does not.
            const CalculatedLine *calculated = nullptr;
            // Matching by position keeps the usual case linear in the number of lines. The id is
            // compared as well, so a calculation in another order falls back to the search instead
            // of lending a line the amounts of its neighbour.
            if (i < calculation.lines.size() && calculation.lines.at(i).lineId == line.id) {
                calculated = &calculation.lines.at(i);
            } else {
                const auto found = std::find_if(calculation.lines.cbegin(), calculation.lines.cend(),
                                                [&](const CalculatedLine &c) { return c.lineId == line.id; });
                // Stays null when the calculation doesn't know the line. checkLine then leaves out
                // the checks that need calculated amounts and makes the others. The pointer leads
                // into the calculation, which must stay unchanged meanwhile.
                calculated = found == calculation.lines.cend() ? nullptr : &*found;
            }
            checkLine(line, calculated, currencies.size() > 1, exportType);
        }
    }

    void checkLine(const LineDraft &line, const CalculatedLine *calculated, bool mixedCurrencies, bool exportType)
    {
        const auto path = [&line](QStringView field) { return FieldPaths::line(line.id, field); };

        lineText(line.id, u"description", line.description, true);
        lineText(line.id, u"internalCode", line.internalCode, false);

        const QString itemCode = line.itemCode.trimmed();
        if (itemCode.isEmpty())
            add(path(u"itemCode"), IssueCode::required);
        const bool itemCodeMatches = line.itemType == ItemType::egs ? code_patterns::isEgsCode(itemCode)
                                                                    : code_patterns::isGs1Code(itemCode);
        if (!itemCodeMatches)
            add(path(u"itemCode"), IssueCode::invalidItemCode, {{u"itemType"_s, code(line.itemType)}});
        else
            lineText(line.id, u"itemCode", line.itemCode, false);

        const QString unitType = line.unitType.trimmed();
        if (unitType.isEmpty())
            add(path(u"unitType"), IssueCode::required);
        if (!isKnown(m_unit, unitType, [this](const QString &c) { return m_tables.unit(c.toUpper()); }))
            addUnknownCode(path(u"unitType"), u"unit"_s);

        if (!line.quantity)
            add(path(u"quantity"), IssueCode::required);
        else if (!line.quantity->isPositive())
            add(path(u"quantity"), IssueCode::mustBePositive);
        // Separate from the chain above, so a quantity such as -1.123456 is reported both for its
        // sign and for its decimals.
        if (invoiceHasTooManyPlaces(line.quantity, kInvoiceAmountPlaces))
            addTooManyDecimals(path(u"quantity"), kInvoiceAmountPlaces);

        // Unlike the quantity, a price of 0 is accepted; only a negative one is refused.
        if (!line.unitPrice)
            add(path(u"unitPrice"), IssueCode::required);
        else if (line.unitPrice->isNegative())
            add(path(u"unitPrice"), IssueCode::mustNotBeNegative);
        if (invoiceHasTooManyPlaces(line.unitPrice, kInvoiceAmountPlaces))
            addTooManyDecimals(path(u"unitPrice"), kInvoiceAmountPlaces);

        const QString currency = normalizeCurrency(line.currencySold);
        // An unknown currency is reported as such and not also as mixed, though it still counts in
        // the set that makes the other lines mixed.
        if (!isKnown(m_currency, currency, [this](const QString &c) { return m_tables.currency(c); }))
            addUnknownCode(path(u"currencySold"), u"currency"_s);
        else if (mixedCurrencies)
            add(path(u"currencySold"), IssueCode::mixedCurrencies);

        // The exchange rate is looked at for foreign currencies alone, so a value left over on an
        // EGP line gives no issue.
        if (currency != u"EGP") {
            if (!line.exchangeRate)
                add(path(u"exchangeRate"), IssueCode::required);
            else if (!line.exchangeRate->isPositive())
                add(path(u"exchangeRate"), IssueCode::mustBePositive);
            if (invoiceHasTooManyPlaces(line.exchangeRate, kInvoiceAmountPlaces))
                addTooManyDecimals(path(u"exchangeRate"), kInvoiceAmountPlaces);
        }

        // Both ends are allowed, so 0 and 100 pass. A missing rate passes too, as a discount is
        // optional.
        if (line.discountRate && (line.discountRate->isNegative() || *line.discountRate > Decimal(100)))
            add(path(u"discountRate"), IssueCode::rateOutOfRange, {{u"min"_s, 0}, {u"max"_s, 100}});
        if (line.discountAmount && line.discountAmount->isNegative())
            add(path(u"discountAmount"), IssueCode::mustNotBeNegative);
        if (invoiceHasTooManyPlaces(line.discountAmount, kInvoiceAmountPlaces))
            addTooManyDecimals(path(u"discountAmount"), kInvoiceAmountPlaces);
        // A negative sales total is left out because even a discount of 0 exceeds -500, and the
        // user would be pointed to a discount that isn't the cause. A discount equal to the sales
        // total passes: 100 on 100 is fine, 120 on 100 is not.
        if (calculated && calculated->discountAmount > calculated->salesTotal && !calculated->salesTotal.isNegative()) {
            // Points the issue to the field that was filled in: the rate when it is given and not
            // 0, otherwise the amount.
            const bool byRate = line.discountRate && !line.discountRate->isZero();
            add(path(byRate ? u"discountRate" : u"discountAmount"), IssueCode::discountExceedsSales);
        }

        if (line.itemsDiscount && line.itemsDiscount->isNegative())
            add(path(u"itemsDiscount"), IssueCode::mustNotBeNegative);
        if (invoiceHasTooManyPlaces(line.itemsDiscount, kInvoiceAmountPlaces))
            addTooManyDecimals(path(u"itemsDiscount"), kInvoiceAmountPlaces);
        // The value difference may be negative, so just its decimals are checked.
        if (invoiceHasTooManyPlaces(line.valueDifference, kInvoiceAmountPlaces))
            addTooManyDecimals(path(u"valueDifference"), kInvoiceAmountPlaces);

        if (exportType) {
            const QString weightUnit = line.weightUnitType.value_or(QString()).trimmed();
            if (weightUnit.isEmpty())
                add(path(u"weightUnitType"), IssueCode::required);
            if (!m_tables.weightUnit(weightUnit.toUpper()))
                addUnknownCode(path(u"weightUnitType"), u"weightUnit"_s);
            if (!line.weightQuantity)
                add(path(u"weightQuantity"), IssueCode::required);
            else if (!line.weightQuantity->isPositive())
                add(path(u"weightQuantity"), IssueCode::mustBePositive);
        }

        // Starts afresh for each line, since a tax type may appear once per line but again on
        // other lines.
        QVarLengthArray<QString, 8> taxTypesSeen;
        for (qsizetype i = 0; i < line.taxes.size(); ++i)
            checkTax(line.id, i, line.taxes.at(i), taxTypesSeen);

        // A warning here, while a negative document total is an error in checkTotals: a negative
        // line may still be balanced by others.
        if (calculated && calculated->total.isNegative())
            add(path(u"total"), IssueCode::negativeTotal, {}, IssueSeverity::warning);
    }

    void checkTax(const QString &lineId, qsizetype index, const TaxDraft &tax,
                  QVarLengthArray<QString, 8> &taxTypesSeen)
    {
        const auto path = [&](QStringView field) { return FieldPaths::tax(lineId, index, field); };

        // Without a type nothing further can be judged, as the type decides the subtype and
        // whether an amount or a rate is expected. Hence the early return, here and for an unknown
        // type below.
        if (tax.taxType.trimmed().isEmpty()) {
            add(path(u"taxType"), IssueCode::required);
            return;
        }
        const TaxKind &kind = taxKind(tax);
        const TaxTypeInfo *type = kind.type;
        if (!type) {
            addUnknownCode(path(u"taxType"), u"taxType"_s);
            return;
        }
        // Compares the code from the table, not the text of the draft, so spellings that the table
        // resolves to the same entry count as duplicates. The first one passes and each later one
        // is flagged.
        if (taxTypesSeen.contains(type->code))
            add(path(u"taxType"), IssueCode::duplicateTaxType);
        else
            taxTypesSeen.append(type->code);

        if (tax.subType.trimmed().isEmpty())
            add(path(u"subType"), IssueCode::required);
        if (const TaxSubtypeInfo *subtype = kind.subtype; !subtype)
            addUnknownCode(path(u"subType"), u"taxSubtype"_s);
        else if (subtype->parentTaxType.toUpper() != type->code)
            add(path(u"subType"), IssueCode::subTypeMismatch);

        // The kind decides which field counts: a fixed amount needs the amount and ignores the
        // rate, other taxes the reverse. Each chain stops at its first finding, so a negative
        // amount isn't also reported for its decimals.
        if (kind.fixedAmount) {
            if (!tax.amount)
                add(path(u"amount"), IssueCode::required);
            else if (tax.amount->isNegative())
                add(path(u"amount"), IssueCode::mustNotBeNegative);
            else if (tax.amount->fractionDigits() > kInvoiceAmountPlaces)
                addTooManyDecimals(path(u"amount"), kInvoiceAmountPlaces);
        } else {
            // Rates from 0 to 999 pass, both ends included, with up to 2 decimals: 14.25 is
            // accepted and 14.125 is not.
            if (!tax.rate)
                add(path(u"rate"), IssueCode::required);
            else if (tax.rate->isNegative() || *tax.rate > Decimal(999))
                add(path(u"rate"), IssueCode::rateOutOfRange, {{u"min"_s, 0}, {u"max"_s, 999}});
            else if (tax.rate->fractionDigits() > kTaxRatePlaces)
                addTooManyDecimals(path(u"rate"), kTaxRatePlaces);
        }
    }

    void checkTotals(const InvoiceDraft &draft, const CalculatedInvoice &calculation)
    {
        const std::optional<Decimal> &extra = draft.extraDiscountAmount;
        if (extra && extra->isNegative())
            add(u"extraDiscountAmount"_s, IssueCode::mustNotBeNegative);
        if (invoiceHasTooManyPlaces(extra, kInvoiceAmountPlaces))
            addTooManyDecimals(u"extraDiscountAmount"_s, kInvoiceAmountPlaces);
        // Without lines the total says nothing, and noLines has been reported already. A negative
        // total is put down to the extra discount when a positive one is given: lines worth 100
        // with an extra discount of 150 end at -50, which the user can mend in that field.
        // Otherwise the issue goes to the document.
        if (!draft.lines.isEmpty() && calculation.totalAmount.isNegative()) {
            if (extra && extra->isPositive())
                add(u"extraDiscountAmount"_s, IssueCode::extraDiscountTooLarge);
            else
                add(u"document"_s, IssueCode::negativeTotal);
        }
    }

    // References to what the caller owns; the pointers in m_taxKinds lead into the same tables, so
    // the tables must not change during a run.
    const ValidationContext &m_context;
    const CodeTables &m_tables;
    QList<ValidationIssue> m_issues;
    std::vector<TaxKind> m_taxKinds;
    KnownCode m_unit;
    KnownCode m_currency;
};

} // namespace

QList<ValidationIssue> InvoiceValidator::validate(const InvoiceDraft &draft, const CalculatedInvoice &calculation,
                                                  const ValidationContext &context)
{
    InvoiceValidationRun run(context);
    run.check(draft, calculation);
    return run.take();
}

bool InvoiceValidator::issuedInFuture(const DateTime &issued, const DateTime &now)
{
    // Tolerates 300 seconds so that a small difference between clocks doesn't refuse an invoice:
    // at 12:00:00, a time of 12:04 passes and one of 12:06 is too far ahead.
    return issued.isAfter(now.addSecs(300));
}

QList<ValidationIssue> InvoiceValidator::validateReceiver(const PartyDraft &receiver,
                                                          const ValidationContext &context,
                                                          const QString &issuerRin)
{
    // The id of the issuer is filled in so that the sameAsIssuer check works here too. Version 0.9
    // needs no signer, and the plain invoice type keeps the export rules out.
    InvoiceDraft draft;
    draft.documentType = DocumentTypeCode::invoice;
    draft.documentVersion = u"0.9"_s;
    draft.issuer = PartyDraft{PartyType::business, issuerRin, QString(), AddressDraft{}};
    draft.receiver = receiver;

    QList<ValidationIssue> kept;
    for (ValidationIssue &issue : validate(draft, CalculatedInvoice::empty(), context)) {
        // The stand-alone draft breaks many rules by design, such as having no lines; the prefix
        // filter drops those issues. The point in "receiver." is part of the test.
        if (issue.path.startsWith(u"receiver."))
            kept.append(std::move(issue));
    }
    // For a person below the threshold an empty name is allowed in validate, so it is added here.
    // The check for an earlier report keeps the name from being listed twice for the types that
    // require it anyway.
    const bool nameReported =
        std::any_of(kept.cbegin(), kept.cend(), [](const ValidationIssue &i) { return i.path == u"receiver.name"; });
    if (receiver.name.trimmed().isEmpty() && !nameReported)
        kept.append(ValidationIssue{u"receiver.name"_s, IssueCode::required, IssueSeverity::error, {}});
    return kept;
}

} // namespace ravlo
