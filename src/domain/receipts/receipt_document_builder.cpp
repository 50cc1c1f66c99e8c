/*
 * Builds the JSON document of a receipt and issues it under a UUID that is the SHA-256 of its own
 * canonical form. The draft supplies what was entered, the calculated receipt the amounts, the POS
 * profile the seller, and the issue data the number, time and chain to earlier receipts. Issuing
 * builds the tree with an empty UUID, encodes it, hashes it and then inserts the UUID into the
 * encoded text. Industry rules decide which optional members may appear. The calculated receipt
 * must come from the same draft: its lists are read by the draft's indexes, and a size that does
 * not fit throws std::logic_error.
 */
#include "domain/receipts/receipt_document_builder.h"

#include "core/crypto/sha256.h"
#include "core/json/eta_json_writer.h"
#include "core/utils/eta_dates.h"
#include "domain/receipts/receipt_hash.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Carries the number as formatted text, so trailing zeros such as those in 12.50000 are kept.
RawJsonNumber amount(const std::optional<Decimal> &value)
{
    return RawJsonNumber{ReceiptDocumentBuilder::amountText(value)};
}

RawJsonNumber rate(const std::optional<Decimal> &value)
{
    return RawJsonNumber{ReceiptDocumentBuilder::rateText(value)};
}

// Optional and required are treated alike here. A required field that is blank is left out by the
// writers below, not reported.
bool allowed(FieldRule rule)
{
    return rule != FieldRule::none;
}

// Blank text leaves the key out altogether instead of writing an empty string.
void setOptionalText(JsonObject &map, const QString &key, const QString &text)
{
    QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        map.set(key, std::move(trimmed));
}

// The first five members are written even when empty, the other five only when they hold text. The
// key spellings, "governate" included, are the ones ReceiptContent::fromJson looks up.
JsonObject addressMap(const AddressDraft &address)
{
    JsonObject map;
    map.reserve(10);
    map.set(u"country"_s, address.country.trimmed().toUpper());
    map.set(u"governate"_s, address.governate.trimmed());
    map.set(u"regionCity"_s, address.regionCity.trimmed());
    map.set(u"street"_s, address.street.trimmed());
    map.set(u"buildingNumber"_s, address.buildingNumber.trimmed());
    setOptionalText(map, u"postalCode"_s, address.postalCode);
    setOptionalText(map, u"floor"_s, address.floor);
    setOptionalText(map, u"room"_s, address.room);
    setOptionalText(map, u"landmark"_s, address.landmark);
    setOptionalText(map, u"additionalInformation"_s, address.additionalInformation);
    return map;
}

// The amount is the calculated one even when the draft gave a rate. The rate is added only for a
// discount entered by rate.
JsonObject discountMap(const ReceiptDiscountDraft &discount, const Decimal &computed)
{
    JsonObject map;
    map.set(u"amount"_s, amount(computed));
    map.set(u"description"_s, discount.description.trimmed());
    if (discount.byRate())
        map.set(u"rate"_s, rate(discount.rate));
    return map;
}

JsonArray discountList(const QList<ReceiptDiscountDraft> &discounts, const QList<Decimal> &computed)
{
    // Checked first because the loop reads both lists with the same index.
    if (computed.size() != discounts.size())
        throw std::logic_error("Calculated discounts do not match the draft's discounts");
    JsonArray list;
    list.reserve(std::size_t(discounts.size()));
    for (qsizetype i = 0; i < discounts.size(); ++i)
        list.emplace_back(discountMap(discounts[i], computed[i]));
    return list;
}

// Called only when the draft line has the additional discount, so an absent result means the two
// do not belong together. The reference points into the calculated receipt, which must outlive its
// use.
const Decimal &calculatedAdditional(const std::optional<Decimal> &computed)
{
    if (!computed)
        throw std::logic_error("Calculated additional discount missing");
    return *computed;
}

} // namespace

namespace {

// Decimal::toFixed spelled straight into the text: a receipt writes several amounts a line, and
// the general road makes two strings for each. Values beyond 64-bit units take that road.
QString fixedText(const Decimal &value, int places)
{
    // Units are the value scaled to a whole number: 12.5 at 5 places becomes 1250000. Rounding
    // comes first so that no fraction is left after the shift.
    std::int64_t units = 0;
    if (!value.rounded(places).movePointLeft(-places).toInt64(units))
        return QString::fromLatin1(value.toFixed(places));
    // The sign is taken after rounding, so -0.000001 at 5 places gives 0.00000 without a minus.
    const bool negative = units < 0;
    // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose positive
    // counterpart does not fit in a signed one. For -5 the complement is 4, and adding 1 gives 5.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(units) + 1 : static_cast<std::uint64_t>(units);
    // The largest unsigned 64-bit number has 20 digits, so the conversion always fits.
    char digits[20];
    const auto count = qsizetype(std::to_chars(digits, digits + 20, magnitude).ptr - digits);
    // At least one digit before the point.
    const qsizetype padded = std::max(count, qsizetype(places) + 1);
    // The string starts uninitialised, so the code below must fill exactly this length: the sign
    // if there is one, the digits and one point. The point is written only when places is at least
    // 1; the callers pass 5 and 2.
    QString text(qsizetype(negative) + padded + 1, Qt::Uninitialized);
    QChar *at = text.data();
    if (negative)
        *at++ = u'-';
    for (qsizetype k = 0; k < padded; ++k) {
        if (k == padded - places)
            *at++ = u'.';
        // Negative for the leading zeros. For 0.05 at 2 places there is one digit, 5, padded to
        // three positions: the first two give -2 and -1 and print 0, the third gives 0 and prints
        // 5.
        const qsizetype digit = k - (padded - count);
        *at++ = QLatin1Char(digit < 0 ? '0' : digits[digit]);
    }
    return text;
}

} // namespace

// An absent value is written the same as zero, so a caller that must tell them apart has to check
// before calling.
QString ReceiptDocumentBuilder::amountText(const std::optional<Decimal> &value)
{
    return value ? fixedText(*value, 5) : u"0.00000"_s;
}

QString ReceiptDocumentBuilder::rateText(const std::optional<Decimal> &value)
{
    return value ? fixedText(*value, 2) : u"0.00"_s;
}

// The "uuid" member must not come first in the header: issue() finds it by the comma before its
// name. Fields that the industry's rule excludes are dropped silently even when the draft holds
// them.
JsonObject ReceiptDocumentBuilder::header(const ReceiptDraft &draft, const ReceiptIssue &issue,
                                          const QString &uuid) const
{
    const ReceiptType type = draft.type;
    const ReceiptIndustry ind = industry(type);
    JsonObject map;
    map.reserve(14);
    map.set(u"dateTimeIssued"_s, formatEtaDateTime(issue.dateTimeIssued));
    map.set(u"receiptNumber"_s, issue.receiptNumber);
    map.set(u"uuid"_s, uuid);
    map.set(u"previousUUID"_s, issue.previousUUID);
    // A reference left in the draft of a sale is ignored. Lower case matches the UUIDs made by
    // issue(), which are lower-case hex digits.
    if (isReturn(type)) {
        QString reference = draft.referenceUuid.trimmed().toLower();
        if (!reference.isEmpty())
            map.set(u"referenceUUID"_s, std::move(reference));
    }
    map.set(u"referenceOldUUID"_s, issue.referenceOldUUID);
    // One normalised form of the currency, the same the calculator and the validator read.
    const QString currency = draft.currencyCode();
    map.set(u"currency"_s, currency);
    // The local currency gets a plain 0, whatever rate the draft holds. Any other currency gets
    // its rate with 5 places, or 0.00000 when the draft has none.
    if (currency == u"EGP")
        map.set(u"exchangeRate"_s, 0);
    else
        map.set(u"exchangeRate"_s, amount(draft.exchangeRate));
    if (allowed(orderNameCodeRule(ind)))
        setOptionalText(map, u"sOrderNameCode"_s, draft.orderNameCode);
    if (allowed(deliveryModeRule(ind)) && draft.deliveryMode)
        map.set(u"orderdeliveryMode"_s, code(*draft.deliveryMode));
    // In the industry table only general and shipping admit weights. Each weight is written on its
    // own, so one may appear without the other.
    if (allowed(weightsRule(ind))) {
        if (draft.grossWeight)
            map.set(u"grossWeight"_s, amount(draft.grossWeight));
        if (draft.netWeight)
            map.set(u"netWeight"_s, amount(draft.netWeight));
    }
    // True only for the two return types of the general industry. Returns of other industries,
    // such as retailReturn, leave out both members even when the draft has them.
    if (withoutReference(type) || type == ReceiptType::saleReturn) {
        if (draft.returnReason)
            map.set(u"documentUseReason"_s, code(*draft.returnReason));
        if (draft.salesIssuedDateTime)
            map.set(u"salesIssuedDateTime"_s, formatEtaDateTime(*draft.salesIssuedDateTime));
    }
    return map;
}

// Without a real UUID the header holds an empty one, which is the form that issue() hashes.
// Nothing is calculated here beyond rounding to the written number of places.
JsonObject ReceiptDocumentBuilder::build(const ReceiptDraft &draft, const CalculatedReceipt &calculated,
                                         const PosProfile &profile, const ReceiptIssue &issue,
                                         const QString &uuid) const
{
    const ReceiptIndustry ind = industry(draft.type);

    JsonObject document;
    document.reserve(15);
    document.set(u"header"_s, header(draft, issue, uuid));
    // The type code goes through the configured overrides, so it can differ from the standard code
    // of the draft's type.
    document.set(u"documentType"_s,
                 JsonObject{{u"receiptType"_s, m_typeCodes.of(draft.type)}, {u"typeVersion"_s, u"1.2"_s}});

    JsonObject seller;
    seller.reserve(7);
    seller.set(u"rin"_s, profile.rin.trimmed());
    seller.set(u"companyTradeName"_s, profile.companyTradeName.trimmed());
    seller.set(u"branchCode"_s, profile.branchCode.trimmed());
    seller.set(u"branchAddress"_s, addressMap(profile.branchAddress));
    seller.set(u"deviceSerialNumber"_s, profile.serial.trimmed());
    // Only general and professional admit a syndicate license; for other industries the profile's
    // value is skipped.
    if (allowed(syndicateLicenseRule(ind)))
        setOptionalText(seller, u"syndicateLicenseNumber"_s, profile.syndicateLicenseNumber);
    seller.set(u"activityCode"_s, profile.activityCode.trimmed());
    document.set(u"seller"_s, std::move(seller));

    JsonObject buyer;
    buyer.set(u"type"_s, code(draft.buyer.type));
    setOptionalText(buyer, u"id"_s, draft.buyer.id);
    setOptionalText(buyer, u"name"_s, draft.buyer.name);
    setOptionalText(buyer, u"mobileNumber"_s, draft.buyer.mobileNumber);
    // No industry's rule excludes the payment number, so it needs no check against the rules.
    setOptionalText(buyer, u"paymentNumber"_s, draft.buyer.paymentNumber);
    document.set(u"buyer"_s, std::move(buyer));

    // Guards the indexing below, which pairs each draft line with the calculated line at the same
    // position.
    if (calculated.lines.size() < draft.lines.size())
        throw std::logic_error("Calculated line missing for a draft line");
    JsonArray items;
    items.reserve(std::size_t(draft.lines.size()));
    for (qsizetype i = 0; i < draft.lines.size(); ++i) {
        const ReceiptLineDraft &line = draft.lines[i];
        const CalculatedReceiptLine &calc = calculated.lines[i];
        JsonObject item;
        item.reserve(16);
        item.set(u"internalCode"_s, line.internalCode.trimmed());
        item.set(u"description"_s, line.description.trimmed());
        item.set(u"itemType"_s, code(line.itemType));
        item.set(u"itemCode"_s, line.itemCode.trimmed());
        item.set(u"unitType"_s, line.unitType.trimmed().toUpper());
        // Quantity and unit price come from the draft and are only rounded to 5 places, while the
        // sale amounts after them come from the calculation.
        item.set(u"quantity"_s, amount(line.quantity));
        item.set(u"unitPrice"_s, amount(line.unitPrice));
        item.set(u"netSale"_s, amount(calc.netSale));
        item.set(u"totalSale"_s, amount(calc.totalSale));
        item.set(u"total"_s, amount(calc.total));
        // The draft decides whether a discount member appears. An empty list writes no member at
        // all, not an empty array.
        if (!line.commercialDiscounts.isEmpty())
            item.set(u"commercialDiscountData"_s, discountList(line.commercialDiscounts, calc.commercialDiscounts));
        if (!line.itemDiscounts.isEmpty())
            item.set(u"itemDiscountData"_s, discountList(line.itemDiscounts, calc.itemDiscounts));
        if (line.additionalCommercialDiscount)
            item.set(u"additionalCommercialDiscount"_s,
                     discountMap(*line.additionalCommercialDiscount,
                                 calculatedAdditional(calc.additionalCommercialDiscount)));
        if (line.additionalItemDiscount)
            item.set(u"additionalItemDiscount"_s,
                     discountMap(*line.additionalItemDiscount, calculatedAdditional(calc.additionalItemDiscount)));
        // A difference of zero is left out just like an absent one.
        if (line.valueDifference && !line.valueDifference->isZero())
            item.set(u"valueDifference"_s, amount(line.valueDifference));
        if (!line.taxes.isEmpty()) {
            // Must come before the loop, which reads the calculated amounts by the index of the
            // draft's taxes.
            if (calc.taxAmounts.size() != line.taxes.size())
                throw std::logic_error("Calculated tax amounts do not match the line's taxes");
            JsonArray taxes;
            taxes.reserve(std::size_t(line.taxes.size()));
            for (qsizetype t = 0; t < line.taxes.size(); ++t) {
                const TaxDraft &tax = line.taxes[t];
                JsonObject taxMap;
                // Upper case keeps the line's tax type equal to the one in "taxTotals", whose
                // types are already upper-cased.
                taxMap.set(u"taxType"_s, tax.taxType.toUpper());
                taxMap.set(u"amount"_s, amount(calc.taxAmounts[t]));
                taxMap.set(u"subType"_s, tax.subType);
                // A fixed-amount tax has no percentage, so its rate is left out instead of being
                // written as 0.00.
                if (!m_codeTables.isFixedAmount(tax.taxType, tax.subType))
                    taxMap.set(u"rate"_s, rate(tax.rate));
                taxes.emplace_back(std::move(taxMap));
            }
            item.set(u"taxableItems"_s, std::move(taxes));
        }
        items.emplace_back(std::move(item));
    }
    document.set(u"itemData"_s, std::move(items));

    document.set(u"totalSales"_s, amount(calculated.totalSales));
    document.set(u"totalCommercialDiscount"_s, amount(calculated.totalCommercialDiscount));
    document.set(u"totalItemsDiscount"_s, amount(calculated.totalItemsDiscount));
    if (!draft.extraDiscounts.isEmpty())
        document.set(u"extraReceiptDiscountData"_s, discountList(draft.extraDiscounts, calculated.extraDiscounts));
    document.set(u"netAmount"_s, amount(calculated.netAmount));
    document.set(u"totalAmount"_s, amount(calculated.totalAmount));
    if (!calculated.taxTotals.empty()) {
        JsonArray totals;
        totals.reserve(calculated.taxTotals.size());
        for (const auto &[taxType, total] : calculated.taxTotals)
            totals.emplace_back(JsonObject{{u"taxType"_s, taxType}, {u"amount"_s, amount(total)}});
        document.set(u"taxTotals"_s, std::move(totals));
    }
    document.set(u"paymentMethod"_s, code(draft.paymentMethod));
    // Only general and professional admit these two members. The payment method is not consulted,
    // so a contractor in the draft is written whichever method is chosen.
    if (allowed(contractorRule(ind))) {
        if (draft.contractor)
            document.set(u"contractor"_s, JsonObject{{u"name"_s, draft.contractor->name.trimmed()},
                                                     {u"amount"_s, amount(draft.contractor->amount)},
                                                     {u"rate"_s, rate(draft.contractor->rate)}});
        if (draft.beneficiary)
            document.set(u"beneficiary"_s, JsonObject{{u"amount"_s, amount(draft.beneficiary->amount)},
                                                      {u"rate"_s, rate(draft.beneficiary->rate)}});
    }
    return document;
}

// Every member must be final before the hash is taken, since a change to the document afterwards
// would no longer match its UUID.
IssuedReceiptDocument ReceiptDocumentBuilder::issue(const ReceiptDraft &draft, const CalculatedReceipt &calculated,
                                                    const PosProfile &profile, const ReceiptIssue &issue) const
{
    // The text is encoded once, with the header's "uuid" empty, and hashed; the UUID (hex digits,
    // written as they are) then goes between the quotes of that empty value, which gives the same
    // text as encoding the document again with the UUID in its header.
    const JsonObject document = build(draft, calculated, profile, issue);
    QByteArray json = EtaJsonWriter::encode(document);
    // The canonical form comes from the tree, in UTF-8 as it is hashed; it is the form of the text
    // just written, so reading that text back is needed only for a tree it cannot be made from.
    QString uuid;
    bool uuidElsewhere = false;
    // Both branches must set the UUID and the flag. The search for the UUID runs on the canonical
    // form made with the empty value, so a hit means that some other member contains it.
    if (const std::optional<QByteArray> canonical = ReceiptHash::canonicalUtf8(document)) {
        uuid = QString::fromLatin1(sha256(*canonical).toHex());
        uuidElsewhere = canonical->contains(uuid.toLatin1());
    } else {
        const QString canonicalText = ReceiptHash::canonical(QString::fromUtf8(json));
        uuid = ReceiptHash::sha256Hex(canonicalText);
        uuidElsewhere = canonicalText.contains(uuid);
    }
    // The header is the first member and "uuid" follows its first member. A quote inside a string
    // value is always escaped, so `,"uuid":` can only be that member's name.
    static constexpr QByteArrayView kEmptyUuid = ",\"uuid\":\"\"";
    const qsizetype at = json.indexOf(kEmptyUuid);
    if (at < 0)
        throw std::logic_error("Receipt header has no uuid");
    // The pattern is 10 characters long, so this position, 9 after its start, is the closing
    // quote, and the UUID lands between the two quotes.
    json.insert(at + kEmptyUuid.size() - 1, uuid.toLatin1());
    // The check of ReceiptHash::isValid without hashing again: its canonical form is this one with
    // the UUID between two quotes, so removing the UUID gives back the hashed text exactly when the
    // UUID occurs nowhere else.
    if (uuidElsewhere)
        throw std::logic_error("Receipt hash does not validate");
    // The facts stored beside the text come from the tree, which reads as its text does.
    return IssuedReceiptDocument{QString::fromUtf8(json), uuid, issue.dateTimeIssued, amountText(calculated.totalAmount),
                                 ReceiptReader::facts(document)};
}

// The total is placed in the link as given, so it should be the text written in the document, such
// as 150.00000, and not a reformatted number.
QString receiptQrContent(const DateTime &dateTimeIssued, const QString &issuerRin, const QUrl &portalBaseUrl,
                         const QString &total, const QString &uuid)
{
    QString base = portalBaseUrl.toString();
    // Removes all trailing slashes, because the path added below starts with its own.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/receipts/search/"_s + uuid + u"/share/"_s + formatEtaDateTime(dateTimeIssued) + u"#Total:"_s
           + total + u",IssuerRIN:"_s + issuerRin;
}

} // namespace ravlo
