/*
 * Copies a receipt's JSON text into the flat structure used for display, and composes the seller's
 * one-line address. The text is parsed once, then each section is looked up by key, with an empty
 * object in place of an absent one so that the fields simply take their defaults. Amounts are
 * taken as stated and nothing is recalculated or cross-checked. Delivery mode, return reason and
 * buyer type are turned into enumerators, while the receipt type and payment method stay as text.
 */
#include "domain/receipts/receipt_content.h"

#include "domain/receipts/receipt_reader.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// The fallback is used only when the reader yields no text for the key.
QString textOf(const JsonReader &reader, QStringView key, const QString &fallback = {})
{
    return reader.string(key).value_or(fallback);
}

// A missing amount becomes a default Decimal and can no longer be told from a stated one of that
// value. Fields where absence matters call reader.decimal directly and stay optional.
Decimal decimalOf(const JsonReader &reader, QStringView key)
{
    return reader.decimal(key).value_or(Decimal());
}

// The commercial flag comes from the caller, since it depends on which member held the discount
// and not on the discount itself.
ReceiptContentDiscount contentDiscount(const JsonReader &reader, bool commercial)
{
    return ReceiptContentDiscount{textOf(reader, u"description"), decimalOf(reader, u"amount"), commercial};
}

} // namespace

// Building "12", street "Nile St", city "Dokki" and governorate "Giza" give "12 Nile St, Dokki,
// Giza". With no building or street, the joined street is empty and is dropped, leaving "Dokki,
// Giza".
QString ReceiptSeller::addressLine() const
{
    QStringList street;
    if (!address.buildingNumber.isEmpty())
        street.append(address.buildingNumber);
    if (!address.street.isEmpty())
        street.append(address.street);
    QStringList parts;
    for (const QString &part : {street.join(u' '), address.regionCity, address.governate}) {
        // Trimming only decides whether the part counts as blank. A part that is kept retains its
        // own spaces.
        if (!part.trimmed().isEmpty())
            parts.append(part);
    }
    return parts.join(u", "_s);
}

ReceiptContent ReceiptContent::fromJson(const QString &json)
{
    const JsonReader receipt = ReceiptReader::read(json);
    // Used for any absent section, so the lookups below need no separate check for it.
    const JsonReader empty(nlohmann::ordered_json::object());
    const JsonReader header = receipt.object(u"header").value_or(empty);
    const JsonReader documentType = receipt.object(u"documentType").value_or(empty);
    const JsonReader seller = receipt.object(u"seller").value_or(empty);
    const JsonReader buyer = receipt.object(u"buyer").value_or(empty);

    ReceiptContent content;
    content.uuid = textOf(header, u"uuid");
    content.receiptNumber = textOf(header, u"receiptNumber");
    content.dateTimeIssued = header.dateTime(u"dateTimeIssued");
    content.referenceUuid = textOf(header, u"referenceUUID");
    content.referenceOldUuid = textOf(header, u"referenceOldUUID");
    content.receiptType = textOf(documentType, u"receiptType");
    content.currency = textOf(header, u"currency", u"EGP"_s);
    content.exchangeRate = header.decimal(u"exchangeRate");
    // ReceiptDocumentBuilder writes a rate of 0 for EGP receipts, so a zero here means that no
    // conversion applies.
    if (content.exchangeRate && content.exchangeRate->isZero())
        content.exchangeRate.reset();
    content.orderNameCode = textOf(header, u"sOrderNameCode");
    // An unknown code and a missing member both leave the field unset, because the parser returns
    // none for text it does not recognise.
    if (const auto mode = header.string(u"orderdeliveryMode"))
        content.deliveryMode = tryParseDeliveryMode(*mode);
    if (const auto reason = header.string(u"documentUseReason"))
        content.returnReason = tryParseReturnReason(*reason);

    content.seller.rin = textOf(seller, u"rin");
    content.seller.companyTradeName = textOf(seller, u"companyTradeName");
    content.seller.branchCode = textOf(seller, u"branchCode");
    content.seller.deviceSerialNumber = textOf(seller, u"deviceSerialNumber");
    content.seller.activityCode = textOf(seller, u"activityCode");
    const JsonReader address = seller.object(u"branchAddress").value_or(empty);
    // Filled by position, so the order must follow AddressDraft's fields. The first, empty value
    // is the branch id, which the document does not carry.
    content.seller.address = AddressDraft{QString(),
                                          textOf(address, u"country"),
                                          textOf(address, u"governate"),
                                          textOf(address, u"regionCity"),
                                          textOf(address, u"street"),
                                          textOf(address, u"buildingNumber"),
                                          textOf(address, u"postalCode"),
                                          textOf(address, u"floor"),
                                          textOf(address, u"room"),
                                          textOf(address, u"landmark"),
                                          textOf(address, u"additionalInformation")};

    if (const auto type = buyer.string(u"type"))
        content.buyer.type = tryParsePartyType(*type);
    content.buyer.id = textOf(buyer, u"id");
    content.buyer.name = textOf(buyer, u"name");
    content.buyer.mobileNumber = textOf(buyer, u"mobileNumber");
    content.buyer.paymentNumber = textOf(buyer, u"paymentNumber");

    for (const JsonReader &item : receipt.objects(u"itemData")) {
        ReceiptContentLine line;
        line.description = textOf(item, u"description");
        line.itemCode = textOf(item, u"itemCode");
        line.internalCode = textOf(item, u"internalCode");
        line.unitType = textOf(item, u"unitType");
        line.quantity = decimalOf(item, u"quantity");
        line.unitPrice = decimalOf(item, u"unitPrice");
        line.totalSale = decimalOf(item, u"totalSale");
        line.total = decimalOf(item, u"total");
        // The order of these four steps is the display order. Nothing in an entry marks it as the
        // additional discount, so only its position after the listed ones tells.
        for (const JsonReader &d : item.objects(u"commercialDiscountData"))
            line.discounts.append(contentDiscount(d, true));
        if (const auto d = item.object(u"additionalCommercialDiscount"))
            line.discounts.append(contentDiscount(*d, true));
        for (const JsonReader &d : item.objects(u"itemDiscountData"))
            line.discounts.append(contentDiscount(d, false));
        if (const auto d = item.object(u"additionalItemDiscount"))
            line.discounts.append(contentDiscount(*d, false));
        // The rate stays optional because the builder writes none for fixed-amount taxes.
        for (const JsonReader &tax : item.objects(u"taxableItems"))
            line.taxes.append(ReceiptContentTax{textOf(tax, u"taxType"), tax.decimal(u"rate"), decimalOf(tax, u"amount")});
        content.lines.append(std::move(line));
    }

    content.totalSales = decimalOf(receipt, u"totalSales");
    content.totalCommercialDiscount = decimalOf(receipt, u"totalCommercialDiscount");
    content.totalItemsDiscount = decimalOf(receipt, u"totalItemsDiscount");
    for (const JsonReader &d : receipt.objects(u"extraReceiptDiscountData"))
        content.extraDiscounts.append(contentDiscount(d, false));
    content.netAmount = decimalOf(receipt, u"netAmount");
    content.totalAmount = decimalOf(receipt, u"totalAmount");
    // Read a second time as text, since the parsed number above need not preserve how the total
    // was written.
    content.totalAmountText = textOf(receipt, u"totalAmount", u"0"_s);
    for (const JsonReader &total : receipt.objects(u"taxTotals"))
        content.taxTotals.append(ReceiptContentTaxTotal{decimalOf(total, u"amount"), textOf(total, u"taxType")});
    content.paymentMethod = textOf(receipt, u"paymentMethod");
    return content;
}

} // namespace ravlo
