/*
 * Checks how a file of item codes is compared with the taxpayer's existing requests, sent to the
 * authority and exported again. read() puts the header before the given rows and returns the
 * check, whose rows() then feed requestAll. The fixture's `listed` and `refused` decide what the
 * authority already holds and what it turns down, so they are set before the call they should
 * affect.
 */
#include "data/transfer/code_request_fixture.h"

#include "core/errors/failure.h"
#include "domain/transfer/code_transfer.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const QString kHeader = u"item_code,parent_code,code_name,code_name_ar,price\n"_s;

class CodeTransferTest : public CodeRequestTest
{
protected:
    CodeImportCheck read(const QString &rows)
    {
        return runTask(CodeTransfer(inputs(), clock).read(Csv::parse(QString(kHeader + rows)), kRin));
    }

    static QString line(int n, const QString &nameAr = u"صنف"_s, const QString &price = {})
    {
        return code(n) + u",10000043,Item "_s + QString::number(n) + u","_s + nameAr + u","_s + price + u"\n"_s;
    }
};

TEST_F(CodeTransferTest, ReadyRowsArePreviewedAndOneErrorSendsTheImportToTheSheet)
{
    const CodeImportCheck ready = read(line(1) + line(2));
    EXPECT_TRUE(ready.preview);
    EXPECT_EQ(ready.fresh.size(), 2);
    EXPECT_EQ(ready.skipped, 0);

    // The empty Arabic name is the only error, yet it turns the preview off for the whole file;
    // the sound first row stays in rows() beside the faulty one.
    const CodeImportCheck sheet = read(line(1) + line(2, QString()));
    EXPECT_FALSE(sheet.preview);
    EXPECT_EQ(sheet.rows().size(), 2);
    EXPECT_EQ(sheet.rules.rin, kRin);
}

TEST_F(CodeTransferTest, RowsAlreadyRequestedAreAllSkipped)
{
    // The second code is listed in lower case while the file has it in upper case, so the match
    // must ignore case.
    listed = {{code(1), u"Submitted"_s}, {code(2).toLower(), u"Approved"_s}};
    list();
    const CodeImportCheck check = read(line(1) + line(2));
    EXPECT_TRUE(check.fresh.isEmpty());
    EXPECT_EQ(check.skipped, 2);
    EXPECT_EQ(check.imported.codes.size(), 2);
    EXPECT_TRUE(check.rules.requested.contains(code(2)));
}

TEST_F(CodeTransferTest, AFileOfAHeaderOnlyIsEmpty)
{
    const CodeImportCheck check = read(QString());
    ASSERT_FALSE(check.imported.problems.isEmpty());
    EXPECT_EQ(check.imported.problems[0].kind, CsvProblemKind::empty);
    EXPECT_TRUE(check.fresh.isEmpty());
}

TEST_F(CodeTransferTest, SheetRowsAreKeyedByLineAndPosition)
{
    ImportedCode first;
    first.line = 4;
    ImportedCode second;
    second.line = 9;
    const QList<CodeSheetRow> rows = CodeTransfer::sheetRows({first, second});
    // The key joins the file line and the zero-based position in the list.
    EXPECT_EQ(rows[0].key, u"line-4-0"_s);
    EXPECT_EQ(rows[1].key, u"line-9-1"_s);

    // Read from a file, the lines are those of the rows.
    const CodeImportCheck check = read(line(1) + u"\n"_s + line(2));
    ASSERT_EQ(check.rows().size(), 2);
    EXPECT_EQ(check.rows()[0].key, u"line-2-0"_s);
    EXPECT_EQ(check.rows()[1].key, u"line-4-1"_s);
}

TEST_F(CodeTransferTest, ThePreviewSendsEveryRowAndNamesTheRefusedOnesByCode)
{
    refused = {code(2)};
    auto tally = std::make_shared<ProductTally>();
    const CodeImportCheck check = read(line(1, u"صنف"_s, u"5"_s) + line(2) + line(3));
    const CodeImportRequest request = runTask(CodeTransfer(inputs(), clock).requestAll(check.rows(), tally));
    // Codes 1 and 3 get through although 2 is refused. Of those two only code 1 has a price, and
    // one product is added.
    EXPECT_EQ(request.requested, 2);
    ASSERT_EQ(request.failures.size(), 1);
    EXPECT_EQ(request.failures[0].first, code(2));
    EXPECT_EQ(*tally, (ProductTally{.added = 1}));
}

TEST_F(CodeTransferTest, TwoRequestsFromTheSheetSumIntoOneTally)
{
    refused = {code(2)};
    auto tally = std::make_shared<ProductTally>();
    const CodeTransfer transfer(inputs(), clock);
    const QList<CodeSheetRow> rows = {row(u"a"_s, code(1), u"5"_s), row(u"b"_s, code(2), u"6"_s)};

    const CodeRowsOutcome first = runTask(transfer.requestRows(rows, tally));
    EXPECT_EQ(first.requested, QStringList{u"a"_s});
    ASSERT_EQ(first.failures.size(), 1);

    // Row b gets a new code but keeps its key, so the outcome names b again, and the shared tally
    // goes on from 1 to 2.
    refused.clear();
    CodeSheetRow fixed = rows[1];
    fixed.itemCode = code(3);
    const CodeRowsOutcome second = runTask(transfer.requestRows({fixed}, tally));
    EXPECT_EQ(second.requested, QStringList{u"b"_s});
    EXPECT_EQ(*tally, (ProductTally{.added = 2}));
}

TEST_F(CodeTransferTest, TheExportWritesEveryRequestInSeventeenColumns)
{
    const CodeTransfer transfer(inputs(), clock);
    // With no requests listed there is no file at all, not one with just a header.
    EXPECT_FALSE(runTask(transfer.exportAll(CsvHeaders::en)));

    listed = {{code(1), u"Approved"_s}, {code(2), u"Submitted"_s}};
    list();
    ProductTransfer::Inputs fresh = inputs();
    fresh.codes = std::make_shared<CodeRepositoryImpl>(db(), client, u"other"_s, clock);
    const auto file = runTask(CodeTransfer(fresh, clock).exportAll(CsvHeaders::en));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->baseName.startsWith(u"item-codes-"_s));
    const CsvTable table = Csv::parse(file->text);
    EXPECT_EQ(table.headers.size(), 17);
    EXPECT_EQ(table.rows.size(), 2);
}

} // namespace
} // namespace ravlo::test
