// The bytes of every writer for ordinary data, compared with files kept in the tree: a change of
// the format shows here first. RAVLO_WRITE_GOLDEN=1 writes the files anew.
#include "domain/transfer/code_csv.h"
#include "domain/transfer/csv_transfer.h"
#include "domain/transfer/document_csv.h"
#include "domain/transfer/invoice_csv.h"
#include "domain/transfer/product_csv.h"
#include "domain/transfer/receipt_csv.h"

#include "../receipts/receipt_fixtures.h"
#include "domain/services/invoice_test_tables.h"
#include "support/scoped_time_zone.h"
#include "support/source_tree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using ravlo::test::sourcePath;
using namespace ravlo;
using ravlo::test::dec;

namespace {

const DateTime kGoldenNow = DateTime::local(2026, 9, 23, 15, 0);

// Copies of the returned function share one counter through the shared_ptr; a plain captured int
// would start again in each copy. The first id ends in 1, so a run gives the same ids each time.
DraftFactory::IdGenerator goldenCounting(const QString &prefix)
{
    auto counter = std::make_shared<int>(0);
    return [counter, prefix]() -> QString { return prefix + QString::number(++*counter); };
}

// The invoices come from reading the English template and are then filled in by hand. The indexes
// below need the template to hold at least two invoices.
QList<DraftRecord> invoiceRecords()
{
    IssuerProfile profile;
    profile.rin = u"100000001"_s;
    profile.name = u"Seller"_s;
    profile.activityCodes = {u"4620"_s};
    profile.branches = {{u"0"_s, u"Main"_s, AddressDraft{}}};
    const InvoiceCsvDefaults defaults{.codeTables = test::invoiceCodeTables(),
                                      .profile = profile,
                                      .settings = AppSettings::defaults(),
                                      .newId = goldenCounting(u"id"_s)};
    QList<DraftRecord> records;
    // The loop runs over a member of a temporary import, and binding to that member keeps the
    // whole import alive until the loop ends.
    for (const ImportedInvoice &invoice :
         InvoiceCsv::read(Csv::parse(InvoiceCsv::csvTemplate(CsvHeaders::en)), defaults, ManualClock(kGoldenNow)).invoices) {
        DraftRecord record;
        record.draft = invoice.draft;
        records.append(record);
    }
    // Only the first record gets a sent status and its ids, so the export shows records with and
    // without them.
    records[0].status = DraftStatus::submitted;
    records[0].uuid = u"UUID1"_s;
    records[0].submissionId = u"SUB1"_s;
    // Each tax fills one of its last two values and leaves the other unset, so both forms reach
    // the file. They are added as T4, T3, T2, not in number order, so the kept bytes also pin
    // where the writer puts them.
    records[0].draft.lines[0].taxes.append({u"T4"_s, u"W010"_s, dec("1"), std::nullopt});
    records[0].draft.lines[0].taxes.append({u"T3"_s, u"TBL02"_s, std::nullopt, dec("3.5")});
    records[0].draft.lines[0].taxes.append({u"T2"_s, u"TBL01"_s, dec("1"), std::nullopt});
    records[1].draft.extraDiscountAmount = dec("2.5");
    // Two references, so that the way a list is written shows in the bytes.
    records[1].draft.references = {u"R1"_s, u"R2"_s};
    return records;
}

// Builds one stored receipt by the path a real one takes: draft, calculation, issue, then the
// stored copy.
QList<LocalReceipt> receipts()
{
    ReceiptDraft draft = test::saleReceipt();
    // The comma in the name makes the writer quote the cell.
    draft.buyer.name = u"Buyer, Ltd."_s;
    draft.lines[0].internalCode = u"0042"_s;
    draft.lines[0].commercialDiscounts = {{u"Discount"_s, std::nullopt, dec("3")}};
    draft.extraDiscounts = {{u"First"_s, std::nullopt, dec("1")}};
    // Every change to the draft has to come before this line, because totals and JSON are made
    // from the draft as it stands here.
    const auto issued = test::receiptBuilder().issue(draft, test::receiptCalculator().calculate(draft),
                                                     test::receiptProfile(), test::receiptIssue());
    LocalReceipt stored;
    stored.uuid = issued.uuid;
    stored.posSerial = u"HERE"_s;
    stored.receiptNumber = u"R1-000001"_s;
    stored.typeCode = u"s"_s;
    stored.dateTimeIssued = issued.dateTimeIssued;
    stored.totalText = issued.totalAmount;
    stored.json = issued.json;
    // An invalid receipt with an error, so that the error text is part of the compared output.
    stored.status = LocalReceiptStatus::invalid;
    stored.errors = {ReceiptError{.code = u"E1"_s, .message = u"bad"_s}};
    return {stored};
}

ProductCsvImport templateProducts()
{
    ReceiptLineDraft line;
    line.unitType = u"EA"_s;
    return ProductCsv::read(Csv::parse(ProductCsv::csvTemplate(CsvHeaders::en)),
                            ProductCsvInputs{.codeTables = test::invoiceCodeTables(),
                                             .ownRin = u"100000001"_s,
                                             .templateLine = line,
                                             .newId = goldenCounting(u"p"_s)});
}

// One request with nearly everything filled in and one with little more than a code, to cover
// blank cells. The second code has no EG prefix, so it has no internal part split from a RIN. The
// start date is local, so this must run while the fixture's zone is set.
QList<EgsCodeRequest> codeRequests()
{
    EgsCodeRequest r;
    r.itemCode = u"EG-123456789-0042"_s;
    r.parentItemCode = u"10000051"_s;
    r.codeName = u"Tea"_s;
    r.codeNameAr = u"شاي"_s;
    r.status = CodeRequestStatus::approved;
    r.active = true;
    r.activeFrom = DateTime::local(2026, 10, 1);
    EgsCodeRequest gs1;
    gs1.itemCode = u"06221234567890"_s;
    gs1.codeName = u"Wrap"_s;
    return {r, gs1};
}

// The amounts agree with each other: 100 less 12.5 is 87.5, and 14 percent on top, 12.25, gives
// 99.75. The time is turned from local to UTC, so the zone the writer uses shows in the bytes.
QList<DocumentSummary> summaries()
{
    DocumentSummary s;
    s.uuid = u"ABCDEF0123456789"_s;
    s.internalId = u"INV-1001"_s;
    s.typeName = u"i"_s;
    s.typeVersionName = u"1.0"_s;
    s.dateTimeIssued = DateTime::local(2026, 9, 23, 14, 30).toUtc();
    s.issuerName = u"Seller"_s;
    s.receiverName = u"شركة العميل"_s;
    s.totalSales = dec("100");
    s.totalDiscount = dec("12.5");
    s.netAmount = dec("87.5");
    s.total = dec("99.75");
    s.status = DocumentStatus::valid;
    return {s};
}

// Products whose codes a spreadsheet takes for numbers.
QList<Product> leadingZeroProducts()
{
    Product tea;
    tea.id = u"tea"_s;
    tea.itemCode = u"EG-100000001-0042"_s;
    tea.internalCode = u"0042"_s;
    tea.nameEn = u"Tea"_s;
    tea.nameAr = u"شاي"_s;
    tea.unitType = u"EA"_s;
    tea.unitPrice = dec("12.5");
    tea.onTill = true;
    tea.taxes = {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}};
    // wrap and ream are copies of tea that change only identity, codes and names, so a field added
    // to tea reaches all three. The wrap has its 14 digits in both code fields; the ream's 2001
    // has no leading zero to lose and serves as the plain case.
    Product wrap = tea;
    wrap.id = u"wrap"_s;
    wrap.itemType = ItemType::gs1;
    wrap.itemCode = u"06221234567890"_s;
    wrap.internalCode = u"06221234567890"_s;
    wrap.nameEn = u"Gift wrap"_s;
    wrap.nameAr = u"ورق هدايا"_s;
    Product ream = tea;
    ream.id = u"ream"_s;
    ream.itemCode = u"EG-100000001-2001"_s;
    ream.internalCode = u"2001"_s;
    ream.nameEn = u"Paper ream"_s;
    ream.nameAr = u"رزمة ورق"_s;
    return {tea, wrap, ream};
}

class CsvGolden : public ::testing::Test
{
protected:
    CsvGolden() : m_zone("Africa/Cairo") {}

    static QString fixture(const QString &name) { return sourcePath(u"tests/fixtures/csv/"_s + name); }

    // Compares the text, turned into file bytes, with the kept file of that name. In write mode it
    // returns before comparing, so such a run says nothing about the format. A failed ASSERT
    // leaves only this helper, and the caller goes on with the next file.
    void expectGolden(const QString &name, const QString &text)
    {
        const QString path = sourcePath(u"tests/fixtures/csv/golden/"_s + name + u".csv"_s);
        const QByteArray bytes = csvBytes(text);
        if (qEnvironmentVariableIntValue("RAVLO_WRITE_GOLDEN") == 1) {
            // The folder may not exist yet when the files are first written.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            return;
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(in.readAll(), bytes) << name.toStdString();
    }

private:
    test::ScopedTimeZone m_zone;
};

} // namespace

TEST_F(CsvGolden, EveryTemplateAndExportKeepsItsBytes)
{
    for (const CsvHeaders headers : {CsvHeaders::en, CsvHeaders::ar}) {
        for (const CsvKind kind : {CsvKind::invoices, CsvKind::receipts, CsvKind::codes, CsvKind::products})
            expectGolden(csvTemplateName(kind, headers), csvTemplateText(kind, headers));
        // Template names are made from the headers' language already; the exports share one name
        // per kind, so the Arabic ones need a suffix to avoid being compared with the English
        // files.
        const QString suffix = headers == CsvHeaders::ar ? u"-ar"_s : QString();
        // The records are built anew for each language with a fresh id counter, so both exports
        // hold the same ids.
        expectGolden(u"invoices"_s + suffix, InvoiceCsv::write(invoiceRecords(), headers).text);
        expectGolden(u"receipts"_s + suffix, ReceiptCsv::write(receipts(), headers).text);
        // Products and categories must come from the same import, so that the categories the
        // products refer to are the ones handed to the writer.
        const ProductCsvImport products = templateProducts();
        QList<Product> stored;
        for (const ImportedProduct &item : products.products)
            stored.append(item.product);
        expectGolden(u"products"_s + suffix, ProductCsv::write(stored, products.categories, headers));
        expectGolden(u"item-codes"_s + suffix, CodeCsv::write(codeRequests(), headers));
        expectGolden(u"products-leading-zeros"_s + suffix, ProductCsv::write(leadingZeroProducts(), {}, headers));
        expectGolden(u"documents"_s + suffix, DocumentCsv::write(summaries(), headers));
    }
}

// The product export opened in a spreadsheet program and saved again as CSV (UTF-8, every other
// option as it comes) has lost the leading zeros of 0042 and of a GTIN-14: it still updates the
// same products, each keeping its own codes.
TEST_F(CsvGolden, ASpreadsheetsSaveOfTheProductExportUpdatesTheSameProducts)
{
    const QList<Product> stored = leadingZeroProducts();
    for (const QString &name : {u"products-leading-zeros-libreoffice.csv"_s, u"products-leading-zeros-ar-libreoffice.csv"_s}) {
        QFile file(fixture(u"spreadsheet/"_s + name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        // Proves that the fixture really shows the loss, 0042 as 42 and the 14-digit code with 13
        // digits. With an unharmed file the rest would pass without testing anything.
        ASSERT_TRUE(bytes.contains(",42,") && bytes.contains("\n6221234567890,")) << "the fixture is a spreadsheet's save";
        ReceiptLineDraft line;
        line.unitType = u"EA"_s;
        // The stored products are what the shortened codes can be matched against. Any id made
        // here begins with "new", so a row taken for a new product would not equal its stored one
        // below.
        const ProductCsvImport back = ProductCsv::read(csvTableOf(bytes), ProductCsvInputs{.codeTables = test::invoiceCodeTables(),
                                                                                           .products = stored,
                                                                                           .ownRin = u"100000001"_s,
                                                                                           .templateLine = line,
                                                                                           .newId = goldenCounting(u"new"_s)});
        ASSERT_EQ(back.products.size(), stored.size()) << name.toStdString();
        for (qsizetype i = 0; i < stored.size(); ++i) {
            const ImportedProduct &item = back.products[i];
            // Compares the whole product, so the id, both codes with their zeros, the taxes and
            // the price must all survive.
            EXPECT_EQ(item.product, stored[i]) << name.toStdString() << " " << i;
            EXPECT_TRUE(item.ready());
        }
        // The tea's item code starts with EG and stays text in a spreadsheet; its internal code
        // comes back as 0042 without a notice.
        EXPECT_TRUE(back.products[0].problems.isEmpty());
        ASSERT_EQ(back.products[1].problems.size(), 1);
        // The wrap's item code was itself shortened, so putting the zero back is reported. The
        // problem carries the full 14-digit code and is a warning, which leaves the row ready.
        const CsvProblem &zeros = back.products[1].problems[0];
        EXPECT_EQ(zeros.kind, CsvProblemKind::leadingZeros);
        EXPECT_EQ(zeros.column, u"item_code"_s);
        EXPECT_EQ(zeros.value, u"06221234567890"_s);
        EXPECT_TRUE(zeros.warning);
        EXPECT_TRUE(back.products[2].problems.isEmpty());
    }
}
