// One change carried through 100 dependent container entries, beside the same graph made of plain
// signal-slot connections, in the same run.
#include "presentation/app/container/kinds.h"
#include "qt_bench_main.h"
#include "ratio_reporter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace ravlo;

constexpr int kEntries = 100;

class Source final : public StateHolder<int>
{
public:
    void set(int v) { setValue(v); }

protected:
    QCoro::Task<int> load() override { co_return 0; }
};

// As a chain, each entry adds 1 to the one before: a source of 5 ends as 105 in the last. As a
// fan-out, each entry watches the source and becomes 6. The builders capture this, so a Graph must
// stay where it was made.
struct Graph
{
    StateEntry<Source> source{QStringLiteral("source"), [](auto &) { return std::make_shared<Source>(); }};
    std::vector<std::unique_ptr<Entry<int>>> entries;

    explicit Graph(bool chain)
    {
        for (int i = 0; i < kEntries; ++i) {
            // The plain pointer stays good while the vector grows, because the entries themselves
            // sit on the heap behind unique_ptr.
            const Entry<int> *previous = chain && i > 0 ? entries.back().get() : nullptr;
            entries.push_back(std::make_unique<Entry<int>>(QStringLiteral("e"), [this, previous](BuildScope<int> &s) {
                return (previous ? s.watch(*previous) : s.watch(source).value.value_or(0)) + 1;
            }));
        }
    }
};

// Listeners on what the graph ends in; each iteration changes the source and runs the queued pass.
void runContainer(benchmark::State &state, bool chain)
{
    // Declared before the container and the subscriptions, so the entries outlive both.
    Graph graph(chain);
    Container container;
    auto source = container.read(graph.source.holder());
    long long heard = 0;
    std::vector<Subscription> subscriptions;
    // A chain gets one listener, on entry 99; a fan-out gets one on each of its 100 entries.
    for (std::size_t i = chain ? graph.entries.size() - 1 : 0; i < graph.entries.size(); ++i)
        subscriptions.push_back(container.listen<int>(*graph.entries[i], [&heard](const int &v) { heard += v; }));
    int value = 0;
    for (auto _ : state) {
        // The value rises each time, so no pass sets the value already held.
        source->set(++value);
        QCoreApplication::sendPostedEvents();
    }
    benchmark::DoNotOptimize(heard);
}

struct Plain
{
    StateHolderSignals signal;
    int value = 0;
};

// The same two shapes without a container: each node stores the value it follows plus 1, then
// signals on.
void runSignals(benchmark::State &state, bool chain)
{
    Plain source;
    std::vector<std::unique_ptr<Plain>> nodes;
    long long heard = 0;
    for (int i = 0; i < kEntries; ++i) {
        auto node = std::make_unique<Plain>();
        Plain *from = chain && i > 0 ? nodes.back().get() : &source;
        Plain *to = node.get();
        QObject::connect(&from->signal, &StateHolderSignals::changed, &to->signal, [from, to] {
            const int next = from->value + 1;
            // An unchanged value ends the wave here, and the nodes behind are not woken.
            if (next == to->value)
                return;
            to->value = next;
            Q_EMIT to->signal.changed();
        });
        if (!chain || i == kEntries - 1)
            QObject::connect(&to->signal, &StateHolderSignals::changed, [to, &heard] { heard += to->value; });
        nodes.push_back(std::move(node));
    }
    for (auto _ : state) {
        // The value goes up before the signal, since the slots read it from the sender.
        // Connections within one thread are direct, so the whole wave has run when the emit
        // returns and no event pass is needed.
        ++source.value;
        Q_EMIT source.signal.changed();
    }
    benchmark::DoNotOptimize(heard);
}

void BM_Chain_Container(benchmark::State &state) { runContainer(state, true); }
void BM_Chain_Signals(benchmark::State &state) { runSignals(state, true); }
void BM_FanOut_Container(benchmark::State &state) { runContainer(state, false); }
void BM_FanOut_Signals(benchmark::State &state) { runSignals(state, false); }

BENCHMARK(BM_Chain_Container);
BENCHMARK(BM_Chain_Signals);
BENCHMARK(BM_FanOut_Container);
BENCHMARK(BM_FanOut_Signals);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter("Container", "Signals", "Container time / signal-slot time (goal: at most 5)");
    return ravlo::bench::runWithQt(argc, argv, &reporter);
}
