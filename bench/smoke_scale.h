// The benchmarks' smoke pass (scripts/bench-smoke sets RAVLO_BENCH_SMOKE=1) runs each benchmark
// once in the sanitized build only to see it build and run; its figures mean nothing. There, the
// sizes and counts below shrink so that fixtures of a year of data do not take minutes; without
// the variable each is returned unchanged, so the figures of a Release run stay comparable.
// Registrations run at static initialisation; reading the environment there is fine.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ravlo::bench {

inline bool smokePass()
{
    static const bool on = [] {
        const char *value = std::getenv("RAVLO_BENCH_SMOKE");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return on;
}

// `size` in a normal run; in a smoke pass a `fraction`th of it (a twentieth unless a fixture is
// still too slow under the sanitizers at that), but never below `least` (the size that still
// takes the code's paths: more than one page, more than one batch) nor above `size`.
inline int smokeSize(int size, int least, int fraction = 20)
{
    if (!smokePass())
        return size;
    return std::min(size, std::max(size / fraction, least));
}

// A fixed iteration or repetition count: one in a smoke pass.
inline int smokeCount(int count)
{
    return smokePass() ? std::min(count, 1) : count;
}

// A fixed minimum (warm-up) time in seconds: next to nothing in a smoke pass.
inline double smokeSeconds(double seconds)
{
    return smokePass() ? std::min(seconds, 0.001) : seconds;
}

} // namespace ravlo::bench
