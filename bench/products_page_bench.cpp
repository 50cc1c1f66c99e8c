// The products page per keystroke in its search: 5,000 products in 100 categories, from the typed
// query to the filter, the category counts and the rows brought in line; goal under 16 ms. And
// changing all 5,000 products through the page's read-then-save routine, beside one save of the
// same changed list in the same run; goal within 1.2x.
#include "data/local/database/app_database.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/products/catalogue_rules.h"
#include "presentation/features/products/view/products_page.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include "widget_bench_main.h"
#include "ratio_reporter.h"
#include "shipped_code_tables.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kProducts = 5'000;
constexpr int kCategories = 100;

// A catalogue over a fresh database: 100 categories (20 mains with 4 subcategories each) and
// 5,000 products spread over them.
struct Catalogue
{
    // Fills the database through the repository the services provide. Categories go in before the
    // products that name them, and each main before its subcategories.
    Catalogue()
    {
        database = std::make_shared<AppDatabase>(dir.filePath(u"bench.db"_s));
        services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables())});
        repository = services->container().read(services->receipts.catalogRepositoryProvider);
        for (int i = 0; i < kCategories; ++i) {
            ProductCategory c;
            c.id = u"cat-"_s + QString::number(i);
            c.nameEn = u"Category "_s + QString::number(i);
            c.nameAr = u"فئة "_s + QString::number(i);
            c.color = 0xFF3B82F6;
            // Multiples of 5 are mains; the others point back to the nearest one below: cat-7 gets
            // cat-5 (7 - 7 % 5).
            if (i % 5 != 0)
                c.parentId = u"cat-"_s + QString::number(i - i % 5);
            test::runTask(repository->saveCategory(c));
        }
        for (int i = 0; i < kProducts; ++i) {
            Product p;
            p.id = u"product-"_s + QString::number(i);
            p.itemCode = u"EG-100200300-"_s + QString::number(i);
            p.nameEn = u"Product "_s + QString::number(i);
            p.nameAr = u"منتج "_s + QString::number(i);
            p.unitType = u"EA"_s;
            // Unscaled 1000 to 5999 with two decimals, so prices run from 10.00 to 59.99.
            p.unitPrice = Decimal::fromUnscaled(1000 + i, 2);
            p.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
            // Each category, main or sub, gets 50 products.
            p.categoryId = u"cat-"_s + QString::number(i % kCategories);
            p.onTill = true;
            products.append(p);
        }
        // One save for the whole list, which also stays in memory as the starting point for the
        // change benchmarks.
        test::runTask(repository->saveProducts(products));
    }
    // Lets go of the repository and services before its own database pointer, then runs events
    // until the last owner has released it, for at most 10 seconds. This happens in the destructor
    // body, while the temporary directory still exists.
    ~Catalogue()
    {
        repository.reset();
        services.reset();
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        QDeadlineTimer deadline(10000);
        while (!held.expired() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    Catalogue(const Catalogue &) = delete;
    Catalogue &operator=(const Catalogue &) = delete;

    // Declared first and so destroyed last: the directory is removed only after the members that
    // use the file in it.
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    std::shared_ptr<CatalogRepository> repository;
    QList<Product> products;
};

void BM_SearchKeystroke_Page(benchmark::State &state)
{
    Catalogue catalogue;
    ProductsPage page(*catalogue.services);
    page.resize(1200, 800);
    page.show();
    QDeadlineTimer deadline(20000);
    // Timing starts once the page lists all products, or after 20 seconds at the latest, so the
    // initial load is not counted as a keystroke.
    while (page.shown().size() != kProducts && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Two steps narrow the search and two widen it again. No query equals the one before it, even
    // where the cycle wraps from "product 12" to "product 1".
    const QStringList queries{u"product 1"_s, u"product 12"_s, u"product 123"_s, u"product 12"_s};
    int typed = 0;
    for (auto _ : state) {
        page.setSearch(queries[typed++ % queries.size()]);
        // Events the new search has queued are handled inside the measured time.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SearchKeystroke_Page)->Unit(benchmark::kMillisecond);

// Flips the flag instead of clearing it, so a repeated pass still changes every product: true
// becomes false, then true again. It always returns a value, which lets the save benchmark
// dereference the result unchecked.
std::optional<Product> hide(const Product &p)
{
    Product copy = p;
    copy.onTill = !p.onTill;
    return copy;
}

// The ids of all 5,000 products are collected before the loop, so only the routine itself is
// timed.
void BM_ChangeAll_ChangeProducts(benchmark::State &state)
{
    Catalogue catalogue;
    QSet<QString> ids;
    for (const Product &p : catalogue.products)
        ids.insert(p.id);
    for (auto _ : state)
        benchmark::DoNotOptimize(test::runTask(changeProducts(catalogue.repository, ids, &hide)));
}
BENCHMARK(BM_ChangeAll_ChangeProducts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChangeAll_SaveProducts(benchmark::State &state)
{
    Catalogue catalogue;
    QList<Product> changed = catalogue.products;
    for (auto _ : state) {
        // The flip is done with the timer paused, leaving the save alone as the baseline. Because
        // the list keeps its flipped state, each save writes flags that differ from the previous
        // one.
        state.PauseTiming();
        for (Product &p : changed)
            p = *hide(p);
        state.ResumeTiming();
        test::runTask(catalogue.repository->saveProducts(changed));
    }
}
BENCHMARK(BM_ChangeAll_SaveProducts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The labels are the endings of the two BM_ChangeAll benchmarks; both use real time, in line
    // with the wall clock chosen here.
    RatioReporter reporter("ChangeProducts", "SaveProducts",
                           "changing 5,000 products: read, change and save vs. the save alone", RatioReporter::Clock::wall);
    return ravlo::bench::runWidgets(argc, argv, &reporter);
}
