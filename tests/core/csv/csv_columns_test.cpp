/*
 * Checks the layer that gives CSV columns a meaning: matching headers to known columns, reading
 * cells into values and writing tables back out. Headers are reduced to a common form and bound to
 * column keys; a reader then uses that binding to group rows into records and to turn cells into
 * numbers, dates and choices. Bad input does not throw in these tests but is collected as problems
 * with line, column and record. Most tests therefore compare whole problem lists, including their
 * order.
 */
#include "core/csv/csv_columns.h"

#include "core/json/white_space.h"
#include "support/test_values.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::dec;

namespace {

// The third member marks a column as required. The receiver name leaves it at its default and is
// never reported as missing in these tests.
const QList<CsvColumn> kColumns = {
    {u"internal_id"_s, u"الرقم الداخلي"_s, true},
    {u"receiver_name"_s, u"اسم المستلم"_s},
    {u"quantity"_s, u"الكمية"_s, true},
};

CsvTable table(const QString &text)
{
    return Csv::parse(text);
}

} // namespace

TEST(CsvHeaderForm, FoldsCaseArabicVariantsAndSeparators)
{
    EXPECT_EQ(normalizeCsvHeader(u"Internal ID"_s), u"internal_id"_s);
    EXPECT_EQ(normalizeCsvHeader(u" internal-id "_s), u"internal_id"_s);
    // A run of mixed separators folds into one underscore, and outer spaces vanish instead of
    // becoming underscores.
    EXPECT_EQ(normalizeCsvHeader(u"INTERNAL__ -ID"_s), u"internal_id"_s);
    EXPECT_EQ(normalizeCsvHeader(u"إسم  المستلم"_s), normalizeCsvHeader(u"اسم المستلم"_s));
}

TEST(CsvBindingTest, BindsKeysAndArabicHeadersLeftmostFirst)
{
    // The first header differs from the known one by a hamza and extra spaces and still binds. Two
    // headers name internal_id, at positions 1 and 2, and the left one is kept. Unknown and empty
    // headers are passed over without a problem.
    const CsvBinding binding(kColumns, {u"أسم   المستلم"_s, u"Internal ID"_s, u"الرقم الداخلي"_s, u"my notes"_s, u""_s});
    EXPECT_EQ(binding.columnIndex.value(u"receiver_name"_s, -1), 0);
    EXPECT_EQ(binding.columnIndex.value(u"internal_id"_s, -1), 1);
    EXPECT_EQ(binding.columnIndex.size(), 2);
    ASSERT_EQ(binding.missing.size(), 1);
    EXPECT_EQ(binding.missing[0].key, u"quantity"_s);

    // Trimming has to come before the guard is removed: in the first cell the apostrophe reaches
    // the front only once the spaces are gone.
    const CsvRow row{2, {u"  '=A1 "_s, u"'-5"_s}};
    EXPECT_EQ(binding.cell(row, u"receiver_name"_s), u"=A1"_s);
    EXPECT_EQ(binding.cell(row, u"internal_id"_s), u"-5"_s);
    EXPECT_EQ(binding.cell(CsvRow{3, {u"x"_s}}, u"internal_id"_s), u""_s); // short row
    EXPECT_EQ(binding.cell(row, u"quantity"_s), u""_s);                   // unbound column
}

// Cells read as views of the row's text, and their copies, are exactly the trimmed and unguarded cells.
TEST(CsvBindingTest, CellsReadAsTheirTrimmedUnguardedText)
{
    const QString alphabet = u"ab7 \t\u00a0\ufeff'=+-@،ع"_s;
    // The fixed seed gives the same cells on every run, so a failure can be repeated.
    QRandomGenerator random(20261214);
    const CsvBinding binding(kColumns, {u"internal_id"_s, u"receiver_name"_s, u"quantity"_s});
    for (int n = 0; n < 5000; ++n) {
        QStringList cells;
        // Rows have between zero and three cells for three bound columns, so many lookups fall
        // past the end of the row and must give an empty text.
        const int width = int(random.bounded(4));
        for (int c = 0; c < width; ++c) {
            QString cell;
            const int length = int(random.bounded(6));
            for (int i = 0; i < length; ++i)
                cell.append(alphabet[random.bounded(int(alphabet.size()))]);
            // About one cell in eight is a null string, which must read like an empty one.
            cells.append(random.bounded(8) == 0 ? QString() : cell);
        }
        const CsvRow row{n + 2, cells};
        for (const CsvColumn &column : kColumns) {
            const qsizetype at = binding.columnIndex.value(column.key);
            const QString expected = at < cells.size() ? Csv::unguard(trimmedText(cells[at]).toString()) : QString();
            ASSERT_EQ(binding.cell(row, column.key), expected) << cells.join(u'|').toStdString();
            ASSERT_EQ(binding.viewAt(row, at).toString(), expected) << cells.join(u'|').toStdString();
        }
    }
}

TEST(CsvReaderTest, ReportsAnEmptyFileAndMissingColumnsAtConstruction)
{
    struct Case
    {
        const char *name;
        QString text;
        QList<CsvProblem> expected;
    };
    const CsvProblem empty{.kind = CsvProblemKind::empty};
    const CsvProblem noQuantity{.kind = CsvProblemKind::missingColumn, .column = u"quantity"_s};
    const CsvProblem noId{.kind = CsvProblemKind::missingColumn, .column = u"internal_id"_s};
    // An empty text lacks its columns as well as its rows. The file's own problem comes first and
    // the missing columns follow in the order of kColumns, not of the text; a header without rows
    // gives just the first kind.
    const Case cases[] = {
        {"nothing at all", u""_s, {empty, noId, noQuantity}},
        {"headers only", u"internal_id,quantity\r\n"_s, {empty}},
        {"a missing column", u"internal_id\r\nA\r\n"_s, {noQuantity}},
        {"complete", u"quantity,internal_id\r\n1,A\r\n"_s, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CsvReader(table(c.text), kColumns).problems, c.expected) << c.name;
}

TEST(CsvReaderTest, GroupsRowsByKeyInOrderOfFirstAppearance)
{
    CsvReader reader(table(u"internal_id,quantity\n,1\n,2\nA,3\n,4\nB,5\nA,6\n"_s), kColumns);
    const QList<CsvGroup> groups = reader.group(u"internal_id"_s);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].key, u"A"_s);
    EXPECT_EQ(groups[0].rows.size(), 3);
    EXPECT_EQ(groups[0].line(), 4);
    EXPECT_EQ(groups[0].rows[2].line, 7);
    EXPECT_EQ(groups[1].key, u"B"_s);
    EXPECT_EQ(groups[1].rows.size(), 1);
    const QList<CsvProblem> expected = {
        {.kind = CsvProblemKind::required, .line = 2, .column = u"internal_id"_s},
        {.kind = CsvProblemKind::required, .line = 3, .column = u"internal_id"_s},
    };
    EXPECT_EQ(reader.problems, expected);
}

TEST(CsvReaderTest, FirstValueWinsAndLaterDifferentValuesConflict)
{
    CsvReader reader(table(u"internal_id,receiver_name,quantity\nA,x,1\n,,1\n,y,1\n,x,1\n"_s), kColumns);
    const CsvGroup group = reader.group(u"internal_id"_s).first();
    QList<CsvProblem> problems;
    EXPECT_EQ(reader.first(group, u"receiver_name"_s, problems), u"x"_s);
    const QList<CsvProblem> expected = {
        {.kind = CsvProblemKind::conflict, .line = 4, .column = u"receiver_name"_s, .value = u"y"_s, .record = u"A"_s}};
    EXPECT_EQ(problems, expected);
}

TEST(CsvReaderTest, ReadsNumbersDatesAndChoicesIntoValuesOrProblems)
{
    // With semicolons as delimiter the comma is free to be a decimal mark, so 1,5 reads as 1.5.
    CsvReader reader(table(u"internal_id;quantity\nA;1,5\nB;lots\n"_s), kColumns);
    QList<CsvProblem> problems;
    EXPECT_EQ(reader.decimal(reader.table.rows[0], u"quantity"_s, problems, u"A"_s), dec("1.5"));
    EXPECT_FALSE(reader.decimal(reader.table.rows[1], u"quantity"_s, problems, u"B"_s));
    // An empty date is no value and no problem, whereas 31 February is reported. The empty choice
    // further down follows the same rule.
    EXPECT_FALSE(reader.dateTime(u""_s, 3, u"date"_s, problems));
    EXPECT_FALSE(reader.dateTime(u"31/02/2026"_s, 3, u"date"_s, problems, u"B"_s));

    // Several spellings may lead to one value. They are compared in the folded form used for
    // headers, so case, separators and the hamza do not matter.
    const QList<CsvOption<int>> options = {{u"B"_s, 1}, {u"P"_s, 2}, {u"F"_s, 3}, {u"business"_s, 1}, {u"credit note"_s, 4},
                                           {u"إشعار دائن"_s, 4}};
    EXPECT_EQ(reader.choice(u" Credit-Note "_s, 2, u"t"_s, options, problems), 4);
    EXPECT_EQ(reader.choice(u"credit_note"_s, 2, u"t"_s, options, problems), 4);
    EXPECT_EQ(reader.choice(u"اشعار دائن"_s, 2, u"t"_s, options, problems), 4);
    EXPECT_EQ(reader.choice(u"BUSINESS"_s, 2, u"t"_s, options, problems), 1);
    EXPECT_FALSE(reader.choice(u""_s, 2, u"t"_s, options, problems));
    EXPECT_FALSE(reader.choice(u"X"_s, 2, u"t"_s, options, problems, u"A"_s));

    // The hints expected for the unknown X are B, P and F; the longer spellings in the options are
    // not offered.
    const QList<CsvProblem> expected = {
        {.kind = CsvProblemKind::invalidNumber, .line = 3, .column = u"quantity"_s, .value = u"lots"_s, .record = u"B"_s},
        {.kind = CsvProblemKind::invalidDate, .line = 3, .column = u"date"_s, .value = u"31/02/2026"_s, .record = u"B"_s},
        {.kind = CsvProblemKind::invalidChoice, .line = 2, .column = u"t"_s, .value = u"X"_s,
         .hints = {u"B"_s, u"P"_s, u"F"_s}, .record = u"A"_s},
    };
    EXPECT_EQ(problems, expected);
}

TEST(CsvProblems, FileProblemsComeFirstAndLinesKeepTheirOrder)
{
    const QList<CsvProblem> problems = {
        {.kind = CsvProblemKind::required, .line = 5},
        {.kind = CsvProblemKind::conflict, .line = 3},
        {.kind = CsvProblemKind::missingColumn},
        {.kind = CsvProblemKind::invalidDate, .line = 3},
        {.kind = CsvProblemKind::empty},
    };
    QList<CsvProblemKind> kinds;
    for (const CsvProblem &p : inFileOrder(problems))
        kinds.append(p.kind);
    EXPECT_EQ(kinds, (QList<CsvProblemKind>{CsvProblemKind::missingColumn, CsvProblemKind::empty, CsvProblemKind::conflict,
                                            CsvProblemKind::invalidDate, CsvProblemKind::required}));
}

TEST(CsvWriting, WritesHeadersInEitherLanguageAndPlainDecimals)
{
    // The first row has no receiver name and the second just an absent number; both are written as
    // empty cells, so the rows keep their three columns.
    const QList<CsvRowMap> rows = {{{u"internal_id"_s, u"A,1"_s}, {u"quantity"_s, csvDecimal(dec("1.500"))}},
                                   {{u"quantity"_s, csvDecimal(std::nullopt)}}};
    EXPECT_EQ(writeCsv(kColumns, rows, CsvHeaders::en),
              u"\uFEFFinternal_id,receiver_name,quantity\r\n\"A,1\",,1.5\r\n,,\r\n"_s);
    EXPECT_TRUE(writeCsv(kColumns, {}, CsvHeaders::ar).startsWith(u"\uFEFFالرقم الداخلي,اسم المستلم,الكمية\r\n"_s));
    EXPECT_EQ(csvDecimal(dec("0.1250")), u"0.125"_s);
    EXPECT_EQ(csvDecimal(dec("-3.0")), u"-3"_s);
}

TEST(CsvWriting, TaxColumnsComeInGroupsOfFour)
{
    QStringList keys;
    for (const CsvColumn &c : taxColumns(2)) {
        keys.append(c.key);
        EXPECT_FALSE(c.required);
    }
    EXPECT_EQ(keys, (QStringList{u"tax1_type"_s, u"tax1_subtype"_s, u"tax1_rate"_s, u"tax1_amount"_s, u"tax2_type"_s,
                                 u"tax2_subtype"_s, u"tax2_rate"_s, u"tax2_amount"_s}));
    // Index 5 is the second column of the second group, since each group takes four.
    EXPECT_EQ(taxColumns(2)[5].arabicHeader, u"النوع الفرعي للضريبة 2"_s);
}
