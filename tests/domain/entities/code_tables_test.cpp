/*
 * Tests the code tables built from six JSON arrays and one object of Arabic names. The constants
 * hold rows picked to hit particular rules, Sources parses them and builds the tables, and most
 * tests read one shared result. Tests that need damaged or extra rows change a Sources of their
 * own before building. The rules covered are order, letter case in lookups, repeated codes,
 * fallback words, Arabic names and the field named in errors. The last test compares the lookups
 * with a plain scan over generated codes.
 */
#include "domain/entities/code_tables.h"

#include "core/json/strict_json.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

// A small set of tables covering the letter-case, ordering, duplicate and fallback rules. Tax
// types are out of number order on purpose; "t21" is written in lower case; "V001" repeats.
const char *kTaxTypes = R"json([
  {"kind":"taxType","code":"T10","descEn":"Municipality","group":"taxableFee","calculation":"bySubtype"},
  {"kind":"taxType","code":"T2","descEn":"Table (rate)","descAr":"جدول","group":"tableTax"},
  "not a row",
  {"kind":"taxType","code":"T1","descEn":"VAT","group":"vat","calculation":"percentage"},
  {"kind":"taxType","code":"T3","descEn":"Table (amount)","group":"tableTax","calculation":"fixedAmount"},
  {"kind":"taxType","code":"TX","descEn":"Letter after the first"},
  {"kind":"taxType","code":"t21","descEn":"Lower-case code","calculation":"fixedAmount"},
  {"code":"V001","parentTaxType":"T1","descEn":"Export, first"},
  {"code":"V009","parentTaxType":"T1","descEn":"General","descAr":"سلع عامة"},
  {"code":"Tbl01","parentTaxType":"t2","descEn":"Table rate"},
  {"code":"Tbl02","parentTaxType":"T3","descEn":"Table amount","calculation":"fixedAmount"},
  {"code":"Mn01","parentTaxType":"T10","descEn":"Municipality rate","calculation":"bySubtype"},
  {"code":"Mn02","parentTaxType":"T10","descEn":"Municipality amount","calculation":"fixedAmount"},
  {"code":"v001","parentTaxType":"T1","descEn":"Export, second","calculation":"fixedAmount"},
  {"kind":"TaxType","code":"Odd","parentTaxType":"T2","descEn":"Kind in another letter case is a subtype"}
])json";
// "ST" and "st" differ only in letter case, so they meet in lookups but stay two rows. EA and LTR
// carry Latin text as their Arabic description, and of the two only EA has an entry in the names
// below. The 42 is skipped, and JOB shows that a unit needs nothing but a code.
const char *kUnits = R"json([
  {"code":"EA","descEn":"each","descAr":"each"},
  {"code":"BOX","descEn":"Box","descAr":"صندوق"},
  {"code":"LTR","descEn":"Liter","descAr":"Liter"},
  {"code":"KGM","descEn":"Kilogram"},
  {"code":"ST","descEn":"Ton (short)"},
  42,
  {"code":"st","descEn":"Sheet"},
  {"code":"JOB"}
])json";
// 4620 has no Arabic text here but does have an entry in the names, which shows that activities
// don't use them.
const char *kActivities = R"json([
  {"code":"4620","descEn":"Wholesale"},
  {"code":"6201","descEn":"Programming","descAr":"برمجة"}
])json";
const char *kCountries = R"json([{"code":"EG","descEn":"Egypt","descAr":"مصر"},{"code":"FR","descEn":"France"}])json";
const char *kCurrencies = R"json([
  {"code":"EGP","descEn":"Egyptian Pound","descAr":"الجنيه المصري"},
  {"code":"BOV","descEn":"Mvdol"},
  {"code":"XTS","descEn":"Testing"}
])json";
// The null is skipped as a row but still takes position 0, so LB is reported as row 2 in errors.
const char *kWeights = R"json([
  null,
  {"code":"KGM","descEn":"Kilogram"},
  {"code":"LB","descEn":"pounds","descAr":"رطل"}
])json";
// Keyed by table, then by code in its exact letter case: the "ea" entry must not reach the unit
// EA. The activity and country entries are there to be ignored, and a table name that nothing uses
// does no harm.
const char *kArabicNames = R"json({
  "unit_types": {"EA":"قطعة","BOX":"علبة","KGM":"كيلوجرام","ea":"lower-case code is another code"},
  "currency_codes": {"BOV":"Mvdol","XTS":17},
  "weight_unit_types": {"KGM":"كيلوجرام"},
  "activity_codes": {"4620":"تجارة الجملة"},
  "country_codes": {"FR":"فرنسا"},
  "something_else": {"X":"Y"}
})json";

// Each instance parses its own copies, so a test can change rows before build() without touching
// the shared tables or another test.
struct Sources
{
    OrderedJson taxTypes = OrderedJson::parse(kTaxTypes);
    OrderedJson units = OrderedJson::parse(kUnits);
    OrderedJson activities = OrderedJson::parse(kActivities);
    OrderedJson countries = OrderedJson::parse(kCountries);
    OrderedJson currencies = OrderedJson::parse(kCurrencies);
    OrderedJson weights = OrderedJson::parse(kWeights);
    OrderedJson arabicNames = OrderedJson::parse(kArabicNames);

    CodeTables build() const
    {
        // All seven arguments have the same type, so two of them in the wrong order would still
        // compile; the names of the tables in the error test would give it away.
        return CodeTables::fromJson(taxTypes, units, activities, countries, currencies, weights, arabicNames);
    }
};

// Built on the first call and kept until the program ends, so pointers to its rows stay valid
// across a whole test. It is const because every test that uses it sees the same object.
const CodeTables &tables()
{
    static const CodeTables t = Sources().build();
    return t;
}

QStringList codesOf(const auto &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.code;
    return out;
}

template<typename Row>
QString codeOf(const Row *row)
{
    return row ? row->code : u"<none>"_s;
}

} // namespace

// Sorting by number puts T2 and T3 before T10, where sorting by text would put T10 straight after
// T1.
TEST(CodeTables, TaxTypesComeInNumberOrderAndTiesKeepFileOrder)
{
    // "TX" reads as 0; "t21" as 21, since only the first character is dropped.
    EXPECT_EQ(codesOf(tables().taxTypes()), (QStringList{u"TX"_s, u"T1"_s, u"T2"_s, u"T3"_s, u"T10"_s, u"t21"_s}));
}

// The first character is dropped without being checked, so X7 gives 7. What remains must be digits
// that fit an int: "-1", " 1" and "1a" give 0, and so does 99999999999, which is above 2147483647.
// Leading zeros are fine, so T04 gives 4.
TEST(CodeTables, TaxTypeNumberIsTheRestOfTheCodeAsAWholeNumber)
{
    const struct
    {
        QString code;
        int number;
    } cases[] = {
        {u"T4"_s, 4},   {u"T10"_s, 10}, {u"T04"_s, 4}, {u"X7"_s, 7}, {u"T"_s, 0},
        {u""_s, 0},     {u"T1a"_s, 0},  {u"T-1"_s, 0}, {u"T 1"_s, 0}, {u"T99999999999"_s, 0},
    };
    for (const auto &c : cases) {
        TaxTypeInfo info(c.code, u"x"_s, std::nullopt, TaxGroup::vat, TaxCalculation::percentage);
        EXPECT_EQ(info.number(), c.number) << c.code.toStdString();
    }
}

// For tax types only the query is folded, to upper case, and then compared with the code as the
// file wrote it. Asking for t21 therefore looks for T21, which no row has, and the row t21 can't
// be reached by any spelling. Subtypes and units fold both sides, so TBL01 finds Tbl01.
TEST(CodeTables, LooksCodesUpByTheLetterCaseRulesOfEachTable)
{
    const auto &t = tables();
    const struct
    {
        const char *what;
        QString found;
        QString expected;
    } cases[] = {
        {"tax type in lower case", codeOf(t.taxType(u"t1"_s)), u"T1"_s},
        {"tax type written in lower case in the file", codeOf(t.taxType(u"t21"_s)), u"<none>"_s},
        {"same, asked in upper case", codeOf(t.taxType(u"T21"_s)), u"<none>"_s},
        {"subtype in lower case", codeOf(t.subtype(u"v009"_s)), u"V009"_s},
        {"subtype in upper case", codeOf(t.subtype(u"TBL01"_s)), u"Tbl01"_s},
        {"unit in lower case", codeOf(t.unit(u"ea"_s)), u"EA"_s},
        {"unit query is not trimmed", codeOf(t.unit(u" EA"_s)), u"<none>"_s},
        {"activity", codeOf(t.activity(u"4620"_s)), u"4620"_s},
        {"country in lower case", codeOf(t.country(u"eg"_s)), u"EG"_s},
        {"currency in lower case", codeOf(t.currency(u"egp"_s)), u"EGP"_s},
        {"weight unit in lower case", codeOf(t.weightUnit(u"lb"_s)), u"LB"_s},
        {"unknown unit", codeOf(t.unit(u"XYZ"_s)), u"<none>"_s},
        {"empty code", codeOf(t.currency(QString())), u"<none>"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.found, c.expected) << c.what;
}

TEST(CodeTables, ARepeatedCodeAnswersWithTheLaterRowInTheEarlierPlace)
{
    const auto &t = tables();
    // Pickers still offer both unit rows.
    EXPECT_EQ(codesOf(t.unitTypes()), (QStringList{u"EA"_s, u"BOX"_s, u"LTR"_s, u"KGM"_s, u"ST"_s, u"st"_s, u"JOB"_s}));
    // Both rows fold to ST, and the later one, Sheet, takes over the lookup while Ton (short)
    // stays in the list.
    EXPECT_EQ(t.unit(u"ST"_s)->descEn, u"Sheet"_s);
    // Subtypes keep one row per lower-cased code, where the first one stood.
    EXPECT_EQ(codesOf(t.subtypes()),
              (QStringList{u"v001"_s, u"V009"_s, u"Tbl01"_s, u"Tbl02"_s, u"Mn01"_s, u"Mn02"_s, u"Odd"_s}));
    // The later row stands in place of the earlier one, which is why the list above starts with
    // v001, before V009.
    EXPECT_EQ(t.subtype(u"V001"_s)->descEn, u"Export, second"_s);
}

// Missing words end in a default instead of an error: percentage for the calculation,
// nonTaxableFee for the group. A subtype can't pass the choice on to a further level, so bySubtype
// there reads as percentage as well.
TEST(CodeTables, ReadsGroupAndCalculationWordsWithTheirFallbacks)
{
    const auto &t = tables();
    EXPECT_EQ(t.taxType(u"T1"_s)->group, TaxGroup::vat);
    EXPECT_EQ(t.taxType(u"T2"_s)->group, TaxGroup::tableTax);
    EXPECT_EQ(t.taxType(u"T2"_s)->calculation, TaxCalculation::percentage); // none given
    EXPECT_EQ(t.taxType(u"T10"_s)->calculation, TaxCalculation::bySubtype);
    EXPECT_EQ(t.taxType(u"TX"_s)->group, TaxGroup::nonTaxableFee); // none given
    EXPECT_EQ(t.subtype(u"Mn01"_s)->calculation, TaxCalculation::percentage); // bySubtype on a subtype
    EXPECT_EQ(t.subtype(u"Tbl02"_s)->calculation, TaxCalculation::fixedAmount);
    // Only the exact word "taxType" marks a tax type.
    ASSERT_NE(t.subtype(u"odd"_s), nullptr);
    EXPECT_EQ(t.subtype(u"odd"_s)->parentTaxType, u"T2"_s);
    EXPECT_EQ(toString(TaxGroup::nonTaxableFee), u"TaxGroup.nonTaxableFee"_s);
    EXPECT_EQ(toString(TaxCalculation::bySubtype), u"TaxCalculation.bySubtype"_s);
}

TEST(CodeTables, ListsTheSubtypesOfATaxTypeIgnoringLetterCase)
{
    EXPECT_EQ(codesOf(tables().subtypesOf(u"t1"_s)), (QStringList{u"v001"_s, u"V009"_s}));
    // Tbl01 writes its parent as t2 and Odd writes T2; both are listed because letter case is
    // ignored in the stored parent as well as in the query.
    EXPECT_EQ(codesOf(tables().subtypesOf(u"T2"_s)), (QStringList{u"Tbl01"_s, u"Odd"_s}));
    EXPECT_TRUE(tables().subtypesOf(u"T99"_s).isEmpty());
}

// The subtype decides only if its parent is the tax type asked about; otherwise the tax type's own
// calculation does, and anything but fixedAmount answers false. T10 with Mn02 is fixed through the
// subtype although T10 itself says bySubtype. T3 with V001 is fixed through T3, since V001 belongs
// to T1.
TEST(CodeTables, TellsFixedAmountTaxesBySubtypeThenByTaxType)
{
    const struct
    {
        QString taxType;
        QString subType;
        bool fixed;
    } cases[] = {
        {u"T1"_s, u"V001"_s, true},    // fixed subtype (the later of two rows) of a percentage tax type
        {u"t1"_s, u"v001"_s, true},    // letter case ignored on both
        {u"T1"_s, u"V009"_s, false},
        {u"T3"_s, u"V001"_s, true},    // subtype of another type: the type's own calculation
        {u"T1"_s, u"Tbl02"_s, false},  // same, the other way round
        {u"T3"_s, u"NOPE"_s, true},    // unknown subtype
        {u"T10"_s, u"Mn02"_s, true},
        {u"T10"_s, u"Mn01"_s, false},
        {u"T10"_s, u"V001"_s, false},  // bySubtype with no matching subtype
        {u"T99"_s, u"V001"_s, false},  // unknown tax type, subtype of another
        {u"t21"_s, u"X"_s, false},     // the lower-case tax type is never found
        {QString(), QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tables().isFixedAmount(c.taxType, c.subType), c.fixed)
            << c.taxType.toStdString() << " / " << c.subType.toStdString();
}

// A description that already has Arabic letters is kept. Otherwise a name that is text replaces
// it, whatever script the name is in, and without such a name the row keeps what it had, even
// nothing. Only units, currencies and weight units are matched with names.
TEST(CodeTables, TakesArabicNamesOnlyWhereARowHasNoArabicText)
{
    const auto &t = tables();
    const struct
    {
        const char *what;
        const CodeEntry *row;
        std::optional<QString> descAr;
    } cases[] = {
        {"Latin text replaced by the name", t.unit(u"EA"_s), u"قطعة"_s},
        {"own Arabic text kept over the name", t.unit(u"BOX"_s), u"صندوق"_s},
        {"Latin text kept without a name", t.unit(u"LTR"_s), u"Liter"_s},
        {"missing text filled from the name", t.unit(u"KGM"_s), u"كيلوجرام"_s},
        {"missing text and no name", t.unit(u"JOB"_s), std::nullopt},
        {"a name that is Latin still fills in", t.currency(u"BOV"_s), u"Mvdol"_s},
        {"a name that is not text is ignored", t.currency(u"XTS"_s), std::nullopt},
        {"weight units take names", t.weightUnit(u"KGM"_s), u"كيلوجرام"_s},
        {"activities take no names", t.activity(u"4620"_s), std::nullopt},
        {"countries take no names", t.country(u"FR"_s), std::nullopt},
    };
    for (const auto &c : cases) {
        // Stops the test on a missing row, because the next line reads through the pointer.
        ASSERT_NE(c.row, nullptr) << c.what;
        EXPECT_EQ(c.row->descAr, c.descAr) << c.what;
    }
    EXPECT_EQ(t.unit(u"JOB"_s)->descEn, QString()); // descEn missing reads as empty
}

// The language must be exactly "ar"; "AR" gets the English text. Arabic text made only of spaces
// or tabs counts as missing, so the English text is used, and that may itself be empty.
TEST(CodeTables, DescriptionPrefersNonBlankArabicOnlyForExactlyAr)
{
    const struct
    {
        BilingualDescription row;
        QString lang;
        QString expected;
    } cases[] = {
        {{u"Box"_s, u"صندوق"_s}, u"ar"_s, u"صندوق"_s},
        {{u"Box"_s, u"صندوق"_s}, u"en"_s, u"Box"_s},
        {{u"Box"_s, u"صندوق"_s}, u"AR"_s, u"Box"_s},
        {{u"Box"_s, u"  \t"_s}, u"ar"_s, u"Box"_s},
        {{u"Box"_s, std::nullopt}, u"ar"_s, u"Box"_s},
        {{QString(), std::nullopt}, u"ar"_s, QString()},
        {{u"Liter"_s, u"Liter"_s}, u"ar"_s, u"Liter"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.row.description(c.lang), c.expected) << c.lang.toStdString();
}

// Each case breaks one value and expects the error to name the table, the row and the field. Rows
// are counted as the file has them, skipped ones included: T1 is tax_types[3] because "not a row"
// takes position 2. Subtypes are reported under tax_types too, since they come from the same
// array.
TEST(CodeTables, RefusesARowMissingARequiredTextAndNamesIt)
{
    const struct
    {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing; one that
        // captured a variable would not convert.
        void (*change)(Sources &);
        QString field;
    } cases[] = {
        {"tax type without code", [](Sources &s) { s.taxTypes[0].erase("code"); }, u"tax_types[0].code"_s},
        {"tax type without descEn", [](Sources &s) { s.taxTypes[1]["descEn"] = nullptr; }, u"tax_types[1].descEn"_s},
        {"tax type code not text", [](Sources &s) { s.taxTypes[3]["code"] = 1; }, u"tax_types[3].code"_s},
        {"tax type descAr not text", [](Sources &s) { s.taxTypes[3]["descAr"] = true; }, u"tax_types[3].descAr"_s},
        {"subtype without parent", [](Sources &s) { s.taxTypes[8].erase("parentTaxType"); },
         u"tax_types[8].parentTaxType"_s},
        {"subtype without descEn", [](Sources &s) { s.taxTypes[9].erase("descEn"); }, u"tax_types[9].descEn"_s},
        {"unit without code", [](Sources &s) { s.units[1].erase("code"); }, u"unit_types[1].code"_s},
        {"unit descEn not text", [](Sources &s) { s.units[2]["descEn"] = 3; }, u"unit_types[2].descEn"_s},
        {"unit descAr not text and no name", [](Sources &s) { s.units[2]["descAr"] = 3; }, u"unit_types[2].descAr"_s},
        {"activity descAr not text", [](Sources &s) { s.activities[0]["descAr"] = OrderedJson::array(); },
         u"activity_codes[0].descAr"_s},
        {"country code not text", [](Sources &s) { s.countries[1]["code"] = 7; }, u"country_codes[1].code"_s},
        {"currency without code", [](Sources &s) { s.currencies[2].erase("code"); }, u"currency_codes[2].code"_s},
        {"weight unit without code", [](Sources &s) { s.weights[2].erase("code"); }, u"weight_unit_types[2].code"_s},
        {"a table that is not an array", [](Sources &s) { s.countries = OrderedJson::object(); }, u"country_codes"_s},
        {"names that are not an object", [](Sources &s) { s.arabicNames = OrderedJson::array(); }, u"arabic_names"_s},
    };
    for (const auto &c : cases) {
        // Made anew for each case, so the damage done by one doesn't carry over to the next.
        Sources s;
        c.change(s);
        // Caught by hand instead of with EXPECT_THROW because the field inside the error is
        // compared. Getting past build() means the broken table was accepted, which is recorded as
        // a failure while the other cases still run.
        try {
            (void)s.build();
            ADD_FAILURE() << c.what << ": built";
        } catch (const JsonFormatError &e) {
            EXPECT_EQ(e.field(), c.field) << c.what;
        }
    }
}

// Having a name spares the row the error: EA gets its Arabic text from the names and the 5 is
// dropped. The same kind of value on LTR, which has no name, is refused in the test above.
TEST(CodeTables, ANameReplacesADescArThatIsNotText)
{
    Sources s;
    s.units[0]["descAr"] = 5; // EA has a name
    EXPECT_EQ(s.build().unit(u"EA"_s)->descAr, u"قطعة"_s);
}

TEST(CodeTables, SkipsRowsThatAreNotObjectsInEveryFile)
{
    Sources s;
    // Adds text, a number, null and an array to each of the six tables. None is an object, so the
    // row counts must stay as they were.
    for (OrderedJson *table : {&s.taxTypes, &s.units, &s.activities, &s.countries, &s.currencies, &s.weights}) {
        table->push_back("text");
        table->push_back(12);
        table->push_back(nullptr);
        table->push_back(OrderedJson::array({1, 2}));
    }
    const CodeTables t = s.build();
    EXPECT_EQ(t.taxTypes().size(), tables().taxTypes().size());
    EXPECT_EQ(t.unitTypes(), tables().unitTypes());
    EXPECT_EQ(t.activities().size(), 2);
    EXPECT_EQ(t.countries().size(), 2);
    EXPECT_EQ(t.currencies().size(), 3);
    // The source array has three entries, but its null was never a row, so two remain.
    EXPECT_EQ(t.weightUnitTypes().size(), 2);
}

// Lookups skip folding where the code needs none; over generated tables and codes (letter case,
// repeats, and letters whose case mapping leaves ASCII or changes the length) each one answers
// with the row that folding the code and comparing it with every row finds.
TEST(CodeTables, LookupsAnswerAsFoldingAndScanningEveryRowDoes)
{
    // Some of these fold in uneven ways. ß becomes SS in upper case, so it meets "ss" there, yet
    // the two stay apart in lower case; units and subtypes therefore disagree on whether they are
    // the same code. ǅ differs from both its upper and its lower form.
    const QString letters[] = {u"t"_s, u"T"_s, u"v"_s, u"V"_s, u"0"_s, u"9"_s, u"ß"_s, u"SS"_s, u"ss"_s,
                               u"é"_s, u"É"_s, u"İ"_s, u"i"_s, u"ǅ"_s, u"-"_s};
    // The fixed seed gives the same codes on every run, so a failure can be repeated.
    std::mt19937 random(28);
    // Joins one to three entries, so a code is never empty. With so few letters to draw from,
    // repeats and codes that differ only in case come up often.
    const auto code = [&] {
        QString out;
        for (int n = 1 + int(random() % 3); n > 0; --n)
            out += letters[random() % std::size(letters)];
        return out;
    };
    for (int round = 0; round < 40; ++round) {
        OrderedJson taxTypes = OrderedJson::array();
        OrderedJson units = OrderedJson::array();
        for (int i = 0; i < 30; ++i) {
            taxTypes.push_back({{"kind", "taxType"}, {"code", code().toStdString()}, {"descEn", "t"}});
            taxTypes.push_back({{"code", code().toStdString()}, {"parentTaxType", "T1"}, {"descEn", "s"}});
            units.push_back({{"code", code().toStdString()}});
        }
        const CodeTables t = CodeTables::fromJson(taxTypes, units, OrderedJson::array(), OrderedJson::array(),
                                                  OrderedJson::array(), OrderedJson::array(), OrderedJson::object());
        // Gathers the codes of tax types and subtypes as written; units are hit only where a query
        // happens to match one.
        QStringList written;
        for (const auto &row : taxTypes)
            written << QString::fromStdString(row["code"].get<std::string>());
        for (int q = 0; q < 200; ++q) {
            // Half the codes as a file writes them, which is how they mostly come.
            const QString wanted = q % 2 ? code() : written[qsizetype(random() % unsigned(written.size()))];
            // The scans below don't stop at a match, so the last matching row wins, which is the
            // rule for repeated codes. Here only the query is folded, while the other two scans
            // fold both sides.
            const TaxTypeInfo *type = nullptr;
            for (const TaxTypeInfo &row : t.taxTypes())
                if (row.code == wanted.toUpper())
                    type = &row;
            const TaxSubtypeInfo *subtype = nullptr;
            for (const TaxSubtypeInfo &row : t.subtypes())
                if (row.code.toLower() == wanted.toLower())
                    subtype = &row;
            const CodeEntry *unit = nullptr;
            for (const CodeEntry &row : t.unitTypes())
                if (row.code.toUpper() == wanted.toUpper())
                    unit = &row;
            // Compares pointers, so the lookup must return the very row in the list; an equal copy
            // or an earlier duplicate would fail.
            ASSERT_EQ(t.taxType(wanted), type) << qPrintable(wanted);
            ASSERT_EQ(t.subtype(wanted), subtype) << qPrintable(wanted);
            ASSERT_EQ(t.unit(wanted), unit) << qPrintable(wanted);
        }
    }
}
