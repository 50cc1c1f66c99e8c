/*
 * Checks the JSON that EtaDocumentBuilder makes from a draft, its calculated amounts and an
 * optional list of signatures. Most tests start from baseDraft(), change a few fields, run
 * InvoiceCalculator on the same draft and hand both to build(). The result is then compared byte
 * for byte through EtaJsonWriter, or key by key through the lookup helpers. Key order is part of
 * what is tested, as are the rules for leaving out blank parts. Expected amounts therefore depend
 * on the calculator and the code tables as well as on the builder, so a change in rounding there
 * shows up here. The last test covers the body that wraps several documents.
 */
#include "domain/services/eta_document_builder.h"

#include "core/json/eta_json_writer.h"
#include "domain/services/invoice_calculator.h"

#include "invoice_test_tables.h"

#include <gtest/gtest.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

// The result is optional so that it can be assigned straight to the optional quantity, price and
// rate fields of a draft.
std::optional<Decimal> od(const char *text)
{
    return Decimal::fromString(text);
}

// The calculator and its code tables are built on the first call and shared after that. The static
// lives until the program ends, so the returned reference stays valid.
const InvoiceCalculator &builderCalculator()
{
    static const InvoiceCalculator c(test::invoiceCodeTables());
    return c;
}

// Keys come in the order in which the object yields them, so comparing the list checks order as
// well as presence.
QStringList keysOf(const JsonObject &map)
{
    QStringList keys;
    for (const auto &member : map)
        keys << member.first;
    return keys;
}

// Returns a reference into the given object, which must outlive its use. A missing key or a value
// of another kind throws with the key's name, so the test fails with a clear message and no null
// pointer is followed.
const JsonObject &objectAt(const JsonObject &map, QStringView key)
{
    const JsonValue *value = map.find(key);
    if (!value || !std::holds_alternative<JsonObject>(value->storage()))
        throw std::runtime_error("no object under " + key.toString().toStdString());
    return std::get<JsonObject>(value->storage());
}

// Works like objectAt for arrays. Since a missing key throws, a test that expects size 0 also
// proves that the key is there with an empty list.
const JsonArray &arrayAt(const JsonObject &map, QStringView key)
{
    const JsonValue *value = map.find(key);
    if (!value || !std::holds_alternative<JsonArray>(value->storage()))
        throw std::runtime_error("no array under " + key.toString().toStdString());
    return std::get<JsonArray>(value->storage());
}

const JsonObject &firstLine(const JsonObject &doc)
{
    // at(0) throws when the document has no lines. The reference points into the document, so the
    // caller has to keep that in a variable.
    return std::get<JsonObject>(arrayAt(doc, u"invoiceLines").at(0).storage());
}

TaxDraft tax(const QString &type, const QString &subType, std::optional<Decimal> rate,
             std::optional<Decimal> amount = std::nullopt)
{
    return TaxDraft{type, subType, std::move(rate), std::move(amount)};
}

LineDraft line(const QString &id, const QString &description, const QString &itemCode, const char *quantity,
               const char *unitPrice, QList<TaxDraft> taxes = {})
{
    // Item type, unit and currency keep their defaults, which the expected texts below show as
    // EGS, EA and EGP. Tests that need other values set them afterwards.
    LineDraft l;
    l.id = id;
    l.description = description;
    l.itemCode = itemCode;
    l.quantity = od(quantity);
    l.unitPrice = od(unitPrice);
    l.taxes = std::move(taxes);
    return l;
}

// A draft with both parties but no lines, and a receiver without an address. Its parties are
// written out again in kBaseParties, so a change to the issuer or receiver here must be made there
// too.
InvoiceDraft baseDraft()
{
    InvoiceDraft d;
    d.id = u"draft-1"_s;
    d.documentVersion = u"1.0"_s;
    d.internalId = u"INV-1"_s;
    d.activityCode = u"4620"_s;
    d.dateTimeIssued = DateTime::utc(2024, 1, 31, 9, 5, 0);
    d.issuer.id = u"100200300"_s;
    d.issuer.name = u"Issuer"_s;
    d.issuer.address.branchId = u"0"_s;
    d.issuer.address.governate = u"Cairo"_s;
    d.issuer.address.regionCity = u"Giza"_s;
    d.issuer.address.street = u"S"_s;
    d.issuer.address.buildingNumber = u"1"_s;
    d.receiver.id = u"200300400"_s;
    d.receiver.name = u"Buyer"_s;
    return d;
}

QByteArray encode(const InvoiceDraft &draft, const QList<DocumentSignature> &signatures = {})
{
    // The amounts are calculated from the same draft that is built, so the line ids of the two
    // match.
    return EtaJsonWriter::encode(EtaDocumentBuilder::build(draft, builderCalculator().calculate(draft), signatures));
}

// The opening of a document made from baseDraft(). It ends with a comma, so the text joined to it
// must begin with the next key. The receiver has no address here because each part of it is blank.
constexpr const char *kBaseParties =
    R"({"issuer":{"address":{"branchID":"0","country":"EG","governate":"Cairo","regionCity":"Giza","street":"S",)"
    R"("buildingNumber":"1"},"type":"B","id":"100200300","name":"Issuer"},)"
    R"("receiver":{"type":"B","id":"200300400","name":"Buyer"},)";

} // namespace

TEST(EtaDocumentBuilder, WritesRepresentativeDocumentsByteForByte)
{
    // A local invoice: texts trimmed, a blank receiver address left out, the worked example line.
    InvoiceDraft local = baseDraft();
    local.documentVersion = u"0.9"_s;
    local.internalId = u" INV-1 "_s;
    local.issuer.name = u" Issuer Co "_s;
    // A party's country is written in upper case, so this gives EG. The country of origin in the
    // export case below is written as given.
    local.issuer.address.country = u"eg"_s;
    local.issuer.address.regionCity = u"Nasr City"_s;
    local.issuer.address.floor = u" 3 "_s;
    // Optional address parts that are blank after trimming get no key, so postalCode is missing
    // from the expected text while the floor comes out as 3.
    local.issuer.address.postalCode = u"  "_s;
    local.receiver = PartyDraft{PartyType::person, u""_s, u"Walk-in"_s, AddressDraft{}};
    local.references = {u"ignored on an invoice"_s};
    local.purchaseOrderReference = u" PO-7 "_s;
    // The price is rounded before it is multiplied: 10.123456 becomes 10.12346, times 3 is
    // 30.37038. The 10 percent discount is 3.03704, which leaves 27.33334. VAT of 14 percent is
    // 3.82667, so the total is 31.16001.
    local.lines = {line(u"1"_s, u" Pen "_s, u"EG-100200300-1"_s, "3", "10.123456", {tax(u"T1"_s, u"V009"_s, od("14"))})};
    local.lines[0].discountRate = od("10");

    // A foreign-currency line: the sold amount and the rate as given.
    InvoiceDraft foreign = baseDraft();
    // One unit is 2.5 x 50.123456 = 125.30864 pounds, and two are 250.61728. VAT of 14 percent is
    // 35.08642 and the total 285.7037, written without its trailing zero.
    foreign.lines = {line(u"1"_s, u"Widget"_s, u"6221234567890"_s, "2", "2.5", {tax(u"T1"_s, u"V009"_s, od("14"))})};
    foreign.lines[0].itemType = ItemType::gs1;
    foreign.lines[0].internalCode = u"W-1"_s;
    foreign.lines[0].currencySold = u"usd"_s;
    // The rate is written with its six places, while the pound amounts are rounded to five.
    foreign.lines[0].exchangeRate = od("50.123456");

    // An export invoice: payment, delivery, a plain service date, weights on the line that has them.
    InvoiceDraft exported = baseDraft();
    exported.documentType = DocumentTypeCode::exportInvoice;
    exported.receiver = PartyDraft{PartyType::foreigner, u""_s, u"ACME Inc"_s, AddressDraft{}};
    // Once one of the later parts has text, the address is written with its five basic keys, and
    // governate, street and building number appear as empty texts.
    exported.receiver.address.country = u" us "_s;
    exported.receiver.address.regionCity = u"Boston"_s;
    // Blank members are dropped one by one, so just the bank name and the IBAN remain.
    exported.payment = PaymentDraft{u"Bank"_s, u" "_s, u""_s, u"EG380019000500000000263180002"_s, u""_s, u""_s};
    // The validity date keeps its time and is written in UTC, while the service delivery date
    // below is written as a plain day. The weight 12.500 comes out as 12.5.
    exported.delivery = DeliveryDraft{u"Air"_s, u""_s, DateTime::utc(2024, 2, 15, 23, 30, 0), u""_s, u"eg"_s,
                                      od("12.500"), std::nullopt, u"FOB"_s};
    exported.serviceDeliveryDate = DateTime::local(2024, 2, 1);
    exported.lines = {line(u"1"_s, u"Dates"_s, u"EG-100200300-2"_s, "10", "7"),
                      line(u"2"_s, u"Box"_s, u"EG-100200300-3"_s, "1", "3")};
    exported.lines[0].unitType = u" KGM "_s;
    // The second line has no weight, which shows that the weight keys are decided for each line
    // and not for the whole document.
    exported.lines[0].weightUnitType = u" KGM "_s;
    exported.lines[0].weightQuantity = od("20.50");

    // A credit note: cleaned references, discount amount, value difference, items and extra
    // discount, and a signature last.
    InvoiceDraft credit = baseDraft();
    credit.documentType = DocumentTypeCode::creditNote;
    credit.references = {u" uuid-1 "_s, u""_s, u"  "_s, u"uuid-2"_s};
    credit.lines = {line(u"1"_s, u"Return"_s, u"EG-100200300-1"_s, "1", "100", {tax(u"T1"_s, u"V009"_s, od("14"))})};
    // The net is 100 - 5 = 95. The value difference of 2 enters the VAT base but not the total: 14
    // percent of 97 is 13.58. The line total is 95 + 13.58 - 1 = 107.58, and the extra discount of
    // 0.5 brings the document to 107.08.
    credit.lines[0].discountAmount = od("5");
    credit.lines[0].valueDifference = od("2");
    credit.lines[0].itemsDiscount = od("1");
    credit.extraDiscountAmount = od("0.5");

    // Fixed amounts: T3 enters the VAT base, T6 is a taxable fee; both have rate 0.
    InvoiceDraft fixed = baseDraft();
    // The VAT base is 100 + 5 + 3 = 108, so VAT is 15.12 and the total 123.12. T6 is given a rate
    // of 99, yet its amount of 3 is used and its rate is written as 0. The 3 alone counts as
    // taxable fees.
    fixed.lines = {line(u"1"_s, u"Cigarettes"_s, u"EG-100200300-9"_s, "1", "100",
                        {tax(u"T3"_s, u"Tbl02"_s, std::nullopt, od("5")), tax(u"T6"_s, u"ST02"_s, od("99"), od("3")),
                         tax(u"T1"_s, u"V009"_s, od("14"))})};

    // Each draft is encoded while this table is filled. The expected texts spell out whole
    // documents, so a new or moved key has to be added to each case that writes it.
    const struct
    {
        const char *name;
        QByteArray actual;
        QByteArray expected;
    } cases[] = {
        {"local invoice", encode(local),
         R"({"issuer":{"address":{"branchID":"0","country":"EG","governate":"Cairo","regionCity":"Nasr City",)"
         R"("street":"S","buildingNumber":"1","floor":"3"},"type":"B","id":"100200300","name":"Issuer Co"},)"
         R"("receiver":{"type":"P","name":"Walk-in"},"documentType":"I","documentTypeVersion":"0.9",)"
         R"("dateTimeIssued":"2024-01-31T09:05:00Z","taxpayerActivityCode":"4620","internalID":"INV-1",)"
         R"("purchaseOrderReference":"PO-7","invoiceLines":[{"description":"Pen","itemType":"EGS",)"
         R"("itemCode":"EG-100200300-1","unitType":"EA","quantity":3,"salesTotal":30.37038,"total":31.16001,)"
         R"("valueDifference":0,"totalTaxableFees":0,"netTotal":27.33334,"itemsDiscount":0,)"
         R"("unitValue":{"currencySold":"EGP","amountEGP":10.12346},"discount":{"rate":10,"amount":3.03704},)"
         R"("taxableItems":[{"taxType":"T1","amount":3.82667,"subType":"V009","rate":14}]}],)"
         R"("totalDiscountAmount":3.03704,"totalSalesAmount":30.37038,"netAmount":27.33334,)"
         R"("taxTotals":[{"taxType":"T1","amount":3.82667}],"totalAmount":31.16001,"extraDiscountAmount":0,)"
         R"("totalItemsDiscountAmount":0})"},
        {"foreign currency", encode(foreign),
         QByteArray(kBaseParties)
             + R"("documentType":"I","documentTypeVersion":"1.0","dateTimeIssued":"2024-01-31T09:05:00Z",)"
               R"("taxpayerActivityCode":"4620","internalID":"INV-1","invoiceLines":[{"description":"Widget",)"
               R"("itemType":"GS1","itemCode":"6221234567890","unitType":"EA","quantity":2,"internalCode":"W-1",)"
               R"("salesTotal":250.61728,"total":285.7037,"valueDifference":0,"totalTaxableFees":0,)"
               R"("netTotal":250.61728,"itemsDiscount":0,"unitValue":{"currencySold":"USD","amountEGP":125.30864,)"
               R"("amountSold":2.5,"currencyExchangeRate":50.123456},"discount":{"rate":0,"amount":0},)"
               R"("taxableItems":[{"taxType":"T1","amount":35.08642,"subType":"V009","rate":14}]}],)"
               R"("totalDiscountAmount":0,"totalSalesAmount":250.61728,"netAmount":250.61728,)"
               R"("taxTotals":[{"taxType":"T1","amount":35.08642}],"totalAmount":285.7037,)"
               R"("extraDiscountAmount":0,"totalItemsDiscountAmount":0})"},
        {"export invoice", encode(exported),
         R"({"issuer":{"address":{"branchID":"0","country":"EG","governate":"Cairo","regionCity":"Giza","street":"S",)"
         R"("buildingNumber":"1"},"type":"B","id":"100200300","name":"Issuer"},)"
         R"("receiver":{"address":{"country":"US","governate":"","regionCity":"Boston","street":"",)"
         R"("buildingNumber":""},"type":"F","name":"ACME Inc"},"documentType":"EI","documentTypeVersion":"1.0",)"
         R"("dateTimeIssued":"2024-01-31T09:05:00Z","taxpayerActivityCode":"4620","internalID":"INV-1",)"
         R"("payment":{"bankName":"Bank","bankAccountIBAN":"EG380019000500000000263180002"},)"
         R"("delivery":{"approach":"Air","dateValidity":"2024-02-15T23:30:00Z","countryOfOrigin":"eg",)"
         R"("grossWeight":12.5,"terms":"FOB"},"serviceDeliveryDate":"2024-02-01",)"
         R"("invoiceLines":[{"description":"Dates","itemType":"EGS","itemCode":"EG-100200300-2","unitType":"KGM",)"
         R"("quantity":10,"salesTotal":70,"total":70,"valueDifference":0,"totalTaxableFees":0,"netTotal":70,)"
         R"("itemsDiscount":0,"unitValue":{"currencySold":"EGP","amountEGP":7},"discount":{"rate":0,"amount":0},)"
         R"("taxableItems":[],"weightUnitType":"KGM","weightQuantity":20.5},)"
         R"({"description":"Box","itemType":"EGS","itemCode":"EG-100200300-3","unitType":"EA","quantity":1,)"
         R"("salesTotal":3,"total":3,"valueDifference":0,"totalTaxableFees":0,"netTotal":3,"itemsDiscount":0,)"
         R"("unitValue":{"currencySold":"EGP","amountEGP":3},"discount":{"rate":0,"amount":0},"taxableItems":[]}],)"
         R"("totalDiscountAmount":0,"totalSalesAmount":73,"netAmount":73,"taxTotals":[],"totalAmount":73,)"
         R"("extraDiscountAmount":0,"totalItemsDiscountAmount":0})"},
        {"credit note", encode(credit, {DocumentSignature{u"I"_s, u"MIIB"_s}}),
         QByteArray(kBaseParties)
             + R"("documentType":"C","documentTypeVersion":"1.0","dateTimeIssued":"2024-01-31T09:05:00Z",)"
               R"("taxpayerActivityCode":"4620","internalID":"INV-1","references":["uuid-1","uuid-2"],)"
               R"("invoiceLines":[{"description":"Return","itemType":"EGS","itemCode":"EG-100200300-1",)"
               R"("unitType":"EA","quantity":1,"salesTotal":100,"total":107.58,"valueDifference":2,)"
               R"("totalTaxableFees":0,"netTotal":95,"itemsDiscount":1,)"
               R"("unitValue":{"currencySold":"EGP","amountEGP":100},"discount":{"rate":0,"amount":5},)"
               R"("taxableItems":[{"taxType":"T1","amount":13.58,"subType":"V009","rate":14}]}],)"
               R"("totalDiscountAmount":5,"totalSalesAmount":100,"netAmount":95,)"
               R"("taxTotals":[{"taxType":"T1","amount":13.58}],"totalAmount":107.08,"extraDiscountAmount":0.5,)"
               R"("totalItemsDiscountAmount":1,"signatures":[{"signatureType":"I","value":"MIIB"}]})"},
        {"fixed-amount taxes", encode(fixed),
         QByteArray(kBaseParties)
             + R"("documentType":"I","documentTypeVersion":"1.0","dateTimeIssued":"2024-01-31T09:05:00Z",)"
               R"("taxpayerActivityCode":"4620","internalID":"INV-1","invoiceLines":[{"description":"Cigarettes",)"
               R"("itemType":"EGS","itemCode":"EG-100200300-9","unitType":"EA","quantity":1,"salesTotal":100,)"
               R"("total":123.12,"valueDifference":0,"totalTaxableFees":3,"netTotal":100,"itemsDiscount":0,)"
               R"("unitValue":{"currencySold":"EGP","amountEGP":100},"discount":{"rate":0,"amount":0},)"
               R"("taxableItems":[{"taxType":"T3","amount":5,"subType":"Tbl02","rate":0},)"
               R"({"taxType":"T6","amount":3,"subType":"ST02","rate":0},)"
               R"({"taxType":"T1","amount":15.12,"subType":"V009","rate":14}]}],)"
               R"("totalDiscountAmount":0,"totalSalesAmount":100,"netAmount":100,)"
               R"("taxTotals":[{"taxType":"T3","amount":5},{"taxType":"T6","amount":3},{"taxType":"T1","amount":15.12}],)"
               R"("totalAmount":123.12,"extraDiscountAmount":0,"totalItemsDiscountAmount":0})"},
    };
    // Both sides are turned into std::string so that a mismatch is printed as readable text.
    for (const auto &c : cases)
        EXPECT_EQ(c.actual.toStdString(), c.expected.toStdString()) << c.name;
}

TEST(EtaDocumentBuilder, PutsEveryKeyInTheAuthoritysOrder)
{
    InvoiceDraft full = baseDraft();
    // An export credit note takes references as well as line weights, so one document can show
    // every key in the list below.
    full.documentType = DocumentTypeCode::exportCreditNote;
    full.purchaseOrderReference = u"a"_s;
    full.purchaseOrderDescription = u"b"_s;
    full.salesOrderReference = u"c"_s;
    full.salesOrderDescription = u"d"_s;
    full.proformaInvoiceNumber = u"e"_s;
    full.references = {u"uuid"_s};
    full.payment = PaymentDraft{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s};
    full.delivery = DeliveryDraft{u"1"_s, u"2"_s, DateTime::utc(2024, 1, 1), u"3"_s, u"4"_s, od("1"), od("2"), u"5"_s};
    full.serviceDeliveryDate = DateTime::local(2024, 1, 1);
    full.issuer.address = AddressDraft{u"0"_s, u"EG"_s, u"g"_s, u"r"_s, u"s"_s, u"b"_s,
                                       u"p"_s, u"f"_s, u"rm"_s, u"l"_s, u"ai"_s};
    // Both parties get the same address, branch included, so that the missing branchID in the
    // receiver's output comes from the builder.
    full.receiver.address = full.issuer.address;
    full.lines = {line(u"1"_s, u"x"_s, u"y"_s, "1", "2", {tax(u"T1"_s, u"V009"_s, od("14"))})};
    full.lines[0].internalCode = u"ic"_s;
    // A currency other than EGP is needed here, because amountSold and currencyExchangeRate are
    // left out for Egyptian pounds.
    full.lines[0].currencySold = u"USD"_s;
    full.lines[0].exchangeRate = od("50");
    full.lines[0].weightUnitType = u"KGM"_s;
    full.lines[0].weightQuantity = od("1");
    const JsonObject doc = EtaDocumentBuilder::build(full, builderCalculator().calculate(full), {{u"I"_s, u"v"_s}});

    // The lists are compared whole, so an extra key fails the test just as a missing or moved one
    // does. The signatures come last, after the totals.
    EXPECT_EQ(keysOf(doc),
              (QStringList{u"issuer"_s, u"receiver"_s, u"documentType"_s, u"documentTypeVersion"_s,
                           u"dateTimeIssued"_s, u"taxpayerActivityCode"_s, u"internalID"_s,
                           u"purchaseOrderReference"_s, u"purchaseOrderDescription"_s, u"salesOrderReference"_s,
                           u"salesOrderDescription"_s, u"proformaInvoiceNumber"_s, u"references"_s, u"payment"_s,
                           u"delivery"_s, u"serviceDeliveryDate"_s, u"invoiceLines"_s, u"totalDiscountAmount"_s,
                           u"totalSalesAmount"_s, u"netAmount"_s, u"taxTotals"_s, u"totalAmount"_s,
                           u"extraDiscountAmount"_s, u"totalItemsDiscountAmount"_s, u"signatures"_s}));
    const QStringList addressKeys{u"country"_s,    u"governate"_s, u"regionCity"_s, u"street"_s,
                                  u"buildingNumber"_s, u"postalCode"_s, u"floor"_s,   u"room"_s,
                                  u"landmark"_s,   u"additionalInformation"_s};
    // The issuer's address is the receiver's list with branchID in front, so one list serves both
    // checks.
    EXPECT_EQ(keysOf(objectAt(objectAt(doc, u"issuer"), u"address")), QStringList{u"branchID"_s} + addressKeys);
    EXPECT_EQ(keysOf(objectAt(objectAt(doc, u"receiver"), u"address")), addressKeys);
    EXPECT_EQ(keysOf(objectAt(doc, u"issuer")), (QStringList{u"address"_s, u"type"_s, u"id"_s, u"name"_s}));
    EXPECT_EQ(keysOf(objectAt(doc, u"payment")),
              (QStringList{u"bankName"_s, u"bankAddress"_s, u"bankAccountNo"_s, u"bankAccountIBAN"_s,
                           u"swiftCode"_s, u"terms"_s}));
    EXPECT_EQ(keysOf(objectAt(doc, u"delivery")),
              (QStringList{u"approach"_s, u"packaging"_s, u"dateValidity"_s, u"exportPort"_s, u"countryOfOrigin"_s,
                           u"grossWeight"_s, u"netWeight"_s, u"terms"_s}));

    const JsonObject &l = firstLine(doc);
    EXPECT_EQ(keysOf(l), (QStringList{u"description"_s, u"itemType"_s, u"itemCode"_s, u"unitType"_s,
                                      u"quantity"_s, u"internalCode"_s, u"salesTotal"_s, u"total"_s,
                                      u"valueDifference"_s, u"totalTaxableFees"_s, u"netTotal"_s,
                                      u"itemsDiscount"_s, u"unitValue"_s, u"discount"_s, u"taxableItems"_s,
                                      u"weightUnitType"_s, u"weightQuantity"_s}));
    EXPECT_EQ(keysOf(objectAt(l, u"unitValue")),
              (QStringList{u"currencySold"_s, u"amountEGP"_s, u"amountSold"_s, u"currencyExchangeRate"_s}));
    // Both discount keys are written even though this line has no discount.
    EXPECT_EQ(keysOf(objectAt(l, u"discount")), (QStringList{u"rate"_s, u"amount"_s}));
    EXPECT_EQ(keysOf(std::get<JsonObject>(arrayAt(l, u"taxableItems").at(0).storage())),
              (QStringList{u"taxType"_s, u"amount"_s, u"subType"_s, u"rate"_s}));
}

TEST(EtaDocumentBuilder, LeavesOutWhatIsBlankOrAbsent)
{
    // Builds without signatures and returns the document by value, so a reference taken from a
    // call must be used within the same expression.
    const auto build = [](const InvoiceDraft &draft) {
        return EtaDocumentBuilder::build(draft, builderCalculator().calculate(draft));
    };

    InvoiceDraft nameless = baseDraft();
    nameless.issuer.id = u" "_s;
    nameless.issuer.name = u""_s;
    // The receiver's name is only spaces, so it counts as blank and just the type is left of the
    // party.
    nameless.receiver = PartyDraft{PartyType::business, u""_s, u"  "_s, AddressDraft{}};
    nameless.receiver.address.branchId = u"7"_s; // branch and country alone are no address
    nameless.dateTimeIssued.reset();
    // When each member is blank after trimming, a tab included, the payment object itself is left
    // out and no empty object is written.
    nameless.payment = PaymentDraft{u" "_s, u""_s, u""_s, u""_s, u""_s, u"\t"_s};
    nameless.delivery = DeliveryDraft{};
    nameless.delivery->approach = u"  "_s;
    const JsonObject doc = build(nameless);
    EXPECT_EQ(keysOf(objectAt(doc, u"issuer")), (QStringList{u"address"_s, u"type"_s}));
    EXPECT_EQ(keysOf(objectAt(doc, u"receiver")), QStringList{u"type"_s});
    // The references key is missing here because the draft is an invoice. The others are missing
    // because their values are blank, unset or an empty list.
    for (const auto key : {u"dateTimeIssued", u"payment", u"delivery", u"references", u"signatures",
                           u"serviceDeliveryDate", u"purchaseOrderReference"})
        EXPECT_EQ(doc.find(key), nullptr) << QString::fromUtf16(key).toStdString();
    // Lines and tax totals are different from the keys above: with nothing in them they are still
    // written, as empty arrays.
    EXPECT_EQ(arrayAt(doc, u"invoiceLines").size(), 0u);
    EXPECT_EQ(arrayAt(doc, u"taxTotals").size(), 0u);

    // The issuer's address is written even with every part empty.
    InvoiceDraft emptyIssuer = baseDraft();
    emptyIssuer.issuer.address = AddressDraft{};
    EXPECT_EQ(EtaJsonWriter::encode(objectAt(build(emptyIssuer), u"issuer")),
              QByteArray(R"({"address":{"branchID":"","country":"EG","governate":"","regionCity":"","street":"",)"
                         R"("buildingNumber":""},"type":"B","id":"100200300","name":"Issuer"})"));

    // A landmark alone gives the receiver a full address, without a branch.
    InvoiceDraft landmark = baseDraft();
    landmark.receiver.address.branchId = u"9"_s;
    landmark.receiver.address.landmark = u" Near the mosque "_s;
    EXPECT_EQ(EtaJsonWriter::encode(objectAt(objectAt(build(landmark), u"receiver"), u"address")),
              QByteArray(R"({"country":"EG","governate":"","regionCity":"","street":"","buildingNumber":"",)"
                         R"("landmark":"Near the mosque"})"));

    InvoiceDraft grossOnly = baseDraft();
    grossOnly.delivery = DeliveryDraft{};
    // One weight is enough for the delivery object to be written, even with each text blank. The
    // value 3.0 comes out as 3.
    grossOnly.delivery->grossWeight = od("3.0");
    EXPECT_EQ(EtaJsonWriter::encode(objectAt(build(grossOnly), u"delivery")), QByteArray(R"({"grossWeight":3})"));
}

TEST(EtaDocumentBuilder, ReferencesBelongToNotesOnly)
{
    // For the notes, a list that ends up empty is still written as [], since the key belongs to
    // the type. For the invoice types the key is missing even when the draft has references.
    // Entries keep their order, so b stays before a.
    const struct
    {
        DocumentTypeCode type;
        QStringList references;
        const char *expected; // the encoded list, or null for no key
    } cases[] = {
        {DocumentTypeCode::invoice, {u"a"_s}, nullptr},
        {DocumentTypeCode::importInvoice, {u"a"_s}, nullptr},
        {DocumentTypeCode::exportInvoice, {u"a"_s}, nullptr},
        {DocumentTypeCode::creditNote, {u" "_s, u""_s}, "[]"},
        {DocumentTypeCode::debitNote, {}, "[]"},
        {DocumentTypeCode::exportCreditNote, {u" b "_s, u"a"_s}, R"(["b","a"])"},
        {DocumentTypeCode::exportDebitNote, {u"a"_s}, R"(["a"])"},
    };
    for (const auto &c : cases) {
        InvoiceDraft draft = baseDraft();
        draft.documentType = c.type;
        draft.references = c.references;
        // An empty calculation is enough because the draft has no lines and the test looks at no
        // amounts.
        const JsonObject doc = EtaDocumentBuilder::build(draft, CalculatedInvoice::empty());
        const JsonValue *references = doc.find(u"references");
        SCOPED_TRACE(submitCode(c.type).toStdString());
        if (!c.expected) {
            EXPECT_EQ(references, nullptr);
        } else {
            // Must stop the test on a missing key, because the pointer is followed on the next
            // line.
            ASSERT_NE(references, nullptr);
            EXPECT_EQ(EtaJsonWriter::encode(*references), QByteArray(c.expected));
        }
    }
}

TEST(EtaDocumentBuilder, WeightKeysBelongToExportLinesThatHaveThem)
{
    // Two conditions have to hold together: the type is one of the export types and the line has a
    // weight. A local or import line that carries a weight must not write it.
    const struct
    {
        DocumentTypeCode type;
        bool withWeight;
        bool expectKeys;
    } cases[] = {
        {DocumentTypeCode::exportInvoice, true, true},    {DocumentTypeCode::exportCreditNote, true, true},
        {DocumentTypeCode::exportDebitNote, true, true},  {DocumentTypeCode::exportInvoice, false, false},
        {DocumentTypeCode::invoice, true, false},         {DocumentTypeCode::importInvoice, true, false},
    };
    for (const auto &c : cases) {
        InvoiceDraft draft = baseDraft();
        draft.documentType = c.type;
        draft.lines = {line(u"1"_s, u"x"_s, u"y"_s, "1", "1")};
        if (c.withWeight) {
            // Unit and quantity are set together or not at all, so the cases say nothing about a
            // line with just one of them.
            draft.lines[0].weightUnitType = u"KGM"_s;
            draft.lines[0].weightQuantity = od("1.5");
        }
        const JsonObject doc = EtaDocumentBuilder::build(draft, builderCalculator().calculate(draft));
        const JsonObject &l = firstLine(doc);
        SCOPED_TRACE(submitCode(c.type).toStdString());
        // Both keys are compared with the same flag, so they must appear and disappear together.
        EXPECT_EQ(l.find(u"weightUnitType") != nullptr, c.expectKeys);
        EXPECT_EQ(l.find(u"weightQuantity") != nullptr, c.expectKeys);
    }
}

TEST(EtaDocumentBuilder, CurrencyIsNormalisedOnceForAmountsAndText)
{
    // The unit value keys follow the same currency test as the calculation, so " EGP " is the
    // Egyptian pound in both and its amount in pounds is its price.
    const struct
    {
        QString stored;
        // The price is 4 in each case. Read as pounds it gives amountEGP 4, and read as dollars it
        // gives 4 x 50 = 200 together with the price and the rate.
        const char *unitValue;
    } cases[] = {
        {u"EGP"_s, R"({"currencySold":"EGP","amountEGP":4})"},
        {u"egp"_s, R"({"currencySold":"EGP","amountEGP":4})"},
        {u" EGP "_s, R"({"currencySold":"EGP","amountEGP":4})"},
        {u" usd"_s, R"({"currencySold":"USD","amountEGP":200,"amountSold":4,"currencyExchangeRate":50})"},
    };
    for (const auto &c : cases) {
        InvoiceDraft draft = baseDraft();
        draft.lines = {line(u"1"_s, u"x"_s, u"y"_s, "1", "4")};
        draft.lines[0].currencySold = c.stored;
        // The rate is set for the pound cases too, to show that it neither changes their amount
        // nor adds a key.
        draft.lines[0].exchangeRate = od("50");
        const JsonObject doc = EtaDocumentBuilder::build(draft, builderCalculator().calculate(draft));
        const JsonObject &l = firstLine(doc);
        EXPECT_EQ(EtaJsonWriter::encode(objectAt(l, u"unitValue")), QByteArray(c.unitValue))
            << c.stored.toStdString();
    }
}

TEST(EtaDocumentBuilder, PairsDraftLinesWithTheirCalculatedLinesById)
{
    InvoiceDraft draft = baseDraft();
    // The prices 1, 2 and 3 differ so that an amount put on the wrong line can be recognised by
    // its total.
    draft.lines = {line(u"a"_s, u"first"_s, u"y"_s, "1", "1"), line(u"b"_s, u"second"_s, u"y"_s, "1", "2"),
                   line(u"c"_s, u"third"_s, u"y"_s, "1", "3")};
    CalculatedInvoice calculation = builderCalculator().calculate(draft);
    // Calculated lines in another order, one missing: amounts follow the ids, the unknown line
    // is left out.
    std::swap(calculation.lines[0], calculation.lines[2]);
    // After the swap the calculated order is c, b, a, so index 1 is line b and removing it leaves
    // c and a.
    calculation.lines.removeAt(1);
    const JsonObject doc = EtaDocumentBuilder::build(draft, calculation);
    const JsonArray &lines = arrayAt(doc, u"invoiceLines");
    // Must hold before the two lines are read. The output follows the draft's order, a and then c,
    // although the calculation now lists c first.
    ASSERT_EQ(lines.size(), 2u);
    const auto &first = std::get<JsonObject>(lines[0].storage());
    const auto &second = std::get<JsonObject>(lines[1].storage());
    EXPECT_EQ(*first.find(u"description"), JsonValue(u"first"_s));
    // The first line has id a and a price of 1. Pairing by position would give it the total 3 of
    // line c.
    EXPECT_EQ(*first.find(u"total"), JsonValue(Decimal(1)));
    EXPECT_EQ(*second.find(u"description"), JsonValue(u"third"_s));
    EXPECT_EQ(*second.find(u"total"), JsonValue(Decimal(3)));
}

TEST(EtaDocumentBuilder, EmptySignatureListBuildsTheUnsignedDocument)
{
    InvoiceDraft draft = baseDraft();
    draft.lines = {line(u"1"_s, u"x"_s, u"y"_s, "1", "1")};
    const CalculatedInvoice calculation = builderCalculator().calculate(draft);
    // The signatures argument is left out here, and the checks below compare this result with an
    // explicit empty list and with a repeated call. The underscore is there because unsigned is a
    // C++ keyword.
    const JsonObject unsigned_ = EtaDocumentBuilder::build(draft, calculation);
    EXPECT_EQ(EtaDocumentBuilder::build(draft, calculation, {}), unsigned_);
    EXPECT_EQ(EtaDocumentBuilder::build(draft, calculation), unsigned_); // the same inputs, the same map

    // Two signatures of different types show that the list is written in the order given, with
    // each one as an object of its own.
    const JsonObject signed_ = EtaDocumentBuilder::build(draft, calculation, {{u"I"_s, u"sig"_s}, {u"S"_s, u"x"_s}});
    EXPECT_EQ(keysOf(signed_).last(), u"signatures"_s);
    EXPECT_EQ(EtaJsonWriter::encode(*signed_.find(u"signatures")),
              QByteArray(R"([{"signatureType":"I","value":"sig"},{"signatureType":"S","value":"x"}])"));
}

TEST(EtaDocumentBuilder, SubmissionBodyListsTheDocumentsInOrder)
{
    InvoiceDraft a = baseDraft();
    InvoiceDraft b = baseDraft();
    // The quotes and the Arabic name check that text needing escapes or several bytes survives the
    // wrapping into one body.
    b.internalId = u"INV-\"2\""_s;
    b.receiver.name = u"شركة"_s;
    const JsonObject docA = EtaDocumentBuilder::build(a, CalculatedInvoice::empty());
    const JsonObject docB = EtaDocumentBuilder::build(b, CalculatedInvoice::empty());

    // No documents still gives a valid body with an empty list.
    EXPECT_EQ(EtaDocumentBuilder::encodeSubmission({}), QByteArray(R"({"documents":[]})"));
    const QByteArray body = EtaDocumentBuilder::encodeSubmission({docA, docB});
    // The body must be the plain encoding of an object with the single key documents, so documents
    // that were built earlier go in unchanged and in the order passed.
    EXPECT_EQ(body, EtaJsonWriter::encode(JsonObject{{u"documents"_s, JsonArray{docA, docB}}}));
    EXPECT_TRUE(body.startsWith(R"({"documents":[{"issuer":)"));
}
