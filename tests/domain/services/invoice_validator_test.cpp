/*
 * Tests the invoice validator by comparing the full, ordered list of issues it returns, written as
 * texts, with the list a case expects. Most tests are tables: a case starts from a draft without
 * issues, changes a few fields, and runInvoiceCases then derives a calculation and a context, lets
 * the case adjust both, and validates. The date and receiver tests call the validator directly,
 * since they need their own clock or the receiver entry point. The code tables are parsed once and
 * shared, while drafts, calculations and contexts are made anew, so cases do not affect one
 * another.
 */
#include "domain/services/invoice_validator.h"

#include "core/json/strict_json.h"
#include "support/scoped_time_zone.h"
#include "support/test_values.h"

#include <optional>

#include <QMetaType>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

using ravlo::test::dec;

// T1 and T4 are charged by rate, T3 as a fixed amount; T2 leaves it to its subtypes (Tbl02 fixed).
const char *kInvoiceTaxTypes = R"json([
  {"kind":"taxType","code":"T1","descEn":"VAT","group":"vat","calculation":"percentage"},
  {"kind":"taxType","code":"T2","descEn":"Table (rate)","group":"tableTax","calculation":"bySubtype"},
  {"kind":"taxType","code":"T3","descEn":"Table (amount)","group":"tableTax","calculation":"fixedAmount"},
  {"kind":"taxType","code":"T4","descEn":"Withholding","group":"withholding","calculation":"percentage"},
  {"code":"V009","parentTaxType":"T1","descEn":"General"},
  {"code":"Tbl01","parentTaxType":"T2","descEn":"Table rate"},
  {"code":"Tbl02","parentTaxType":"T2","descEn":"Table amount","calculation":"fixedAmount"},
  {"code":"Tbl03","parentTaxType":"T3","descEn":"Table amount","calculation":"fixedAmount"},
  {"code":"W001","parentTaxType":"T4","descEn":"Contracting"}
])json";
// EA is a unit here but is missing from the weight units below, which lets the export tests use it
// as a weight unit that must be refused. KGM stands in both tables.
const char *kInvoiceUnits = R"json([{"code":"EA","descEn":"each"},{"code":"KGM","descEn":"Kilogram"}])json";
const char *kInvoiceActivities = R"json([{"code":"4620","descEn":"Wholesale"}])json";
// EG and FR are enough for a domestic and a foreign party; a test that needs an unknown country
// uses a code outside this list, such as xx.
const char *kInvoiceCountries = R"json([{"code":"EG","descEn":"Egypt"},{"code":"FR","descEn":"France"}])json";
// USD serves as the known foreign currency. XYZ is left out on purpose of the currency tests,
// which expect it to be unknown.
const char *kInvoiceCurrencies =
    R"json([{"code":"EGP","descEn":"Egyptian Pound"},{"code":"USD","descEn":"US Dollar"}])json";
const char *kInvoiceWeights = R"json([{"code":"KGM","descEn":"Kilogram"}])json";

// Parsed on the first call and then shared by the tests below, which get a const reference and so
// cannot change the tables for one another. Limits and thresholds that a case wants to vary belong
// to the context instead.
const CodeTables &invoiceTables()
{
    // The arguments are told apart by position alone, so their order must stay: tax types, units,
    // activities, countries, currencies, weight units, and last an empty object.
    static const CodeTables t = CodeTables::fromJson(
        OrderedJson::parse(kInvoiceTaxTypes), OrderedJson::parse(kInvoiceUnits), OrderedJson::parse(kInvoiceActivities),
        OrderedJson::parse(kInvoiceCountries), OrderedJson::parse(kInvoiceCurrencies), OrderedJson::parse(kInvoiceWeights),
        OrderedJson::object());
    return t;
}

// Nine ASCII digits, the form the validator accepts for a business. It also serves as a receiver
// id to provoke sameAsIssuer, so other receivers must use a different number.
const QString kIssuerRin = u"123456789"_s;
// Accepted as a reference once blanks around it are trimmed. The debit note case makes a bad one
// by swapping the last letter for a hyphen, so the length stays 26 and just the character is
// wrong.
const QString kReference = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s; // 26 letters

// Fills what the validator demands of a business address: governate, region or city, street and
// building number, plus the branch id that is required of the issuer. Postal code and additional
// information stay empty, which is accepted.
AddressDraft fullAddress(const QString &country)
{
    AddressDraft a;
    a.branchId = u"0"_s;
    a.country = country;
    a.governate = u"Cairo"_s;
    a.regionCity = u"Nasr City"_s;
    a.street = u"Abbas El Akkad"_s;
    a.buildingNumber = u"12"_s;
    return a;
}

// An address with one part filled counts as started, so the validator asks for the other three
// required parts: governate, region or city, and building number.
AddressDraft addressWithStreet(const QString &street)
{
    AddressDraft a;
    a.street = street;
    return a;
}

// A line that passes the checks of an ordinary invoice. The currency stays at its default, which
// the currency tests rely on being EGP, and the discounts and weights stay unset. The id matters:
// it appears in issue paths and links the line to its calculated line.
LineDraft validInvoiceLine(const QString &id)
{
    LineDraft line;
    line.id = id;
    line.description = u"Widget"_s;
    line.itemType = ItemType::egs;
    line.itemCode = u"EG-123456789-100"_s;
    line.unitType = u"EA"_s;
    // Quantity 1 at price 100 with a 14 percent tax gives 100 of sales and 114 in total, the same
    // figures that calculationOf writes down without computing them.
    line.quantity = Decimal(1);
    line.unitPrice = Decimal(100);
    // The third value is the rate and the fourth the fixed amount. T1 is charged by rate, so the
    // amount can stay empty.
    line.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
    return line;
}

// Fixed "now" of every run: 12:00 in Cairo, 10:00 UTC.
const DateTime kInvoiceNow = DateTime::utc(2024, 1, 31, 10, 0, 0);

// An invoice with no issue at all.
InvoiceDraft validInvoice()
{
    // Document type and version keep their defaults, a combination that needs no signer,
    // references or service delivery date. Setting them here would change the starting point of
    // most cases.
    InvoiceDraft d;
    d.id = u"draft-1"_s;
    d.internalId = u"INV-1"_s;
    d.dateTimeIssued = kInvoiceNow;
    d.activityCode = u"4620"_s;
    d.issuer = PartyDraft{PartyType::business, kIssuerRin, u"Seller Co"_s, fullAddress(u"EG"_s)};
    // The receiver's number must differ from kIssuerRin; with the same one, each case built on
    // this draft would also report sameAsIssuer.
    d.receiver = PartyDraft{PartyType::business, u"987654321"_s, u"Buyer Co"_s, fullAddress(u"EG"_s)};
    d.lines = {validInvoiceLine(u"L1"_s)};
    return d;
}

// An export invoice with no issue when a signer is available.
InvoiceDraft validExport()
{
    // Starts from the plain invoice and changes what an export needs: a supported version, a
    // delivery date, a foreign receiver and a weight on the line.
    InvoiceDraft d = validInvoice();
    d.documentType = DocumentTypeCode::exportInvoice;
    // Exports refuse version 0.9, and version 1.0 in turn needs a signer, which is why cases with
    // this base usually pass withSigner too.
    d.documentVersion = u"1.0"_s;
    d.serviceDeliveryDate = kInvoiceNow;
    d.receiver = PartyDraft{PartyType::foreigner, u"FR-42"_s, u"Acheteur SA"_s, fullAddress(u"FR"_s)};
    // Weight unit and weight quantity are required on export lines and not looked at on an
    // ordinary invoice. The unit must come from the weight table, not from the general unit table.
    d.lines[0].weightUnitType = u"KGM"_s;
    d.lines[0].weightQuantity = Decimal(2);
    return d;
}

// What the calculator would roughly give: every line sells 100 with 14 of tax, no discount.
CalculatedInvoice calculationOf(const InvoiceDraft &draft)
{
    // Writes fixed figures per draft line and ignores its quantity, price, discounts and taxes, so
    // a case can break those fields without moving the totals. Three lines give 342. A case that
    // needs other amounts sets them in its calculation hook.
    CalculatedInvoice c;
    for (const LineDraft &line : draft.lines) {
        CalculatedLine l;
        // The calculated line carries the id of its draft line. A line whose id finds no
        // calculated line skips the checks that need calculated amounts.
        l.lineId = line.id;
        l.salesTotal = Decimal(100);
        l.netTotal = Decimal(100);
        l.total = Decimal(114);
        c.totalAmount += l.total;
        c.lines.append(l);
    }
    return c;
}

// Turns issues into texts of the form severity:path:code{parameters}, for example
// "error:internalId:tooLong{max: 50}". Comparing vectors of these also catches a wrong order or an
// extra issue, and a failure prints both lists in readable form.
std::vector<std::string> invoiceTexts(const QList<ValidationIssue> &issues)
{
    std::vector<std::string> out;
    for (const ValidationIssue &issue : issues)
        out.push_back(issue.debugText().toStdString());
    return out;
}

// Gives a new context per call, so a case may change limits, threshold or signer without touching
// the next case. The clock stands at the issue time of validInvoice, and no signer is available
// until withSigner sets it.
ValidationContext invoiceContext()
{
    ManualClock clock(kInvoiceNow);
    return ValidationContext::at(invoiceTables(), clock);
}

// One row of a test table. Rows are written as positional brace lists, so the order of the members
// is part of every row: a new member belongs at the end and needs a default.
struct InvoiceCase
{
    const char *name;
    // Called without a check for emptiness, so a row with nothing to change still has to pass an
    // empty lambda.
    std::function<void(InvoiceDraft &)> draft;
    // Compared as a whole and in order; an empty list therefore states that the validator must
    // find nothing.
    std::vector<std::string> expected;
    // Adjusts the calculation after it was made from the changed draft. An empty function, written
    // as {} in a row, leaves the figures of calculationOf as they are.
    std::function<void(CalculatedInvoice &)> calculation = {};
    // Adjusts the context just before validation, for instance a length limit or the signer. May
    // be empty, like the calculation hook.
    std::function<void(ValidationContext &)> context = {};
    // Makes the starting draft. Unlike the two hooks above it is called without a check, so a row
    // may leave it out but must not pass {}, which would be an empty function and throw when
    // called.
    std::function<InvoiceDraft()> base = validInvoice;
};

// Runs every case and compares the full list of issues: paths, codes, severities, parameters and
// order.
void runInvoiceCases(const std::vector<InvoiceCase> &cases)
{
    for (const InvoiceCase &c : cases) {
        // The cases share one EXPECT_EQ, so without the name in the trace a failure would not tell
        // which row it belongs to.
        SCOPED_TRACE(c.name);
        InvoiceDraft draft = c.base();
        c.draft(draft);
        // Has to follow the draft's change, so that lines the case added or removed are matched. A
        // case that appends L2 gets a calculated line for it and a total of 228; built earlier, L2
        // would have none and its amount checks would be skipped.
        CalculatedInvoice calculation = calculationOf(draft);
        // Calling an empty std::function throws std::bad_function_call, so a row without this hook
        // must be skipped here.
        if (c.calculation)
            c.calculation(calculation);
        ValidationContext context = invoiceContext();
        if (c.context)
            c.context(context);
        // The validator gets the draft, calculation and context in their final state, after the
        // hooks.
        EXPECT_EQ(invoiceTexts(InvoiceValidator::validate(draft, calculation, context)), c.expected);
    }
}

// Context hook for drafts of version 1.0, which otherwise report signingUnavailable on the
// version.
void withSigner(ValidationContext &c)
{
    c.signerAvailable = true;
}

// The tables below rest on this test: since both base drafts give no issue, whatever a case
// reports comes from its own change. If it fails, look here before reading the other failures.
TEST(InvoiceValidator, ValidInvoiceAndValidExportHaveNoIssues)
{
    runInvoiceCases({
        {"invoice", [](InvoiceDraft &) {}, {}},
        {"export", [](InvoiceDraft &) {}, {}, {}, withSigner, validExport},
        {"version 1.0 with a signer", [](InvoiceDraft &d) { d.documentVersion = u"1.0"_s; }, {}, {}, withSigner},
    });
}

// Version 1.0 needs a signer, while an unsupported version gets versionNotSupported and no second
// issue about signing, even though no signer is there.
TEST(InvoiceValidator, ChecksTypeVersionAndSigner)
{
    runInvoiceCases({
        {"import invoice 1.0 without signer",
         [](InvoiceDraft &d) {
             // An import invoice reports the version against the document type, not against the
             // version field, and the signer check for 1.0 still runs, hence two issues.
             d.documentType = DocumentTypeCode::importInvoice;
             d.documentVersion = u"1.0"_s;
         },
         {"error:documentType:versionNotSupported{version: 1.0}", "error:documentVersion:signingUnavailable"}},
        {"unknown version",
         [](InvoiceDraft &d) { d.documentVersion = u"2.0"_s; },
         {"error:documentVersion:versionNotSupported{version: 2.0}"}},
        {"version 0.9 is not offered for exports",
         [](InvoiceDraft &d) { d.documentVersion = u"0.9"_s; },
         {"error:documentVersion:versionNotSupported{version: 0.9}"},
         {},
         {},
         validExport},
        {"version 1.0 without signer",
         [](InvoiceDraft &d) { d.documentVersion = u"1.0"_s; },
         {"error:documentVersion:signingUnavailable"}},
    });
}

// Texts are trimmed before they are judged: 50 characters with two blanks on either side pass
// although the raw text has 54. Limits are looked up in the context by path, so changing an entry
// moves the limit and removing it lifts the limit. A blank activity counts as missing and as an
// unknown code, which gives two issues.
TEST(InvoiceValidator, ChecksDocumentFields)
{
    runInvoiceCases({
        {"blank internal id", [](InvoiceDraft &d) { d.internalId = u"   "_s; }, {"error:internalId:required"}},
        {"internal id of 50 characters inside blanks",
         [](InvoiceDraft &d) { d.internalId = u"  "_s + QString(50, u'x') + u"  "_s; },
         {}},
        {"internal id of 51 characters",
         [](InvoiceDraft &d) { d.internalId = QString(51, u'x'); },
         {"error:internalId:tooLong{max: 50}"}},
        {"limit from the context",
         [](InvoiceDraft &d) { d.internalId = u"INV-123"_s; },
         {"error:internalId:tooLong{max: 5}"},
         {},
         [](ValidationContext &c) { c.schemaHints.maxLengths.insert(u"internalId"_s, 5); }},
        {"no limit for the path",
         [](InvoiceDraft &d) { d.internalId = QString(80, u'x'); },
         {},
         {},
         [](ValidationContext &c) { c.schemaHints.maxLengths.remove(u"internalId"_s); }},
        {"no issue time", [](InvoiceDraft &d) { d.dateTimeIssued.reset(); }, {"error:dateTimeIssued:required"}},
        {"blank activity",
         [](InvoiceDraft &d) { d.activityCode = u" "_s; },
         {"error:activityCode:required", "error:activityCode:unknownCode{table: activity}"}},
        {"activity inside blanks", [](InvoiceDraft &d) { d.activityCode = u" 4620 "_s; }, {}},
        {"unknown activity",
         [](InvoiceDraft &d) { d.activityCode = u"9999"_s; },
         {"error:activityCode:unknownCode{table: activity}"}},
        {"optional texts too long, in field order",
         [](InvoiceDraft &d) {
             // The fields are set in another order than they are reported in. The expected list
             // shows that the validator's own field order decides, with the proforma number last.
             // Each text is one character over its limit.
             d.proformaInvoiceNumber = QString(51, u'p');
             d.purchaseOrderReference = QString(201, u'r');
             d.salesOrderDescription = QString(501, u'd');
         },
         {"error:purchaseOrderReference:tooLong{max: 200}", "error:salesOrderDescription:tooLong{max: 500}",
          "error:proformaInvoiceNumber:tooLong{max: 50}"}},
        {"invoice needs no reference", [](InvoiceDraft &d) { d.references = {u"nonsense"_s}; }, {}},
        {"credit note without references",
         [](InvoiceDraft &d) {
             d.documentType = DocumentTypeCode::creditNote;
             // Entries that are blank or null count as absent, so the list is treated as empty and
             // asks for a reference instead of calling one invalid.
             d.references = {u"  "_s, QString()};
         },
         {"error:references:referencesRequired"}},
        {"debit note with bad references gets one issue",
         [](InvoiceDraft &d) {
             d.documentType = DocumentTypeCode::debitNote;
             // Two of the three entries are bad: one is too short, the other has the right length
             // but ends in a hyphen. The issue stands on the whole list, so it appears once,
             // however many entries fail.
             d.references = {u"short"_s, u" "_s + kReference + u" "_s, kReference.left(25) + u"-"_s};
         },
         {"error:references:invalidReference"}},
        {"credit note with a trimmed valid reference",
         [](InvoiceDraft &d) {
             d.documentType = DocumentTypeCode::creditNote;
             // The null entry beside the valid one is ignored, and the valid one is accepted after
             // trimming.
             d.references = {u" "_s + kReference + u" "_s, QString()};
         },
         {}},
        {"export without service delivery date",
         [](InvoiceDraft &d) { d.serviceDeliveryDate.reset(); },
         {"error:serviceDeliveryDate:required"},
         {},
         withSigner,
         validExport},
        {"export credit note needs references",
         [](InvoiceDraft &d) { d.documentType = DocumentTypeCode::exportCreditNote; },
         {"error:references:referencesRequired"},
         {},
         withSigner,
         validExport},
    });
}

// The issuer's id needs exactly nine ASCII digits after trimming. Nine Arabic-Indic digits are
// refused, although a Unicode digit test such as QChar::isDigit would accept them. An empty id is
// reported both as missing and as malformed.
TEST(InvoiceValidator, ChecksTheIssuer)
{
    runInvoiceCases({
        {"issuer not a business",
         [](InvoiceDraft &d) { d.issuer.type = PartyType::person; },
         {"error:issuer.type:issuerMustBeBusiness"}},
        {"empty issuer id",
         [](InvoiceDraft &d) { d.issuer.id = u" "_s; },
         {"error:issuer.id:required", "error:issuer.id:invalidRin"}},
        {"eight-digit issuer id",
         [](InvoiceDraft &d) { d.issuer.id = u"12345678"_s; },
         {"error:issuer.id:invalidRin"}},
        {"Arabic-Indic digits are no RIN",
         [](InvoiceDraft &d) { d.issuer.id = u"١٢٣٤٥٦٧٨٩"_s; },
         {"error:issuer.id:invalidRin"}},
        {"issuer id inside blanks", [](InvoiceDraft &d) { d.issuer.id = u" 123456789 "_s; }, {}},
        {"issuer name and branch",
         [](InvoiceDraft &d) {
             d.issuer.name = QString(201, u'n');
             // A branch id made of blanks counts as missing. The issuer needs one, while the
             // receiver's branch id is not looked at.
             d.issuer.address.branchId = u" "_s;
         },
         {"error:issuer.name:tooLong{max: 200}", "error:issuer.address.branchId:required"}},
        {"issuer country in lower case with blanks", [](InvoiceDraft &d) { d.issuer.address.country = u" eg "_s; }, {}},
        {"issuer abroad",
         [](InvoiceDraft &d) { d.issuer.address.country = u"FR"_s; },
         {"error:issuer.address.country:issuerMustBeInEgypt"}},
        {"issuer address parts",
         [](InvoiceDraft &d) {
             // Two parts missing and three too long. They are reported in address order, so street
             // comes between governate and building number even though it is set after them here.
             d.issuer.address.governate.clear();
             d.issuer.address.buildingNumber = u" "_s;
             d.issuer.address.street = QString(201, u's');
             d.issuer.address.postalCode = QString(31, u'1');
             d.issuer.address.additionalInformation = QString(501, u'a');
         },
         {"error:issuer.address.governate:required", "error:issuer.address.street:tooLong{max: 200}",
          "error:issuer.address.buildingNumber:required", "error:issuer.address.postalCode:tooLong{max: 30}",
          "error:issuer.address.additionalInformation:tooLong{max: 500}"}},
    });
}

TEST(InvoiceValidator, ChecksForeignReceivers)
{
    // Replaces the whole receiver, so no business id or Egyptian address is left over from
    // validInvoice. The cases that capture it call it first and then spoil single fields.
    const auto foreigner = [](InvoiceDraft &d) {
        d.receiver = PartyDraft{PartyType::foreigner, u"FR-42"_s, u"Acheteur SA"_s, fullAddress(u"FR"_s)};
    };
    runInvoiceCases({
        {"foreigner on an invoice", foreigner, {}},
        {"foreigner in Egypt on an invoice is a warning",
         [&](InvoiceDraft &d) {
             foreigner(d);
             // The country is trimmed and compared without regard to letter case, so "eg " means
             // Egypt. On an ordinary invoice that is just a warning; the next case puts the same
             // value on an export and expects an error.
             d.receiver.address.country = u"eg "_s;
         },
         {"warning:receiver.address.country:foreignCountryExpected"}},
        {"foreigner in Egypt on an export is an error",
         [](InvoiceDraft &d) { d.receiver.address.country = u"eg "_s; },
         {"error:receiver.address.country:foreignCountryExpected"},
         {},
         withSigner,
         validExport},
        {"export to a business",
         [](InvoiceDraft &d) {
             // The id, name and address are valid for a business, which leaves the receiver's type
             // as the sole finding.
             d.receiver = PartyDraft{PartyType::business, u"987654321"_s, u"Buyer"_s, fullAddress(u"EG"_s)};
         },
         {"error:receiver.type:exportReceiverMustBeForeign"},
         {},
         withSigner,
         validExport},
        {"foreigner without id, name and country",
         [&](InvoiceDraft &d) {
             foreigner(d);
             d.receiver.id = u" "_s;
             d.receiver.name.clear();
             // A blank country is reported as required and not also as an unknown code, unlike the
             // activity code or the unit, which get both issues.
             d.receiver.address.country = u" "_s;
         },
         {"error:receiver.id:required", "error:receiver.name:required", "error:receiver.address.country:required"}},
        {"foreigner in an unknown country with a long street",
         [&](InvoiceDraft &d) {
             foreigner(d);
             d.receiver.address.country = u"xx"_s;
             d.receiver.address.street = QString(201, u's');
         },
         {"error:receiver.address.country:unknownCode{table: country}",
          "error:receiver.address.street:tooLong{max: 200}"}},
        {"foreign id longer than allowed",
         [&](InvoiceDraft &d) {
             foreigner(d);
             // A foreign id may hold letters and a hyphen, as FR-42 does, but its length is
             // limited to 30.
             d.receiver.id = QString(31, u'9');
         },
         {"error:receiver.id:tooLong{max: 30}"}},
    });
}

// The calculated document total decides how much an individual must state, and the threshold
// itself already counts: 24999.99999 asks for nothing more, 25000 asks for the id and the address.
// The threshold comes from the context, and 1000.00 is reported as 1000, without its trailing
// zeros.
TEST(InvoiceValidator, AsksIndividualsForTheirIdFromTheThreshold)
{
    // An individual with a name but neither ID nor address.
    const auto person = [](InvoiceDraft &d) {
        d.receiver = PartyDraft{PartyType::person, QString(), u"Ali"_s, AddressDraft{}};
    };
    // Sets the document total directly, because calculationOf gives 114 for one line, far below
    // the default threshold. The lines keep their own figures.
    const auto total = [](const char *amount) {
        return [amount](CalculatedInvoice &c) { c.totalAmount = dec(amount); };
    };
    // Order matters here: these are the four required address parts in the order the validator
    // reports them.
    const std::vector<std::string> addressRequired = {
        "error:receiver.address.governate:required", "error:receiver.address.regionCity:required",
        "error:receiver.address.street:required", "error:receiver.address.buildingNumber:required"};
    std::vector<std::string> atThreshold = {"error:receiver.id:receiverIdRequired{threshold: 25000}"};
    // The issue about the id comes first and the address parts follow, since the lists are
    // compared in order.
    atThreshold.insert(atThreshold.end(), addressRequired.begin(), addressRequired.end());

    runInvoiceCases({
        {"below the threshold", person, {}, total("24999.99999")},
        {"at the threshold", person, atThreshold, total("25000")},
        {"threshold from the context, written with trailing zeros",
         person,
         {"error:receiver.id:receiverIdRequired{threshold: 1000}", "error:receiver.address.governate:required",
          "error:receiver.address.regionCity:required", "error:receiver.address.street:required",
          "error:receiver.address.buildingNumber:required"},
         total("1000"),
         [](ValidationContext &c) { c.receiverIdThreshold = dec("1000.00"); }},
        {"at the threshold the name is required",
         [&](InvoiceDraft &d) {
             person(d);
             // With a well-formed id given, what remains missing at this total is the name and the
             // address.
             d.receiver.id = u"29001011234567"_s;
             d.receiver.name = u" "_s;
         },
         {"error:receiver.name:required", "error:receiver.address.governate:required",
          "error:receiver.address.regionCity:required", "error:receiver.address.street:required",
          "error:receiver.address.buildingNumber:required"},
         total("30000")},
        {"below the threshold a started address is checked",
         [&](InvoiceDraft &d) {
             person(d);
             // One filled part makes the address count as started, so the other required parts are
             // demanded even at a total of 10. The id is still not asked for.
             d.receiver.address.street = u"Tahrir"_s;
         },
         {"error:receiver.address.governate:required", "error:receiver.address.regionCity:required",
          "error:receiver.address.buildingNumber:required"},
         total("10")},
        {"below the threshold a branch id alone is no address",
         [&](InvoiceDraft &d) {
             person(d);
             // A branch id or a blank country does not start an address, so none of the required
             // parts is demanded.
             d.receiver.address.branchId = u"7"_s;
             d.receiver.address.country = u" "_s;
         },
         {},
         total("10")},
        {"below the threshold the name may be empty but not too long",
         [&](InvoiceDraft &d) {
             person(d);
             // An individual's name is limited to 100 characters, whereas the issuer's name is
             // accepted up to 200.
             d.receiver.name = QString(101, u'n');
         },
         {"error:receiver.name:tooLong{max: 100}"},
         total("10")},
        {"malformed national id",
         [&](InvoiceDraft &d) {
             person(d);
             // Thirteen digits, one fewer than the accepted id above. An id that is given is
             // checked for its form even when the total does not require one.
             d.receiver.id = u"2900101123456"_s;
         },
         {"error:receiver.id:invalidNationalId"},
         total("10")},
    });
}

// A business receiver needs a name, an address and a nine-digit id whatever the total. The
// comparison with the issuer's id is made on trimmed text, and it applies to foreigners as well.
TEST(InvoiceValidator, ChecksBusinessReceivers)
{
    runInvoiceCases({
        {"empty id",
         [](InvoiceDraft &d) { d.receiver.id = u"  "_s; },
         {"error:receiver.id:required", "error:receiver.id:invalidRin"}},
        {"id with a letter", [](InvoiceDraft &d) { d.receiver.id = u"98765432a"_s; }, {"error:receiver.id:invalidRin"}},
        {"the issuer itself",
         [](InvoiceDraft &d) { d.receiver.id = u" "_s + kIssuerRin; },
         {"error:receiver.id:sameAsIssuer"}},
        {"a foreigner with the issuer's id",
         [](InvoiceDraft &d) {
             d.receiver = PartyDraft{PartyType::foreigner, kIssuerRin, u"X"_s, fullAddress(u"FR"_s)};
         },
         {"error:receiver.id:sameAsIssuer"}},
        {"no name and no address",
         [](InvoiceDraft &d) {
             d.receiver.name.clear();
             // An address without a single part still yields all four required issues, because a
             // business cannot leave it out.
             d.receiver.address = AddressDraft{};
         },
         {"error:receiver.name:required", "error:receiver.address.governate:required",
          "error:receiver.address.regionCity:required", "error:receiver.address.street:required",
          "error:receiver.address.buildingNumber:required"}},
        {"receiver's branch id is never checked",
         [](InvoiceDraft &d) { d.receiver.address.branchId = QString(300, u'b'); },
         {}},
    });
}

// An EGS code is trimmed and must then be EG, a hyphen, nine digits, a hyphen and a rest without
// blanks, with the letters in upper case. The overlong case has 13 fixed characters plus 88, so
// 101 against a limit of 100. It matches the pattern and thus reports just its length.
TEST(InvoiceValidator, ChecksLineTextsAndCodes)
{
    runInvoiceCases({
        {"no lines", [](InvoiceDraft &d) { d.lines.clear(); }, {"error:lines:noLines"}},
        {"description and internal code",
         [](InvoiceDraft &d) {
             d.lines[0].description = QString(501, u'd');
             d.lines[0].internalCode = QString(51, u'c');
         },
         {"error:lines.L1.description:tooLong{max: 500}", "error:lines.L1.internalCode:tooLong{max: 50}"}},
        {"blank description", [](InvoiceDraft &d) { d.lines[0].description = u"\t"_s; }, {"error:lines.L1.description:required"}},
        {"empty item code",
         [](InvoiceDraft &d) { d.lines[0].itemCode = u" "_s; },
         {"error:lines.L1.itemCode:required", "error:lines.L1.itemCode:invalidItemCode{itemType: EGS}"}},
        {"EGS code with eight digits",
         [](InvoiceDraft &d) { d.lines[0].itemCode = u"EG-12345678-1"_s; },
         {"error:lines.L1.itemCode:invalidItemCode{itemType: EGS}"}},
        {"EGS code with a blank inside",
         [](InvoiceDraft &d) { d.lines[0].itemCode = u"EG-123456789-A B"_s; },
         {"error:lines.L1.itemCode:invalidItemCode{itemType: EGS}"}},
        {"EGS code is case-sensitive",
         [](InvoiceDraft &d) { d.lines[0].itemCode = u"eg-123456789-1"_s; },
         {"error:lines.L1.itemCode:invalidItemCode{itemType: EGS}"}},
        {"EGS code inside blanks", [](InvoiceDraft &d) { d.lines[0].itemCode = u" EG-123456789-1 "_s; }, {}},
        {"matching EGS code too long",
         [](InvoiceDraft &d) { d.lines[0].itemCode = u"EG-123456789-"_s + QString(88, u'x'); },
         {"error:lines.L1.itemCode:tooLong{max: 100}"}},
        {"GS1 code of seven digits",
         [](InvoiceDraft &d) {
             d.lines[0].itemType = ItemType::gs1;
             // Seven digits are one too few for a GS1 code; the next case accepts 8 and 14.
             d.lines[0].itemCode = u"1234567"_s;
         },
         {"error:lines.L1.itemCode:invalidItemCode{itemType: GS1}"}},
        {"GS1 codes of eight and fourteen digits",
         [](InvoiceDraft &d) {
             d.lines[0].itemType = ItemType::gs1;
             d.lines[0].itemCode = u"12345678"_s;
             d.lines.append(validInvoiceLine(u"L2"_s));
             d.lines[1].itemType = ItemType::gs1;
             d.lines[1].itemCode = u"12345678901234"_s;
         },
         {}},
        {"empty unit",
         [](InvoiceDraft &d) { d.lines[0].unitType = u" "_s; },
         {"error:lines.L1.unitType:required", "error:lines.L1.unitType:unknownCode{table: unit}"}},
        {"unit in lower case inside blanks", [](InvoiceDraft &d) { d.lines[0].unitType = u" kgm "_s; }, {}},
        {"unknown unit of any length",
         [](InvoiceDraft &d) { d.lines[0].unitType = QString(40, u'X'); },
         {"error:lines.L1.unitType:unknownCode{table: unit}"}},
        {"issues carry the line's own id",
         [](InvoiceDraft &d) {
             // The path holds the line's id and not its position: the second line appears as
             // lines.x-7. An odd id is used so that a path built from the index could not match by
             // chance.
             d.lines.append(validInvoiceLine(u"x-7"_s));
             d.lines[1].description.clear();
         },
         {"error:lines.x-7.description:required"}},
    });
}

// Sign and decimal places are checked independently, so a negative value with too many places gets
// two issues, the sign first. Places are counted without trailing zeros.
TEST(InvoiceValidator, ChecksLineQuantitiesAndPrices)
{
    runInvoiceCases({
        {"missing quantity and price",
         [](InvoiceDraft &d) {
             d.lines[0].quantity.reset();
             d.lines[0].unitPrice.reset();
         },
         {"error:lines.L1.quantity:required", "error:lines.L1.unitPrice:required"}},
        {"zero quantity and price",
         [](InvoiceDraft &d) {
             // Zero is refused as a quantity but accepted as a price, hence a single issue for the
             // two fields.
             d.lines[0].quantity = Decimal(0);
             d.lines[0].unitPrice = Decimal(0);
         },
         {"error:lines.L1.quantity:mustBePositive"}},
        {"quantity of seven places", [](InvoiceDraft &d) { d.lines[0].quantity = dec("0.0000001"); },
         {"error:lines.L1.quantity:tooManyDecimals{max: 5}"}},
        {"trailing zeros do not count",
         [](InvoiceDraft &d) {
             // 1.500000 counts as one decimal place and 2.1234500000 as five, so both stay within
             // the limit of 5.
             d.lines[0].quantity = dec("1.500000");
             d.lines[0].unitPrice = dec("2.1234500000");
         },
         {}},
        {"negative quantity of seven places",
         [](InvoiceDraft &d) { d.lines[0].quantity = dec("-0.0000001"); },
         {"error:lines.L1.quantity:mustBePositive", "error:lines.L1.quantity:tooManyDecimals{max: 5}"}},
        {"negative price of six places",
         [](InvoiceDraft &d) { d.lines[0].unitPrice = dec("-1.123456"); },
         {"error:lines.L1.unitPrice:mustNotBeNegative", "error:lines.L1.unitPrice:tooManyDecimals{max: 5}"}},
    });
}

TEST(InvoiceValidator, ChecksCurrenciesAndExchangeRates)
{
    // Switches a line to USD and takes the rate as an optional, so that a case can also leave the
    // rate out.
    const auto inUsd = [](LineDraft &l, std::optional<Decimal> rate) {
        l.currencySold = u"USD"_s;
        l.exchangeRate = rate;
    };
    runInvoiceCases({
        {"EGP and USD lines both get mixedCurrencies",
         [&](InvoiceDraft &d) {
             d.lines.append(validInvoiceLine(u"L2"_s));
             // The second line becomes USD while the first keeps the default EGP. The mix is
             // reported on both lines, since neither is more wrong than the other.
             inUsd(d.lines[1], dec("48.5"));
         },
         {"error:lines.L1.currencySold:mixedCurrencies", "error:lines.L2.currencySold:mixedCurrencies"}},
        {"an unknown currency gets unknownCode instead",
         [&](InvoiceDraft &d) {
             d.lines.append(validInvoiceLine(u"L2"_s));
             // The unknown currency still counts as different from EGP, so L1 is reported as
             // mixed, while L2 gets unknownCode in place of that issue. The rate of 3 keeps a
             // missing exchange rate from adding a third one.
             d.lines[1].currencySold = u"XYZ"_s;
             d.lines[1].exchangeRate = Decimal(3);
         },
         {"error:lines.L1.currencySold:mixedCurrencies", "error:lines.L2.currencySold:unknownCode{table: currency}"}},
        {"one currency written differently is not mixed",
         [&](InvoiceDraft &d) {
             inUsd(d.lines[0], Decimal(48));
             d.lines.append(validInvoiceLine(u"L2"_s));
             inUsd(d.lines[1], Decimal(48));
             // Currencies are trimmed and compared without letter case, so " usd " and USD are one
             // currency and the lines are not mixed.
             d.lines[1].currencySold = u" usd "_s;
         },
         {}},
        {"EGP inside blanks needs no exchange rate", [](InvoiceDraft &d) { d.lines[0].currencySold = u" egp "_s; }, {}},
        {"foreign line without rate",
         [&](InvoiceDraft &d) { inUsd(d.lines[0], std::nullopt); },
         {"error:lines.L1.exchangeRate:required"}},
        {"foreign line with zero rate",
         [&](InvoiceDraft &d) { inUsd(d.lines[0], Decimal(0)); },
         {"error:lines.L1.exchangeRate:mustBePositive"}},
        {"foreign line with a rate of six places",
         [&](InvoiceDraft &d) { inUsd(d.lines[0], dec("48.123456")); },
         {"error:lines.L1.exchangeRate:tooManyDecimals{max: 5}"}},
        {"an EGP line's rate is not looked at",
         [](InvoiceDraft &d) { d.lines[0].exchangeRate = dec("-1.1234567"); },
         {}},
        {"empty currency is unknown and foreign",
         [](InvoiceDraft &d) { d.lines[0].currencySold.clear(); },
         {"error:lines.L1.currencySold:unknownCode{table: currency}", "error:lines.L1.exchangeRate:required"}},
    });
}

// Whether a discount exceeds sales is judged on the calculated amounts, while range, sign and
// decimal places are judged on the draft. That is why several cases set both sides. Equal amounts
// are accepted, and a negative sales total is not compared.
TEST(InvoiceValidator, ChecksDiscountsAndAdjustments)
{
    // Sets the first line's calculated discount and sales. The returned lambda copies the two
    // pointers, which stay valid because they point to string literals.
    const auto discounted = [](const char *discount, const char *sales) {
        return [=](CalculatedInvoice &c) {
            c.lines[0].discountAmount = dec(discount);
            c.lines[0].salesTotal = dec(sales);
        };
    };
    runInvoiceCases({
        {"discount rate above 100",
         [](InvoiceDraft &d) { d.lines[0].discountRate = dec("100.01"); },
         {"error:lines.L1.discountRate:rateOutOfRange{min: 0, max: 100}"}},
        {"discount rate below 0",
         [](InvoiceDraft &d) { d.lines[0].discountRate = Decimal(-1); },
         {"error:lines.L1.discountRate:rateOutOfRange{min: 0, max: 100}"}},
        {"discount rate of 100", [](InvoiceDraft &d) { d.lines[0].discountRate = Decimal(100); }, {}},
        {"negative discount amount of six places",
         [](InvoiceDraft &d) { d.lines[0].discountAmount = dec("-0.000001"); },
         {"error:lines.L1.discountAmount:mustNotBeNegative", "error:lines.L1.discountAmount:tooManyDecimals{max: 5}"}},
        {"discount amount above sales",
         [](InvoiceDraft &d) { d.lines[0].discountAmount = Decimal(150); },
         {"error:lines.L1.discountAmount:discountExceedsSales"},
         discounted("150", "100")},
        {"discount rate 0 puts the issue on the amount",
         [](InvoiceDraft &d) {
             // A rate of 0 counts as no discount by rate, so the issue lands on the amount. With a
             // rate of 150, in the next case, it lands on the rate after the range issue.
             d.lines[0].discountRate = Decimal(0);
             d.lines[0].discountAmount = Decimal(150);
         },
         {"error:lines.L1.discountAmount:discountExceedsSales"},
         discounted("150", "100")},
        {"a discount by rate puts the issue on the rate",
         [](InvoiceDraft &d) { d.lines[0].discountRate = Decimal(150); },
         {"error:lines.L1.discountRate:rateOutOfRange{min: 0, max: 100}",
          "error:lines.L1.discountRate:discountExceedsSales"},
         discounted("150", "100")},
        {"discount equal to sales", [](InvoiceDraft &) {}, {}, discounted("100", "100")},
        {"negative sales total is not compared", [](InvoiceDraft &) {}, {}, discounted("0", "-10")},
        {"a line without calculation skips the checks that need it",
         [](InvoiceDraft &) {},
         {},
         [](CalculatedInvoice &c) {
             // With this id the calculated line belongs to no draft line. A discount of 500
             // against sales of 100 and a total of -1 would otherwise give two issues; none is
             // expected here.
             c.lines[0].lineId = u"other"_s;
             c.lines[0].discountAmount = Decimal(500);
             c.lines[0].total = Decimal(-1);
         }},
        {"items discount",
         [](InvoiceDraft &d) { d.lines[0].itemsDiscount = dec("-0.123456"); },
         {"error:lines.L1.itemsDiscount:mustNotBeNegative", "error:lines.L1.itemsDiscount:tooManyDecimals{max: 5}"}},
        {"negative value difference is accepted", [](InvoiceDraft &d) { d.lines[0].valueDifference = Decimal(-5); }, {}},
        {"value difference of six places",
         [](InvoiceDraft &d) { d.lines[0].valueDifference = dec("-0.000001"); },
         {"error:lines.L1.valueDifference:tooManyDecimals{max: 5}"}},
        {"negative line total is a warning",
         [](InvoiceDraft &) {},
         {"warning:lines.L1.total:negativeTotal"},
         [](CalculatedInvoice &c) { c.lines[0].total = dec("-0.00001"); }},
    });
}

// A weight unit is trimmed and compared without letter case, like other units, but looked up in
// its own table.
TEST(InvoiceValidator, ChecksExportWeights)
{
    runInvoiceCases({
        {"missing weight",
         [](InvoiceDraft &d) {
             // An unset unit is treated like an empty code, reported as missing and as unknown,
             // while the quantity gets one issue.
             d.lines[0].weightUnitType.reset();
             d.lines[0].weightQuantity.reset();
         },
         {"error:lines.L1.weightUnitType:required", "error:lines.L1.weightUnitType:unknownCode{table: weightUnit}",
          "error:lines.L1.weightQuantity:required"},
         {},
         withSigner,
         validExport},
        {"weight unit in lower case inside blanks",
         [](InvoiceDraft &d) { d.lines[0].weightUnitType = u" kgm "_s; },
         {},
         {},
         withSigner,
         validExport},
        {"unknown weight unit and zero weight",
         [](InvoiceDraft &d) {
             // EA is a known unit for quantities, so this case fails if the weight is looked up in
             // the general unit table.
             d.lines[0].weightUnitType = u"EA"_s;
             d.lines[0].weightQuantity = Decimal(0);
         },
         {"error:lines.L1.weightUnitType:unknownCode{table: weightUnit}", "error:lines.L1.weightQuantity:mustBePositive"},
         {},
         withSigner,
         validExport},
        {"weights are not looked at on an invoice",
         [](InvoiceDraft &d) { d.lines[0].weightUnitType = u"??"_s; },
         {}},
    });
}

// Paths hold the tax's position in its line, counted from 0. The calculation kind decides which
// field is needed, and the other is ignored: T1 lacks its rate even with an amount of 5, and T3
// lacks its amount even with a rate of 14. Types and subtypes are matched without letter case, but
// blanks are trimmed from the subtype alone. A rate of 1000.125 is reported as out of range and
// its places are not counted as well.
TEST(InvoiceValidator, ChecksLineTaxes)
{
    // Returns a draft hook that replaces the first line's taxes. The list is captured by value,
    // since the hook runs long after the call that made it.
    const auto taxes = [](QList<TaxDraft> list) { return [list](InvoiceDraft &d) { d.lines[0].taxes = list; }; };
    const auto rate = [](const char *type, const char *sub, const char *r) {
        return TaxDraft{QString::fromLatin1(type), QString::fromLatin1(sub), dec(r), std::nullopt};
    };
    // Takes the amount as an optional so that a case can leave it out. With a tax charged by rate,
    // such as T1, it also makes a draft that has an amount but no rate.
    const auto fixed = [](const char *type, const char *sub, std::optional<Decimal> amount) {
        return TaxDraft{QString::fromLatin1(type), QString::fromLatin1(sub), std::nullopt, amount};
    };
    runInvoiceCases({
        {"blank tax type skips the rest of that tax",
         taxes({TaxDraft{u" "_s, QString(), std::nullopt, std::nullopt}, rate("T1", "V009", "14")}),
         {"error:lines.L1.taxes.0.taxType:required"}},
        {"unknown tax type skips the rest of that tax",
         taxes({rate("T1", "V009", "14"), TaxDraft{u"T99"_s, u""_s, std::nullopt, std::nullopt}}),
         {"error:lines.L1.taxes.1.taxType:unknownCode{table: taxType}"}},
        {"tax type inside blanks is unknown",
         taxes({rate(" T1", "V009", "14")}),
         {"error:lines.L1.taxes.0.taxType:unknownCode{table: taxType}"}},
        {"same tax type in another letter case",
         taxes({rate("T1", "V009", "14"), rate("t1", "v009", "5")}),
         {"error:lines.L1.taxes.1.taxType:duplicateTaxType"}},
        {"one tax type on two lines is no duplicate",
         [](InvoiceDraft &d) { d.lines.append(validInvoiceLine(u"L2"_s)); },
         {}},
        {"empty subtype",
         taxes({rate("T1", " ", "14")}),
         {"error:lines.L1.taxes.0.subType:required", "error:lines.L1.taxes.0.subType:unknownCode{table: taxSubtype}"}},
        {"unknown subtype", taxes({rate("T1", "V999", "14")}), {"error:lines.L1.taxes.0.subType:unknownCode{table: taxSubtype}"}},
        {"subtype inside blanks in lower case", taxes({rate("t1", " v009 ", "14")}), {}},
        {"subtype of another tax type",
         taxes({rate("T1", "Tbl01", "14")}),
         {"error:lines.L1.taxes.0.subType:subTypeMismatch"}},
        {"missing rate",
         taxes({TaxDraft{u"T1"_s, u"V009"_s, std::nullopt, Decimal(5)}}),
         {"error:lines.L1.taxes.0.rate:required"}},
        {"rate of 1000 is out of range and its places are not counted",
         taxes({rate("T4", "W001", "1000.125")}),
         {"error:lines.L1.taxes.0.rate:rateOutOfRange{min: 0, max: 999}"}},
        {"negative rate",
         taxes({rate("T1", "V009", "-1")}),
         {"error:lines.L1.taxes.0.rate:rateOutOfRange{min: 0, max: 999}"}},
        {"rate of 999 with two places", taxes({rate("T1", "V009", "999"), rate("T4", "W001", "14.25")}), {}},
        {"rate of three places",
         taxes({rate("T1", "V009", "14.125")}),
         {"error:lines.L1.taxes.0.rate:tooManyDecimals{max: 2}"}},
        {"rate with trailing zeros", taxes({rate("T1", "V009", "14.1000")}), {}},
        {"fixed tax without amount",
         taxes({rate("T3", "Tbl03", "14")}),
         {"error:lines.L1.taxes.0.amount:required"}},
        {"fixed by its subtype",
         taxes({fixed("T2", "Tbl02", std::nullopt), fixed("T1", "V009", Decimal(3))}),
         {"error:lines.L1.taxes.0.amount:required", "error:lines.L1.taxes.1.rate:required"}},
        {"negative fixed amount of six places gets one issue",
         taxes({fixed("T3", "Tbl03", dec("-1.123456"))}),
         {"error:lines.L1.taxes.0.amount:mustNotBeNegative"}},
        {"fixed amount of six places",
         taxes({fixed("T3", "Tbl03", dec("1.123456"))}),
         {"error:lines.L1.taxes.0.amount:tooManyDecimals{max: 5}"}},
        {"fixed amount of five places", taxes({fixed("T3", "Tbl03", dec("1.12345"))}), {}},
    });
}

// A negative document total is blamed on the extra discount if there is one above zero, and on the
// document otherwise. A total of exactly zero is accepted.
TEST(InvoiceValidator, ChecksExtraDiscountAndDocumentTotal)
{
    // The total is set by hand because calculationOf does not subtract the extra discount. For the
    // case of 200 against 114 it is -86.
    const auto total = [](const char *amount) {
        return [amount](CalculatedInvoice &c) { c.totalAmount = dec(amount); };
    };
    runInvoiceCases({
        {"negative extra discount of six places",
         [](InvoiceDraft &d) { d.extraDiscountAmount = dec("-0.000001"); },
         {"error:extraDiscountAmount:mustNotBeNegative", "error:extraDiscountAmount:tooManyDecimals{max: 5}"}},
        {"extra discount above the total",
         [](InvoiceDraft &d) { d.extraDiscountAmount = Decimal(200); },
         {"error:extraDiscountAmount:extraDiscountTooLarge"},
         total("-86")},
        {"negative total without extra discount is an error",
         [](InvoiceDraft &d) { d.extraDiscountAmount = Decimal(0); },
         {"error:document:negativeTotal"},
         total("-0.00001")},
        {"a draft without lines only lacks lines",
         [](InvoiceDraft &d) {
             // Without lines the negative total is not reported, although the extra discount of 5
             // makes it -5; the missing lines are the single finding.
             d.lines.clear();
             d.extraDiscountAmount = Decimal(5);
         },
         {"error:lines:noLines"},
         total("-5")},
        {"zero total", [](InvoiceDraft &) {}, {}, total("0")},
    });
}

TEST(InvoiceValidator, ReportsIssuesInCheckOrder)
{
    InvoiceDraft d = validInvoice();
    // The faults are planted from the end of the document to its start, so that the expected list,
    // which runs from version to extra discount, cannot come from the order of assignment.
    d.extraDiscountAmount = Decimal(-1);
    d.lines[0].taxes[0].rate = dec("0.001");
    d.lines[0].description.clear();
    d.receiver.name.clear();
    d.issuer.name.clear();
    d.internalId.clear();
    d.documentVersion = u"1.0"_s;
    EXPECT_EQ(invoiceTexts(InvoiceValidator::validate(d, calculationOf(d), invoiceContext())),
              (std::vector<std::string>{
                  "error:documentVersion:signingUnavailable", "error:internalId:required", "error:issuer.name:required",
                  "error:receiver.name:required", "error:lines.L1.description:required",
                  "error:lines.L1.taxes.0.rate:tooManyDecimals{max: 2}", "error:extraDiscountAmount:mustNotBeNegative"}));
}

TEST(InvoiceValidator, GivesNumbersAsIntegersAndCodesAsTexts)
{
    InvoiceDraft d = validInvoice();
    // An individual without an id, combined with the total of 25000 set below, is what brings up
    // receiverIdRequired and its threshold.
    d.receiver = PartyDraft{PartyType::person, QString(), QString(), AddressDraft{}};
    d.internalId = QString(51, u'x');
    d.documentVersion = u"3"_s;
    d.lines[0].discountRate = Decimal(101);
    CalculatedInvoice c = calculationOf(d);
    // Replaces the 114 of calculationOf with the default threshold, which already counts as
    // reached.
    c.totalAmount = Decimal(25000);
    const QList<ValidationIssue> issues = InvoiceValidator::validate(d, c, invoiceContext());

    // Returns a copy of the first issue with the code. If there is none, ADD_FAILURE marks the
    // test as failed but does not stop it, so an empty issue is returned and the remaining
    // expectations still run.
    const auto find = [&](IssueCode code) {
        for (const ValidationIssue &i : issues) {
            if (i.code == code)
                return i;
        }
        ADD_FAILURE() << "no issue " << toString(code).toStdString();
        return ValidationIssue{};
    };
    // The type has to be asked for itself: the issue texts used elsewhere print a number and a
    // text alike, as in {max: 50} and {threshold: 25000}.
    EXPECT_EQ(find(IssueCode::tooLong).param(u"max").metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(find(IssueCode::rateOutOfRange).param(u"min").metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(find(IssueCode::receiverIdRequired).param(u"threshold"), QVariant(u"25000"_s));
    EXPECT_EQ(find(IssueCode::versionNotSupported).param(u"version"), QVariant(u"3"_s));
}

// The local calendar day decides "today", so the same instants give other answers in Cairo and
// in UTC. Each instance pins its zone and puts the previous one back.
class InvoiceValidatorDates : public ::testing::TestWithParam<const char *>
{
protected:
    // Runs before the test body, so local times made in the body already use the zone named by the
    // parameter.
    void SetUp() override { m_zone.emplace(GetParam()); }
    // Destroys the guard as soon as the test ends, so the zone does not leak into a later test.
    void TearDown() override { m_zone.reset(); }

private:
    // An optional, because the guard should live from SetUp to TearDown and not as long as the
    // fixture object.
    std::optional<ravlo::test::ScopedTimeZone> m_zone;
};

TEST_P(InvoiceValidatorDates, JudgesTheIssueTimeByTheLocalDay)
{
    // QByteArray compares the characters; comparing the two char pointers directly would compare
    // addresses.
    const bool cairo = QByteArray(GetParam()) == "Africa/Cairo";
    // 23:58 on 31 January in Cairo (UTC+2), 21:58 in UTC.
    const DateTime now = DateTime::utc(2024, 1, 31, 21, 58, 0);
    const std::vector<std::string> none;
    const std::vector<std::string> notToday = {"warning:dateTimeIssued:dateNotToday"};
    const std::vector<std::string> future = {"error:dateTimeIssued:dateInFuture"};

    struct DateCase
    {
        const char *name;
        DateTime issued;
        std::vector<std::string> expected;
    };
    // An issue time up to and including 300 seconds ahead is tolerated; one microsecond more is an
    // error, which then replaces the day warning. In Cairo, 299 seconds after 23:58:00 is 00:02:59
    // on 1 February, so the day differs, while UTC shows 22:02:59 on the same day. In reverse,
    // 23:00 UTC on 30 January is already 01:00 on the 31st in Cairo. The last case shows that the
    // year counts too.
    const std::vector<DateCase> cases = {
        {"now", now, none},
        {"now, held as a local time", now.toLocal(), none},
        {"299 seconds ahead is the next day in Cairo only", now.addSecs(299), cairo ? notToday : none},
        {"300 seconds ahead", now.addSecs(300), cairo ? notToday : none},
        {"300 seconds and a microsecond ahead", now.addSecs(300).addMicros(1), future},
        {"301 seconds ahead gives no day warning", now.addSecs(301), future},
        {"earlier the same day in both zones", DateTime::utc(2024, 1, 31, 0, 0, 0), none},
        {"the previous UTC day is today in Cairo", DateTime::utc(2024, 1, 30, 23, 0, 0), cairo ? none : notToday},
        {"the previous day in both zones", DateTime::utc(2024, 1, 30, 12, 0, 0), notToday},
        {"a year earlier on the same date", DateTime::utc(2023, 1, 31, 21, 0, 0), notToday},
    };
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceDraft d = validInvoice();
        d.dateTimeIssued = c.issued;
        // invoiceContext would put the clock at 10:00 UTC, so the context is built here from this
        // test's own instant, close to midnight in Cairo.
        ManualClock clock(now);
        ValidationContext context = ValidationContext::at(invoiceTables(), clock);
        EXPECT_EQ(invoiceTexts(InvoiceValidator::validate(d, calculationOf(d), context)), c.expected);
    }
}

// GoogleTest allows no slash in a test name, so the zones get plain suffixes. The first letter
// decides between them: a further zone not starting with U would also be called Cairo and clash,
// so extend this lambda along with the list.
INSTANTIATE_TEST_SUITE_P(Zones, InvoiceValidatorDates, ::testing::Values("Africa/Cairo", "UTC"),
                         [](const auto &info) { return std::string(info.param[0] == 'U' ? "Utc" : "Cairo"); });

TEST(InvoiceValidatorReceiver, IndividualWithNothingNeedsOnlyAName)
{
    // The receiver check gets no invoice total, so a blank id and an empty address are accepted
    // for an individual. The name is demanded all the same.
    const PartyDraft receiver{PartyType::person, u" "_s, QString(), AddressDraft{}};
    EXPECT_EQ(invoiceTexts(InvoiceValidator::validateReceiver(receiver, invoiceContext(), kIssuerRin)),
              (std::vector<std::string>{"error:receiver.name:required"}));
}

TEST(InvoiceValidatorReceiver, KeepsOnlyReceiverIssuesOfBothSeverities)
{
    struct ReceiverCase
    {
        const char *name;
        PartyDraft receiver;
        std::vector<std::string> expected;
    };
    // The name is reported once, even for a business, where it is required anyway. For an
    // individual it follows the address issues. An id that is present must be well formed, and a
    // started address must be completed.
    const std::vector<ReceiverCase> cases = {
        {"business with the issuer's own RIN",
         PartyDraft{PartyType::business, kIssuerRin, u"Me"_s, fullAddress(u"EG"_s)},
         {"error:receiver.id:sameAsIssuer"}},
        {"business without name reports the name once",
         PartyDraft{PartyType::business, u"987654321"_s, u" "_s, fullAddress(u"EG"_s)},
         {"error:receiver.name:required"}},
        {"foreigner in Egypt keeps its warning",
         PartyDraft{PartyType::foreigner, u"X1"_s, u"Y"_s, fullAddress(u"EG"_s)},
         {"warning:receiver.address.country:foreignCountryExpected"}},
        {"individual with a name and a bad id",
         PartyDraft{PartyType::person, u"123"_s, u"Ali"_s, AddressDraft{}},
         {"error:receiver.id:invalidNationalId"}},
        {"individual with a started address",
         PartyDraft{PartyType::person, QString(), QString(), addressWithStreet(u"Tahrir"_s)},
         {"error:receiver.address.governate:required", "error:receiver.address.regionCity:required",
          "error:receiver.address.buildingNumber:required", "error:receiver.name:required"}},
    };
    for (const ReceiverCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A party alone does not say who the issuer is, so the issuer's RIN is passed separately
        // for the sameAsIssuer check.
        EXPECT_EQ(invoiceTexts(InvoiceValidator::validateReceiver(c.receiver, invoiceContext(), kIssuerRin)), c.expected);
    }
}

} // namespace

// Long invoices take shortcuts (calculated lines by position, table look-ups remembered per run);
// the findings must stay those of each line on its own.
TEST(InvoiceValidator, JudgesEveryLineOnItsOwnInLongInvoices)
{
    // Base draft with three lines that differ in their ids alone, so an issue on one line can be
    // traced to the change made there.
    const auto threeLines = [] {
        InvoiceDraft d = validInvoice();
        d.lines = {validInvoiceLine(u"L1"_s), validInvoiceLine(u"L2"_s), validInvoiceLine(u"L3"_s)};
        return d;
    };
    runInvoiceCases({
        {"calculation in another order",
         [](InvoiceDraft &d) { d.lines[1].discountAmount = Decimal(150); },
         {"error:lines.L2.discountAmount:discountExceedsSales"},
         [](CalculatedInvoice &c) {
             c.lines[1].discountAmount = Decimal(150);
             // Swaps the calculated L1 and L3, so their positions no longer match the draft, while
             // L2 keeps the middle place. Matching must go by line id, and the excess discount has
             // to be reported on L2 alone.
             std::reverse(c.lines.begin(), c.lines.end());
         },
         {},
         threeLines},
        {"a line without calculation",
         [](InvoiceDraft &d) { d.lines[2].discountAmount = Decimal(150); },
         {},
         [](CalculatedInvoice &c) { c.lines.removeLast(); },
         {},
         threeLines},
        {"unit and tax kinds change from line to line",
         [](InvoiceDraft &d) {
             d.lines[1].unitType = u"XX"_s;
             // The first tax lacks its rate, and the second repeats T1 in lower case. Neither
             // finding may carry over to L3, which uses the same tax type and subtype with a
             // proper rate and is expected to pass.
             d.lines[1].taxes = {TaxDraft{u"T1"_s, u"V009"_s, std::nullopt, Decimal(3)},
                                 TaxDraft{u"t1"_s, u"V009"_s, Decimal(14), std::nullopt}};
             d.lines[2].taxes = {TaxDraft{u"T1"_s, u" v009 "_s, Decimal(14), std::nullopt}};
         },
         {"error:lines.L2.unitType:unknownCode{table: unit}", "error:lines.L2.taxes.0.rate:required",
          "error:lines.L2.taxes.1.taxType:duplicateTaxType"},
         {},
         {},
         threeLines},
        {"line texts over their limits",
         [](InvoiceDraft &d) {
             d.lines[0].description = QString(501, u'd');
             // Six characters against a limit of 5 that the context hook sets under
             // lines.*.internalCode, one entry that applies to a line whatever its id. The
             // description is set after it but reported before it.
             d.lines[2].internalCode = QString(6, u'i');
             d.lines[2].description = u" "_s;
         },
         {"error:lines.L1.description:tooLong{max: 500}", "error:lines.L3.description:required",
          "error:lines.L3.internalCode:tooLong{max: 5}"},
         {},
         [](ValidationContext &c) { c.schemaHints.maxLengths.insert(u"lines.*.internalCode"_s, 5); },
         threeLines},
    });
}
