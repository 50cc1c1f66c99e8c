#pragma once

// Prints Google Benchmark's usual table, then one ratio per operation: the time of the run named
// "BM_<operation>_<ours>" over that of "BM_<operation>_<baseline>", both from the same run: CPU
// times, or wall-clock times for work that waits on other threads, processes or the network.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    enum class Clock { cpu, wall };

    RatioReporter(std::string ours, std::string baseline, std::string title, Clock clock = Clock::cpu)
        : m_ours(std::move(ours)), m_baseline(std::move(baseline)), m_title(std::move(title)), m_clock(clock)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // Without the "/real_time" and similar suffixes.
            std::string name = run.run_name.function_name;
            if (name.rfind("BM_", 0) == 0)
                name.erase(0, 3);
            const auto cut = name.rfind('_');
            // Each size of a benchmark ("/300") is an operation of its own.
            const std::string &args = run.run_name.args;
            if (cut == std::string::npos)
                continue;
            const std::string op = name.substr(0, cut) + (args.empty() ? "" : "/" + args);
            if (!m_times.count(op))
                m_order.push_back(op);
            m_times[op][name.substr(cut + 1)] =
                    m_clock == Clock::wall ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_title.empty())
            return;
        std::printf("\n%s\n", m_title.c_str());
        for (const std::string &op : m_order) {
            const auto &times = m_times[op];
            const auto ours = times.find(m_ours);
            const auto base = times.find(m_baseline);
            if (ours != times.end() && base != times.end() && base->second > 0)
                std::printf("  %-20s %6.2fx\n", op.c_str(), ours->second / base->second);
        }
    }

private:
    std::string m_ours;
    std::string m_baseline;
    std::string m_title;
    Clock m_clock;
    std::map<std::string, std::map<std::string, double>> m_times;
    std::vector<std::string> m_order; // operations in the order they first ran
};
