#include "widgets/receipts/till_fixture.h"

#include "core/logging/logger.h"
#include "presentation/app/host/startup.h"
#include "l10n/formats.h"
#include "presentation/features/receipts/view/receipt_item_editor.h"
#include "presentation/features/receipts/view/receipt_form_body.h"
#include "presentation/features/receipts/view/receipt_till_sale.h"
#include "presentation/layout/window_size.h"
#include "presentation/widgets/elided_label.h"
#include "widgets/geometry_check.h"
#include "support/time_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace ravlo::test {
namespace {

// Names as shops write them: 25, 40 and 63 characters in each language.
struct ShopName
{
    const char16_t *en;
    const char16_t *ar;
};
constexpr ShopName kNames[] = {
    {u"Chicken shawarma sandwich", u"ساندويتش شاورما فراخ كبير"},
    {u"Grilled halloumi wrap with extra tahini.", u"وجبة كفتة مشوية مع أرز وسلطة خضراء طازجة"},
    {u"Family meal: two mixed grills, rice, salad, bread, soft drinks.",
     u"وجبة عائلية: مشويات مشكلة لشخصين مع أرز وسلطة وعيش ومشروب بارد."},
};
constexpr int kWidths[] = {380, 500, 599, 900, 1300};

QString nameOf(int i, bool arabic) { return QString::fromUtf16(arabic ? kNames[i].ar : kNames[i].en); }

std::string where(const Look &look, int width) { return look.suffix().toStdString() + " at " + std::to_string(width); }

class TillRealDataTest : public PosTillTest
{
protected:
    // The three names, a price of millions and a range of millions, and a short name among them.
    static QList<Product> shopProducts()
    {
        QList<Product> out;
        for (int i = 0; i < 3; ++i) {
            Product p = product(u"n%1"_s.arg(i), nameOf(i, false), QString::number(100 + i), d("39.90"));
            p.nameAr = nameOf(i, true);
            out << p;
        }
        out[1].unitPrice = d("1470.50");
        out[2].variants = {variant(u"s"_s, u"For two"_s, d("1234567.50")), variant(u"l"_s, u"For four"_s, d("2345678.25"))};
        out << product(u"tea"_s, u"Tea"_s, u"7"_s, d("5"));
        return out;
    }

    // A sale of the three names: one of 1,234.125 at 1,470.50 with tax (a total over two
    // million), one with a discount.
    void fillSale(bool arabic)
    {
        if (!now().draft.lines.isEmpty())
            return;
        ReceiptLineDraft a = receiptLine("a", "1", "39.90");
        ReceiptLineDraft b = receiptLine("b", "1234.125", "1470.50");
        ReceiptLineDraft z = receiptLine("z", "2", "12.50");
        b.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
        z.commercialDiscounts = {ReceiptDiscountDraft{{}, Decimal(10), std::nullopt}};
        int i = 0;
        for (ReceiptLineDraft *line : {&a, &b, &z})
            line->description = nameOf(i++, arabic);
        for (const ReceiptLineDraft &line : {a, b, z})
            controllerOf(screen())->saveLine(line);
        settle();
        ASSERT_GT(now().calc.totalAmount, Decimal(1000000));
    }

    // The painted tiles: each text inside its tile and cut to it; the name, two lines 1.3 times
    // its size apart when it is long, between the category and the price line.
    static void checkTiles(PosTill *t)
    {
        ProductGrid *grid = t->grid();
        const qreal lineStep = 1.3 * (WindowSize::of(t) == WindowSize::compact ? 14 : 14.5);
        for (int row = 0; row < grid->gridModel()->rowCount(); ++row) {
            const Product *p = grid->gridModel()->productAt(row);
            if (!p)
                continue;
            SCOPED_TRACE(p->id.toStdString());
            const ProductTileParts parts = grid->tileParts(row);
            EXPECT_TRUE(grid->paintedTileParts(row) == parts) << "painted from stale texts";
            EXPECT_TRUE(parts.tile.contains(parts.inner));
            EXPECT_TRUE(parts.inner.contains(parts.category)) << rectText(parts.category).toStdString();
            EXPECT_TRUE(parts.inner.contains(parts.price)) << rectText(parts.price).toStdString();
            EXPECT_LE(QFontMetrics(parts.priceFont).horizontalAdvance(parts.priceText), parts.inner.width());
            if (!parts.after.isNull()) {
                EXPECT_TRUE(parts.inner.contains(parts.after));
                EXPECT_FALSE(parts.after.intersects(parts.price));
            }
            const QFontMetrics nm(parts.nameFont);
            ASSERT_FALSE(parts.nameLines.isEmpty());
            for (qsizetype i = 0; i < parts.nameLines.size(); ++i) {
                const QRectF &line = parts.nameLines[i];
                EXPECT_TRUE(QRectF(parts.inner).contains(line)) << i;
                EXPECT_GT(line.top(), parts.category.bottom()) << i;
                EXPECT_LE(line.bottom(), std::min(parts.price.top(), parts.after.isNull() ? parts.price.top() : parts.after.top()))
                    << "line " << i << " over the price";
                EXPECT_LE(nm.horizontalAdvance(parts.nameTexts[i]), parts.inner.width()) << i;
            }
            if (p->nameEn.size() >= 40) {
                ASSERT_EQ(parts.nameLines.size(), 2) << "a long name takes two lines";
                EXPECT_NEAR(parts.nameLines[1].top() - parts.nameLines[0].top(), lineStep, 0.01);
            }
        }
    }

    // Rows as wide as their list, their totals whole, the long titles cut with an ellipsis.
    static void checkLines(SaleLines *lines, bool longTitleCut)
    {
        ASSERT_EQ(lines->rows().size(), 3);
        for (SaleLine *row : lines->rows()) {
            SCOPED_TRACE(row->lineId().toStdString());
            EXPECT_LE(row->width(), lines->width());
            EXPECT_EQ(row->totalLabel()->text(), row->totalText());
            EXPECT_EQ(row->titleLabel()->fullText(), row->titleText());
        }
        if (longTitleCut) {
            ElidedLabel *title = lines->row(u"z"_s)->titleLabel();
            EXPECT_TRUE(title->elided());
            EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026)));
        }
    }
};

// The whole till with shops' names, prices, quantities and totals at every window class in both
// languages: nothing stands out of its parent or lies over another, no label is cut.
TEST_F(TillRealDataTest, RealNamesAndAmountsFitAtEveryWidth)
{
    saveProducts(shopProducts());
    for (const Look &look : {Look{true, false}, Look{false, false}}) {
        useLook(look);
        for (int width : kWidths) {
            SCOPED_TRACE(where(look, width));
            resize(width, 800);
            PosTill *t = openTill();
            ASSERT_TRUE(t);
            fillSale(look.arabic);
            settle();
            EXPECT_EQ(faultText(t, {u"ravlo::CardShadow"_s}), std::string());
            checkTiles(t);
            save(u"till-real-%1-"_s.arg(width) + look.suffix());
            if (t->wide()) {
                checkLines(t->salePanel()->lines(), true);
                continue;
            }
            // The cart bar's badge: a pill of at least 32 px, clear of the bar's edges.
            const QRect badge = t->cartBar()->badge()->geometry();
            EXPECT_GE(badge.width(), 32);
            EXPECT_GE(badge.height(), 32);
            EXPECT_GT(badge.top(), 0);
            EXPECT_LT(badge.bottom(), t->cartBar()->height() - 1);

            QTest::mouseClick(t->cartBar(), Qt::LeftButton);
            settle();
            CartSheet *sheet = t->cartSheet();
            ASSERT_TRUE(sheet);
            QTest::qWait(50);
            EXPECT_LE(sheet->width(), window->width());
            EXPECT_EQ(faultText(sheet, {u"ravlo::CardShadow"_s}), std::string());
            checkLines(sheet->lines(), width <= 500);
            save(u"till-real-sheet-%1-"_s.arg(width) + look.suffix());
            sheet->closeButton()->click();
            EXPECT_TRUE(test::waitUntil([&] { return t->cartSheet() == nullptr; }, 5000));
        }
    }
}

// A quantity shown whole by its stepper, however many digits it has.
void expectWholeQuantity(MiniStepper *stepper)
{
    auto *label = stepper->findChild<QLabel *>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), stepper->quantityText());
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
        << stepper->quantityText().toStdString();
}

// Nothing of the widget hidden by a scroll area or a parent's edge.
bool wholeInView(QWidget *w) { return w->isVisible() && w->visibleRegion().boundingRect() == w->rect(); }

// Six lines bought by the thousand, in both languages and themes: on a desktop every line is in
// view without scrolling, the totals and the issue button below them, each quantity whole, and
// nothing lies over anything else; narrower, the cart sheet shows each quantity whole.
TEST_F(TillRealDataTest, SixLinesOfLargeQuantitiesStayInViewAndWhole)
{
    saveProducts(shopProducts());
    const char *quantities[] = {"12345", "100000", "999999.999", "1.5", "250", "3"};
    for (const Look &look : {Look{true, false}, Look{false, false}, Look{true, true}, Look{false, true}}) {
        useLook(look);
        for (const QSize size : {QSize(1280, 800), QSize(1400, 900), QSize(800, 800), QSize(500, 800)}) {
            SCOPED_TRACE(where(look, size.width()) + "x" + std::to_string(size.height()));
            resize(size.width(), size.height());
            PosTill *t = openTill();
            ASSERT_TRUE(t);
            for (int i = 0; i < 6; ++i) {
                ReceiptLineDraft line = receiptLine(QByteArray::number(i).constData(), quantities[i], "39.90");
                line.description = nameOf(i % 3, look.arabic);
                controllerOf(screen())->saveLine(line);
            }
            settle();
            ASSERT_EQ(now().draft.lines.size(), 6);
            EXPECT_EQ(faultText(t, {u"ravlo::CardShadow"_s}), std::string());
            const QString name = u"till-six-%1x%2-"_s.arg(size.width()).arg(size.height()) + look.suffix();
            save(name);
            if (t->wide()) {
                SalePanel *panel = t->salePanel();
                ASSERT_EQ(panel->lines()->rows().size(), 6);
                for (SaleLine *row : panel->lines()->rows()) {
                    SCOPED_TRACE(row->lineId().toStdString());
                    EXPECT_TRUE(wholeInView(row)) << "a line out of view";
                    expectWholeQuantity(row->stepper());
                }
                auto *totals = panel->findChild<ReceiptTotalsCard *>();
                ASSERT_TRUE(totals);
                EXPECT_TRUE(wholeInView(totals)) << "the totals out of view";
                EXPECT_TRUE(wholeInView(panel->footer()->issueButton())) << "the issue button out of view";
                continue;
            }
            QTest::mouseClick(t->cartBar(), Qt::LeftButton);
            settle();
            CartSheet *sheet = t->cartSheet();
            ASSERT_TRUE(sheet);
            QTest::qWait(50);
            EXPECT_EQ(faultText(sheet, {u"ravlo::CardShadow"_s}), std::string());
            for (SaleLine *row : sheet->lines()->rows())
                expectWholeQuantity(row->stepper());
            save(u"till-six-sheet-%1-"_s.arg(size.width()) + look.suffix());
            sheet->closeButton()->click();
            EXPECT_TRUE(test::waitUntil([&] { return t->cartSheet() == nullptr; }, 5000));
        }
    }
    useLook(Look{false, false});
}

// Tiles of products without a category at 500, 800 and 1,400 px in both languages: the category
// reads whole ("Not categorized" in English too), and a product in the sale by the thousand has its
// badge beside the category, not over it, inside the tile's cell.
TEST_F(TillRealDataTest, TheCategoryIsWholeAndClearOfTheBadge)
{
    saveProducts(shopProducts());
    for (const Look &look : {Look{false, false}, Look{true, false}}) {
        useLook(look);
        for (int width : {500, 800, 1400}) {
            SCOPED_TRACE(where(look, width));
            resize(width, 800);
            PosTill *t = openTill();
            ASSERT_TRUE(t);
            tap(t, u"n0"_s);
            tap(t, u"tea"_s);
            ASSERT_EQ(now().draft.lines.size(), 2);
            ReceiptLineDraft many = now().draft.lines.first();
            many.quantity = d("12345");
            controllerOf(screen())->saveLine(many);
            settle();
            ProductGrid *grid = t->grid();
            const QString none = look.arabic ? u"بدون فئة"_s : u"Not categorized"_s;
            for (int row = 0; row < grid->gridModel()->rowCount(); ++row) {
                const Product *p = grid->gridModel()->productAt(row);
                if (!p)
                    continue;
                SCOPED_TRACE(p->id.toStdString());
                const ProductTileParts parts = grid->tileParts(row);
                EXPECT_TRUE(grid->paintedTileParts(row) == parts) << "painted from stale parts";
                const bool inSale = p->id == u"n0"_s || p->id == u"tea"_s;
                EXPECT_EQ(parts.badge.isNull(), !inSale);
                if (!inSale) {
                    EXPECT_EQ(parts.categoryText, none);
                    continue;
                }
                EXPECT_EQ(parts.badgeText, p->id == u"n0"_s ? u"12345"_s : u"1"_s);
                EXPECT_FALSE(parts.badge.intersects(parts.category)) << rectText(parts.badge).toStdString() << " over "
                                                                     << rectText(parts.category).toStdString();
                EXPECT_FALSE(parts.badge.intersects(parts.square));
                EXPECT_TRUE(grid->cellRect(row).contains(parts.badge));
                EXPECT_GE(parts.badge.width(), QFontMetrics(parts.badgeFont).horizontalAdvance(parts.badgeText));
            }
            save(u"till-badge-%1-"_s.arg(width) + look.suffix());
        }
    }
}

// The tiles are painted from texts kept between paints: after a renamed product, a renamed
// category, another language and another width they show what a new layout shows.
TEST_F(TillRealDataTest, KeptTileTextsFollowEveryChange)
{
    runTask(catalog()->saveCategory(category(u"c1"_s, u"Sandwiches"_s)));
    QList<Product> products = shopProducts();
    for (Product &p : products)
        p.categoryId = u"c1"_s;
    saveProducts(products);
    resize(1300, 800);
    PosTill *t = openTill();
    ASSERT_TRUE(t);
    ProductGrid *grid = t->grid();
    const auto painted = [&](const char *step) {
        settle();
        grid->viewport()->grab();
        SCOPED_TRACE(step);
        ASSERT_EQ(grid->gridModel()->rowCount(), products.size() + 1);
        for (int row = 0; row < products.size(); ++row)
            EXPECT_TRUE(grid->paintedTileParts(row) == grid->tileParts(row)) << row;
    };
    painted("opened");

    products[1].nameEn = nameOf(2, false);
    products[1].nameAr = nameOf(2, true);
    products[1].unitPrice = d("2345678.25");
    saveProducts(products);
    painted("product renamed");

    runTask(catalog()->saveCategory(category(u"c1"_s, u"Grills and sandwiches of the house"_s)));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const auto categories = c().read(services().receipts.productCategoriesProvider).value;
            return categories && !categories->isEmpty() && categories->first().nameEn.startsWith(u"Grills"_s);
        },
        kBootMs));
    painted("category renamed");
    EXPECT_TRUE(grid->paintedTileParts(0).categoryText.startsWith(u"Grills"_s)) << grid->paintedTileParts(0).categoryText.toStdString();

    useLook(Look{false, false});
    painted("English");
    resize(700, 800);
    painted("narrower");
}

// Narrow: the search and chips 16 px from the sides, the tiles 13 px, so that windows from
// 496 px hold three columns of compact tiles.
TEST_F(TillRealDataTest, TheNarrowCatalogueIsInsetThirteenPixels)
{
    saveProducts(shopProducts());
    resize(500, 800);
    PosTill *t = openTill();
    ASSERT_TRUE(t);
    const QRect area(t->catalogArea()->mapTo(t, QPoint(0, 0)), t->catalogArea()->size());
    EXPECT_EQ(area.left(), 13);
    EXPECT_EQ(t->width() - 1 - area.right(), 13);
    EXPECT_EQ(t->search()->mapTo(t, QPoint(0, 0)).x(), 16);
    EXPECT_EQ(t->width() - t->search()->mapTo(t, QPoint(t->search()->width(), 0)).x(), 16);
    for (int width : {495, 496, 501, 380}) {
        resize(width, 800);
        EXPECT_EQ(t->grid()->columns(), width >= 496 ? 3 : 2) << width;
    }
}

// Compact windows: the line editor's remove action is the outlined 52 px icon button with its
// text as tooltip; wider, a text button.
TEST_F(TillRealDataTest, TheLineEditorsRemoveActionByWindowClass)
{
    saveProducts(shopProducts());
    for (int width : {500, 1300}) {
        SCOPED_TRACE(width);
        resize(width, 800);
        PosTill *t = openTill();
        ASSERT_TRUE(t);
        fillSale(false);
        detach(editReceiptItem(t, services(), screen()->args(), now().draft.lines.first(), false), Logger::get(u"test"));
        FormModal *m = modal();
        ASSERT_TRUE(m);
        auto *remove = m->findChild<QPushButton *>(u"removeLine"_s);
        ASSERT_TRUE(remove);
        EXPECT_TRUE(remove->isVisible());
        if (width < 600) {
            EXPECT_EQ(remove->size(), QSize(52, 52));
            EXPECT_TRUE(remove->text().isEmpty());
            EXPECT_EQ(remove->toolTip(), u"Remove from sale"_s);
        } else {
            EXPECT_EQ(remove->text(), u"Remove from sale"_s);
        }
        EXPECT_FALSE(QRect(remove->mapTo(m, QPoint(0, 0)), remove->size())
                         .intersects(QRect(m->primaryButton()->mapTo(m, QPoint(0, 0)), m->primaryButton()->size())));
        save(u"till-line-editor-%1"_s.arg(width));
        m->requestClose();
        noModal();
    }
}

// The empty catalogue with starter products: its three actions wrap onto centred runs, each
// with its whole label, at every width in both languages.
TEST_F(TillRealDataTest, TheEmptyCataloguesActionsWrap)
{
    ReceiptDraft sale = saleReceipt();
    sale.lines.append(receiptLine("l2", "1", "20"));
    storeReceipt(sale, device);
    c().invalidate(services().receipts.localReceiptsProvider);
    for (const Look &look : {Look{true, false}, Look{false, false}}) {
        useLook(look);
        for (int width : kWidths) {
            SCOPED_TRACE(where(look, width));
            resize(width, 800);
            PosTill *t = openTill();
            ASSERT_TRUE(t);
            CatalogEmpty *empty = t->catalogEmpty();
            ASSERT_EQ(t->catalogArea(), empty);
            EXPECT_TRUE(test::waitUntil([&] { return !empty->startersButton()->isHidden(); }, kBootMs));
            settle();
            EXPECT_EQ(faultText(empty), std::string());
            const QRect view = empty->rect();
            for (QPushButton *b : {empty->startersButton(), empty->productsButton(), empty->oneOffButton()}) {
                EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
                EXPECT_TRUE(view.contains(QRect(b->mapTo(empty, QPoint(0, 0)), b->size()))) << b->text().toStdString();
            }
            save(u"till-empty-%1-"_s.arg(width) + look.suffix());
        }
    }
}

} // namespace
} // namespace ravlo::test
