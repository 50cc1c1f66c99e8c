/*
 * Checks the reading side of receipts: ReceiptContent::fromJson takes a receipt's JSON and keeps
 * the amounts it states, without calculating them again. The first tests feed hand-written JSON,
 * complete and then damaged, and a later one issues a receipt from a draft and compares what is
 * read with the issued document and the calculator's results. The content also supplies the parts
 * of the QR link, which is why the total is kept as text beside its decimal value. The last test
 * covers the one-line seller address.
 */
#include "domain/receipts/receipt_content.h"

#include "receipt_fixtures.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

TEST(ReceiptContent, KeepsTheStatedAmountsAndTheTotalAsWritten)
{
    // The figures deliberately do not add up: the only line totals 102.6 while the receipt states
    // 150.5. A reader that recalculated the total would therefore fail. The many trailing zeros
    // test that the written form of the total survives.
    const ReceiptContent content = ReceiptContent::fromJson(uR"({
        "header": {"uuid": "U1", "receiptNumber": "R-9", "dateTimeIssued": "2024-01-31T09:05:00Z",
                   "referenceUUID": "R0", "referenceOldUUID": "O0", "currency": "USD", "exchangeRate": 48.50000,
                   "sOrderNameCode": "T4", "orderdeliveryMode": "FC", "documentUseReason": "I"},
        "documentType": {"receiptType": "SC"},
        "seller": {"rin": "100200300", "companyTradeName": "Nile", "branchCode": 0, "deviceSerialNumber": "POS-1",
                   "activityCode": "4620",
                   "branchAddress": {"country": "EG", "governate": "Giza", "regionCity": "Dokki", "street": "Nile St.",
                                     "buildingNumber": "12", "postalCode": "12311", "landmark": "Tower"}},
        "buyer": {"type": "F", "id": "X1", "name": "Amr", "mobileNumber": "010", "paymentNumber": "P"},
        "itemData": [{"description": "Tea", "itemCode": "EG-1", "internalCode": "IC", "unitType": "kgm",
                      "quantity": 2.00000, "unitPrice": 50.00000, "netSale": 90, "totalSale": 100.00000,
                      "total": 102.60000,
                      "commercialDiscountData": [{"description": "a", "amount": 5, "rate": 5.00}, {"amount": 2}],
                      "additionalCommercialDiscount": {"description": "c", "amount": 1},
                      "itemDiscountData": [{"description": "i", "amount": 2}],
                      "taxableItems": [{"taxType": "T1", "subType": "V009", "amount": 12.60000, "rate": 14.00},
                                       {"taxType": "T3", "amount": 7}]}],
        "totalSales": 100.00000, "totalCommercialDiscount": 8.00000, "totalItemsDiscount": 2.00000,
        "extraReceiptDiscountData": [{"description": "round", "amount": 0.6}],
        "netAmount": 92.00000, "totalAmount": 150.50000,
        "taxTotals": [{"taxType": "T1", "amount": 12.60000}, {"amount": 7}],
        "paymentMethod": "V"
    })"_s);

    EXPECT_EQ(content.uuid, u"U1"_s);
    EXPECT_EQ(content.receiptNumber, u"R-9"_s);
    EXPECT_EQ(content.dateTimeIssued, DateTime::utc(2024, 1, 31, 9, 5, 0));
    EXPECT_EQ(content.referenceUuid, u"R0"_s);
    EXPECT_EQ(content.referenceOldUuid, u"O0"_s);
    EXPECT_EQ(content.receiptType, u"SC"_s);
    EXPECT_EQ(content.currency, u"USD"_s);
    // Decimals compare by value, so 48.50000 equals 48.5. Only totalAmountText keeps the zeros.
    EXPECT_EQ(content.exchangeRate, dec("48.5"));
    EXPECT_EQ(content.orderNameCode, u"T4"_s);
    EXPECT_EQ(content.deliveryMode, DeliveryMode::fromCompany);
    EXPECT_EQ(content.returnReason, ReturnReason::international);
    EXPECT_EQ(content.seller.rin, u"100200300"_s);
    // The JSON holds the number 0 here, yet the branch code is read as text.
    EXPECT_EQ(content.seller.branchCode, u"0"_s);
    // The input has no branchId, and a missing text member becomes an empty string. The floor
    // below shows the same.
    EXPECT_EQ(content.seller.address.branchId, QString());
    EXPECT_EQ(content.seller.address.country, u"EG"_s);
    EXPECT_EQ(content.seller.address.postalCode, u"12311"_s);
    EXPECT_EQ(content.seller.address.landmark, u"Tower"_s);
    EXPECT_EQ(content.seller.address.floor, QString());
    EXPECT_EQ(content.buyer, (ReceiptBuyer{PartyType::foreigner, u"X1"_s, u"Amr"_s, u"010"_s, u"P"_s}));
    EXPECT_EQ(content.totalSales, dec("100"));
    EXPECT_EQ(content.totalCommercialDiscount, dec("8"));
    EXPECT_EQ(content.totalItemsDiscount, dec("2"));
    // The last member marks commercial discounts. It is false for extra receipt discounts and for
    // item discounts, true for the commercial ones of a line.
    EXPECT_EQ(content.extraDiscounts, (QList<ReceiptContentDiscount>{{u"round"_s, dec("0.6"), false}}));
    EXPECT_EQ(content.netAmount, dec("92"));
    EXPECT_EQ(content.totalAmount, dec("150.5"));
    EXPECT_EQ(content.totalAmountText, u"150.50000"_s);
    // An entry without a tax type is kept with an empty one, so its amount of 7 is not lost.
    EXPECT_EQ(content.taxTotals, (QList<ReceiptContentTaxTotal>{{dec("12.6"), u"T1"_s}, {dec("7"), QString()}}));
    EXPECT_EQ(content.paymentMethod, u"V"_s);

    // Has to stop the test on a mismatch, because the next statement indexes the list.
    ASSERT_EQ(content.lines.size(), 1);
    const ReceiptContentLine &line = content.lines[0];
    EXPECT_EQ(line.description, u"Tea"_s);
    EXPECT_EQ(line.unitType, u"kgm"_s);
    EXPECT_EQ(line.quantity, dec("2"));
    EXPECT_EQ(line.unitPrice, dec("50"));
    EXPECT_EQ(line.totalSale, dec("100"));
    EXPECT_EQ(line.total, dec("102.6"));
    // Two listed and one additional commercial discount, then the item discount.
    EXPECT_EQ(line.discounts, (QList<ReceiptContentDiscount>{{u"a"_s, dec("5"), true},
                                                              {QString(), dec("2"), true},
                                                              {u"c"_s, dec("1"), true},
                                                              {u"i"_s, dec("2"), false}}));
    // A tax without a rate has no value there, not 0, so a display can tell a fixed amount from a
    // zero rate.
    EXPECT_EQ(line.taxes, (QList<ReceiptContentTax>{{u"T1"_s, dec("14"), dec("12.6")}, {u"T3"_s, std::nullopt, dec("7")}}));

    // The link uses the total exactly as written, 150.50000, and the time in UTC with a Z. The
    // base address ends in a slash, and the path must not get a second one.
    EXPECT_EQ(receiptQrContent(*content.dateTimeIssued, content.seller.rin, QUrl(u"https://invoicing.eta.gov.eg/"_s),
                               content.totalAmountText, content.uuid),
              u"https://invoicing.eta.gov.eg/receipts/search/U1/share/2024-01-31T09:05:00Z#Total:150.50000,IssuerRIN:100200300"_s);
}

TEST(ReceiptContent, MissingOrOddMembersTakeTheirDefaults)
{
    // Damage inside the receipt is tolerated: a section or member of the wrong kind, an unknown
    // code, an unreadable date or an exchange rate of 0 counts as missing. Old or foreign receipts
    // can thus still be shown.
    const struct
    {
        const char *name;
        const char16_t *json;
    } cases[] = {
        {"empty receipt", u"{}"},
        {"members of the wrong kind", uR"({"header":"x","seller":[],"buyer":{"type":"x"},"itemData":{},"taxTotals":5,
                                          "totalAmount":null})"},
        {"zero exchange rate and unknown codes",
         uR"({"header":{"exchangeRate":0,"orderdeliveryMode":"ZZ","documentUseReason":"?","dateTimeIssued":"soon"}})"},
    };
    for (const auto &c : cases) {
        const ReceiptContent content = ReceiptContent::fromJson(QStringView(c.json).toString());
        // Comparing with a default ReceiptContent proves that no odd member leaves a trace,
        // including those without a check of their own below.
        EXPECT_EQ(content, ReceiptContent()) << c.name;
        EXPECT_EQ(content.currency, u"EGP"_s) << c.name;
        EXPECT_EQ(content.totalAmountText, u"0"_s) << c.name;
        EXPECT_EQ(content.buyer.type, std::nullopt) << c.name << ": unlike the reader, no fallback to a person";
        EXPECT_TRUE(content.uuid.isEmpty() && !content.dateTimeIssued) << c.name << ": so no verification link";
    }
    // Tolerance ends at the outermost level: valid JSON that is not an object and text that is cut
    // off both throw.
    EXPECT_THROW(ReceiptContent::fromJson(u"[{}]"_s), RawJsonFormatError);
    EXPECT_THROW(ReceiptContent::fromJson(u"{"_s), RawJsonFormatError);
}

TEST(ReceiptContent, ShowsWhatTheBuilderIssued)
{
    // One draft goes two ways: through the builder into JSON and back, and straight through the
    // calculator. Agreement between both shows that writing and reading preserve the amounts.
    const ReceiptDraft draft = discountReceipt();
    const IssuedReceiptDocument issued = issueReceipt(draft);
    const ReceiptContent content = ReceiptContent::fromJson(issued.json);
    const CalculatedReceipt calculated = receiptCalculator().calculate(draft);

    EXPECT_EQ(content.uuid, issued.uuid);
    EXPECT_EQ(content.dateTimeIssued, issued.dateTimeIssued);
    // The text must match the issued document character for character, whereas the decimal below
    // is compared by value with the calculated total.
    EXPECT_EQ(content.totalAmountText, issued.totalAmount);
    EXPECT_EQ(content.totalAmount, calculated.totalAmount);
    EXPECT_EQ(content.netAmount, calculated.netAmount);
    ASSERT_EQ(content.lines.size(), 2);
    EXPECT_EQ(content.lines[0].total, calculated.lines[0].total);
    // Listed and additional discounts, commercial and item, are gathered in this one list, so its
    // size counts all of them.
    EXPECT_EQ(content.lines[0].discounts.size(), 4);
    EXPECT_EQ(content.seller.addressLine(), u"12 Nile St., Dokki, Giza"_s);
    EXPECT_EQ(content.seller.address.country, u"EG"_s);
}

TEST(ReceiptSeller, AddressLineLeavesOutEmptyParts)
{
    // Building and street are joined by a space and the other parts by a comma and a space. A
    // missing part takes its separator with it: "12" without a street gives "12, Dokki, Giza". A
    // region of three spaces counts as empty.
    const struct
    {
        const char *building;
        const char *street;
        const char *region;
        const char *governate;
        const char *expected;
    } cases[] = {
        {"12", "Nile St.", "Dokki", "Giza", "12 Nile St., Dokki, Giza"},
        {"12", "", "Dokki", "Giza", "12, Dokki, Giza"},
        {"", "Nile St.", "Dokki", "Giza", "Nile St., Dokki, Giza"},
        {"12", "Nile St.", "   ", "Giza", "12 Nile St., Giza"},
        {"", "", "", "Giza", "Giza"},
        {"", "", "", "", ""},
    };
    for (const auto &c : cases) {
        ReceiptSeller seller;
        seller.address.buildingNumber = QString::fromLatin1(c.building);
        seller.address.street = QString::fromLatin1(c.street);
        seller.address.regionCity = QString::fromLatin1(c.region);
        seller.address.governate = QString::fromLatin1(c.governate);
        // Postal code and landmark are set in each case but never expected, which proves that they
        // stay out of the line. With the four other parts empty the result is still empty.
        seller.address.postalCode = u"12311"_s;
        seller.address.landmark = u"Tower"_s;
        EXPECT_EQ(seller.addressLine(), QString::fromLatin1(c.expected)) << c.expected;
    }
}
