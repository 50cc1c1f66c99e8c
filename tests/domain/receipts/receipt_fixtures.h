#pragma once

#include "../services/invoice_test_tables.h"
#include "support/test_values.h"
#include "core/json/eta_json_writer.h"
#include "domain/receipts/pos_profile.h"
#include "domain/receipts/receipt_calculator.h"
#include "domain/receipts/receipt_document_builder.h"
#include "domain/receipts/receipt_draft.h"

#include <optional>

// Receipts that the builder, reader and content tests share: each one exercises a different part
// of the document (a plain sale, a return, a foreign currency with the optional header facts, and
// every kind of discount and tax).
namespace ravlo::test {

inline const ReceiptCalculator &receiptCalculator()
{
    static const ReceiptCalculator calculator(invoiceCodeTables());
    return calculator;
}

inline const ReceiptDocumentBuilder &receiptBuilder()
{
    static const ReceiptDocumentBuilder builder(invoiceCodeTables());
    return builder;
}

inline PosProfile receiptProfile()
{
    PosProfile p;
    p.serial = QStringLiteral(" POS-1 ");
    p.rin = QStringLiteral("100200300");
    p.companyTradeName = QStringLiteral("Nile Shop");
    p.branchCode = QStringLiteral("0");
    p.branchAddress.branchId = QStringLiteral("0");
    p.branchAddress.country = QStringLiteral(" eg");
    p.branchAddress.governate = QStringLiteral("Giza");
    p.branchAddress.regionCity = QStringLiteral("Dokki");
    p.branchAddress.street = QStringLiteral("Nile St.");
    p.branchAddress.buildingNumber = QStringLiteral("12");
    p.branchAddress.floor = QStringLiteral("  ");
    p.branchAddress.postalCode = QStringLiteral("12311");
    p.activityCode = QStringLiteral("4620");
    p.syndicateLicenseNumber = QStringLiteral(" SL-7 ");
    return p;
}

inline ReceiptIssue receiptIssue()
{
    return ReceiptIssue{DateTime::utc(2024, 1, 31, 9, 5, 0), QStringLiteral("R1-000001"), QString(), QString()};
}

inline ReceiptLineDraft receiptLine(const char *id, const char *quantity, const char *unitPrice)
{
    ReceiptLineDraft l;
    l.id = QString::fromLatin1(id);
    l.internalCode = QStringLiteral("IC-") + l.id;
    l.description = QStringLiteral("Item ") + l.id;
    l.itemCode = QStringLiteral("EG-100200300-") + l.id;
    l.quantity = dec(quantity);
    l.unitPrice = dec(unitPrice);
    return l;
}

// A general sale in pounds: one line with VAT, a named buyer.
inline ReceiptDraft saleReceipt()
{
    ReceiptDraft d;
    d.buyer.name = QStringLiteral(" Amr ");
    ReceiptLineDraft l = receiptLine("l1", "2", "50");
    l.taxes.append(TaxDraft{QStringLiteral("T1"), QStringLiteral("V009"), dec("14"), std::nullopt});
    d.lines.append(l);
    return d;
}

// A general return referring to a sale, its reference typed in upper case with spaces around it.
inline ReceiptDraft returnReceipt()
{
    ReceiptDraft d = saleReceipt();
    d.type = ReceiptType::saleReturn;
    d.referenceUuid = QStringLiteral(" ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789 ");
    d.returnReason = ReturnReason::international;
    d.salesIssuedDateTime = DateTime::utc(2024, 1, 20, 14, 30, 0);
    d.buyer.type = PartyType::business;
    d.buyer.id = QStringLiteral("200300400");
    return d;
}

// A general sale in dollars with the header's optional facts and a buyer paying by reference.
inline ReceiptDraft foreignReceipt()
{
    ReceiptDraft d;
    d.currency = QStringLiteral(" usd");
    d.exchangeRate = dec("48.5");
    d.orderNameCode = QStringLiteral(" table 4 ");
    d.deliveryMode = DeliveryMode::transportByOthers;
    d.grossWeight = dec("10.25");
    d.netWeight = dec("10");
    d.buyer.type = PartyType::foreigner;
    d.buyer.mobileNumber = QStringLiteral("01000000000");
    d.buyer.paymentNumber = QStringLiteral("PAY-9");
    d.paymentMethod = PaymentMethod::visa;
    ReceiptLineDraft l = receiptLine("l1", "1.5", "19.999999");
    l.itemType = ItemType::gs1;
    l.unitType = QStringLiteral(" kgm ");
    d.lines.append(l);
    return d;
}

// Every kind of discount, a fixed-amount tax, a value difference and contractor and beneficiary.
inline ReceiptDraft discountReceipt()
{
    ReceiptDraft d;
    d.paymentMethod = PaymentMethod::cashWithContractor;
    ReceiptLineDraft l = receiptLine("l1", "3", "100");
    l.commercialDiscounts = {ReceiptDiscountDraft{QStringLiteral(" season "), dec("10"), std::nullopt},
                             ReceiptDiscountDraft{QStringLiteral("coupon"), dec("0"), dec("5")}};
    l.additionalCommercialDiscount = ReceiptDiscountDraft{QStringLiteral("extra"), std::nullopt, dec("1.5")};
    l.itemDiscounts = {ReceiptDiscountDraft{QStringLiteral("loyalty"), dec("2.5"), std::nullopt}};
    l.valueDifference = dec("-0.5");
    l.taxes.append(TaxDraft{QStringLiteral("t1"), QStringLiteral("V009"), dec("14"), std::nullopt});
    l.taxes.append(TaxDraft{QStringLiteral("T3"), QStringLiteral("Tbl02"), std::nullopt, dec("7")});
    d.lines.append(l);
    ReceiptLineDraft zero = receiptLine("l2", "1", "0");
    zero.valueDifference = dec("0");
    d.lines.append(zero);
    d.extraDiscounts = {ReceiptDiscountDraft{QStringLiteral("round"), std::nullopt, dec("0.2")}};
    d.contractor = ContractorDraft{QStringLiteral(" Build Co "), dec("20"), dec("5")};
    d.beneficiary = BeneficiaryDraft{dec("3.333335"), std::nullopt};
    return d;
}

// The document's text for a draft, built as the first step of issuing does (no UUID).
inline QString receiptText(const ReceiptDraft &draft, const QString &uuid = {})
{
    const JsonObject document = receiptBuilder().build(draft, receiptCalculator().calculate(draft), receiptProfile(),
                                                       receiptIssue(), uuid);
    return QString::fromUtf8(EtaJsonWriter::encode(document));
}

inline IssuedReceiptDocument issueReceipt(const ReceiptDraft &draft)
{
    return receiptBuilder().issue(draft, receiptCalculator().calculate(draft), receiptProfile(), receiptIssue());
}

} // namespace ravlo::test
