/*
 * Checks how receipt drafts are stored as JSON and read back, and how they compare. Two builders
 * supply a draft with an id alone and one with its fields filled in, and a shared helper sends a
 * draft through toJson, text, parsing and fromJson, expecting the same value, hash and bytes.
 * Other tests give fromJson hand-written JSON to pin defaults, refusals and error paths. The rest
 * cover equality, the text form and small derived values. The tests share no state, so their order
 * does not matter.
 */
#include "domain/receipts/receipt_draft.h"

#include "core/json/strict_json.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using ravlo::test::dec;
using ravlo::test::json;

// Leaves the other fields at their defaults, which makes it the yardstick for what reading a line
// with just an id must give.
ReceiptLineDraft receiptLineWithId(const QString &id)
{
    ReceiptLineDraft line;
    line.id = id;
    return line;
}

// The id is the one member that reading a draft requires, so this is what the smallest accepted
// JSON must equal.
ReceiptDraft minimalReceiptDraft()
{
    ReceiptDraft d;
    d.id = u"d-1"_s;
    return d;
}

// Every field set to something other than its default.
ReceiptDraft fullReceiptDraft()
{
    ReceiptDraft d;
    d.id = u"d-full"_s;
    d.type = ReceiptType::professionalReturn;
    d.currency = u"USD"_s;
    d.exchangeRate = dec("48.25");
    d.orderNameCode = u"table 7"_s;
    d.deliveryMode = DeliveryMode::transportedByCompany;
    d.grossWeight = dec("12.5");
    d.netWeight = dec("11");
    d.referenceUuid = u"abc"_s;
    d.returnReason = ReturnReason::beforeAdoption;
    d.salesIssuedDateTime = DateTime::utc(2024, 1, 31, 9, 5, 0);
    // Filled by position: type, id, name, mobile number, payment number. Reordering the struct's
    // fields would silently mix up these texts, which have the same type.
    d.buyer = {PartyType::business, u"123456789"_s, u"شركة النيل"_s, u"01000000000"_s, u"ACC-7"_s};
    ReceiptLineDraft line;
    line.id = u"l-1"_s;
    line.productId = u"p-1"_s;
    line.variantId = u"v-1"_s;
    line.internalCode = u"IC"_s;
    line.description = u"قهوة"_s;
    line.itemType = ItemType::gs1;
    line.itemCode = u"6221234567890"_s;
    line.unitType = u"KGM"_s;
    line.quantity = dec("2.5");
    line.unitPrice = dec("100");
    // The order is description, rate, amount. The first discount has a rate alone and the second
    // an amount alone, so each must be written without the other's member.
    line.commercialDiscounts = {{u"c1"_s, dec("10"), std::nullopt}, {u"c2"_s, std::nullopt, dec("3")}};
    line.itemDiscounts = {{u"i1"_s, std::nullopt, dec("0.00001")}};
    line.additionalCommercialDiscount = ReceiptDiscountDraft{u"ac"_s, dec("5"), dec("1")};
    // Present, yet with neither rate nor amount. It must be written as an object holding just its
    // description and read back as present, not as missing.
    line.additionalItemDiscount = ReceiptDiscountDraft{u"ai"_s, std::nullopt, std::nullopt};
    line.valueDifference = dec("-1.5");
    // Here the order is tax type, subtype, rate, amount: T1 has a rate of 14 and T3 an amount of
    // 2.
    line.taxes = {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}, {u"T3"_s, u"Tbl02"_s, std::nullopt, dec("2")}};
    // The second line is left at its defaults, so the written text also shows which members a bare
    // line keeps.
    d.lines = {line, receiptLineWithId(u"l-2"_s)};
    d.extraDiscounts = {{u"loyalty"_s, dec("5"), std::nullopt}};
    d.paymentMethod = PaymentMethod::visaWithContractor;
    d.contractor = ContractorDraft{u"Engineers Co"_s, dec("100"), dec("2")};
    // An empty beneficiary is not the same as none: it is written as an empty object, while a
    // missing one leaves the member out.
    d.beneficiary = BeneficiaryDraft{};
    return d;
}

// Reads back equal with an equal hash, and writes the same bytes again.
void expectReceiptRoundTrip(const ReceiptDraft &draft)
{
    // The text is the reference for the whole check. It is parsed again, not handed on as a tree,
    // so escaping and non-ASCII letters go through the round trip as well.
    const std::string written = draft.toJson().dump();
    const ReceiptDraft read = ReceiptDraft::fromJson(OrderedJson::parse(written));
    EXPECT_EQ(read, draft) << written;
    EXPECT_EQ(std::hash<ReceiptDraft>()(read), std::hash<ReceiptDraft>()(draft)) << written;
    // Equality ignores the scale of decimals, so the bytes are compared too. This catches a value
    // that reads back equal but would be stored with another spelling.
    EXPECT_EQ(read.toJson().dump(), written);
}

} // namespace

// The type, currency, payment method and buyer type come from defaults. On writing, empty strings
// and empty lists stay in the text, while optional fields without a value, such as exchangeRate or
// contractor, are left out altogether.
TEST(ReceiptDraft, OnlyAnIdReadsAsACashSaleInPoundsAndWritesTheAlwaysMembersInOrder)
{
    const ReceiptDraft d = ReceiptDraft::fromJson(json(R"({"id":"d-1"})"));
    EXPECT_EQ(d, minimalReceiptDraft());
    EXPECT_EQ(d.type, ReceiptType::sale);
    EXPECT_EQ(d.currency, u"EGP"_s);
    EXPECT_EQ(d.paymentMethod, PaymentMethod::cash);
    EXPECT_EQ(d.buyer.type, PartyType::person);
    EXPECT_TRUE(d.lines.isEmpty());
    EXPECT_TRUE(d.extraDiscounts.isEmpty());

    EXPECT_EQ(d.toJson().dump(), R"({"id":"d-1","type":"sale","currency":"EGP","orderNameCode":"",)"
                                 R"("referenceUuid":"","buyer":{"type":"person","id":"","name":"","mobileNumber":"",)"
                                 R"("paymentNumber":""},"lines":[],"extraDiscounts":[],"paymentMethod":"cash"})");
}

// A null takes the default in each of these members, and an unknown key is ignored rather than
// refused. The id is the exception: a null there is an error, as the test of refused members
// shows.
TEST(ReceiptDraft, NullsReadLikeMissingMembers)
{
    EXPECT_EQ(ReceiptDraft::fromJson(json(
                  R"({"id":"d-1","type":null,"currency":null,"exchangeRate":null,"deliveryMode":null,)"
                  R"("salesIssuedDateTime":null,"buyer":null,"lines":null,"extraDiscounts":null,)"
                  R"("paymentMethod":null,"contractor":null,"beneficiary":null,"unknownKey":[1,2]})")),
              minimalReceiptDraft());
}

// Pins the order of members as well as their spelling. Decimals are strings, not JSON numbers,
// enumerations use their names, and the time carries milliseconds even when they are zero.
TEST(ReceiptDraft, FullDraftWritesEveryMemberInItsOrder)
{
    const std::string written = fullReceiptDraft().toJson().dump();
    EXPECT_EQ(written,
              R"({"id":"d-full","type":"professionalReturn","currency":"USD","exchangeRate":"48.25",)"
              R"("orderNameCode":"table 7","deliveryMode":"transportedByCompany","grossWeight":"12.5",)"
              R"("netWeight":"11","referenceUuid":"abc","returnReason":"beforeAdoption",)"
              R"("salesIssuedDateTime":"2024-01-31T09:05:00.000Z",)"
              R"("buyer":{"type":"business","id":"123456789","name":"شركة النيل","mobileNumber":"01000000000",)"
              R"("paymentNumber":"ACC-7"},)"
              R"("lines":[{"id":"l-1","productId":"p-1","variantId":"v-1","internalCode":"IC","description":"قهوة",)"
              R"("itemType":"gs1","itemCode":"6221234567890","unitType":"KGM","quantity":"2.5","unitPrice":"100",)"
              R"("commercialDiscounts":[{"description":"c1","rate":"10"},{"description":"c2","amount":"3"}],)"
              R"("itemDiscounts":[{"description":"i1","amount":"0.00001"}],)"
              R"("additionalCommercialDiscount":{"description":"ac","rate":"5","amount":"1"},)"
              R"("additionalItemDiscount":{"description":"ai"},"valueDifference":"-1.5",)"
              R"("taxes":[{"taxType":"T1","subType":"V009","rate":"14"},{"taxType":"T3","subType":"Tbl02","amount":"2"}]},)"
              R"({"id":"l-2","internalCode":"","description":"","itemType":"egs","itemCode":"","unitType":"EA",)"
              R"("commercialDiscounts":[],"itemDiscounts":[],"taxes":[]}],)"
              R"("extraDiscounts":[{"description":"loyalty","rate":"5"}],"paymentMethod":"visaWithContractor",)"
              R"("contractor":{"name":"Engineers Co","amount":"100","rate":"2"},"beneficiary":{}})");
}

TEST(ReceiptDraft, EveryFieldSetOrAbsentReadsBackEqualAndRewritesTheSameBytes)
{
    using Change = std::function<void(ReceiptDraft &)>;
    // Each change is applied to a fresh full draft, so a case differs from it in just what its
    // name says. Removing one optional at a time shows that none depends on a neighbour being
    // present.
    const std::pair<const char *, Change> cases[] = {
        {"minimal", [](ReceiptDraft &) {}},
        {"full", [](ReceiptDraft &d) { d = fullReceiptDraft(); }},
        {"no exchange rate", [](ReceiptDraft &d) { d.exchangeRate.reset(); }},
        {"no delivery mode", [](ReceiptDraft &d) { d.deliveryMode.reset(); }},
        {"no weights", [](ReceiptDraft &d) { d.grossWeight.reset(), d.netWeight.reset(); }},
        {"no return reason", [](ReceiptDraft &d) { d.returnReason.reset(); }},
        {"no sales time", [](ReceiptDraft &d) { d.salesIssuedDateTime.reset(); }},
        {"local sales time", [](ReceiptDraft &d) { d.salesIssuedDateTime = DateTime::local(2024, 3, 1, 23, 59, 59); }},
        {"sales time with microseconds",
         [](ReceiptDraft &d) { d.salesIssuedDateTime = DateTime::fromMicrosSinceEpoch(1'700'000'000'123'456); }},
        {"no contractor", [](ReceiptDraft &d) { d.contractor.reset(); }},
        {"empty contractor", [](ReceiptDraft &d) { d.contractor = ContractorDraft{}; }},
        {"beneficiary with amounts", [](ReceiptDraft &d) { d.beneficiary = BeneficiaryDraft{dec("1"), dec("0.5")}; }},
        {"no beneficiary", [](ReceiptDraft &d) { d.beneficiary.reset(); }},
        {"line without product",
         [](ReceiptDraft &d) { d.lines[0].productId.reset(), d.lines[0].variantId.reset(); }},
        {"line without numbers",
         [](ReceiptDraft &d) { d.lines[0].quantity.reset(), d.lines[0].unitPrice.reset(), d.lines[0].valueDifference.reset(); }},
        {"line without additional discounts",
         [](ReceiptDraft &d) { d.lines[0].additionalCommercialDiscount.reset(), d.lines[0].additionalItemDiscount.reset(); }},
        {"big and tiny decimals",
         [](ReceiptDraft &d) {
             // A double holds about 17 significant digits and this value has 51, so it survives
             // only if no step passes through floating point.
             d.lines[0].quantity = dec("123456789012345678901234567890.000000000000000000001");
             d.lines[0].unitPrice = dec("-0.00000001");
         }},
    };
    for (const auto &[name, change] : cases) {
        // Failures are reported at lines inside the helper, which are the same for each case; the
        // trace adds the case's name.
        SCOPED_TRACE(name);
        ReceiptDraft d = fullReceiptDraft();
        // The name is turned into a std::string because comparing two char pointers would compare
        // addresses, not text. The minimal draft replaces the full one here, and its change
        // function does nothing.
        if (std::string(name) == "minimal")
            d = minimalReceiptDraft();
        change(d);
        expectReceiptRoundTrip(d);
    }
}

// Trailing zeros and exponents disappear on writing: 2.50 becomes 2.5, 1E+2 becomes 100 and
// 0.000010 becomes 0.00001. Reading still accepts the exponent form, provided it is in a string.
TEST(ReceiptDraft, DecimalsAreWrittenInShortestPlainFormAndReadOnlyFromStrings)
{
    ReceiptLineDraft line = receiptLineWithId(u"l"_s);
    line.quantity = dec("2.50");
    line.unitPrice = dec("1E+2");
    line.valueDifference = dec("0.000010");
    const OrderedJson written = line.toJson();
    EXPECT_EQ(written["quantity"], "2.5");
    EXPECT_EQ(written["unitPrice"], "100");
    EXPECT_EQ(written["valueDifference"], "0.00001");

    const ReceiptLineDraft read = ReceiptLineDraft::fromJson(json(R"({"id":"l","quantity":"1E+2","unitPrice":"-3.10"})"));
    EXPECT_EQ(read.quantity, dec("100"));
    EXPECT_EQ(read.unitPrice, dec("-3.1")); // equal by value whatever the scale

    // Equality and hash see values, not scales.
    ReceiptLineDraft a = receiptLineWithId(u"l"_s), b = receiptLineWithId(u"l"_s);
    // Values that compare equal must have equal hashes, or a hashed container could hold the same
    // line twice. The hash therefore cannot be taken from the digits as they were typed.
    a.quantity = dec("2.5");
    b.quantity = dec("2.50");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ReceiptLineDraft>()(a), std::hash<ReceiptLineDraft>()(b));
}

// The defaults are EA for the unit and egs for the item type. The last comparison covers the
// remaining fields as well.
TEST(ReceiptDraft, LineWithOnlyAnIdTakesTheDefaultUnitAndItemType)
{
    const ReceiptLineDraft line = ReceiptLineDraft::fromJson(json(R"({"id":"l-9"})"));
    EXPECT_EQ(line.unitType, u"EA"_s);
    EXPECT_EQ(line.itemType, ItemType::egs);
    EXPECT_EQ(line, receiptLineWithId(u"l-9"_s));
}

// The error's field is the path from the root, with dots between members and zero-based indexes in
// brackets, so lines[1].id is the id of the second line. When the root itself is not an object
// there is no path, and the type's name stands in its place.
TEST(ReceiptDraft, RefusedMembersFailNamingTheWholePath)
{
    // Codes of the issued document, such as S, P, CC or EGS, are refused, because the stored draft
    // uses the enumeration names in their exact letter case. Numbers without quotes are refused
    // for decimals even when they are well formed, as 48.5 is. In the cases about lines[1] the
    // first line is valid, which proves that the index points at the faulty one.
    const std::pair<const char *, QString> cases[] = {
        {R"({})", u"id"_s},
        {R"({"id":null})", u"id"_s},
        {R"({"id":7})", u"id"_s},
        {R"([])", u"ReceiptDraft"_s},
        {R"({"id":"d","type":"S"})", u"type"_s},
        {R"({"id":"d","type":"Sale"})", u"type"_s},
        {R"({"id":"d","type":3})", u"type"_s},
        {R"({"id":"d","currency":1})", u"currency"_s},
        {R"({"id":"d","exchangeRate":48.5})", u"exchangeRate"_s},
        {R"({"id":"d","exchangeRate":"48,5"})", u"exchangeRate"_s},
        {R"({"id":"d","grossWeight":"0x10"})", u"grossWeight"_s},
        {R"({"id":"d","deliveryMode":"FC"})", u"deliveryMode"_s},
        {R"({"id":"d","returnReason":"I"})", u"returnReason"_s},
        {R"({"id":"d","salesIssuedDateTime":"yesterday"})", u"salesIssuedDateTime"_s},
        {R"({"id":"d","buyer":"Ali"})", u"buyer"_s},
        {R"({"id":"d","buyer":{"type":"P"}})", u"buyer.type"_s},
        {R"({"id":"d","buyer":{"mobileNumber":10}})", u"buyer.mobileNumber"_s},
        {R"({"id":"d","lines":{}})", u"lines"_s},
        {R"({"id":"d","lines":[{"id":"a"},"b"]})", u"lines[1]"_s},
        {R"({"id":"d","lines":[{"id":"a"},{}]})", u"lines[1].id"_s},
        {R"({"id":"d","lines":[{"id":"a","quantity":2.5}]})", u"lines[0].quantity"_s},
        {R"({"id":"d","lines":[{"id":"a","itemType":"EGS"}]})", u"lines[0].itemType"_s},
        {R"({"id":"d","lines":[{"id":"a","productId":5}]})", u"lines[0].productId"_s},
        {R"({"id":"d","lines":[{"id":"a","taxes":[{"taxType":"T1"}]}]})", u"lines[0].taxes[0].subType"_s},
        {R"({"id":"d","lines":[{"id":"a","taxes":[{"taxType":"T1","subType":"V","rate":14}]}]})",
         u"lines[0].taxes[0].rate"_s},
        {R"({"id":"d","lines":[{"id":"a","commercialDiscounts":[{"rate":"x"}]}]})",
         u"lines[0].commercialDiscounts[0].rate"_s},
        {R"({"id":"d","lines":[{"id":"a","additionalItemDiscount":[]}]})", u"lines[0].additionalItemDiscount"_s},
        {R"({"id":"d","lines":[{"id":"a","additionalItemDiscount":{"amount":1}}]})",
         u"lines[0].additionalItemDiscount.amount"_s},
        {R"({"id":"d","extraDiscounts":[{"description":false}]})", u"extraDiscounts[0].description"_s},
        {R"({"id":"d","paymentMethod":"CC"})", u"paymentMethod"_s},
        {R"({"id":"d","contractor":{"name":"n","rate":"1..2"}})", u"contractor.rate"_s},
        {R"({"id":"d","beneficiary":{"amount":true}})", u"beneficiary.amount"_s},
    };
    for (const auto &[text, field] : cases) {
        try {
            ReceiptDraft::fromJson(json(text));
            // Reached only when nothing was thrown. Without it, a member that is wrongly accepted
            // would let the case pass unnoticed.
            ADD_FAILURE() << "read " << text;
        } catch (const JsonFormatError &e) {
            EXPECT_EQ(e.field(), field) << text << " -> " << e.what();
        }
    }
}

// The message quotes the refused value as it was given and lists the accepted names in a fixed
// order. A name added to one of these enumerations changes the text, so the expectation here has
// to change with it. The value Cash shows that letter case matters.
TEST(ReceiptDraft, UnknownEnumerationNameListsTheSupportedValues)
{
    const std::pair<const char *, QString> cases[] = {
        {R"({"id":"d","paymentMethod":"Cash"})",
         u"`Cash` is not one of the supported values: cash, visa, cashWithContractor, visaWithContractor, "
         u"vouchers, promotion, giftCard, points, others"_s},
        {R"({"id":"d","buyer":{"type":"B"}})", u"`B` is not one of the supported values: business, person, foreigner"_s},
        {R"({"id":"d","lines":[{"id":"a","itemType":"EGS"}]})", u"`EGS` is not one of the supported values: gs1, egs"_s},
    };
    for (const auto &[text, problem] : cases) {
        try {
            ReceiptDraft::fromJson(json(text));
            ADD_FAILURE() << "read " << text;
        } catch (const JsonFormatError &e) {
            EXPECT_EQ(e.problem(), problem) << e.what();
        }
    }
}

// A time with Z or an offset is read as UTC, and one with neither as local. The offset itself is
// not kept: 11:05+02:00 comes back as 09:05Z. The local time is written without a Z, so reading it
// again gives a local time once more. Microseconds get six digits when there are any, otherwise
// three are written.
TEST(ReceiptDraft, SalesTimeKeepsWhetherTheTextNamedUtc)
{
    const struct
    {
        const char *stored;
        DateTime expected;
        const char *rewritten;
    } cases[] = {
        {"2024-01-31T09:05:00Z", DateTime::utc(2024, 1, 31, 9, 5), "2024-01-31T09:05:00.000Z"},
        {"2024-01-31T11:05:00+02:00", DateTime::utc(2024, 1, 31, 9, 5), "2024-01-31T09:05:00.000Z"},
        {"2024-01-31T09:05:00.123456Z", DateTime::utc(2024, 1, 31, 9, 5).addMicros(123'456),
         "2024-01-31T09:05:00.123456Z"},
        {"2024-01-31T09:05:00", DateTime::local(2024, 1, 31, 9, 5), "2024-01-31T09:05:00.000"},
    };
    for (const auto &c : cases) {
        OrderedJson stored = json(R"({"id":"d"})");
        stored["salesIssuedDateTime"] = c.stored;
        const ReceiptDraft d = ReceiptDraft::fromJson(stored);
        // Stops the test before the lines below dereference an empty optional.
        ASSERT_TRUE(d.salesIssuedDateTime) << c.stored;
        EXPECT_EQ(*d.salesIssuedDateTime, c.expected) << c.stored;
        // Compared apart from the value, so that a failure tells whether the UTC mark or the
        // moment itself is wrong.
        EXPECT_EQ(d.salesIssuedDateTime->isUtc(), c.expected.isUtc()) << c.stored;
        EXPECT_EQ(d.toJson()["salesIssuedDateTime"], c.rewritten);
    }
}

// The rate decides alone: 10 with an amount of 5 is a discount by rate, while a zero, negative or
// missing rate is not, whatever the amount. Even 0.001 counts, so there is no rounding before the
// comparison with zero.
TEST(ReceiptDiscountDraft, OnlyAPositiveRateMakesADiscountByRate)
{
    const struct
    {
        std::optional<Decimal> rate, amount;
        bool byRate;
    } cases[] = {
        {dec("10"), dec("5"), true},
        {dec("0.001"), std::nullopt, true},
        {dec("0"), dec("5"), false},
        {dec("-3"), dec("5"), false},
        {std::nullopt, dec("5"), false},
        {std::nullopt, std::nullopt, false},
    };
    // The extra parentheses in the check keep the commas of the braces from splitting the macro's
    // arguments.
    for (const auto &c : cases)
        EXPECT_EQ((ReceiptDiscountDraft{{}, c.rate, c.amount}.byRate()), c.byRate)
            << (c.rate ? c.rate->toPlainString() : "none");
}

TEST(ReceiptDraft, CurrencyCodeIsTrimmedAndUpperCased)
{
    ReceiptDraft d = minimalReceiptDraft();
    // Naming the type of the first pair lets the compiler deduce the list's element type; the
    // other entries then convert to it.
    for (const auto &[typed, code] : {std::pair{u"EGP"_s, u"EGP"_s}, {u" egp "_s, u"EGP"_s}, {u"usd"_s, u"USD"_s}}) {
        d.currency = typed;
        EXPECT_EQ(d.currencyCode(), code);
    }
}

// Missing optionals show as null and empty strings as nothing after the colon, so the two can be
// told apart. Enumerations carry their type's name. The checks look at the start, the end and two
// places between, not at the whole text.
TEST(ReceiptDraft, TextFormNamesEveryFieldInOrder)
{
    ReceiptDraft d = minimalReceiptDraft();
    d.lines = {receiptLineWithId(u"l"_s)};
    const QString text = d.toString();
    EXPECT_TRUE(text.startsWith(u"ReceiptDraft(id: d-1, type: ReceiptType.sale, currency: EGP, exchangeRate: null, "_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"buyer: ReceiptBuyerDraft(type: PartyType.person, id: , name: , "_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"lines: [ReceiptLineDraft(id: l, productId: null, "_s)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"paymentMethod: PaymentMethod.cash, contractor: null, beneficiary: null)"_s))
        << text.toStdString();
}

TEST(ReceiptDraft, ChangedFieldsBreakEquality)
{
    const ReceiptDraft base = fullReceiptDraft();
    // The changes reach from a top-level field down to a tax inside a line. Swapping the lines
    // shows that their order counts, and toLocal keeps the same moment but drops the UTC mark,
    // which is enough to make the drafts differ.
    const std::function<void(ReceiptDraft &)> changes[] = {
        [](ReceiptDraft &d) { d.type = ReceiptType::professional; },
        [](ReceiptDraft &d) { d.beneficiary.reset(); },
        [](ReceiptDraft &d) { d.lines[0].taxes[1].amount = dec("2.00001"); },
        [](ReceiptDraft &d) { d.lines[0].commercialDiscounts.removeLast(); },
        [](ReceiptDraft &d) { std::swap(d.lines[0], d.lines[1]); },
        [](ReceiptDraft &d) { d.salesIssuedDateTime = d.salesIssuedDateTime->toLocal(); },
        [](ReceiptDraft &d) { d.buyer.paymentNumber = u"ACC-8"_s; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        ReceiptDraft changed = base; // copy-with: a copy and an assignment
        changes[i](changed);
        EXPECT_NE(changed, base) << i;
        // Different values may in principle share a hash, so this asks for more than a hash must
        // give. It holds for the changes listed here and shows that the hash takes each of these
        // fields into account.
        EXPECT_NE(std::hash<ReceiptDraft>()(changed), std::hash<ReceiptDraft>()(base)) << i;
    }
}
