// Per keystroke in the pickers: the text edit, the filter over the whole list, the refill of the
// option list shown under the box and the painting of that list. Each should stay well under 2 ms.
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/receiver_block.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

namespace {

using namespace ravlo;

// Paints the option list that the keystroke left shown, at once, as the screen's next frame would.
int paintPopups()
{
    int painted = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Popup) {
            window->repaint();
            ++painted;
        }
    }
    return painted;
}

// Types one character into the box, or removes the last one, as a key press does, and paints
// the option list; the number of lists painted is added to `painted`.
void key(QWidget *box, int key, qsizetype &painted, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    painted += paintPopups();
}

// A query typed and erased again: two to four keystrokes, with the worst case of a text that
// matches nothing (both passes scan the whole list).
const QStringList queries{QStringLiteral("eg1"), QStringLiteral("زيت"), QStringLiteral("qqq"), QStringLiteral("ab")};

template<typename Field>
void typeQueries(benchmark::State &state, Field &field, QLineEdit *box)
{
    field.show();
    field.activateWindow();
    box->setFocus();
    QApplication::processEvents();
    qsizetype keystrokes = 0;
    qsizetype painted = 0;
    for (auto _ : state) {
        for (const QString &q : queries) {
            for (QChar c : q)
                key(box, Qt::Key_unknown, painted, QString(c));
            for (qsizetype i = 0; i < q.size(); ++i)
                key(box, Qt::Key_Backspace, painted);
            keystrokes += 2 * q.size();
        }
    }
    if (painted == 0)
        state.SkipWithError("no option list was shown to paint");
    state.counters["lists_painted"] = benchmark::Counter(double(painted), benchmark::Counter::kAvgIterations);
    state.counters["seconds_per_keystroke"] =
        benchmark::Counter(double(keystrokes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(keystrokes);
}

void BM_CodePickerKeystroke_10000(benchmark::State &state)
{
    QList<CodeEntry> entries;
    for (int i = 0; i < 10000; ++i)
        entries << CodeEntry(QStringLiteral("EG-%1").arg(i, 8, 10, QLatin1Char('0')),
                             QStringLiteral("Product number %1 of the catalogue").arg(i),
                             QStringLiteral("منتج رقم %1 من زيت الكتالوج").arg(i));
    CodePickerField field(QString(), entries, QStringLiteral("Item code"));
    field.resize(400, 80);
    typeQueries(state, field, field.lineEdit());
}
BENCHMARK(BM_CodePickerKeystroke_10000)->Unit(benchmark::kMillisecond);

void BM_SavedReceiverKeystroke_5000(benchmark::State &state)
{
    QList<SavedReceiver> receivers;
    for (int i = 0; i < 5000; ++i) {
        SavedReceiver r;
        r.id = QString::number(i);
        r.party.name = QStringLiteral("شركة النيل للتجارة %1").arg(i);
        r.party.id = QString::number(100000000 + i);
        r.party.address.regionCity = i % 2 ? QStringLiteral("Giza") : QStringLiteral("المنصورة");
        r.party.address.governate = QStringLiteral("Cairo");
        r.mobileNumber = QStringLiteral("0100%1").arg(i, 7, 10, QLatin1Char('0'));
        if (i % 3)
            r.lastUsedAt = DateTime::utc(2025, 1, 1).addSecs(i * 60);
        receivers << r;
    }
    SavedReceiverField field(QString(), QStringLiteral("Name"), false);
    field.setSavedReceivers(receivers);
    field.resize(400, 80);
    typeQueries(state, field, field.lineEdit());
}
BENCHMARK(BM_SavedReceiverKeystroke_5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ravlo::bench::runWidgets(argc, argv);
}
