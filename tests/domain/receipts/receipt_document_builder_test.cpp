/*
 * Checks that a receipt draft becomes exactly the expected JSON text, carrying a UUID that is the
 * hash of the same text with that member empty. The draft and the totals calculated from it go to
 * the builder, which either builds a tree for EtaJsonWriter to encode or issues the finished text
 * in one call. Fixed texts pin the format, and generated rounds compare the one-call route with
 * encoding, hashing, encoding again and reading back. The generators have fixed seeds, so a
 * failing round comes back on the next run.
 */
#include "domain/receipts/receipt_document_builder.h"

#include "domain/receipts/receipt_hash.h"
#include "domain/receipts/receipt_reader.h"
#include "receipt_fixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <iterator>
#include <random>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

namespace {

// Expected texts: every key, its order and the spelling of every number is part of the format.
const char16_t kSaleText[] =
    uR"({"header":{"dateTimeIssued":"2024-01-31T09:05:00Z","receiptNumber":"R1-000001","uuid":"","previousUUID":"","referenceOldUUID":"","currency":"EGP","exchangeRate":0},"documentType":{"receiptType":"S","typeVersion":"1.2"},"seller":{"rin":"100200300","companyTradeName":"Nile Shop","branchCode":"0","branchAddress":{"country":"EG","governate":"Giza","regionCity":"Dokki","street":"Nile St.","buildingNumber":"12","postalCode":"12311"},"deviceSerialNumber":"POS-1","syndicateLicenseNumber":"SL-7","activityCode":"4620"},"buyer":{"type":"P","name":"Amr"},"itemData":[{"internalCode":"IC-l1","description":"Item l1","itemType":"EGS","itemCode":"EG-100200300-l1","unitType":"EA","quantity":2.00000,"unitPrice":50.00000,"netSale":100.00000,"totalSale":100.00000,"total":114.00000,"taxableItems":[{"taxType":"T1","amount":14.00000,"subType":"V009","rate":14.00}]}],"totalSales":100.00000,"totalCommercialDiscount":0.00000,"totalItemsDiscount":0.00000,"netAmount":100.00000,"totalAmount":114.00000,"taxTotals":[{"taxType":"T1","amount":14.00000}],"paymentMethod":"C"})";

// Next to the sale text, the header gains referenceUUID between previousUUID and referenceOldUUID,
// and ends with documentUseReason and salesIssuedDateTime. The item and its totals are the same as
// in the sale.
const char16_t kReturnWithReferenceText[] =
    uR"({"header":{"dateTimeIssued":"2024-01-31T09:05:00Z","receiptNumber":"R1-000001","uuid":"","previousUUID":"","referenceUUID":"abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789","referenceOldUUID":"","currency":"EGP","exchangeRate":0,"documentUseReason":"I","salesIssuedDateTime":"2024-01-20T14:30:00Z"},"documentType":{"receiptType":"R","typeVersion":"1.2"},"seller":{"rin":"100200300","companyTradeName":"Nile Shop","branchCode":"0","branchAddress":{"country":"EG","governate":"Giza","regionCity":"Dokki","street":"Nile St.","buildingNumber":"12","postalCode":"12311"},"deviceSerialNumber":"POS-1","syndicateLicenseNumber":"SL-7","activityCode":"4620"},"buyer":{"type":"B","id":"200300400","name":"Amr"},"itemData":[{"internalCode":"IC-l1","description":"Item l1","itemType":"EGS","itemCode":"EG-100200300-l1","unitType":"EA","quantity":2.00000,"unitPrice":50.00000,"netSale":100.00000,"totalSale":100.00000,"total":114.00000,"taxableItems":[{"taxType":"T1","amount":14.00000,"subType":"V009","rate":14.00}]}],"totalSales":100.00000,"totalCommercialDiscount":0.00000,"totalItemsDiscount":0.00000,"netAmount":100.00000,"totalAmount":114.00000,"taxTotals":[{"taxType":"T1","amount":14.00000}],"paymentMethod":"C"})";

// Outside pounds the exchange rate has five decimals, where the pound texts have a bare 0. The
// line has no taxes, so taxableItems and taxTotals are left out rather than written as empty
// arrays, and 1.5 x 20 = 30 is the line's total as well as the receipt's.
const char16_t kForeignCurrencyText[] =
    uR"({"header":{"dateTimeIssued":"2024-01-31T09:05:00Z","receiptNumber":"R1-000001","uuid":"","previousUUID":"","referenceOldUUID":"","currency":"USD","exchangeRate":48.50000,"sOrderNameCode":"table 4","orderdeliveryMode":"TO","grossWeight":10.25000,"netWeight":10.00000},"documentType":{"receiptType":"S","typeVersion":"1.2"},"seller":{"rin":"100200300","companyTradeName":"Nile Shop","branchCode":"0","branchAddress":{"country":"EG","governate":"Giza","regionCity":"Dokki","street":"Nile St.","buildingNumber":"12","postalCode":"12311"},"deviceSerialNumber":"POS-1","syndicateLicenseNumber":"SL-7","activityCode":"4620"},"buyer":{"type":"F","mobileNumber":"01000000000","paymentNumber":"PAY-9"},"itemData":[{"internalCode":"IC-l1","description":"Item l1","itemType":"GS1","itemCode":"EG-100200300-l1","unitType":"KGM","quantity":1.50000,"unitPrice":20.00000,"netSale":30.00000,"totalSale":30.00000,"total":30.00000}],"totalSales":30.00000,"totalCommercialDiscount":0.00000,"totalItemsDiscount":0.00000,"netAmount":30.00000,"totalAmount":30.00000,"paymentMethod":"V"})";

const char16_t kDiscountsText[] =
    uR"({"header":{"dateTimeIssued":"2024-01-31T09:05:00Z","receiptNumber":"R1-000001","uuid":"","previousUUID":"","referenceOldUUID":"","currency":"EGP","exchangeRate":0},"documentType":{"receiptType":"S","typeVersion":"1.2"},"seller":{"rin":"100200300","companyTradeName":"Nile Shop","branchCode":"0","branchAddress":{"country":"EG","governate":"Giza","regionCity":"Dokki","street":"Nile St.","buildingNumber":"12","postalCode":"12311"},"deviceSerialNumber":"POS-1","syndicateLicenseNumber":"SL-7","activityCode":"4620"},"buyer":{"type":"P"},"itemData":[{"internalCode":"IC-l1","description":"Item l1","itemType":"EGS","itemCode":"EG-100200300-l1","unitType":"EA","quantity":3.00000,"unitPrice":100.00000,"netSale":263.50000,"totalSale":300.00000,"total":301.71250,"commercialDiscountData":[{"amount":30.00000,"description":"season","rate":10.00},{"amount":5.00000,"description":"coupon"}],"itemDiscountData":[{"amount":6.58750,"description":"loyalty","rate":2.50}],"additionalCommercialDiscount":{"amount":1.50000,"description":"extra"},"valueDifference":-0.50000,"taxableItems":[{"taxType":"T1","amount":37.80000,"subType":"V009","rate":14.00},{"taxType":"T3","amount":7.00000,"subType":"Tbl02"}]},{"internalCode":"IC-l2","description":"Item l2","itemType":"EGS","itemCode":"EG-100200300-l2","unitType":"EA","quantity":1.00000,"unitPrice":0.00000,"netSale":0.00000,"totalSale":0.00000,"total":0.00000}],"totalSales":300.00000,"totalCommercialDiscount":36.50000,"totalItemsDiscount":6.58750,"extraReceiptDiscountData":[{"amount":0.20000,"description":"round"}],"netAmount":263.50000,"totalAmount":301.51250,"taxTotals":[{"taxType":"T1","amount":37.80000},{"taxType":"T3","amount":7.00000}],"paymentMethod":"CC","contractor":{"name":"Build Co","amount":20.00000,"rate":5.00},"beneficiary":{"amount":3.33334,"rate":0.00}})";

// The expected text is a pointer to one of the arrays above, which live as long as the program.
// They end in a null character, and fromUtf16 relies on it because no length is passed.
struct TextCase
{
    const char *name;
    ReceiptDraft draft;
    const char16_t *expected;
};

} // namespace

// The texts are compared whole, so a member that moves, an added space or a changed number of
// decimals fails here even when the JSON still means the same.
TEST(ReceiptDocumentBuilder, WritesRepresentativeReceiptsByteForByte)
{
    const TextCase cases[] = {
        {"sale in pounds", saleReceipt(), kSaleText},
        {"return with its reference trimmed and lower-cased", returnReceipt(), kReturnWithReferenceText},
        {"foreign currency with order code, delivery and weights", foreignReceipt(), kForeignCurrencyText},
        {"discounts, fixed tax, value difference, contractor", discountReceipt(), kDiscountsText},
    };
    for (const auto &c : cases)
        EXPECT_EQ(receiptText(c.draft), QString::fromUtf16(c.expected)) << c.name;
}

// Ties round away from zero on both sides: 1.234565 becomes 1.23457 and -1.234565 becomes
// -1.23457. The sign is dropped when the kept digits are all zero, so -0.004 is -0.00400 as an
// amount but 0.00 as a rate. A missing value is spelled as zero, and the 30-digit case would not
// fit a 64-bit integer.
TEST(ReceiptDocumentBuilder, AmountsHaveFiveDecimalsAndRatesTwoAndZeroIsNeverNegative)
{
    const struct
    {
        std::optional<Decimal> value;
        const char *amount;
        const char *rate;
    } cases[] = {
        {std::nullopt, "0.00000", "0.00"},
        {dec("12.5"), "12.50000", "12.50"},
        {dec("14"), "14.00000", "14.00"},
        {dec("1.234565"), "1.23457", "1.23"},
        {dec("-1.234565"), "-1.23457", "-1.23"},
        {dec("0.005"), "0.00500", "0.01"},
        {dec("-0.000004"), "0.00000", "0.00"},
        {dec("-0.000005"), "-0.00001", "0.00"},
        {dec("-0.004"), "-0.00400", "0.00"},
        {dec("-0.00"), "0.00000", "0.00"},
        {dec("123456789012345678901234567890.123456"), "123456789012345678901234567890.12346",
         "123456789012345678901234567890.12"},
    };
    for (const auto &c : cases) {
        // Used in failure messages alone; a missing value has no text of its own, so it is named
        // here.
        const QString name = c.value ? c.value->toString() : u"none"_s;
        EXPECT_EQ(ReceiptDocumentBuilder::amountText(c.value), QString::fromLatin1(c.amount)) << qPrintable(name);
        EXPECT_EQ(ReceiptDocumentBuilder::rateText(c.value), QString::fromLatin1(c.rate)) << qPrintable(name);
    }
}

// Amounts and rates are spelled without Decimal::toFixed's strings; over generated values of every
// scale and sign, small and beyond 64 bits, they are what it spells.
TEST(ReceiptDocumentBuilder, AmountAndRateTextsAreThoseOfToFixedOverGeneratedValues)
{
    std::mt19937_64 random(37);
    for (int round = 0; round < 20000; ++round) {
        // One to 40 digits. A 64-bit integer ends at 20 digits, so roughly half of the values are
        // beyond it and the rest are within or near it.
        const int digits = 1 + int(random() % 40);
        std::string text = random() % 3 == 0 ? "-" : "";
        // The first digit is forced to zero in about a quarter of the rounds, which gives leading
        // zeros and values below one far more often than plain chance would.
        for (int k = 0; k < digits; ++k)
            text += char('0' + (k == 0 && random() % 4 == 0 ? 0 : random() % 10));
        // Scales run from 0 to 11, so there are values with fewer decimals than the two and five
        // that are written, and values with more, which must be rounded.
        const auto scale = std::size_t(random() % 12);
        // The point is placed counting from the end, so a minus sign does not shift it: "-123"
        // with scale 2 becomes "-1.23". When the scale reaches the number of digits no point is
        // put in and the value stays whole, so a digit stands before the point in each text.
        if (scale > 0 && scale < std::size_t(digits))
            text.insert(text.size() - scale, 1, '.');
        const Decimal value = Decimal::fromString(text);
        // ASSERT ends the test at the first mismatch, with the generated text in the message,
        // instead of reporting thousands of rounds.
        ASSERT_EQ(ReceiptDocumentBuilder::amountText(value), QString::fromLatin1(value.toFixed(5))) << text;
        ASSERT_EQ(ReceiptDocumentBuilder::rateText(value), QString::fromLatin1(value.toFixed(2))) << text;
    }
}

TEST(ReceiptDocumentBuilder, TinyNegativeValuesAreWrittenAsPlainZero)
{
    // Starts from the foreign receipt because its text carries an exchange rate and weights, so
    // there are members in which a negative zero could show.
    ReceiptDraft draft = foreignReceipt();
    draft.exchangeRate = dec("-0.000001");
    draft.grossWeight = dec("-0.000004");
    draft.lines[0].unitPrice = dec("-0.000001");
    draft.lines[0].valueDifference = dec("-0.000002"); // not zero, so written
    // The amount is rounded to five decimals and the rate to two, so -0.001 is already zero as a
    // rate although it would not be as an amount.
    draft.contractor = ContractorDraft{u"c"_s, dec("-0.000001"), dec("-0.001")};

    const QString text = receiptText(draft);
    // Searches the whole text, so it also covers the totals calculated from the tiny negative unit
    // price.
    EXPECT_FALSE(text.contains(u"-0.0"_s)) << qPrintable(text);
    EXPECT_TRUE(text.contains(u"\"exchangeRate\":0.00000,"_s));
    EXPECT_TRUE(text.contains(u"\"grossWeight\":0.00000,"_s));
    EXPECT_TRUE(text.contains(u"\"unitPrice\":0.00000,"_s));
    // The closing brace belongs to the item: this line has no taxes, so valueDifference is its
    // last member.
    EXPECT_TRUE(text.contains(u"\"valueDifference\":0.00000}"_s));
    EXPECT_TRUE(text.contains(u"\"contractor\":{\"name\":\"c\",\"amount\":0.00000,\"rate\":0.00}"_s));
}

TEST(ReceiptDocumentBuilder, IssuedTextUuidAndValidationAgree)
{
    // Covers a quote and a backslash, which JSON must escape, letters of two UTF-8 bytes, and an
    // emoji that takes a surrogate pair in a QString. The hash has to agree with the stored text
    // for these too.
    ReceiptDraft arabic = saleReceipt();
    arabic.buyer.name = u"عمرو \"الصغير\"\\ \u00e9"_s;
    arabic.lines[0].description = u"قهوة تركي \U0001F600"_s;
    const struct
    {
        const char *name;
        ReceiptDraft draft;
    } cases[] = {
        {"sale", saleReceipt()},
        {"return", returnReceipt()},
        {"foreign currency", foreignReceipt()},
        {"discounts", discountReceipt()},
        {"escapes and text beyond ASCII", arabic},
    };
    // Upper-case hexadecimal digits would fail here, as would any length other than 64.
    const QRegularExpression uuidShape(u"^[0-9a-f]{64}$"_s);
    for (const auto &c : cases) {
        const IssuedReceiptDocument issued = issueReceipt(c.draft);
        EXPECT_TRUE(uuidShape.match(issued.uuid).hasMatch()) << c.name << ' ' << qPrintable(issued.uuid);
        // The UUID is the hash of the first text; the stored text differs only by carrying it.
        EXPECT_EQ(issued.uuid, ReceiptHash::uuidOf(receiptText(c.draft))) << c.name;
        // The second argument fills the uuid member; without it, as in the call above, the member
        // is written empty.
        EXPECT_EQ(issued.json, receiptText(c.draft, issued.uuid)) << c.name;
        // The opening quote and the lower-case name keep this from matching previousUUID or
        // referenceOldUUID. The final comma shows that the value ends where the UUID ends.
        EXPECT_TRUE(issued.json.contains(u"\"uuid\":\""_s + issued.uuid + u"\","_s)) << c.name;
        EXPECT_TRUE(ReceiptHash::isValid(issued.json, issued.uuid)) << c.name;
        EXPECT_EQ(issued.dateTimeIssued, receiptIssue().dateTimeIssued) << c.name;
        // The comma makes the whole number match, so a stored total that is merely the beginning
        // of the written one, such as 114.0 for 114.00000, fails.
        EXPECT_TRUE(issued.json.contains(u"\"totalAmount\":"_s + issued.totalAmount + u',')) << c.name;
        EXPECT_EQ(issueReceipt(c.draft), issued) << c.name << ": issuing is repeatable";

        // One changed digit in the receipt number must break the match with the UUID. This counts
        // on the fixture's number being R1-000001: with another number the replacement would do
        // nothing and the check below would fail.
        QString tampered = issued.json;
        tampered.replace(u"\"receiptNumber\":\"R1-000001\""_s, u"\"receiptNumber\":\"R1-000002\""_s);
        EXPECT_FALSE(ReceiptHash::isValid(tampered, issued.uuid)) << c.name;
    }
}

// Both receipts share one draft and one calculation, so they differ just in the receipt number and
// in the previous UUID. The first must be issued before the second, because its UUID goes into the
// text that the second one hashes.
TEST(ReceiptDocumentBuilder, UuidChainsToThePreviousReceipt)
{
    const ReceiptDraft draft = saleReceipt();
    const CalculatedReceipt calculated = receiptCalculator().calculate(draft);
    const IssuedReceiptDocument first = receiptBuilder().issue(draft, calculated, receiptProfile(), receiptIssue());
    ReceiptIssue next = receiptIssue();
    next.receiptNumber = u"R1-000002"_s;
    next.previousUUID = first.uuid;
    const IssuedReceiptDocument second = receiptBuilder().issue(draft, calculated, receiptProfile(), next);

    EXPECT_NE(second.uuid, first.uuid);
    EXPECT_TRUE(second.json.contains(u"\"previousUUID\":\""_s + first.uuid + u'"'));
    EXPECT_TRUE(ReceiptHash::isValid(second.json, second.uuid));
}

// Issuing writes the UUID into the text it hashed instead of encoding the document again; over
// generated receipts (texts with quotes, escapes, look-alike "uuid" members and Arabic, any number
// of lines) it gives what encoding twice and checking the text gives.
TEST(ReceiptDocumentBuilder, IssuedTextMatchesEncodingWithTheUuidOverGeneratedReceipts)
{
    // The quoted uuid pieces imitate the member that issuing fills in. The receipt number stands
    // before that member in the header, so a look-alike in it comes first in the text and must not
    // be taken for the real one.
    const QString pieces[] = {u"R1-"_s, u"\""_s, u"\\"_s, u",\"uuid\":\"\""_s, u"\"uuid\":\"\","_s, u"قهوة"_s,
                              u"\U0001F600"_s, u"uuid"_s, u" "_s, u"\n"_s, u"0"_s};
    std::mt19937 random(28);
    // Joins from zero to maxPieces pieces, so empty texts turn up as well.
    const auto text = [&](int maxPieces) {
        QString out;
        for (int n = int(random() % unsigned(maxPieces + 1)); n > 0; --n)
            out += pieces[random() % std::size(pieces)];
        return out;
    };
    for (int round = 0; round < 200; ++round) {
        // The three fixtures take turns, so the rounds cover lines with and without taxes and
        // discounts, and both pounds and a foreign currency.
        ReceiptDraft draft = round % 3 == 0 ? discountReceipt() : round % 3 == 1 ? saleReceipt() : foreignReceipt();
        draft.buyer.name = text(4);
        // Adds up to eleven copies of the first line, each with its own id and random texts.
        for (int extra = int(random() % 12); extra > 0; --extra) {
            ReceiptLineDraft line = draft.lines.constFirst();
            line.id = u"g"_s + QString::number(extra);
            line.description = text(5);
            line.internalCode = text(3);
            draft.lines.append(line);
        }
        ReceiptIssue facts = receiptIssue();
        facts.receiptNumber = text(6);
        // Odd rounds have a random previous UUID, possibly empty, and even rounds have none. The
        // text is not shaped like a real UUID, so the rounds also show that any string there is
        // written and hashed alike.
        facts.previousUUID = round % 2 ? text(2) : QString();
        // Calculated after the lines are added: the builder throws when the calculation and the
        // draft differ in their number of lines.
        const CalculatedReceipt calculated = receiptCalculator().calculate(draft);

        const IssuedReceiptDocument issued = receiptBuilder().issue(draft, calculated, receiptProfile(), facts);

        // The long route: builds the tree afresh with the given UUID and encodes it. It shares the
        // calculation and facts with the issued document, so a difference can come only from how
        // the UUID got into the text.
        const auto encoded = [&](const QString &uuid) {
            return QString::fromUtf8(
                EtaJsonWriter::encode(receiptBuilder().build(draft, calculated, receiptProfile(), facts, uuid)));
        };
        // The hash is taken over the text with an empty uuid member; that same hash is then
        // encoded into the text for the comparison below.
        const QString uuid = ReceiptHash::uuidOf(encoded(QString()));
        ASSERT_EQ(issued.uuid, uuid) << round;
        ASSERT_EQ(issued.json, encoded(uuid)) << round;
        ASSERT_TRUE(ReceiptHash::isValid(issued.json, uuid)) << round;
    }
}

// The facts stored beside an issued text are taken from the built tree instead of reading the
// text back; over generated receipts (every type and payment method, texts with spaces, escapes,
// Arabic and lone surrogates) they are what reading the text back gives.
TEST(ReceiptDocumentBuilder, IssuedFactsEqualReadingTheTextBackOverGeneratedReceipts)
{
    // The two single surrogates have no valid UTF-8 form on their own, but drawn next to each
    // other in the right order they make a pair. The pieces "usd" and "ABCDEF" are there for
    // letter case, since the currency is written in upper case and the reference in lower case.
    const QString pieces[] = {u"R1-"_s, u"\""_s, u"\\"_s, u"قهوة"_s, u"\U0001F600"_s, u" "_s, u"\n"_s,
                              u"0"_s, QString(QChar(0xD800)), QString(QChar(0xDC01)), u"usd"_s, u"ABCDEF"_s};
    std::mt19937 random(37);
    const auto text = [&](int maxPieces) {
        QString out;
        for (int n = int(random() % unsigned(maxPieces + 1)); n > 0; --n)
            out += pieces[random() % std::size(pieces)];
        return out;
    };
    // The counts hold as long as banking and others are the last enumerators and the values run
    // from 0 without gaps. A value added after them would not be drawn until these lines change.
    const int types = int(ReceiptType::banking) + 1;
    const int methods = int(PaymentMethod::others) + 1;
    for (int round = 0; round < 300; ++round) {
        ReceiptDraft draft = round % 4 == 0   ? discountReceipt()
                             : round % 4 == 1 ? saleReceipt()
                             : round % 4 == 2 ? foreignReceipt()
                                              : returnReceipt();
        // The type replaces the fixture's own, so a draft with return facts may become a sale and
        // a plain sale may become a return.
        draft.type = ReceiptType(round % types);
        draft.paymentMethod = PaymentMethod(int(random() % unsigned(methods)));
        draft.buyer.name = text(4);
        if (round % 5 == 0)
            draft.referenceUuid = text(3);
        // Yields an empty currency or a single piece, such as a quote or a lower-case code, so the
        // currency need not be a real one for the two sides to agree.
        if (round % 7 == 0)
            draft.currency = text(1);
        ReceiptIssue facts = receiptIssue();
        facts.receiptNumber = text(6);
        facts.previousUUID = round % 2 ? text(2) : QString();
        facts.referenceOldUUID = round % 3 ? QString() : text(2);
        const CalculatedReceipt calculated = receiptCalculator().calculate(draft);

        const IssuedReceiptDocument issued = receiptBuilder().issue(draft, calculated, receiptProfile(), facts);

        // Must hold before the next line, which dereferences the optional.
        ASSERT_TRUE(issued.facts.has_value());
        ASSERT_EQ(*issued.facts, ReceiptFacts::of(ReceiptReader::parse(issued.json))) << round;
    }
}

TEST(ReceiptDocumentBuilder, OptionalMembersFollowTheTypeAndIndustry)
{
    // Only the type changes. The reference, reason and sale time stay in the draft, so their
    // absence from the text is due to the type.
    ReceiptDraft saleWithReturnFacts = returnReceipt();
    saleWithReturnFacts.type = ReceiptType::sale;

    ReceiptDraft withoutReference = returnReceipt();
    withoutReference.type = ReceiptType::returnWithoutReference;
    withoutReference.referenceUuid = u"   "_s;

    ReceiptDraft industryReturn = returnReceipt();
    industryReturn.type = ReceiptType::coffeeRestaurantReturn;

    // Coffee and restaurants use no weights, syndicate licence, contractor or beneficiary.
    ReceiptDraft restaurant = discountReceipt();
    restaurant.type = ReceiptType::coffeeRestaurant;
    restaurant.grossWeight = dec("1");
    restaurant.netWeight = dec("1");
    restaurant.orderNameCode = u" T4 "_s;
    restaurant.deliveryMode = DeliveryMode::fromCompany;

    ReceiptDraft services = foreignReceipt();
    services.type = ReceiptType::generalServices;

    // Pounds are recognised whatever the letter case: the text has EGP with the bare 0, and the
    // rate of 1 in the draft is not written.
    ReceiptDraft lowerPound = saleReceipt();
    lowerPound.currency = u"egp"_s;
    lowerPound.exchangeRate = dec("1");
    lowerPound.buyer.id = u"  "_s;
    lowerPound.buyer.paymentNumber = u"P-1"_s;

    ReceiptDraft blankOrderCode = foreignReceipt();
    blankOrderCode.orderNameCode = u"  "_s;

    // Parts in present must occur and parts in absent must not; an empty list checks nothing.
    // Several present parts run on to a closing brace, which proves that no further member
    // follows. The absent names are searched without quotes, so a fixture value that contains one
    // of them would fail the case.
    const struct
    {
        const char *name;
        ReceiptDraft draft;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"a sale never carries return facts", saleWithReturnFacts, {},
         {u"referenceUUID"_s, u"documentUseReason"_s, u"salesIssuedDateTime"_s}},
        {"a return without reference carries its reason and sale time", withoutReference,
         {u"\"receiptType\":\"RWR\""_s, u"\"documentUseReason\":\"I\",\"salesIssuedDateTime\":\"2024-01-20T14:30:00Z\"}"_s},
         {u"referenceUUID"_s}},
        {"an industry return carries its reference but no reason", industryReturn,
         {u"\"referenceUUID\":\"abcdef"_s, u"\"receiptType\":\"RC\""_s},
         {u"documentUseReason"_s, u"salesIssuedDateTime"_s}},
        {"an industry without weights, licence or contractor", restaurant,
         {u"\"exchangeRate\":0,\"sOrderNameCode\":\"T4\",\"orderdeliveryMode\":\"FC\"}"_s},
         {u"grossWeight"_s, u"netWeight"_s, u"syndicateLicenseNumber"_s, u"contractor"_s, u"beneficiary"_s}},
        {"an industry without order code or delivery mode", services,
         {u"\"exchangeRate\":48.50000},"_s},
         {u"sOrderNameCode"_s, u"orderdeliveryMode"_s, u"grossWeight"_s}},
        {"pounds in lower case carry no exchange rate; blank buyer id left out", lowerPound,
         {u"\"currency\":\"EGP\",\"exchangeRate\":0}"_s, u"\"buyer\":{\"type\":\"P\",\"name\":\"Amr\",\"paymentNumber\":\"P-1\"}"_s},
         {}},
        {"a blank order name code is left out", blankOrderCode, {u"\"exchangeRate\":48.50000,\"orderdeliveryMode\""_s},
         {u"sOrderNameCode"_s}},
    };
    for (const auto &c : cases) {
        const QString text = receiptText(c.draft);
        for (const QString &part : c.present)
            EXPECT_TRUE(text.contains(part)) << c.name << ": missing " << qPrintable(part) << '\n' << qPrintable(text);
        for (const QString &part : c.absent)
            EXPECT_FALSE(text.contains(part)) << c.name << ": has " << qPrintable(part) << '\n' << qPrintable(text);
    }
}

// The map overrides a single type, so the sale is written as SX in place of the S seen in the sale
// text, while typeVersion stays as it is.
TEST(ReceiptDocumentBuilder, WritesTheOverriddenTypeCode)
{
    const ReceiptDocumentBuilder builder(invoiceCodeTables(), ReceiptTypeCodes{{{ReceiptType::sale, u"SX"_s}}});
    const ReceiptDraft draft = saleReceipt();
    const QString text = QString::fromUtf8(EtaJsonWriter::encode(
        builder.build(draft, receiptCalculator().calculate(draft), receiptProfile(), receiptIssue())));
    EXPECT_TRUE(text.contains(u"\"documentType\":{\"receiptType\":\"SX\",\"typeVersion\":\"1.2\"}"_s));
}

// Each variant takes one element away from a correct calculation of the same draft: a line, an
// additional discount, a tax, a commercial discount or the extra discounts. The draft must contain
// these for the removal to mean anything, which is why the discount fixture is used.
TEST(ReceiptDocumentBuilder, CalculationThatDoesNotMatchTheDraftStopsTheBuild)
{
    const ReceiptDraft draft = discountReceipt();
    const CalculatedReceipt good = receiptCalculator().calculate(draft);

    CalculatedReceipt missingLine = good;
    missingLine.lines.removeLast();
    CalculatedReceipt missingAdditional = good;
    missingAdditional.lines[0].additionalCommercialDiscount.reset();
    CalculatedReceipt missingTax = good;
    missingTax.lines[0].taxAmounts.removeLast();
    CalculatedReceipt missingDiscount = good;
    missingDiscount.lines[0].commercialDiscounts.removeLast();
    CalculatedReceipt missingExtra = good;
    missingExtra.extraDiscounts.clear();

    for (const CalculatedReceipt &bad : {missingLine, missingAdditional, missingTax, missingDiscount, missingExtra})
        EXPECT_THROW(receiptBuilder().build(draft, bad, receiptProfile(), receiptIssue()), std::logic_error);
    // The untouched calculation passes, which shows that the throws above come from the missing
    // elements and not from the draft.
    EXPECT_NO_THROW(receiptBuilder().build(draft, good, receiptProfile(), receiptIssue()));
}

// The base loses its trailing slashes, one or several, but keeps a path such as portal, and the
// tail then follows with a single slash. The total goes in as the text it is given. The last check
// needs local time to be two hours ahead of UTC on that date.
TEST(ReceiptQrContent, JoinsTheVerificationLink)
{
    const DateTime issued = DateTime::utc(2024, 1, 31, 9, 5, 0);
    const QString uuid = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;
    const QString expectedTail = u"/receipts/search/"_s + uuid
                                 + u"/share/2024-01-31T09:05:00Z#Total:150.50000,IssuerRIN:100200300"_s;
    const struct
    {
        const char *base;
        const char *expectedBase;
    } cases[] = {
        {"https://preprod.invoicing.eta.gov.eg", "https://preprod.invoicing.eta.gov.eg"},
        {"https://invoicing.eta.gov.eg/", "https://invoicing.eta.gov.eg"},
        {"https://invoicing.eta.gov.eg//", "https://invoicing.eta.gov.eg"},
        {"http://127.0.0.1:8080/portal/", "http://127.0.0.1:8080/portal"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(receiptQrContent(issued, u"100200300"_s, QUrl(QString::fromLatin1(c.base)), u"150.50000"_s, uuid),
                  QString::fromLatin1(c.expectedBase) + expectedTail)
            << c.base;
    // A local issue time is written in UTC (Cairo is two hours ahead in winter).
    EXPECT_TRUE(receiptQrContent(DateTime::local(2024, 1, 31, 11, 5, 0), u"1"_s, QUrl(u"https://x"_s), u"1"_s, uuid)
                    .contains(u"/share/2024-01-31T09:05:00Z#"_s));
}
