/*
 * Drives the item-code CSV import and the products' code request from start to finish through
 * their real windows, with the authority's answers scripted by the shared fixture. A test sets the
 * file, stored products and refusals first, starts a flow, finds the preview or sheet it opens,
 * acts on it, and then waits for the flow to finish before reading messages or saved data. What
 * reached the authority is read back from the calls the fixture recorded, and a refusal list can
 * be changed between two requests of one flow.
 */
#include "widgets/item_codes/codes_fixture.h"

#include "presentation/features/csv_import/view/code_flows.h"
#include "presentation/features/csv_import/view/product_flows.h"
#include "presentation/features/item_codes/view/code_sheet_page.h"
#include "presentation/widgets/native_dialogs.h"
#include "support/time_scale.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const QString kHeader = u"item_code,parent_code,code_name,code_name_ar,price,category\n"_s;

// The item-code import and the products' code request over the fake authority; issuer RIN 100200300.
class CodeFlowsTest : public CodesTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first; the code set at the end is on record as requested before a
        // flow starts, so the tests can check that it is skipped.
        CodesTest::SetUp();
        connect();
        saveProfile();
        setCodes(Json::array({code("EG-100200300-OLD")}));
    }

    CodeSheetPage *waitForSheet(int ms = 10000)
    {
        CodeSheetPage *found = nullptr;
        (void)test::waitUntil([&] {
            // The top page is looked up again on every poll because the flow opens its sheet some
            // time after it starts. On a timeout the result is null, which callers assert on.
            FullWindowPage *page = FullWindowPage::top(&window);
            found = page ? page->findChild<CodeSheetPage *>() : nullptr;
            return found != nullptr;
        }, ms);
        return found;
    }
    QStringList reportLines()
    {
        QDialog *report = waitForDialog(u"transferReport"_s);
        if (!report)
            return {};
        // The lines are read before the dialog is closed, since closing it lets the flow carry on.
        // Without a dialog the list is empty, so a caller checks the size before indexing.
        QStringList lines = texts(report, u"reportLine"_s);
        report->done(QDialog::Accepted);
        return lines;
    }
};

TEST_F(CodeFlowsTest, AReadyFileIsPreviewedAndSentWithItsRefusalsReported)
{
    offer(u"codes.csv"_s, kHeader + u"EG-100200300-A,10000043,Tea,شاي,12.5,Drinks\n"
                                    u"EG-100200300-B,10000043,Mint,نعناع,,\n"
                                    u"EG-100200300-OLD,10000043,Old,قديم,,\n"_s);
    // The scripted endpoint refuses a whole call that carries a listed code, so "Requested: 1"
    // below also shows that the first code got through in a call without this one.
    refusedCodes = {u"EG-100200300-B"_s};
    start(importCodesCsv(&window, *services));
    ImportPreviewPage *preview = waitForPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->content().title, u"Import item codes"_s);
    // Three rows are previewed but the third is already requested and skipped, which leaves two to
    // send.
    EXPECT_EQ(preview->content().confirmLabel, u"Request 2 codes"_s);
    EXPECT_EQ(preview->content().secondaryLabel, u"Edit as a sheet"_s);
    ASSERT_EQ(preview->content().items.size(), 3);
    EXPECT_TRUE(preview->content().items.at(2).item.skipped);
    QTest::mouseClick(preview->confirmButton(), Qt::LeftButton);
    const QStringList lines = reportLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(0), u"Requested: 1"_s);
    EXPECT_TRUE(lines.at(1).startsWith(u"EG-100200300-B: "_s)) << lines.at(1).toStdString();
    EXPECT_TRUE(lines.contains(u"1 product added"_s)) << lines.join(u" | "_s).toStdString();
    ASSERT_TRUE(finish());
}

TEST_F(CodeFlowsTest, AnErrorGoesStraightToTheSheetKeyedByLineAndRequestsAreSummed)
{
    // Lines 2 and 3 of the file; line 3 lacks its Arabic name.
    offer(u"codes.csv"_s, kHeader + u"EG-100200300-A,10000043,Tea,شاي,12,Drinks\n"
                                    u"EG-100200300-B,10000043,Mint,,5,Drinks\n"_s);
    refusedCodes = {u"EG-100200300-A"_s};
    start(importCodesCsv(&window, *services));
    CodeSheetPage *sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    // The short wait is enough to show that no preview comes up, as the sheet is already open by
    // now.
    EXPECT_EQ(waitForPreview(200), nullptr);
    ASSERT_EQ(sheet->rows().size(), 2);
    EXPECT_EQ(sheet->rows().at(0).key, u"line-2-0"_s);
    EXPECT_EQ(sheet->rows().at(1).key, u"line-3-1"_s);
    EXPECT_TRUE(sheet->columns().contains(CodeSheetColumn::price));
    // The first request is refused; the fixed row goes with the second, then the sheet closes.
    QTest::mouseClick(sheet->requestButton(), Qt::LeftButton);
    // Waiting for the failure as well as for the idle state keeps the check from passing before
    // the request has begun.
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->busy() && sheet->failures().contains(u"line-2-0"_s); }, 10000));
    refusedCodes.clear();
    sheet->set(u"line-3-1"_s, CodeSheetColumn::nameAr, u"نعناع"_s);
    sheet->set(u"line-2-0"_s, CodeSheetColumn::nameEn, u"Black tea"_s);
    QTest::mouseClick(sheet->requestButton(), Qt::LeftButton);
    const QStringList lines = reportLines();
    // Both rows name the same category, so two products lead to only one new category.
    EXPECT_EQ(lines, (QStringList{u"Requested: 2"_s, u"2 products added"_s, u"1 category created"_s}));
    // The first code appears twice, once refused and once accepted; the second was held back from
    // the first request by its missing Arabic name.
    EXPECT_EQ(sentCodes(), (QStringList{u"EG-100200300-A"_s, u"EG-100200300-A"_s, u"EG-100200300-B"_s}));
    ASSERT_TRUE(finish());
}

TEST_F(CodeFlowsTest, AFileOfRequestedCodesOrOfAHeaderOnlyOffersNothingToSend)
{
    for (const QString &body : {QString(u"EG-100200300-OLD,10000043,Old,قديم,,\n"_s), QString()}) {
        offer(u"codes.csv"_s, kHeader + body);
        start(importCodesCsv(&window, *services));
        ImportPreviewPage *preview = waitForPreview();
        ASSERT_TRUE(preview);
        EXPECT_FALSE(preview->content().confirmLabel);
        EXPECT_FALSE(preview->content().secondaryLabel);
        // Only the header-only file counts as a problem with the file itself; a file whose single
        // row is already requested is valid but has nothing to send.
        EXPECT_EQ(preview->content().fileProblems.isEmpty(), !body.isEmpty());
        // Going back ends the flow, and the wait for its end keeps the second pass from starting
        // over a page that is still open.
        FullWindowPage::top(&window)->requestBack();
        ASSERT_TRUE(finish());
    }
    EXPECT_TRUE(sentCalls.isEmpty());
}

TEST_F(CodeFlowsTest, TheProductsCodeRequestNeedsARinAndOffersOnlyOwnUnrequestedCodesOnce)
{
    auto catalog = c().read(services->receipts.catalogRepositoryProvider);
    const auto product = [](QString id, QString code, QString nameEn, QString nameAr) {
        Product p;
        p.id = id;
        p.itemCode = code;
        p.nameEn = nameEn;
        p.nameAr = nameAr;
        return p;
    };
    // Only p1 should be offered: p2 has the same code in another letter case, p3 carries another
    // registration number, p4 is not an EG code, and p5 is already requested.
    const QList<Product> products{product(u"p1"_s, u"EG-100200300-T1"_s, u"Tea"_s, QString()),
                                  product(u"p2"_s, u"eg-100200300-t1"_s, u"Tea 2"_s, u"شاي"_s),
                                  product(u"p3"_s, u"EG-999-T1"_s, u"Other"_s, u"آخر"_s),
                                  product(u"p4"_s, u"6221234567890"_s, u"GS1"_s, u"جي"_s),
                                  product(u"p5"_s, u"EG-100200300-OLD"_s, u"Old"_s, u"قديم"_s)};
    runTask(catalog->saveProducts(products));
    start(requestProductCodes(&window, *services));
    CodeSheetPage *sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 1);
    EXPECT_EQ(sheet->rows().at(0).key, u"p1"_s);
    EXPECT_FALSE(sheet->editable(CodeSheetColumn::itemCode));
    sheet->set(u"p1"_s, CodeSheetColumn::nameAr, u" شاي أخضر "_s);
    sheet->set(u"p1"_s, CodeSheetColumn::nameEn, u"Green tea"_s);
    sheet->set(u"p1"_s, CodeSheetColumn::parentCode, u"10000043"_s);
    QTest::mouseClick(sheet->requestButton(), Qt::LeftButton);
    // The products are read back only after the flow has ended, because it is the flow that writes
    // the accepted names to the catalog.
    ASSERT_TRUE(finish());
    EXPECT_EQ(message(), u"Requested: 1"_s);
    const QList<Product> saved = runTask(catalog->products());
    for (const Product &p : saved)
        if (p.id == u"p1"_s) {
            EXPECT_EQ(p.nameAr, u"شاي أخضر"_s); // a blank name is taken, trimmed
            EXPECT_EQ(p.nameEn, u"Tea"_s);       // a given one stays
        }
}

// Connected, but no issuer profile and no point-of-sale device: no RIN anywhere.
class CodeFlowsNoRinTest : public CodesTest
{
protected:
    void SetUp() override
    {
        CodesTest::SetUp();
        connect();
    }
};

TEST_F(CodeFlowsNoRinTest, WithoutAnyRinNeitherFlowStarts)
{
    for (int flow : {0, 1}) {
        // Messages and dialog records are cleared on each pass, so the second flow cannot pass on
        // what the first one left behind.
        clearMessages();
        NativeDialogs::reset();
        start(flow == 0 ? importCodesCsv(&window, *services) : requestProductCodes(&window, *services));
        ASSERT_TRUE(finish());
        EXPECT_EQ(message(), u"Enter your registration number first (Settings → Issuer profile)"_s);
        // No CSV file filter was recorded, so the import stopped before asking for a file.
        EXPECT_FALSE(NativeDialogs::lastOpenGroup().extensions.contains(u"csv"_s));
    }
}

} // namespace
} // namespace ravlo::test
