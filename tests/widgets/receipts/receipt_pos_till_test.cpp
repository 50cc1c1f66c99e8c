/*
 * Tests the receipt till in two layers. The TillRules cases call the till's plain functions with
 * hand-made products and draft lines, so they need no window. The PosTillTest cases open a real
 * till and drive it with clicks and keys, then compare what its widgets show with the draft read
 * back through now(). Products are saved before the till is opened, the window size decides which
 * layout is under test, and settle() or a timed wait stands between most actions and the checks on
 * them. Sale lines come either from taps on the grid or straight from the screen's controller, and
 * both end up in the same draft.
 */
#include "widgets/receipts/till_fixture.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "presentation/app/host/startup.h"
#include "presentation/features/receipts/receipt_till_rules.h"
#include "presentation/features/receipts/view/receipt_item_editor.h"
#include "presentation/features/receipts/view/receipt_pos_till.h"
#include "presentation/features/receipts/view/receipt_till_grid.h"
#include "presentation/features/receipts/view/receipt_till_sale.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/state_views.h"
#include "widgets/geometry_check.h"
#include "support/time_scale.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;
using Body = ReceiptEditorScreen::Body;

// ---------------------------------------------------------------------------------------------
// What the till derives, without widgets.

TEST(TillRules, GridAndPickerGeometry)
{
    struct Case
    {
        int width;
        bool compact;
        int columns;
    };
    // Columns follow both the width and the compact flag, while the row heights below depend on
    // the flag alone. The width is streamed into each failure, since the table's rows share one
    // assertion.
    for (const Case &c : {Case{300, false, 2}, Case{1000, false, 5}, Case{2000, false, 8}, Case{580, true, 3}})
        EXPECT_EQ(till::gridColumns(c.width, c.compact), c.columns) << c.width;
    EXPECT_EQ(till::gridRowHeight(false), 112);
    EXPECT_EQ(till::gridRowHeight(true), 100);
    // The tile widths share out what the gaps leave. Three tiles of 164 take 492 of 512 and leave
    // 20, and two of 145 take 290 of 300 and leave 10, which is 10 between neighbours both times.
    EXPECT_EQ(till::pickerColumns(512), 3);
    EXPECT_EQ(till::pickerTileWidth(512), 164);
    EXPECT_EQ(till::pickerColumns(300), 2);
    EXPECT_EQ(till::pickerTileWidth(300), 145);
}

TEST(TillRules, PricesAndLabels)
{
    const AppLocalizations &en = lookupAppLocalizations(u"en"_s);
    const AppLocalizations &ar = lookupAppLocalizations(u"ar"_s);
    // The product's own price equals its cheapest variant's, so the upper end of the range below
    // can only come from the variant at 12.
    Product ranged = product(u"p"_s, u"Tea"_s, u"1"_s, Decimal(10));
    ranged.variants = {variant(u"a"_s, u"Small"_s, Decimal(10)), variant(u"b"_s, u"Large"_s, Decimal(12))};
    Product same = ranged;
    // Large has no price here and the product's own is 10, so just one amount is left: the text is
    // a single 10.00 and pricesDiffer is false.
    same.variants = {variant(u"a"_s, u"Small"_s, Decimal(10)), variant(u"b"_s, u"Large"_s, std::nullopt)};
    // Neither the product nor its variant has a price, which is the case where words replace the
    // amount in both the price text and the tile's label.
    Product unpriced = product(u"q"_s, u"Cake"_s, u"2"_s, std::nullopt);
    unpriced.variants = {variant(u"a"_s, u"Slice"_s, std::nullopt)};
    // The look of numbers follows the locale held by Formats, not the AppLocalizations argument,
    // so it has to be set before the first price is formatted.
    Formats::useLocale(QLocale(u"en"_s));
    EXPECT_EQ(till::priceText(ranged, en), u"10.00 – 12.00"_s);
    EXPECT_TRUE(till::pricesDiffer(ranged));
    EXPECT_EQ(till::priceText(same, en), u"10.00"_s);
    EXPECT_FALSE(till::pricesDiffer(same));
    EXPECT_EQ(en.variantsCount(2), u"2 variants"_s);
    // Arabic has a dual form, so the text for two carries no digit. A pattern with the number put
    // in front would fail here.
    EXPECT_EQ(ar.variantsCount(2), u"خياران"_s);
    EXPECT_EQ(till::priceText(unpriced, en), u"Price at the till"_s);
    EXPECT_TRUE(till::tileLabel(unpriced, en).endsWith(u"Price at the till"_s));
    EXPECT_EQ(till::tileLabel(ranged, en), u"Add Tea, 10.00 – 12.00"_s);
}

TEST(TillRules, FoundPutsExactCodesFirst)
{
    // Both a and b match 1001, a inside its name and b as its whole internal code. The order in
    // the list favours a, so b coming first shows the ranking, and b being switched off shows that
    // a search reaches hidden products too.
    const QList<Product> products = {product(u"a"_s, u"Box 1001"_s, u"77"_s, Decimal(1)),
                                      product(u"b"_s, u"Hidden"_s, u"1001"_s, Decimal(1), false),
                                      product(u"c"_s, u"Other"_s, u"5"_s, Decimal(1))};
    // The blanks around the query must not count, or 1001 would no longer equal b's code.
    const QList<Product> hits = till::found(products, u" 1001 "_s);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].id, u"b"_s);
    EXPECT_EQ(hits[1].id, u"a"_s);
    // An item code in another letter case is exact too.
    const QList<Product> byItemCode = till::found(products, u"eg-100200300-5"_s);
    // The last part of the code is 5, the internal code given to c. The other two products have 77
    // and 1001 and must stay out.
    ASSERT_EQ(byItemCode.size(), 1);
    EXPECT_EQ(byItemCode[0].id, u"c"_s);
}

TEST(TillRules, FoundFollowsEveryChangeOfTheCatalogue)
{
    QList<Product> products = {product(u"a"_s, u"Tea"_s, u"1"_s, Decimal(1)), product(u"b"_s, u"Cake"_s, u"2"_s, Decimal(1))};
    // The list is captured by reference, so each call searches it as it stands at that moment.
    // Results remembered from an earlier call would show up as stale ids in the checks that
    // follow.
    const auto ids = [&](const QString &query) {
        QStringList out;
        for (const Product &p : till::found(products, query))
            out << p.id;
        return out;
    };
    EXPECT_EQ(ids(u"tea"_s), QStringList{u"a"_s});
    // The same list changed in place, a renamed product and a new code: searched as they are now.
    products[0].nameEn = u"Coffee"_s;
    // Both names are replaced, so that "tea" is left in neither language and the empty result
    // below is the right one.
    products[0].nameAr = u"قهوة"_s;
    products[1].internalCode = u"77"_s;
    EXPECT_EQ(ids(u"tea"_s), QStringList());
    EXPECT_EQ(ids(u"coffee"_s), QStringList{u"a"_s});
    EXPECT_EQ(ids(u"77"_s), QStringList{u"b"_s});
    // Appending changes the length of the list rather than an entry. The new product also shows
    // that a match may stand in the middle of a name and in another letter case.
    products.append(product(u"c"_s, u"Green tea"_s, u"3"_s, Decimal(1)));
    EXPECT_EQ(ids(u"tea"_s), QStringList{u"c"_s});
}

// A text typed into the search becomes a line in one of three ways. An EG- code fills the item
// code and takes the part after its last hyphen as the internal code, thirteen digits fill both
// codes alike, and other text becomes the description with both codes left empty.
TEST(TillRules, OneOffLinesByTheTextsShape)
{
    // The caller supplies the draft to fill, and its id must come through unchanged whichever
    // shape the text has.
    ReceiptLineDraft blank;
    blank.id = u"x"_s;
    struct Case
    {
        QString text;
        ItemType type;
        QString code, internal, description;
    };
    const Case cases[] = {
        {u"EG-100000001-1001"_s, ItemType::egs, u"EG-100000001-1001"_s, u"1001"_s, {}},
        {u"6221234567890"_s, ItemType::gs1, u"6221234567890"_s, u"6221234567890"_s, {}},
        {u"Blue pen"_s, ItemType::egs, {}, {}, u"Blue pen"_s},
    };
    for (const Case &c : cases) {
        const ReceiptLineDraft line = till::oneOffLine(c.text, blank);
        EXPECT_EQ(line.itemType, c.type) << c.text.toStdString();
        EXPECT_EQ(line.itemCode, c.code);
        EXPECT_EQ(line.internalCode, c.internal);
        EXPECT_EQ(line.description, c.description);
        EXPECT_EQ(line.id, u"x"_s);
    }
}

// Traces four products through the counts. Tea sits in the sub "hot" and Water in its main
// "drinks", so Drinks has 2. Old names a category that is not in the tree and counts as not
// categorized, 1. Off is hidden, so Food has 0 and All has 3.
TEST(TillRules, ChipsCountFamiliesAndFallBack)
{
    const AppLocalizations &en = lookupAppLocalizations(u"en"_s);
    const CategoryTree tree({category(u"drinks"_s, u"Drinks"_s), category(u"hot"_s, u"Hot"_s, u"drinks"_s),
                             category(u"food"_s, u"Food"_s)});
    const QList<Product> products = {product(u"1"_s, u"Tea"_s, u"1"_s, Decimal(5), true, u"hot"_s),
                                     product(u"2"_s, u"Water"_s, u"2"_s, Decimal(3), true, u"drinks"_s),
                                     product(u"3"_s, u"Old"_s, u"3"_s, Decimal(3), true, u"deleted"_s),
                                     product(u"4"_s, u"Off"_s, u"4"_s, Decimal(3), false, u"food"_s)};
    // "recent" without recent sales and "none" without uncategorised products act as "all".
    till::Catalogue c = till::derive(products, tree, {}, till::recentChip, {}, en);
    // validChip is the chip in force after the fallback, which can differ from the one asked for.
    // Code that goes on using the requested chip would filter by one that is not on show.
    EXPECT_EQ(c.validChip, till::allChip);
    EXPECT_EQ(c.mainSelected, till::allChip);
    QStringList labels;
    QList<int> counts;
    for (const till::Chip &chip : c.mainRow) {
        labels << chip.label;
        counts << chip.count;
    }
    EXPECT_EQ(labels, (QStringList{u"All"_s, u"Drinks"_s, u"Food"_s, u"Not categorized"_s}));
    EXPECT_EQ(counts, (QList<int>{3, 2, 0, 1}));

    // A sub keeps its main selected; the second row starts with the whole main.
    c = till::derive(products, tree, {}, u"hot"_s, {}, en);
    EXPECT_EQ(c.mainSelected, u"drinks"_s);
    EXPECT_EQ(c.subSelected, u"hot"_s);
    // Two entries: the whole main first, then its one sub.
    ASSERT_EQ(c.subRow.size(), 2);
    EXPECT_EQ(c.subRow[0].label, u"All Drinks"_s);
    EXPECT_EQ(c.subRow[0].count, 2);
    // Only Tea is in "hot". Water belongs to the main itself, so it is left out while the sub is
    // chosen.
    EXPECT_EQ(c.shown.size(), 1);
    c = till::derive(products, tree, {}, u"drinks"_s, {}, lookupAppLocalizations(u"ar"_s));
    // The Arabic label is built in another order, with the category before the word for "all", so
    // the two parts cannot be joined in a fixed order in code.
    EXPECT_EQ(c.subRow[0].label, u"Drinks: الكل"_s);
    EXPECT_EQ(c.shown.size(), 2) << "a main shows its subs' products";

    // Recent returns by itself once a till product was sold.
    ReceiptLineDraft sold;
    // The sold line has no product id, and its description carries a variant that the product's
    // name lacks. It still has to be traced back to Tea, whose code it holds in another letter
    // case.
    sold.itemCode = u"eg-100200300-1"_s;
    sold.description = u"Tea (Large)"_s;
    c = till::derive(products, tree, {sold}, till::recentChip, {}, en);
    EXPECT_EQ(c.validChip, till::recentChip);
    // The recent chip takes the second place, right after "all", which pushes the categories back
    // by one.
    EXPECT_EQ(c.mainRow[1].id, till::recentChip);

    // A search selects no chip, hides row 2 and covers hidden products.
    c = till::derive(products, tree, {}, u"hot"_s, u"off"_s, en);
    EXPECT_FALSE(c.mainSelected);
    EXPECT_TRUE(c.subRow.isEmpty());
    ASSERT_EQ(c.shown.size(), 1);
    EXPECT_EQ(c.shown[0].id, u"4"_s);
}

TEST(TillRules, DiscountBadgesAndQuantities)
{
    ReceiptLineDraft line;
    line.productId = u"p"_s;
    line.quantity = Decimal(1);
    // A discount draft holds a rate in its second field and an amount in its third. This one is 10
    // percent with no amount.
    line.commercialDiscounts = {ReceiptDiscountDraft{{}, Decimal(10), std::nullopt}};
    Formats::useLocale(QLocale(u"ar"_s));
    // The number is wrapped by Formats::ltr for Arabic while the minus and percent signs stay
    // outside it. The minus is U+2212, not the hyphen, so a comparison with an ordinary "-" would
    // fail.
    EXPECT_EQ(till::discountBadge(line), u"\u2212"_s + Formats::ltr(u"10"_s) + u'%');
    Formats::useLocale(QLocale(u"en"_s));
    EXPECT_EQ(till::discountBadge(line), u"\u221210%"_s);
    // An amount of zero takes nothing off the price, so it gives no badge at all rather than one
    // that reads zero.
    line.commercialDiscounts = {ReceiptDiscountDraft{{}, std::nullopt, Decimal(0)}};
    EXPECT_FALSE(till::discountBadge(line));
    ReceiptLineDraft other = line;
    other.quantity = Decimal(2);
    ReceiptLineDraft none = line;
    // A line whose quantity is not filled in yet must not break the sum. It adds nothing, so z
    // reads as zero, while the two lines of p give 1 + 2 = 3.
    none.productId = u"z"_s;
    none.quantity.reset();
    const QHash<QString, Decimal> q = till::quantitiesInSale({line, other, none});
    EXPECT_EQ(q.value(u"p"_s), Decimal(3));
    EXPECT_EQ(q.value(u"z"_s), Decimal(0));
}

TEST_F(PosTillTest, LayoutFollowsTheTillsOwnWidth)
{
    saveProducts({product(u"p1"_s, u"Tea"_s, u"1"_s, Decimal(5))});
    resize(1400, 800);
    PosTill *t = openTill();
    ASSERT_TRUE(t);
    struct Case
    {
        int width;
        bool wide;
    };
    // The two widths stand on either side of the limit: at 899 the cart bar replaces the sale
    // panel, and at 900 the panel, the key hints and the products button are there. The window
    // stays at 1400 throughout, so only the till's own width can cause the change.
    for (const Case &c : {Case{899, false}, Case{900, true}}) {
        t->setFixedWidth(c.width);
        settle();
        EXPECT_EQ(t->width(), c.width);
        EXPECT_EQ(t->wide(), c.wide) << c.width;
        EXPECT_EQ(t->salePanel()->isVisible(), c.wide) << c.width;
        EXPECT_EQ(t->cartBar()->isVisible(), !c.wide) << c.width;
        EXPECT_EQ(t->keys()->isVisible(), c.wide) << c.width;
        EXPECT_EQ(t->productsButton()->isVisible(), c.wide) << c.width;
        if (c.wide) {
            EXPECT_EQ(t->salePanel()->width(), 400);
        }
    }
    // setFixedWidth sets both the minimum and the maximum, so both are released here. Otherwise
    // the till would keep its 900 px and not follow the window down to 599.
    t->setMinimumWidth(0);
    t->setMaximumWidth(QWIDGETSIZE_MAX);
    resize(599, 800);
    EXPECT_EQ(t->mainChips()->height(), 40) << "compact windows have lower chip rows";
}

TEST_F(PosTillTest, ChipsFilterTheGridAndSearchesClearThem)
{
    // The main is saved before the sub that names it as its parent.
    runTask(catalog()->saveCategory(category(u"drinks"_s, u"Drinks"_s)));
    runTask(catalog()->saveCategory(category(u"hot"_s, u"Hot"_s, u"drinks"_s)));
    saveProducts({product(u"p1"_s, u"Tea"_s, u"1"_s, Decimal(5), true, u"hot"_s),
                  product(u"p2"_s, u"Water"_s, u"2"_s, Decimal(3), true, u"drinks"_s),
                  product(u"p3"_s, u"Loose"_s, u"3"_s, Decimal(3), true)});
    // The provider may show the saves later than they finish, so the test waits until it gives
    // both categories before it opens a till whose chips depend on them.
    EXPECT_TRUE(test::waitUntil([&] { return c().read(services().receipts.productCategoriesProvider).value->size() == 2; },
                                kBootMs));
    resize(1400, 800);
    PosTill *t = openTill();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mainChips()->selected(), till::allChip);
    EXPECT_TRUE(t->subChips()->isHidden());
    EXPECT_EQ(t->grid()->gridModel()->rowCount(), 4) << "three products and the one-off tile";

    QTest::mouseClick(t->mainChips()->chip(u"drinks"_s), Qt::LeftButton);
    settle();
    EXPECT_FALSE(t->subChips()->isHidden());
    QTest::mouseClick(t->subChips()->chip(u"hot"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(t->mainChips()->selected(), u"drinks"_s);
    EXPECT_EQ(t->subChips()->selected(), u"hot"_s);
    // Tea and the one-off tile. The tile stays while a chip filters and goes only during a search,
    // so row counts differ by one between the two cases.
    EXPECT_EQ(t->grid()->gridModel()->rowCount(), 2);

    // Typing deselects the chips and hides the second row; a chip clears the search.
    QTest::keyClicks(t->search()->lineEdit(), u"water"_s);
    settle();
    // selected() is empty here rather than "all", since a search runs over the whole catalogue and
    // no chip describes what the grid shows.
    EXPECT_FALSE(t->mainChips()->selected());
    EXPECT_TRUE(t->subChips()->isHidden());
    EXPECT_EQ(t->grid()->gridModel()->rowCount(), 1) << "no one-off tile while searching";
    QTest::mouseClick(t->mainChips()->chip(till::noneChip), Qt::LeftButton);
    settle();
    EXPECT_TRUE(t->search()->lineEdit()->text().isEmpty());
    EXPECT_EQ(t->mainChips()->selected(), till::noneChip);

    // Nothing found: the no-match view with the trimmed query.
    QTest::keyClicks(t->search()->lineEdit(), u" zzz "_s);
    settle();
    EXPECT_EQ(t->catalogArea(), t->noMatch());
    EXPECT_EQ(t->noMatch()->title(), u"No product matches “zzz”"_s);
}

// Opens the till in a wide and in a compact window and then follows focusAmount(), which runs from
// 0.0 for the plain look of the box to 1.0 for the focused one.
TEST_F(PosTillTest, TheSearchTakesTheFocusUnlessTheWindowIsCompactAndItsBoxEasesIntoTheFocusedLook)
{
    saveProducts({product(u"p1"_s, u"Tea"_s, u"1"_s, Decimal(5))});
    struct Case
    {
        int width;
        bool focused;
    };
    for (const Case &k : {Case{1400, true}, Case{599, false}}) {
        SCOPED_TRACE(k.width);
        resize(k.width, 800);
        PosTill *t = openTill();
        ASSERT_TRUE(t);
        TillSearch *search = t->search();
        EXPECT_EQ(search->lineEdit()->hasFocus(), k.focused);
        // The amount is compared exactly, so the animation has to end on 1.0 or 0.0 and not merely
        // close to it.
        EXPECT_TRUE(test::waitUntil([&] { return search->focusAmount() == (k.focused ? 1.0 : 0.0); }, 5000));
    }

    // Focus in and out: the box starts from where it is and gets there over its short animation.
    PosTill *t = openTill();
    ASSERT_TRUE(t);
    TillSearch *search = t->search();
    // Starts the second half from a known state: the focus is taken away and the amount has come
    // to rest at 0.0 before the timing is looked at.
    search->lineEdit()->clearFocus();
    ASSERT_TRUE(test::waitUntil([&] { return search->focusAmount() == 0.0; }, 5000));
    search->lineEdit()->setFocus();
    // Read straight after setFocus, with no wait in between, so the animation cannot have run its
    // course. An amount set at once would already be 1.0.
    EXPECT_LT(search->focusAmount(), 1.0) << "no jump to the focused look";
    EXPECT_TRUE(test::waitUntil([&] { return search->focusAmount() == 1.0; }, 5000));
    search->lineEdit()->clearFocus();
    // The same check in the other direction: right after the focus leaves, the amount is still on
    // its way down.
    EXPECT_GT(search->focusAmount(), 0.0);
    EXPECT_TRUE(test::waitUntil([&] { return search->focusAmount() == 0.0; }, 5000));
}

// A till that goes while its search box holds the focus (the window closed on the till, a page
// dropped while shown): the focus leaves the box as the box goes, after the till's own members.
TEST_F(PosTillTest, ATillThatGoesWhileItsSearchHoldsTheFocusGoesCleanly)
{
    // The test uses a host of its own so that it can delete the till itself at a chosen moment.
    QWidget host;
    host.resize(1200, 800);
    QPointer<PosTill> t = new PosTill(services(), ReceiptEditorArgs{}, &host);
    host.show();
    host.activateWindow();
    // A widget has the keyboard focus only while its window is the active one, so hasFocus() below
    // could not hold before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host, test::scaled(5000)));
    // A QPointer turns null when its object is destroyed, which lets the check after the delete
    // tell that the box went along with the till.
    QPointer<QLineEdit> search = t->search()->lineEdit();
    search->setFocus();
    ASSERT_TRUE(search->hasFocus());
    // QWidget's destructor deletes the child widgets after PosTill's own destructor body and
    // members are done. A focus change raised at that point must therefore reach nothing that uses
    // those members.
    delete t.data();
    EXPECT_FALSE(search);
    // If no widget has the focus, the call gets null and returns false, so this passes both when
    // the focus is gone and when it has moved outside the host.
    EXPECT_FALSE(host.isAncestorOf(QApplication::focusWidget()));
}

TEST_F(PosTillTest, EnterAddsTheFirstHitOrAOneOffLine)
{
    // The hidden product stands second and matches by code, the visible one first and by name
    // only. Enter has to take the first hit of the ranked search, not the first product of the
    // catalogue.
    saveProducts({product(u"p1"_s, u"Box 1001"_s, u"77"_s, Decimal(5)),
                  product(u"p2"_s, u"Hidden"_s, u"1001"_s, Decimal(9), false)});
    PosTill *t = openTill();
    ASSERT_TRUE(t);
    QLineEdit *search = t->search()->lineEdit();
    search->setFocus();

    // Blanks change nothing.
    QTest::keyClicks(search, u"   "_s);
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    EXPECT_TRUE(now().draft.lines.isEmpty());
    EXPECT_EQ(search->text(), u"   "_s);
    // The blanks were left in place by Enter, and keyClicks adds to what is there, so the box is
    // emptied by hand before the scan.
    search->clear();

    // A scanner: the code and Enter; the hidden product whose internal code it is comes first.
    QTest::keyClicks(search, u"1001"_s);
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    ASSERT_EQ(now().draft.lines.size(), 1);
    EXPECT_EQ(now().draft.lines[0].productId, u"p2"_s);
    EXPECT_TRUE(search->text().isEmpty());
    // The empty box keeps the focus, so the next scan can follow at once without a click.
    EXPECT_TRUE(search->hasFocus());

    // No product: a one-off line with the code's shape in its editor.
    QTest::keyClicks(search, u"EG-100000001-1001x"_s.chopped(1));
    // setText replaces the text typed above. QLineEdit sends textEdited only for edits by the
    // user, so the signal is sent by hand to make the new text count as typed.
    search->setText(u"EG-100000009-4242"_s);
    Q_EMIT search->textEdited(search->text());
    QTest::keyClick(search, Qt::Key_Return);
    FormModal *m = modal();
    ASSERT_TRUE(m);
    auto *editor = m->findChild<ReceiptItemEditor *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->line().itemCode, u"EG-100000009-4242"_s);
    // The part after the last hyphen of the code, as in the one-off rule tested without widgets.
    EXPECT_EQ(editor->line().internalCode, u"4242"_s);
    EXPECT_EQ(editor->line().itemType, ItemType::egs);
    EXPECT_FALSE(editor->line().productId);
    m->requestClose();
    noModal();
    EXPECT_EQ(now().draft.lines.size(), 1) << "closing the editor adds nothing";
}

TEST_F(PosTillTest, TapsAddStepOrOpenTheEditor)
{
    Product tea = product(u"p1"_s, u"Tea"_s, u"1"_s, Decimal(5));
    Product cake = product(u"p2"_s, u"Cake"_s, u"2"_s, std::nullopt);
    saveProducts({tea, cake});
    resize(1400, 800);
    PosTill *t = openTill();
    ASSERT_TRUE(t);
    tap(t, u"p1"_s);
    ASSERT_EQ(now().draft.lines.size(), 1);
    EXPECT_EQ(now().draft.lines[0].quantity, Decimal(1));
    // A second tap on the same product raises the quantity of its line from 1 to 2 and adds no
    // second line.
    tap(t, u"p1"_s);
    ASSERT_EQ(now().draft.lines.size(), 1);
    EXPECT_EQ(now().draft.lines[0].quantity, Decimal(2));
    EXPECT_EQ(t->grid()->gridModel()->data(t->grid()->gridModel()->index(rowOf(t, u"p1"_s)),
                                           ProductGridModel::quantityRole),
              u"2"_s);

    // Without a price: the editor, then a tap steps the added line.
    tap(t, u"p2"_s);
    FormModal *m = modal();
    ASSERT_TRUE(m);
    auto *editor = m->findChild<ReceiptItemEditor *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->line().productId, u"p2"_s);
    EXPECT_EQ(now().draft.lines.size(), 1) << "not in the sale until added";
    QTest::mouseClick(m->primaryButton(), Qt::LeftButton);
    noModal();
    ASSERT_EQ(now().draft.lines.size(), 2);
    // The product still has no price, but its line is in the sale by now, so the tap steps the
    // line to 2 and no editor opens.
    tap(t, u"p2"_s);
    EXPECT_EQ(window->findChild<FormModal *>(), nullptr);
    EXPECT_EQ(now().draft.lines[1].quantity, Decimal(2));
}

// The line editor's dialog lays its fields out in the width its viewport gives: two columns in
// 640 px, every field inside the viewport and clear of the scroll bar, nothing cut or standing out.
TEST_F(PosTillTest, TheLineEditorKeepsToItsDialogInBothLanguages)
{
    // Sixty characters of Arabic, no item code and no price: tapped, it opens the editor.
    Product unnamed = product(u"p1"_s, u"Dates"_s, QString(), std::nullopt);
    unnamed.nameAr = u"تمر سيوي فاخر من واحة سيوة معبأ في علب كرتون صغيرة للهدايا جدا"_s;
    saveProducts({unnamed});
    // The same saved product serves both languages, and the till is opened anew after each change
    // of look so that it is laid out in that direction from the start.
    for (const bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        useLook(Look{arabic, false});
        resize(1400, 900);
        PosTill *t = openTill();
        ASSERT_TRUE(t);
        // Two ways into the same editor, one from a typed text and one from a tap. The functions
        // hold references to this pass's till, so they must not outlive the pass.
        const struct
        {
            const char *name;
            std::function<void()> open;
        } roads[] = {
            {"one-off",
             [&] {
                 QLineEdit *search = t->search()->lineEdit();
                 search->setFocus();
                 QTest::keyClicks(search, u"Blue pen"_s);
                 QTest::keyClick(search, Qt::Key_Return);
             }},
            {"product without an item code", [&] { tap(t, u"p1"_s); }},
        };
        for (const auto &road : roads) {
            SCOPED_TRACE(road.name);
            road.open();
            FormModal *m = modal();
            ASSERT_TRUE(m);
            settle();
            auto *editor = m->findChild<ReceiptItemEditor *>();
            ASSERT_TRUE(editor);
            // Only direct children are searched, so this is the dialog's own scroll area and not
            // one nested inside a field.
            auto *scroll = m->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_TRUE(scroll);
            QWidget *viewport = scroll->viewport();
            // Content wider than the viewport would have to be scrolled sideways. The viewport
            // leaves out the space of the scroll bar, so whatever fits into it is clear of the bar
            // as well.
            EXPECT_LE(scroll->widget()->width(), viewport->width());
            for (QWidget *w : scroll->widget()->findChildren<QWidget *>()) {
                if (!w->isVisible())
                    continue;
                // Positions are mapped to the viewport, because nested widgets report theirs
                // relative to their own parents. QRect::right() is left + width - 1, so a field
                // that fills 640 px ends at 639 and passes the strict comparison.
                const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
                EXPECT_TRUE(r.left() >= 0 && r.right() < viewport->width())
                    << widgetName(w).toStdString() << " " << rectText(r).toStdString() << " in a viewport "
                    << viewport->width() << " px wide";
            }
            // The fields of the first grid in two columns.
            QWidget *grid = editor->unitPriceField()->parentWidget();
            // Fields in one column share their left edge, so the number of different x values is
            // the number of columns. Counting them, rather than naming positions, works in either
            // text direction.
            QSet<int> columns;
            for (QWidget *w : grid->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (w->isVisible())
                    columns << w->x();
            }
            EXPECT_EQ(columns.size(), 2) << grid->width() << " px";
            EXPECT_EQ(faultText(m->window(), {u"ravlo::CardShadow"_s}), std::string());
            m->requestClose();
            noModal();
        }
    }
}

TEST_F(PosTillTest, TheVariantPickerTakesDigitsAndEnter)
{
    // Tea has a price of its own beside its variants, so it can be sold as itself and the picker
    // offers three tiles: Regular, Small, Large. Coffee has a valid default variant, so its picker
    // holds the two variants only.
    Product tea = product(u"p1"_s, u"Tea"_s, u"1"_s, Decimal(5));
    tea.variants = {variant(u"a"_s, u"Small"_s, Decimal(4)), variant(u"b"_s, u"Large"_s, Decimal(7))};
    Product coffee = product(u"p2"_s, u"Coffee"_s, u"2"_s, Decimal(8));
    coffee.variants = {variant(u"s"_s, u"Single"_s, std::nullopt), variant(u"d"_s, u"Double"_s, Decimal(12))};
    coffee.defaultVariant = u"d"_s;
    saveProducts({tea, coffee});
    resize(1400, 800);
    PosTill *t = openTill();
    ASSERT_TRUE(t);

    struct Case
    {
        const char *name;
        QString product;
        std::function<void(QWidget *)> act;
        // The outer optional tells whether a line is added and the inner one which variant it
        // carries. An outer value with an empty inner one therefore means the product itself,
        // which a plain std::nullopt would turn into "nothing added".
        std::optional<std::optional<QString>> added; // none: nothing added; else the variant id
    };
    // Digits count tiles, not variants. Regular is 1, so 3 picks Large, and 4 is past the last of
    // tea's three tiles.
    const Case cases[] = {
        {"3 is the second variant", u"p1"_s, [&](QWidget *w) { QTest::keyClick(w, Qt::Key_3); }, std::optional(u"b"_s)},
        {"4 does nothing", u"p1"_s, [&](QWidget *w) { QTest::keyClick(w, Qt::Key_4); }, std::nullopt},
        {"Enter is the product itself", u"p1"_s, [&](QWidget *w) { QTest::keyClick(w, Qt::Key_Return); },
         std::optional<std::optional<QString>>(std::optional<QString>())},
        {"Esc adds nothing", u"p1"_s, [&](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }, std::nullopt},
        {"a valid default: Enter adds it", u"p2"_s, [&](QWidget *w) { QTest::keyClick(w, Qt::Key_Return); },
         std::optional(u"d"_s)},
    };
    for (const Case &c : cases) {
        // The cases share one sale that grows as they go, so each compares with the count it
        // started from.
        const qsizetype before = now().draft.lines.size();
        tap(t, c.product);
        FormModal *m = modal();
        ASSERT_TRUE(m) << c.name;
        auto *picker = m->findChild<VariantPicker *>();
        ASSERT_TRUE(picker);
        const QList<ChoiceTile *> tiles = picker->tiles();
        if (c.product == u"p1"_s) {
            ASSERT_EQ(tiles.size(), 3);
            EXPECT_TRUE(tiles[0]->isDefault()) << "Regular is the default";
            EXPECT_EQ(tiles[0]->accessibleName().left(7), u"Regular"_s);
        } else {
            ASSERT_EQ(tiles.size(), 2) << "only the variants";
            EXPECT_TRUE(tiles[1]->isDefault());
        }
        // The picker may take the focus a little after the dialog appears, so the keys wait for
        // it.
        EXPECT_TRUE(test::waitUntil([picker] { return picker->hasFocus(); }, 2000)) << c.name;
        c.act(picker);
        if (!c.added) {
            // The digit without a tile leaves the picker open, so it is closed here. After Esc
            // there may be nothing left to close.
            if (window->findChild<FormModal *>()) {
                QTest::keyClick(picker, Qt::Key_Escape);
            }
            noModal();
            EXPECT_EQ(now().draft.lines.size(), before) << c.name;
            continue;
        }
        noModal();
        ASSERT_EQ(now().draft.lines.size(), before + 1) << c.name;
        EXPECT_EQ(now().draft.lines.last().variantId, *c.added) << c.name;
    }
    // Variant A once and B twice: the tile's badge shows 3.
    const ReceiptLineDraft small = now().draft.lines[1];
    // By now tea is in the sale once as Large and once as itself, and this adds Small: 1 + 1 + 1 =
    // 3. The tile's badge sums over the product's lines whatever their variant.
    controllerOf(screen())->addProduct(tea, u"en"_s, tea.variants[0]);
    settle();
    EXPECT_EQ(t->grid()->gridModel()->quantityAt(rowOf(t, u"p1"_s)), Decimal(3));
}

TEST_F(PosTillTest, SaleLinesStepAndClearWithUndo)
{
    saveProducts({product(u"p1"_s, u"Tea"_s, u"1"_s, Decimal(5))});
    resize(1400, 800);
    PosTill *t = openTill();
    ASSERT_TRUE(t);
    auto controller = controllerOf(screen());
    // The arguments are id, quantity and unit price. The quantities 1, 1.5 and 0.5 stand at, above
    // and below the lowest value that the minus button steps to.
    ReceiptLineDraft a = receiptLine("a", "1", "10");
    ReceiptLineDraft b = receiptLine("b", "1.5", "10");
    ReceiptLineDraft z = receiptLine("z", "0.5", "10");
    ReceiptLineDraft free = receiptLine("f", "1", "1");
    free.unitPrice.reset();
    a.commercialDiscounts = {ReceiptDiscountDraft{{}, Decimal(10), std::nullopt}};
    b.commercialDiscounts = {ReceiptDiscountDraft{{}, std::nullopt, Decimal(0)}};
    for (const ReceiptLineDraft &l : {a, b, z, free})
        controller->saveLine(l);
    settle();
    SaleLines *lines = t->salePanel()->lines();
    ASSERT_EQ(lines->rows().size(), 4);
    // Minus is enabled only where it can lower the quantity without going under 1, so the lines
    // with 1 and 0.5 have it disabled. A line is taken out by removing it, not by stepping it down
    // to nothing.
    EXPECT_FALSE(lines->row(u"a"_s)->stepper()->minusButton()->isEnabled());
    EXPECT_TRUE(lines->row(u"b"_s)->stepper()->minusButton()->isEnabled());
    EXPECT_FALSE(lines->row(u"z"_s)->stepper()->minusButton()->isEnabled());
    EXPECT_EQ(lines->row(u"a"_s)->badgeText(), u"\u221210%"_s);
    EXPECT_TRUE(lines->row(u"b"_s)->badgeText().isEmpty());
    EXPECT_EQ(lines->row(u"f"_s)->subtitleText(), u"Price at the till"_s);
    EXPECT_TRUE(lines->row(u"f"_s)->selected()) << "the last line stands selected";
    EXPECT_FALSE(lines->row(u"f"_s)->showsErrors()) << "untouched problems stay quiet";

    SaleLine *rowB = lines->row(u"b"_s);
    QTest::mouseClick(rowB->stepper()->minusButton(), Qt::LeftButton);
    settle();
    // A full step would give 1.5 - 1 = 0.5. The step stops at 1 instead.
    EXPECT_EQ(now().draft.lines[1].quantity, Decimal(1));
    // The same widget is still in the list, so a row is not rebuilt when its quantity changes and
    // the pointer taken before the click stays usable.
    EXPECT_EQ(lines->row(u"b"_s), rowB) << "updated in place";
    QTest::mouseClick(lines->row(u"z"_s)->stepper()->plusButton(), Qt::LeftButton);
    settle();
    // Plus adds a whole 1 and keeps the fraction, 0.5 + 1 = 1.5. Stepping a line also selects it,
    // as the next check shows.
    EXPECT_EQ(now().draft.lines[2].quantity, d("1.5"));
    EXPECT_TRUE(lines->row(u"z"_s)->selected());

    // Cleared at once, with Undo in the message.
    QTest::mouseClick(t->salePanel()->clearButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(now().draft.lines.isEmpty());
    EXPECT_TRUE(t->salePanel()->emptyShown());
    EXPECT_TRUE(t->salePanel()->clearButton()->isHidden());
    EXPECT_EQ(messages()->currentText(), u"Sale cleared"_s);
    auto *undo = messages()->findChild<QPushButton *>();
    QPushButton *undoButton = nullptr;
    // The button is found by its text, since the message area may hold other buttons as well.
    for (QPushButton *button : messages()->findChildren<QPushButton *>()) {
        if (button->text() == u"Undo"_s)
            undoButton = button;
    }
    Q_UNUSED(undo);
    ASSERT_TRUE(undoButton);
    QTest::mouseClick(undoButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(now().draft.lines.size(), 4);
}

// Plus, minus and Delete act on the selected line even while the search has the focus, as long as
// its text is empty. Once there is text, plus belongs to the text again.
TEST_F(PosTillTest, KeysStepRemoveAndSearch)
{
    saveProducts({product(u"p1"_s, u"Tea"_s, u"1"_s, Decimal(5))});
    resize(1400, 800);
    PosTill *t = openTill();
    ASSERT_TRUE(t);
    QLineEdit *search = t->search()->lineEdit();
    // Delete without lines does nothing.
    search->setFocus();
    key(search, Qt::Key_Delete);
    EXPECT_TRUE(now().draft.lines.isEmpty());

    tap(t, u"p1"_s);
    auto controller = controllerOf(screen());
    // The line is saved after the tap but does not take over the selection. The tapped product's
    // line was chosen by the user and stays selected, which is why the keys below change lines[0].
    controller->saveLine(receiptLine("b", "1", "10"));
    settle();
    // Moves the focus away from the search, so that F2 has something to bring back.
    t->salePanel()->setFocus();
    // F2 focuses the search.
    key(QApplication::focusWidget() ? QApplication::focusWidget() : t, Qt::Key_F2);
    EXPECT_TRUE(search->hasFocus());

    // "+" in the empty search steps the selected line (the tapped product's).
    key(search, Qt::Key_Plus, {}, u"+"_s);
    EXPECT_EQ(now().draft.lines[0].quantity, Decimal(2));
    EXPECT_TRUE(search->text().isEmpty());
    // The keypad's plus and minus carry a modifier that the main keys lack, and both kinds must
    // step the line: 2 to 1 and back to 2.
    key(search, Qt::Key_Minus, Qt::KeypadModifier, u"-"_s);
    EXPECT_EQ(now().draft.lines[0].quantity, Decimal(1));
    key(search, Qt::Key_Plus, Qt::KeypadModifier, u"+"_s);
    EXPECT_EQ(now().draft.lines[0].quantity, Decimal(2));

    // With text, "+" is typed; Esc clears the search and stays in the till.
    QTest::keyClicks(search, u"te"_s);
    QTest::keyClick(search, Qt::Key_Plus);
    settle();
    EXPECT_EQ(search->text(), u"te+"_s);
    EXPECT_EQ(now().draft.lines[0].quantity, Decimal(2));
    QTest::keyClick(search, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(screen()->body(), Body::till) << "Esc cleared the search, not the screen";

    // Delete removes the selected line.
    key(search, Qt::Key_Delete);
    ASSERT_EQ(now().draft.lines.size(), 1);
    EXPECT_EQ(now().draft.lines[0].id, u"b"_s);

    // Another text field keeps its keys.
    auto *other = new QLineEdit(t->salePanel());
    other->show();
    other->setFocus();
    key(other, Qt::Key_Plus, {}, u"+"_s);
    key(other, Qt::Key_Delete);
    EXPECT_EQ(now().draft.lines.size(), 1);
    EXPECT_EQ(now().draft.lines[0].quantity, Decimal(1));
    delete other;
}

TEST_F(PosTillTest, TheCartSheetShowsTheSaleAndClosesWhenIssued)
{
    saveProducts({product(u"p1"_s, u"Tea"_s, u"1"_s, Decimal(5))});
    // 800 px is under the till's limit of 900, so the sale is reached through the cart bar and its
    // sheet.
    resize(800, 800);
    PosTill *t = openTill();
    ASSERT_TRUE(t);
    ASSERT_FALSE(t->wide());
    controllerOf(screen())->saveLine(receiptLine("a", "1", "10"));
    controllerOf(screen())->saveLine(receiptLine("b", "1.5", "10"));
    settle();
    // The badge sums the quantities, 1 + 1.5 = 2.5, while "2 items" counts the lines.
    EXPECT_EQ(t->cartBar()->badgeText(), u"2.5"_s);
    EXPECT_EQ(t->cartBar()->subtitleText(), u"2 items · Quantity 2.5"_s);
    QTest::mouseClick(t->cartBar(), Qt::LeftButton);
    settle();
    CartSheet *sheet = t->cartSheet();
    ASSERT_TRUE(sheet);
    // Unlike the wide panel, where the last line stands selected without a choice, the sheet marks
    // no row until one is touched.
    for (SaleLine *row : sheet->lines()->rows())
        EXPECT_FALSE(row->selected()) << "nothing was chosen yet";
    EXPECT_FALSE(sheet->saveButton()->isHidden());
    QTest::mouseClick(sheet->lines()->row(u"a"_s)->stepper()->plusButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(sheet->lines()->row(u"a"_s)->selected());
    // The selection is kept by the till and not by the sheet, so a choice made in the sheet shows
    // in selectedId().
    EXPECT_EQ(t->selectedId(), u"a"_s);
    QTest::mouseClick(sheet->issueButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return screen()->body() == Body::issued; }, 10000));
    // Waited for apart from the change of the screen's body, since the sheet may go a moment
    // later.
    EXPECT_TRUE(test::waitUntil([&] { return t->cartSheet() == nullptr; }, 5000));
}

TEST_F(PosTillTest, AnEmptyCatalogueOffersStarterProductsOnce)
{
    PosTill *t = openTill();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->catalogArea(), t->catalogEmpty());
    CatalogEmpty *empty = t->catalogEmpty();
    // Without recent sales there is nothing to build starter products from, so this button is
    // hidden while the other two are offered.
    EXPECT_TRUE(empty->startersButton()->isHidden());
    EXPECT_FALSE(empty->productsButton()->isHidden());
    EXPECT_FALSE(empty->oneOffButton()->isHidden());

    // Three items sold recently give three starter products.
    ReceiptDraft sale = saleReceipt();
    sale.lines.append(receiptLine("l2", "1", "20"));
    sale.lines.append(receiptLine("l3", "1", "30"));
    storeReceipt(sale, device);
    // The receipt is written to storage directly, so the provider is told to read again. The
    // starters button appears once the new list arrives.
    c().invalidate(services().receipts.localReceiptsProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !empty->startersButton()->isHidden(); }, kBootMs));
    EXPECT_EQ(empty->startersButton()->text(), u"Add 3 products"_s);
    QTest::mouseClick(empty->startersButton(), Qt::LeftButton);
    // The second click comes before the first save can have replaced the view. It must start no
    // second save, or the catalogue would end up with more than the three products expected below.
    QTest::mouseClick(empty->startersButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return t->catalogArea() == t->grid(); }, kBootMs));
    EXPECT_EQ(runTask(catalog()->products()).size(), 3) << "saved once";
}

TEST_F(PosTillTest, Screenshots)
{
    // The test is skipped unless RAVLO_SCREENSHOTS is set, so ordinary runs spend no time on
    // pictures.
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "no screenshot folder";
    runTask(catalog()->saveCategory(category(u"drinks"_s, u"Drinks"_s)));
    runTask(catalog()->saveCategory(category(u"hot"_s, u"Hot"_s, u"drinks"_s)));
    runTask(catalog()->saveCategory(ProductCategory{u"food"_s, u"Food"_s, u"طعام"_s, 0xFFE07A2Fu, 1, std::nullopt}));
    Product tea = product(u"p1"_s, u"Tea"_s, u"1"_s, Decimal(5), true, u"hot"_s);
    tea.nameAr = u"شاي"_s;
    tea.variants = {variant(u"a"_s, u"Small"_s, Decimal(4)), variant(u"b"_s, u"Large"_s, Decimal(7))};
    QList<Product> products = {tea};
    const char *names[][2] = {{"Water", "مياه"}, {"Croissant", "كرواسون"}, {"Orange juice", "عصير برتقال"},
                              {"Cheese sandwich with a long name", "ساندويتش جبن باسم طويل"}, {"Cake", "كعكة"}};
    // Numbering starts at 2 because tea is p1. Prices are three times the number, so Water costs 6
    // and Croissant 9, and number 6, Cake, has none. Even numbers go to drinks and odd ones to
    // food.
    int i = 2;
    for (const auto &n : names) {
        Product p = product(u"p%1"_s.arg(i), QString::fromUtf8(n[0]), QString::number(i),
                            i == 6 ? std::nullopt : std::optional(Decimal(i * 3)), true,
                            i % 2 ? std::optional(u"food"_s) : std::optional(u"drinks"_s));
        p.nameAr = QString::fromUtf8(n[1]);
        products << p;
        ++i;
    }
    // Without a category, so that the chip for uncategorised products has something to show.
    products << product(u"p9"_s, u"Loose item"_s, u"9"_s, Decimal(1));
    saveProducts(products);
    // The four combinations of the two flags of Look, the first of which is Arabic.
    const Look looks[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Look &look : looks) {
        useLook(look);
        for (int width : {1400, 900, 899, 599}) {
            // The window is 240 px wider than the till is meant to be, which leaves room for the
            // width fixed below. At 599 the window's own width matters, as it makes the layout
            // compact, so nothing is added and the till is not fixed.
            resize(width + (width == 599 ? 0 : 240), 800);
            PosTill *t = openTill();
            ASSERT_TRUE(t);
            if (width != 599) {
                t->setFixedWidth(width);
            }
            auto controller = controllerOf(screen());
            // Filled only when the opened till has an empty sale, so a sale that is still there
            // from an earlier pass does not get its lines twice.
            if (now().draft.lines.isEmpty()) {
                controller->addProduct(products[1], look.arabic ? u"ar"_s : u"en"_s);
                controller->addProduct(tea, look.arabic ? u"ar"_s : u"en"_s, tea.variants[1]);
                ReceiptLineDraft disc = receiptLine("d", "2", "12.5");
                disc.commercialDiscounts = {ReceiptDiscountDraft{{}, Decimal(10), std::nullopt}};
                controller->saveLine(disc);
            }
            QTest::mouseClick(t->mainChips()->chip(u"drinks"_s), Qt::LeftButton);
            settle();
            QTest::qWait(50);
            save(u"pos-till-%1-"_s.arg(width) + look.suffix());
            // Frees the width again, as it would otherwise hold the till when the window is
            // resized later on.
            t->setMinimumWidth(0);
            t->setMaximumWidth(QWIDGETSIZE_MAX);
            if (width == 599) {
                QTest::mouseClick(t->cartBar(), Qt::LeftButton);
                settle();
                QTest::qWait(50);
                save(u"pos-till-cart-sheet-"_s + look.suffix());
                // The sheet is closed before the next pass, so that it does not cover the till in
                // later pictures.
                if (t->cartSheet())
                    t->cartSheet()->closeButton()->click();
                settle();
            }
        }
        resize(1400, 800);
        PosTill *t = openTill();
        QTest::keyClicks(t->search()->lineEdit(), u"nothing like it"_s);
        settle();
        save(u"pos-till-no-match-"_s + look.suffix());
        // Empties the search, so that the picture of the picker has the full grid behind it.
        t->search()->clearButton()->click();
        settle();
        // Tea has variants, so adding it opens the picker and waits for a choice. The task is
        // detached to let the test go on, take the picture and end the dialog with Esc.
        detach(t->add(tea), Logger::get(u"test"));
        modal();
        QTest::qWait(50);
        save(u"pos-till-variants-"_s + look.suffix());
        QTest::keyClick(window->findChild<FormModal *>(), Qt::Key_Escape);
        noModal();
    }
}

// A suite of its own for pictures of a till whose catalogue is never filled. It adds nothing to
// the fixture and only gives the second Screenshots test a separate name.
class EmptyTillScreens : public PosTillTest
{
};

TEST_F(EmptyTillScreens, Screenshots)
{
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "no screenshot folder";
    const Look looks[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Look &look : looks) {
        useLook(look);
        resize(1400, 800);
        // No products are saved in this test, so the till opens on the view for an empty
        // catalogue.
        openTill();
        save(u"pos-till-empty-"_s + look.suffix());
    }
}

} // namespace
} // namespace ravlo::test
