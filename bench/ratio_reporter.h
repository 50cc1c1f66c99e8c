#pragma once

// Prints Google Benchmark's usual table, then one ratio per operation: the time of the run named
// "BM_<operation>_<ours>" over that of "BM_<operation>_<baseline>", both from the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // With `realTime` the wall-clock times are compared, for work that other threads share.
    RatioReporter(std::string ours, std::string baseline, std::string title, bool realTime = false)
        : m_ours(std::move(ours)), m_baseline(std::move(baseline)), m_title(std::move(title)),
          m_realTime(realTime)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            std::string name = run.benchmark_name();
            if (name.rfind("BM_", 0) == 0)
                name.erase(0, 3);
            if (const auto suffix = name.rfind("/real_time"); suffix != std::string::npos)
                name.erase(suffix);
            const auto cut = name.rfind('_');
            if (cut != std::string::npos)
                m_times[name.substr(0, cut)][name.substr(cut + 1)] =
                    m_realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%s\n", m_title.c_str());
        for (const auto &[op, times] : m_times) {
            const auto ours = times.find(m_ours);
            const auto base = times.find(m_baseline);
            if (ours != times.end() && base != times.end() && base->second > 0)
                std::printf("  %-12s %6.2fx\n", op.c_str(), ours->second / base->second);
        }
    }

private:
    std::string m_ours;
    std::string m_baseline;
    std::string m_title;
    bool m_realTime = false;
    std::map<std::string, std::map<std::string, double>> m_times;
};
