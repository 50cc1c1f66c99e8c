/*
 * Exercises the catalogue page as a whole: the category tree with its counts and dragging, filter
 * and search, the layouts by width, the selection with its bulk actions, and the editors for
 * several products at once. Database triggers record updated rows, which lets a test tell how much
 * was really written from what the page reports. Tests store their data first, open the page, act,
 * wait for the pending save, message or catalogue, and then compare the page with the database.
 * Derived fixtures add a set of products for selections and a suite for the bulk editors.
 */
#include "catalogue_fixture.h"

#include "presentation/features/products/view/bulk_editors.h"
#include "presentation/features/products/view/catalogue_panels.h"
#include "presentation/features/products/view/category_list.h"
#include "presentation/features/products/view/category_picker.h"
#include "presentation/features/products/view/product_editor.h"
#include "presentation/features/products/view/product_list.h"
#include "presentation/features/products/view/products_page.h"
#include "presentation/features/products/view/selection_bar.h"
#include "presentation/features/products/view/storage_notices.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/time_scale.h"

#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

namespace {

// Holds the page under test and two tables that count writes. The helpers come in two kinds:
// order() and writes() read the database, while shownMains() reads the rows on the page, so the
// two sides can be compared.
class ProductsPageTest : public CatalogueTest
{
protected:
    ProductsPageTest()
    {
        // The triggers add one entry for each updated row, even if the update leaves its values as
        // they were, so a needless write shows up as well. Plain inserts are not counted. They are
        // set up in the constructor, before a test stores anything.
        runTask(database->execute(u"CREATE TABLE product_writes (id TEXT)"_s));
        runTask(database->execute(
            u"CREATE TRIGGER count_product_updates AFTER UPDATE ON products BEGIN INSERT INTO product_writes VALUES (NEW.id); END"_s));
        runTask(database->execute(u"CREATE TABLE category_writes (id TEXT)"_s));
        runTask(database->execute(u"CREATE TRIGGER count_category_updates AFTER UPDATE ON product_categories "
                                  "BEGIN INSERT INTO category_writes VALUES (NEW.id); END"_s));
    }

    ProductsPage *openPage(int width = 1200)
    {
        // The window is the parent and deletes the page, so `page` must not be deleted by a test.
        page = new ProductsPage(*services, &window);
        window.resize(width, 800);
        page->setGeometry(0, 0, width, 800);
        page->show();
        settle();
        return page;
    }
    void resizePage(int width)
    {
        // Only the page changes its width, not the window, because the layouts go by the page's
        // own size.
        page->resize(width, 800);
        settle();
    }
    std::int64_t writes(const QString &table)
    {
        // The table name is joined into the SQL as it stands, so pass only the fixed names created
        // above. A missing result gives -1, which cannot be mistaken for "no writes".
        return runTask(database->selectInteger(u"SELECT COUNT(*) FROM "_s + table)).value_or(-1);
    }
    // Call this after storing the test's data and right before the action to be counted, since
    // storing a row that already exists may count too.
    void resetWrites()
    {
        runTask(database->execute(u"DELETE FROM product_writes"_s));
        runTask(database->execute(u"DELETE FROM category_writes"_s));
    }
    // Ids of the categories under one parent, in the order the catalogue returns them from
    // storage. Without an argument it gives the mains, whose parent is empty.
    QStringList order(std::optional<QString> parent = std::nullopt)
    {
        QStringList ids;
        for (const ProductCategory &c : runTask(catalog()->categories())) {
            if (c.parentId == parent)
                ids << c.id;
        }
        return ids;
    }
    QStringList shownMains()
    {
        QStringList ids;
        for (CategoryRow *r : page->categoryList()->rows()) {
            // Rows that are not categories, such as the one for all products under the empty id,
            // cannot be dragged, and this test leaves them out together with the sub-categories.
            if (r->facts().draggable && !r->facts().sub)
                ids << r->facts().id;
        }
        return ids;
    }
    // Three mains: a with two subs, b with one, c with none. The tests count on the starting order
    // a, b, c and a1, a2.
    void storeTree()
    {
        store(category(u"a"_s, u"A"_s));
        store(category(u"b"_s, u"B"_s));
        store(category(u"c"_s, u"C"_s));
        store(category(u"a1"_s, u"A1"_s, u"a"_s));
        store(category(u"a2"_s, u"A2"_s, u"a"_s));
        store(category(u"b1"_s, u"B1"_s, u"b"_s));
    }

    // Set by openPage() and null before it; it also turns null once the window has deleted the
    // page.
    QPointer<ProductsPage> page;
};

TEST_F(ProductsPageTest, CountsFollowTheTreeAndNotCategorizedAppearsWhenACategoryGoes)
{
    store(category(u"main"_s, u"Drinks"_s));
    for (const char *sub : {"s1", "s2", "s3"})
        store(category(QString::fromLatin1(sub), QString::fromLatin1(sub), u"main"_s));
    store({product(u"1"_s, u"Tea"_s, u"main"_s), product(u"2"_s, u"Coffee"_s, u"s1"_s), product(u"3"_s, u"Milk"_s, u"s1"_s)});
    openPage();
    CategoryList *list = page->categoryList();
    // A main counts its own products and those of its subs: one in Drinks itself plus two in s1
    // makes 3.
    EXPECT_EQ(list->row(u"main"_s)->badge()->label(), u"3"_s);
    EXPECT_EQ(list->row(u"s1"_s)->badge()->label(), u"2"_s);
    EXPECT_EQ(list->row(u"s2"_s)->badge()->label(), u"0"_s);
    // The empty id is the row for all products. The row "none" does not exist as long as each
    // product has a known category.
    EXPECT_EQ(list->row(u""_s)->badge()->label(), u"3"_s);
    EXPECT_EQ(list->row(u"none"_s), nullptr);
    EXPECT_TRUE(list->hint()->isVisibleTo(list));

    runTask(catalog()->deleteCategory(u"s3"_s));
    // Removed with plain SQL, past the catalogue's own delete, to get products whose category is
    // gone. The two that were in s1 then count as not categorized.
    runTask(database->execute(u"DELETE FROM product_categories WHERE id = 's1'"_s));
    waitForCatalogue();
    ASSERT_NE(list->row(u"none"_s), nullptr);
    EXPECT_EQ(list->row(u"none"_s)->badge()->label(), u"2"_s);
    EXPECT_TRUE(list->row(u"none"_s)->badge()->highlight());
}

TEST_F(ProductsPageTest, ACategoryCycleFromSyncListsBothAsMains)
{
    // Each is the other's parent, so neither has an empty parent. A tree built down from the roots
    // alone would show neither of them.
    store(category(u"A"_s, u"A"_s, u"B"_s));
    store(category(u"B"_s, u"B"_s, u"A"_s));
    openPage();
    EXPECT_EQ(shownMains(), (QStringList{u"A"_s, u"B"_s}));
}

TEST_F(ProductsPageTest, DragsSaveTheOrderOfOneListOnly)
{
    storeTree();
    openPage();
    resetWrites();
    // The first main dropped below the last.
    page->categoryList()->dropMain(0, 3);
    // The second argument of dropMain is a gap counted before the row is taken out: with three
    // mains, 3 is the place under the last, so a b c becomes b c a. The page shows this before the
    // save has ended.
    EXPECT_EQ(shownMains(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    // The database is read only when no save is pending; until then it may still hold the old
    // order.
    ASSERT_TRUE(test::waitUntil([&] { return page->categoryList()->pendingSaves() == 0; }, 3000));
    EXPECT_EQ(order(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    QHash<QString, int> positions;
    for (const ProductCategory &c : runTask(catalog()->categories()))
        positions[c.id] = c.position;
    // Positions are numbered from 0 in the order shown, without gaps.
    EXPECT_EQ(positions[u"b"_s], 0);
    EXPECT_EQ(positions[u"c"_s], 1);
    EXPECT_EQ(positions[u"a"_s], 2);

    resetWrites();
    // Sub 1 goes into gap 0, in front of its sibling: a1 a2 becomes a2 a1. The count was reset
    // just before, so it covers this drag alone.
    page->categoryList()->dropSub(u"a"_s, 1, 0);
    ASSERT_TRUE(test::waitUntil([&] { return page->categoryList()->pendingSaves() == 0; }, 3000));
    EXPECT_EQ(order(u"a"_s), (QStringList{u"a2"_s, u"a1"_s}));
    EXPECT_EQ(writes(u"category_writes"_s), 2); // the two siblings, nothing else
}

TEST_F(ProductsPageTest, TwoQuickDragsEndInTheOrderShown)
{
    storeTree();
    openPage();
    page->categoryList()->dropMain(0, 3); // b c a
    // The second drop comes before the first is saved. From the shown b c a it gives c b a; worked
    // out from the stored a b c it would give b a c.
    page->categoryList()->dropMain(0, 2); // c b a, from the order shown
    EXPECT_EQ(shownMains(), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
    ASSERT_TRUE(test::waitUntil([&] { return page->categoryList()->pendingSaves() == 0; }, 3000));
    // The shown order is compared again after the catalogue has come back, so a late answer to the
    // first save cannot put the older order on the page unnoticed.
    waitForCatalogue();
    EXPECT_EQ(order(), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
    EXPECT_EQ(shownMains(), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
}

TEST_F(ProductsPageTest, ADropInPlaceWritesNothingAndAFailedSaveShowsTheStoredOrder)
{
    storeTree();
    openPage();
    resetWrites();
    // Row 1 can be dropped into gap 1, above itself, or gap 2, below itself. Both leave it where
    // it is.
    for (int before : {1, 2})
        page->categoryList()->dropMain(1, before);
    EXPECT_EQ(page->categoryList()->pendingSaves(), 0);
    // Nothing signals a write that does not happen, so a short fixed pause gives a mistaken one
    // time to reach the table.
    QTest::qWait(50);
    EXPECT_EQ(writes(u"category_writes"_s), 0);

    // From here on SQLite aborts each update of a category, so the next drop fails in the real
    // write.
    runTask(database->execute(
        u"CREATE TRIGGER refuse BEFORE UPDATE ON product_categories BEGIN SELECT RAISE(ABORT, 'locked'); END"_s));
    page->categoryList()->dropMain(0, 3);
    ASSERT_TRUE(test::waitUntil([&] { return message().has_value(); }, 3000));
    // The page had moved the row ahead of the save; after the failure it must return to the stored
    // order.
    EXPECT_EQ(shownMains(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

TEST_F(ProductsPageTest, AHandleLetGoUnderTheLastMainMovesItThere)
{
    storeTree();
    openPage();
    CategoryRow *first = page->categoryList()->row(u"a"_s);
    CategoryRow *last = page->categoryList()->row(u"c"_s);
    ASSERT_TRUE(first && last && first->handle());
    // Two pixels above the lower edge of the last row, so the pointer lies in its lower half and
    // the drop goes under it.
    const QPoint below = last->mapToGlobal(QPoint(10, last->height() - 2));
    QTest::mousePress(first->handle(), Qt::LeftButton, {}, QPoint(5, 5));
    // The handle holds the pointer from its press: the release reaches it wherever it happens.
    QMouseEvent release(QEvent::MouseButtonRelease, first->handle()->mapFromGlobal(below), below, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(first->handle(), &release);
    settle();
    EXPECT_EQ(shownMains(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    ASSERT_TRUE(test::waitUntil([&] { return page->categoryList()->pendingSaves() == 0; }, 3000));
    EXPECT_EQ(order(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
}

TEST_F(ProductsPageTest, StarterProductsAreOfferedAndAdded)
{
    // Codes and connection are in place before the page is opened, with no product stored: that is
    // the state in which starters are offered.
    setCodes(nlohmann::ordered_json::array({codeEntry("EG-123456789-1"), codeEntry("EG-123456789-2")}));
    connect();
    openPage();
    // The codes are read in the background, and the accessor gives null until there is something
    // to offer.
    ASSERT_TRUE(test::waitUntil([&] { return page->productList()->starterButton() != nullptr; }, 20000));
    EXPECT_EQ(page->productList()->starterButton()->text(), u"Add 2 products"_s);
    QTest::mouseClick(page->productList()->starterButton(), Qt::LeftButton);
    // The click returns before the products are written. The message marks the end of the work, so
    // the stored count is read after it.
    ASSERT_TRUE(test::waitUntil([&] { return message().has_value(); }, 20000));
    EXPECT_EQ(message(), u"2 products added"_s);
    EXPECT_EQ(runTask(catalog()->products()).size(), 2);
}

TEST_F(ProductsPageTest, LayoutFollowsThePagesWidth)
{
    store({product(u"1"_s, u"Tea"_s)});
    openPage(1200);
    // Each pair stands on both sides of a limit: 719 and 720 for narrow to medium, 999 and 1000
    // for medium to wide.
    const QList<std::pair<int, ProductsPage::Layout>> cases{{719, ProductsPage::Layout::narrow},
                                                            {720, ProductsPage::Layout::medium},
                                                            {999, ProductsPage::Layout::medium},
                                                            {1000, ProductsPage::Layout::wide}};
    for (const auto &[width, kind] : cases) {
        resizePage(width);
        EXPECT_EQ(page->layoutKind(), kind) << width;
        // The segments switch between the lists, so they belong to the narrow layout alone.
        EXPECT_EQ(page->segments()->isVisibleTo(page), kind == ProductsPage::Layout::narrow) << width;
    }
    // At 1000 the banner and the actions share a row; at 999 the actions stand under it.
    resizePage(1000);
    // Banner and actions are both mapped to the page's coordinates, since positions inside
    // different parents cannot be compared directly.
    const int bannerBottom = page->banner()->mapTo(page, QPoint(0, page->banner()->height())).y();
    EXPECT_LT(page->actions()->mapTo(page, QPoint()).y(), bannerBottom);
    resizePage(999);
    EXPECT_GE(page->actions()->mapTo(page, QPoint()).y(), page->banner()->mapTo(page, QPoint(0, page->banner()->height())).y());
}

TEST_F(ProductsPageTest, RowsTakeTheirFormByTheBodysWidth)
{
    store({product(u"1"_s, u"Tea"_s)});
    openPage(1200);
    ProductList *list = page->productList();
    struct Case
    {
        int body;
        bool wide;
        bool taxes;
    };
    // The columns appear from 520 and the taxes from 700, each tested one pixel below and at the
    // limit.
    for (const Case &c : {Case{519, false, false}, Case{520, true, false}, Case{699, true, false}, Case{700, true, true}}) {
        // The product panel's body is the page less the category panel, the gap and the margins.
        resizePage(c.body + 280 + 16 + 32 + 2);
        // The sum adds 330 pixels, so a body of 519 needs a page of 849. Asserting the result
        // makes a changed panel or margin fail here and not as a puzzling row form below.
        ASSERT_EQ(list->bodyWidth(), c.body);
        EXPECT_EQ(list->view()->rowDelegate()->wide(), c.wide) << c.body;
        EXPECT_EQ(list->view()->rowDelegate()->showTaxes(), c.taxes) << c.body;
        EXPECT_EQ(list->header()->isVisibleTo(list), c.wide) << c.body;
    }
}

TEST_F(ProductsPageTest, RowTextsShowCodesOnceAndTheFirstTax)
{
    Product same = product(u"1"_s, u"Tea"_s, std::nullopt, u"EG-1-A"_s);
    // Item code and internal code are equal, so the line must show the text once. The other
    // product has no item code and shows its internal one after a #.
    same.internalCode = u"EG-1-A"_s;
    Product noCode = product(u"2"_s, u"Cake"_s);
    noCode.internalCode = u"SKU9"_s;
    EXPECT_EQ(ProductRowDelegate::codesLine(same), u"EG-1-A"_s);
    EXPECT_EQ(ProductRowDelegate::codesLine(noCode), u"#SKU9"_s);
    struct Case
    {
        QList<TaxDraft> taxes;
        QString shown;
    };
    // A rate drops its trailing zeros, 14.000 to 14%. A fixed amount shows only the tax type, and
    // a product without taxes shows a dash.
    for (const Case &c : {Case{{TaxDraft{u"T1"_s, u"V009"_s, Decimal::fromString("14.000"), std::nullopt}}, u"T1 14%"_s},
                          Case{{TaxDraft{u"T3"_s, u"TBL01"_s, std::nullopt, Decimal(5)}}, u"T3"_s}, Case{{}, u"—"_s}}) {
        Product p = same;
        p.taxes = c.taxes;
        EXPECT_EQ(ProductRowDelegate::taxText(p), c.shown);
    }
}

TEST_F(ProductsPageTest, AFilterOnADeletedCategoryFallsBackToAllSilently)
{
    store(category(u"main"_s, u"Drinks"_s));
    store({product(u"1"_s, u"Tea"_s, u"main"_s), product(u"2"_s, u"Cake"_s)});
    openPage();
    page->selectCategory(u"main"_s);
    EXPECT_EQ(page->shown().size(), 1);
    runTask(catalog()->deleteCategory(u"main"_s));
    waitForCatalogue();
    // The filter names a category that is gone, so it returns to the empty id, meaning all
    // products, and both are listed again without a message.
    EXPECT_EQ(page->filter(), QString());
    EXPECT_EQ(page->shown().size(), 2);
    EXPECT_FALSE(message().has_value());
}

TEST_F(ProductsPageTest, NewProductOpensInTheFilteredCategory)
{
    store(category(u"main"_s, u"Drinks"_s));
    store(category(u"sub"_s, u"Hot"_s, u"main"_s));
    store({product(u"1"_s, u"Tea"_s)});
    openPage();
    // Only a real category is passed on to the editor. Neither "none" nor the empty filter is a
    // category id, so both must open a product without one.
    for (const auto &[filter, expected] : {std::pair{u"sub"_s, std::optional<QString>(u"sub"_s)},
                                           std::pair{u"none"_s, std::optional<QString>()},
                                           std::pair{QString(), std::optional<QString>()}}) {
        page->selectCategory(filter);
        QTest::mouseClick(page->newProductButton(), Qt::LeftButton);
        settle();
        auto *editor = window.findChild<ProductEditor *>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->product().categoryId, expected) << filter.toStdString();
        for (auto *d : window.findChildren<QDialog *>())
            d->reject();
        settle();
        // The rejected editor has to be destroyed before the next round, as findChild could
        // otherwise return it again.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ProductsPageTest, CheckingNewCodesSwitchesToNotCategorizedOnlyWhenItAddsProducts)
{
    // The catalogue is the connected environment's: connected first.
    setCodes(nlohmann::ordered_json::array({codeEntry("EG-123456789-1")}));
    connect();
    store(category(u"main"_s, u"Drinks"_s));
    store({product(u"1"_s, u"Tea"_s, u"main"_s, u"EG-123456789-1"_s)});
    openPage();
    EXPECT_TRUE(page->checkButton()->isVisibleTo(page));
    EXPECT_FALSE(page->newCodesBadge()->isVisibleTo(page));
    page->selectCategory(u"main"_s);
    // The only approved code already has its product, so nothing is added and the filter stays
    // where the user put it.
    runTask(page->checkCodes());
    EXPECT_EQ(page->filter(), u"main"_s);
    EXPECT_EQ(message(), u"No new item codes: every approved code has a product"_s);

    // Two of the three codes are new. Their products get no category, so under the old filter they
    // would be out of sight; the page moves to "none", which lists exactly those 2.
    setCodes(nlohmann::ordered_json::array({codeEntry("EG-123456789-1"), codeEntry("EG-123456789-2"), codeEntry("EG-123456789-3")}));
    runTask(page->checkCodes());
    waitForCatalogue();
    EXPECT_EQ(page->filter(), u"none"_s);
    EXPECT_EQ(page->shown().size(), 2);
    EXPECT_TRUE(page->checkButton()->isEnabled());
}

TEST_F(ProductsPageTest, WithoutAConnectionThereIsNoCheckAndNoRequest)
{
    openPage();
    EXPECT_FALSE(page->checkButton()->isVisibleTo(page));
    // Menu actions are taken by place, so an entry inserted higher up would shift these checks.
    // The action at 3 is hidden without a connection, and the one at 1 runs the export.
    EXPECT_FALSE(page->csvMenu()->actions().at(3)->isVisible());
    page->csvMenu()->actions().at(1)->trigger();
    settle();
    EXPECT_EQ(csvRuns, (QStringList{u"export"_s}));
}

TEST_F(ProductsPageTest, EmptyCatalogueOffersStarters)
{
    openPage();
    ASSERT_TRUE(page->productList()->noProducts()->isVisibleTo(page));
    // The empty view is there, but without a connection there are no codes to make products from,
    // so the button is null and not just hidden.
    EXPECT_EQ(page->productList()->starterButton(), nullptr);
    EXPECT_EQ(page->categoryList()->row(QString())->badge()->label(), u"0"_s);
}

TEST_F(ProductsPageTest, BannerFollowsTheCloudFlagLive)
{
    openPage();
    EXPECT_FALSE(page->banner()->synced());
    EXPECT_TRUE(page->banner()->text().startsWith(u"Saved on this device only."_s));
    // The same banner object is checked before and after, so the change has to reach a page that
    // is already open.
    setSynced(true);
    EXPECT_TRUE(page->banner()->synced());
    EXPECT_TRUE(page->banner()->text().startsWith(u"Synced with your J8 account."_s));
}

TEST_F(ProductsPageTest, SearchIsKeptWhenTheNarrowListIsBuiltAgain)
{
    store({product(u"1"_s, u"Tea"_s), product(u"2"_s, u"Cake"_s)});
    // At 600 the page is narrow and shows either the categories or the products.
    openPage(600);
    page->productList()->searchField()->lineEdit()->setFocus();
    QTest::keyClicks(page->productList()->searchField()->lineEdit(), u"tea"_s);
    settle();
    // The search ignores case: "tea" finds Tea.
    EXPECT_EQ(page->shown().size(), 1);
    page->showCategories(true);
    page->showCategories(false);
    // The list is asked for again through the page and not kept from before, because switching the
    // view may have replaced it.
    EXPECT_EQ(page->productList()->searchField()->text(), u"tea"_s);
    EXPECT_EQ(page->shown().size(), 1);
}

class SelectionTest : public ProductsPageTest
{
protected:
    void storeFive()
    {
        store(category(u"a"_s, u"A"_s));
        store(category(u"b"_s, u"B"_s));
        QList<Product> products;
        // Products 1 to 3 belong to a, 4 and 5 to b; the selection tests rely on this split.
        for (int i = 1; i <= 5; ++i)
            products << product(QString::number(i), u"Product "_s + QString::number(i), i <= 3 ? u"a"_s : u"b"_s);
        store(products);
    }
};

TEST_F(SelectionTest, SelectionSurvivesFilterAndSearchAndLosesDeletedProducts)
{
    storeFive();
    openPage();
    page->toggle(u"1"_s);
    page->toggle(u"4"_s);
    page->selectCategory(u"a"_s);
    page->setSearch(u"product 2"_s);
    EXPECT_EQ(page->selected(), (QSet<QString>{u"1"_s, u"4"_s}));
    // Category and search together leave only product 2 on the list. The selected 1 and 4 are both
    // out of sight, still selected, and counted for the user.
    EXPECT_EQ(page->selectionBar()->hiddenText(), u"2 not in this list"_s);
    runTask(catalog()->deleteProduct(u"4"_s));
    waitForCatalogue();
    EXPECT_EQ(page->selected(), (QSet<QString>{u"1"_s}));
}

TEST_F(SelectionTest, HidingThreeOfWhichOneIsHiddenWritesTwoAndReportsThree)
{
    storeFive();
    // Product 3 is hidden beforehand and selected like the others. Storing it again may itself be
    // counted, which is why the counters are reset further down.
    Product hidden = *stored(u"3"_s);
    hidden.onTill = false;
    store({hidden});
    openPage();
    for (const char *id : {"1", "2", "3"})
        page->toggle(QString::fromLatin1(id));
    resetWrites();
    runTask(page->setOnTill(false));
    // Only products 1 and 2 change, so two rows are written. The message speaks of all 3 selected,
    // as they are all hidden now, and the selection stays for a further action.
    EXPECT_EQ(writes(u"product_writes"_s), 2);
    EXPECT_EQ(message(), u"3 products hidden from the till"_s);
    EXPECT_EQ(page->selected().size(), 3);
}

TEST_F(SelectionTest, DeleteAsksAndOnlyAYesDeletes)
{
    storeFive();
    openPage();
    page->toggle(u"1"_s);
    page->toggle(u"2"_s);
    // Started and not run to its end: the task waits for the confirmation, which is answered only
    // on the next line.
    auto cancelled = start(page->deleteSelected());
    answerConfirm(false);
    ASSERT_TRUE(test::waitUntil([&] { return cancelled->done; }, 3000));
    EXPECT_EQ(runTask(catalog()->products()).size(), 5);
    EXPECT_EQ(page->selected().size(), 2);

    auto confirmed = start(page->deleteSelected());
    answerConfirm(true);
    ASSERT_TRUE(test::waitUntil([&] { return confirmed->done; }, 3000));
    EXPECT_EQ(runTask(catalog()->products()).size(), 3);
    // A confirmed delete clears the selection and leaves select mode, while the refused one above
    // kept both products selected.
    EXPECT_TRUE(page->selected().isEmpty());
    EXPECT_FALSE(page->selectMode());
    EXPECT_EQ(message(), u"2 products deleted"_s);
}

TEST_F(SelectionTest, SelectModeWithNothingSelectedDisablesTheActions)
{
    storeFive();
    openPage(600);
    page->enterSelectMode();
    SelectionBar *bar = page->selectionBar();
    // Select mode alone brings up the bar, with a count of 0. The actions wait for a selection,
    // but the clear button must work, as it is the way out.
    EXPECT_TRUE(bar->isVisibleTo(page));
    EXPECT_EQ(bar->countText(), u"0 products selected"_s);
    for (QToolButton *b : {bar->codeButton(), bar->categoryButton(), bar->tillButton(), bar->deleteButton()})
        EXPECT_FALSE(b->isEnabled());
    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(page->selectMode());
}

TEST_F(SelectionTest, TheBarLabelsItsActionsFrom640Pixels)
{
    // The bar stands alone with empty actions, so this test may look at it but must not click its
    // buttons.
    SelectionBar bar(SelectionBar::Actions{});
    for (const auto &[width, labelled] : {std::pair{639, false}, std::pair{640, true}}) {
        bar.resize(width, 48);
        bar.show();
        settle();
        EXPECT_EQ(bar.labelled(), labelled) << width;
        EXPECT_EQ(bar.codeButton()->toolButtonStyle() == Qt::ToolButtonIconOnly, !labelled) << width;
        // The tooltip is there at both widths; below 640 it is the only text naming the button.
        EXPECT_EQ(bar.codeButton()->toolTip(), u"Item code"_s);
    }
}

TEST_F(SelectionTest, LongPressStartsASelectionAndTapsThenToggle)
{
    storeFive();
    openPage();
    ProductRowsView *view = page->productList()->view();
    view->longPress(0);
    settle();
    EXPECT_EQ(page->selected().size(), 1);
    // In select mode a tap on a row toggles it. Outside that mode it would open the product, so
    // the check below makes sure that no editor appeared.
    view->activate(1, RowPart::row);
    settle();
    EXPECT_EQ(page->selected().size(), 2);
    EXPECT_FALSE(window.findChild<ProductEditor *>());
}

TEST_F(SelectionTest, HeaderCheckboxTogglesOnlyTheShownProducts)
{
    storeFive();
    openPage();
    // Product 5 is selected and then filtered out by category a. It must neither count for the
    // header's state nor be changed by it.
    page->toggle(u"5"_s);
    page->selectCategory(u"a"_s);
    page->toggle(u"1"_s);
    EXPECT_EQ(page->productList()->header()->checkState(), Qt::PartiallyChecked);
    // With 1 of the 3 shown products selected, the first toggle selects the rest. Once all 3 are
    // selected, the second clears just those 3, and product 5 stays selected both times.
    page->toggleAllShown();
    EXPECT_EQ(page->selected(), (QSet<QString>{u"1"_s, u"2"_s, u"3"_s, u"5"_s}));
    EXPECT_EQ(page->productList()->header()->checkState(), Qt::Checked);
    page->toggleAllShown();
    EXPECT_EQ(page->selected(), (QSet<QString>{u"5"_s}));
}

// Adds nothing of its own; the bulk tests get a separate suite name and share the write counters
// and the window.
class BulkEditorsTest : public ProductsPageTest
{
};

TEST_F(BulkEditorsTest, CodeEditorStartsFromTheSharedCodeAndSeesMixedOnes)
{
    struct Case
    {
        const char *name;
        QStringList codes;
        QString start;
        QString hint;
    };
    const QString one = u"One of your approved codes: it decides what ETA sees"_s;
    const QString mixed = u"They have different codes now: this one replaces them all."_s;
    // The field starts with a code only if all products hold exactly the same text. Codes
    // differing just in case leave it empty, yet do not count as mixed in the hint. A product
    // without a code next to one with a code does count as mixed.
    const QList<Case> cases{{"same", {u"EG-1-A"_s, u"EG-1-A"_s}, u"EG-1-A"_s, one},
                            {"different", {u"EG-1-A"_s, u"EG-1-B"_s}, QString(), mixed},
                            {"case only", {u"EG-1-a"_s, u"EG-1-A"_s}, QString(), one},
                            {"one without", {u"EG-1-A"_s, QString()}, QString(), mixed}};
    for (const Case &c : cases) {
        QList<Product> products;
        for (const QString &code : c.codes)
            products << product(QString::number(products.size()), u"P"_s, std::nullopt, code);
        BulkCodeEditor editor(*services, products);
        EXPECT_EQ(editor.code(), c.start) << c.name;
        EXPECT_EQ(editor.codeField()->shell()->lineText(), c.hint) << c.name;
    }
}

TEST_F(BulkEditorsTest, CodeSetsTheTypeByItsShape)
{
    Product egs = product(u"1"_s, u"Tea"_s, std::nullopt, u"EG-123456789-1"_s);
    Product gs1 = product(u"2"_s, u"Cake"_s, std::nullopt, u"6221234567890"_s);
    gs1.itemType = ItemType::gs1;
    store({egs, gs1});
    struct Case
    {
        QString code;
        ItemType first;
        ItemType second;
    };
    // The rounds work on the same two rows, so their order matters. Digits turn both to gs1, and
    // ABC, which has no known shape, leaves them so; eg- in small letters turns both to egs, and
    // XYZ leaves them so.
    for (const Case &c : {Case{u"6221234567891"_s, ItemType::gs1, ItemType::gs1}, Case{u"ABC"_s, ItemType::gs1, ItemType::gs1},
                          Case{u"eg-123456789-9"_s, ItemType::egs, ItemType::egs}, Case{u"XYZ"_s, ItemType::egs, ItemType::egs}}) {
        // The products are read again in each round, so the editor starts from what the previous
        // round saved.
        auto *editor = new BulkCodeEditor(*services, runTask(catalog()->products()));
        const std::unique_ptr<FormModal> modal(editor->makeModal());
        Q_EMIT editor->codeField()->changed(c.code);
        runTask(editor->save());
        EXPECT_EQ(stored(u"1"_s)->itemCode, c.code);
        EXPECT_EQ(stored(u"1"_s)->itemType, c.first) << c.code.toStdString();
        EXPECT_EQ(stored(u"2"_s)->itemType, c.second) << c.code.toStdString();
    }
    // The edited code is spread over the products, but their other data, such as the name, must
    // stay untouched.
    EXPECT_EQ(stored(u"1"_s)->nameEn, u"Tea"_s);
}

TEST_F(BulkEditorsTest, EmptyCodeShowsRequiredAndWritesNothing)
{
    store({product(u"1"_s, u"Tea"_s, std::nullopt, u"EG-1-A"_s), product(u"2"_s, u"Cake"_s)});
    resetWrites();
    // One product has a code and the other has none, so the field starts empty and saving stops at
    // the required check before any row is written.
    BulkCodeEditor editor(*services, runTask(catalog()->products()));
    runTask(editor.save());
    EXPECT_EQ(editor.codeField()->shell()->lineText(), u"Required"_s);
    EXPECT_EQ(writes(u"product_writes"_s), 0);
}

TEST_F(BulkEditorsTest, FifteenNamesShowTwelveChipsAndTheRest)
{
    QList<Product> products;
    for (int i = 0; i < 15; ++i)
        products << product(QString::number(i), u"Product "_s + QString::number(i));
    ProductNames names(products);
    // The list is cut at 12 chips and the text counts the rest: 15 - 12 = 3.
    EXPECT_EQ(names.chips().size(), 12);
    EXPECT_EQ(names.moreText(), u"+3 more"_s);
}

TEST_F(BulkEditorsTest, MovingFiveOfWhichTwoAreThereWritesThreeAndReportsFive)
{
    store(category(u"main"_s, u"Drinks"_s));
    store(category(u"sub"_s, u"Hot"_s, u"main"_s));
    QList<Product> products;
    // Products 0 and 1 are already in the target category, the other three have none.
    for (int i = 0; i < 5; ++i)
        products << product(QString::number(i), u"P"_s, i < 2 ? std::optional<QString>(u"sub"_s) : std::nullopt);
    store(products);
    resetWrites();
    auto *editor = new BulkCategoryEditor(*services, runTask(catalog()->products()));
    const std::unique_ptr<FormModal> modal(editor->makeModal());
    modal->setParent(&window); // its messages reach the window's bar
    // With different categories no choice is made for the user: no option is marked, not even the
    // one for none, and saving stays blocked until one is picked.
    EXPECT_FALSE(editor->chosen());
    EXPECT_TRUE(editor->differentLine()->isVisibleTo(editor));
    for (CategoryOption *o : editor->picker()->mainOptions())
        EXPECT_FALSE(o->highlighted());
    EXPECT_FALSE(editor->modal()->primaryButton()->isEnabled());
    editor->choose(u"sub"_s);
    EXPECT_TRUE(editor->modal()->primaryButton()->isEnabled());
    runTask(editor->save());
    // The two products already there are not written again, giving 5 - 2 = 3 updates, while the
    // message counts all five and names the place with its main category.
    EXPECT_EQ(writes(u"product_writes"_s), 3);
    EXPECT_EQ(message(), u"5 products moved to Drinks › Hot"_s);

    auto *out = new BulkCategoryEditor(*services, runTask(catalog()->products()));
    const std::unique_ptr<FormModal> outModal(out->makeModal());
    outModal->setParent(&window);
    // After the move all five share one category, so this second editor starts with a choice made.
    EXPECT_TRUE(out->chosen());
    // An empty category is a choice of its own, "Not categorized", and differs from having chosen
    // nothing.
    out->choose(std::nullopt);
    // The earlier message is taken away first, so the text read below can only come from this
    // save.
    messages->dismiss();
    runTask(out->save());
    EXPECT_EQ(message(), u"5 products moved to Not categorized"_s);
}

TEST_F(ProductsPageTest, Screenshots)
{
    store(category(u"main"_s, u"Drinks"_s, std::nullopt, 0xFF3B82F6));
    store(category(u"sub"_s, u"Hot"_s, u"main"_s, 0xFFF2A516));
    Product tea = product(u"1"_s, u"Tea"_s, u"sub"_s, u"EG-123456789-1"_s);
    tea.nameAr = u"شاي"_s;
    tea.unitPrice = Decimal(25);
    tea.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
    Product cake = product(u"2"_s, u"Cake"_s);
    cake.nameAr = u"كعكة"_s;
    cake.onTill = false;
    store({tea, cake, product(u"3"_s, u"Coffee"_s, u"main"_s, u"6221234567890"_s)});
    // One width for each layout: 600 is narrow, 800 medium and 1200 wide.
    for (int width : {600, 800, 1200}) {
        saveScreenshots(u"products-page-"_s + QString::number(width), QSize(width, 800), [&] {
            auto made = std::make_unique<ProductsPage>(*services);
            // One product is selected so that the pictures include the selection state.
            made->toggle(u"1"_s);
            return std::unique_ptr<QWidget>(std::move(made));
        });
    }
    saveScreenshots(u"bulk-code-editor"_s, QSize(640, 500), [&] {
        auto *editor = new BulkCodeEditor(*services, runTask(catalog()->products()));
        return std::unique_ptr<QWidget>(editor->makeModal());
    });
    saveScreenshots(u"bulk-category-editor"_s, QSize(640, 500), [&] {
        auto *editor = new BulkCategoryEditor(*services, runTask(catalog()->products()));
        return std::unique_ptr<QWidget>(editor->makeModal());
    });
    // The products are removed only now, because the pictures of the bulk editors above read them
    // from the catalogue.
    runTask(database->execute(u"DELETE FROM products"_s));
    waitForCatalogue();
    saveScreenshots(u"products-page-empty"_s, QSize(1200, 700), [&] { return std::make_unique<ProductsPage>(*services); });
}

} // namespace
