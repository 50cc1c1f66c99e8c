// The import preview of a 10,000-record invoice file: its first paint (the page made, laid out and
// drawn once) beside InvoiceCsv::read of the same file in the same run (goal: at most half its
// time), and one scrolled frame of the list (goal: under 16 ms).
#include "core/csv/csv.h"
#include "domain/transfer/invoice_csv.h"
#include "presentation/features/csv_import/view/import_preview_page.h"
#include "presentation/theme/app_theme.h"
#include "widget_bench_main.h"
#include "ratio_reporter.h"
#include "shipped_code_tables.h"
#include "smoke_scale.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kRecords = ravlo::bench::smokeSize(10'000, 200);

// Parsed on the first call and kept for the whole run, so the read benchmark and the page
// benchmarks work from the same records.
const ravlo::CsvTable &invoiceFile()
{
    static const ravlo::CsvTable table = [] {
        QString text = u"internal_id,document_version,date_issued,receiver_type,receiver_name,description,item_code,"
                       "quantity,unit_price,tax1_type,tax1_subtype,tax1_rate\n"_s;
        // Each record has its own id, while the buyer names repeat after 97. Records 0, 13, 26 and
        // so on get the quantity "x", which is not a number: 770 of 10,000, so the reader also
        // meets bad values.
        for (int i = 0; i < kRecords; ++i)
            text += u"INV-%1,0.9,2026-09-23 10:00,P,Buyer %2,Widget,EG-100200300-1,%3,100,T1,V009,14\n"_s.arg(i).arg(i % 97).arg(
                i % 13 ? u"1"_s : u"x"_s);
        return ravlo::Csv::parse(text);
    }();
    return table;
}

// Read once and shared by the page benchmarks. The clock is set to noon UTC on the date the
// records carry, so the result does not depend on the day of the run.
const ravlo::InvoiceCsvImport &readOnce()
{
    static const ravlo::InvoiceCsvImport read = [] {
        ravlo::ManualClock clock(ravlo::DateTime::utc(2026, 9, 23, 12, 0, 0));
        return ravlo::InvoiceCsv::read(invoiceFile(), {.codeTables = ravlo::bench::shippedCodeTables()}, clock);
    }();
    return read;
}

// Makes one list item per invoice read, carrying its source line, problems and duplicate mark
// along with its id and receiver.
ravlo::ImportPreviewContent content()
{
    ravlo::ImportPreviewContent c;
    c.title = u"Import invoices"_s;
    c.fileName = u"invoices.csv"_s;
    c.fileProblems = readOnce().problems;
    c.columns = {};
    c.note = u"Invoices are saved as drafts."_s;
    c.confirmLabel = u"Import"_s;
    for (const ravlo::ImportedInvoice &invoice : readOnce().invoices)
        c.items.append({ravlo::PreviewItem{invoice.draft.internalId, invoice.draft.receiver.name, invoice.line,
                                           invoice.problems, invoice.duplicate}});
    return c;
}

void BM_Preview_read(benchmark::State &state)
{
    ravlo::ManualClock clock(ravlo::DateTime::utc(2026, 9, 23, 12, 0, 0));
    // The defaults, with their code tables, are prepared before the loop, so a pass does not pay
    // for them.
    const ravlo::InvoiceCsvDefaults defaults{.codeTables = ravlo::bench::shippedCodeTables()};
    for (auto _ : state)
        benchmark::DoNotOptimize(ravlo::InvoiceCsv::read(invoiceFile(), defaults, clock));
}
BENCHMARK(BM_Preview_read)->Unit(benchmark::kMillisecond);

void BM_Preview_page(benchmark::State &state)
{
    // Taken before the loop, so neither the reading nor the building of the items counts towards
    // the first paint.
    const ravlo::ImportPreviewContent shown = content();
    for (auto _ : state) {
        // A new page for each pass, since only a new one has a first paint. It is local to the
        // loop body, so its destruction is timed as well.
        ravlo::ImportPreviewPage page([shown](const ravlo::AppLocalizations &) { return shown; });
        page.resize(1100, 760);
        page.show();
        QApplication::processEvents();
        // A repaint draws before it returns, whereas an update would only queue the drawing and
        // could leave it outside the pass.
        page.cards()->viewport()->repaint();
    }
}
BENCHMARK(BM_Preview_page)->Unit(benchmark::kMillisecond);

void BM_PreviewScroll_frame(benchmark::State &state)
{
    const ravlo::ImportPreviewContent shown = content();
    ravlo::ImportPreviewPage page([shown](const ravlo::AppLocalizations &) { return shown; });
    page.resize(1100, 760);
    page.show();
    // Lets the pending show and layout events run before timing starts, so that the passes measure
    // scrolling and not the page's set-up.
    QApplication::processEvents();
    QScrollBar *bar = page.cards()->verticalScrollBar();
    for (auto _ : state) {
        // Moves on by 120 and returns to the top when the next step would pass the end: with a
        // maximum of 1,000 it goes 0, 120, up to 960, then 0. Without the return, the bar would
        // stop at its maximum and later passes would repaint an unmoved list.
        bar->setValue(bar->value() + 120 > bar->maximum() ? 0 : bar->value() + 120);
        page.cards()->viewport()->repaint();
    }
}
BENCHMARK(BM_PreviewScroll_frame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The two names are the endings of BM_Preview_page and BM_Preview_read; the scroll benchmark
    // ends in neither and has its own goal per frame.
    RatioReporter reporter("page", "read", "First paint / InvoiceCsv::read of the same file (goal: at most 0.5)");
    return ravlo::bench::runWidgets(argc, argv, &reporter);
}
