// Start-up to the first painted frame: the whole application (shipped code tables, an empty
// database) beside a bare QApplication showing an empty window, each started as a new program
// (fork and exec of this one, as a user starts it: loading, linking and static set-up included),
// so that both pay for the toolkit's own start. Goal: under 300 ms more than the bare window.
#include "data/local/in_memory_secure_store.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/window/app_start.h"
#include "ratio_reporter.h"
#include "smoke_scale.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Ends the process right after the first paint of a window has been delivered.
class FirstPaint final : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            QMetaObject::invokeMethod(qApp, [] { _exit(0); }, Qt::QueuedConnection);
        return false;
    }
};

// The argument that makes this program start as one of the two children instead of benchmarking.
constexpr char kChildArgument[] = "--first-frame-child=";

// Starts this program anew as the child `which` ("ravlo" or "bare") in a data folder that is an
// empty temporary one, and waits for it. The children's own CPU time is reported too: on a busy
// machine it moves far less than the wall time.
void runInChild(benchmark::State &state, const char *which)
{
    const std::string argument = std::string(kChildArgument) + which;
    const auto childCpuMs = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
        return ms(usage.ru_utime) + ms(usage.ru_stime);
    };
    const double cpuBefore = childCpuMs();
    for (auto _ : state) {
        QTemporaryDir data;
        const pid_t pid = fork();
        if (pid == 0) {
            qputenv("XDG_DATA_HOME", data.path().toUtf8());
            qputenv("QT_QPA_PLATFORM", "offscreen");
            execl("/proc/self/exe", which, argument.c_str(), static_cast<char *>(nullptr));
            _exit(3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not paint a frame");
            break;
        }
    }
    state.counters["child_cpu_ms"] = benchmark::Counter((childCpuMs() - cpuBefore) / double(state.iterations()));
}

void startApplication()
{
    int argc = 1;
    char name[] = "ravlo";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ravlo"));
    FirstPaint paint;
    app.installEventFilter(&paint);
    auto logBuffer = ravlo::startLogging();
    ravlo::installQtMessageLogging();
    ravlo::prepareToolkit();
    ravlo::RunningApp running;
    // The machine's keyring is not part of start-up: the key store is an empty in-memory one.
    ravlo::detach(ravlo::startApp(&running, ravlo::AppOverrides{.logBuffer = logBuffer,
                                                                .secureStore = std::make_shared<ravlo::InMemorySecureStore>()}),
                  ravlo::Logger::get(u"main"));
    QApplication::exec();
}

void startBareWindow()
{
    int argc = 1;
    char name[] = "bare";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    FirstPaint paint;
    app.installEventFilter(&paint);
    QWidget window;
    window.resize(1280, 800);
    window.show();
    QApplication::exec();
}

void BM_FirstFrame_ravlo(benchmark::State &state)
{
    runInChild(state, "ravlo");
}
BENCHMARK(BM_FirstFrame_ravlo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(ravlo::bench::smokeCount(10));

void BM_FirstFrame_bare(benchmark::State &state)
{
    runInChild(state, "bare");
}
BENCHMARK(BM_FirstFrame_bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(ravlo::bench::smokeCount(10));

// The ratio, and the difference that the goal is about.
class FirstFrameReporter final : public RatioReporter
{
public:
    FirstFrameReporter()
        : RatioReporter("ravlo", "bare", "First painted frame (the application over a bare window):", RatioReporter::Clock::wall)
    {
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        RatioReporter::Finalize();
        const auto ours = m_ms.find("BM_FirstFrame_ravlo"), bare = m_ms.find("BM_FirstFrame_bare");
        if (ours != m_ms.end() && bare != m_ms.end())
            std::printf("  %-12s %6.0f ms more (goal: under 300 ms)\n", "FirstFrame", ours->second - bare->second);
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char **argv)
{
    // A child: start, paint once and end (an exit code of 0 once the first paint is delivered).
    if (argc == 2 && std::strncmp(argv[1], kChildArgument, std::strlen(kChildArgument)) == 0) {
        const char *which = argv[1] + std::strlen(kChildArgument);
        if (std::strcmp(which, "ravlo") == 0)
            startApplication();
        else if (std::strcmp(which, "bare") == 0)
            startBareWindow();
        return 2;
    }
    // No Qt object lives in this process: each run starts a child that starts the toolkit afresh.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FirstFrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
