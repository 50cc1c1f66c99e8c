/*
 * Checks how item-code requests are read from CSV and written back. The fixture holds the reader's
 * inputs as members: a test changes defaultParent, requested or known first and then calls read(),
 * which parses the text and hands those members over with a fixed clock. The tests compare the
 * normalised code, dates and price of a row, and its problem kinds in order. The time zone is
 * pinned for the life of the fixture, because dates are given both as local and as UTC days.
 */
#include "domain/transfer/code_csv.h"

#include "support/scoped_time_zone.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::dec;

namespace {

const QString kRin = u"123456789"_s;

class CodeCsvTest : public ::testing::Test
{
protected:
    CodeCsvTest() : m_zone("Africa/Cairo") {}

    CodeCsvImport read(const QString &text) const
    {
        return CodeCsv::read(Csv::parse(text), defaultParent, requested, known, kRin, m_clock);
    }
    // Keeps order and repeats, so a comparison is exact: a row without both names must give
    // required twice.
    QList<CsvProblemKind> kinds(const ImportedCode &code) const
    {
        QList<CsvProblemKind> out;
        for (const CsvProblem &p : code.problems)
            out.append(p.kind);
        return out;
    }

    QString defaultParent = u"10000051"_s;
    QSet<QString> requested;
    QStringList known;

private:
    // Must stay above m_clock: members are initialised in the order they are declared, so the
    // clock's local time is built after the zone has been set.
    test::ScopedTimeZone m_zone;
    ManualClock m_clock{DateTime::local(2026, 9, 23, 15, 0)};
};

// Eight columns and a closing line break, so a row can be appended directly. A full row therefore
// needs seven commas, blank cells included.
const QString kHeader = u"item_code,internal_code,parent_code,code_name,code_name_ar,active_from,active_to,price\n"_s;

} // namespace

TEST_F(CodeCsvTest, TemplateReadsBackWithCodesMadeFromItsInternalCodes)
{
    for (const CsvHeaders headers : {CsvHeaders::en, CsvHeaders::ar}) {
        const CsvTable table = Csv::parse(Csv::decode(CodeCsv::csvTemplate(headers).toUtf8()));
        // All 13 headers of the template must bind to a column in either language; a misspelt
        // header would lower the number.
        EXPECT_EQ(CsvReader(table, CodeCsv::columns(true)).binding.columnIndex.size(), 13);
        // Each Csv::encode result is a whole file of its own. mid(1) drops its first character
        // from the two rows, so that only the header text keeps it, at the very start of the
        // joined file.
        const auto result = read(Csv::encode({table.headers}) + Csv::encode({table.rows[0].cells()}).mid(1)
                                 + Csv::encode({table.rows[1].cells()}).mid(1));
        ASSERT_EQ(result.codes.size(), 2);
        // The code is put together from EG-, the RIN given to the reader and the row's internal
        // code 1001.
        EXPECT_EQ(result.codes[0].request.itemCode, u"EG-123456789-1001"_s);
        EXPECT_TRUE(result.codes[0].ready());
        EXPECT_EQ(result.codes[0].price, dec("120"));
        EXPECT_EQ(result.codes[0].request.activeFrom, DateTime::utc(2026, 10, 1));
        EXPECT_EQ(result.codes[1].request.itemCode, u"EG-123456789-1002"_s);
        EXPECT_EQ(result.codes[1].request.activeTo, DateTime::utc(2027, 12, 31));
        EXPECT_FALSE(result.codes[1].request.description);
    }
}

TEST_F(CodeCsvTest, ChecksEachRow)
{
    struct Case
    {
        const char *name;
        QString row;
        QString code;
        QList<CsvProblemKind> problems;
    };
    // A typed item_code is upper-cased whole, while a code made from internal_code keeps its
    // letters: eg-123456789-ab1 ends in AB1, but a bare ab1 stays ab1. A faulty row still yields
    // its code, so code and problems are both compared.
    const Case cases[] = {
        {"lower-case code", u"eg-123456789-ab1,,,n,a,,,"_s, u"EG-123456789-AB1"_s, {}},
        {"internal keeps its case", u",ab1,,n,a,,,"_s, u"EG-123456789-ab1"_s, {}},
        {"another rin", u"EG-987654321-1,,,n,a,,,"_s, u"EG-987654321-1"_s, {CsvProblemKind::invalidChoice}},
        {"space inside", u"\"EG-123456789-a b\",,,n,a,,,"_s, u"EG-123456789-A B"_s, {CsvProblemKind::invalidChoice}},
        {"seven digit brick", u"EG-123456789-1,,1000005,n,a,,,"_s, u"EG-123456789-1"_s, {CsvProblemKind::invalidChoice}},
        {"names required", u"EG-123456789-1,,,,,,,"_s, u"EG-123456789-1"_s,
         {CsvProblemKind::required, CsvProblemKind::required}},
        {"bad date", u"EG-123456789-1,,,n,a,2026-13-01,,"_s, u"EG-123456789-1"_s, {CsvProblemKind::invalidDate}},
        {"negative price", u"EG-123456789-1,,,n,a,,,-5"_s, u"EG-123456789-1"_s, {CsvProblemKind::invalidNumber}},
        {"letters price", u"EG-123456789-1,,,n,a,,,abc"_s, u"EG-123456789-1"_s, {CsvProblemKind::invalidNumber}},
    };
    for (const Case &c : cases) {
        const auto result = read(kHeader + c.row);
        ASSERT_EQ(result.codes.size(), 1) << c.name;
        EXPECT_EQ(result.codes[0].request.itemCode, c.code) << c.name;
        EXPECT_EQ(kinds(result.codes[0]), c.problems) << c.name;
    }
    // Day-first dates are read too. An impossible date is replaced by the clock's day, here 23
    // September 2026, besides the problem reported for it above.
    const auto dated = read(kHeader + u"EG-123456789-1,,,n,a,31/12/2026,,\nEG-123456789-2,,,n,a,2026-13-01,,"_s);
    EXPECT_EQ(dated.codes[0].request.activeFrom, DateTime::utc(2026, 12, 31));
    EXPECT_EQ(dated.codes[1].request.activeFrom, DateTime::utc(2026, 9, 23));
    EXPECT_FALSE(read(kHeader + u"EG-123456789-1,,,n,a,,,-5"_s).codes[0].price);
    // The rows above leave parent_code blank and pass only because of this default; without it the
    // blank parent is itself a missing value.
    defaultParent.clear();
    EXPECT_EQ(kinds(read(kHeader + u"EG-123456789-1,,,n,a,,,"_s).codes[0]), QList<CsvProblemKind>{CsvProblemKind::required});
}

TEST_F(CodeCsvTest, MakesFreeNumbersForRowsWithoutCodes)
{
    // 1001 is known and 1002 belongs to the second row, so the rows without codes get 1003 and
    // 1004. The first row skips 1002 although that row comes later: codes present in the file have
    // to be reserved before any number is made.
    known = {u"EG-123456789-1001"_s};
    const auto result = read(kHeader + u",,,n,a,,,\n,1002,,n,a,,,\n,,,n,a,,,\n"_s);
    ASSERT_EQ(result.codes.size(), 3);
    EXPECT_EQ(result.codes[0].request.itemCode, u"EG-123456789-1003"_s);
    EXPECT_EQ(kinds(result.codes[0]), QList<CsvProblemKind>{CsvProblemKind::generatedCode});
    EXPECT_TRUE(result.codes[0].ready());
    EXPECT_EQ(result.codes[2].request.itemCode, u"EG-123456789-1004"_s);
}

TEST_F(CodeCsvTest, DuplicatesAreFoundUpperCased)
{
    requested = {u"EG-123456789-R1"_s};
    // The first row's code ends in ab1 and equals the second only once upper-cased. The earlier
    // row stays clean and the later one is the duplicate; the third clashes with the requested set
    // instead.
    const auto result = read(kHeader + u",ab1,,n,a,,,\nEG-123456789-AB1,,,n,a,,,\nEG-123456789-r1,,,n,a,,,\n"_s);
    EXPECT_FALSE(result.codes[0].duplicate());
    EXPECT_TRUE(result.codes[1].duplicate());
    EXPECT_TRUE(result.codes[2].duplicate());
    EXPECT_FALSE(result.codes[1].problems.first().column);
}

TEST_F(CodeCsvTest, SemicolonFilesReadDecimalCommas)
{
    // The separator decides how a number is read: in a ";" file 12,5 is 12.5, while in a comma
    // file the quoted 12,5 is no valid number.
    const auto semicolon = read(u"item_code;code_name;code_name_ar;price\nEG-123456789-1;n;a;12,5\n"_s);
    EXPECT_EQ(semicolon.codes[0].price, dec("12.5"));
    const auto comma = read(u"item_code,code_name,code_name_ar,price\nEG-123456789-1,n,a,\"12,5\"\n"_s);
    // Outside ";" files a comma only groups thousands.
    EXPECT_FALSE(comma.codes[0].price);
    EXPECT_EQ(kinds(comma.codes[0]), QList<CsvProblemKind>{CsvProblemKind::invalidNumber});
    // A header without rows is a problem of the file, not of a row.
    EXPECT_EQ(read(u"item_code\n"_s).problems.first().kind, CsvProblemKind::empty);
}

TEST_F(CodeCsvTest, ExportGuardsTextsAndReadsBack)
{
    EgsCodeRequest r;
    r.itemCode = u"EG-123456789-=1+1"_s;
    r.parentItemCode = u"10000051"_s;
    r.codeName = u"Tea"_s;
    r.codeNameAr = u"شاي"_s;
    r.status = CodeRequestStatus::approved;
    r.active = true;
    r.activeFrom = DateTime::local(2026, 10, 1);
    EgsCodeRequest odd;
    odd.itemCode = u"ABC"_s;
    const CsvTable table = Csv::parse(CodeCsv::write({r, odd}, CsvHeaders::ar));
    EXPECT_EQ(CsvReader(table, CodeCsv::columns(true)).binding.columnIndex.size(), 17);
    EXPECT_EQ(table.rows[0].cells()[0], u"EG-123456789-=1+1"_s);
    // The internal part starts with "=", which a spreadsheet would run as a formula, so it is
    // written with a leading apostrophe. The full code starts with EG and needs none.
    EXPECT_EQ(table.rows[0].cells()[1], u"'=1+1"_s);
    EXPECT_EQ(table.rows[0].cells()[7], u"2026-10-01"_s);
    EXPECT_EQ(table.rows[0].cells()[13], u"approved"_s);
    EXPECT_EQ(table.rows[0].cells()[14], u"true"_s);
    // ABC has no EG prefix with a RIN, so there is no internal part to write.
    EXPECT_EQ(table.rows[1].cells()[1], u""_s);
}
