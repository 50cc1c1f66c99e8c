// Every export read back by its own reader gives the data it was written from, for the values
// that spreadsheets and the CSV dialect make awkward.
#include "domain/transfer/code_csv.h"
#include "domain/transfer/csv_transfer.h"
#include "domain/transfer/invoice_csv.h"
#include "domain/transfer/product_csv.h"
#include "domain/transfer/receipt_csv.h"

#include "../receipts/receipt_fixtures.h"
#include "domain/services/invoice_test_tables.h"
#include "support/scoped_time_zone.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::dec;

namespace {

// After Cairo's clocks went back at 24:00 on 29 October 2026.
const DateTime kRoundTripNow = DateTime::local(2026, 10, 30, 12, 0);
// 23:30 local, the first time round; 21:30Z is 23:30 the second time round.
const DateTime kRepeatedHour = DateTime::utc(2026, 10, 29, 20, 30);

// The counter sits behind a shared pointer, so copies of the returned function go on with one
// sequence instead of each starting again. The first id is the prefix followed by 1, as in "id1".
DraftFactory::IdGenerator roundTripCounting(const QString &prefix)
{
    auto counter = std::make_shared<int>(0);
    return [counter, prefix]() -> QString { return prefix + QString::number(++*counter); };
}

// The rates run 1, 2, 3 up to count, so a tax that is lost, doubled or moved shows in a
// comparison. It also makes taxes(9) equal to the first nine of taxes(10), which the test of the
// tenth tax relies on.
QList<TaxDraft> taxes(int count)
{
    QList<TaxDraft> list;
    for (int i = 0; i < count; ++i)
        list.append({u"T4"_s, u"W010"_s, Decimal::fromUnscaled(i + 1, 0), std::nullopt});
    return list;
}

QList<CsvProblemKind> roundTripKinds(const QList<CsvProblem> &problems)
{
    QList<CsvProblemKind> out;
    for (const CsvProblem &p : problems)
        out.append(p.kind);
    return out;
}

// Holds Cairo's time zone for as long as a test runs, because the written local times and the
// repeated hour depend on it.
class CsvRoundTrip : public ::testing::Test
{
protected:
    CsvRoundTrip() : m_zone("Africa/Cairo") {}

    // A new counter is made on each call, so ids start again at "id1" for each reading. No used
    // internal ids are given, so the template's INV-1001 can be read again and again without being
    // marked as a duplicate.
    InvoiceCsvDefaults invoiceDefaults() const
    {
        IssuerProfile profile;
        profile.rin = u"100000001"_s;
        profile.activityCodes = {u"4620"_s};
        profile.branches = {{u"0"_s, u"Main"_s, AddressDraft{}}};
        return InvoiceCsvDefaults{.codeTables = test::invoiceCodeTables(),
                                  .profile = profile,
                                  .settings = AppSettings::defaults(),
                                  .newId = roundTripCounting(u"id"_s)};
    }

    // The first draft of the invoice template, as stored.
    DraftRecord invoiceRecord() const
    {
        // The draft comes from the reader itself, so it already has the form a reader gives. A
        // difference after the round trip then comes from the change a test made, not from a
        // hand-built draft that was never normal. The index needs the template to hold at least
        // one invoice.
        DraftRecord record;
        record.draft = InvoiceCsv::read(Csv::parse(InvoiceCsv::csvTemplate(CsvHeaders::en)), invoiceDefaults(),
                                        ManualClock(kRoundTripNow))
                           .invoices[0]
                           .draft;
        return record;
    }

    InvoiceCsvImport readInvoices(const QString &text) const
    {
        // Goes through bytes and back instead of parsing the text directly, so the encoding mark
        // and the decoding are part of the round trip too.
        return InvoiceCsv::read(csvTableOf(csvBytes(text)), invoiceDefaults(), ManualClock(kRoundTripNow));
    }

private:
    test::ScopedTimeZone m_zone;
};

// What a reader gives back for a draft: new ids, issue time in UTC.
InvoiceDraft comparable(InvoiceDraft draft, const InvoiceDraft &like)
{
    // Ids are copied over by position. The loop stops at the shorter list, so a lost or extra line
    // causes no access out of range and still fails the comparison that follows, because the line
    // counts differ.
    draft.id = like.id;
    for (qsizetype i = 0; i < draft.lines.size() && i < like.lines.size(); ++i)
        draft.lines[i].id = like.lines[i].id;
    return draft;
}

} // namespace

// Each case changes one aspect of the template's first invoice, writes it, reads it back and
// compares the whole draft, so damage to a field the case did not touch is caught as well.
TEST_F(CsvRoundTrip, InvoicesComeBackAsTheyLeft)
{
    struct Case
    {
        const char *name;
        std::function<void(InvoiceDraft &)> change;
    };
    // Names such as "'=INV" already look like a text the writer has guarded with an apostrophe, so
    // the reader must tell an apostrophe of the data from one added on export. The last two cases
    // are 20:30Z and 21:30Z. Both are 23:30 on a Cairo clock, first at UTC+3 and then at UTC+2, so
    // a plain local time could not tell them apart.
    const Case cases[] = {
        {"internal id beginning with #", [](InvoiceDraft &d) { d.internalId = u"#INV-7"_s; }},
        {"internal id after blanks and #", [](InvoiceDraft &d) { d.internalId = u"  # 7"_s; }},
        {"internal id of a guarded form", [](InvoiceDraft &d) { d.internalId = u"'=INV"_s; }},
        {"leading zeros", [](InvoiceDraft &d) {
             // These codes are made of digits but are texts. Read as numbers, "0042" would become
             // 42 and "007" would become 7.
             d.lines[0].internalCode = u"0042"_s;
             d.lines[0].itemType = ItemType::gs1;
             d.lines[0].itemCode = u"06221234567890"_s;
             d.receiver.address.buildingNumber = u"007"_s;
         }},
        {"Arabic", [](InvoiceDraft &d) {
             d.receiver.name = u"شركة النيل، للتجارة"_s;
             d.lines[0].description = u"استشارات \"فنية\""_s;
         }},
        {"apostrophes and formula starts", [](InvoiceDraft &d) {
             d.receiver.name = u"'=SUM(A1)"_s;
             d.receiver.address.street = u"=HYPERLINK(\"x\")"_s;
             d.lines[0].description = u"-ready"_s;
             d.purchaseOrderReference = u"'#12"_s;
             d.salesOrderReference = u"@home"_s;
         }},
        {"nine taxes", [](InvoiceDraft &d) { d.lines[0].taxes = taxes(9); }},
        {"the repeated Cairo hour, first time", [](InvoiceDraft &d) { d.dateTimeIssued = kRepeatedHour; }},
        {"the repeated Cairo hour, second time", [](InvoiceDraft &d) { d.dateTimeIssued = kRepeatedHour.addSecs(3600); }},
    };
    for (const Case &c : cases) {
        // A fresh record for each case keeps one case's change from leaking into the next.
        DraftRecord record = invoiceRecord();
        c.change(record.draft);
        const InvoiceCsvExport written = InvoiceCsv::write({record}, CsvHeaders::en);
        const InvoiceCsvImport back = readInvoices(written.text);
        // Stops the test here if nothing came back, since the next checks index the first invoice.
        ASSERT_EQ(back.invoices.size(), 1) << c.name;
        EXPECT_TRUE(back.invoices[0].problems.isEmpty()) << c.name;
        EXPECT_EQ(comparable(back.invoices[0].draft, record.draft), record.draft) << c.name;
    }
}

// What the file cannot carry must be reported. Drafts without an internal id are counted by the
// writer, and taxes past the ninth group are reported by the reader.
TEST_F(CsvRoundTrip, TenthTaxesAndDraftsWithoutInternalIdsAreNotLostSilently)
{
    DraftRecord ten = invoiceRecord();
    ten.draft.lines[1].taxes = taxes(10);
    DraftRecord unnamed = invoiceRecord();
    // A blank is not an id: this draft counts as unnamed just like the one whose id is empty.
    unnamed.draft.internalId = u" "_s;
    DraftRecord empty = invoiceRecord();
    empty.draft.internalId.clear();
    DraftRecord blank = empty;
    blank.draft.lines.clear(); // writes nothing either way

    const InvoiceCsvExport written = InvoiceCsv::write({ten, unnamed, empty, blank}, CsvHeaders::ar);
    // The two are "unnamed" and "empty". "blank" has no id either, but without lines it is not
    // counted.
    EXPECT_EQ(written.withoutInternalId, 2);
    const InvoiceCsvImport back = readInvoices(written.text);
    ASSERT_EQ(back.invoices.size(), 1);
    const ImportedInvoice &read = back.invoices[0];
    EXPECT_EQ(read.draft.lines.size(), ten.draft.lines.size());
    // The first nine taxes are kept in their order; the tenth, with rate 10, is the one dropped.
    EXPECT_EQ(read.draft.lines[1].taxes, taxes(9));
    ASSERT_EQ(roundTripKinds(read.problems), QList<CsvProblemKind>{CsvProblemKind::droppedTaxes});
    EXPECT_EQ(read.problems[0].line, 3);
    // The dropped group is named by its headers in the language of the file. The tenth tax has a
    // type, a subtype and a rate but no amount, and three headers are listed.
    EXPECT_EQ(read.problems[0].value, u"نوع الضريبة 10, النوع الفرعي للضريبة 10, نسبة الضريبة 10"_s);
    // Dropping a tax would change the totals, so the problem keeps the invoice from being ready
    // instead of being a mere warning.
    EXPECT_FALSE(read.ready());
}

// Receipts are exported from their stored form, so each case first issues a receipt from a draft,
// puts the result into a local record, and then writes and reads that. The number and the issue
// time belong to the issue, not to the draft, and so are separate members of the case.
TEST_F(CsvRoundTrip, ReceiptsComeBackAsTheyLeft)
{
    struct Case
    {
        const char *name;
        QString number;
        DateTime issued;
        std::function<void(ReceiptDraft &)> change;
    };
    const Case cases[] = {
        {"receipt number beginning with #", u"#R-1"_s, DateTime::utc(2026, 10, 29, 8, 0), [](ReceiptDraft &) {}},
        {"receipt number of a guarded form", u"'-R1"_s, DateTime::utc(2026, 10, 29, 8, 0), [](ReceiptDraft &) {}},
        {"Arabic, apostrophes and leading zeros", u"R-0001"_s, DateTime::utc(2026, 10, 29, 8, 0),
         [](ReceiptDraft &d) {
             d.buyer.name = u"'=محمد"_s;
             d.lines[0].description = u"#1 شاي"_s;
             d.lines[0].internalCode = u"0042"_s;
         }},
        {"the repeated Cairo hour, first time", u"R-2"_s, kRepeatedHour, [](ReceiptDraft &) {}},
        {"the repeated Cairo hour, second time", u"R-3"_s, kRepeatedHour.addSecs(3600), [](ReceiptDraft &) {}},
        {"nine taxes", u"R-4"_s, DateTime::utc(2026, 10, 29, 8, 0),
         [](ReceiptDraft &d) { d.lines[0].taxes = taxes(9); }},
    };
    // One serial is used for issuing, for the stored record and for the profile handed to the
    // reader, so that the three agree on the point of sale.
    PosProfile here = test::receiptProfile();
    here.serial = u"HERE"_s;
    for (const Case &c : cases) {
        ReceiptDraft draft = test::saleReceipt();
        c.change(draft);
        // The calculation runs on the changed draft. Totals worked out before the change would not
        // fit the nine taxes.
        const auto issued = test::receiptBuilder().issue(draft, test::receiptCalculator().calculate(draft), here,
                                                         ReceiptIssue{c.issued, c.number, QString(), QString()});
        // The uuid, the issue time and the JSON are taken from the issued receipt, so the record
        // agrees with itself.
        LocalReceipt stored;
        stored.uuid = issued.uuid;
        stored.posSerial = u"HERE"_s;
        stored.receiptNumber = c.number;
        stored.typeCode = u"s"_s;
        stored.dateTimeIssued = issued.dateTimeIssued;
        stored.json = issued.json;
        const ReceiptCsvExport written = ReceiptCsv::write({stored}, CsvHeaders::en);
        const auto back = ReceiptCsv::read(csvTableOf(csvBytes(written.text)), test::invoiceCodeTables(), {here},
                                           std::nullopt, ManualClock(kRoundTripNow), roundTripCounting(u"r"_s));
        ASSERT_EQ(back.receipts.size(), 1) << c.name;
        const ImportedReceipt &r = back.receipts[0];
        EXPECT_EQ(r.receiptNumber, c.number) << c.name;
        // The time is tested for presence before it is used, and moments are compared, so the
        // result does not depend on whether the reader gives local time or UTC.
        EXPECT_TRUE(r.issuedAt && r.issuedAt->isAtSameMomentAs(c.issued)) << c.name;
        // The buyer's name is expected without outer blanks, while the line's description must
        // come back exactly.
        EXPECT_EQ(r.draft.buyer.name, draft.buyer.name.trimmed()) << c.name;
        ASSERT_EQ(r.draft.lines.size(), 1) << c.name;
        EXPECT_EQ(r.draft.lines[0].description, draft.lines[0].description) << c.name;
        EXPECT_EQ(r.draft.lines[0].internalCode, draft.lines[0].internalCode) << c.name;
        EXPECT_EQ(r.draft.lines[0].taxes, draft.lines[0].taxes) << c.name;
        // Warnings are accepted here, but a problem that is not a warning fails the case, and its
        // kind is printed as a number.
        for (const CsvProblem &p : r.problems)
            EXPECT_TRUE(p.warning) << c.name << " " << int(p.kind);
    }
}

// Two products cover both kinds of item code, awkward first characters in the names, and the
// extremes of nine taxes and none.
TEST_F(CsvRoundTrip, ProductsComeBackAsTheyLeft)
{
    Product p;
    p.id = u"p1"_s;
    p.itemCode = u"EG-100000001-0042"_s;
    p.internalCode = u"0042"_s;
    p.nameEn = u"#1 tea"_s;
    p.nameAr = u"'=شاي"_s;
    p.unitType = u"EA"_s;
    p.unitPrice = dec("12.5");
    p.onTill = true;
    p.taxes = taxes(9);
    // Starts as a copy, so what is not set again below, such as the price and the unit, is the
    // same in both products.
    Product gs1 = p;
    gs1.id = u"p2"_s;
    gs1.itemType = ItemType::gs1;
    gs1.itemCode = u"06221234567890"_s;
    gs1.internalCode = u"06221234567890"_s;
    gs1.nameEn = u"-wrap"_s;
    gs1.nameAr = u"لفة ورق"_s;
    gs1.taxes = {};
    const QString text = ProductCsv::write({p, gs1}, {}, CsvHeaders::en);

    ReceiptLineDraft line;
    line.unitType = u"EA"_s;
    // The stored products are handed to the reader so that rows can be matched to them. A row
    // taken for a new product would get an id such as "n1" instead of "p1".
    const ProductCsvImport back = ProductCsv::read(csvTableOf(csvBytes(text)),
                                                   ProductCsvInputs{.codeTables = test::invoiceCodeTables(),
                                                                    .products = {p, gs1},
                                                                    .ownRin = u"100000001"_s,
                                                                    .templateLine = line,
                                                                    .newId = roundTripCounting(u"n"_s)});
    ASSERT_EQ(back.products.size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        // Products are expected in the order in which they were written.
        const Product &expected = i == 0 ? p : gs1;
        const Product &got = back.products[i].product;
        EXPECT_EQ(got.id, expected.id) << "matched the stored product";
        EXPECT_EQ(got.itemCode, expected.itemCode);
        EXPECT_EQ(got.internalCode, expected.internalCode);
        EXPECT_EQ(got.nameEn, expected.nameEn);
        EXPECT_EQ(got.nameAr, expected.nameAr);
        EXPECT_EQ(got.taxes, expected.taxes);
        EXPECT_TRUE(back.products[i].ready()) << i;
    }
}

// A product row whose only tax sits past the ninth group still names the group it drops.
TEST_F(CsvRoundTrip, AProductsTaxPastTheNinthGroupIsNamedEvenAlone)
{
    Product p;
    p.id = u"p1"_s;
    p.itemCode = u"EG-100000001-7"_s;
    p.internalCode = u"7"_s;
    p.nameEn = u"tea"_s;
    p.unitType = u"EA"_s;
    p.unitPrice = dec("12.5");
    p.taxes = taxes(10);
    // The table is kept changeable so that cells can be emptied between writing and reading.
    CsvTable table = csvTableOf(csvBytes(ProductCsv::write({p}, {}, CsvHeaders::en)));
    ASSERT_EQ(table.rows.size(), 1);
    // Empty the first nine groups, so that the row holds the tenth alone.
    QStringList cells = table.rows[0].cells();
    for (qsizetype i = 0; i < table.headers.size(); ++i) {
        // The underscore matters: "tax1_type" matches, but in "tax10_type" the 1 is followed by 0,
        // so the tenth group keeps its cells.
        static const QRegularExpression firstNine(u"^tax[1-9]_"_s);
        if (firstNine.match(table.headers[i]).hasMatch())
            cells[i].clear();
    }
    // The row is built again with its old line number, so problems still point at the same place
    // in the file.
    table.rows[0] = CsvRow{table.rows[0].line, cells};
    ReceiptLineDraft line;
    line.unitType = u"EA"_s;
    // No stored products are given, so this row has nothing to be matched with.
    const ProductCsvImport back = ProductCsv::read(table, ProductCsvInputs{.codeTables = test::invoiceCodeTables(),
                                                                           .ownRin = u"100000001"_s,
                                                                           .templateLine = line,
                                                                           .newId = roundTripCounting(u"n"_s)});
    ASSERT_EQ(back.products.size(), 1);
    ASSERT_EQ(roundTripKinds(back.products[0].problems), QList<CsvProblemKind>{CsvProblemKind::droppedTaxes});
    // The value of a problem is optional. Without one, the empty text makes the next check fail
    // instead of the access.
    const QString dropped = back.products[0].problems[0].value.value_or(QString());
    EXPECT_TRUE(dropped.startsWith(u"tax10_type"_s)) << dropped.toStdString();
}

// The Arabic headers are used here, together with a code that has leading zeros in its last part
// and names that begin with # and with a guarded formula.
TEST_F(CsvRoundTrip, ItemCodesComeBackAsTheyLeft)
{
    EgsCodeRequest r;
    r.itemCode = u"EG-123456789-0042"_s;
    r.parentItemCode = u"10000051"_s;
    r.codeName = u"#1 tea"_s;
    r.codeNameAr = u"'=شاي"_s;
    r.activeFrom = DateTime::local(2026, 11, 1);
    const QString text = CodeCsv::write({r}, CsvHeaders::ar);
    // The last text is the number inside the item code, "123456789" in "EG-123456789-0042", and
    // the clock stands two days before the code becomes active.
    const CodeCsvImport back =
        CodeCsv::read(csvTableOf(csvBytes(text)), u"10000051"_s, {}, {}, u"123456789"_s, ManualClock(kRoundTripNow));
    ASSERT_EQ(back.codes.size(), 1);
    EXPECT_EQ(back.codes[0].request.itemCode, r.itemCode);
    EXPECT_EQ(back.codes[0].request.codeName, r.codeName);
    EXPECT_EQ(back.codes[0].request.codeNameAr, r.codeNameAr);
}

TEST(CsvFileProblems, QuotesAndEncodingsThatWouldGarbleAFileAreNamed)
{
    const QString header = u"item_code,code_name,code_name_ar\n"_s;
    // Takes bytes, not text, so that a case can also choose the encoding.
    const auto read = [](const QByteArray &bytes) {
        return CodeCsv::read(csvTableOf(bytes), u"10000051"_s, {}, {}, u"123456789"_s, ManualClock(kRoundTripNow));
    };
    // Five records, the second with a quote that never closes: no record is read, line 3 is named.
    const CodeCsvImport unclosed =
        read((header + u"EG-123456789-1,a,b\nEG-123456789-2,\"a,b\nEG-123456789-3,a,b\nEG-123456789-4,a,b\n"
                       u"EG-123456789-5,a,b\n"_s)
                 .toUtf8());
    // Even the first record, which is complete before the stray quote, is held back, so a broken
    // file is not imported in part.
    EXPECT_TRUE(unclosed.codes.isEmpty());
    ASSERT_EQ(roundTripKinds(unclosed.problems), QList<CsvProblemKind>{CsvProblemKind::unclosedQuote});
    EXPECT_EQ(unclosed.problems[0].line, 3);

    // Stray quotes that close: a warning on the first line, and the records are still read.
    const CodeCsvImport swallowed =
        read((header + u"EG-123456789-1,\"a,b\nEG-123456789-2,a,b\nEG-123456789-3,a\",b\n"_s).toUtf8());
    // The quote opens before the first "a" and closes after the "a" of the third record. All
    // between them, line breaks included, is one cell, so three lines give a single code.
    EXPECT_EQ(swallowed.codes.size(), 1);
    ASSERT_EQ(roundTripKinds(swallowed.problems), QList<CsvProblemKind>{CsvProblemKind::quotedRecords});
    EXPECT_EQ(swallowed.problems[0].line, 2);
    EXPECT_TRUE(swallowed.problems[0].warning);

    // The "Unicode text" of spreadsheets, with its mark and without it.
    const QString utf16Text = header + u"EG-123456789-1,a,b\n"_s;
    // The length is given because the bytes are raw data, not a text.
    QByteArray le("\xFF\xFE", 2);
    // The text is copied as its 16-bit units, two bytes each, in the byte order of the machine.
    // This fits the mark above on a little-endian one.
    le.append(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
    // The same bytes without the two of the mark, so the encoding has to be recognised from the
    // content.
    QByteArray bare = le.sliced(2);
    for (const QByteArray &bytes : {le, bare}) {
        const CodeCsvImport utf16 = read(bytes);
        EXPECT_TRUE(utf16.codes.isEmpty());
        EXPECT_EQ(roundTripKinds(utf16.problems), QList<CsvProblemKind>{CsvProblemKind::utf16});
    }
    // Arabic in UTF-8 or Windows-1256 is never taken for UTF-16.
    EXPECT_FALSE(Csv::isUtf16(u"كود,اسم\n"_s.toUtf8()));
    // Both samples have an even number of bytes, 14 and 8, so their length alone cannot rule out
    // UTF-16.
    EXPECT_FALSE(Csv::isUtf16(QByteArray("\xDF\xE6\xCF,\xC7\xD3\xE3\n")));
}
