#pragma once

// Text that is not a JSON object is reported with the raw parser's format error.
#include "core/json/raw_json_parser.h"
#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "domain/entities/domain_enums.h"
#include "domain/entities/invoice_draft.h"
#include "domain/receipts/receipt_codes.h"

#include <QList>
#include <QString>

#include <optional>

// What the receipt screens show and print, read from a receipt's JSON text whoever wrote it.
// Unlike a draft read back for editing, it keeps the amounts the document states: what is shown
// is what was issued. Texts are taken as written; a number or true/false gives its text.

namespace ravlo {

struct ReceiptSeller
{
    QString rin;
    QString companyTradeName;
    QString branchCode;
    QString deviceSerialNumber;
    QString activityCode;
    // From "branchAddress"; no branch id; missing parts, the country included, are empty.
    AddressDraft address = [] {
        AddressDraft a;
        a.country.clear();
        return a;
    }();

    // Building number and street joined by a space, then region or city and governorate, joined by
    // ", "; empty parts left out.
    QString addressLine() const;

    friend bool operator==(const ReceiptSeller &, const ReceiptSeller &) = default;
};

struct ReceiptBuyer
{
    std::optional<PartyType> type; // none when missing or unknown
    QString id;
    QString name;
    QString mobileNumber;
    QString paymentNumber;

    friend bool operator==(const ReceiptBuyer &, const ReceiptBuyer &) = default;
};

struct ReceiptContentDiscount
{
    QString description;
    Decimal amount;
    bool commercial = false; // false for item and extra discounts

    friend bool operator==(const ReceiptContentDiscount &, const ReceiptContentDiscount &) = default;
};

struct ReceiptContentTax
{
    QString taxType;
    std::optional<Decimal> rate;
    Decimal amount;

    friend bool operator==(const ReceiptContentTax &, const ReceiptContentTax &) = default;
};

struct ReceiptContentTaxTotal
{
    Decimal amount;
    QString taxType;

    friend bool operator==(const ReceiptContentTaxTotal &, const ReceiptContentTaxTotal &) = default;
};

struct ReceiptContentLine
{
    QString description;
    QString itemCode;
    QString internalCode;
    QString unitType;
    Decimal quantity;
    Decimal unitPrice;
    Decimal totalSale;
    Decimal total;
    // Commercial ones first (the list, then the additional one), then the item discounts likewise.
    QList<ReceiptContentDiscount> discounts;
    QList<ReceiptContentTax> taxes;

    friend bool operator==(const ReceiptContentLine &, const ReceiptContentLine &) = default;
};

struct ReceiptContent
{
    QString uuid;
    QString receiptNumber;
    std::optional<DateTime> dateTimeIssued; // none when missing or unreadable
    QString referenceUuid;
    QString referenceOldUuid;
    QString receiptType; // the code as written
    QString currency = QStringLiteral("EGP");
    std::optional<Decimal> exchangeRate; // none when missing or 0
    QString orderNameCode;
    std::optional<DeliveryMode> deliveryMode;
    std::optional<ReturnReason> returnReason;
    ReceiptSeller seller;
    ReceiptBuyer buyer;
    QList<ReceiptContentLine> lines;
    Decimal totalSales;
    Decimal totalCommercialDiscount;
    Decimal totalItemsDiscount;
    QList<ReceiptContentDiscount> extraDiscounts;
    Decimal netAmount;
    Decimal totalAmount;
    QString totalAmountText = QStringLiteral("0"); // as written: the verification link carries it
    QList<ReceiptContentTaxTotal> taxTotals;
    QString paymentMethod; // the code as written

    // Fails only when the text is not a JSON object (RawJsonFormatError); any member that is
    // missing, of the wrong kind or carries an unknown code takes its default.
    static ReceiptContent fromJson(const QString &json);

    friend bool operator==(const ReceiptContent &, const ReceiptContent &) = default;
};

} // namespace ravlo
