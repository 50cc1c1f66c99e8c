// One character typed into a line's description in the invoice editor's lines section, on drafts
// of 300 and 1,000 lines of two or three taxes: from the key event to the updated widgets (the
// controller's recalculation and validation, then every row brought up to date in place). Goals:
// 16 ms at 300 lines, 33 ms at 1,000. The baseline is the controller alone with the same edit;
// the stage rules are timed on their own by the editor's benchmark.
#include "l10n/app_localizations.h"
#include "presentation/features/invoice_editor/view/line_editor.h"
#include "presentation/features/invoice_editor/view/line_table.h"
#include "presentation/features/invoice_editor/view/lines_section.h"
#include "presentation/widgets/synced_text_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>

#include "open_invoice_editor.h"
#include "widget_bench_main.h"
#include "ratio_reporter.h"
#include "smoke_scale.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using ravlo::bench::OpenEditor;
using namespace Qt::Literals::StringLiterals;

namespace {

QString middleLine(int lines) { return u"L"_s + QString::number(lines / 2); }

// The section over the editor in a scrolling page as the screen holds it, wide enough for the
// table, with the middle line's row open.
struct ShownLines
{
    explicit ShownLines(OpenEditor &editor) : editor(editor)
    {
        page.setWidgetResizable(true);
        page.setWidget(section);
        const auto &entry = editor.services->editors.invoiceEditorProvider(editor.controller->args());
        watch = editor.services->container().listen<AsyncValue<EditorState>>(entry, [this](const AsyncValue<EditorState> &v) {
            if (v.value)
                section->setScope(scopeOf(*v.value));
        });
        page.resize(900, 800);
        page.show();
        section->setScope(scopeOf(*editor.controller->current()));
        // The section picks the table a turn after it learns its width.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    EditorScope scopeOf(const EditorState &s)
    {
        return EditorScope{appLocalizations(AppLanguage::ar), *editor.services, editor.controller->args(), s};
    }

    QLineEdit *open(const QString &lineId)
    {
        section->table()->row(lineId)->header()->click();
        QApplication::processEvents();
        QLineEdit *edit = section->table()->row(lineId)->editor()->description()->lineEdit();
        page.ensureWidgetVisible(edit);
        QApplication::processEvents();
        edit->setFocus();
        edit->end(false);
        return edit;
    }

    OpenEditor &editor;
    QScrollArea page;
    LinesSection *section = new LinesSection;
    Subscription watch;
};

void typeInto(QLineEdit *edit, int typed)
{
    const QChar key = QChar(u'a' + typed % 26);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + typed % 26, Qt::NoModifier, QString(key));
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + typed % 26, Qt::NoModifier, QString(key));
    QCoreApplication::sendEvent(edit, &release);
    QApplication::processEvents();
}

void widgets(benchmark::State &state, int lines)
{
    OpenEditor editor(lines);
    ShownLines shown(editor);
    const QString id = middleLine(lines);
    QLineEdit *edit = shown.open(id);
    const QList<LineRow *> rows = shown.section->table()->rows();
    int typed = 0;
    for (auto _ : state)
        typeInto(edit, typed++);
    if (shown.section->table()->rows() != rows)
        state.SkipWithError("a row was re-created");
    if (!editor.controller->current()->draft.lines.at(lines / 2).description.endsWith(edit->text().right(3)))
        state.SkipWithError("the typing did not reach the draft");
}

void controller(benchmark::State &state, int lines)
{
    OpenEditor editor(lines);
    const QString id = middleLine(lines);
    const QString path = u"lines."_s + id + u".description"_s;
    int typed = 0;
    for (auto _ : state) {
        const QChar key = QChar(u'a' + typed++ % 26);
        editor.controller->editLine(id, [key](LineDraft l) {
            l.description.append(key);
            return l;
        }, path);
    }
}

// The names keep the sizes of a normal run; a smoke pass types into smaller drafts.
const int kLines300 = bench::smokeSize(300, 20);
const int kLines1000 = bench::smokeSize(1000, 50);

void BM_Keystroke300_widgets(benchmark::State &state) { widgets(state, kLines300); }
void BM_Keystroke300_controller(benchmark::State &state) { controller(state, kLines300); }
void BM_Keystroke1000_widgets(benchmark::State &state) { widgets(state, kLines1000); }
void BM_Keystroke1000_controller(benchmark::State &state) { controller(state, kLines1000); }
BENCHMARK(BM_Keystroke300_widgets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke300_controller)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke1000_widgets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke1000_controller)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter("widgets", "controller", "keystroke into a line's description: whole section vs. controller alone");
    return ravlo::bench::runWidgets(argc, argv, &reporter);
}
