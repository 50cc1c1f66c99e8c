// The invoice editor's controller per keystroke: one character typed into a line's description
// on a draft of 300 or 1,000 lines of two or three taxes, from the edit to the published state
// (the whole draft recalculated and revalidated). The stage rules of the simple layout are timed
// on their own over the same drafts with every issue shown. The screen adds its widget updates
// on top; the goals for the whole keystroke are 16 ms at 300 lines and 33 ms at 1,000.
#include "data/local/database/app_database.h"
#include "l10n/app_localizations.h"
#include "presentation/app/container/await_value.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/invoice_stages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include "qt_bench_main.h"
#include "open_invoice_editor.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using ravlo::bench::OpenEditor;
using namespace Qt::Literals::StringLiterals;

namespace {

void BM_EditorKeystroke(benchmark::State &state)
{
    OpenEditor editor(static_cast<int>(state.range(0)));
    const QString lineId = u"L"_s + QString::number(state.range(0) / 2);
    const QString path = u"lines."_s + lineId + u".description"_s;
    int typed = 0;
    for (auto _ : state) {
        const QChar key = QChar(u'a' + typed++ % 26);
        editor.controller->editLine(lineId, [key](LineDraft l) {
            l.description.append(key);
            return l;
        }, path);
    }
    benchmark::DoNotOptimize(editor.controller->current());
}
BENCHMARK(BM_EditorKeystroke)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_InvoiceStagesBuild(benchmark::State &state)
{
    OpenEditor editor(static_cast<int>(state.range(0)));
    editor.controller->validateAll();
    EditorScope scope{appLocalizations(AppLanguage::ar), *editor.services, editor.controller->args(),
                      *editor.controller->current()};
    for (auto _ : state)
        benchmark::DoNotOptimize(InvoiceStages::build(scope, {}, Decimal(25000)));
}
BENCHMARK(BM_InvoiceStagesBuild)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithQt(argc, argv);
}
