/*
 * Checks which issues ReceiptValidator reports for a receipt draft, in what order and with which
 * parameters. A table case starts from a draft without issues, edits it, lets the real calculator
 * work out the amounts, may then override amounts or context, and compares the resulting issue
 * list as texts. Because whole lists are compared, an extra issue fails a case just as a missing
 * one does, so an edit has to break just the rule it is about. Time comes from a clock fixed at
 * one instant, and the calendar rules at the end run once per time zone, so results do not depend
 * on the machine's date or zone.
 */
#include "domain/receipts/receipt_validator.h"

#include "domain/receipts/return_draft.h"

#include "../services/invoice_test_tables.h"
#include "support/scoped_time_zone.h"
#include "support/test_values.h"

#include <optional>

#include <QMetaType>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

using ravlo::test::dec;

const CodeTables &receiptTables()
{
    return test::invoiceCodeTables();
}

// The calculator is built on first use and then shared by the tests. It gets the same tables as
// the validation context, so both sides look up tax codes in one place.
const ReceiptCalculator &validatorCalculator()
{
    static const ReceiptCalculator c(receiptTables());
    return c;
}

// 12:00 in Cairo (summer time, UTC+3), 09:00 UTC.
const DateTime kReceiptNow = DateTime::utc(2024, 5, 10, 9, 0, 0);
// Nine digits, and the same nine stand in the middle of kItemCode. The buyer tests reuse this
// number to provoke sameAsIssuer.
const QString kSellerRin = u"123456789"_s;
const QString kItemCode = u"EG-123456789-100"_s;
// 64 characters that are all hexadecimal digits, the shape a return's reference must have.
const QString kSaleUuid = QString(64, u'a');

// Fills what the profile check asks for and leaves the syndicate licence unset. Cases with a
// professional receipt type therefore have to add a licence through withPos, or an issue at "pos"
// joins their list.
PosProfile validPos()
{
    PosProfile p;
    p.serial = u"POS-1"_s;
    p.rin = kSellerRin;
    p.companyTradeName = u"Seller"_s;
    p.branchCode = u"0"_s;
    p.branchAddress.governate = u"Cairo"_s;
    p.branchAddress.regionCity = u"Nasr City"_s;
    p.branchAddress.street = u"Abbas El Akkad"_s;
    p.branchAddress.buildingNumber = u"12"_s;
    p.activityCode = u"4620"_s;
    return p;
}

// The id becomes part of the issue path: a line made with L1 reports under "lines.L1". Lines added
// to one draft need different ids for the expected texts to tell them apart.
ReceiptLineDraft validLine(const QString &id)
{
    ReceiptLineDraft line;
    line.id = id;
    line.internalCode = u"W-1"_s;
    line.description = u"Widget"_s;
    line.itemType = ItemType::egs;
    line.itemCode = kItemCode;
    line.unitType = u"EA"_s;
    line.quantity = Decimal(1);
    line.unitPrice = Decimal(100);
    // One tax given by rate, with no amount. Tests that clear or replace this entry rely on it
    // being at index 0.
    line.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
    return line;
}

// Either argument may be empty, which lets a case choose between a discount by rate, by amount, by
// both or by neither. The description is filled in so that it raises no issue of its own.
ReceiptDiscountDraft discount(std::optional<Decimal> rate, std::optional<Decimal> amount)
{
    return ReceiptDiscountDraft{u"Offer"_s, std::move(rate), std::move(amount)};
}

// A cash sale in EGP without any issue.
ReceiptDraft validSale()
{
    ReceiptDraft d;
    d.id = u"draft-1"_s;
    d.lines = {validLine(u"L1"_s)};
    return d;
}

// A return of 1 of the 3 units sold under kItemCode at 100 each.
ReceiptDraft validReturn()
{
    ReceiptDraft d = validSale();
    d.type = ReceiptType::saleReturn;
    d.referenceUuid = kSaleUuid;
    return d;
}

// Builds the stored sale a return is compared with. The defaults, one hour old and of the plain
// sale type, fit validReturn, so a case passes its own date or type just when it tests the age or
// the industry.
ReturnableSale saleOf(std::initializer_list<std::pair<QString, ReturnableLine>> lines,
                      DateTime issued = kReceiptNow.addSecs(-3600), ReceiptType type = ReceiptType::sale)
{
    return ReturnableSale{type, issued, QList<std::pair<QString, ReturnableLine>>(lines)};
}

// The first number of ReturnableLine is the price of the sale and the second the quantity that can
// still be returned, here 3 at 100.
ReturnableSale threeSold()
{
    return saleOf({{kItemCode, ReturnableLine{Decimal(100), Decimal(3)}}});
}

// Turns the issues into plain strings in the order they were reported, so that a failed comparison
// prints readable texts and a change of order is noticed.
std::vector<std::string> receiptTexts(const QList<ValidationIssue> &issues)
{
    std::vector<std::string> out;
    for (const ValidationIssue &issue : issues)
        out.push_back(issue.debugText().toStdString());
    return out;
}

// The members are filled by position, which is why cases write {} to reach a later one. An empty
// function for context or calculation means "leave as it is", while base falls back to validSale
// when it is left out.
struct ReceiptCase
{
    const char *name;
    // Called without a test for emptiness, so a case must give a function here; noChange serves
    // when the draft stays as it is.
    std::function<void(ReceiptDraft &)> draft;
    // The full list in the form severity:path:code{parameters}. An empty list states that the
    // draft has no issues.
    std::vector<std::string> expected;
    std::function<void(ReceiptValidationContext &)> context = {};
    // Replaces the calculator's amounts when set.
    std::function<void(CalculatedReceipt &)> calculation = {};
    // Makes a fresh draft for each run, so that edits of one case cannot leak into the next. A
    // case built on validReturn already has the return type and a well-formed reference.
    std::function<ReceiptDraft()> base = validSale;
};

// The context starts with the complete profile, the fixed time and no stored sale. Without a
// stored sale a return is not compared with anything; withSale adds one.
ReceiptValidationContext baseContext()
{
    ManualClock clock(kReceiptNow);
    return ReceiptValidationContext::at(receiptTables(), validPos(), clock);
}

// The order matters. The draft is edited before the amounts are calculated, so totals follow the
// edit: a price of -1 really yields negative sales and the document issues that go with them. The
// override of the amounts comes after the calculation, since it would be overwritten otherwise.
QList<ValidationIssue> run(const ReceiptCase &c)
{
    ReceiptDraft draft = c.base();
    c.draft(draft);
    CalculatedReceipt calculation = validatorCalculator().calculate(draft);
    if (c.calculation)
        c.calculation(calculation);
    ReceiptValidationContext context = baseContext();
    if (c.context)
        c.context(context);
    return ReceiptValidator::validate(draft, calculation, context);
}

// Compares the whole list of every case: paths, codes, severities, parameters and order.
void runReceiptCases(const std::vector<ReceiptCase> &cases)
{
    for (const ReceiptCase &c : cases) {
        // Adds the case name to a failure message, as all cases of a table fail at the same source
        // line.
        SCOPED_TRACE(c.name);
        // A mismatch does not stop the loop, so the remaining cases still run and report.
        EXPECT_EQ(receiptTexts(run(c)), c.expected);
    }
}

const auto noChange = [](ReceiptDraft &) {};

// The change is copied into the returned function, because that function is stored in the case and
// runs after this call has ended.
std::function<void(ReceiptValidationContext &)> withPos(std::function<void(PosProfile &)> change)
{
    return [change](ReceiptValidationContext &c) { change(c.pos); };
}

// Sets the stored sale, which switches on the comparison of a return with what was sold: industry,
// age, codes, prices and quantities.
std::function<void(ReceiptValidationContext &)> withSale(ReturnableSale sale)
{
    return [sale](ReceiptValidationContext &c) { c.originalSale = sale; };
}

// Replaces the final total alone and leaves sales and discounts as calculated, so a case can reach
// a money limit without inventing lines that add up to it. The pointer is kept until the case
// runs, so pass a string literal.
std::function<void(CalculatedReceipt &)> totalOf(const char *amount)
{
    return [amount](CalculatedReceipt &c) { c.totalAmount = dec(amount); };
}

// The starting point for the other tables: if one of these drafts had an issue, that issue would
// show up in the cases built on it. The second return case has no stored sale and passes, since
// there is nothing to compare it with.
TEST(ReceiptValidator, ValidSaleAndValidReturnHaveNoIssues)
{
    runReceiptCases({
        {"sale", noChange, {}},
        {"return of what is left", noChange, {}, withSale(threeSold()), {}, validReturn},
        {"return without a stored sale", noChange, {}, {}, {}, validReturn},
    });
}

TEST(ReceiptValidator, ChecksThePosProfile)
{
    // Each gap in the profile gives this one text, with the path "pos" and no hint of the field
    // concerned.
    const std::vector<std::string> incomplete = {"error:pos:posProfileIncomplete"};
    runReceiptCases({
        {"blank serial", noChange, incomplete, withPos([](PosProfile &p) { p.serial = u" "_s; })},
        {"several gaps give one issue",
         noChange,
         incomplete,
         withPos([](PosProfile &p) {
             // Three fields are missing, one of them filled with a blank, and still a single issue
             // is expected, not three.
             p.companyTradeName.clear();
             p.branchCode = u" "_s;
             p.branchAddress.street.clear();
         })},
        {"eight-digit RIN", noChange, incomplete, withPos([](PosProfile &p) { p.rin = u"12345678"_s; })},
        {"RIN and activity inside blanks",
         noChange,
         {},
         withPos([](PosProfile &p) {
             // Both codes are trimmed before they are checked. Without the trimming the RIN would
             // be 11 characters long and the activity would not be found in the table.
             p.rin = u" 123456789 "_s;
             p.activityCode = u" 4620 "_s;
         })},
        {"unknown activity", noChange, incomplete, withPos([](PosProfile &p) { p.activityCode = u"9999"_s; })},
        {"activity of five digits", noChange, incomplete, withPos([](PosProfile &p) { p.activityCode = u"46200"_s; })},
        {"no governate", noChange, incomplete, withPos([](PosProfile &p) { p.branchAddress.governate.clear(); })},
        {"no building number",
         noChange,
         incomplete,
         withPos([](PosProfile &p) { p.branchAddress.buildingNumber = u" "_s; })},
        {"no region", noChange, incomplete, withPos([](PosProfile &p) { p.branchAddress.regionCity.clear(); })},
    });
}

// The licence belongs to the profile but is checked just for the professional types, so the path
// is "pos" while the parameter names the receipt type. Blank text counts as missing and gives the
// required issue; text that is present but malformed gives invalidSyndicateLicense.
TEST(ReceiptValidator, AsksProfessionalReceiptsForASyndicateLicence)
{
    const auto professional = [](ReceiptDraft &d) { d.type = ReceiptType::professional; };
    // The text is converted when the case runs, so the captured pointer has to be a literal that
    // lives that long.
    const auto licence = [](const char *text) {
        return withPos([text](PosProfile &p) { p.syndicateLicenseNumber = QString::fromLatin1(text); });
    };
    // The upper limit is 30 digits: 30 pass and 31 do not. A single C, also with blanks around it,
    // is accepted in place of a number. The return case starts from validReturn because a
    // professional return without a reference would add an issue of its own.
    runReceiptCases({
        {"blank", professional, {"error:pos:requiredForReceiptType{type: SP}"}, licence("  ")},
        {"C for cash", professional, {}, licence(" C ")},
        {"too short", professional, {"error:pos:invalidSyndicateLicense"}, licence("123")},
        {"ten digits", professional, {}, licence("1234567890")},
        {"thirty digits", professional, {}, licence("123456789012345678901234567890")},
        {"thirty-one digits", professional, {"error:pos:invalidSyndicateLicense"},
         licence("1234567890123456789012345678901")},
        {"a return of the industry too",
         [](ReceiptDraft &d) { d.type = ReceiptType::professionalReturn; },
         {"error:pos:requiredForReceiptType{type: RP}"},
         licence(""),
         {},
         validReturn},
        {"not checked for other industries", noChange, {}, licence("123")},
    });
}

TEST(ReceiptValidator, CountsTheLines)
{
    // Replaces the lines by the given number of valid ones, with ids from L0 on. Each line is
    // valid in itself, so the issue can come from the count alone.
    const auto lines = [](int count) {
        return [count](ReceiptDraft &d) {
            d.lines.clear();
            for (int i = 0; i < count; ++i)
                d.lines.append(validLine(u"L"_s + QString::number(i)));
        };
    };
    runReceiptCases({
        {"no lines", lines(0), {"error:document:noLines"}},
        {"no lines, and the totals are still checked",
         [](ReceiptDraft &d) {
             // With no lines the sales are 0, and an extra discount of 5 takes the total below
             // zero. The expected list shows that an empty draft does not end the validation
             // early, and that an extra discount does not count towards discountExceedsSales.
             d.lines.clear();
             d.extraDiscounts = {discount(std::nullopt, Decimal(5))};
         },
         {"error:document:noLines", "error:document:negativeTotal"}},
        {"300 lines", lines(300), {}},
        {"301 lines", lines(301), {"error:document:tooManyLines{max: 300}"}},
    });
}

TEST(ReceiptValidator, ChecksTheLineTexts)
{
    // Applies a change to the first line, whose id is L1, so the expected paths begin with
    // "lines.L1".
    const auto edit = [](std::function<void(ReceiptLineDraft &)> change) {
        return [change](ReceiptDraft &d) { change(d.lines[0]); };
    };
    runReceiptCases({
        {"blank description and internal code",
         edit([](ReceiptLineDraft &l) {
             // One text consists of blanks and the other is empty; both count as missing.
             l.description = u"  "_s;
             l.internalCode.clear();
         }),
         {"error:lines.L1.description:required", "error:lines.L1.internalCode:required"}},
        {"longest texts inside blanks",
         edit([](ReceiptLineDraft &l) {
             // The limit applies to the trimmed text: 502 characters go in, 500 remain, and that
             // is still allowed.
             l.description = u" "_s + QString(500, u'd') + u" "_s;
             l.internalCode = u" "_s + QString(50, u'c') + u" "_s;
         }),
         {}},
        {"texts one too long",
         edit([](ReceiptLineDraft &l) {
             // One character above each limit, 500 for the description and 50 for the internal
             // code.
             l.description = QString(501, u'd');
             l.internalCode = QString(51, u'c');
         }),
         {"error:lines.L1.description:tooLong{max: 500}", "error:lines.L1.internalCode:tooLong{max: 50}"}},
        {"blank item code", edit([](ReceiptLineDraft &l) { l.itemCode = u" "_s; }),
         {"error:lines.L1.itemCode:required"}},
        {"EGS code inside blanks", edit([](ReceiptLineDraft &l) { l.itemCode = u" "_s + kItemCode + u" "_s; }), {}},
        {"EGS code with a blank in its tail",
         edit([](ReceiptLineDraft &l) { l.itemCode = u"EG-123456789-1 0"_s; }),
         {"error:lines.L1.itemCode:invalidItemCode{itemType: EGS}"}},
        {"EGS code in lower case",
         edit([](ReceiptLineDraft &l) { l.itemCode = u"eg-123456789-100"_s; }),
         {"error:lines.L1.itemCode:invalidItemCode{itemType: EGS}"}},
        {"EGS code with eight digits",
         edit([](ReceiptLineDraft &l) { l.itemCode = u"EG-12345678-100"_s; }),
         {"error:lines.L1.itemCode:invalidItemCode{itemType: EGS}"}},
        {"GS1 of 8 and of 14 digits",
         [](ReceiptDraft &d) {
             // 8 and 14 digits are the two ends of the accepted length for GS1, and both pass.
             d.lines[0].itemType = ItemType::gs1;
             d.lines[0].itemCode = u"12345678"_s;
             d.lines.append(validLine(u"L2"_s));
             d.lines[1].itemType = ItemType::gs1;
             d.lines[1].itemCode = u"12345678901234"_s;
         },
         {}},
        {"GS1 of 7 digits, of 15 and an EGS code typed as GS1",
         [](ReceiptDraft &d) {
             // 7 and 15 digits lie just outside the accepted length. The third line keeps its EGS
             // code and changes the type alone, which shows that the item type decides the form
             // the code is checked against.
             d.lines[0].itemType = ItemType::gs1;
             d.lines[0].itemCode = u"1234567"_s;
             d.lines.append(validLine(u"L2"_s));
             d.lines[1].itemType = ItemType::gs1;
             d.lines[1].itemCode = u"123456789012345"_s;
             d.lines.append(validLine(u"L3"_s));
             d.lines[2].itemType = ItemType::gs1;
         },
         {"error:lines.L1.itemCode:invalidItemCode{itemType: GS1}",
          "error:lines.L2.itemCode:invalidItemCode{itemType: GS1}",
          "error:lines.L3.itemCode:invalidItemCode{itemType: GS1}"}},
        {"unit in lower case inside blanks", edit([](ReceiptLineDraft &l) { l.unitType = u" kgm "_s; }), {}},
        {"unknown unit", edit([](ReceiptLineDraft &l) { l.unitType = u"XX"_s; }),
         {"error:lines.L1.unitType:unknownCode"}},
        {"blank unit", edit([](ReceiptLineDraft &l) { l.unitType = u" "_s; }),
         {"error:lines.L1.unitType:unknownCode"}},
    });
}

TEST(ReceiptValidator, ChecksTheLineNumbers)
{
    const auto edit = [](std::function<void(ReceiptLineDraft &)> change) {
        return [change](ReceiptDraft &d) { change(d.lines[0]); };
    };
    // Several rules may hit one number. A quantity of -1.123456 is not positive and has six
    // decimal places, so it gets both issues. At a price of 100 it also makes sales of -112.3456,
    // which lie below a discount of 0 and give a negative total, hence the two document issues. A
    // price of 0 is fine, as only a negative price is refused.
    runReceiptCases({
        {"no quantity and no price",
         edit([](ReceiptLineDraft &l) {
             // A missing number gives the required issue and nothing else: the amounts then stay
             // at zero or above, so no document issue follows.
             l.quantity.reset();
             l.unitPrice.reset();
         }),
         {"error:lines.L1.quantity:required", "error:lines.L1.unitPrice:required"}},
        {"zero quantity",
         edit([](ReceiptLineDraft &l) { l.quantity = Decimal(0); }),
         {"error:lines.L1.quantity:mustBePositive"}},
        {"negative quantity with six places",
         edit([](ReceiptLineDraft &l) { l.quantity = dec("-1.123456"); }),
         {"error:lines.L1.quantity:mustBePositive", "error:lines.L1.quantity:tooManyDecimals{max: 5}",
          "error:document:discountExceedsSales", "error:document:negativeTotal"}},
        {"trailing zeros do not count as places",
         edit([](ReceiptLineDraft &l) {
             // The places are counted after trailing zeros are dropped: 1.1234500000 has five
             // places and 0.00001000 has five as well, the most that is allowed.
             l.quantity = dec("1.1234500000");
             l.unitPrice = dec("0.00001000");
         }),
         {}},
        {"free line", edit([](ReceiptLineDraft &l) { l.unitPrice = Decimal(0); }), {}},
        {"negative price",
         edit([](ReceiptLineDraft &l) { l.unitPrice = dec("-1"); }),
         {"error:lines.L1.unitPrice:mustNotBeNegative", "error:document:discountExceedsSales",
          "error:document:negativeTotal"}},
        {"price with six places",
         edit([](ReceiptLineDraft &l) { l.unitPrice = dec("1.123456"); }),
         {"error:lines.L1.unitPrice:tooManyDecimals{max: 5}"}},
        {"negative value difference is allowed, six places are not",
         edit([](ReceiptLineDraft &l) { l.valueDifference = dec("-1.123456"); }),
         {"error:lines.L1.valueDifference:tooManyDecimals{max: 5}"}},
    });
}

TEST(ReceiptValidator, ChecksTheTaxesOfALine)
{
    // Replaces the tax of the first line by the given list. The number in the expected path is the
    // position in this list, counted from 0.
    const auto taxes = [](QList<TaxDraft> list) { return [list](ReceiptDraft &d) { d.lines[0].taxes = list; }; };
    // A tax given by rate. Type and subtype are passed as texts so that cases can use unknown
    // codes and other letter cases.
    const auto rated = [](const char *type, const char *sub, std::optional<Decimal> rate) {
        return TaxDraft{QString::fromLatin1(type), QString::fromLatin1(sub), std::move(rate), std::nullopt};
    };
    // A tax whose subtype the tables treat as a fixed amount. Its rate is not looked at: a rate of
    // 5000 would be far above 999, yet the case expects no issue about it.
    const auto fixed = [](std::optional<Decimal> rate, std::optional<Decimal> amount) {
        return TaxDraft{u"T3"_s, u"Tbl02"_s, std::move(rate), std::move(amount)};
    };
    // For a known type and subtype, the subtype decides whether rate or amount is required. When
    // one of the codes is unknown or they do not belong together, that issue replaces the ones
    // about rate and amount, as the cases without a rate show. Types are compared without regard
    // to letter case and the later entry is marked as the duplicate. Being a duplicate does not
    // hide an unknown code, so the second T99 gets both issues, duplicate first.
    runReceiptCases({
        {"rate with three places", taxes({rated("T1", "V009", dec("14.125"))}),
         {"error:lines.L1.taxes.0.rate:tooManyDecimals{max: 2}"}},
        {"rate with a trailing zero", taxes({rated("T1", "V009", dec("14.10"))}), {}},
        {"rate of 999 passes, 1000 and -1 do not",
         taxes({rated("T1", "V009", Decimal(999)), rated("T2", "Tbl01", Decimal(1000)),
                rated("T4", "W010", Decimal(-1))}),
         {"error:lines.L1.taxes.1.rate:rateOutOfRange{min: 0, max: 999}",
          "error:lines.L1.taxes.2.rate:rateOutOfRange{min: 0, max: 999}"}},
        {"rate out of range with three places",
         taxes({rated("T1", "V009", dec("1000.125"))}),
         {"error:lines.L1.taxes.0.rate:rateOutOfRange{min: 0, max: 999}",
          "error:lines.L1.taxes.0.rate:tooManyDecimals{max: 2}"}},
        {"no rate", taxes({rated("T1", "V009", std::nullopt)}), {"error:lines.L1.taxes.0.rate:required"}},
        {"fixed amount needs an amount and ignores its rate",
         taxes({fixed(Decimal(5000), std::nullopt)}),
         {"error:lines.L1.taxes.0.amount:required"}},
        {"fixed amount given", taxes({fixed(Decimal(5000), Decimal(5))}), {}},
        {"fixed amount negative",
         taxes({fixed(std::nullopt, dec("-1"))}),
         {"error:lines.L1.taxes.0.amount:mustNotBeNegative"}},
        {"fixed amount with six places",
         taxes({fixed(std::nullopt, dec("1.123456"))}),
         {"error:lines.L1.taxes.0.amount:tooManyDecimals{max: 5}"}},
        {"a fixed subtype of a rate type", taxes({TaxDraft{u"T1"_s, u"V900"_s, std::nullopt, std::nullopt}}),
         {"error:lines.L1.taxes.0.amount:required"}},
        {"the same type in two letter cases",
         taxes({rated("t1", "v009", Decimal(14)), rated("T1", "V009", Decimal(14))}),
         {"error:lines.L1.taxes.1.taxType:duplicateTaxType"}},
        {"an unknown type twice",
         taxes({rated("T99", "X", Decimal(1)), rated("t99", "X", Decimal(1))}),
         {"error:lines.L1.taxes.0.taxType:unknownCode", "error:lines.L1.taxes.1.taxType:duplicateTaxType",
          "error:lines.L1.taxes.1.taxType:unknownCode"}},
        {"an unknown type hides its other problems",
         taxes({rated("T99", "X", std::nullopt)}),
         {"error:lines.L1.taxes.0.taxType:unknownCode"}},
        {"unknown subtype", taxes({rated("T1", "V999", std::nullopt)}),
         {"error:lines.L1.taxes.0.subType:unknownCode"}},
        {"subtype of another type", taxes({rated("T1", "Tbl01", std::nullopt)}),
         {"error:lines.L1.taxes.0.subType:subTypeMismatch"}},
        {"issues of two lines in line order",
         [](ReceiptDraft &d) {
             // Breaks a tax of the first line and the description of the second. All issues of L1
             // come before those of L2, although descriptions are checked before taxes within a
             // line.
             d.lines[0].taxes[0].rate.reset();
             d.lines.append(validLine(u"L2"_s));
             d.lines[1].description.clear();
         },
         {"error:lines.L1.taxes.0.rate:required", "error:lines.L2.description:required"}},
    });
}

TEST(ReceiptValidator, ChecksEveryDiscount)
{
    // Puts one discount on the first line, so its path ends in index 0.
    const auto commercial = [](ReceiptDiscountDraft d) {
        return [d](ReceiptDraft &draft) { draft.lines[0].commercialDiscounts = {d}; };
    };
    // A rate above 0 stands in for the amount; a rate of 0 or below does not, so the amount is
    // then required. That is why -5 gives two issues, one for the range and one for the amount. A
    // rate of 120 is out of range but still counts as a rate: it turns sales of 100 into a
    // discount of 120, which brings the two document issues instead of a missing amount.
    runReceiptCases({
        {"by rate without amount", commercial(discount(Decimal(10), std::nullopt)), {}},
        {"rate 0 and no amount", commercial(discount(Decimal(0), std::nullopt)),
         {"error:lines.L1.commercialDiscounts.0.amount:required"}},
        {"rate above 100 skips the amount",
         commercial(discount(Decimal(120), std::nullopt)),
         {"error:lines.L1.commercialDiscounts.0.rate:rateOutOfRange{min: 0, max: 100}",
          "error:document:discountExceedsSales", "error:document:negativeTotal"}},
        {"negative rate is no rate: the amount is needed",
         commercial(discount(Decimal(-5), std::nullopt)),
         {"error:lines.L1.commercialDiscounts.0.rate:rateOutOfRange{min: 0, max: 100}",
          "error:lines.L1.commercialDiscounts.0.amount:required"}},
        {"rate with three places", commercial(discount(dec("10.125"), std::nullopt)),
         {"error:lines.L1.commercialDiscounts.0.rate:tooManyDecimals{max: 2}"}},
        {"rate with two places", commercial(discount(dec("10.50"), std::nullopt)), {}},
        {"a rate beside an amount is checked too",
         commercial(discount(dec("0.001"), Decimal(1))),
         {"error:lines.L1.commercialDiscounts.0.rate:tooManyDecimals{max: 2}"}},
        {"negative amount", commercial(discount(std::nullopt, dec("-1"))),
         {"error:lines.L1.commercialDiscounts.0.amount:mustNotBeNegative"}},
        {"amount with six places", commercial(discount(std::nullopt, dec("1.123456"))),
         {"error:lines.L1.commercialDiscounts.0.amount:tooManyDecimals{max: 5}"}},
        {"description blank or too long",
         [](ReceiptDraft &d) {
             // Each entry has a rate of 1, so the amounts raise nothing and the descriptions are
             // tested alone: blank, 51 characters and 50, the longest allowed.
             d.lines[0].commercialDiscounts = {ReceiptDiscountDraft{u" "_s, Decimal(1), std::nullopt},
                                               ReceiptDiscountDraft{QString(51, u'x'), Decimal(1), std::nullopt},
                                               ReceiptDiscountDraft{QString(50, u'x'), Decimal(1), std::nullopt}};
         },
         {"error:lines.L1.commercialDiscounts.0.description:required",
          "error:lines.L1.commercialDiscounts.1.description:tooLong{max: 50}"}},
        {"every kind of discount, in order",
         [](ReceiptDraft &d) {
             ReceiptLineDraft &l = d.lines[0];
             // The first entry is valid and the second is not, so the expected index 1 proves that
             // the path gives the position in the list and not a count of faulty entries.
             l.commercialDiscounts = {discount(Decimal(1), std::nullopt), discount(Decimal(0), std::nullopt)};
             l.itemDiscounts = {discount(Decimal(0), std::nullopt)};
             // A line has just one discount of each additional kind, so these paths have no index.
             // An empty discount is not the same as none: once present, it needs an amount.
             l.additionalCommercialDiscount = discount(std::nullopt, std::nullopt);
             l.additionalItemDiscount = discount(std::nullopt, std::nullopt);
             // Extra discounts belong to the whole receipt. Their path starts at the top level and
             // their issues follow those of the lines.
             d.extraDiscounts = {discount(Decimal(1), std::nullopt), discount(std::nullopt, dec("-1"))};
         },
         {"error:lines.L1.commercialDiscounts.1.amount:required", "error:lines.L1.itemDiscounts.0.amount:required",
          "error:lines.L1.additionalCommercialDiscount.amount:required",
          "error:lines.L1.additionalItemDiscount.amount:required", "error:extraDiscounts.1.amount:mustNotBeNegative"}},
    });
}

TEST(ReceiptValidator, ChecksTheBuyer)
{
    const auto buyer = [](PartyType type, const char *id, const char *name) {
        // The texts are read as UTF-8 because one case passes Arabic-Indic digits; these are
        // digits to Unicode but not accepted in a RIN.
        return [=](ReceiptDraft &d) {
            d.buyer.type = type;
            d.buyer.id = QString::fromUtf8(id);
            d.buyer.name = QString::fromUtf8(name);
        };
    };
    // What is required depends on the buyer's type. A business needs a name and an id of nine
    // digits, a foreigner a name and an id of any form, and a person may leave both out, though an
    // id that is given must be a valid national ID. The comparison with the seller trims both
    // sides, which is why blanks are tried once on the buyer and once on the profile.
    runReceiptCases({
        {"business with its RIN and name", buyer(PartyType::business, "987654321", "Buyer Co"), {}},
        {"business without id or name", buyer(PartyType::business, " ", ""),
         {"error:buyer.id:required", "error:buyer.name:required"}},
        {"business with the seller's RIN", buyer(PartyType::business, " 123456789 ", "Me"),
         {"error:buyer.id:sameAsIssuer"}},
        {"business with the seller's RIN kept with blanks",
         buyer(PartyType::business, "123456789", "Me"),
         {"error:buyer.id:sameAsIssuer"},
         withPos([](PosProfile &p) { p.rin = u" 123456789 "_s; })},
        {"business with eight digits", buyer(PartyType::business, "12345678", "B"), {"error:buyer.id:invalidRin"}},
        {"business with Arabic-Indic digits", buyer(PartyType::business, "١٢٣٤٥٦٧٨٩", "B"),
         {"error:buyer.id:invalidRin"}},
        {"person with nothing", buyer(PartyType::person, "", ""), {}},
        {"person with a valid national ID inside blanks", buyer(PartyType::person, " 29001010112345 ", ""), {}},
        {"person with a bad national ID", buyer(PartyType::person, "12345", "P"),
         {"error:buyer.id:invalidNationalId"}},
        {"foreigner without id or name", buyer(PartyType::foreigner, "", " "),
         {"error:buyer.id:required", "error:buyer.name:required"}},
        {"foreigner with any id", buyer(PartyType::foreigner, "X-1", "F"), {}},
        {"texts too long",
         [](ReceiptDraft &d) {
             // One character above each limit: 100 for the name, 30 for the mobile number and the
             // payment number. The limits hold for fields the buyer's type does not require, too.
             d.buyer.name = QString(101, u'n');
             d.buyer.mobileNumber = QString(31, u'1');
             d.buyer.paymentNumber = QString(31, u'2');
         },
         {"error:buyer.name:tooLong{max: 100}", "error:buyer.mobileNumber:tooLong{max: 30}",
          "error:buyer.paymentNumber:tooLong{max: 30}"}},
        {"longest texts",
         [](ReceiptDraft &d) {
             d.buyer.type = PartyType::business;
             d.buyer.id = u"987654321"_s;
             d.buyer.name = QString(100, u'n');
             d.buyer.mobileNumber = QString(30, u'1');
             d.buyer.paymentNumber = QString(30, u'2');
         },
         {}},
    });
}

TEST(ReceiptValidator, ChecksIndustryFields)
{
    const auto type = [](ReceiptType t) { return [t](ReceiptDraft &d) { d.type = t; }; };
    // Gives the profile an accepted licence, so that the professional cases below show the
    // contractor rules without an issue at "pos".
    const auto licensed = withPos([](PosProfile &p) { p.syndicateLicenseNumber = u"C"_s; });
    // The order is part of the expectation: contractor before beneficiary, the name first and the
    // amount before the rate.
    const std::vector<std::string> allFive = {
        "error:contractor.name:requiredForReceiptType{type: SP}",
        "error:contractor.amount:requiredForReceiptType{type: SP}",
        "error:contractor.rate:requiredForReceiptType{type: SP}",
        "error:beneficiary.amount:requiredForReceiptType{type: SP}",
        "error:beneficiary.rate:requiredForReceiptType{type: SP}"};
    // The receipt type decides which optional fields become required, and its short code is given
    // as the parameter. Contractor and beneficiary are asked for when a professional receipt is
    // also paid with a contractor method; either condition alone asks for nothing, as the last two
    // cases show.
    runReceiptCases({
        {"coffee shop without delivery mode", type(ReceiptType::coffeeRestaurant),
         {"error:deliveryMode:requiredForReceiptType{type: SC}"}},
        {"coffee shop with delivery mode",
         [](ReceiptDraft &d) {
             d.type = ReceiptType::coffeeRestaurant;
             d.deliveryMode = DeliveryMode::fromCompany;
         },
         {}},
        {"retail without delivery mode", type(ReceiptType::retail),
         {"error:deliveryMode:requiredForReceiptType{type: SR}"}},
        {"utility without payment number",
         [](ReceiptDraft &d) {
             d.type = ReceiptType::utility;
             // A blank counts as missing here as well. The issue points to the buyer's field,
             // although the receipt type is what requires it.
             d.buyer.paymentNumber = u" "_s;
         },
         {"error:buyer.paymentNumber:requiredForReceiptType{type: SU}"}},
        {"utility with payment number",
         [](ReceiptDraft &d) {
             d.type = ReceiptType::utility;
             d.buyer.paymentNumber = u"ACC-1"_s;
         },
         {}},
        {"order name code too long where it applies",
         [](ReceiptDraft &d) { d.orderNameCode = QString(201, u'o'); },
         {"error:orderNameCode:tooLong{max: 200}"}},
        {"order name code of 200", [](ReceiptDraft &d) { d.orderNameCode = QString(200, u'o'); }, {}},
        {"order name code ignored where it does not apply",
         [](ReceiptDraft &d) {
             // The same 201 characters that are too long on a plain sale raise nothing on this
             // type, since the field is not part of it.
             d.type = ReceiptType::generalServices;
             d.orderNameCode = QString(201, u'o');
         },
         {}},
        {"professional paid with contractor, nothing given",
         [](ReceiptDraft &d) {
             // Neither contractor nor beneficiary is set, and the result is the same five issues
             // as for fields left empty inside them.
             d.type = ReceiptType::professional;
             d.paymentMethod = PaymentMethod::cashWithContractor;
         },
         allFive,
         licensed},
        {"professional paid with contractor, blank contractor and empty beneficiary",
         [](ReceiptDraft &d) {
             d.type = ReceiptType::professional;
             d.paymentMethod = PaymentMethod::visaWithContractor;
             // The amount of 10 is the one value that counts: the blank name and the absent rate
             // are missing, and the empty beneficiary lacks both of its numbers. That leaves four
             // of the five issues.
             d.contractor = ContractorDraft{u" "_s, Decimal(10), std::nullopt};
             d.beneficiary = BeneficiaryDraft{};
         },
         {"error:contractor.name:requiredForReceiptType{type: SP}",
          "error:contractor.rate:requiredForReceiptType{type: SP}",
          "error:beneficiary.amount:requiredForReceiptType{type: SP}",
          "error:beneficiary.rate:requiredForReceiptType{type: SP}"},
         licensed},
        {"professional paid with contractor, everything given",
         [](ReceiptDraft &d) {
             d.type = ReceiptType::professional;
             d.paymentMethod = PaymentMethod::cashWithContractor;
             d.contractor = ContractorDraft{u"Lawyer"_s, Decimal(10), Decimal(5)};
             d.beneficiary = BeneficiaryDraft{Decimal(90), Decimal(95)};
         },
         {},
         licensed},
        {"professional paid in cash", type(ReceiptType::professional), {}, licensed},
        {"contractor payment outside the professions",
         [](ReceiptDraft &d) { d.paymentMethod = PaymentMethod::cashWithContractor; },
         {}},
    });
}

TEST(ReceiptValidator, ChecksTheCurrency)
{
    const auto currency = [](const char *code, std::optional<Decimal> rate) {
        // Leaves the amounts to the calculator, so the rate here also takes part in the
        // calculation of the case.
        return [=](ReceiptDraft &d) {
            d.currency = QString::fromLatin1(code);
            d.exchangeRate = rate;
        };
    };
    // EGP needs no rate. Any other code needs one above 0 with at most five decimal places. A
    // blank code is not EGP, so it is reported as unknown and the rate is asked for as well, while
    // XYZ with a rate of 2 is reported just as unknown.
    runReceiptCases({
        {"EGP in lower case inside blanks needs no rate", currency(" egp ", std::nullopt), {}},
        {"dollars with a rate", currency("USD", dec("50.12345")), {}},
        {"dollars in lower case", currency(" usd ", Decimal(50)), {}},
        {"unknown currency", currency("XYZ", Decimal(2)), {"error:currency:unknownCode"}},
        {"blank currency", currency(" ", std::nullopt),
         {"error:currency:unknownCode", "error:exchangeRate:exchangeRateRequired"}},
        {"no rate", currency("USD", std::nullopt), {"error:exchangeRate:exchangeRateRequired"}},
        {"rate 0", currency("USD", Decimal(0)), {"error:exchangeRate:exchangeRateRequired"}},
        {"rate with six places", currency("USD", dec("50.123456")),
         {"error:exchangeRate:tooManyDecimals{max: 5}"}},
    });
}

TEST(ReceiptValidator, ChecksTheReferenceOfAReturn)
{
    const auto reference = [](QString uuid) { return [uuid](ReceiptDraft &d) { d.referenceUuid = uuid; }; };
    // After trimming, the reference must have 64 hexadecimal digits in either letter case. The
    // case with a "g" has the right length and fails on that last character alone. On a sale the
    // field is not looked at. A stored sale of another industry makes even a well-formed reference
    // invalid, because a return has to match the type of the sale it refers to.
    runReceiptCases({
        {"blank reference", reference(u"  "_s), {"error:referenceUuid:required"}, {}, {}, validReturn},
        {"63 characters", reference(QString(63, u'a')), {"error:referenceUuid:invalidReceiptReference"}, {}, {},
         validReturn},
        {"not hexadecimal", reference(QString(63, u'a') + u'g'), {"error:referenceUuid:invalidReceiptReference"},
         {}, {}, validReturn},
        {"upper case inside blanks", reference(u" "_s + QString(64, u'F') + u" "_s), {}, {}, {}, validReturn},
        {"a sale needs no reference", reference(u"x"_s), {}},
        {"the sale is of another industry",
         noChange,
         {"error:referenceUuid:invalidReceiptReference"},
         withSale(saleOf({{kItemCode, ReturnableLine{Decimal(100), Decimal(3)}}}, kReceiptNow.addSecs(-60),
                         ReceiptType::retail)),
         {},
         validReturn},
        {"the industry's return of its own sale",
         [](ReceiptDraft &d) {
             // This type fits the stored retail sale. Retail asks for a delivery mode, so one is
             // given to keep that rule out of the result.
             d.type = ReceiptType::retailReturn;
             d.deliveryMode = DeliveryMode::fromCompany;
         },
         {},
         withSale(saleOf({{kItemCode, ReturnableLine{Decimal(100), Decimal(3)}}}, kReceiptNow.addSecs(-60),
                         ReceiptType::retail)),
         {},
         validReturn},
    });
}

TEST(ReceiptValidator, ChecksReturnedLinesAgainstTheSale)
{
    // A second code that differs in its tail and is well formed for EGS, so that quantities can be
    // counted for two codes at once.
    const QString other = u"EG-123456789-200"_s;
    // Gives the lines L1 and L2 their quantities; L1 keeps kItemCode and L2 gets the code passed
    // in. The prices stay at 100, equal to the sale's, so the quantity is what the case tests.
    const auto twoLines = [other](const char *first, const char *second, const QString &secondCode) {
        return [=](ReceiptDraft &d) {
            d.lines[0].quantity = dec(first);
            d.lines.append(validLine(u"L2"_s));
            d.lines[1].quantity = dec(second);
            d.lines[1].itemCode = secondCode;
        };
    };
    // 3 units are left of the first code and 1 of the other, both at 100. The cases share this
    // sale, and each run copies it into its own context.
    const auto sale = withSale(saleOf({{kItemCode, ReturnableLine{Decimal(100), Decimal(3)}},
                                       {other, ReturnableLine{Decimal(100), Decimal(1)}}}));
    // Quantities are added up per code and the sum is compared with what is left. With 3 left, 1
    // and 2 pass, while 2 and 2 make 4 and mark both lines, as neither is wrong by itself.
    // Negative quantities are left out of the sum: -1 and 4 would make 3 and fit, but 4 is what
    // counts, so both lines are marked.
    runReceiptCases({
        {"code not sold: nothing else is compared",
         [](ReceiptDraft &d) {
             // Quantity 9 and price 900 would break the other two rules, but without a sold line
             // there is nothing to hold them against, so just the code is reported.
             d.lines[0].itemCode = u"EG-123456789-999"_s;
             d.lines[0].quantity = Decimal(9);
             d.lines[0].unitPrice = Decimal(900);
         },
         {"error:lines.L1.itemCode:invalidReceiptReference"},
         sale, {}, validReturn},
        {"code matched trimmed and in any case",
         [](ReceiptDraft &d) { d.lines[0].itemCode = u" eg-123456789-100 "_s; },
         {"error:lines.L1.itemCode:invalidItemCode{itemType: EGS}"},
         sale, {}, validReturn},
        {"price above the sale's",
         [](ReceiptDraft &d) { d.lines[0].unitPrice = dec("100.00001"); },
         {"error:lines.L1.unitPrice:returnPriceAboveSale{price: 100}"},
         sale, {}, validReturn},
        {"price below the sale's", [](ReceiptDraft &d) { d.lines[0].unitPrice = Decimal(99); }, {}, sale, {},
         validReturn},
        {"all that is left", [](ReceiptDraft &d) { d.lines[0].quantity = Decimal(3); }, {}, sale, {}, validReturn},
        {"more than is left",
         [](ReceiptDraft &d) { d.lines[0].quantity = dec("3.00001"); },
         {"error:lines.L1.quantity:returnQuantityExceeded{max: 3}"},
         sale, {}, validReturn},
        {"two lines of one code within what is left", twoLines("1", "2", kItemCode), {}, sale, {}, validReturn},
        {"two lines of one code that together return too much: both are marked",
         twoLines("2", "2", kItemCode),
         {"error:lines.L1.quantity:returnQuantityExceeded{max: 3}",
          "error:lines.L2.quantity:returnQuantityExceeded{max: 3}"},
         sale, {}, validReturn},
        {"the same code spelt with blanks counts together",
         twoLines("2", "2", u" "_s + kItemCode + u" "_s),
         {"error:lines.L1.quantity:returnQuantityExceeded{max: 3}",
          "error:lines.L2.quantity:returnQuantityExceeded{max: 3}"},
         sale, {}, validReturn},
        {"lines of two codes count apart", twoLines("3", "1", other), {}, sale, {}, validReturn},
        {"only the code over its remainder is marked",
         [other](ReceiptDraft &d) {
             // L1 and L3 return 2 of the first code, within its 3. L2 returns 2 of the other code,
             // which has 1 left, so the mark falls on the line in the middle alone.
             d.lines.append(validLine(u"L2"_s));
             d.lines[1].itemCode = other;
             d.lines[1].quantity = Decimal(2);
             d.lines.append(validLine(u"L3"_s));
         },
         {"error:lines.L2.quantity:returnQuantityExceeded{max: 1}"},
         sale, {}, validReturn},
        {"a negative line makes no room, and its code is marked on every line",
         twoLines("-1", "4", kItemCode),
         {"error:lines.L1.quantity:mustBePositive", "error:lines.L1.quantity:returnQuantityExceeded{max: 3}",
          "error:lines.L2.quantity:returnQuantityExceeded{max: 3}"},
         sale, {}, validReturn},
        {"nothing left of the code",
         noChange,
         {"error:lines.L1.quantity:returnQuantityExceeded{max: 0}"},
         withSale(saleOf({{kItemCode, ReturnableLine{Decimal(100), Decimal(0)}}})), {}, validReturn},
        {"no quantity and no price compare as 0",
         [](ReceiptDraft &d) {
             // Sale price and remainder are both 0 and the missing values are taken as 0. As 0 is
             // not above 0, the required issues stand alone.
             d.lines[0].quantity.reset();
             d.lines[0].unitPrice.reset();
         },
         {"error:lines.L1.quantity:required", "error:lines.L1.unitPrice:required"},
         withSale(saleOf({{kItemCode, ReturnableLine{Decimal(0), Decimal(0)}}})), {}, validReturn},
    });
}

TEST(ReceiptValidator, ChecksAReturnWithoutReference)
{
    // Both values are optional, so a case can leave them out. The draft is based on a sale and has
    // no reference, which this type does not need.
    const auto rwr = [](std::optional<ReturnReason> reason, std::optional<DateTime> sold) {
        return [=](ReceiptDraft &d) {
            d.type = ReceiptType::returnWithoutReference;
            d.returnReason = reason;
            d.salesIssuedDateTime = sold;
        };
    };
    // A sale date equal to now is allowed and one second later is not. In the last case the stored
    // sale has no lines, is 900 days old and is of another industry; it would break three rules if
    // it were compared, so the empty result shows that it is not.
    runReceiptCases({
        {"reason and date, no reference needed", rwr(ReturnReason::international, kReceiptNow), {}},
        {"no reason, no date", rwr(std::nullopt, std::nullopt),
         {"error:returnReason:required", "error:salesIssuedDateTime:required"}},
        {"sold one second after now", rwr(ReturnReason::beforeAdoption, kReceiptNow.addSecs(1)),
         {"error:salesIssuedDateTime:dateInFuture"}},
        {"the stored sale is not compared",
         rwr(ReturnReason::international, kReceiptNow.addSecs(-60)),
         {},
         withSale(saleOf({}, kReceiptNow.addSecs(-86400LL * 900), ReceiptType::retail))},
    });
}

TEST(ReceiptValidator, ChecksTheTotals)
{
    // Both limits are strict: a discount equal to the sales and a total of 0 pass, and a
    // difference of 0.00001 is enough to fail. The amounts are set directly, so each rule is
    // tested without the other: raising the discount here leaves the calculated total as it was.
    runReceiptCases({
        {"discount above the sales",
         noChange,
         {"error:document:discountExceedsSales"},
         {},
         [](CalculatedReceipt &c) { c.totalCommercialDiscount = c.totalSales + dec("0.00001"); }},
        {"discount equal to the sales", noChange, {}, {}, [](CalculatedReceipt &c) {
             c.totalCommercialDiscount = c.totalSales;
         }},
        {"total just below zero", noChange, {"error:document:negativeTotal"}, {}, totalOf("-0.00001")},
        {"total zero", noChange, {}, {}, totalOf("0")},
    });
}

TEST(ReceiptValidator, GivesParametersAsNumbersOrTexts)
{
    // One draft that raises issues with both kinds of parameter. The expected list inside the case
    // stays empty because run() does not read it; the texts are compared further down.
    const ReceiptCase c{"many issues",
                 [](ReceiptDraft &d) {
                     // Matches the type of the stored sale, so the reference is reported for its
                     // age alone and not for a wrong industry.
                     d.type = ReceiptType::coffeeRestaurantReturn;
                     d.deliveryMode = DeliveryMode::fromCompany;
                     d.lines[0].description = QString(501, u'd');
                     // Above the sale's 99.50, as the quantity of 2 below is above the 1.5 that
                     // are left.
                     d.lines[0].unitPrice = Decimal(120);
                     d.lines[0].quantity = Decimal(2);
                     d.lines[0].itemType = ItemType::gs1;
                     // Eight digits are valid for GS1, and the stored sale lists the same code.
                     // The line is therefore found, and price and quantity can be compared.
                     d.lines[0].itemCode = u"12345678"_s;
                 },
                 {},
                 withSale(saleOf({{u"12345678"_s, ReturnableLine{dec("99.50"), dec("1.5")}}},
                                 kReceiptNow.addSecs(-86400LL * 600), ReceiptType::coffeeRestaurant)),
                 totalOf("200000"),
                 validReturn};
    const QList<ValidationIssue> issues = run(c);
    // Returns a copy of the first issue with the code. If there is none, it records a failure and
    // returns an empty issue, so the remaining checks still run.
    const auto find = [&issues](IssueCode code) {
        for (const ValidationIssue &issue : issues) {
            if (issue.code == code)
                return issue;
        }
        ADD_FAILURE() << "no issue " << valueName(code).toStdString();
        return ValidationIssue{};
    };
    for (const ValidationIssue &issue : issues)
        EXPECT_EQ(issue.severity, IssueSeverity::error);
    // The texts used elsewhere do not show whether a parameter is a number or a string, so the
    // variants are compared here. Counts such as 500 characters or 540 days are integers.
    EXPECT_EQ(find(IssueCode::tooLong).param(u"max"), QVariant(500));
    // Decimal values are passed as text, which keeps them exact.
    EXPECT_EQ(find(IssueCode::receiverIdRequired).param(u"threshold"), QVariant(u"150000"_s));
    EXPECT_EQ(find(IssueCode::returnPeriodOver).param(u"days"), QVariant(540));
    // The sale holds 99.50, and the text comes without the trailing zero.
    EXPECT_EQ(find(IssueCode::returnPriceAboveSale).param(u"price"), QVariant(u"99.5"_s));
    EXPECT_EQ(find(IssueCode::returnQuantityExceeded).param(u"max"), QVariant(u"1.5"_s));
    // Shows the order across groups: the lines by themselves, the buyer, the reference, and then
    // the lines against the stored sale, with price before quantity.
    EXPECT_EQ(receiptTexts(issues),
              (std::vector<std::string>{"error:lines.L1.description:tooLong{max: 500}",
                                        "error:buyer.id:receiverIdRequired{threshold: 150000}",
                                        "error:buyer.name:required", "error:referenceUuid:returnPeriodOver{days: 540}",
                                        "error:lines.L1.unitPrice:returnPriceAboveSale{price: 99.5}",
                                        "error:lines.L1.quantity:returnQuantityExceeded{max: 1.5}"}));

    // The remaining parameters are short codes given as text. The code "x" fails the EGS form, and
    // a utility receipt lacks its payment number.
    const QList<ValidationIssue> others = run(ReceiptCase{"type and item type",
                                                   [](ReceiptDraft &d) {
                                                       d.type = ReceiptType::utility;
                                                       d.lines[0].itemCode = u"x"_s;
                                                   },
                                                   {}});
    // Stops the test when the count is wrong, since the next two lines index into the list.
    ASSERT_EQ(others.size(), 2);
    EXPECT_EQ(others[0].param(u"itemType"), QVariant(u"EGS"_s));
    EXPECT_EQ(others[1].param(u"type"), QVariant(u"SU"_s));
}

TEST(ReceiptValidator, AcceptsTheReturnDraftOfASaleWithSeveralLinesOfOneCode)
{
    ReceiptDraft sale = validSale();
    sale.lines = {validLine(u"l1"_s), validLine(u"l2"_s), validLine(u"l3"_s)};
    // Three lines of 2 make 6 units sold under one code at one price.
    sale.lines[0].quantity = Decimal(2);
    sale.lines[1].quantity = Decimal(2);
    sale.lines[2].quantity = Decimal(2);
    // One unit of the six was returned before.
    const ReturnableSale returnable = saleOf({{kItemCode, ReturnableLine{Decimal(100), Decimal(5)}}});
    // The validator adds the lines of a code together, so the draft has to keep the sum of its
    // lines within the 5 that are left. Copying the sold quantities would return 6 and give
    // returnQuantityExceeded. How the units are split among the lines is not tested.
    const ReceiptDraft draft = returnDraftOf(sale, kSaleUuid, returnable, u"return-1"_s);

    ManualClock clock(kReceiptNow);
    // Passes the stored sale directly instead of through withSale; the same sale is used to make
    // the draft and to check it.
    const auto context = ReceiptValidationContext::at(receiptTables(), validPos(), clock, returnable);
    // The amounts are calculated from the very draft that is validated, as in run().
    EXPECT_EQ(receiptTexts(ReceiptValidator::validate(draft, validatorCalculator().calculate(draft), context)),
              std::vector<std::string>{});
}

// National IDs and the day counts are calendar facts, not wall-clock ones: every answer must be
// the same in Cairo (with its summer time) and in UTC. Each instance pins its zone and puts the
// previous one back.
class ReceiptValidatorZones : public ::testing::TestWithParam<const char *>
{
protected:
    // The zone is set before the test body runs, so local times made inside it use the zone of the
    // parameter.
    void SetUp() override { m_zone.emplace(GetParam()); }
    void TearDown() override { m_zone.reset(); }

private:
    // Optional so that the zone can be entered in SetUp and left in TearDown, independent of when
    // the fixture object itself is made and destroyed.
    std::optional<ravlo::test::ScopedTimeZone> m_zone;
};

TEST_P(ReceiptValidatorZones, ReadsTheBirthDateOfANationalId)
{
    struct IdCase
    {
        const char *name;
        const char16_t *id;
        bool valid;
    };
    // An ID has 14 digits: one for the century, six for the date as year, month and day, two for
    // the governorate, then five more. In 29001010112345 the 2 stands for 19xx, 900101 for 1
    // January 1990 and 01 for the governorate; a leading 3 stands for 20xx. The century matters
    // for leap years: 29 February is valid in 2000 but not in 1900. On 28 April 2023 midnight did
    // not exist in Cairo, so a check that went through local midnight could reject a real date.
    const std::vector<IdCase> cases = {
        {"1 January 1990", u"29001010112345", true},
        {"29 February 1999", u"29902290112345", false},
        {"29 February 2000", u"30002290112345", true},
        {"29 February 1900", u"20002290112345", false},
        {"28 February 1999", u"29902280112345", true},
        {"30 April", u"29004300112345", true},
        {"31 April", u"29004310112345", false},
        {"31 December", u"29012310112345", true},
        {"month 0", u"29000010112345", false},
        {"month 13", u"29013010112345", false},
        {"day 0", u"29001000112345", false},
        {"day 32", u"29001320112345", false},
        {"governorate 00", u"29001010012345", false},
        {"governorate 88", u"29001018812345", true},
        {"the night Cairo's clocks skipped", u"32304280112345", true},
        {"a birth date in the future", u"32912310112345", true},
        {"13 digits", u"2900101011234", false},
        {"15 digits", u"290010101123456", false},
        {"century digit 1", u"19001010112345", false},
        {"century digit 4", u"49001010112345", false},
        {"a letter among the digits", u"2900101011234X", false},
        {"Arabic-Indic digits", u"٢٩٠٠١٠١٠١١٢٣٤٥", false},
        {"blanks are the caller's to trim", u" 29001010112345", false},
    };
    for (const IdCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly, without the trimming that happens in the buyer check. This is why a
        // leading blank fails here although the same ID inside blanks passes there.
        EXPECT_EQ(ReceiptValidator::isValidNationalId(QStringView(c.id)), c.valid);
    }
}

// Covers the return period, the check for future dates and the amount from which the buyer must be
// named. Times are given in UTC and as local times, since the same instant must get the same
// answer in either form.
TEST_P(ReceiptValidatorZones, AppliesTheThresholdsAlike)
{
    using namespace std::chrono;
    const std::vector<std::string> periodOver = {"error:referenceUuid:returnPeriodOver{days: 540}"};
    const auto soldAt = [](DateTime issued) {
        return withSale(saleOf({{kItemCode, ReturnableLine{Decimal(100), Decimal(3)}}}, issued));
    };
    // Cairo changed to summer time between the sale and now, so local calendar days would be off.
    const DateTime almost = kReceiptNow.add(-(days(540) + hours(23) + minutes(59)));
    // Full days of elapsed time count, and more than 540 is too late. One microsecond less than
    // 541 days is still 540 and passes, while exactly 541 fails. A sale dated after now has no age
    // to exceed and passes this rule.
    runReceiptCases({
        {"sold 540 days and 23 hours ago", noChange, {}, soldAt(kReceiptNow.add(-(days(540) + hours(23)))), {},
         validReturn},
        {"the same instant held as a local time", noChange, {}, soldAt(almost.toLocal()), {}, validReturn},
        {"sold 541 days ago less a microsecond", noChange, {}, soldAt(kReceiptNow.add(-days(541)).addMicros(1)), {},
         validReturn},
        {"sold 541 days ago", noChange, periodOver, soldAt(kReceiptNow.add(-days(541))), {}, validReturn},
        {"sold 541 days ago, held as a local time", noChange, periodOver, soldAt(kReceiptNow.add(-days(541)).toLocal()),
         {}, validReturn},
        {"sold after now", noChange, {}, soldAt(kReceiptNow.addSecs(3600)), {}, validReturn},
        {"returned goods sold now, held as a local time",
         [](ReceiptDraft &d) {
             // The date equals now exactly, which is not in the future. Holding it as a local time
             // must not shift it.
             d.type = ReceiptType::returnWithoutReference;
             d.returnReason = ReturnReason::international;
             d.salesIssuedDateTime = kReceiptNow.toLocal();
         },
         {}},
        {"returned goods sold a microsecond after now",
         [](ReceiptDraft &d) {
             // One microsecond later is enough to be in the future, so the comparison must not
             // round to seconds.
             d.type = ReceiptType::returnWithoutReference;
             d.returnReason = ReturnReason::international;
             d.salesIssuedDateTime = kReceiptNow.addMicros(1).toLocal();
         },
         {"error:salesIssuedDateTime:dateInFuture"}},
        {"person without ID just below the threshold", noChange, {}, {}, totalOf("149999.99999")},
        {"person without ID at the threshold",
         noChange,
         {"error:buyer.id:receiverIdRequired{threshold: 150000}", "error:buyer.name:required"},
         {},
         totalOf("150000")},
        {"person with a name at the threshold",
         [](ReceiptDraft &d) { d.buyer.name = u"Buyer"_s; },
         {"error:buyer.id:receiverIdRequired{threshold: 150000}"},
         {},
         totalOf("150000")},
        {"person with a national ID above the threshold",
         [](ReceiptDraft &d) {
             // With a valid ID and a name, a person may buy for any amount, here well above
             // 150000.
             d.buyer.id = u"29001010112345"_s;
             d.buyer.name = u"Buyer"_s;
         },
         {},
         {},
         totalOf("1000000")},
        {"dollars at rate 50 reach the threshold",
         [](ReceiptDraft &d) {
             // The limit is compared in EGP, so the total is multiplied by the rate: 3000 times 50
             // is 150000, which reaches it. The code is also accepted with a blank and in lower
             // case.
             d.currency = u" usd"_s;
             d.exchangeRate = Decimal(50);
         },
         {"error:buyer.id:receiverIdRequired{threshold: 150000}", "error:buyer.name:required"},
         {},
         totalOf("3000")},
        {"dollars at rate 50 just below it",
         [](ReceiptDraft &d) {
             // 2999.99999 times 50 is 149999.9995, just below the limit, so the buyer may stay
             // unnamed.
             d.currency = u"USD"_s;
             d.exchangeRate = Decimal(50);
         },
         {},
         {},
         totalOf("2999.99999")},
        {"dollars without a rate count as nothing",
         [](ReceiptDraft &d) { d.currency = u"USD"_s; },
         {"error:exchangeRate:exchangeRateRequired"},
         {},
         totalOf("1000000")},
    });
}

// Google Test allows no slash in a test name, so the zone cannot be used as it is. The first
// letter chooses between the two names; a further zone needs a name of its own here, because names
// within a suite must differ.
INSTANTIATE_TEST_SUITE_P(Zones, ReceiptValidatorZones, ::testing::Values("Africa/Cairo", "UTC"),
                         [](const auto &info) { return std::string(info.param[0] == 'U' ? "Utc" : "Cairo"); });

} // namespace
