// The product import page over a 10,000-product file: a keystroke in the shared code field costs the
// UI thread (goal: under 16 ms; the read runs on a worker), and the re-read shown on the page
// beside ProductCsv::read alone of the same file and choices (goal: at most 1.2).
#include "core/csv/csv.h"
#include "domain/transfer/product_transfer.h"
#include "presentation/features/csv_import/view/import_preview_page.h"
#include "presentation/features/csv_import/view/product_import_page.h"
#include "presentation/widgets/code_picker_field.h"
#include "widget_bench_main.h"
#include "ratio_reporter.h"
#include "shipped_code_tables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kProducts = 10'000;

// Built on the first call and shared from then on, so the benchmarks here read with the same code
// tables and the same own number.
std::shared_ptr<ravlo::ProductImportStart> start()
{
    static const auto made = [] {
        auto s = std::make_shared<ravlo::ProductImportStart>(ravlo::bench::shippedCodeTables());
        s->ownRin = u"100200300"_s;
        return s;
    }();
    return made;
}

// Parsed once into a static table; later calls return a reference to it, so the text is not built
// or parsed again per read.
const ravlo::CsvTable &productFile()
{
    static const ravlo::CsvTable table = [] {
        QString text = u"item_code,internal_code,name,name_ar,category,price\n"_s;
        // Both code columns stay empty, so each row depends on the choice for missing codes. The
        // first arg fills both %1 markers, the next two fill %2 and %3: row 57 gets Group 17 (57 %
        // 40) and price 17 (10 + 57 % 50).
        for (int i = 0; i < kProducts; ++i)
            text += u",,Product %1,منتج %1,Group %2,%3\n"_s.arg(i).arg(i % 40).arg(10 + i % 50);
        return ravlo::Csv::parse(text);
    }();
    return table;
}

// Choices that give one code to the rows that have none.
ravlo::ProductCodeChoices shared(const QString &code)
{
    ravlo::ProductCodeChoices choices;
    choices.missing = ravlo::MissingCodes::shared;
    choices.shared = code;
    return choices;
}

void BM_Reread_read(benchmark::State &state)
{
    int i = 0;
    // The counter puts a new code into each read, so the choices are never the same twice within
    // one run.
    for (auto _ : state)
        benchmark::DoNotOptimize(start()->read(productFile(), shared(u"EG-100200300-%1"_s.arg(++i))));
}
BENCHMARK(BM_Reread_read)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Page
{
    // Runs one read synchronously and hands its result to the page, which therefore opens already
    // filled. Benchmarks construct this before their timed loop, so neither that read nor the
    // first show is measured.
    Page()
    {
        const auto s = start();
        const ravlo::CsvTable table = productFile();
        // The start and the table are captured by value, so the function stays valid wherever the
        // page runs it.
        read = [s, table](const ravlo::ProductCodeChoices &c) { return s->read(table, c); };
        page = std::make_unique<ravlo::ProductImportPage>(u"products.csv"_s,
                                                          [](const ravlo::AppLocalizations &) { return u"Note"_s; }, read,
                                                          read(shared(u"EG-100200300-1"_s)), s->ownRin,
                                                          QList<ravlo::ProductCategory>{}, QList<ravlo::CodeEntry>{});
        page->resize(1100, 760);
        page->show();
        QApplication::processEvents();
    }
    ravlo::ProductReadFunction read;
    std::unique_ptr<ravlo::ProductImportPage> page;
};

void BM_Reread_page(benchmark::State &state)
{
    Page p;
    int i = 0;
    for (auto _ : state) {
        p.page->choose(shared(u"EG-100200300-%1"_s.arg(++i)));
        // Keeps the event loop turning until the page reports its read finished, so the iteration
        // covers the whole re-read and not just its start.
        while (p.page->reading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // repaint() paints at once where update() would only queue it, so drawing the cards counts
        // in this iteration.
        p.page->preview()->cards()->viewport()->repaint();
    }
}
// Wall time, because the read runs on a worker and the main thread's CPU time would miss it.
BENCHMARK(BM_Reread_page)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SharedCodeKeystroke_ui(benchmark::State &state)
{
    Page p;
    QLineEdit *edit = p.page->panel()->sharedField()->lineEdit();
    edit->setFocus();
    for (auto _ : state) {
        // One key typed: the UI thread's part only; the read it starts runs on a worker.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, u"7"_s);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, u"7"_s);
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
        // The wait for the worker's read stays out of the measured time.
        state.PauseTiming();
        while (p.page->reading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Each key adds a character, so the text is cut back to its 13-character prefix once it
        // passes 30; 18 more keys then bring it to 31 and the next reset.
        if (edit->text().size() > 30)
            edit->setText(u"EG-100200300-"_s);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SharedCodeKeystroke_ui)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The two labels are the endings of BM_Reread_page and BM_Reread_read; the wall clock matches
    // their UseRealTime.
    RatioReporter reporter("page", "read", "Re-read shown / ProductCsv::read alone (goal: at most 1.2)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWidgets(argc, argv, &reporter);
}
