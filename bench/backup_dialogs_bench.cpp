// The window stays responsive while a 100 MB database is backed up, saved and opened again through
// the backup dialogs: the longest gap between two turns of the UI thread's event loop over the
// whole flow, beside the longest gap of the idle loop in the same run. Goal: under 16 ms; a step
// that blocks the UI thread belongs on a worker.
#include "data/local/in_memory_secure_store.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/backup/view/backup_flows.h"
#include "presentation/features/backup/view/create_backup_dialog.h"
#include "presentation/features/backup/view/open_backup_dialog.h"
#include "presentation/features/backup/view/password_field.h"
#include "presentation/widgets/native_dialogs.h"
#include "loop_gaps.h"
#include "widget_bench_main.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// Measured in fill as two bytes per UTF-16 unit of text, so the file on disk need not have exactly
// this size.
constexpr qint64 databaseSize = 100 * 1024 * 1024;
const QString kPassword = u"bench-password"_s;

using bench::LoopGaps;

// Runs the event loop until the condition holds or the time is up.
template<typename F>
bool waitFor(F condition, int ms)
{
    // The condition is tested before the time, so one that already holds returns true without
    // turning the loop. False means the time ran out first.
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void wait(int ms)
{
    // A condition that never holds keeps the loop turning for the whole time; a plain sleep would
    // itself be one long gap.
    waitFor([] { return false; }, ms);
}

QDialog *dialog(const QString &name)
{
    // Hidden dialogs are passed over, so a null result also means closed, which the wait for the
    // end of the backup relies on.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == name && d->isVisible())
            return d;
    }
    return nullptr;
}

// Receipt-like rows of about 100 MB in all.
void fill(AppDatabase &db)
{
    test::runTask(db.transaction([](SqlSession &s) {
        // The fixed seed repeats the same rows in each run, and the random hex digits keep the
        // text from compressing to almost nothing.
        std::mt19937 random(42);
        qint64 written = 0;
        // A row holds just over 524,288 UTF-16 units, counted as 1 MiB, so the loop ends after 100
        // rows.
        for (int row = 0; written < databaseSize; ++row) {
            QString text;
            text.reserve(1 << 20);
            while (text.size() < (1 << 19)) {
                text += u"{\"uuid\":\""_s + QString::number(quint64(random()) * random(), 16) + u"\",\"total\":"_s +
                        QString::number(random() % 100000) + u",\"status\":\"valid\"}"_s;
            }
            s.execute(u"INSERT INTO key_values (key, value) VALUES (?, ?)"_s, {u"bench-"_s + QString::number(row), text});
            written += text.size() * 2;
        }
    }));
}

void BM_BackupDialogs(benchmark::State &state)
{
    // Declared before the database, so that the directory is removed only after this function's
    // hold on the database is gone.
    QTemporaryDir dir;
    auto database = std::make_shared<AppDatabase>(dir.filePath(u"ravlo.sqlite"_s));
    fill(*database);
    using Json = nlohmann::ordered_json;
    auto services = std::make_unique<AppServices>(AppOverrides{
        .database = database,
        .codeTables = std::make_shared<const CodeTables>(CodeTables::fromJson(
            Json::array(), Json::array(), Json::array(), Json::array(), Json::array(), Json::array(), Json::object())),
        .secureStore = std::make_shared<InMemorySecureStore>()});
    QWidget window;
    window.resize(900, 700);
    window.show();
    LoopGaps gaps;
    double idle = 0, flow = 0;
    for (auto _ : state) {
        gaps.start();
        wait(300);
        // The idle loop's longest gap over 300 ms is the baseline: what the machine and the event
        // loop cost without any backup work.
        idle = std::max(idle, gaps.stopMs());

        // Saving and opening get the same path, so the restore reads the file this iteration has
        // just written. The names are given before the flows start, as nobody is there to choose a
        // file.
        const QString path = dir.filePath(u"bench.j8backup"_s);
        NativeDialogs::reset();
        NativeDialogs::preloadSaveFileName(path);
        NativeDialogs::preloadOpenFileName(path);
        gaps.start();
        // The task is kept while waitFor turns the loop, which leaves this function free to act as
        // the user; runTask below then waits for the flow's end.
        auto creating = createBackup(&window, *services);
        waitFor([] { return dialog(u"createBackupDialog"_s) != nullptr; }, 5000);
        // findChild searches descendants only: the named window is an outer QDialog with the form
        // inside it.
        auto *create = dialog(u"createBackupDialog"_s)->findChild<CreateBackupDialog *>();
        create->passwordField()->edit()->setText(kPassword);
        create->repeatField()->edit()->setText(kPassword);
        create->createButton()->click();
        waitFor([] { return dialog(u"createBackupDialog"_s) == nullptr; }, 600000);
        test::runTask(std::move(creating));
        auto restoring = restoreBackup(&window, *services);
        waitFor([] { return dialog(u"openBackupDialog"_s) != nullptr; }, 600000);
        auto *open = dialog(u"openBackupDialog"_s)->findChild<OpenBackupDialog *>();
        open->passwordField()->edit()->setText(kPassword);
        open->openButton()->click();
        waitFor([] { return dialog(u"confirmRestoreDialog"_s) != nullptr; }, 600000);
        // Gaps are read once the confirmation shows, so the figure covers creating, saving and
        // opening the backup, but not the rejection that ends the flow.
        flow = std::max(flow, gaps.stopMs());
        dialog(u"confirmRestoreDialog"_s)->reject();
        test::runTask(std::move(restoring));
    }
    // These counters are the result; the benchmark's own time also includes the idle wait.
    state.counters["longest_gap_ms"] = flow;
    state.counters["idle_longest_gap_ms"] = idle;
    services.reset();
}
// One iteration is one whole flow, and without a fixed count the library would choose its own.
BENCHMARK(BM_BackupDialogs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return ravlo::bench::runWidgets(argc, argv);
}
