// The receipt editor per keystroke: one character typed into a line's description on a receipt of
// 300 lines, from the edit to the published state (the receipt recalculated and revalidated) and
// the header cards brought in line with it, beside the bare calculation and validation of the same
// draft in the same run. The same keystroke with the whole form following the state (its rows
// updated in place), and typed into the line editor's description (its preview of the receipt).
// Goal: each keystroke under 16 ms at 300 lines.
#include "data/local/database/app_database.h"
#include "presentation/app/container/await_value.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/view/receipt_form_body.h"
#include "presentation/features/receipts/view/receipt_item_editor.h"
#include "presentation/features/receipts/view/receipt_more_card.h"
#include "presentation/features/receipts/view/receipt_order_card.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "widget_bench_main.h"
#include "ratio_reporter.h"
#include "shipped_code_tables.h"
#include "smoke_scale.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

// Ids count from L0, which lets the benchmarks name the middle line by half the count (L150 of
// 300). Even indexes carry a second tax, so 300 lines hold 450 taxes.
ReceiptDraft receiptOf(int lines)
{
    ReceiptDraft d;
    d.id = u"bench-receipt"_s;
    d.buyer.name = u"عميل"_s;
    d.orderNameCode = u"Table 4"_s;
    for (int i = 0; i < lines; ++i) {
        ReceiptLineDraft l;
        l.id = u"L"_s + QString::number(i);
        l.description = u"صنف رقم "_s + QString::number(i);
        l.internalCode = u"IC-"_s + QString::number(i);
        l.itemCode = u"EG-100200300-"_s + QString::number(i % 50);
        l.quantity = Decimal::fromUnscaled(1 + i % 7, 0);
        l.unitPrice = Decimal::fromUnscaled(1000123 + 37 * i, 4);
        l.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
        if (i % 2 == 0)
            l.taxes.append(TaxDraft{u"T4"_s, u"W010"_s, Decimal(1), std::nullopt});
        d.lines.append(std::move(l));
    }
    return d;
}

// A receipt editor open on a saved draft of `lines` lines on this device's POS, with the header
// cards following its state as the form does.
struct OpenReceiptEditor
{
    // Fills the database, opens the editor on it, then shows the window, so that a benchmark's
    // loop starts from a loaded editor. With `wholeForm` the form alone follows the state and
    // `cards` stays empty; otherwise `form` stays null.
    explicit OpenReceiptEditor(int lines, bool wholeForm = false)
    {
        database = std::make_shared<AppDatabase>(dir.filePath(u"bench.db"_s));
        services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables())});
        Container &c = services->container();
        PosProfile pos;
        pos.serial = u"POS-1"_s;
        pos.rin = u"100200300"_s;
        pos.companyTradeName = u"Nile Shop"_s;
        pos.branchAddress.governate = u"Giza"_s;
        pos.branchAddress.regionCity = u"Dokki"_s;
        pos.branchAddress.street = u"Nile St."_s;
        pos.branchAddress.buildingNumber = u"12"_s;
        pos.activityCode = u"4620"_s;
        pos.thisDevice = true;
        test::runTask(c.read(services->receipts.posRepositoryProvider)->save(pos, std::nullopt));
        const ReceiptDraft draft = receiptOf(lines);
        test::runTask(c.read(services->receipts.receiptDraftRepositoryProvider)->save(draft, u"EGP"_s, u"0"_s));
        // The editor is given just the mode and the id, so the draft has to be in the database by
        // now.
        args = ReceiptEditorArgs{ReceiptEditorMode::saved, draft.id};
        const auto &entry = services->editors.receiptEditorProvider(args);
        if (wholeForm) {
            form = new ReceiptFormBody(*services, args, &window);
            form->resize(1200, 700);
        } else {
            cards = {new ReceiptOrderCard(*services, args, &window), new ReceiptOrderRow(*services, args, &window),
                     new ReceiptMoreCard(*services, args, false, &window)};
        }
        // Updates without a value are passed over, so the widgets keep the last state they got.
        // The callback holds `this`, which is why the object cannot be copied and the subscription
        // must not outlive it.
        watching = c.listen<AsyncValue<ReceiptEditorState>>(entry, [this](const AsyncValue<ReceiptEditorState> &v) {
            if (!v.value)
                return;
            follow(*v.value);
        });
        // Waits for the first loaded state, since `current()` is dereferenced just below.
        test::runTask(awaitValue(c, entry));
        controller = c.read(entry.holder());
        follow(*controller->current());
        window.resize(900, 700);
        window.show();
        QCoreApplication::processEvents();
    }

    // Lets go of the database's users before the database itself. Once the object's own pointer is
    // dropped, the weak one tells whether someone else still holds it; events are processed until
    // the last holder lets go, or for about 10 seconds, before the fields and with them the folder
    // are destroyed.
    ~OpenReceiptEditor()
    {
        controller.reset();
        watching = Subscription();
        services.reset();
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        QDeadlineTimer deadline(10000);
        while (!held.expired() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    void follow(const ReceiptEditorState &s)
    {
        if (form)
            form->setState(s);
        for (ReceiptCard *card : cards)
            card->setState(s);
    }

    OpenReceiptEditor(const OpenReceiptEditor &) = delete;
    OpenReceiptEditor &operator=(const OpenReceiptEditor &) = delete;

    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    ReceiptEditorArgs args;
    // Owns the form and the cards as their parent; the raw pointers below do not.
    QWidget window;
    QList<ReceiptCard *> cards;
    ReceiptFormBody *form = nullptr;
    Subscription watching;
    std::shared_ptr<ReceiptEditorController> controller;
};

const int kLines = bench::smokeSize(300, 20);

// Times editLine and what it does before returning. The loop delivers no posted events itself, so
// work put off until then is left out.
void BM_ReceiptKeystroke_Editor(benchmark::State &state)
{
    OpenReceiptEditor editor(static_cast<int>(state.range(0)));
    const QString lineId = u"L"_s + QString::number(state.range(0) / 2);
    const QString path = u"lines."_s + lineId + u".description"_s;
    int typed = 0;
    for (auto _ : state) {
        // Letters run from a to z and start over at the 27th key. The text gets one character
        // longer with each pass, so no edit leaves the line as it was.
        const QChar key = QChar(u'a' + typed++ % 26);
        editor.controller->editLine(
            lineId,
            [key](ReceiptLineDraft l) {
                l.description.append(key);
                return l;
            },
            path);
    }
    benchmark::DoNotOptimize(editor.controller->current());
}
BENCHMARK(BM_ReceiptKeystroke_Editor)->Arg(kLines)->Unit(benchmark::kMillisecond);

// Same edit as in the Editor case, but on the whole form and with posted events delivered inside
// the timing. The name's ending matches neither label given to the reporter, so this case shows in
// the table without a ratio.
void BM_ReceiptKeystroke_FormRows(benchmark::State &state)
{
    OpenReceiptEditor editor(static_cast<int>(state.range(0)), true);
    QCoreApplication::processEvents();
    const QString lineId = u"L"_s + QString::number(state.range(0) / 2);
    const QString path = u"lines."_s + lineId + u".description"_s;
    int typed = 0;
    for (auto _ : state) {
        const QChar key = QChar(u'a' + typed++ % 26);
        editor.controller->editLine(
            lineId,
            [key](ReceiptLineDraft l) {
                l.description.append(key);
                return l;
            },
            path);
        QCoreApplication::sendPostedEvents(); // the rows' and layouts' updates
    }
}
BENCHMARK(BM_ReceiptKeystroke_FormRows)->Arg(kLines)->Unit(benchmark::kMillisecond);

void BM_ReceiptKeystroke_ItemPreview(benchmark::State &state)
{
    OpenReceiptEditor editor(static_cast<int>(state.range(0)));
    // Index 150 of 300 is the line with id L150. The copy keeps the description as it was, for the
    // comparison after the loop.
    const ReceiptLineDraft line = editor.controller->current()->draft.lines.at(int(state.range(0) / 2));
    auto *body = new ReceiptItemEditor(*editor.services, editor.args, line, false, &editor.window);
    body->resize(640, 700);
    body->show();
    QCoreApplication::processEvents();
    QWidget *field = body->descriptionField()->lineEdit();
    field->setFocus();
    int typed = 0;
    for (auto _ : state) {
        // `typed` goes up in the next statement, not here, so key and text agree: at 27 both are
        // the letter B, and then it becomes 28.
        const Qt::Key key = Qt::Key(Qt::Key_A + typed % 26);
        const QString text(QChar(u'a' + typed++ % 26));
        // A line edit inserts the event's text, not its key code. sendEvent is synchronous and
        // takes no ownership, so the events can live on the stack.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &release);
        QCoreApplication::sendPostedEvents();
    }
    // An unchanged description means the loop timed keys that the field did not take, so the
    // result is marked as failed.
    if (body->line().description == line.description)
        state.SkipWithError("the keys did not reach the description");
}
BENCHMARK(BM_ReceiptKeystroke_ItemPreview)->Arg(kLines)->Unit(benchmark::kMillisecond);

void BM_ReceiptKeystroke_CalculateAndValidate(benchmark::State &state)
{
    OpenReceiptEditor editor(static_cast<int>(state.range(0)));
    const auto issuer = editor.services->container().read(editor.services->receipts.issueReceiptProvider);
    // A copy of the loaded state: nothing is edited here, so each pass works on the same draft.
    // `s.pos` must hold a value; the constructor saved a POS before opening the editor.
    const ReceiptEditorState s = *editor.controller->current();
    for (auto _ : state) {
        benchmark::DoNotOptimize(issuer->calculate(s.draft));
        benchmark::DoNotOptimize(issuer->validate(s.draft, *s.pos, s.returnableSale));
    }
}
// The argument must be the same as in the Editor case: the reporter makes it part of the
// operation's name (ReceiptKeystroke/300) and divides times found under one name.
BENCHMARK(BM_ReceiptKeystroke_CalculateAndValidate)->Arg(kLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // No clock is given, so the ratio is of CPU times: 6 ms for Editor against 4 ms for the bare
    // work prints 1.50x.
    RatioReporter reporter("Editor", "CalculateAndValidate",
                           "keystroke into a receipt line: edit, state and cards vs. calculate and validate alone");
    return ravlo::bench::runWidgets(argc, argv, &reporter);
}
