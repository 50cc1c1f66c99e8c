// The till per keystroke in its search: 5,000 products in 100 categories and a 30-line sale, from
// the typed query to the derived lists, the chip rows and the grid brought in line; goal under
// 10 ms, with the search (`found`) alone reported beside it. And one frame of scrolling that grid;
// goal under 16 ms.
// OpenTill: the till opened on a file of 5,000 products (90% on the till, in 100 categories) and
// 1,000 receipts, from a program started on it to the first frame of the filled grid: the longest
// gap between two turns of the event loop (goal under 50 ms) and the time to that frame.
#include "data/local/database/app_database.h"
#include "data/repositories/catalog_repository_impl.h"
#include "l10n/app_localizations.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_till_rules.h"
#include "presentation/features/receipts/view/receipt_pos_till.h"
#include "presentation/features/receipts/view/receipt_till_grid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>

#include "loop_gaps.h"
#include "widget_bench_main.h"
#include "scale_data.h"
#include "shipped_code_tables.h"
#include "support/run_task.h"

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

QList<ProductCategory> benchCategories()
{
    QList<ProductCategory> categories;
    for (int m = 0; m < 20; ++m) {
        const QString main = u"m%1"_s.arg(m);
        categories << ProductCategory{main, u"Main %1"_s.arg(m), u"رئيسية %1"_s.arg(m), 0xFF3366CCu, m, std::nullopt};
        for (int s = 0; s < 4; ++s)
            categories << ProductCategory{u"%1s%2"_s.arg(main).arg(s), u"Sub %1"_s.arg(s), u"فرعية %1"_s.arg(s),
                                          0xFF22AA66u, s, main};
    }
    return categories;
}

const Catalogue &catalogue()
{
    static const Catalogue c = [] {
        Catalogue out;
        const QList<ProductCategory> categories = benchCategories();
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

// The file of the till: 5,000 products in 100 categories and 1,000 receipts, made once per run.
struct TillFile
{
    TillFile()
    {
        bench::ScaleSizes sizes;
        sizes.receipts = 1'000;
        file = QDir(dir.path()).filePath(u"till.db"_s);
        auto db = std::make_shared<AppDatabase>(file);
        data = bench::fillScaleData(db, sizes);
        {
            CatalogRepositoryImpl repository(*db, data.receiptEnvironment);
            for (const ProductCategory &category : benchCategories())
                test::runTask(repository.saveCategory(category));
            test::runTask(repository.saveProducts(catalogue().products));
        }
        const std::weak_ptr<AppDatabase> held = db;
        db.reset();
        bench::waitFor([&held] { return held.expired(); }, 10'000);
    }

    static const TillFile &get()
    {
        static const TillFile f;
        return f;
    }

    QTemporaryDir dir;
    QString file;
    bench::ScaleData data;
};

// Counts the paints of a widget.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// From a program started on the file to the grid of the till painted with its products.
void BM_OpenTill(benchmark::State &state)
{
    const TillFile &till = TillFile::get();
    std::vector<double> gaps, frames;
    for (auto _ : state) {
        state.PauseTiming();
        ManualClock clock(till.data.now);
        auto database = std::make_shared<AppDatabase>(till.file);
        auto services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables()),
                         .clock = &clock,
                         .knownPkcs11Libraries = QList<KnownPkcs11Library>(),
                         // The catalogue and the receipts of the file's environment.
                         .entries = [env = till.data.receiptEnvironment](AppServices &s) {
                             return std::vector<Override>{s.receipts.receiptEnvironmentProvider.overrideWith(env)};
                         }});
        bench::waitFor([&] { return !services->container().read(services->settings.appSettingsProvider).isLoading(); });
        state.ResumeTiming();

        bench::LoopGaps loop(1);
        QElapsedTimer since;
        since.start();
        loop.start();
        auto host = std::make_unique<QWidget>();
        host->resize(1280, 860);
        auto *t = new PosTill(*services, ReceiptEditorArgs{}, host.get());
        PaintCounter painted;
        t->grid()->viewport()->installEventFilter(&painted);
        host->show();
        const auto filled = [&] {
            return t->catalogArea() == t->grid() && t->grid()->gridModel()->rowCount() > 0 && painted.paints > 0;
        };
        const bool done = bench::waitFor(
            [&] {
                if (!filled())
                    painted.paints = 0; // a paint of the grid before its products came
                return filled();
            },
            20'000);
        if (!done)
            qWarning() << "grid shown" << (t->catalogArea() == t->grid()) << "rows" << t->grid()->gridModel()->rowCount()
                       << "paints" << painted.paints;
        frames.push_back(double(since.nsecsElapsed()) / 1e6);
        // What follows the first frame (the starter products, late lists) counts as well.
        bench::waitFor([] { return false; }, 300);
        gaps.push_back(loop.stopMs());

        state.PauseTiming();
        host.reset();
        services.reset();
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        bench::waitFor([&held] { return held.expired(); }, 10'000);
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("the till never showed its products");
            return;
        }
    }
    state.counters["longest_gap_ms"] = benchmark::Counter(*std::max_element(gaps.begin(), gaps.end()));
    double sum = 0;
    for (double f : frames)
        sum += f;
    state.counters["first_frame_ms"] = benchmark::Counter(sum / double(frames.size()));
}
BENCHMARK(BM_OpenTill)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return ravlo::bench::runWidgets(argc, argv);
}
