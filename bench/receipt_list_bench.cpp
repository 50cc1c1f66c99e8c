// The list of this device's receipts at 500 receipts: one keystroke in its search (the filter over
// every receipt, the queue banner's counts and the model brought in line); and at 500 and 10,000
// receipts one frame of the list scrolled by a page, its rows painted by the receipt tile. Goal:
// each under 16 ms.
#include "presentation/features/receipt_list/receipt_list_rules.h"
#include "presentation/features/receipt_list/view/local_receipt_list.h"
#include "presentation/features/receipts/view/receipt_tile.h"
#include "presentation/theme/app_theme.h"

#include "widget_bench_main.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>

#include <map>

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed instant, shared by the issue times, the tiles and the banner, so a run does not depend
// on the day it is made.
const DateTime kNow = DateTime::utc(2024, 3, 2, 12, 0, 0);

QList<LocalReceipt> receipts(int count = 500)
{
    // The list of a given count is made at its first call and kept. Later calls return an
    // implicitly shared copy, so calling this inside a timed loop costs next to nothing.
    static std::map<int, QList<LocalReceipt>> lists;
    auto [at, made] = lists.try_emplace(count);
    if (made) {
        QList<LocalReceipt> &l = at->second;
        for (int i = 0; i < count; ++i) {
            LocalReceipt r;
            r.uuid = QString::number(i, 16).rightJustified(64, u'0');
            r.receiptNumber = u"POS-1-"_s + QString::number(100000 + i);
            r.buyerName = i % 3 ? u"أحمد محمود"_s : u"فاطمة علي"_s;
            r.posSerial = u"POS-1"_s;
            r.status = i % 4 ? LocalReceiptStatus::valid : LocalReceiptStatus::pending;
            // Receipt 0 is the newest and each next one is ten minutes older; number 499 lies
            // 4,990 minutes before kNow.
            r.dateTimeIssued = kNow.addSecs(-600LL * i);
            r.totalText = u"114.00"_s;
            r.currency = u"EGP"_s;
            r.paymentMethod = u"C"_s;
            l << r;
        }
    }
    return at->second;
}

void BM_ListKeystroke(benchmark::State &state)
{
    LocalReceiptModel model;
    model.setSource(receipts());
    // A word typed letter by letter, then the beginning of the numbers of receipts 100 to 199,
    // then the emptied field.
    const QString queries[] = {u"ا"_s, u"اح"_s, u"احم"_s, u"احمد"_s, u"POS-1-1001"_s, u""_s};
    int i = 0;
    for (auto _ : state) {
        const QString &query = queries[i++ % std::size(queries)];
        model.setFilter(ReceiptFilter::all, query);
        benchmark::DoNotOptimize(queueBannerText(receipts(), {}, u"POS-1"_s, kNow, appLocalizations(AppLanguage::ar)));
    }
}

void BM_ListScrollFrame(benchmark::State &state)
{
    AppTheme::apply(AppTheme::light(true), nullptr);
    LocalReceiptModel model;
    model.setSource(receipts(int(state.range(0))));
    QListView view;
    // The view does not take ownership of a delegate set on it; the parent given here is what
    // deletes it.
    auto *delegate = new ReceiptTileDelegate(&view);
    delegate->setNow(kNow);
    view.setItemDelegate(delegate);
    // Lets the view measure one row and use its size for the rest, instead of asking the delegate
    // about 10,000 rows.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(420, 800);
    view.show();
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        QScrollBar *bar = view.verticalScrollBar();
        // The remainder brings the position back into range once the product passes the maximum.
        // The lower bound of 1 avoids a division by zero when the whole list fits the view.
        bar->setValue((step++ * view.viewport()->height()) % std::max(1, bar->maximum()));
        // Paints at once into the image, so the frame is timed without waiting for the event loop.
        view.viewport()->render(&frame);
    }
}

} // namespace

BENCHMARK(BM_ListKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListScrollFrame)->Arg(500)->Arg(10'000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return ravlo::bench::runWidgets(argc, argv);
}
