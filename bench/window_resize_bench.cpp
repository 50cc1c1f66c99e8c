// Going from one width class to the next: the whole window booted over a real database, each
// section (and an invoice editor) resized across the medium/compact border and back, timed from
// the resize until its first frame in the new layout (the layout passes and queued rebuilds the
// resize posted, then one painted frame of the window). Goal: under 100 ms on a quiet machine.
#include "data/local/in_memory_secure_store.h"
#include "presentation/app/host/app_host.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/window/adaptive_shell.h"
#include "presentation/app/window/app_start.h"
#include "presentation/app/window/main_window.h"
#include "presentation/app/services/app_services.h"
#include "support/offline_environment.h"
#include "support/run_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "shipped_code_tables.h"
#include "smoke_scale.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

// One booted window for every case: booting is not what is measured.
struct Booted
{
    QTemporaryDir folder;
    std::unique_ptr<AppHost> host;
    std::unique_ptr<MainWindow> window;

    Booted()
    {
        prepareToolkit();
        const QString file = folder.filePath(u"ravlo.db"_s);
        host = std::make_unique<AppHost>(
            test::runTask(AppSession::open(file)),
            [file]() -> QCoro::Task<AppSession> {
                auto opening = AppSession::open(file);
                co_return co_await opening;
            },
            RestoreOperation([](BackupContents) -> QCoro::Task<RestoreResult> { co_return RestoreResult{}; }),
            AppOverrides{.codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables()),
                         .secureStore = std::make_shared<InMemorySecureStore>()});
        AppServices &services = *host->services();
        auto connections = services.container().read(services.data.connectionRepositoryProvider);
        test::runTask(connections->save(
            ConnectionConfig{test::offlineEnvironment(), {u"id"_s, u"secret"_s}, std::nullopt}));
        services.container().invalidate(services.data.connectionProvider);
        registerScreens(screenRegistry());
        window = std::make_unique<MainWindow>(*host, screenRegistry());
        window->setAnimateThemes(false);
        window->resize(1024, 760);
        window->show();
        settle();
    }

    Router &router() { return *host->services()->container().read(host->services()->shell.routerProvider); }

    // The layout requests, container changes and zero-time rebuilds a step posted.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }
};

// Made on first use, and gone before the application object.
std::unique_ptr<Booted> bootedWindow;

Booted &booted()
{
    if (!bootedWindow)
        bootedWindow = std::make_unique<Booted>();
    return *bootedWindow;
}

// From the resize until the first frame painted in the new layout.
double resizeToFrameMs(MainWindow &window, int width)
{
    QElapsedTimer timer;
    timer.start();
    window.resize(width, window.height());
    Booted::settle();
    const QPixmap frame = window.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
    return timer.nsecsElapsed() / 1e6;
}

// Medium to compact and back, on one section (or the editor), each way timed as one iteration.
void resizeAcross(benchmark::State &state, const std::function<void(Router &)> &open, int wide, int narrow)
{
    Booted &b = booted();
    open(b.router());
    b.window->resize(wide, b.window->height());
    Booted::settle();
    bool toNarrow = true;
    for (auto _ : state) {
        state.SetIterationTime(resizeToFrameMs(*b.window, toNarrow ? narrow : wide) / 1000.0);
        toNarrow = !toNarrow;
    }
}

void BM_ResizeSection(benchmark::State &state)
{
    const int section = int(state.range(0));
    resizeAcross(state, [section](Router &r) { r.goSection(section); }, 1024, 599);
}
BENCHMARK(BM_ResizeSection)->DenseRange(0, Router::sectionCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::smokeCount(10));

void BM_ResizeInvoiceEditor(benchmark::State &state)
{
    resizeAcross(state, [](Router &r) { r.go(AppRoutes::newDocument()); }, 800, 500);
}
BENCHMARK(BM_ResizeInvoiceEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::smokeCount(10));

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    bootedWindow.reset();
    benchmark::Shutdown();
    return 0;
}
