// The code sheet of 5,000 rows: one scrolled frame and one keystroke in a cell (every open row
// judged, the grid repainted), each goal under 16 ms, with CodeSheet::check of the same rows beside
// them; and "My codes" of 10,000 requests, one scrolled frame under 16 ms.
#include "data/local/database/app_database.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/item_codes/view/code_sheet_page.h"
#include "presentation/features/item_codes/view/codes_page.h"
#include "widget_bench_main.h"
#include "shipped_code_tables.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

constexpr int kRows = 5'000;
constexpr int kRequests = 10'000;

// Leaves gaps for the sheet to judge: rows 0, 7, 14 and so on have no Arabic name, rows 0, 5, 10
// and so on no parent code, and every 35th row lacks both.
QList<CodeSheetRow> sheetRows()
{
    QList<CodeSheetRow> rows;
    for (int i = 0; i < kRows; ++i) {
        CodeSheetRow row;
        row.key = u"k"_s + QString::number(i);
        row.itemCode = u"EG-100200300-C"_s + QString::number(i);
        row.nameEn = u"Item "_s + QString::number(i);
        row.nameAr = i % 7 ? u"صنف"_s : QString();
        row.parentCode = i % 5 ? u"10000043"_s : QString();
        rows.append(row);
    }
    return rows;
}

// The rules here equal those in BM_CodeSheet_check, so the bare check and the page judge the same
// rows by the same rules.
CodeSheetPage::Options options()
{
    CodeSheetPage::Options o;
    o.title = u"Import item codes"_s;
    o.intro = u"Fill in what is missing."_s;
    o.rows = sheetRows();
    o.rules = CodeSheet{u"100200300"_s, {}};
    o.products = true;
    return o;
}

// Member order matters: the database file lies in the folder and the services take the database,
// so they are destroyed in the reverse order, the folder last.
struct Services
{
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(dir.filePath(u"bench.db"_s));
    AppServices services{AppOverrides{.database = database,
                                      .codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables())}};
};

void BM_CodeSheet_check(benchmark::State &state)
{
    const QList<CodeSheetRow> rows = sheetRows();
    const CodeSheet rules{u"100200300"_s, {}};
    for (auto _ : state)
        benchmark::DoNotOptimize(rules.check(rows));
}
BENCHMARK(BM_CodeSheet_check)->Unit(benchmark::kMillisecond);

void BM_CodeSheet_scrollFrame(benchmark::State &state)
{
    Services s;
    CodeSheetPage page(s.services, options());
    page.resize(1400, 800);
    page.show();
    // Handles the events that showing the page has queued, so that they do not fall into the first
    // timed frame.
    QApplication::processEvents();
    QScrollBar *bar = page.verticalBar();
    for (auto _ : state) {
        // Jumps back to the top when the next step would pass the end; otherwise the bar would
        // stick at its maximum and the frames would no longer scroll. With a maximum of 1,000, 792
        // goes to 924 and then to 0.
        bar->setValue(bar->value() + 132 > bar->maximum() ? 0 : bar->value() + 132);
        // repaint() paints before it returns, whereas update() would only queue the painting
        // outside the measured work.
        page.repaint();
    }
}
BENCHMARK(BM_CodeSheet_scrollFrame)->Unit(benchmark::kMillisecond);

void BM_CodeSheet_keystroke(benchmark::State &state)
{
    Services s;
    CodeSheetPage page(s.services, options());
    page.resize(1400, 800);
    page.show();
    QApplication::processEvents();
    SheetCell *cell = page.cell(u"k0"_s, CodeSheetColumn::nameEn);
    if (!cell) {
        state.SkipWithError("no cell");
        return;
    }
    cell->setFocus();
    int i = 0;
    for (auto _ : state) {
        // Typing and erasing take turns, so the text does not grow with the number of passes.
        const bool erase = i++ % 2;
        QKeyEvent press(QEvent::KeyPress, erase ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier, erase ? QString() : u"a"_s);
        // sendEvent returns after the cell has handled the key, so the repaint below already shows
        // its effect.
        QApplication::sendEvent(cell, &press);
        page.repaint();
    }
}
BENCHMARK(BM_CodeSheet_keystroke)->Unit(benchmark::kMillisecond);

void BM_MyCodes_scrollFrame(benchmark::State &state)
{
    QList<EgsCodeRequest> requests;
    for (int i = 0; i < kRequests; ++i) {
        EgsCodeRequest r;
        r.itemCode = u"EG-100200300-C"_s + QString::number(i);
        r.codeName = u"Item "_s + QString::number(i);
        r.parentItemCode = u"10000043"_s;
        r.status = CodeRequestStatus(i % 4);
        requests.append(r);
    }
    QListView view;
    CodeRequestsModel model;
    // The view is the delegate's parent, yet both are on the stack. Declared after the view, the
    // delegate is destroyed first and leaves its parent; the other way round the view would delete
    // it.
    CodeRequestDelegate delegate(model, &view);
    // Lets the view take one row's size for all of them instead of measuring 10,000.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    model.setRequests(requests);
    view.resize(1000, 760);
    view.show();
    QApplication::processEvents();
    QScrollBar *bar = view.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + 120 > bar->maximum() ? 0 : bar->value() + 120);
        // An item view draws its rows on the viewport, so that is the widget to repaint.
        view.viewport()->repaint();
    }
}
BENCHMARK(BM_MyCodes_scrollFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ravlo::bench::runWidgets(argc, argv);
}
