/*
 * Puts ReceiptReader through the path a receipt file takes: splitReceipts cuts the file into the
 * exact text of each receipt, and parse turns one such text into a ParsedReceipt that carries a
 * ReceiptDraft. Most expectations are tables of named cases run in a loop, so a failure tells
 * which input caused it. Receipts issued from the fixtures are read back and must calculate to the
 * same result. Lastly, a seeded generator writes thousands of odd but well-formed receipts, and
 * parse must agree on them with parseThroughReader, the slower reading that serves as the
 * reference.
 */
#include "domain/receipts/receipt_reader.h"

#include "receipt_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

namespace {

// The length is found from the terminating null, so a case cannot hold a null character inside its
// text.
QString readerText(const char16_t *s)
{
    return QStringView(s).toString(); // keeps a leading byte-order mark
}

struct SplitCase
{
    const char *name;
    const char16_t *file;
    // Compared character for character, so white space inside a receipt counts while white space
    // between receipts must be gone.
    QStringList receipts;
};

struct SplitFailure
{
    const char *name;
    const char16_t *file;
    QString message;
    // Index into the text that is left once a leading byte-order mark is dropped: a file of the
    // mark alone fails at 0, not 1. When the text ends too early it is the length of the text,
    // such as 5 for {"a": with nothing after the colon.
    qsizetype position;
};

} // namespace

TEST(ReceiptReader, SplitsFilesIntoTheExactTextOfEachReceipt)
{
    const SplitCase cases[] = {
        {"byte-order mark, white space and an array of two", u"\ufeff \r\n\t[ {\"a\" : 1} ,\n{\"b\":\"x\\\"]}\"} ]\n",
         {u"{\"a\" : 1}"_s, u"{\"b\":\"x\\\"]}\"}"_s}},
        {"receipts member in any letter case", uR"({"count":2,"Receipts":[{"n":1},{"n":[2,{}]}],"x":{}})",
         {uR"({"n":1})"_s, uR"({"n":[2,{}]})"_s}},
        {"receipts holding an object is one receipt: the whole outer object", u"  {\"receipts\":{\"n\":1}}  ",
         {uR"({"receipts":{"n":1}})"_s}},
        {"a single receipt object without the white space around it", u"\n{\"header\": {\"uuid\": \"\"}}\n",
         {u"{\"header\": {\"uuid\": \"\"}}"_s}},
        {"an empty array", u"[]", {}},
        {"an empty receipts array", uR"({"receipts": [ ]})", {}},
        {"a later receipts member replaces an earlier one", uR"({"receipts":[1],"RECEIPTS":[{"k":2}]})",
         {uR"({"k":2})"_s}},
        {"an escaped name is not decoded", uR"({"rec\u0065ipts":[{"k":1}]})", {uR"({"rec\u0065ipts":[{"k":1}]})"_s}},
        {"brackets inside strings do not count", uR"([{"d":"}]{["},{"e":"\\"}])", {uR"({"d":"}]{["})"_s, uR"({"e":"\\"})"_s}},
        {"scalars are elements too", u"[1, true ,null,\"s\"]", {u"1"_s, u"true"_s, u"null"_s, u"\"s\""_s}},
        {"non-ASCII kept as it stands", u"[{\"n\":\"قهوة\"}]", {u"{\"n\":\"قهوة\"}"_s}},
    };
    for (const auto &c : cases) {
        QStringList receipts;
        // An error is reported under the case's name and the loop goes on; the list is new for
        // each case, so nothing is left over from the one before.
        EXPECT_NO_THROW(receipts = ReceiptReader::splitReceipts(readerText(c.file))) << c.name;
        EXPECT_EQ(receipts, c.receipts) << c.name;
    }
}

TEST(ReceiptReader, SplittingFailsWithMessageAndPosition)
{
    // Positions point at the character that could not be accepted, or at the end of the text. In
    // [{},} the characters [ { } , take 0 to 3, so the stray brace is at 4. In [{"a":"x} the last
    // brace belongs to the open string, so the failure comes at the end, 9.
    const SplitFailure cases[] = {
        {"nothing but white space", u" \r\n\t ", u"Empty JSON"_s, 5},
        {"only a byte-order mark", u"\ufeff", u"Empty JSON"_s, 0},
        {"a number", u"  42", u"Expected an object"_s, 2},
        {"a member name without its colon", uR"({"a" 1})", u"Expected \":\""_s, 5},
        {"text ending right after a member name", uR"({"a")", u"Expected \":\""_s, 4},
        {"text ending after a colon", uR"({"a":)", u"Unexpected end"_s, 5},
        {"an unterminated receipt in an array", uR"([{"a":[1,2])", u"Unterminated value"_s, 11},
        {"an unterminated string", uR"([{"a":"x})", u"Unterminated value"_s, 9},
        {"an unclosed outer object", uR"({"a":1)", u"Unterminated value"_s, 6},
        {"a stray closing brace in an array", uR"([{},})", u"Unexpected \"}\""_s, 4},
    };
    for (const auto &c : cases) {
        try {
            ReceiptReader::splitReceipts(readerText(c.file));
            // Reached only if the call returns; without it, a malformed file that splits without
            // an error would pass unnoticed.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const RawJsonFormatError &e) {
            EXPECT_EQ(e.message(), c.message) << c.name;
            EXPECT_EQ(e.position(), c.position) << c.name;
            // The error carries the text its position refers to, which is the file without its
            // byte-order mark.
            EXPECT_EQ(e.source(), readerText(c.file).remove(QChar(0xfeff))) << c.name;
        }
    }
}

TEST(ReceiptReader, ParsesNumbersExactlyAndTextsAsWritten)
{
    // Many values are deliberately of another JSON kind than their field: receiptNumber and the
    // buyer's id are numbers read as text, unitPrice is a text read as a decimal, and
    // paymentNumber is a boolean. The arrays also hold elements that are not objects, which must
    // be passed over.
    const ParsedReceipt parsed = ReceiptReader::parse(uR"({
        "header": {"uuid": "U1", "previousUUID": "P0", "referenceUUID": "R0", "referenceOldUUID": "O0",
                   "receiptNumber": 17, "dateTimeIssued": "2024-01-31T09:05:00Z", "currency": "usd",
                   "exchangeRate": 48.50, "sOrderNameCode": " T4 ", "orderdeliveryMode": "tc",
                   "grossWeight": 1E1, "netWeight": 0, "documentUseReason": "B",
                   "salesIssuedDateTime": "2024-01-20T14:30:00"},
        "documentType": {"receiptType": "rwr", "typeVersion": "1.2"},
        "seller": {"deviceSerialNumber": "POS-1"},
        "buyer": {"type": "b", "id": 123, "name": "Amr", "mobileNumber": "010", "paymentNumber": true},
        "itemData": [
            {"internalCode": "IC", "description": "Tea", "itemType": "gs1", "itemCode": 123, "unitType": "kgm",
             "quantity": 2.50, "unitPrice": "3.125",
             "commercialDiscountData": [{"description": "a", "rate": 0, "amount": 5}, {"rate": 10, "amount": 1}, 7],
             "itemDiscountData": [{"description": "b", "amount": 0}],
             "additionalCommercialDiscount": {"description": "c", "amount": 1.5},
             "additionalItemDiscount": "not an object",
             "valueDifference": -0.50,
             "taxableItems": [{"taxType": "T1", "subType": "V009", "rate": 0, "amount": 0.00}]},
            "junk",
            {"valueDifference": 0, "itemType": "xyz"}
        ],
        "extraReceiptDiscountData": [{"description": "round", "rate": 0, "amount": 0.2}],
        "totalAmount": 150.50000,
        "paymentMethod": "vc",
        "contractor": {"name": "Build", "amount": 20, "rate": 0},
        "beneficiary": {"amount": 3}
    })"_s);

    EXPECT_EQ(parsed.uuid, u"U1"_s);
    EXPECT_EQ(parsed.previousUuid, u"P0"_s);
    EXPECT_EQ(parsed.referenceUuid, u"R0"_s);
    EXPECT_EQ(parsed.referenceOldUuid, u"O0"_s);
    EXPECT_EQ(parsed.receiptNumber, u"17"_s);
    EXPECT_EQ(parsed.dateTimeIssued, DateTime::utc(2024, 1, 31, 9, 5, 0));
    // The code is kept as written here, while the draft below holds the enum value it maps to.
    EXPECT_EQ(parsed.typeCode, u"rwr"_s);
    EXPECT_EQ(parsed.posSerial, u"POS-1"_s);
    EXPECT_EQ(parsed.currency, u"usd"_s);
    // The total stays text, with its trailing zeros, and is not turned into a decimal.
    EXPECT_EQ(parsed.totalAmount, u"150.50000"_s);
    EXPECT_EQ(parsed.buyerName, u"Amr"_s);

    const ReceiptDraft &d = parsed.draft;
    EXPECT_EQ(d.id, u"U1"_s);
    EXPECT_EQ(d.type, ReceiptType::returnWithoutReference);
    EXPECT_EQ(d.currency, u"usd"_s);
    // Decimals compare by value, so 48.50 equals 48.5 here; that is why the scale needs a check of
    // its own.
    EXPECT_EQ(d.exchangeRate, dec("48.5"));
    EXPECT_EQ(d.exchangeRate->scale(), 2) << "the digits of the file";
    EXPECT_EQ(d.orderNameCode, u" T4 "_s);
    EXPECT_EQ(d.deliveryMode, DeliveryMode::transportedByCompany);
    EXPECT_EQ(d.grossWeight, dec("10"));
    EXPECT_EQ(d.netWeight, dec("0"));
    EXPECT_EQ(d.referenceUuid, u"R0"_s);
    EXPECT_EQ(d.returnReason, ReturnReason::beforeAdoption);
    // The file gives this time without a zone, and it is taken as UTC.
    EXPECT_EQ(d.salesIssuedDateTime, DateTime::utc(2024, 1, 20, 14, 30, 0));
    // Scalars become text: the number 123 gives "123" and true gives "true".
    EXPECT_EQ(d.buyer, (ReceiptBuyerDraft{PartyType::business, u"123"_s, u"Amr"_s, u"010"_s, u"true"_s}));
    EXPECT_EQ(d.paymentMethod, PaymentMethod::visaWithContractor);
    // A discount rate of 0 counts as no rate, so the discount is its amount alone. The zero rates
    // of the contractor and of a tax are kept as 0 instead.
    EXPECT_EQ(d.extraDiscounts, (QList<ReceiptDiscountDraft>{{u"round"_s, std::nullopt, dec("0.2")}}));
    EXPECT_EQ(d.contractor, (ContractorDraft{u"Build"_s, dec("20"), dec("0")}));
    // A missing rate gives no value, unlike the contractor's rate above, which the file states as
    // 0.
    EXPECT_EQ(d.beneficiary, (BeneficiaryDraft{dec("3"), std::nullopt}));

    // Fatal on purpose: the elements are indexed below, and with fewer than two lines that would
    // read past the end of the list.
    ASSERT_EQ(d.lines.size(), 2) << "only objects are lines";
    const ReceiptLineDraft &l1 = d.lines[0];
    EXPECT_EQ(l1.id, u"l1"_s);
    EXPECT_EQ(l1.productId, std::nullopt);
    EXPECT_EQ(l1.internalCode, u"IC"_s);
    EXPECT_EQ(l1.description, u"Tea"_s);
    EXPECT_EQ(l1.itemType, ItemType::gs1);
    EXPECT_EQ(l1.itemCode, u"123"_s);
    EXPECT_EQ(l1.unitType, u"kgm"_s);
    EXPECT_EQ(l1.quantity, dec("2.5"));
    EXPECT_EQ(l1.quantity->scale(), 2);
    EXPECT_EQ(l1.unitPrice, dec("3.125"));
    // Of the three elements, the first loses its rate of 0, the second has no description and gets
    // an empty one, and the bare 7 is dropped.
    EXPECT_EQ(l1.commercialDiscounts, (QList<ReceiptDiscountDraft>{{u"a"_s, std::nullopt, dec("5")},
                                                                    {QString(), dec("10"), dec("1")}}));
    EXPECT_EQ(l1.itemDiscounts, (QList<ReceiptDiscountDraft>{{u"b"_s, std::nullopt, dec("0")}}));
    EXPECT_EQ(l1.additionalCommercialDiscount, (ReceiptDiscountDraft{u"c"_s, std::nullopt, dec("1.5")}));
    // A text that holds no JSON object leaves the discount out and raises no error.
    EXPECT_EQ(l1.additionalItemDiscount, std::nullopt);
    EXPECT_EQ(l1.valueDifference, dec("-0.5"));
    EXPECT_EQ(l1.taxes, (QList<TaxDraft>{{u"T1"_s, u"V009"_s, dec("0"), dec("0")}})) << "a tax rate of 0 is kept";

    const ReceiptLineDraft &l2 = d.lines[1];
    // Lines are numbered after the elements that are not objects have been dropped: this is the
    // third element of itemData, yet its id is l2.
    EXPECT_EQ(l2.id, u"l2"_s);
    // The unknown code xyz falls back to egs, and the missing unit below to EA.
    EXPECT_EQ(l2.itemType, ItemType::egs);
    EXPECT_EQ(l2.unitType, u"EA"_s);
    EXPECT_EQ(l2.quantity, std::nullopt);
    // A value difference of 0 is read as none, whereas the -0.50 of the first line is kept.
    EXPECT_EQ(l2.valueDifference, std::nullopt);
}

TEST(ReceiptReader, MissingMembersTakeTheirDefaults)
{
    // Three ways to have nothing usable: no members, members of the wrong JSON kind, and codes
    // that map to no enum value. All three must give the same draft, without an error.
    const struct
    {
        const char *name;
        const char16_t *json;
    } cases[] = {
        {"empty object", u"{}"},
        {"members of the wrong kind", uR"({"header":[1],"documentType":5,"buyer":null,"itemData":{},"paymentMethod":{},
                                          "contractor":"x","beneficiary":[]})"},
        {"unknown codes", uR"({"documentType":{"receiptType":"xyz"},"paymentMethod":"Z","buyer":{"type":"x"}})"},
    };
    for (const auto &c : cases) {
        const ParsedReceipt parsed = ReceiptReader::parse(readerText(c.json));
        // The receipt's own text is kept unchanged, including the line break and spaces inside the
        // second case.
        EXPECT_EQ(parsed.json, readerText(c.json)) << c.name;
        EXPECT_EQ(parsed.uuid, QString()) << c.name;
        EXPECT_EQ(parsed.dateTimeIssued, std::nullopt) << c.name;
        EXPECT_EQ(parsed.currency, u"EGP"_s) << c.name;
        EXPECT_EQ(parsed.totalAmount, u"0"_s) << c.name;
        ReceiptDraft expected;
        // The draft takes its id from the uuid, which is empty in these cases; the other fields
        // are compared with the draft's own defaults.
        expected.id = QString();
        EXPECT_EQ(parsed.draft, expected) << c.name << ": a sale in pounds paid in cash, bought by a person";
    }
    // An unknown type still shows its original code, although the draft's type falls back to the
    // default.
    EXPECT_EQ(ReceiptReader::parse(uR"({"documentType":{"receiptType":"xyz"}})"_s).typeCode, u"xyz"_s);
    // A date that cannot be read is left empty and does not make the receipt fail.
    EXPECT_EQ(ReceiptReader::parse(uR"({"header":{"dateTimeIssued":"yesterday"}})"_s).dateTimeIssued, std::nullopt);
}

// The drafts are not compared as a whole, because one read back takes its id from the uuid and
// numbers its lines l1, l2 and so on, so it need not equal the draft it was issued from. Equal
// calculations show that the amounts survived.
TEST(ReceiptReader, ReadsBackWhatTheBuilderWrote)
{
    for (const ReceiptDraft &draft : {saleReceipt(), returnReceipt(), discountReceipt()}) {
        const IssuedReceiptDocument issued = issueReceipt(draft);
        const ParsedReceipt parsed = ReceiptReader::parse(issued.json);
        EXPECT_EQ(parsed.uuid, issued.uuid);
        EXPECT_EQ(parsed.totalAmount, issued.totalAmount);
        EXPECT_EQ(parsed.posSerial, u"POS-1"_s);
        EXPECT_EQ(parsed.dateTimeIssued, receiptIssue().dateTimeIssued);
        // What was calculated is calculated again from the draft read back.
        EXPECT_EQ(receiptCalculator().calculate(parsed.draft), receiptCalculator().calculate(draft));
        EXPECT_EQ(parsed.draft.lines.size(), draft.lines.size());
        EXPECT_EQ(parsed.draft.type, draft.type);
        EXPECT_EQ(parsed.draft.buyer.type, draft.buyer.type);
    }
}

// The first three texts are valid JSON of the wrong kind, so there is no offending character and
// the position is -1. The texts at the end break the JSON grammar itself (a trailing comma, a
// leading zero, no value at all), and for them just the error type is checked.
TEST(ReceiptReader, ReadingRefusesTextThatIsNotAnObject)
{
    const struct
    {
        const char16_t *json;
        QString message;
    } cases[] = {
        {u"[1]", u"A receipt must be a JSON object"_s},
        {u"\"x\"", u"A receipt must be a JSON object"_s},
        {u"12", u"A receipt must be a JSON object"_s},
    };
    for (const auto &c : cases) {
        try {
            ReceiptReader::read(readerText(c.json));
            ADD_FAILURE() << "no error";
        } catch (const RawJsonFormatError &e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.position(), -1);
        }
    }
    EXPECT_THROW(ReceiptReader::parse(u"{\"a\":1,}"_s), RawJsonFormatError);
    EXPECT_THROW(ReceiptReader::parse(u"{\"a\":01}"_s), RawJsonFormatError);
    EXPECT_THROW(ReceiptReader::parse(u""_s), RawJsonFormatError);
}

TEST(ReceiptReader, ReaderFindsMembersInAnyLetterCaseWithNumbersAsText)
{
    // Each number would change if it went through a numeric type: 1.50000 would lose its zeros, -0
    // its sign as an integer, and 1e400 is beyond the range of a double. The leading byte-order
    // mark must not get in the way either.
    const JsonReader reader = ReceiptReader::read(u"\ufeff{\"TotalAmount\": 1.50000, \"n\": -0, \"big\": 1e400}"_s);
    EXPECT_EQ(reader.string(u"totalAmount"), u"1.50000"_s);
    EXPECT_EQ(reader.string(u"n"), u"-0"_s);
    EXPECT_EQ(reader.string(u"big"), u"1e400"_s);
}

namespace {

// Receipt texts in every shape a foreign file may take: members in any letter case and repeated
// in another case (the later one null), numbers and texts where the other is expected, booleans,
// objects written as JSON texts, arrays holding scalars, lone surrogates and padded numbers.
class ReceiptTextGenerator
{
public:
    // The same seed gives the same sequence of draws, so a failing text can be produced again with
    // the same build.
    explicit ReceiptTextGenerator(unsigned seed) : m_random(seed) {}

    QString receipt()
    {
        QStringList members;
        member(members, u"header"_s, object({u"uuid"_s, u"previousUUID"_s, u"referenceUUID"_s, u"referenceOldUUID"_s,
                                             u"receiptNumber"_s, u"dateTimeIssued"_s, u"salesIssuedDateTime"_s,
                                             u"currency"_s, u"exchangeRate"_s, u"sOrderNameCode"_s,
                                             u"orderdeliveryMode"_s, u"grossWeight"_s, u"netWeight"_s,
                                             u"documentUseReason"_s},
                                            1));
        member(members, u"documentType"_s, object({u"receiptType"_s, u"typeVersion"_s}, 1));
        member(members, u"seller"_s, object({u"rin"_s, u"deviceSerialNumber"_s}, 1));
        member(members, u"buyer"_s, object({u"type"_s, u"id"_s, u"name"_s, u"mobileNumber"_s, u"paymentNumber"_s}, 1));
        QStringList lines;
        // Zero to three lines; the count is drawn once, before the loop starts.
        for (int i = pick(4); i > 0; --i)
            lines.append(line());
        // Seven times in eight a stray element follows the lines. It is often not an object, but
        // the values include {}, which does count as a line and so takes a number.
        if (pick(8) > 0)
            lines.append(scalar());
        member(members, u"itemData"_s, u'[' + lines.join(u',') + u']');
        member(members, u"extraReceiptDiscountData"_s, discounts());
        member(members, u"paymentMethod"_s, scalar());
        member(members, u"totalAmount"_s, scalar());
        member(members, u"contractor"_s, object({u"name"_s, u"amount"_s, u"rate"_s}, 1));
        member(members, u"beneficiary"_s, object({u"amount"_s, u"rate"_s}, 1));
        // Shuffling also moves the two copies of a repeated member, so a null copy can come before
        // the real value as well as after it.
        std::shuffle(members.begin(), members.end(), m_random);
        return u'{' + members.join(u',') + u'}';
    }

private:
    // Gives 0 to n - 1, so pick(7) is 0 to 6. n must be above zero, since the remainder by zero is
    // undefined.
    int pick(int n) { return int(m_random() % unsigned(n)); }

    // Two draws in five keep the key as it is. The mixed form raises each letter with an even
    // chance and never lowers one, so capitals already in the key stay.
    QString cased(const QString &key)
    {
        switch (pick(5)) {
        case 0:
            return key.toLower();
        case 1:
            return key.toUpper();
        case 2: {
            QString mixed = key;
            for (QChar &c : mixed) {
                if (pick(2))
                    c = c.toUpper();
            }
            return mixed;
        }
        default:
            return key;
        }
    }

    // Adds the quotes without escaping anything, so the text must not contain quotes or
    // backslashes; the member names used here have none.
    static QString quoted(const QString &text) { return u'"' + text + u'"'; }

    // Leaves the member out now and then, writes it once, or twice in two letter cases with the
    // later one null or not.
    void member(QStringList &members, const QString &key, const QString &value)
    {
        // One draw in seven leaves the member out, one writes it twice, and the other five write
        // it once.
        switch (pick(7)) {
        case 0:
            return;
        case 1:
            members.append(quoted(cased(key)) + u':' + value);
            // Both copies draw their letter case separately, so they may also come out spelled
            // alike.
            members.append(quoted(cased(key)) + u':' + (pick(2) ? u"null"_s : scalar()));
            return;
        default:
            // A member written once keeps its usual spelling at least two times in three.
            members.append(quoted(pick(3) ? key : cased(key)) + u':' + value);
        }
    }

    QString scalar()
    {
        // Each entry is pasted in as it stands and must be a complete JSON value by itself, or
        // both readings would throw and end the test. The escapes are for C++ first and JSON
        // second: the entry with amount 1.5 is a JSON string whose decoded text is an object, the
        // one with amount 3 has to be decoded twice to reach its object, and "{broken" only begins
        // like one.
        static const QStringList values = {
            u"\"\""_s, u"\"EGP\""_s, u"\" 12.50 \""_s, u"\"1e3\""_s, u"\"abc\""_s, u"\"قهوة\""_s, u"\"\\ud800x\""_s,
            u"\"\\u00a0\\u00a07\""_s, u"\"2024-03-01T10:00:00Z\""_s, u"\"2024-03-01T10:00:00.1234567Z\""_s,
            u"\" 2024-03-01T10:00:00+02:00\""_s, u"\"c\""_s, u"\"P\""_s, u"\"EGS\""_s, u"\"GS1\""_s, u"\"s\""_s,
            u"\"r\""_s, u"\"FC\""_s, u"\"BUYER\""_s, u"0"_s, u"-0"_s, u"1.50000"_s, u"12"_s, u"1E2"_s, u"-3.25e-1"_s,
            u"123456789012345678901234567890"_s, u"true"_s, u"false"_s, u"null"_s, u"[]"_s, u"[1,{}]"_s, u"{}"_s,
            u"\"{\\\"amount\\\": 1.5, \\\"Rate\\\": 14, \\\"name\\\": \\\"x\\\"}\""_s,
            u"\"  {\\\"rate\\\": \\\"2\\\"}\""_s, u"\"\\\"{\\\\\\\"amount\\\\\\\":3}\\\"\""_s, u"\"{broken\""_s,
        };
        return values[pick(int(values.size()))];
    }

    // An object of some of the keys, each with a scalar or (below `depth`) an object.
    QString object(const QStringList &keys, int depth)
    {
        // One time in ten a scalar stands where an object is expected.
        if (pick(10) == 0)
            return scalar();
        QStringList members;
        // One member in six becomes a nested object made of the first two keys. Each level passes
        // depth - 1, and at 0 only scalars are drawn, which ends the recursion.
        for (const QString &key : keys)
            member(members, key, depth > 0 && pick(6) == 0 ? object(keys.mid(0, 2), depth - 1) : scalar());
        std::shuffle(members.begin(), members.end(), m_random);
        return u'{' + members.join(u',') + u'}';
    }

    QString discounts()
    {
        // One time in five the member is no array of discounts but whatever scalar gives;
        // otherwise it holds zero to two elements, and object may in turn make one of those a
        // scalar.
        if (pick(5) == 0)
            return scalar();
        QStringList items;
        for (int i = pick(3); i > 0; --i)
            items.append(object({u"description"_s, u"rate"_s, u"amount"_s}, 0));
        return u'[' + items.join(u',') + u']';
    }

    QString line()
    {
        QStringList members;
        for (const QString &key : {u"internalCode"_s, u"description"_s, u"itemType"_s, u"itemCode"_s, u"unitType"_s,
                                   u"quantity"_s, u"unitPrice"_s, u"valueDifference"_s})
            member(members, key, scalar());
        member(members, u"commercialDiscountData"_s, discounts());
        member(members, u"itemDiscountData"_s, discounts());
        member(members, u"additionalCommercialDiscount"_s, object({u"description"_s, u"rate"_s, u"amount"_s}, 0));
        member(members, u"additionalItemDiscount"_s, object({u"description"_s, u"rate"_s, u"amount"_s}, 0));
        // Unlike the discounts, the taxes are written as an array whenever the member has its
        // generated value; stray scalars get in through its elements.
        QStringList taxes;
        for (int i = pick(3); i > 0; --i)
            taxes.append(object({u"taxType"_s, u"subType"_s, u"rate"_s, u"amount"_s}, 0));
        member(members, u"taxableItems"_s, u'[' + taxes.join(u',') + u']');
        std::shuffle(members.begin(), members.end(), m_random);
        return u'{' + members.join(u',') + u'}';
    }

    // Shared by all the methods, and each draw moves it on, so adding or removing one draw changes
    // all the texts generated after it.
    std::mt19937 m_random;
};

} // namespace

// parse reads the raw parser's tree in place; the reading through JsonReader is the reference.
TEST(ReceiptReader, ParsingInPlaceMatchesTheReadingThroughJsonReader)
{
    // The seed is fixed so that a failure comes back on the next run and does not depend on
    // chance.
    ReceiptTextGenerator generator(20261215);
    for (int i = 0; i < 5000; ++i) {
        const QString json = generator.receipt();
        const ParsedReceipt fast = ReceiptReader::parse(json);
        const ParsedReceipt reference = ReceiptReader::parseThroughReader(json);
        // Stops at the first difference and prints the receipt that caused it, which is enough to
        // repeat the case by hand.
        ASSERT_TRUE(fast == reference) << json.toStdString();
    }
    // The random texts seldom look like a real receipt, so the two readings are also compared on
    // complete ones as the builder writes them.
    for (const ReceiptDraft &draft : {saleReceipt(), returnReceipt(), discountReceipt()}) {
        const QString json = issueReceipt(draft).json;
        EXPECT_TRUE(ReceiptReader::parse(json) == ReceiptReader::parseThroughReader(json));
    }
}
