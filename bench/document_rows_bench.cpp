// The documents list at 5,000 and 20,000 loaded rows: one frame of the list scrolled by a page,
// its rows painted by the row delegate, in the table form of a 1000 px pane (every cell shown) and
// in the two-line form of a 400 px pane, in Arabic. Goal: a frame under 16 ms.
#include "presentation/app/window/main_window.h"
#include "presentation/features/documents/document_rows_rules.h"
#include "presentation/features/documents/view/document_rows.h"
#include "presentation/theme/app_theme.h"

#include "widget_bench_main.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>

#include <map>

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kOwnRin = u"100200300"_s;
const DateTime kNow = DateTime::utc(2024, 6, 30, 12, 0, 0);

// Summaries as the authority lists them: sent and received, every status and type.
DocumentsState loaded(int count)
{
    static std::map<int, DocumentsState> states;
    auto [at, made] = states.try_emplace(count);
    if (made) {
        DocumentsState &s = at->second;
        const DocumentStatus statuses[] = {DocumentStatus::valid, DocumentStatus::valid, DocumentStatus::invalid,
                                           DocumentStatus::submitted, DocumentStatus::cancelled, DocumentStatus::rejected};
        for (int i = 0; i < count; ++i) {
            DocumentSummary d;
            d.uuid = QString(u"D"_s + QString::number(i, 36).toUpper()).rightJustified(26, u'X');
            d.internalId = u"INV-2024-"_s + QString::number(i).rightJustified(6, u'0');
            d.typeName = i % 7 == 0 ? u"c"_s : u"i"_s;
            d.typeVersionName = u"1.0"_s;
            const bool received = i % 4 == 0;
            d.issuerId = received ? QString::number(200300400 + i % 50) : kOwnRin;
            d.issuerName = received ? u"شركة النيل للتجارة والتوريدات رقم "_s + QString::number(i % 50) : u"Seller Co"_s;
            d.receiverId = received ? kOwnRin : QString::number(300400500 + i % 80);
            d.receiverName = received ? u"Seller Co"_s : u"العميل "_s + QString::number(i % 80) + u" Trading LLC"_s;
            d.status = statuses[i % std::size(statuses)];
            d.dateTimeIssued = kNow.addSecs(-std::int64_t(i) * 900);
            d.dateTimeReceived = d.dateTimeIssued->addSecs(60);
            d.total = Decimal::fromUnscaled(1'000'000 + 37 * std::int64_t(i), 2);
            s.items << d;
        }
        s.continuationToken = u"T"_s;
    }
    return at->second;
}

void scrollFrames(benchmark::State &state, int width, bool table)
{
    applyLanguage(AppLanguage::ar);
    AppTheme::apply(AppTheme::light(true), nullptr);
    DocumentRows rows(DocumentRows::Actions{});
    rows.resize(width, 800);
    rows.show();
    const DocumentsState value = loaded(int(state.range(0)));
    const std::optional<QString> rin = rowsRin(kOwnRin, value.items);
    QList<DocumentRowItem> items;
    for (const DocumentSummary &d : value.items)
        items.append({d, rowDirection(d, rin, value.query.direction)});
    rows.setState(AsyncValue<DocumentsState>::data(value), items, table);
    QApplication::processEvents();
    QListView *view = rows.view();
    QScrollBar *bar = view->verticalScrollBar();
    if (bar->maximum() <= 0) {
        state.SkipWithError("the list does not scroll");
        return;
    }
    QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // Pages down the middle of the list, away from the end where a load-more would start.
    const int page = view->viewport()->height();
    const int span = std::max(page, bar->maximum() - 2 * 400);
    int step = 0;
    for (auto _ : state) {
        bar->setValue((++step * page) % span);
        view->viewport()->render(&frame);
    }
    state.counters["rows"] = double(rows.model()->rowCount());
}

void BM_TableScrollFrame(benchmark::State &state)
{
    scrollFrames(state, 1000, true);
}

void BM_TwoLineScrollFrame(benchmark::State &state)
{
    scrollFrames(state, 400, false);
}

} // namespace

BENCHMARK(BM_TableScrollFrame)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoLineScrollFrame)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return ravlo::bench::runWidgets(argc, argv);
}
