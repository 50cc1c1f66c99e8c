/*
 * Checks how an invoice draft and its nested parts are saved as JSON, read back, compared, printed
 * and queried. Builder functions make one fully filled draft and several minimal ones; the
 * round-trip, exact-text, equality and query tests all draw on them, so a changed sample value
 * reaches many expectations. Reading is lenient about missing, null and unknown keys but refuses
 * wrong shapes with a message that starts with the field's path. Times depend on the local zone
 * only where a value carries no zone.
 */
#include "domain/entities/invoice_draft.h"

#include "core/json/strict_json.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using ravlo::test::dec;
using ravlo::test::json;

InvoiceDraft draftWithId(const QString &id)
{
    InvoiceDraft d;
    d.id = id;
    return d;
}

LineDraft lineWithId(const QString &id)
{
    LineDraft line;
    line.id = id;
    return line;
}

// The last two arguments are rate and amount. This tax has a rate and no amount, and the T3 tax in
// fullLine is the reverse, so both ways of omitting a key get exercised.
TaxDraft percentTax()
{
    return TaxDraft{u"T1"_s, u"V009"_s, dec("14"), std::nullopt};
}

LineDraft fullLine()
{
    LineDraft line;
    line.id = u"l1"_s;
    // The quotes inside the text force escaping in the JSON, while the Arabic letters must come
    // out as plain UTF-8.
    line.description = u"زيت زيتون \"بكر\""_s;
    line.itemType = ItemType::gs1;
    line.itemCode = u"10003752"_s;
    line.internalCode = u"OIL-1"_s;
    line.unitType = u"KGM"_s;
    // The extra zero is deliberate input for the decimal rules: 1.50 is written as "1.5", and
    // further down 48.2500 becomes "48.25" and 3.000 becomes "3".
    line.quantity = dec("1.50");
    // Lower case is stored and written as it stands; only soldCurrency() raises it to USD.
    line.currencySold = u"usd"_s;
    line.unitPrice = dec("10");
    line.exchangeRate = dec("48.2500");
    line.discountRate = dec("5");
    line.discountAmount = dec("0.75");
    line.itemsDiscount = dec("0");
    line.valueDifference = dec("-1.2");
    line.taxes = {percentTax(), TaxDraft{u"T3"_s, u"ST03"_s, std::nullopt, dec("2")}};
    line.weightUnitType = u"KG"_s;
    line.weightQuantity = dec("3.000");
    return line;
}

// Fills the draft so that nearly every optional key is written. Changing a value here means
// changing the long expected text in the key order test too.
InvoiceDraft fullDraft()
{
    InvoiceDraft d;
    d.id = u"d-1"_s;
    d.documentType = DocumentTypeCode::exportCreditNote;
    d.documentVersion = u"1.0"_s;
    d.internalId = u"INV-7"_s;
    d.dateTimeIssued = DateTime::utc(2024, 1, 31, 9, 5, 0);
    d.activityCode = u"4620"_s;
    d.issuer.id = u"100200300"_s;
    d.issuer.name = u"شركة النيل"_s;
    d.issuer.address.branchId = u"0"_s;
    d.issuer.address.governate = u"Cairo"_s;
    d.issuer.address.street = u"Abbas"_s;
    d.receiver.type = PartyType::foreigner;
    d.receiver.id = u"P-77"_s;
    d.receiver.name = u"Acme"_s;
    d.receiver.address.country = u"DE"_s;
    d.references = {u"uuid-a"_s, u"uuid-b"_s};
    d.purchaseOrderReference = u"PO-1"_s;
    d.purchaseOrderDescription = u"po"_s;
    d.salesOrderReference = u"SO-1"_s;
    d.salesOrderDescription = u"so"_s;
    d.proformaInvoiceNumber = u"PF-1"_s;
    // The values follow the order of the fields, and the second, the bank address, is left empty
    // to show that an empty string is still written as "".
    d.payment = PaymentDraft{u"NBE"_s, {}, u"123"_s, u"EG38"_s, u"NBEGEGCX"_s, u"30 days"_s};
    DeliveryDraft delivery;
    delivery.approach = u"Air"_s;
    // This time is local, so it is written without a Z. The 250 microseconds need six digits and
    // give .000250.
    delivery.dateValidity = DateTime::local(2024, 2, 1, 10, 0, 0, 250);
    delivery.grossWeight = dec("12.50");
    delivery.netWeight = dec("10");
    d.delivery = delivery;
    // 123000 microseconds are exactly 123 milliseconds, so three digits suffice and the text ends
    // in .123Z.
    d.serviceDeliveryDate = DateTime::utc(2024, 1, 30, 0, 0, 0, 123000);
    // Only the id is set, so the expected text for this line shows the defaults egs, EA and EGP,
    // and no keys for the absent numbers.
    LineDraft second;
    second.id = u"l2"_s;
    d.lines = {fullLine(), second};
    d.extraDiscountAmount = dec("2.50");
    return d;
}

// Every draft type through one interface, so one table drives the round trips.
struct AnyDraft
{
    std::string name;
    std::function<OrderedJson()> write;
    // Reads the JSON into the concrete type and compares with the value captured when the entry
    // was made; the type itself is hidden from the loop that calls it.
    std::function<bool(const OrderedJson &)> readsBackEqual;
    // Reads and writes once more, so the second output can be compared with the first byte for
    // byte.
    std::function<OrderedJson(const OrderedJson &)> rewrite;
};

template<typename T>
AnyDraft anyDraft(std::string name, const T &value)
{
    // The lambdas hold their own copy of the value. Callers pass parts of temporary drafts, which
    // are gone once the table has been built, so capturing a reference would leave it dangling.
    return AnyDraft{
        std::move(name),
        [value] { return value.toJson(); },
        [value](const OrderedJson &j) {
            // Equal values must also have equal hashes, or a hashed set could hold the same draft
            // twice.
            const T back = T::fromJson(j);
            return back == value && std::hash<T>()(back) == std::hash<T>()(value);
        },
        [](const OrderedJson &j) { return T::fromJson(j).toJson(); },
    };
}

std::vector<AnyDraft> everyDraft()
{
    DeliveryDraft blankDelivery;
    // A delivery holding only blanks counts as empty for isEmpty(), yet its two spaces must
    // survive the round trip unchanged.
    blankDelivery.terms = u"  "_s;
    AddressDraft noCountry;
    // An empty country must not turn into the default EG on reading, which this entry would reveal
    // as unequal.
    noCountry.country.clear();
    return {
        anyDraft("full invoice", fullDraft()),
        anyDraft("minimal invoice", draftWithId(u"x"_s)),
        anyDraft("full line", fullLine()),
        anyDraft("minimal line", lineWithId(u"x"_s)),
        anyDraft("percent tax", percentTax()),
        anyDraft("fixed tax", TaxDraft{u"T3"_s, u"ST03"_s, std::nullopt, dec("0.001")}),
        anyDraft("issuer", fullDraft().issuer),
        anyDraft("empty party", PartyDraft{}),
        anyDraft("address", fullDraft().issuer.address),
        anyDraft("address with an empty country", noCountry),
        anyDraft("delivery", *fullDraft().delivery),
        anyDraft("blank delivery", blankDelivery),
        anyDraft("payment", *fullDraft().payment),
        anyDraft("empty payment", PaymentDraft{}),
    };
}

// Turns the outcome of a read into text. Only JsonFormatError is caught, so an exception of
// another type leaves this helper and fails the test instead of passing as a message.
QString readError(const std::function<void()> &read)
{
    try {
        read();
    } catch (const JsonFormatError &e) {
        return QString::fromUtf8(e.what());
    }
    // None of the expected messages begins like this, so a read that wrongly succeeds also fails
    // its case.
    return u"<no error>"_s;
}

} // namespace

TEST(InvoiceDraftJson, EveryTypeReadsBackEqualAndRewritesToTheSameBytes)
{
    for (const AnyDraft &draft : everyDraft()) {
        SCOPED_TRACE(draft.name);
        const OrderedJson written = draft.write();
        EXPECT_TRUE(draft.readsBackEqual(written));
        const std::string text = written.dump();
        // Going through the text and the parser, not just the JSON object in memory, also covers
        // string escaping and the order of keys after parsing.
        EXPECT_EQ(draft.rewrite(OrderedJson::parse(text)).dump(), text);
        // An absent value must leave out its key and not write null. The search covers the whole
        // text, so sample values must not contain those letters either.
        EXPECT_EQ(text.find("null"), std::string::npos);
    }
}

TEST(InvoiceDraftJson, WritesKeysInDeclarationOrderWithDecimalsAndTimesAsText)
{
    // Delivery's time is local (no zone); Cairo is UTC+2 in February.
    const std::string expected =
        R"({"id":"d-1","documentType":"exportCreditNote","documentVersion":"1.0","internalId":"INV-7",)"
        R"("dateTimeIssued":"2024-01-31T09:05:00.000Z","activityCode":"4620",)"
        R"("issuer":{"type":"business","id":"100200300","name":"شركة النيل","address":{"branchId":"0",)"
        R"("country":"EG","governate":"Cairo","regionCity":"","street":"Abbas","buildingNumber":"",)"
        R"("postalCode":"","floor":"","room":"","landmark":"","additionalInformation":""}},)"
        R"("receiver":{"type":"foreigner","id":"P-77","name":"Acme","address":{"branchId":"",)"
        R"("country":"DE","governate":"","regionCity":"","street":"","buildingNumber":"",)"
        R"("postalCode":"","floor":"","room":"","landmark":"","additionalInformation":""}},)"
        R"("references":["uuid-a","uuid-b"],"purchaseOrderReference":"PO-1",)"
        R"("purchaseOrderDescription":"po","salesOrderReference":"SO-1","salesOrderDescription":"so",)"
        R"("proformaInvoiceNumber":"PF-1","payment":{"bankName":"NBE","bankAddress":"",)"
        R"("bankAccountNo":"123","bankAccountIban":"EG38","swiftCode":"NBEGEGCX","terms":"30 days"},)"
        R"("delivery":{"approach":"Air","packaging":"","dateValidity":"2024-02-01T10:00:00.000250",)"
        R"("exportPort":"","countryOfOrigin":"","grossWeight":"12.5","netWeight":"10","terms":""},)"
        R"("serviceDeliveryDate":"2024-01-30T00:00:00.123Z",)"
        R"("lines":[{"id":"l1","description":"زيت زيتون \"بكر\"","itemType":"gs1","itemCode":"10003752",)"
        R"("internalCode":"OIL-1","unitType":"KGM","quantity":"1.5","currencySold":"usd","unitPrice":"10",)"
        R"("exchangeRate":"48.25","discountRate":"5","discountAmount":"0.75","itemsDiscount":"0",)"
        R"("valueDifference":"-1.2","taxes":[{"taxType":"T1","subType":"V009","rate":"14"},)"
        R"({"taxType":"T3","subType":"ST03","amount":"2"}],"weightUnitType":"KG","weightQuantity":"3"},)"
        R"({"id":"l2","description":"","itemType":"egs","itemCode":"","internalCode":"","unitType":"EA",)"
        R"("currencySold":"EGP","taxes":[]}],"extraDiscountAmount":"2.5"})";
    // The whole text is compared, so key order, escaping and number formats must match as well as
    // the values. A decimal given as 12.50 appears as the string "12.5", never as a JSON number.
    EXPECT_EQ(fullDraft().toJson().dump(), expected);
}

TEST(InvoiceDraftJson, AnObjectWithOnlyAnIdReadsAsTheDefaults)
{
    const InvoiceDraft d = InvoiceDraft::fromJson(json(R"({"id":"d1"})"));
    // Equality with a fresh draft only proves that reading adds nothing. The defaults are spelled
    // out one by one below, because a changed default would alter both sides of this comparison
    // alike.
    EXPECT_EQ(d, draftWithId(u"d1"_s));
    EXPECT_EQ(d.documentType, DocumentTypeCode::invoice);
    EXPECT_EQ(d.documentVersion, u"0.9"_s);
    EXPECT_EQ(d.internalId, QString());
    EXPECT_EQ(d.dateTimeIssued, std::nullopt);
    for (const PartyDraft *party : {&d.issuer, &d.receiver}) {
        // A party may be missing altogether and is then a business. Once a party object is present
        // its type is required, as the refusal table below shows.
        EXPECT_EQ(party->type, PartyType::business);
        EXPECT_TRUE(party->id.isEmpty() && party->name.isEmpty());
        EXPECT_EQ(party->address.country, u"EG"_s);
        // The default country alone does not count as content.
        EXPECT_FALSE(party->address.hasContent());
    }
    EXPECT_TRUE(d.references.isEmpty() && d.lines.isEmpty());
    EXPECT_FALSE(d.payment || d.delivery || d.serviceDeliveryDate || d.extraDiscountAmount);

    // A line read by itself follows the same rule: only the id is needed, and the numbers stay
    // absent instead of becoming zero.
    const LineDraft line = LineDraft::fromJson(json(R"({"id":"l"})"));
    EXPECT_EQ(line.itemType, ItemType::egs);
    EXPECT_EQ(line.unitType, u"EA"_s);
    EXPECT_EQ(line.currencySold, u"EGP"_s);
    EXPECT_FALSE(line.quantity || line.unitPrice || line.weightUnitType || line.weightQuantity);
    EXPECT_TRUE(line.taxes.isEmpty());
}

TEST(InvoiceDraftJson, NullReadsAsMissingAndUnknownKeysAreIgnored)
{
    // Null is tried on scalars, objects and arrays alike, and one level down in the receiver's
    // address.
    const InvoiceDraft d = InvoiceDraft::fromJson(json(
        R"({"id":"d1","documentType":null,"documentVersion":null,"issuer":null,"lines":null,"payment":null,
            "dateTimeIssued":null,"somethingNew":{"a":1},"receiver":{"type":"person","address":null}})"));
    EXPECT_EQ(d.documentType, DocumentTypeCode::invoice);
    EXPECT_EQ(d.documentVersion, u"0.9"_s);
    EXPECT_EQ(d.issuer, PartyDraft{});
    EXPECT_EQ(d.receiver.type, PartyType::person);
    EXPECT_EQ(d.receiver.address, AddressDraft{});
    EXPECT_FALSE(d.payment || d.dateTimeIssued);
    InvoiceDraft expected = draftWithId(u"d1"_s);
    expected.receiver.type = PartyType::person;
    // Comparing the written text shows that the unknown key is dropped and not carried along, so
    // saving the draft again loses it.
    EXPECT_EQ(d.toJson().dump(), expected.toJson().dump());

    // Only a missing or null country becomes Egypt; an explicitly empty one stays empty.
    EXPECT_EQ(AddressDraft::fromJson(json(R"({"country":null})")).country, u"EG"_s);
    // This is the reading half of the address round trip with an empty country.
    EXPECT_EQ(AddressDraft::fromJson(json(R"({"country":""})")).country, QString());
}

TEST(InvoiceDraftJson, AbsentOptionalValuesWriteNoKey)
{
    // Each key is looked up by name because a null value would also count as contained.
    const OrderedJson line = lineWithId(u"l"_s).toJson();
    for (const char *key : {"quantity", "unitPrice", "exchangeRate", "discountRate", "discountAmount",
                            "itemsDiscount", "valueDifference", "weightUnitType", "weightQuantity"})
        EXPECT_FALSE(line.contains(key)) << key;
    const OrderedJson draft = draftWithId(u"d"_s).toJson();
    for (const char *key : {"dateTimeIssued", "payment", "delivery", "serviceDeliveryDate", "extraDiscountAmount"})
        EXPECT_FALSE(draft.contains(key)) << key;
    // Lists differ from optional values: an empty one is still written, as [].
    EXPECT_EQ(draft.at("references"), OrderedJson::array());
    EXPECT_EQ(draft.at("lines"), OrderedJson::array());
}

TEST(InvoiceDraftJson, RefusesWrongShapesNamingTheField)
{
    struct Case
    {
        const char *what;
        std::function<void()> read;
        QString error; // the start of the message: the field, ": " and the problem
    };
    // These helpers only wrap the text. Parsing and reading happen later, when readError runs the
    // returned function inside its try block. The captured pointer stays valid because every
    // caller passes a string literal.
    const auto draft = [](const char *text) { return [text] { InvoiceDraft::fromJson(json(text)); }; };
    const auto line = [](const char *text) { return [text] { LineDraft::fromJson(json(text)); }; };
    const auto party = [](const char *text) { return [text] { PartyDraft::fromJson(json(text)); }; };
    const auto tax = [](const char *text) { return [text] { TaxDraft::fromJson(json(text)); }; };
    // The path in a message is built from the outside in, with list positions counted from zero:
    // the second line without an id gives "lines[1].id". Enums are read by exact value name, so
    // the codes "i", "EGS" and "B", which other parsers accept, are refused. Decimals must be
    // strings: 12.5 as a number fails, and so do "1,000" and the empty string, which does not
    // stand for absent.
    const Case cases[] = {
        {"draft without id", draft(R"({"documentType":"invoice"})"), u"id: is required"_s},
        {"draft id null", draft(R"({"id":null})"), u"id: is required"_s},
        {"draft id a number", draft(R"({"id":7})"), u"id: expected a string, found number"_s},
        {"draft not an object", draft(R"(["id"])"), u"InvoiceDraft: expected an object"_s},
        {"document type by code", draft(R"({"id":"d","documentType":"i"})"),
         u"documentType: expected one of invoice, creditNote, debitNote, exportInvoice, exportCreditNote, "
         u"exportDebitNote, importInvoice, found \"i\""_s},
        {"document type case", draft(R"({"id":"d","documentType":"Invoice"})"), u"documentType: expected one of"_s},
        {"unparsable issue time", draft(R"({"id":"d","dateTimeIssued":"31/01/2024"})"),
         u"dateTimeIssued: not an ISO 8601 date-time"_s},
        {"issue time a number", draft(R"({"id":"d","dateTimeIssued":1706691900})"),
         u"dateTimeIssued: expected a string"_s},
        {"issuer a string", draft(R"({"id":"d","issuer":"ACME"})"), u"issuer: expected an object"_s},
        {"receiver without type", draft(R"({"id":"d","receiver":{"id":"1"}})"), u"receiver.type: is required"_s},
        {"address part a number", draft(R"({"id":"d","receiver":{"type":"person","address":{"street":5}}})"),
         u"receiver.address.street: expected a string"_s},
        {"references an object", draft(R"({"id":"d","references":{"a":"b"}})"), u"references: expected an array"_s},
        {"reference a number", draft(R"({"id":"d","references":["a",1]})"), u"references: expected an array of strings"_s},
        {"lines an object", draft(R"({"id":"d","lines":{"id":"l"}})"), u"lines: expected an array"_s},
        {"line not an object", draft(R"({"id":"d","lines":[{"id":"a"},"b"]})"), u"lines[1]: expected an object"_s},
        {"line without id", draft(R"({"id":"d","lines":[{"id":"a"},{"description":"b"}]})"), u"lines[1].id: is required"_s},
        {"deep tax without subType", draft(R"({"id":"d","lines":[{"id":"a","taxes":[{"taxType":"T1"}]}]})"),
         u"lines[0].taxes[0].subType: is required"_s},
        {"payment an array", draft(R"({"id":"d","payment":[]})"), u"payment: expected an object"_s},
        {"gross weight a number", draft(R"({"id":"d","delivery":{"grossWeight":12.5}})"),
         u"delivery.grossWeight: expected a decimal string"_s},
        {"delivery date unparsable", draft(R"({"id":"d","delivery":{"dateValidity":"soon"}})"),
         u"delivery.dateValidity: not an ISO 8601 date-time"_s},
        {"extra discount text", draft(R"({"id":"d","extraDiscountAmount":"1,000"})"),
         u"extraDiscountAmount: not a decimal number"_s},
        {"quantity a number", line(R"({"id":"l","quantity":2})"), u"quantity: expected a decimal string"_s},
        {"item type by code", line(R"({"id":"l","itemType":"EGS"})"), u"itemType: expected one of gs1, egs, found \"EGS\""_s},
        {"weight unit a number", line(R"({"id":"l","weightUnitType":1})"), u"weightUnitType: expected a string"_s},
        {"taxes an object", line(R"({"id":"l","taxes":{}})"), u"taxes: expected an array"_s},
        {"party without type", party(R"({"id":"1","name":"n"})"), u"type: is required"_s},
        {"party type by code", party(R"({"type":"B"})"),
         u"type: expected one of business, person, foreigner, found \"B\""_s},
        {"tax without subType", tax(R"({"taxType":"T1","rate":"14"})"), u"subType: is required"_s},
        {"tax without taxType", tax(R"({"subType":"V009"})"), u"taxType: is required"_s},
        {"tax rate empty", tax(R"({"taxType":"T1","subType":"V009","rate":""})"), u"rate: not a decimal number"_s},
    };
    for (const Case &c : cases) {
        const QString message = readError(c.read);
        // Only the start is compared, so a case may stop after the part it cares about, such as
        // the list of allowed names.
        EXPECT_TRUE(message.startsWith(c.error)) << c.what << ": " << message.toStdString();
    }
}

TEST(InvoiceDraftJson, AQuantityAsJsonStringReads)
{
    // The text form is accepted where the bare number 2 was refused above, and the trailing zeros
    // do not matter because decimals compare by value.
    EXPECT_EQ(LineDraft::fromJson(json(R"({"id":"l","quantity":"2.000"})")).quantity, dec("2"));
}

TEST(InvoiceDraftJson, DateTimesKeepTheirZoneAndPrecision)
{
    // Each case gives the stored text, the value it must read as and the text written afterwards.
    // A Z keeps the time in UTC and no suffix keeps it local. An offset is converted and not kept:
    // 09:05+02:00 becomes 07:05Z. A date alone is local midnight and is written back in full.
    struct Case
    {
        const char *text;
        DateTime expected;
        const char *rewritten;
    };
    // Cairo: UTC+2 in January.
    const Case cases[] = {
        {"2024-01-31T09:05:00.000Z", DateTime::utc(2024, 1, 31, 9, 5), "2024-01-31T09:05:00.000Z"},
        {"2024-01-31T09:05:00.000", DateTime::local(2024, 1, 31, 9, 5), "2024-01-31T09:05:00.000"},
        {"2024-01-31T09:05:00.123456Z", DateTime::utc(2024, 1, 31, 9, 5, 0, 123456), "2024-01-31T09:05:00.123456Z"},
        {"2024-01-31T09:05:00+02:00", DateTime::utc(2024, 1, 31, 7, 5), "2024-01-31T07:05:00.000Z"},
        {"2024-01-31", DateTime::local(2024, 1, 31), "2024-01-31T00:00:00.000"},
    };
    for (const Case &c : cases) {
        // The JSON library reads a list of pairs that each begin with a string as an object, so
        // this is {"id":"d","dateTimeIssued":...}.
        const OrderedJson in = {{"id", "d"}, {"dateTimeIssued", c.text}};
        const InvoiceDraft d = InvoiceDraft::fromJson(in);
        // Must stop here when the time is absent, since the next line dereferences it.
        ASSERT_TRUE(d.dateTimeIssued) << c.text;
        EXPECT_EQ(*d.dateTimeIssued, c.expected) << c.text;
        EXPECT_EQ(d.toJson().at("dateTimeIssued").get<std::string>(), c.rewritten);
    }
}

TEST(InvoiceDraftEquality, ComparesDecimalsByValueListsInOrderAndTimesByZone)
{
    LineDraft a = fullLine();
    LineDraft b = fullLine();
    // The same amount with one zero less than in fullLine, so the line must stay equal and hash
    // alike.
    b.quantity = dec("1.5");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<LineDraft>()(a), std::hash<LineDraft>()(b));

    InvoiceDraft reordered = fullDraft();
    // Both lines are still there, only in the other order, and that alone makes the drafts differ.
    std::swap(reordered.lines[0], reordered.lines[1]);
    EXPECT_NE(reordered, fullDraft());

    InvoiceDraft local = fullDraft();
    // The instant stays the same and only the zone changes. Times in different zones are unequal,
    // so converting a draft's time counts as an edit.
    local.dateTimeIssued = local.dateTimeIssued->toLocal();
    EXPECT_NE(local, fullDraft());

    // Copy-with: absent, empty and set are three different values.
    InvoiceDraft cleared = fullDraft();
    cleared.extraDiscountAmount.reset();
    InvoiceDraft zero = fullDraft();
    // A discount of zero is a value someone entered, so it must not equal a draft without a
    // discount.
    zero.extraDiscountAmount = Decimal(0);
    EXPECT_NE(cleared, zero);
    EXPECT_NE(cleared, fullDraft());
    EXPECT_EQ(fullDraft().lines[0].taxes.size(), 2); // the copies left the original alone

    TaxDraft upper = percentTax();
    // Tax codes are compared with their case, unlike the sold currency, which is raised before it
    // is returned.
    upper.subType = u"v009"_s;
    EXPECT_NE(upper, percentTax());

    // Six drafts go in and the full one appears twice, so five remain. The lookup below then finds
    // a draft rebuilt from JSON, which works only if hash and equality agree.
    std::unordered_set<InvoiceDraft> set{fullDraft(), reordered, local, cleared, zero, fullDraft()};
    EXPECT_EQ(set.size(), 5u);
    EXPECT_TRUE(set.contains(InvoiceDraft::fromJson(fullDraft().toJson())));
}

TEST(InvoiceDraftDebugText, NamesEveryFieldInOrder)
{
    // The debug text shows an absent value as null, whereas the JSON leaves the key out.
    EXPECT_EQ(percentTax().toString(), u"TaxDraft(taxType: T1, subType: V009, rate: 14, amount: null)"_s);
    PaymentDraft payment;
    payment.bankName = u"NBE"_s;
    EXPECT_EQ(payment.toString(),
              u"PaymentDraft(bankName: NBE, bankAddress: , bankAccountNo: , bankAccountIban: , swiftCode: , terms: )"_s);
    // Empty strings print as nothing after the colon, and the nested address is printed in full
    // inside its party.
    EXPECT_EQ(PartyDraft{}.toString(),
              u"PartyDraft(type: PartyType.business, id: , name: , address: AddressDraft(branchId: , country: EG, "
              u"governate: , regionCity: , street: , buildingNumber: , postalCode: , floor: , room: , landmark: , "
              u"additionalInformation: ))"_s);
    // The full text is too long to compare usefully, so its start, its lists and its end are
    // checked instead. The end also shows that 2.50 prints as 2.5.
    const QString draft = fullDraft().toString();
    EXPECT_TRUE(draft.startsWith(u"InvoiceDraft(id: d-1, documentType: DocumentTypeCode.exportCreditNote, "
                                 u"documentVersion: 1.0, internalId: INV-7, dateTimeIssued: 2024-01-31T09:05:00.000Z"))
        << draft.toStdString();
    EXPECT_TRUE(draft.contains(u"references: [uuid-a, uuid-b]")) << draft.toStdString();
    EXPECT_TRUE(draft.contains(u"lines: [LineDraft(id: l1, ")) << draft.toStdString();
    EXPECT_TRUE(draft.endsWith(u"extraDiscountAmount: 2.5)")) << draft.toStdString();
    EXPECT_TRUE(DeliveryDraft{}.toString().startsWith(u"DeliveryDraft(approach: , packaging: , dateValidity: null"));
}

TEST(InvoiceDraftQueries, SoldCurrencyIsTheFirstLinesInUpperCase)
{
    // Without any line there is no currency to take, and the result is EGP.
    EXPECT_EQ(InvoiceDraft{}.soldCurrency(), u"EGP"_s);
    InvoiceDraft d = fullDraft();
    // A different currency on the second line must have no influence on the result.
    d.lines[1].currencySold = u"EUR"_s;
    EXPECT_EQ(d.soldCurrency(), u"USD"_s);
}

TEST(InvoiceDraftQueries, LineByIdFindsTheFirstExactMatch)
{
    // Both lines now carry the id l1, and they differ in every other respect, so comparing with
    // fullLine() proves that the first one was returned.
    InvoiceDraft d = fullDraft();
    d.lines[1].id = u"l1"_s;
    ASSERT_TRUE(d.lineById(u"l1"));
    EXPECT_EQ(*d.lineById(u"l1"), fullLine());
    // The id is matched with its case, and an id that is not found gives an empty result that
    // callers have to test before using it.
    EXPECT_FALSE(d.lineById(u"L1"));
    EXPECT_FALSE(d.lineById(u"missing"));
}

TEST(InvoiceDraftQueries, EmptinessIgnoresBlanks)
{
    // Spaces, tabs and newlines all count as blank, so this delivery is empty although three of
    // its texts are not.
    DeliveryDraft delivery;
    delivery.approach = u" "_s;
    delivery.packaging = u"\t"_s;
    delivery.terms = u"  \n"_s;
    EXPECT_TRUE(delivery.isEmpty());
    DeliveryDraft weighed = delivery;
    // Presence decides and not the amount: a weight of zero was still filled in, so the delivery
    // is no longer empty.
    weighed.grossWeight = Decimal(0);
    EXPECT_FALSE(weighed.isEmpty());
    DeliveryDraft dated = delivery;
    dated.dateValidity = DateTime::utc(2024, 1, 1);
    EXPECT_FALSE(dated.isEmpty());
    // Each variant starts again from the blank delivery, so a single field is responsible for each
    // result.
    DeliveryDraft origin = delivery;
    origin.countryOfOrigin = u"EG"_s;
    EXPECT_FALSE(origin.isEmpty());

    PaymentDraft payment;
    payment.bankName = u"  "_s;
    EXPECT_TRUE(payment.isEmpty());
    // One non-blank field is enough, while the bank name is still only spaces.
    payment.swiftCode = u"X"_s;
    EXPECT_FALSE(payment.isEmpty());

    AddressDraft address;
    // The branch and the country do not count as content, even with values other than the
    // defaults.
    address.branchId = u"3"_s;
    address.country = u"DE"_s;
    EXPECT_FALSE(address.hasContent());
    // Blanks in a field that does count change nothing; the "2" below is what makes the address
    // count as filled in.
    address.floor = u"  "_s;
    EXPECT_FALSE(address.hasContent());
    address.floor = u"2"_s;
    EXPECT_TRUE(address.hasContent());
}
