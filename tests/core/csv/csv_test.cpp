/*
 * Checks the CSV core from raw bytes to typed cells: decoding, choosing the delimiter, splitting
 * records, guarding formulas, and reading numbers and dates. Parsing is tested first on small
 * tables of cases with exact line numbers, then against a simpler reference parser on random
 * texts. Decoding is compared in the same way with Qt's own decoder and with iconv. Dates run
 * under two time zones, because values without an offset depend on the local one. The closing test
 * sends random tables through writing and reading and expects them back unchanged.
 */
#include "core/csv/csv.h"

#include "support/csv_reference.h"
#include "support/scoped_time_zone.h"
#include "support/test_values.h"

#include <QProcess>
#include <QStringDecoder>
#include <QRandomGenerator>

#include "support/printers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using ravlo::Csv;
using ravlo::CsvRow;
using ravlo::CsvTable;
using ravlo::DateTime;
using ravlo::Decimal;
using ravlo::test::dec;

namespace {

QStringList cells(std::initializer_list<QString> list)
{
    return QStringList(list);
}

} // namespace

TEST(CsvDelimiter, TheFirstLineWithACandidateOutsideQuotesDecides)
{
    struct Case
    {
        const char *name;
        QString text;
        QChar expected;
    };
    // The candidates are comma, semicolon and tab, and on equal counts the earlier of them wins.
    // Counting stops at the first line that has one outside quotes: in the last case a;b settles
    // it although the next line holds three commas.
    const Case cases[] = {
        {"two semicolons beat one comma", u"a;b,c;d\r\n1,2"_s, u';'},
        {"a tie goes to the comma", u"a,b;c\n"_s, u','},
        {"a tie of tab and semicolon goes to the semicolon", u"a\tb;c;d\n"_s, u';'},
        {"a tab alone", u"a\tb\n1\t2"_s, u'\t'},
        {"none at all reads as comma", u"abc\ndef"_s, u','},
        {"quoted commas are not counted", u"\"a,b\";\"c,d,e\"\n"_s, u';'},
        {"lines without candidates are passed over", u"title\n\na;b\n1,2,3,4"_s, u';'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Csv::detectDelimiter(c.text), c.expected) << c.name;
}

TEST(CsvParse, SplitsRecordsAndCountsPhysicalLines)
{
    // CR, LF and CR LF each end one line; an LF inside quotes counts, a bare CR there does not.
    const QString text = u"\uFEFFh1,h2\r\na,\"x\ny\r\nz\"\rb,\"p\rq\"\nc,d\n"_s;
    const CsvTable table = Csv::parse(text);
    EXPECT_EQ(table.headers, cells({u"h1"_s, u"h2"_s}));
    ASSERT_EQ(table.rows.size(), 3);
    EXPECT_EQ(table.rows[0], (CsvRow{2, cells({u"a"_s, u"x\ny\r\nz"_s})}));
    EXPECT_EQ(table.rows[1], (CsvRow{5, cells({u"b"_s, u"p\rq"_s})}));
    EXPECT_EQ(table.rows[2], (CsvRow{6, cells({u"c"_s, u"d"_s})}));
}

TEST(CsvParse, DropsBlankAndCommentRecordsBeforeAndAfterTheHeader)
{
    const CsvTable table = Csv::parse(u"\n# note\n ,  \n  Name , Code \n  #skip,1\nx,1\n\n,\ny,2"_s);
    EXPECT_EQ(table.headers, cells({u"Name"_s, u"Code"_s}));
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_EQ(table.rows[0], (CsvRow{6, cells({u"x"_s, u"1"_s})}));
    EXPECT_EQ(table.rows[1], (CsvRow{9, cells({u"y"_s, u"2"_s})}));
}

TEST(CsvParse, ReadsQuotesAsSpreadsheetsWriteThem)
{
    struct Case
    {
        const char *name;
        QString line;
        QStringList expected;
    };
    const Case cases[] = {
        {"spaces before a quote are dropped", u"  \"x\",b"_s, cells({u"x"_s, u"b"_s})},
        {"a quote after text is a character", u"5\"3,b"_s, cells({u"5\"3"_s, u"b"_s})},
        {"text after a closing quote joins the cell", u"\"ab\"c,d"_s, cells({u"abc"_s, u"d"_s})},
        {"doubled quotes are undoubled", u"\"say \"\"hi\"\"\",x"_s, cells({u"say \"hi\""_s, u"x"_s})},
        {"a trailing delimiter gives an empty cell", u"a,b,"_s, cells({u"a"_s, u"b"_s, u""_s})},
        {"data cells are not trimmed", u" a , b"_s, cells({u" a "_s, u" b"_s})},
        {"an unclosed quote takes the rest", u"a,\"b,c\nd"_s, cells({u"a"_s, u"b,c\nd"_s})},
    };
    for (const Case &c : cases) {
        // The header h contains no delimiter, so the line under test decides it and is read as
        // data, not as a header. Header cells would be trimmed, which would spoil the case about
        // spaces.
        const CsvTable table = Csv::parse(QString(u"h\n"_s + c.line));
        ASSERT_EQ(table.rows.size(), 1) << c.name;
        EXPECT_EQ(table.rows[0].cells(), c.expected) << c.name;
    }
}

TEST(CsvParse, NamesTheLineOfAQuoteThatSwallowsRecords)
{
    struct Case
    {
        const char *name;
        QString text;
        std::optional<int> unclosed;
        std::optional<int> swallowing;
    };
    // Both numbers give the line on which the quote opened. A quoted cell is suspected of
    // swallowing records when the lines inside it look like records of this file: prose without
    // the delimiter clears it, even if a later line has one. A quote that never closes is reported
    // as unclosed and not as swallowing. What counts is the file's own delimiter, as the semicolon
    // case shows.
    const Case cases[] = {
        {"well-formed", u"a,b\n1,\"x\"\n2,y\n"_s, {}, {}},
        {"a cell over two lines of prose", u"a,b\n1,\"first\nsecond\"\n2,y\n"_s, {}, {}},
        {"unclosed on line 3", u"a,b\n1,x\n2,\"y\n3,z\n4,w\n5,v\n"_s, 3, {}},
        {"unclosed in the last cell", u"a,b\n1,\"x"_s, 2, {}},
        {"stray quotes around records", u"a,b\n1,\"x\n2,y\n3,z\"\n4,w\n"_s, {}, 2},
        {"a comma-free line inside the quote", u"a,b\n1,\"x\nplain\n3,z\"\n"_s, {}, {}},
        {"semicolons count in a semicolon file", u"a;b\n1;\"x\n2;y\"\n"_s, {}, 2},
    };
    for (const Case &c : cases) {
        const CsvTable table = Csv::parse(c.text);
        EXPECT_EQ(table.unclosedQuote, c.unclosed) << c.name;
        EXPECT_EQ(table.quotedRecords, c.swallowing) << c.name;
    }
}

TEST(CsvParse, NeverFailsOnDegenerateText)
{
    EXPECT_EQ(Csv::parse(u""_s), CsvTable{});
    EXPECT_EQ(Csv::parse(u"\uFEFF\r\n\r\n"_s), CsvTable{});
    // Rows are neither padded nor cut to the width of the header; readers must check a row's size
    // before using an index.
    const CsvTable ragged = Csv::parse(u"a,b,c\r\n1\r\n1,2,3,4\r\n"_s);
    ASSERT_EQ(ragged.rows.size(), 2);
    EXPECT_EQ(ragged.rows[0].size(), 1);
    EXPECT_EQ(ragged.rows[1].size(), 4);
}

// The rows share one buffer of cells; they read as the cells of a string each did.
TEST(CsvParse, ReadsEveryTextAsAStringPerCellDid)
{
    // A failed assertion inside the lambda returns from the lambda alone, so the remaining texts
    // are still checked. Headers, lines and cells are compared one by one first, so that a failure
    // names the row; the comparison of whole tables at the end covers what is left.
    const auto expectSame = [](const QString &text, const std::string &name) {
        const CsvTable table = Csv::parse(text);
        const ravlo::test::ReferenceTable reference = ravlo::test::referenceParse(text);
        ASSERT_EQ(table.headers, reference.headers) << name;
        ASSERT_EQ(table.rows.size(), reference.rows.size()) << name;
        for (qsizetype r = 0; r < table.rows.size(); ++r) {
            ASSERT_EQ(table.rows[r].line, reference.rows[r].line) << name << " row " << r;
            ASSERT_EQ(table.rows[r].cells(), reference.rows[r].cells) << name << " row " << r;
        }
        ASSERT_TRUE(table == reference.toTable(text)) << name; // the delimiter and quote findings too
    };
    struct Case
    {
        const char *name;
        QString text;
    };
    const Case cases[] = {
        {"a byte-order mark and CR LF", u"\uFEFFa,b\r\n1,2\r\n3,4\r\n"_s},
        {"quotes, doubled quotes and text after them", u"a,b\n\"x,y\",\"say \"\"hi\"\"\"\n  \"q\"r,5\"3\n"_s},
        {"line ends inside quotes", u"a,b\r\n\"one\r\ntwo\",\"p\rq\"\n\"\n\",z\n"_s},
        {"empty trailing cells and ragged rows", u"a,b,c\n1,,\n,,\n2\n3,4,5,6,\n"_s},
        {"blank and comment records", u"\n# note\n ,  \nh1;h2\n  #skip;1\nx;1\n\n;\ny;2"_s},
        {"tabs", u"a\tb\n\"1\t2\"\t3\n"_s},
        {"an unclosed quote", u"a,b\n1,\"open\n2,3\n"_s},
        {"a quote that swallows records", u"a,b\n1,\"x\n2,y\n3,z\"\n4,w\n"_s},
        {"no line end at the end", u"a,b\n1,\"2\""_s},
        {"a header alone", u"a,b"_s},
        {"nothing", u""_s},
    };
    for (const Case &c : cases)
        expectSame(c.text, c.name);

    QRandomGenerator random(20261217);
    // The quote and the line feed appear twice to make them more likely, since most of the
    // parser's special cases depend on them.
    const QString alphabet = u"ab ,;\t\"\"\r\n\n#'\uFEFF\u00A0ع"_s;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(random.bounded(40));
        while (text.size() < length)
            text.append(alphabet[random.bounded(int(alphabet.size()))]);
        // The text itself is part of the name, so a failing random case can be turned into a fixed
        // one.
        expectSame(text, "random " + std::to_string(round) + ": " + text.toStdString());
    }
}

TEST(CsvEncode, QuotesOnlyWhatNeedsItAndEndsEveryRowWithCrLf)
{
    // Outer spaces, delimiters, quotes and line ends call for quotes; an empty cell does not get
    // them. The LF inside a cell stays as it is and is not changed into the CR LF that ends rows.
    const QString text = Csv::encode({cells({u" lead"_s, u"a,b"_s, u"say \"x\""_s, u""_s, u"plain"_s, u"two\nlines"_s}),
                                      cells({u"trail "_s})});
    EXPECT_EQ(text, u"\uFEFF\" lead\",\"a,b\",\"say \"\"x\"\"\",,plain,\"two\nlines\"\r\n\"trail \"\r\n"_s);
}

TEST(CsvGuard, PrefixesFormulasButNotNumbers)
{
    struct Case
    {
        QString cell;
        QString guarded;
    };
    // A sign before a well-formed number is left alone, so -1,000.50 stays a number for a
    // spreadsheet. In -1,5 the comma does not set off three digits, so the text is no plain number
    // and gets the apostrophe.
    const Case cases[] = {
        {u"=SUM(A1)"_s, u"'=SUM(A1)"_s}, {u"=1+1"_s, u"'=1+1"_s}, {u"@home"_s, u"'@home"_s}, {u"-"_s, u"'-"_s},
        {u"+ext"_s, u"'+ext"_s},         {u"\tx"_s, u"'\tx"_s},   {u"\rx"_s, u"'\rx"_s},   {u"-5"_s, u"-5"_s},
        {u"+20"_s, u"+20"_s},            {u"+1,000"_s, u"+1,000"_s}, {u"-1,000.50"_s, u"-1,000.50"_s},
        {u"plain"_s, u"plain"_s},        {u""_s, u""_s},
        // A first cell beginning with "#" would make its record a comment.
        {u"#7"_s, u"'#7"_s},             {u"  #7"_s, u"'  #7"_s}, {u"a#"_s, u"a#"_s},     {u"-1,5"_s, u"'-1,5"_s},
        // An apostrophe of the text itself before a guarded start survives the reading.
        {u"'=x"_s, u"''=x"_s},           {u"'#x"_s, u"''#x"_s},   {u"''-5"_s, u"'''-5"_s}, {u"'x"_s, u"'x"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Csv::guard(c.cell), c.guarded) << c.cell.toStdString();
        // Removing the guard must restore the text for guarded and unguarded cells alike, or a
        // file written and read again would change its contents.
        EXPECT_EQ(Csv::unguard(Csv::guard(c.cell)), c.cell) << c.cell.toStdString();
    }
    // An apostrophe before -5 is dropped although the guard would not have put one there, so files
    // guarded more strictly elsewhere read well. Before ordinary text, or standing alone, it is
    // part of the cell.
    EXPECT_EQ(Csv::unguard(u"'-5"_s), u"-5"_s);
    EXPECT_EQ(Csv::unguard(u"'abc"_s), u"'abc"_s);
    EXPECT_EQ(Csv::unguard(u"'"_s), u"'"_s);
}

TEST(CsvDecimal, ReadsSpreadsheetNumbersWithAndWithoutCommaDecimals)
{
    struct Case
    {
        QString text;
        std::optional<Decimal> plain;
        std::optional<Decimal> comma;
    };
    // Without comma decimals a comma must set off groups of three digits, so 1,500 is 1500 and 1,5
    // is refused. With them the comma is the decimal mark and points beside it are dropped:
    // 1.234,50 gives 1234.5, while two commas are refused. The Arabic separators mean the same in
    // both readings. A percent sign is dropped without dividing, so 14 % gives 14, and no-break
    // spaces count as grouping, but the control character U+0085 does not.
    const Case cases[] = {
        {u"1,234.50"_s, dec("1234.5"), dec("1.2345")},
        {u"1.234,50"_s, std::nullopt, dec("1234.5")},
        {u"1,5"_s, std::nullopt, dec("1.5")},
        {u"12,34"_s, std::nullopt, dec("12.34")},
        {u"1,5000"_s, std::nullopt, dec("1.5")},
        {u"1,500"_s, dec("1500"), dec("1.5")},
        {u"1,234,567.5"_s, dec("1234567.5"), std::nullopt},
        {u"-1,000"_s, dec("-1000"), dec("-1")},
        {u"1.5"_s, dec("1.5"), dec("1.5")},
        {u"١٢٣٫٥"_s, dec("123.5"), dec("123.5")},
        {u"١٬٢٣٤٫٥"_s, dec("1234.5"), dec("1234.5")},
        {u"۱۲"_s, dec("12"), dec("12")},
        {u"1 234"_s, dec("1234"), dec("1234")},
        {u"1\u00A0234\u202F5"_s, dec("12345"), dec("12345")},
        {u"14 %"_s, dec("14"), dec("14")},
        {u"12.5%"_s, dec("12.5"), dec("12.5")},
        {u"+7"_s, dec("7"), dec("7")},
        {u"-.5"_s, dec("-0.5"), dec("-0.5")},
        {u"5."_s, dec("5"), dec("5")},
        {u" 3 "_s, dec("3"), dec("3")},
        {u"1e3"_s, std::nullopt, std::nullopt},
        {u"abc"_s, std::nullopt, std::nullopt},
        {u""_s, std::nullopt, std::nullopt},
        {u"1.2.3"_s, std::nullopt, std::nullopt},
        {u"-"_s, std::nullopt, std::nullopt},
        {u"."_s, std::nullopt, std::nullopt},
        {u"+-1"_s, dec("-1"), dec("-1")}, // only the leading plus is dropped
        {u"--1"_s, std::nullopt, std::nullopt},
        {u"1\u00852"_s, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Csv::parseDecimal(c.text), c.plain) << c.text.toStdString();
        EXPECT_EQ(Csv::parseDecimal(c.text, true), c.comma) << c.text.toStdString();
    }
}

// The date cases run in a zone without and one with daylight saving.
class CsvDates : public ::testing::TestWithParam<const char *>
{
protected:
    // The zone is set before the test body runs and released after it, which keeps it from
    // reaching other tests. Expected values made with DateTime::local must therefore be built
    // inside the body, as the case tables are.
    void SetUp() override { m_zone.emplace(GetParam()); }
    void TearDown() override { m_zone.reset(); }

private:
    std::optional<ravlo::test::ScopedTimeZone> m_zone;
};

TEST_P(CsvDates, AcceptsBothDateOrdersWithOptionalTimeAndZone)
{
    struct Case
    {
        QString text;
        DateTime instant;
        bool hasTime;
    };
    // An offset is subtracted to reach UTC: 09:05 at -01:30 is 10:35. An offset after a bare date
    // applies to its midnight, so 23 September at +02:00 starts at 22:00 on the 22nd, and the
    // value still counts as having no time. A written 00:00 does count as one, though the instant
    // equals that of the date alone. Fractions of a second are dropped.
    const Case cases[] = {
        {u"2026-9-3"_s, DateTime::local(2026, 9, 3), false},
        {u"2026/09/23 14:30"_s, DateTime::local(2026, 9, 23, 14, 30), true},
        {u"2026-09-23T14:30:05.123Z"_s, DateTime::utc(2026, 9, 23, 14, 30, 5), true},
        {u"2026-09-23 09:05+02:00"_s, DateTime::utc(2026, 9, 23, 7, 5), true},
        {u"2026-09-23 09:05 -0130"_s, DateTime::utc(2026, 9, 23, 10, 35), true},
        {u"2026-09-23Z"_s, DateTime::utc(2026, 9, 23), false},
        {u"2026-09-23 Z"_s, DateTime::utc(2026, 9, 23), false},
        {u"2026-09-23 +02:00"_s, DateTime::utc(2026, 9, 22, 22), false},
        {u"2026-09/23"_s, DateTime::local(2026, 9, 23), false},
        {u"23/09/2026"_s, DateTime::local(2026, 9, 23), false},
        {u"23.09.2026 14:30"_s, DateTime::local(2026, 9, 23, 14, 30), true},
        {u"3-9-2026"_s, DateTime::local(2026, 9, 3), false},
        {u"29/02/2028"_s, DateTime::local(2028, 2, 29), false},
        {u"٢٠٢٦-٠٩-٢٣"_s, DateTime::local(2026, 9, 23), false},
        {u"2026-09-23"_s, DateTime::local(2026, 9, 23), false},
        {u"2026-09-23 00:00"_s, DateTime::local(2026, 9, 23), true},
    };
    for (const Case &c : cases) {
        const auto parsed = Csv::parseDateTime(c.text);
        // Stops the test when nothing was parsed, because the lines below dereference the result.
        ASSERT_TRUE(parsed) << c.text.toStdString();
        EXPECT_TRUE(parsed->value.isAtSameMomentAs(c.instant)) << c.text.toStdString() << " " << parsed->value.toIso8601().toStdString();
        EXPECT_EQ(parsed->hasTime, c.hasTime) << c.text.toStdString();
    }
}

TEST_P(CsvDates, RefusesImpossibleOrMalformedDates)
{
    // Day-first dates take no offset and no fraction, which year-first ones do. Exactly one space
    // may separate date and time, the minutes need two digits, the year four, and 24:00 is not
    // taken as the next day. 29 February fails here because 2026 is not a leap year; the same day
    // in 2028 is accepted above.
    const QString refused[] = {
        u"31/02/2026"_s, u"29/02/2026"_s, u"2026-13-01"_s, u"2026-09-23 24:00"_s, u"2026-09-23 14:3"_s,
        u"23/09/26"_s, u"2026-09-23 14:60"_s, u"2026-09-23 14:30:60"_s, u"23/09/2026 14:30Z"_s,
        u"23/09/2026 14:30:00.5"_s, u"2026-09-23  14:30"_s, u"2026-09-23TZ"_s, u"2026-09-23 14"_s, u"2026-09-00"_s, u""_s, u"   "_s, u"today"_s,
    };
    for (const QString &text : refused)
        EXPECT_FALSE(Csv::parseDateTime(text)) << text.toStdString();
}

TEST_P(CsvDates, WritesLocalTimeThatReadsBack)
{
    const DateTime t = DateTime::local(2026, 9, 23, 14, 30);
    // The value goes in as UTC and comes out in local time, so the text is the same in both zones.
    EXPECT_EQ(Csv::formatDateTime(t.toUtc()), u"2026-09-23 14:30:00"_s);
    EXPECT_EQ(Csv::formatDate(t), u"2026-09-23"_s);
    EXPECT_EQ(Csv::formatDateTime(std::nullopt), u""_s);
    EXPECT_EQ(Csv::formatDate(std::nullopt), u""_s);
    // Has single-digit parts and seconds, which the written form must pad and keep for the value
    // to read back.
    const DateTime odd = DateTime::utc(2026, 2, 1, 7, 5, 9);
    EXPECT_TRUE(Csv::parseDateTime(Csv::formatDateTime(odd))->value.isAtSameMomentAs(odd));
}

// Cairo's clocks go back from 24:00 to 23:00 on 29 October 2026: only the times of that repeated
// hour carry their offset, and every written time reads back as the instant it was.
TEST(CsvDateWriting, TheRepeatedHourIsWrittenWithItsOffset)
{
    const DateTime springSkipped = DateTime::utc(2026, 4, 23, 22, 30);
    {
        const ravlo::test::ScopedTimeZone cairo("Africa/Cairo");
        // Clocks change at 21:00 UTC that day. Both 20:30 and 21:30 UTC show 23:30 locally, so
        // without +03:00 and +02:00 they would read back as one instant. The hour before and the
        // midnight after occur once and need no offset.
        const std::pair<DateTime, QString> cases[] = {
            {DateTime::utc(2026, 10, 29, 19, 30), u"2026-10-29 22:30:00"_s},
            {DateTime::utc(2026, 10, 29, 20, 0), u"2026-10-29 23:00:00+03:00"_s},
            {DateTime::utc(2026, 10, 29, 20, 30), u"2026-10-29 23:30:00+03:00"_s},
            {DateTime::utc(2026, 10, 29, 21, 30), u"2026-10-29 23:30:00+02:00"_s},
            {DateTime::utc(2026, 10, 29, 21, 59, 59), u"2026-10-29 23:59:59+02:00"_s},
            {DateTime::utc(2026, 10, 29, 22, 0), u"2026-10-30 00:00:00"_s},
            // The hour skipped in spring is not repeated.
            {DateTime::utc(2026, 4, 23, 21, 30), u"2026-04-23 23:30:00"_s},
            {springSkipped, u"2026-04-24 01:30:00"_s},
        };
        for (const auto &[instant, written] : cases) {
            EXPECT_EQ(Csv::formatDateTime(instant), written);
            // The first ten characters are the date, so a date alone carries no offset even in the
            // repeated hour.
            EXPECT_EQ(Csv::formatDate(instant), written.left(10));
            const auto back = Csv::parseDateTime(written);
            ASSERT_TRUE(back) << written.toStdString();
            EXPECT_TRUE(back->value.isAtSameMomentAs(instant)) << written.toStdString();
        }
    }
    // The block above has ended Cairo's zone before this one starts. In UTC no hour repeats, so
    // the same instant is written plainly.
    const ravlo::test::ScopedTimeZone utc("UTC");
    EXPECT_EQ(Csv::formatDateTime(DateTime::utc(2026, 10, 29, 20, 30)), u"2026-10-29 20:30:00"_s);
}

// Runs every CsvDates test once per zone; a date test added with plain TEST would not get this.
INSTANTIATE_TEST_SUITE_P(Zones, CsvDates, ::testing::Values("UTC", "Africa/Cairo"));

TEST(CsvDecode, FallsBackToWindows1256OnlyForMalformedUtf8)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // One bad sequence sends the whole file to Windows-1256, including any part that was valid
    // UTF-8. C0 AF spells a slash in two bytes where one is enough, ED A0 80 would be U+D800, F4
    // 90 80 80 would be U+110000, and D8 lacks the second byte it announces.
    const Case malformed[] = {
        {"overlong slash", QByteArray("a\xC0\xAF")},
        {"encoded surrogate", QByteArray("a\xED\xA0\x80")},
        {"above U+10FFFF", QByteArray("a\xF4\x90\x80\x80")},
        {"sequence cut at the end", QByteArray("a\xD8")},
        {"sequence cut inside", QByteArray("\xD8 b")},
    };
    for (const Case &c : malformed)
        EXPECT_EQ(Csv::decode(c.bytes), Csv::decodeWindows1256(c.bytes)) << c.name;

    // The byte-order mark is kept by the decoder; dropping it is left to the parser.
    EXPECT_EQ(Csv::decode(QByteArray("\xEF\xBB\xBFname,\xD8\xA7")), u"\uFEFFname,\u0627"_s);
    // A byte-order mark in a Windows-1256 file stays in the first cell.
    EXPECT_EQ(Csv::decode(QByteArray("\xEF\xBB\xBF\xC7")), u"\u00EF\u00BB\u061F\u0627"_s);
}

TEST(CsvDecode, AgreesWithQtsStrictDecoderOnRandomBytes)
{
    // Qt's stateless decoder flags exactly the malformed forms: it is the oracle for the own check.
    const auto reference = [](const QByteArray &bytes) {
        // Stateless makes a sequence cut off at the end an error instead of something to finish in
        // a later call, and ConvertInitialBom keeps the byte-order mark in the text, as the
        // decoder under test does.
        QStringDecoder utf8(QStringConverter::Utf8,
                            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        const QString text = utf8.decode(bytes);
        return utf8.hasError() ? Csv::decodeWindows1256(bytes) : text;
    };
    static constexpr unsigned char kInteresting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                                     0xC1, 0xC2, 0xD8, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF,
                                                     0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF, 0xBB};
    QRandomGenerator random(20261214);
    for (int round = 0; round < 50'000; ++round) {
        QByteArray bytes;
        const int length = int(random.bounded(1, 14));
        for (int k = 0; k < length; ++k) {
            // About one byte in three is drawn from the full range and the others from the table,
            // since evenly random bytes would seldom form longer sequences or near misses.
            bytes.append(char(random.bounded(3) == 0 ? random.bounded(256)
                                                     : kInteresting[random.bounded(int(std::size(kInteresting)))]));
        }
        ASSERT_EQ(Csv::decode(bytes), reference(bytes)) << bytes.toHex().constData();
    }
}

TEST(CsvDecode, ALargeUtf8FileStaysUtf8)
{
    QString text;
    // Arabic text mixed with ASCII over many lines, so sequences of different lengths fall at many
    // different offsets. Wrongly taking any of them as malformed would turn the whole text into
    // Windows-1256.
    for (int i = 0; i < 50'000; ++i)
        text += u"شركة العميل رقم "_s + QString::number(i) + u",\"x\"\r\n"_s;
    EXPECT_EQ(Csv::decode(text.toUtf8()), text);
}

TEST(CsvDecode, Windows1256MatchesTheSystemConverter)
{
    // The lower half is left out because it is plain ASCII; index i in the results stands for byte
    // 0x80 + i.
    QByteArray high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high.append(char(b));
    QProcess iconv;
    iconv.start(u"iconv"_s, {u"-f"_s, u"CP1256"_s, u"-t"_s, u"UTF-8"_s});
    // Without the program there is nothing to compare with, so the test is skipped and does not
    // fail.
    if (!iconv.waitForStarted())
        GTEST_SKIP() << "iconv is not available";
    iconv.write(high);
    // iconv reads until its input ends, so the channel must be closed before waiting, or it would
    // not finish.
    iconv.closeWriteChannel();
    ASSERT_TRUE(iconv.waitForFinished());
    const QString expected = QString::fromUtf8(iconv.readAllStandardOutput());
    // Guards the indexing below: each of the 128 bytes has to give exactly one UTF-16 unit.
    ASSERT_EQ(expected.size(), 128);
    const QString ours = Csv::decodeWindows1256(high);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(ours[i].unicode(), expected[i].unicode()) << "byte 0x" << std::hex << (0x80 + i);
}

TEST(CsvRoundTrip, RandomTablesEncodeDecodeAndParseBackUnchanged)
{
    QRandomGenerator random(20260923);
    const QString alphabet = u"ab ,;\t\"\r\n#'=-5.١أ\u00A0"_s;
    auto randomCell = [&](bool header) {
        QString cell;
        const int length = random.bounded(6);
        // A refused character is drawn again, so header cells reach their chosen length too.
        while (cell.size() < length) {
            const QChar c = alphabet[random.bounded(int(alphabet.size()))];
            // The written header holds commas only, so it alone decides the delimiter on reading.
            if (!header || (c != u';' && c != u'\t'))
                cell.append(c);
        }
        return cell;
    };
    for (int round = 0; round < 300; ++round) {
        // At least two columns, so the written header contains a comma and the delimiter can be
        // recognised.
        const int width = 2 + random.bounded(3);
        QList<QStringList> table;
        const int height = 1 + random.bounded(5);
        while (table.size() < height) {
            QStringList row;
            for (int c = 0; c < width; ++c)
                row.append(randomCell(table.isEmpty()));
            // Blank rows are dropped by design; a header is written as it is, so it is no comment.
            const CsvRow probe{1, row};
            // A rejected row is not added, so the loop draws another until the table has its full
            // height. The first row accepted becomes the header.
            if (probe.isBlank() || (table.isEmpty() && ravlo::csvTrimmed(row.first()).startsWith(u'#')))
                continue;
            table.append(row);
        }
        // Data cells are guarded as the writers guard them, so no record reads as a comment.
        QList<QStringList> written = table;
        // Starts at 1 because the header is written unguarded, and reading does not remove a guard
        // from it.
        for (qsizetype r = 1; r < written.size(); ++r) {
            for (QString &cell : written[r])
                cell = Csv::guard(cell);
        }
        // The whole way a file takes: text with quotes and byte-order mark, UTF-8 bytes, decoding,
        // then parsing.
        const CsvTable parsed = Csv::parse(Csv::decode(Csv::encode(written).toUtf8()));
        // The parser trims headers but not data, so the expected header is trimmed while data rows
        // below must match to the last space.
        QStringList trimmedHeader;
        for (const QString &cell : table.first())
            trimmedHeader.append(ravlo::csvTrimmed(cell).toString());
        ASSERT_EQ(parsed.headers, trimmedHeader) << "round " << round;
        ASSERT_EQ(parsed.rows.size(), table.size() - 1) << "round " << round;
        for (qsizetype r = 1; r < table.size(); ++r) {
            // Row r of the table is parsed row r - 1, as the header is kept apart. Each cell loses
            // the guard it was given before writing.
            QStringList read;
            for (const QString &cell : parsed.rows[r - 1].cells())
                read.append(Csv::unguard(cell));
            ASSERT_EQ(read, table[r]) << "round " << round;
        }
        EXPECT_EQ(parsed.delimiter, u',');
    }
}
