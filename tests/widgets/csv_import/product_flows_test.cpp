/*
 * Runs the product CSV import and export from start to end against a real catalogue repository. A
 * test offers a file, starts the flow and waits for the product page, then either confirms its
 * preview and reads the report or goes back. What was saved is checked in the repository and not
 * only on screen. The catalogue lasts through a test, so products saved directly can serve as the
 * ones an import updates or an export writes.
 */
#include "flow_fixture.h"

#include "l10n/formats.h"
#include "presentation/features/csv_import/view/product_flows.h"
#include "presentation/features/csv_import/view/product_import_page.h"
#include "support/time_scale.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// The rows below give their cells in this order, with empty cells where a code is left out.
const QString kProductHeader = u"item_code,internal_code,name,name_ar,category,price\n"_s;

class ProductFlowsTest : public FlowTest
{
protected:
    void SetUp() override
    {
        connect();
        saveProfile();
        FlowTest::SetUp();
    }

    std::shared_ptr<CatalogRepository> catalog() { return c().read(services->receipts.catalogRepositoryProvider); }

    // Polls for up to 10 seconds and gives null when the page doesn't come, so callers assert the
    // pointer before they use it.
    ProductImportPage *waitForPage()
    {
        ProductImportPage *found = nullptr;
        (void)test::waitUntil([&] {
            FullWindowPage *page = FullWindowPage::top(&window);
            return (found = page ? page->findChild<ProductImportPage *>() : nullptr) != nullptr;
        }, 10000);
        return found;
    }
};

TEST_F(ProductFlowsTest, AnImportReportsAddedUpdatedAndCreatedInThatOrder)
{
    QList<Product> stored;
    // The stored codes end in 5001 and 5002, the same as the first two rows of the file. Those
    // rows become updates, and the three from 6001 on become additions.
    for (int i = 1; i <= 2; ++i) {
        Product p;
        p.id = u"p%1"_s.arg(i);
        p.itemCode = u"EG-100200300-500%1"_s.arg(i);
        p.internalCode = u"500%1"_s.arg(i);
        p.nameEn = u"Old %1"_s.arg(i);
        p.unitType = u"EA"_s;
        stored.append(p);
    }
    runTask(catalog()->saveProducts(stored));

    offer(u"products.csv"_s, kProductHeader + u"EG-100200300-5001,5001,Tea,شاي,Drinks,10\n"
                                       "EG-100200300-5002,5002,Coffee,قهوة,Drinks,12\n"
                                       "EG-100200300-6001,6001,Juice,عصير,Drinks,15\n"
                                       "EG-100200300-6002,6002,Water,مياه,Drinks,5\n"
                                       "EG-100200300-6003,6003,Cola,كولا,Drinks,7\n"_s);
    start(importProductsCsv(&window, *services));
    ProductImportPage *page = waitForPage();
    ASSERT_NE(page, nullptr);
    ImportPreviewPage *preview = page->preview();
    EXPECT_EQ(preview->content().title, u"Import products"_s);
    EXPECT_EQ(preview->content().note,
              u"Products already here are updated: blank cells keep what they have. Saved on this device."_s);
    EXPECT_EQ(preview->confirmButton()->text(), u"Import 5 products"_s);
    // Entry 0 matches a stored product, so its card says that it will be updated before anything
    // is written.
    EXPECT_TRUE(preview->cards()->entry(0).item.subtitle.startsWith(Formats::isolate(u"Update"_s)))
        << preview->cards()->entry(0).item.subtitle.toStdString();
    EXPECT_TRUE(preview->cards()->entry(2).item.subtitle.contains(u"Drinks"_s));
    EXPECT_EQ(page->panel()->missingText(), u"Every product in the file has its item code."_s);
    QTest::mouseClick(preview->confirmButton(), Qt::LeftButton);
    QDialog *report = waitForDialog(u"transferReport"_s);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(texts(report, u"reportTitle"_s), QStringList{u"Import products"_s});
    // The order of the lines is part of the check. Drinks is named by five rows but created once,
    // and the 5 codes not yet requested are the 3 added and the 2 updated products together.
    EXPECT_EQ(texts(report, u"reportLine"_s),
              (QStringList{u"3 products added"_s, u"2 products updated"_s, u"1 category created"_s,
                           u"5 products' codes haven't been requested from ETA."_s}));
    // Five and not seven: the two updates changed the stored products and made no copies.
    EXPECT_EQ(runTask(catalog()->products()).size(), 5);
    QTest::mouseClick(report->findChild<QPushButton *>(u"done"_s), Qt::LeftButton);
    ASSERT_TRUE(finish());
}

TEST_F(ProductFlowsTest, LeavingThePageSavesNothingAndAnEmptyCatalogueHasNothingToExport)
{
    // The row has no code but is otherwise complete, so nothing in the catalogue afterwards would
    // have to come from a confirm that never happened.
    offer(u"products.csv"_s, kProductHeader + u",,Tea,شاي,Drinks,10\n"_s);
    start(importProductsCsv(&window, *services));
    ASSERT_NE(waitForPage(), nullptr);
    FullWindowPage::top(&window)->requestBack();
    ASSERT_TRUE(finish());
    EXPECT_TRUE(runTask(catalog()->products()).isEmpty());
    // The category of the row would be created by the import too, so it is checked as well as the
    // product.
    EXPECT_TRUE(runTask(catalog()->categories()).isEmpty());

    // The count is compared with its value at this point, because the import above came first and
    // may have raised it.
    const int asked = NativeDialogs::asked();
    start(exportProductsCsv(&window, *services));
    ASSERT_TRUE(finish());
    EXPECT_EQ(message(), u"Nothing to export"_s);
    EXPECT_EQ(NativeDialogs::asked(), asked);

    // With products, a file named by the time, in the interface's header language.
    Product tea;
    tea.id = u"t"_s;
    tea.itemCode = u"EG-100200300-1"_s;
    tea.nameEn = u"Tea"_s;
    tea.unitType = u"EA"_s;
    runTask(catalog()->saveProducts({tea}));
    // The look has to be Arabic before the export starts, since the header of the file follows the
    // interface language; the Arabic column title is checked below.
    applyLook(Look{true, false}, &window);
    NativeDialogs::preloadSaveFileName(dir.filePath(u"products-out.csv"_s));
    start(exportProductsCsv(&window, *services));
    ASSERT_TRUE(finish());
    // The rest of the proposed name depends on the time and isn't compared.
    EXPECT_TRUE(NativeDialogs::lastSaveName().startsWith(u"products-"_s));
    const QString written = QString::fromUtf8(read(u"products-out.csv"_s));
    EXPECT_TRUE(written.contains(u"كود الصنف"_s));
    EXPECT_TRUE(written.contains(u"EG-100200300-1"_s));
}

} // namespace
} // namespace ravlo::test
