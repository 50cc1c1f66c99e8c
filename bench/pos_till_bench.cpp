// The till per keystroke in its search: 5,000 products in 100 categories and a 30-line sale, from
// the typed query to the derived lists, the chip rows and the grid brought in line; goal under
// 16 ms, with the search (`found`) alone reported beside it. And one frame of scrolling that grid;
// goal under 16 ms.
#include "l10n/app_localizations.h"
#include "presentation/features/receipts/receipt_till_rules.h"
#include "presentation/features/receipts/view/receipt_pos_till.h"
#include "presentation/features/receipts/view/receipt_till_grid.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>

#include "qt_bench_main.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kProducts = 5'000;
constexpr int kCategories = 100;

struct Catalogue
{
    QList<Product> products;
    CategoryTree tree;
    QList<ReceiptLineDraft> sale;
};

const Catalogue &catalogue()
{
    static const Catalogue c = [] {
        Catalogue out;
        QList<ProductCategory> categories;
        for (int m = 0; m < 20; ++m) {
            const QString main = u"m%1"_s.arg(m);
            categories << ProductCategory{main, u"Main %1"_s.arg(m), u"رئيسية %1"_s.arg(m), 0xFF3366CCu, m, std::nullopt};
            for (int s = 0; s < 4; ++s)
                categories << ProductCategory{u"%1s%2"_s.arg(main).arg(s), u"Sub %1"_s.arg(s), u"فرعية %1"_s.arg(s),
                                              0xFF22AA66u, s, main};
        }
        out.tree = CategoryTree(categories);
        for (int i = 0; i < kProducts; ++i) {
            Product p;
            p.id = u"p%1"_s.arg(i);
            p.nameEn = u"Product number %1 of the shop"_s.arg(i);
            p.nameAr = u"منتج رقم %1 في المحل"_s.arg(i);
            p.internalCode = QString::number(10000 + i);
            p.itemCode = u"EG-100200300-"_s + p.internalCode;
            p.unitPrice = Decimal(5 + i % 50);
            p.onTill = i % 10 != 0;
            p.categoryId = categories[i % kCategories].id;
            if (i % 25 == 0)
                p.variants = {ProductVariant{u"a"_s, u"Small"_s, u"صغير"_s, Decimal(4)},
                              ProductVariant{u"b"_s, u"Large"_s, u"كبير"_s, Decimal(9)}};
            out.products << p;
        }
        for (int l = 0; l < 30; ++l)
            out.sale << out.products[l * 7].toLine(u"l%1"_s.arg(l), u"en", std::nullopt);
        return out;
    }();
    return c;
}

// One keystroke: everything the till derives, the chip rows and the grid's items.
void BM_SearchKeystroke_Till(benchmark::State &state)
{
    const Catalogue &c = catalogue();
    const AppLocalizations &l10n = lookupAppLocalizations(u"en"_s);
    CategoryChips chips;
    ProductGrid grid;
    grid.resize(1000, 700);
    grid.show();
    const QStringList queries = {u"p"_s, u"pr"_s, u"pro"_s, u"prod"_s, u"produ"_s, u"product 1"_s};
    int i = 0;
    for (auto _ : state) {
        const QString query = queries[i++ % queries.size()];
        const till::Catalogue derived = till::derive(c.products, c.tree, c.sale, u"m3"_s, query, l10n);
        chips.setChips(derived.mainRow, derived.mainSelected, false);
        grid.setItems(derived.shown, c.tree, till::quantitiesInSale(c.sale), !derived.searching);
        QApplication::processEvents();
        benchmark::DoNotOptimize(derived.shown.size());
    }
}
BENCHMARK(BM_SearchKeystroke_Till)->Unit(benchmark::kMillisecond);

// The search alone.
void BM_SearchKeystroke_FoundAlone(benchmark::State &state)
{
    const Catalogue &c = catalogue();
    const QStringList queries = {u"p"_s, u"pr"_s, u"pro"_s, u"prod"_s, u"produ"_s, u"product 1"_s};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(till::found(c.products, queries[i++ % queries.size()]).size());
}
BENCHMARK(BM_SearchKeystroke_FoundAlone)->Unit(benchmark::kMillisecond);

// One frame of scrolling the grid of every till product: a scroll step and the painted viewport.
void BM_ScrollFrame_Grid(benchmark::State &state)
{
    const Catalogue &c = catalogue();
    const AppLocalizations &l10n = lookupAppLocalizations(u"en"_s);
    const till::Catalogue derived = till::derive(c.products, c.tree, c.sale, till::allChip, {}, l10n);
    ProductGrid grid;
    grid.resize(1000, 700);
    grid.setItems(derived.shown, c.tree, till::quantitiesInSale(c.sale), true);
    grid.show();
    QApplication::processEvents();
    QScrollBar *bar = grid.verticalScrollBar();
    int direction = 1;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum() - 120 || bar->value() <= 0)
            direction = bar->value() <= 0 ? 1 : -1;
        bar->setValue(bar->value() + direction * 120);
        benchmark::DoNotOptimize(grid.viewport()->grab());
    }
}
BENCHMARK(BM_ScrollFrame_Grid)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return ravlo::bench::runWithQt<QApplication>(argc, argv);
}
