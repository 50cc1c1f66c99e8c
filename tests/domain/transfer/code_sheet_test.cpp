/*
 * Checks the editable sheet of item codes: how its cells are judged, which rows are ready, and how
 * rows turn into requests and products. A row holds its cells as text just as typed; trimming,
 * upper-casing and parsing happen when the sheet checks it or when it is converted. Problems are
 * kept by row key and then by column, and a row without problems has no entry.
 */
#include "domain/transfer/code_sheet.h"

#include "support/scoped_time_zone.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::dec;

namespace {

// Gives a row that passes the check as long as the code does, so a test can spoil one cell and
// expect exactly one problem. Dates and price stay blank, which is allowed.
CodeSheetRow row(const QString &key, const QString &code)
{
    CodeSheetRow r;
    r.key = key;
    r.itemCode = code;
    r.nameEn = u"Tea"_s;
    r.nameAr = u"شاي"_s;
    r.parentCode = u"10000051"_s;
    return r;
}

using Cells = std::map<CodeSheetColumn, CodeSheetProblem>;

} // namespace

TEST(CodeSheetTest, JudgesEachCellTrimmed)
{
    // The sheet gets the RIN that codes must carry and the codes already requested, the latter in
    // upper case.
    const CodeSheet sheet{u"123456789"_s, {u"EG-123456789-R"_s}};
    struct Case
    {
        const char *name;
        CodeSheetColumn column;
        QString value;
        std::optional<CodeSheetProblem> problem;
    };
    const Case cases[] = {
        {"lower-case code", CodeSheetColumn::itemCode, u" eg-123456789-x1 "_s, std::nullopt},
        {"another rin", CodeSheetColumn::itemCode, u"EG-111111111-X1"_s, CodeSheetProblem::invalidCode},
        {"nothing after the dash", CodeSheetColumn::itemCode, u"EG-123456789-"_s, CodeSheetProblem::invalidCode},
        {"already requested", CodeSheetColumn::itemCode, u"eg-123456789-r"_s, CodeSheetProblem::requested},
        {"nine digit brick", CodeSheetColumn::parentCode, u"100000510"_s, CodeSheetProblem::invalidParent},
        {"brick with spaces", CodeSheetColumn::parentCode, u" 10000051 "_s, std::nullopt},
        {"bad date", CodeSheetColumn::activeFrom, u"2026-13-01"_s, CodeSheetProblem::invalidDate},
        {"negative price", CodeSheetColumn::price, u"-1"_s, CodeSheetProblem::invalidPrice},
        {"grouped price", CodeSheetColumn::price, u"1,250"_s, std::nullopt},
        {"blank name", CodeSheetColumn::nameAr, u"  "_s, CodeSheetProblem::required},
    };
    for (const Case &c : cases) {
        // withCell returns a changed copy, so each case starts again from a faultless row.
        const CodeSheetRow r = row(u"k"_s, u"EG-123456789-1"_s).withCell(c.column, c.value);
        const CodeSheetProblems problems = sheet.check({r});
        // The whole map is compared, so a second problem in another column would fail the case as
        // well.
        if (c.problem)
            EXPECT_EQ(problems.value(u"k"_s), (Cells{{c.column, *c.problem}})) << c.name;
        else
            EXPECT_TRUE(problems.isEmpty()) << c.name;
    }
    // A wholly blank row lacks just these four cells; blank dates and a blank price are not
    // reported.
    CodeSheetRow blank;
    blank.key = u"b"_s;
    EXPECT_EQ(sheet.check({blank}).value(u"b"_s),
              (Cells{{CodeSheetColumn::itemCode, CodeSheetProblem::required}, {CodeSheetColumn::nameEn, CodeSheetProblem::required},
                     {CodeSheetColumn::nameAr, CodeSheetProblem::required},
                     {CodeSheetColumn::parentCode, CodeSheetProblem::required}}));
}

TEST(CodeSheetTest, RepeatedCodesAreDuplicatesUnlessRequested)
{
    const CodeSheet sheet{u"123456789"_s, {u"EG-123456789-R"_s}};
    // Rows 1 and 2 hold the same code once upper-cased, and both are marked, not only the later
    // one. Rows 3 and 4 repeat a requested code: a cell holds one problem, and requested wins over
    // duplicate. That leaves row 5 as the only one ready.
    const QList<CodeSheetRow> rows = {row(u"1"_s, u"EG-123456789-A"_s), row(u"2"_s, u"eg-123456789-a"_s),
                                      row(u"3"_s, u"EG-123456789-R"_s), row(u"4"_s, u"EG-123456789-R"_s),
                                      row(u"5"_s, u"EG-123456789-B"_s)};
    const CodeSheetProblems problems = sheet.check(rows);
    EXPECT_EQ(problems.value(u"1"_s).at(CodeSheetColumn::itemCode), CodeSheetProblem::duplicate);
    EXPECT_EQ(problems.value(u"2"_s).at(CodeSheetColumn::itemCode), CodeSheetProblem::duplicate);
    EXPECT_EQ(problems.value(u"4"_s).at(CodeSheetColumn::itemCode), CodeSheetProblem::requested);
    ASSERT_EQ(sheet.ready(rows).size(), 1);
    EXPECT_EQ(sheet.ready(rows).first().key, u"5"_s);
}

TEST(CodeSheetTest, RowsBecomeRequestsAndProducts)
{
    // Has to come before the clock, whose local time depends on it. 01:30 in Cairo is still 22
    // September in UTC, so the 23 expected below shows that a blank start date takes the local
    // day.
    test::ScopedTimeZone zone("Africa/Cairo");
    const ManualClock clock(DateTime::local(2026, 9, 23, 1, 30));
    CodeSheetRow r = row(u"k"_s, u" eg-123456789-x1 "_s);
    r.description = u"  "_s;
    r.requestReason = u" new "_s;
    const NewEgsCodeRequest request = r.toRequest(clock);
    EXPECT_EQ(request.itemCode, u"EG-123456789-X1"_s);
    EXPECT_EQ(request.activeFrom, DateTime::utc(2026, 9, 23));
    // A text of spaces only becomes no value, not an empty one.
    EXPECT_FALSE(request.description);
    EXPECT_EQ(request.requestReason, u"new"_s);
    EXPECT_EQ(r.withCell(CodeSheetColumn::activeFrom, u"31/12/2026"_s).toRequest(clock).activeFrom, DateTime::utc(2026, 12, 31));

    // No category has been set yet, and without one a row makes no product.
    EXPECT_FALSE(r.toProduct());
    r.categoryAr = u"مشروبات"_s;
    // Changing another cell keeps the Arabic category name, but setting the category clears it, as
    // it would otherwise go on naming the former category.
    EXPECT_EQ(r.withCell(CodeSheetColumn::nameEn, u"x"_s).categoryAr, u"مشروبات"_s);
    EXPECT_EQ(r.withCell(CodeSheetColumn::category, u"Drinks"_s).categoryAr, u""_s);
    const auto product = r.withCell(CodeSheetColumn::category, u" Drinks "_s).toProduct();
    ASSERT_TRUE(product);
    EXPECT_EQ(product->category, u"Drinks"_s);
    EXPECT_FALSE(product->price);
    EXPECT_EQ(product->line, 0);
    EXPECT_EQ(r.withCell(CodeSheetColumn::price, u"1,250"_s).toProduct()->price, dec("1250"));

    ImportedCode imported;
    imported.request.itemCode = u"EG-123456789-1"_s;
    imported.request.activeFrom = DateTime::utc(2026, 10, 1);
    imported.price = dec("12.50");
    imported.line = 4;
    const CodeSheetRow fromFile = CodeSheetRow::fromImported(imported, u"z"_s);
    // The price becomes text without its trailing zero, 12.50 as 12.5, and the date is written
    // year first, in a form the sheet can read again. The line number in the file is carried
    // along.
    EXPECT_EQ(fromFile.price, u"12.5"_s);
    EXPECT_EQ(fromFile.activeFrom, u"2026-10-01"_s);
    EXPECT_EQ(fromFile.line, 4);
}
