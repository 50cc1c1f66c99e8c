// One frame of a window resize over a six-stage form of 20 fields a page, crossing the 1348 px
// bound of the list-and-aside layout every frame: the pages move, none is re-created. A frame
// must stay under 16 ms; the baseline is the same resize within one layout.
#include "presentation/widgets/staged_form.h"
#include "presentation/widgets/staged_form_page.h"
#include "widget_bench_main.h"
#include "ratio_reporter.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using ravlo::FormStage;

struct Form
{
    ravlo::StagedFormController controller;
    std::unique_ptr<ravlo::StagedForm> form;
    QList<ravlo::StagePage *> pages;

    Form()
    {
        form = std::make_unique<ravlo::StagedForm>(&controller, ravlo::StagedForm::FooterBuilder{}, new QWidget);
        QList<FormStage> stages;
        for (int s = 0; s < 6; ++s) {
            FormStage stage;
            stage.id = QStringLiteral("stage%1").arg(s);
            stage.title = QStringLiteral("Stage %1").arg(s);
            stage.optional = s % 2 ? ravlo::StageOptional::some : ravlo::StageOptional::none;
            stage.builder = [] {
                auto *page = new QWidget;
                auto *layout = new QVBoxLayout(page);
                for (int i = 0; i < 20; ++i)
                    layout->addWidget(new QLineEdit(QStringLiteral("value %1").arg(i)));
                return page;
            };
            stages.append(stage);
        }
        form->setStages(stages);
        form->resize(1347, 800);
        form->show();
        QApplication::processEvents();
        for (const FormStage &stage : std::as_const(stages))
            pages.append(form->page(stage.id));
    }

    bool samePages() const
    {
        for (int s = 0; s < pages.size(); ++s) {
            if (form->page(QStringLiteral("stage%1").arg(s)) != pages.at(s))
                return false;
        }
        return true;
    }

    // One frame: the new width laid out and painted.
    void frame(int width)
    {
        form->resize(width, 800);
        QApplication::processEvents();
        form->repaint();
    }
};

void run(benchmark::State &state, int from, int to)
{
    Form f;
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        f.frame(wide ? to : from);
    }
    if (!f.samePages())
        state.SkipWithError("a page was re-created");
    state.counters["layout_changes"] = (from < 1348) != (to < 1348) ? 1 : 0;
}

void BM_StagedFormResize_crossing(benchmark::State &state) { run(state, 1347, 1348); }
void BM_StagedFormResize_within(benchmark::State &state) { run(state, 1349, 1350); }
BENCHMARK(BM_StagedFormResize_crossing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StagedFormResize_within)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter("crossing", "within", "staged form resize frame, changing layout vs. within one layout");
    return ravlo::bench::runWidgets(argc, argv, &reporter);
}
