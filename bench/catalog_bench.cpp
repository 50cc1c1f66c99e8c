// Saving a catalogue of 5,000 products with change capture on, beside the same upserts through the
// raw SQLite C API in the same run. Both sides encode each product's taxes and variants as JSON
// while timed; the raw side binds its other texts encoded beforehand, so the difference holds the
// repository's own work per row and the trip to the database worker. Goal: within 1.3x.
#include "core/config/eta_environment.h"
#include "data/local/database/app_database.h"
#include "data/repositories/catalog_repository_impl.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include "support/run_task.h"
#include "qt_bench_main.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both benchmarks multiply their iterations by this count, so the reported rate is products a
// second and not passes a second.
constexpr int kProducts = 5'000;

// A free coroutine keeps its arguments in its own frame; a capturing lambda coroutine would read
// its captures from a closure that is gone once the call expression ends.
using ravlo::test::runTask;

// Both benchmarks save this same list. The ids differ from one product to the next, so in an empty
// table no product lands on the row of another.
QList<ravlo::Product> catalogue()
{
    QList<ravlo::Product> products;
    for (int i = 0; i < kProducts; ++i) {
        ravlo::Product p;
        p.id = u"product-"_s + QString::number(i);
        p.itemCode = u"EG-100000-"_s + QString::number(i);
        p.nameEn = u"Product "_s + QString::number(i);
        p.nameAr = u"منتج "_s + QString::number(i);
        p.unitType = u"EA"_s;
        // The unscaled number counts hundredths: product 0 costs 10.00 and product 4,999 costs
        // 59.99.
        p.unitPrice = ravlo::Decimal::fromUnscaled(1000 + i, 2);
        p.taxes = {ravlo::TaxDraft{u"T1"_s, u"V009"_s, ravlo::Decimal::fromString("14"), std::nullopt}};
        p.variants = {ravlo::ProductVariant{u"s"_s, u"Small"_s, u"صغير"_s, std::nullopt},
                      ravlo::ProductVariant{u"l"_s, u"Large"_s, u"كبير"_s, ravlo::Decimal::fromUnscaled(2000 + i, 2)}};
        p.defaultVariant = u"s"_s;
        p.onTill = true;
        products.append(p);
    }
    return products;
}

// A new version-10 file with capture switched on.
std::unique_ptr<ravlo::AppDatabase> freshDatabase(const QTemporaryDir &dir, int run)
{
    // The run number gives each pass a file of its own, so no pass meets the rows of the one
    // before. The files stay in the folder until the caller's QTemporaryDir goes.
    auto db = std::make_unique<ravlo::AppDatabase>(QDir(dir.path()).filePath(u"catalog-%1.sqlite"_s.arg(run)));
    runTask(db->execute(u"INSERT INTO sync_control (id, capture) VALUES (1, 1)"_s));
    return db;
}

// Times saveProducts alone: making the file and the repository happens while the clock is stopped,
// and so does closing the database.
void SaveProducts_Repository(benchmark::State &state)
{
    QTemporaryDir dir;
    const QList<ravlo::Product> products = catalogue();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = freshDatabase(dir, run++);
        ravlo::CatalogRepositoryImpl repo(*db, ravlo::EtaEnvironment::production());
        state.ResumeTiming();
        runTask(repo.saveProducts(products));
        state.PauseTiming();
        // Closed by hand while the clock is stopped. Left to the end of the loop body, the
        // database would be destroyed after ResumeTiming and its closing would count.
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kProducts);
}
// Real time, because the SQL runs on the database worker and the CPU time of the calling thread
// would leave that work out.
BENCHMARK(SaveProducts_Repository)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bytes are bound with SQLITE_STATIC, so SQLite reads them in place and a row must outlive the
// step that uses it. The pointer leads into the list of products, which must stay unchanged for as
// long as the rows are in use.
struct RawRow
{
    QByteArray id, itemCode, nameEn, nameAr, price;
    const ravlo::Product *product;
};

// The generic JSON values that the entities themselves write.
template<typename T>
std::string jsonArray(const QList<T> &items)
{
    // Started as an array, so that an empty list is written as [] and not as null.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const T &item : items)
        array.push_back(item.toJson());
    return array.dump();
}

// Runs the repository's upsert statement by hand over the same products. Opening, preparing,
// committing and closing lie inside the timed part.
void SaveProducts_RawSqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QList<ravlo::Product> products = catalogue();
    QList<RawRow> rows;
    for (const ravlo::Product &p : products) {
        rows.append({p.id.toUtf8(), p.itemCode.toUtf8(), p.nameEn.toUtf8(), p.nameAr.toUtf8(),
                     p.unitPrice->toString().toUtf8(), &p});
    }
    const char now[] = "2024-03-01T08:00:00.000Z";
    // The repository's own statement.
    const QByteArray upsertSql = ravlo::CatalogRepositoryImpl::upsertProductSql.toUtf8();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The database object lives only inside this lambda: it creates the file with its tables,
        // and is closed again before the raw connection opens it by path.
        const QByteArray file = [&] {
            auto db = freshDatabase(dir, run++);
            return db->filePath().toUtf8();
        }();
        state.ResumeTiming();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // One transaction for the 5,000 rows; without it SQLite would commit after each upsert.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *upsert = nullptr;
        sqlite3_prepare_v2(db, upsertSql.constData(), -1, &upsert, nullptr);
        for (const RawRow &r : rows) {
            // Both strings are bound without a copy, so they have to live until the step below has
            // run.
            const std::string taxes = jsonArray(r.product->taxes);
            const std::string variants = jsonArray(r.product->variants);
            // The numbers follow the order of the parameters in upsertProductSql; a change to that
            // statement must be repeated here. Lengths are in bytes, not characters.
            sqlite3_bind_text(upsert, 1, r.id.constData(), int(r.id.size()), SQLITE_STATIC);
            sqlite3_bind_text(upsert, 2, "production", -1, SQLITE_STATIC);
            sqlite3_bind_text(upsert, 3, r.itemCode.constData(), int(r.itemCode.size()), SQLITE_STATIC);
            sqlite3_bind_text(upsert, 4, "EGS", -1, SQLITE_STATIC);
            sqlite3_bind_text(upsert, 5, "", -1, SQLITE_STATIC);
            sqlite3_bind_text(upsert, 6, r.nameEn.constData(), int(r.nameEn.size()), SQLITE_STATIC);
            sqlite3_bind_text(upsert, 7, r.nameAr.constData(), int(r.nameAr.size()), SQLITE_STATIC);
            sqlite3_bind_text(upsert, 8, "EA", -1, SQLITE_STATIC);
            sqlite3_bind_text(upsert, 9, r.price.constData(), int(r.price.size()), SQLITE_STATIC);
            sqlite3_bind_text(upsert, 10, taxes.data(), int(taxes.size()), SQLITE_STATIC);
            sqlite3_bind_null(upsert, 11);
            sqlite3_bind_int(upsert, 12, 1);
            sqlite3_bind_text(upsert, 13, variants.data(), int(variants.size()), SQLITE_STATIC);
            sqlite3_bind_text(upsert, 14, "s", -1, SQLITE_STATIC);
            sqlite3_bind_text(upsert, 15, now, -1, SQLITE_STATIC);
            sqlite3_bind_text(upsert, 16, now, -1, SQLITE_STATIC);
            if (sqlite3_step(upsert) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(db));
            // A statement that has been stepped refuses new bindings until it is reset.
            sqlite3_reset(upsert);
        }
        // Finalized before the close, since sqlite3_close refuses a connection that still has open
        // statements.
        sqlite3_finalize(upsert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kProducts);
}
BENCHMARK(SaveProducts_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The first two texts are the endings of the benchmark names above, so renaming a benchmark
    // means changing them too. The wall clock matches UseRealTime.
    RatioReporter reporter("Repository", "RawSqlite", "saveProducts / raw SQLite upserts (goal: within 1.3x)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWithQt(argc, argv, &reporter, ravlo::bench::Storage::diskAndMemory);
}
