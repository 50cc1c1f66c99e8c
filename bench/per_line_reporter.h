#pragma once

// The ratio reporter, and besides it the growth of one benchmark's "per_line" counter: each size's
// time per line over that of a base size, all from the same run, so that linearity is read off
// the output instead of worked out by hand.
#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class PerLineReporter : public RatioReporter
{
public:
    // `function`: the benchmark's name as registered ("BM_Build"); `base`: its size that the
    // others are measured against. The ratios as RatioReporter takes them; none when `ours` is
    // empty.
    PerLineReporter(std::string function, long base, std::string title, std::string ours = {},
                    std::string baseline = {}, std::string ratioTitle = {}, Clock clock = Clock::cpu)
        : RatioReporter(std::move(ours), std::move(baseline), std::move(ratioTitle), clock),
          m_function(std::move(function)), m_base(base), m_growthTitle(std::move(title))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred
                || run.run_name.function_name != m_function)
                continue;
            const auto counter = run.counters.find("per_line");
            if (counter != run.counters.end())
                m_perLine[std::stol(run.run_name.args)] = counter->second.value;
        }
    }

    void Finalize() override
    {
        RatioReporter::Finalize();
        const auto base = m_perLine.find(m_base);
        if (base == m_perLine.end() || base->second <= 0)
            return;
        std::printf("\n%s\n", m_growthTitle.c_str());
        for (const auto &[lines, perLine] : m_perLine)
            std::printf("  %-8ld %8.3f us a line  %6.2fx\n", lines, perLine * 1e6, perLine / base->second);
    }

private:
    std::string m_function;
    long m_base;
    std::string m_growthTitle;
    std::map<long, double> m_perLine;
};
