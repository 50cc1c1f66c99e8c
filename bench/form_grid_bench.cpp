// FormGridLayout runs on every frame of a resize: placing 40 fields should stay far below 1 ms.
#include "presentation/layout/form_grid_layout.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

void BM_FormGridLayout_place40(benchmark::State &state)
{
    QWidget host;
    auto *grid = new ravlo::FormGridLayout(&host);
    for (int i = 0; i < 40; ++i)
        grid->addWidget(new QLineEdit(&host), i % 7 == 0 ? ravlo::FormGridLayout::Span::two : ravlo::FormGridLayout::Span::one);
    int width = 900;
    for (auto _ : state) {
        // A resize step: a new width every pass, placed and applied to the widgets.
        width = width == 1300 ? 900 : width + 1;
        grid->setGeometry(QRect(0, 0, width, grid->heightForWidth(width)));
    }
}
BENCHMARK(BM_FormGridLayout_place40)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return ravlo::bench::runWidgets(argc, argv);
}
