/*
 * Checks how DraftFactory makes an editable InvoiceDraft from a profile and settings, from another
 * draft, or from a fetched DocumentContent. The helpers supply code tables, a counting id
 * generator and sample data, so whole drafts can be compared with expected ones. Ids are asked for
 * in a fixed order, the draft first and then its lines, and many expectations rest on that. Some
 * tests pass the result on to InvoiceCalculator and InvoiceValidator, to show that a converted
 * line gives the fetched amount again or asks the user for a missing rate. The last test covers
 * the suggested internal id, which depends on the local calendar day.
 */
#include "domain/services/draft_factory.h"

#include "domain/services/invoice_calculator.h"
#include "domain/services/invoice_validator.h"
#include "invoice_test_tables.h"
#include "support/test_values.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using ravlo::test::dec;

// Ids "id-1", "id-2", ... in the order the factory asks for them.
DraftFactory::IdGenerator countingIds()
{
    // The counter sits behind a shared pointer so that copies of the generator go on counting
    // together. A plain captured int would be copied with the lambda, and two copies could hand
    // out the same id.
    auto next = std::make_shared<int>(0);
    return [next]() -> QString { return u"id-"_s + QString::number(++*next); };
}

// Each call starts a new counter, so a test that calls this once per case sees id-1 for the draft
// and id-2 for its first line every time.
DraftFactory factory()
{
    return DraftFactory(test::invoiceCodeTables(), countingIds());
}

// 23:30 UTC on 31 January is already 1 February in Cairo.
const DateTime kLateEvening = DateTime::utc(2024, 1, 31, 23, 30, 0).toLocal();

AddressDraft branchAddress(const QString &street)
{
    // The branchId is left unset here. The expected drafts take it from the id of the IssuerBranch
    // that holds this address.
    AddressDraft a;
    a.country = u"US"_s; // the issuer's country is always Egypt, whatever the branch says
    a.governate = u"Cairo"_s;
    a.street = street;
    a.buildingNumber = u"7"_s;
    return a;
}

IssuerProfile profileWithBranches(std::optional<QString> defaultBranchId)
{
    IssuerProfile p;
    p.rin = u"123456789"_s;
    p.name = u"Seller Co"_s;
    p.branches = {IssuerBranch{u"A"_s, u"Head office"_s, branchAddress(u"Street A"_s)},
                  IssuerBranch{u"B"_s, u"Warehouse"_s, branchAddress(u"Street B"_s)}};
    // The order matters: with no default activity code set, the tests expect the first one, 4620.
    p.activityCodes = {u"4620"_s, u"4630"_s};
    p.defaultBranchId = std::move(defaultBranchId);
    return p;
}

LineSnapshot usdLine(std::optional<Decimal> amountSold, std::optional<Decimal> rate)
{
    LineSnapshot l;
    l.description = u"Consulting"_s;
    l.itemType = u"EGS"_s;
    l.itemCode = u"EG-123456789-1"_s;
    l.unitType = u"EA"_s;
    l.quantity = Decimal(1);
    l.currencySold = u"USD"_s;
    // The figures agree with each other: 10 USD at a rate of 48 is 480 EGP, and 14 percent of 480
    // is the tax of 67.2. Tests that leave out amountSold or the rate rely on this.
    l.amountEGP = Decimal(480);
    l.amountSold = std::move(amountSold);
    l.currencyExchangeRate = std::move(rate);
    l.taxes = {TaxItemSnapshot{u"T1"_s, u"V009"_s, Decimal(14), dec("67.2")}};
    return l;
}

DocumentContent fetchedDocument()
{
    DocumentContent c;
    // The source is a credit note, so a test that copies it as another type shows that the
    // requested type decides and not this one.
    c.documentType = DocumentTypeCode::creditNote;
    c.taxpayerActivityCode = u"4620"_s;
    // Issuer and receiver share this address, branch included. That way a difference between the
    // converted parties comes from the factory and not from the data.
    AddressSnapshot a;
    a.branchId = u"3"_s;
    a.country = u"EG"_s;
    a.street = u"Tahrir"_s;
    c.issuer = PartySnapshot{PartyType::business, u"123456789"_s, u"Seller Co"_s, a};
    // The receiver has no type on purpose, so that the conversion has to choose its default.
    c.receiver = PartySnapshot{std::nullopt, u"987654321"_s, u"Buyer Co"_s, a};
    c.references = {u"REF-UUID"_s};
    c.purchaseOrderReference = u"PO-1"_s;
    c.salesOrderDescription = u"SO text"_s;
    c.proformaInvoiceNumber = u"PF-9"_s;
    c.payment = PaymentDraft{u"Bank"_s, {}, {}, {}, {}, {}};
    c.delivery = DeliveryDraft{u"Air"_s, {}, std::nullopt, {}, {}, std::nullopt, std::nullopt, {}};
    c.serviceDeliveryDate = u"2024-03-05"_s;
    c.extraDiscountAmount = Decimal(2);
    c.lines = {usdLine(Decimal(10), Decimal(48))};
    return c;
}

} // namespace

TEST(DraftFactory, NewIdIsARandomUuid)
{
    const QString a = DraftFactory::newId();
    const QUuid uuid = QUuid::fromString(a);
    EXPECT_FALSE(uuid.isNull());
    EXPECT_EQ(uuid.version(), QUuid::Random);
    // QUuid::toString adds braces unless told otherwise, and QUuid::fromString accepts both forms,
    // so the parse above would not notice them.
    EXPECT_FALSE(a.startsWith(u'{'));
    EXPECT_NE(a, DraftFactory::newId());
}

TEST(DraftFactory, BlankDraftTakesProfileAndSettings)
{
    const InvoiceDraft d = factory().blank(kLateEvening, profileWithBranches(u"B"_s), AppSettings::defaults(),
                                           DocumentTypeCode::invoice, u"INV-7"_s);

    // The whole draft is compared, so a field not set here must have its default value in the
    // result as well. Filling one more field in blank() makes this test fail until it is added
    // here.
    InvoiceDraft expected;
    expected.id = u"id-1"_s;
    expected.documentType = DocumentTypeCode::invoice;
    expected.documentVersion = u"0.9"_s;
    expected.internalId = u"INV-7"_s;
    expected.dateTimeIssued = DateTime::utc(2024, 1, 31, 23, 30, 0);
    expected.activityCode = u"4620"_s;
    expected.issuer = PartyDraft{PartyType::business, u"123456789"_s, u"Seller Co"_s, branchAddress(u"Street B"_s)};
    // The branch address carries neither of these values: its branchId is unset and its country is
    // US. The factory must write both.
    expected.issuer.address.branchId = u"B"_s;
    expected.issuer.address.country = u"EG"_s;
    expected.receiver = PartyDraft{PartyType::business, {}, {}, AddressDraft{}};
    LineDraft line;
    // The second id goes to the line, because the draft took the first one.
    line.id = u"id-2"_s;
    line.unitType = u"EA"_s;
    line.quantity = Decimal(1);
    line.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
    expected.lines = {line};
    EXPECT_EQ(d, expected);
    // The time was passed in as local time, so this shows that the draft holds it converted to
    // UTC.
    EXPECT_TRUE(d.dateTimeIssued->isUtc());
}

TEST(DraftFactory, BlankDraftChoosesBranchActivityAndReceiverByProfileAndType)
{
    struct Case
    {
        const char *name;
        IssuerProfile profile;
        DocumentTypeCode type;
        QString branchId;
        QString street;
        QString activity;
        PartyType receiverType;
        QString receiverCountry;
    };
    // With neither branches nor activity codes, the draft must still be built, with those fields
    // left empty.
    IssuerProfile bare;
    bare.rin = u"1"_s;
    IssuerProfile withDefaultActivity = profileWithBranches(u"B"_s);
    withDefaultActivity.defaultActivityCode = u"4630"_s;
    // An unknown default branch falls back to the first branch instead of leaving the address
    // empty. The receiver's country is left empty for the two export types and is EG for the
    // others, import included.
    const Case cases[] = {
        {"default branch B", profileWithBranches(u"B"_s), DocumentTypeCode::invoice, u"B"_s, u"Street B"_s,
         u"4620"_s, PartyType::business, u"EG"_s},
        {"unknown default branch gives the first", profileWithBranches(u"Z"_s), DocumentTypeCode::creditNote,
         u"A"_s, u"Street A"_s, u"4620"_s, PartyType::business, u"EG"_s},
        {"no branches, no activities", bare, DocumentTypeCode::invoice, {}, {}, {}, PartyType::business, u"EG"_s},
        {"default activity wins", withDefaultActivity, DocumentTypeCode::invoice, u"B"_s, u"Street B"_s, u"4630"_s,
         PartyType::business, u"EG"_s},
        {"export receiver is foreign", bare, DocumentTypeCode::exportInvoice, {}, {}, {}, PartyType::foreigner, {}},
        {"export note receiver is foreign", bare, DocumentTypeCode::exportDebitNote, {}, {}, {}, PartyType::foreigner,
         {}},
        {"import receiver is a business", bare, DocumentTypeCode::importInvoice, {}, {}, {}, PartyType::business,
         u"EG"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The internal id argument is left out here, and the last check of the loop expects it to
        // be empty.
        const InvoiceDraft d = factory().blank(kLateEvening, c.profile, AppSettings::defaults(), c.type);
        EXPECT_EQ(d.issuer.address.branchId, c.branchId);
        EXPECT_EQ(d.issuer.address.street, c.street);
        EXPECT_EQ(d.issuer.address.country, u"EG"_s);
        EXPECT_EQ(d.activityCode, c.activity);
        EXPECT_EQ(d.receiver.type, c.receiverType);
        EXPECT_EQ(d.receiver.address.country, c.receiverCountry);
        EXPECT_TRUE(d.internalId.isEmpty());
    }
}

TEST(DraftFactory, KeepsTheRequestedVersionOnlyWhenTheTypeOffersIt)
{
    struct Case
    {
        QString requested;
        DocumentTypeCode type;
        QString version;
    };
    // In these code tables the invoice type offers 0.9 but the export and import types do not, so
    // they get 1.0. An unknown version such as 2.0 and an empty text also end at 1.0.
    const Case cases[] = {
        {u"0.9"_s, DocumentTypeCode::invoice, u"0.9"_s},
        {u"0.9"_s, DocumentTypeCode::exportInvoice, u"1.0"_s},
        {u"0.9"_s, DocumentTypeCode::importInvoice, u"1.0"_s},
        {u"1.0"_s, DocumentTypeCode::creditNote, u"1.0"_s},
        {u"2.0"_s, DocumentTypeCode::debitNote, u"1.0"_s},
        {u""_s, DocumentTypeCode::invoice, u"1.0"_s},
    };
    const DraftFactory f = factory();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested.toStdString() + " " + std::to_string(int(c.type)));
        AppSettings settings;
        settings.defaultDocumentVersion = c.requested;
        // The same expected version is checked for all three ways of making a draft that take a
        // version, so the rule cannot drift apart between them.
        EXPECT_EQ(f.blank(kLateEvening, {}, settings, c.type).documentVersion, c.version);
        EXPECT_EQ(f.copyOfDocument(fetchedDocument(), kLateEvening, c.type, c.requested).documentVersion, c.version);
        EXPECT_EQ(f.noteFrom(c.type, kLateEvening, fetchedDocument(), u"U"_s, c.requested).documentVersion,
                  c.version);
    }
}

TEST(DraftFactory, BlankLineFollowsTheSettings)
{
    // The values differ from the defaults seen in the blank draft test, so a default built into
    // the factory would show up here.
    AppSettings settings;
    settings.defaultUnitType = u"KGM"_s;
    settings.defaultTaxType = u"T2"_s;
    settings.defaultTaxSubtype = u"Tbl01"_s;
    settings.defaultTaxRate = Decimal(5);
    const LineDraft line = factory().blankLine(settings);
    EXPECT_EQ(line.id, u"id-1"_s);
    EXPECT_EQ(line.unitType, u"KGM"_s);
    // The settings in this test name no currency, and a new line starts in Egyptian pounds.
    EXPECT_EQ(line.currencySold, u"EGP"_s);
    EXPECT_EQ(line.taxes, (QList<TaxDraft>{TaxDraft{u"T2"_s, u"Tbl01"_s, Decimal(5), std::nullopt}}));
    // These are optionals, so the test asks whether a value is present. A price or a rate of zero
    // would fail it just as any other number would.
    EXPECT_FALSE(line.unitPrice || line.exchangeRate || line.discountRate || line.discountAmount);
}

TEST(DraftFactory, CopyOfGivesNewIdsAndKeepsEverythingElse)
{
    InvoiceDraft source = factory().blank(kLateEvening, profileWithBranches(u"A"_s), AppSettings::defaults(),
                                          DocumentTypeCode::exportInvoice, u"EX-1"_s);
    source.id = u"old"_s;
    source.documentVersion = u"0.9"_s; // no longer offered for exports, and kept all the same
    source.references = {u"R1"_s};
    source.extraDiscountAmount = Decimal(3);
    // The second line starts as a copy of the first. It then gets its own id and price, so that
    // mixed-up lines would be noticed.
    source.lines.append(source.lines[0]);
    source.lines[0].id = u"old-1"_s;
    source.lines[1].id = u"old-2"_s;
    source.lines[1].unitPrice = Decimal(9);

    const DateTime now = DateTime::utc(2024, 6, 1, 8, 0, 0).toLocal();
    const InvoiceDraft copy = factory().copyOf(source, now);

    // Starting from the source means that each field not changed below must survive the copy.
    // Besides the ids, only the internal id is emptied and the issue time replaced.
    InvoiceDraft expected = source;
    expected.id = u"id-1"_s;
    expected.internalId = QString();
    expected.dateTimeIssued = now.toUtc();
    // Line ids are handed out in line order after the draft's own id, which gives id-1, then id-2
    // and id-3.
    expected.lines[0].id = u"id-2"_s;
    expected.lines[1].id = u"id-3"_s;
    EXPECT_EQ(copy, expected);
}

TEST(DraftFactory, CopyOfDocumentKeepsReferencesOnlyForNotes)
{
    struct Case
    {
        DocumentTypeCode type;
        bool keepsReferences;
    };
    const Case cases[] = {
        {DocumentTypeCode::invoice, false},         {DocumentTypeCode::creditNote, true},
        {DocumentTypeCode::debitNote, true},        {DocumentTypeCode::exportInvoice, false},
        {DocumentTypeCode::exportCreditNote, true}, {DocumentTypeCode::exportDebitNote, true},
        {DocumentTypeCode::importInvoice, false},
    };
    for (const Case &c : cases) {
        // The fetched document is a credit note with a reference in each case, so the kept or
        // dropped list follows from the type passed in.
        const InvoiceDraft d = factory().copyOfDocument(fetchedDocument(), kLateEvening, c.type, u"1.0"_s);
        EXPECT_EQ(d.references, c.keepsReferences ? QStringList{u"REF-UUID"_s} : QStringList{}) << int(c.type);
    }
}

TEST(DraftFactory, CopyOfDocumentTakesTheDocumentsData)
{
    const InvoiceDraft d = factory().copyOfDocument(fetchedDocument(), kLateEvening, DocumentTypeCode::invoice,
                                                    u"0.9"_s);
    EXPECT_EQ(d.id, u"id-1"_s);
    EXPECT_EQ(d.lines.size(), 1);
    // ASSERT was not used for the size above, so this access relies on the fetched document having
    // its one line.
    EXPECT_EQ(d.lines[0].id, u"id-2"_s);
    EXPECT_EQ(d.documentVersion, u"0.9"_s);
    EXPECT_EQ(d.dateTimeIssued, kLateEvening.toUtc());
    EXPECT_TRUE(d.internalId.isEmpty());
    EXPECT_EQ(d.activityCode, u"4620"_s);
    EXPECT_EQ(d.issuer.address.branchId, u"3"_s);
    // A receiver without a type becomes a person, while an issuer without one becomes a business.
    EXPECT_EQ(d.receiver.type, PartyType::person);
    // A branch belongs to the issuer alone: the same snapshot address gives the issuer branch 3
    // and the receiver none.
    EXPECT_EQ(d.receiver.address.branchId, QString());
    EXPECT_EQ(d.receiver.address.street, u"Tahrir"_s);
    EXPECT_EQ(d.purchaseOrderReference, u"PO-1"_s);
    EXPECT_EQ(d.purchaseOrderDescription, QString());
    EXPECT_EQ(d.salesOrderDescription, u"SO text"_s);
    EXPECT_EQ(d.proformaInvoiceNumber, u"PF-9"_s);
    EXPECT_EQ(d.payment, fetchedDocument().payment);
    EXPECT_EQ(d.delivery, fetchedDocument().delivery);
    // This has to stop the test when the date is missing, since the next check is about its value.
    ASSERT_TRUE(d.serviceDeliveryDate);
    // The text 2024-03-05 becomes midnight local time, so the calendar day stays the one in the
    // document.
    EXPECT_EQ(d.serviceDeliveryDate, DateTime::local(2024, 3, 5));
    EXPECT_EQ(d.extraDiscountAmount, Decimal(2));
}

TEST(DraftFactory, CopyOfDocumentDropsZeroDiscountAndUnreadableDates)
{
    struct Case
    {
        const char *name;
        std::optional<Decimal> extraDiscount;
        std::optional<QString> serviceDate;
        std::optional<Decimal> expectedDiscount;
        std::optional<DateTime> expectedDate;
    };
    // A discount of zero is stored as no discount. The date text is trimmed and its day is taken
    // as written: 23:00 UTC on 5 March is already 6 March in Cairo, yet the draft keeps 5 March.
    const Case cases[] = {
        {"zero discount, no date", Decimal(0), std::nullopt, std::nullopt, std::nullopt},
        {"no discount, unreadable date", std::nullopt, u"soon"_s, std::nullopt, std::nullopt},
        {"date-time text keeps its date", dec("0.5"), u" 2024-03-05T23:00:00Z "_s, dec("0.5"),
         DateTime::local(2024, 3, 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentContent content = fetchedDocument();
        content.extraDiscountAmount = c.extraDiscount;
        content.serviceDeliveryDate = c.serviceDate;
        const InvoiceDraft d = factory().copyOfDocument(content, kLateEvening, DocumentTypeCode::invoice, u"0.9"_s);
        EXPECT_EQ(d.extraDiscountAmount, c.expectedDiscount);
        EXPECT_EQ(d.serviceDeliveryDate, c.expectedDate);
    }
}

TEST(DraftFactory, ConvertsPartiesWithDefaults)
{
    struct Case
    {
        const char *name;
        PartySnapshot snapshot;
        bool isIssuer;
        PartyDraft expected;
    };
    AddressSnapshot foreign;
    foreign.branchId = u"9"_s;
    foreign.country = u"FR"_s;
    foreign.regionCity = u"Paris"_s;
    // The draft address expected for a receiver, without the branch. The issuer's version below is
    // the same address with branch 9 added.
    AddressDraft foreignDraft;
    foreignDraft.country = u"FR"_s;
    foreignDraft.regionCity = u"Paris"_s;
    AddressDraft issuerDraft = foreignDraft;
    issuerDraft.branchId = u"9"_s;
    // The missing type is filled in by role, business for an issuer and person for a receiver. A
    // type that is present is kept, and a missing country gives the same address as a default
    // AddressDraft.
    const Case cases[] = {
        {"empty issuer", PartySnapshot{}, true, PartyDraft{PartyType::business, {}, {}, AddressDraft{}}},
        {"empty receiver", PartySnapshot{}, false, PartyDraft{PartyType::person, {}, {}, AddressDraft{}}},
        {"receiver loses its branch", PartySnapshot{PartyType::foreigner, u"F1"_s, u"SA"_s, foreign}, false,
         PartyDraft{PartyType::foreigner, u"F1"_s, u"SA"_s, foreignDraft}},
        {"issuer keeps its branch", PartySnapshot{std::nullopt, u"1"_s, std::nullopt, foreign}, true,
         PartyDraft{PartyType::business, u"1"_s, {}, issuerDraft}},
        {"address without country is Egyptian", PartySnapshot{PartyType::person, {}, {}, AddressSnapshot{}}, false,
         PartyDraft{PartyType::person, {}, {}, AddressDraft{}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rest of the content stays empty, which also shows that a document without lines or
        // dates can be converted. The conditional below picks the member to assign to.
        DocumentContent content;
        (c.isIssuer ? content.issuer : content.receiver) = c.snapshot;
        const InvoiceDraft d = factory().copyOfDocument(content, kLateEvening, DocumentTypeCode::invoice, u"0.9"_s);
        EXPECT_EQ(c.isIssuer ? d.issuer : d.receiver, c.expected);
    }
}

TEST(DraftFactory, ConvertsFetchedLinesSoThatTheyCalculateToTheSameAmount)
{
    struct Case
    {
        const char *name;
        LineSnapshot snapshot;
        std::optional<Decimal> unitPrice;
        std::optional<Decimal> exchangeRate;
        std::optional<Decimal> amountEGP; // recalculated; none when the rate is left to the user
    };
    // The rate of 48 is left on the Egyptian line to show that the conversion ignores it and takes
    // the 480 pounds as the price.
    LineSnapshot egp = usdLine(std::nullopt, Decimal(48));
    egp.currencySold = u"EGP"_s;
    LineSnapshot lowerCase = usdLine(std::nullopt, Decimal(48));
    lowerCase.currencySold = u" usd"_s;
    // 200 divided by 3 is rounded to 66.66667, and 66.66667 times 3 is 200.00001. The small
    // difference from 200 is the accepted cost of a price with five places.
    LineSnapshot thirds = usdLine(std::nullopt, Decimal(3));
    thirds.amountEGP = Decimal(200);
    // Without an amount sold, the price is the pound amount divided by the rate: 480 / 48 = 10.
    // With no rate or a rate of zero there is nothing to divide by, so the price is 480 and the
    // rate stays empty.
    const Case cases[] = {
        {"amount sold and rate", usdLine(Decimal(10), Decimal(48)), Decimal(10), Decimal(48), Decimal(480)},
        {"rate without amount sold", usdLine(std::nullopt, Decimal(48)), Decimal(10), Decimal(48), Decimal(480)},
        {"no rate", usdLine(std::nullopt, std::nullopt), Decimal(480), std::nullopt, std::nullopt},
        {"rate of zero", usdLine(std::nullopt, Decimal(0)), Decimal(480), std::nullopt, std::nullopt},
        {"quotient rounded to 5 places", thirds, dec("66.66667"), Decimal(3), dec("200.00001")},
        {"currency read trimmed and in any case", lowerCase, Decimal(10), Decimal(48), Decimal(480)},
        {"Egyptian line ignores a rate", egp, Decimal(480), std::nullopt, Decimal(480)},
    };
    const InvoiceCalculator calculator(test::invoiceCodeTables());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentContent content;
        content.lines = {c.snapshot};
        const InvoiceDraft d = factory().copyOfDocument(content, kLateEvening, DocumentTypeCode::invoice, u"0.9"_s);
        ASSERT_EQ(d.lines.size(), 1);
        const LineDraft &line = d.lines[0];
        // The currency text is copied as fetched, spaces and letter case included. Trimming is
        // done where the currency is compared, so " usd" still divides by its rate.
        EXPECT_EQ(line.currencySold, c.snapshot.currencySold);
        EXPECT_EQ(line.unitPrice, c.unitPrice);
        EXPECT_EQ(line.exchangeRate, c.exchangeRate);
        if (c.amountEGP) {
            EXPECT_EQ(calculator.calculateLine(line).amountEGP, *c.amountEGP);
        } else {
            // The line is still in USD but has no rate, so the calculated amount is not compared.
            // Instead the validator must report the rate as required, under the id of the line.
            ValidationContext context{.codeTables = test::invoiceCodeTables(), .now = kLateEvening};
            const QList<ValidationIssue> issues = InvoiceValidator::validate(d, calculator.calculate(d), context);
            const ValidationIssue asked{u"lines.id-2.exchangeRate"_s, IssueCode::required, IssueSeverity::error, {}};
            // The draft is almost empty and may raise other issues too, so the test looks for this
            // one and does not compare the list.
            EXPECT_TRUE(issues.contains(asked));
        }
    }
}

TEST(DraftFactory, ConvertsLineFieldsDiscountsAndTaxes)
{
    LineSnapshot s = usdLine(Decimal(10), Decimal(48));
    // The item type is read in any letter case, and an unknown text such as the one in the second
    // line becomes egs.
    s.itemType = u"gs1"_s;
    s.internalCode = u"SKU-1"_s;
    // A rate of zero counts as no rate, so the amount of 5 is kept. In the second line the rate is
    // 10, and there the rate is kept and the amount dropped.
    s.discountRate = Decimal(0);
    s.discountAmount = Decimal(5);
    s.itemsDiscount = Decimal(1);
    s.valueDifference = Decimal(2);
    s.weightUnitType = u"KGM"_s;
    s.weightQuantity = Decimal(3);
    // A draft tax ends up with either a rate or an amount. Here the rows with a rate above zero
    // keep it and lose the fetched amount, even for the unknown type X9, and the rows with rate 0
    // keep their amount.
    s.taxes = {TaxItemSnapshot{u"T1"_s, u"V009"_s, Decimal(14), dec("1.4")},
               TaxItemSnapshot{u"T1"_s, u"V900"_s, Decimal(0), Decimal(7)},
               TaxItemSnapshot{u"T3"_s, u"Tbl02"_s, Decimal(0), Decimal(4)},
               TaxItemSnapshot{u"T7"_s, u"Ent01"_s, Decimal(10), Decimal(1)},
               TaxItemSnapshot{u"X9"_s, u"?"_s, Decimal(2), Decimal(8)}};
    LineSnapshot rated = s;
    rated.itemType = u"bogus"_s;
    rated.discountRate = Decimal(10);

    DocumentContent content;
    content.lines = {s, rated};
    const InvoiceDraft d = factory().copyOfDocument(content, kLateEvening, DocumentTypeCode::invoice, u"0.9"_s);
    ASSERT_EQ(d.lines.size(), 2);
    const LineDraft &line = d.lines[0];
    EXPECT_EQ(line.itemType, ItemType::gs1);
    EXPECT_EQ(line.internalCode, u"SKU-1"_s);
    EXPECT_EQ(line.discountRate, std::nullopt);
    EXPECT_EQ(line.discountAmount, Decimal(5));
    EXPECT_EQ(line.itemsDiscount, Decimal(1));
    EXPECT_EQ(line.valueDifference, Decimal(2));
    EXPECT_EQ(line.weightUnitType, u"KGM"_s);
    EXPECT_EQ(line.weightQuantity, Decimal(3));
    EXPECT_EQ(line.taxes, (QList<TaxDraft>{TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt},
                                           TaxDraft{u"T1"_s, u"V900"_s, std::nullopt, Decimal(7)},
                                           TaxDraft{u"T3"_s, u"Tbl02"_s, std::nullopt, Decimal(4)},
                                           TaxDraft{u"T7"_s, u"Ent01"_s, Decimal(10), std::nullopt},
                                           TaxDraft{u"X9"_s, u"?"_s, Decimal(2), std::nullopt}}));

    EXPECT_EQ(d.lines[1].itemType, ItemType::egs);
    EXPECT_EQ(d.lines[1].discountRate, Decimal(10));
    EXPECT_EQ(d.lines[1].discountAmount, std::nullopt);
}

TEST(DraftFactory, NoteRefersToTheDocumentAndLeavesOrderFieldsOut)
{
    const InvoiceDraft note = factory().noteFrom(DocumentTypeCode::debitNote, kLateEvening, fetchedDocument(),
                                                 u"DOC-UUID"_s, u"1.0"_s);
    const InvoiceDraft copy = factory().copyOfDocument(fetchedDocument(), kLateEvening, DocumentTypeCode::debitNote,
                                                       u"1.0"_s);
    // A note is a copy of the document with a few differences, so the test starts from such a
    // copy. Each call to factory() counts from id-1, which makes the ids of the two drafts equal.
    InvoiceDraft expected = copy;
    // The reference of the fetched document, REF-UUID, is replaced and not added to: a note points
    // at the document it was made from.
    expected.references = {u"DOC-UUID"_s};
    // The purchase order description and the sales order reference are not cleared here because
    // the fetched document has none.
    expected.purchaseOrderReference.clear();
    expected.salesOrderDescription.clear();
    expected.proformaInvoiceNumber.clear();
    expected.payment.reset();
    expected.delivery.reset();
    expected.serviceDeliveryDate.reset();
    expected.extraDiscountAmount.reset();
    EXPECT_EQ(note, expected);
    EXPECT_EQ(note.documentType, DocumentTypeCode::debitNote);
}

TEST(DraftFactory, SuggestsTheFirstFreeInternalIdOfTheLocalDay)
{
    // Builds the ids from one number to another, both included. The width of 3 is a minimum, so 7
    // gives 007 and 1000 stays 1000.
    const auto ids = [](int from, int to) {
        QSet<QString> used;
        for (int n = from; n <= to; ++n)
            used.insert(u"INV-20240201-%1"_s.arg(n, 3, 10, QChar(u'0')));
        return used;
    };
    struct Case
    {
        const char *name;
        DateTime now;
        QSet<QString> used;
        QString expected;
    };
    // The lowest unused number wins, so a gap is filled first. When 1 to 9999 are used up, the
    // number gives way to the first eight characters of a generated id: abcdef12-3456 gives
    // abcdef12.
    const Case cases[] = {
        {"none used", kLateEvening, {}, u"INV-20240201-001"_s},
        {"two used", kLateEvening, ids(1, 2), u"INV-20240201-003"_s},
        {"a gap is filled", kLateEvening, ids(1, 2) - QSet<QString>{u"INV-20240201-001"_s}, u"INV-20240201-001"_s},
        {"the local date, not UTC's", kLateEvening.toUtc(), ids(1, 2), u"INV-20240201-003"_s},
        {"beyond three digits", kLateEvening, ids(1, 1000), u"INV-20240201-1001"_s},
        {"all taken", kLateEvening, ids(1, 9999), u"INV-20240201-abcdef12"_s},
        {"other days do not count", DateTime::local(2024, 1, 31, 9), ids(1, 2), u"INV-20240131-001"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DraftFactory::suggestInternalId(c.now, u"INV-"_s, c.used, [] { return u"abcdef12-3456"_s; }),
                  c.expected);
    }
    // Without a generator argument the default one is used. The prefix is taken as given, its
    // hyphen included.
    EXPECT_EQ(DraftFactory::suggestInternalId(kLateEvening, u"CN-"_s, {}), u"CN-20240201-001"_s);
    // The default id is random, so its length is checked instead: 4 for the prefix, 8 for the
    // date, 1 for the hyphen and 8 characters of the id make 21.
    EXPECT_EQ(DraftFactory::suggestInternalId(kLateEvening, u"INV-"_s, ids(1, 9999)).size(), 4 + 8 + 1 + 8);
}
