#include "domain/transfer/invoice_csv.h"

#include "domain/services/invoice_test_tables.h"
#include "support/scoped_time_zone.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::dec;

namespace {

// Thursday 23 September 2026, 15:00 in Cairo (UTC+3 in summer).
const DateTime kInvoiceCsvNow = DateTime::local(2026, 9, 23, 15, 0);

// Keeps the zone and the clock fixed, since empty and bare dates are filled from them. The zone is
// declared before the clock and so is set first.
class InvoiceCsvTest : public ::testing::Test
{
protected:
    InvoiceCsvTest() : m_zone("Africa/Cairo"), m_clock(kInvoiceCsvNow) {}

    // The two branches differ in governate, so a test can see from the issuer's address which
    // branch was chosen. The used ids are taken at the time of the call, so a test has to fill
    // them before it reads.
    InvoiceCsvDefaults defaults() const
    {
        IssuerProfile profile;
        profile.rin = u"100000001"_s;
        profile.name = u"Seller"_s;
        profile.activityCodes = {u"4620"_s};
        AddressDraft main;
        main.governate = u"Giza"_s;
        AddressDraft second;
        second.governate = u"Alex"_s;
        profile.branches = {{u"0"_s, u"Main"_s, main}, {u"7"_s, u"Alex"_s, second}};
        // Shared by the copies of the id function, so that lines within one reading get different
        // ids; another reading starts again at "id1".
        auto counter = std::make_shared<int>(0);
        return InvoiceCsvDefaults{.codeTables = test::invoiceCodeTables(),
                                  .profile = profile,
                                  .settings = AppSettings::defaults(),
                                  .usedInternalIds = m_used,
                                  .newId = [counter]() -> QString { return u"id"_s + QString::number(++*counter); }};
    }

    InvoiceCsvImport read(const QString &text) const { return InvoiceCsv::read(Csv::parse(text), defaults(), m_clock); }

    // A file with the required columns and whatever else the test gives.
    InvoiceCsvImport readRows(const QString &extraHeaders, const QStringList &rows) const
    {
        // The extra headers follow the five required columns and must begin with a comma. Cells in
        // the rows are matched in the same order.
        QString text = u"internal_id,description,item_code,quantity,unit_price"_s + extraHeaders + u"\n"_s;
        for (const QString &row : rows)
            text += row + u"\n"_s;
        return read(text);
    }

    // Internal ids that count as taken already. Empty unless a test sets it.
    QSet<QString> m_used;

private:
    test::ScopedTimeZone m_zone;
    ManualClock m_clock;
};

// Keeps the order of the problems, so comparisons check the order as well as the kinds.
QList<CsvProblemKind> invoiceKinds(const QList<CsvProblem> &problems)
{
    QList<CsvProblemKind> out;
    for (const CsvProblem &p : problems)
        out.append(p.kind);
    return out;
}

} // namespace

// The template must be importable as it is, in either language, since users start from it.
TEST_F(InvoiceCsvTest, TemplatesInBothLanguagesReadBackAsTheirSamples)
{
    for (const CsvHeaders headers : {CsvHeaders::en, CsvHeaders::ar}) {
        const QString text = InvoiceCsv::csvTemplate(headers);
        // The text is turned into UTF-8 and decoded again, so the Arabic headers also pass through
        // the decoder.
        const InvoiceCsvImport result = InvoiceCsv::read(Csv::parse(Csv::decode(text.toUtf8())), defaults(), ManualClock(kInvoiceCsvNow));
        ASSERT_TRUE(result.problems.isEmpty());
        ASSERT_EQ(result.invoices.size(), 3);
        const ImportedInvoice &inv = result.invoices[0];
        EXPECT_EQ(inv.draft.internalId, u"INV-1001"_s);
        EXPECT_EQ(inv.draft.lines.size(), 2);
        EXPECT_TRUE(inv.ready()) << inv.problems.size();
        EXPECT_EQ(inv.draft.receiver.type, PartyType::business);
        // The outer parentheses are needed because the macro would otherwise split the braced list
        // at its commas.
        EXPECT_EQ(inv.draft.lines[0].taxes, (QList<TaxDraft>{{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}}));
        EXPECT_EQ(inv.draft.lines[0].discountRate, dec("5"));
        EXPECT_EQ(inv.draft.lines[1].quantity, dec("1"));
        // Compares moments, because the draft holds UTC and the expected value is local time.
        EXPECT_TRUE(inv.draft.dateTimeIssued->isAtSameMomentAs(DateTime::local(2026, 9, 23, 10, 30)));
        EXPECT_EQ(result.invoices[1].draft.internalId, u"INV-1002"_s);
        EXPECT_EQ(result.invoices[1].draft.receiver.type, PartyType::person);
        EXPECT_EQ(result.invoices[1].draft.lines[0].unitPrice, dec("350.5"));
        EXPECT_EQ(result.invoices[2].draft.internalId, u"CN-1001"_s);
        EXPECT_EQ(result.invoices[2].draft.documentType, DocumentTypeCode::creditNote);
        EXPECT_EQ(result.invoices[2].draft.references, QStringList{u"REPLACEWITHUUIDOFINVOICE01"_s});
        // The sample data, not just the headers, follows the language of the template.
        const QString customer = headers == CsvHeaders::ar ? u"شركة العميل للتجارة"_s : u"Customer Trading Co."_s;
        EXPECT_EQ(result.invoices[2].draft.receiver.name, customer);
    }
}

// A row with an empty internal id continues the document of the row above, and an id seen before
// goes back to its document even when another one stands between.
TEST_F(InvoiceCsvTest, GroupsRowsIntoDocumentsByInternalId)
{
    const auto result = readRows(u""_s, {u"A,a1,X,1,1"_s, u",a2,X,1,1"_s, u"B,b1,X,1,1"_s, u",b2,X,1,1"_s, u"A,a3,X,1,1"_s});
    ASSERT_EQ(result.invoices.size(), 2);
    QStringList descriptions;
    for (const LineDraft &l : result.invoices[0].draft.lines)
        descriptions.append(l.description);
    EXPECT_EQ(descriptions, (QStringList{u"a1"_s, u"a2"_s, u"a3"_s}));
    EXPECT_EQ(result.invoices[0].lineRows.value(result.invoices[0].draft.lines[2].id), 6);
    EXPECT_EQ(result.invoices[1].draft.lines.size(), 2);
}

// The document type is accepted as a code, as an English name in differing spellings, or in
// Arabic. When a choice cannot be used, the draft gets a fallback and the problem is reported.
TEST_F(InvoiceCsvTest, ReadsDocumentChoicesVersionsAndConflicts)
{
    struct Case
    {
        const char *name;
        QString type;
        QString version;
        DocumentTypeCode expectedType;
        QString expectedVersion;
        QList<CsvProblemKind> problems;
    };
    // An empty version becomes 0.9 for invoices and credit notes, and "1" is read as "1.0". An
    // export invoice has to be 1.0, so a given 0.9 is replaced and reported. An unknown type, or
    // the import type, falls back to an ordinary invoice.
    const Case cases[] = {
        {"credit-note", u"credit-note"_s, u""_s, DocumentTypeCode::creditNote, u"0.9"_s, {}},
        {"Credit Note", u"Credit Note"_s, u"1"_s, DocumentTypeCode::creditNote, u"1.0"_s, {}},
        {"arabic", u"إشعار دائن"_s, u""_s, DocumentTypeCode::creditNote, u"0.9"_s, {}},
        {"unknown type", u"X"_s, u""_s, DocumentTypeCode::invoice, u"0.9"_s, {CsvProblemKind::invalidChoice}},
        {"export with 0.9", u"EI"_s, u"0.9"_s, DocumentTypeCode::exportInvoice, u"1.0"_s, {CsvProblemKind::invalidChoice}},
        {"import type has no entry", u"II"_s, u""_s, DocumentTypeCode::invoice, u"0.9"_s, {CsvProblemKind::invalidChoice}},
    };
    for (const Case &c : cases) {
        const auto result = readRows(u",document_type,document_version"_s, {u"A,d,X,1,1,"_s + c.type + u","_s + c.version});
        ASSERT_EQ(result.invoices.size(), 1) << c.name;
        const ImportedInvoice &inv = result.invoices[0];
        EXPECT_EQ(inv.draft.documentType, c.expectedType) << c.name;
        EXPECT_EQ(inv.draft.documentVersion, c.expectedVersion) << c.name;
        EXPECT_EQ(invoiceKinds(inv.problems), c.problems) << c.name;
    }
    const auto bad = readRows(u",document_type"_s, {u"A,d,X,1,1,X"_s}).invoices[0].problems[0];
    // The hints are the codes a file may use. "II" is not among them, in line with the last case
    // above.
    EXPECT_EQ(bad.hints, (QStringList{u"I"_s, u"C"_s, u"D"_s, u"EI"_s, u"EC"_s, u"ED"_s}));
    const auto exportVersion = readRows(u",document_type,document_version"_s, {u"A,d,X,1,1,EI,0.9"_s}).invoices[0].problems[0];
    EXPECT_EQ(exportVersion.hints, QStringList{u"1.0"_s});

    const auto conflict = readRows(u",document_type"_s, {u"INV-1,d,X,1,1,I"_s, u"INV-1,d,X,1,1,C"_s}).invoices[0];
    EXPECT_EQ(conflict.draft.documentType, DocumentTypeCode::invoice);
    ASSERT_EQ(conflict.problems.size(), 1);
    EXPECT_EQ(conflict.problems[0].kind, CsvProblemKind::conflict);
    EXPECT_EQ(conflict.problems[0].line, 3);
}

// A date without a time needs one. Today's date takes the current time, 15:00 here, an earlier day
// takes noon, and an empty cell means now.
TEST_F(InvoiceCsvTest, BareDatesStandForNowOrNoonAndTimesAreKept)
{
    struct Case
    {
        QString cell;
        DateTime expected;
    };
    const Case cases[] = {
        {u"2026-09-23"_s, kInvoiceCsvNow},
        {u"2026-09-22"_s, DateTime::local(2026, 9, 22, 12, 0)},
        {u"2026-09-22 08:15"_s, DateTime::local(2026, 9, 22, 8, 15)},
        {u""_s, kInvoiceCsvNow},
    };
    for (const Case &c : cases) {
        const auto inv = readRows(u",date_issued"_s, {u"A,d,X,1,1,"_s + c.cell}).invoices[0];
        ASSERT_TRUE(inv.draft.dateTimeIssued);
        // Drafts hold the issue time in UTC, whatever form the cell had.
        EXPECT_TRUE(inv.draft.dateTimeIssued->isUtc()) << c.cell.toStdString();
        EXPECT_TRUE(inv.draft.dateTimeIssued->isAtSameMomentAs(c.expected)) << c.cell.toStdString();
    }
    // The cell has the shape of a date, but February has no 31st day. It must be reported, not
    // rolled over into March.
    const auto bad = readRows(u",date_issued"_s, {u"A,d,X,1,1,31/02/2026"_s}).invoices[0];
    EXPECT_EQ(invoiceKinds(bad.problems), QList<CsvProblemKind>{CsvProblemKind::invalidDate});
}

// Without a type in the file, nine digits mean a business, and fourteen digits or no id a person.
// An export document makes the receiver a foreigner even when the id has nine digits.
TEST_F(InvoiceCsvTest, ReceiverTypeFollowsTheIdAndTheDocumentType)
{
    struct Case
    {
        QString type;
        QString documentType;
        QString id;
        PartyType expected;
        QString country;
    };
    // The country is filled with EG for businesses and persons. For a foreigner it stays empty,
    // since it cannot be guessed.
    const Case cases[] = {
        {u""_s, u""_s, u"200000002"_s, PartyType::business, u"EG"_s},
        {u""_s, u""_s, u"29001011234567"_s, PartyType::person, u"EG"_s},
        {u""_s, u""_s, u""_s, PartyType::person, u"EG"_s},
        {u""_s, u"EI"_s, u"200000002"_s, PartyType::foreigner, u""_s},
        {u"F"_s, u""_s, u""_s, PartyType::foreigner, u""_s},
    };
    for (const Case &c : cases) {
        const auto inv = readRows(u",receiver_type,document_type,receiver_id"_s,
                                  {u"A,d,X,1,1,"_s + c.type + u","_s + c.documentType + u","_s + c.id})
                             .invoices[0];
        EXPECT_EQ(inv.draft.receiver.type, c.expected) << c.id.toStdString();
        EXPECT_EQ(inv.draft.receiver.address.country, c.country) << c.id.toStdString();
    }
}

TEST_F(InvoiceCsvTest, BranchesReferencesAndDuplicates)
{
    // Has to be set before readRows, which passes the set on to the reader.
    m_used = {u"OLD"_s};
    // The references cell is quoted because it holds a comma. Bars, commas and semicolons all
    // separate, blanks are removed, and the empty part in ";;" adds nothing, which leaves four
    // references.
    const auto result = readRows(u",branch_id,references"_s,
                                 {u"A,d,X,1,1,7,\"A1|B2, C3;;D4\""_s, u"B,d,X,1,1,9,"_s, u"OLD,d,X,1,1,,"_s});
    const ImportedInvoice &a = result.invoices[0];
    EXPECT_EQ(a.draft.issuer.address.governate, u"Alex"_s);
    EXPECT_EQ(a.draft.issuer.address.branchId, u"7"_s);
    EXPECT_EQ(a.draft.references, (QStringList{u"A1"_s, u"B2"_s, u"C3"_s, u"D4"_s}));
    const ImportedInvoice &b = result.invoices[1];
    ASSERT_EQ(b.problems.size(), 1);
    EXPECT_EQ(b.problems[0].kind, CsvProblemKind::invalidChoice);
    EXPECT_EQ(b.problems[0].hints, (QStringList{u"0"_s, u"7"_s}));
    // Branch 9 does not exist, so the address comes from the first branch and the problem offers
    // the known ids, 0 and 7.
    EXPECT_EQ(b.draft.issuer.address.governate, u"Giza"_s);
    const ImportedInvoice &old = result.invoices[2];
    // A used id is both flagged on the invoice and listed as a problem, and it keeps the invoice
    // from being ready.
    EXPECT_TRUE(old.duplicate);
    EXPECT_EQ(invoiceKinds(old.problems), QList<CsvProblemKind>{CsvProblemKind::duplicate});
    EXPECT_FALSE(old.ready());
}

// The groups are incomplete on purpose: the second has no amount column, and the third has neither
// subtype nor amount. Each group is read with the columns it has.
TEST_F(InvoiceCsvTest, ReadsTaxGroupsIndependently)
{
    const QString headers = u",tax1_type,tax1_subtype,tax1_rate,tax1_amount,tax2_type,tax2_subtype,tax2_rate,tax3_type,tax3_rate"_s;
    struct Case
    {
        const char *name;
        QString cells;
        QList<TaxDraft> taxes;
        QList<CsvProblemKind> problems;
    };
    // A rate without a type makes no tax and is reported. A missing subtype is looked up, so T1
    // gives V009. T3 is a fixed amount, so a 5 in its rate cell becomes the amount, while a 14 in
    // the amount cell of T1 becomes the rate. An empty group is skipped and later ones are still
    // read. With an unreadable rate the tax stays, but without a number.
    const Case cases[] = {
        {"rate without type", u",,14,,,,,,"_s, {}, {CsvProblemKind::required}},
        {"subtype from the tables", u",,,,t1,,14,,"_s, {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}}, {}},
        {"fixed amount written as rate", u"T3,,5,,,,,,"_s, {{u"T3"_s, u"Tbl02"_s, std::nullopt, dec("5")}}, {}},
        {"blank group between", u"T1,V009,14,,,,,T4,1"_s,
         {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}, {u"T4"_s, u"W010"_s, dec("1"), std::nullopt}}, {}},
        {"rate written as amount", u"T1,V009,,14,,,,,"_s, {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}}, {}},
        {"unreadable rate", u"T1,V009,x,,,,,,"_s, {{u"T1"_s, u"V009"_s, std::nullopt, std::nullopt}},
         {CsvProblemKind::invalidNumber}},
    };
    for (const Case &c : cases) {
        const auto inv = readRows(headers, {u"A,d,X,1,1,"_s + c.cells}).invoices[0];
        EXPECT_EQ(inv.draft.lines[0].taxes, c.taxes) << c.name;
        EXPECT_EQ(invoiceKinds(inv.problems), c.problems) << c.name;
    }
}

TEST_F(InvoiceCsvTest, LineCellsAndRequiredProblems)
{
    // The cells are: no description, an item code of eight digits, "x" as quantity, no unit price,
    // then unit, currency and an empty item type. The item type is worked out from the code, and
    // the unit and currency are put in upper case.
    const auto inv = readRows(u",unit_type,currency,item_type"_s, {u"A,,12345678,x,,kgm,usd,"_s}).invoices[0];
    const LineDraft &line = inv.draft.lines[0];
    EXPECT_EQ(line.itemType, ItemType::gs1);
    EXPECT_EQ(line.unitType, u"KGM"_s);
    EXPECT_EQ(line.currencySold, u"USD"_s);
    EXPECT_FALSE(line.quantity);
    // The two missing cells come first and the bad quantity last, although quantity stands before
    // unit price in the file.
    EXPECT_EQ(invoiceKinds(inv.problems), (QList<CsvProblemKind>{CsvProblemKind::required, CsvProblemKind::required,
                                                          CsvProblemKind::invalidNumber}));
    EXPECT_EQ(inv.problems[0].column, u"description"_s);
    EXPECT_EQ(inv.problems[1].column, u"unit_price"_s);

    // With no columns for them, the unit becomes EA and the currency EGP. The code is put in upper
    // case, and its EG- start makes it an EGS code.
    const auto defaults = readRows(u""_s, {u"A,d,eg-1-x,1;5,2"_s}).invoices[0].draft.lines[0];
    EXPECT_EQ(defaults.itemCode, u"EG-1-X"_s);
    EXPECT_EQ(defaults.itemType, ItemType::egs);
    EXPECT_EQ(defaults.unitType, u"EA"_s);
    EXPECT_EQ(defaults.currencySold, u"EGP"_s);
}

// Without a required column no row can be complete, so there is one problem that names the column
// instead of one for each row.
TEST_F(InvoiceCsvTest, AMissingRequiredColumnYieldsNoDocuments)
{
    const auto result = read(u"internal_id,description,item_code,quantity\nA,d,X,1\n"_s);
    EXPECT_TRUE(result.invoices.isEmpty());
    ASSERT_EQ(result.problems.size(), 1);
    EXPECT_EQ(result.problems[0].column, u"unit_price"_s);
    // The first row has no id and no document above it to continue. It is left out and reported
    // for the file as a whole, and the row of A is still read.
    const auto early = readRows(u""_s, {u",d,X,1,1"_s, u"A,d,X,1,1"_s});
    EXPECT_EQ(early.invoices.size(), 1);
    EXPECT_EQ(invoiceKinds(early.problems), QList<CsvProblemKind>{CsvProblemKind::required});
}

// Rule checks name fields by a path that holds a line's id, while a user of the file needs a row.
// withRuleProblems does that translation and leaves the invoice it was given unchanged.
TEST_F(InvoiceCsvTest, RuleProblemsLandOnTheRowOfTheirLine)
{
    const auto inv = readRows(u""_s, {u"A,d,X,1,1"_s, u",e,X,1,1"_s}).invoices[0];
    const QString secondLine = inv.draft.lines[1].id;
    const auto withRules = withRuleProblems(
        inv, {{.path = u"lines."_s + secondLine + u".unitPrice"_s, .params = {}},
              {.path = u"receiver.id"_s, .severity = IssueSeverity::warning, .params = {}},
              {.path = u"lines.unknown.quantity"_s, .params = {}}});
    ASSERT_EQ(withRules.problems.size(), 3);
    EXPECT_EQ(withRules.problems[0].line, 2);
    EXPECT_TRUE(withRules.problems[0].warning);
    EXPECT_EQ(withRules.problems[1].line, 2);
    EXPECT_EQ(withRules.problems[2].line, 3);
    EXPECT_EQ(withRules.problems[2].record, u"A"_s);
    EXPECT_FALSE(withRules.ready());
    // A warning alone does not stop the import, unlike the two errors above.
    EXPECT_TRUE(withRuleProblems(inv, {{.path = u"x"_s, .severity = IssueSeverity::warning, .params = {}}}).ready());
}

// Fills fields that the template leaves empty, so that a column missing from the writer or the
// reader shows up as a difference.
TEST_F(InvoiceCsvTest, ExportReadsBackWithEveryFieldAndEveryHeaderBound)
{
    const InvoiceDraft templateDraft = read(InvoiceCsv::csvTemplate(CsvHeaders::en)).invoices[0].draft;
    DraftRecord record;
    record.draft = templateDraft;
    record.status = DraftStatus::submitted;
    record.uuid = u"UUID1"_s;
    record.submissionId = u"SUB1"_s;
    record.draft.receiver.name = u"=evil()"_s;
    record.draft.extraDiscountAmount = dec("2.5");
    record.draft.salesOrderReference = u"SO-1"_s;
    record.draft.references = {u"R1"_s, u"R2"_s};
    // Five taxes on one line set the number of tax groups for the whole file. T3 has an amount
    // instead of a rate, so both kinds of cell are used.
    record.draft.lines[0].taxes = {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}, {u"T2"_s, u"TBL01"_s, dec("1"), std::nullopt},
                                   {u"T3"_s, u"TBL02"_s, std::nullopt, dec("3")}, {u"T4"_s, u"W010"_s, dec("1"), std::nullopt},
                                   {u"T5"_s, u"ST01"_s, dec("2"), std::nullopt}};
    record.draft.lines[1].exchangeRate = dec("1");
    record.draft.lines[1].discountAmount = dec("3");
    record.draft.lines[1].itemsDiscount = dec("4");
    record.draft.lines[1].valueDifference = dec("5");
    // Has an id but no lines, so it adds no row; the two rows below are those of the first record.
    DraftRecord empty;
    empty.draft.internalId = u"EMPTY"_s;
    const QString text = InvoiceCsv::write({record, empty}, CsvHeaders::ar).text;
    const CsvTable table = Csv::parse(text);
    EXPECT_EQ(table.rows.size(), 2);
    // Five tax groups take four columns each: type, subtype, rate and amount.
    EXPECT_EQ(table.headers.size(), 31 + 5 * 4 + 3);
    // If a header were unknown to the reader, fewer columns would be bound than the file has. The
    // reader is offered nine groups, and it is no problem that the file has five.
    EXPECT_TRUE(CsvReader(table, InvoiceCsv::columns(9, true)).binding.columnIndex.size() == table.headers.size());

    const auto back = InvoiceCsv::read(table, defaults(), ManualClock(kInvoiceCsvNow)).invoices;
    ASSERT_EQ(back.size(), 1);
    InvoiceDraft expected = record.draft;
    InvoiceDraft got = back[0].draft;
    // Ids are new on reading; everything written comes back.
    got.id = expected.id;
    for (qsizetype i = 0; i < got.lines.size(); ++i)
        got.lines[i].id = expected.lines[i].id;
    // The status, uuid and submission id belong to the record, not to the draft, so they are
    // outside this comparison.
    EXPECT_EQ(got, expected);

    // The writer can export an import invoice, but the reader does not accept that type and must
    // say so.
    DraftRecord imported;
    imported.draft.internalId = u"IMP"_s;
    imported.draft.documentType = DocumentTypeCode::importInvoice;
    // One blank line is needed, because a draft without lines writes no row.
    imported.draft.lines = {LineDraft{}};
    const auto importType = read(InvoiceCsv::write({imported}, CsvHeaders::en).text).invoices[0];
    // Looks at the first problem alone, since the blank line can bring problems of its own.
    EXPECT_EQ(invoiceKinds(importType.problems).first(), CsvProblemKind::invalidChoice);
}
