#pragma once

#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace ravlo::test {

// A small deterministic generator for generated test cases: the same cases on every platform
// and standard library, so that a failing case can be found again from its seed.
class Dice
{
public:
    explicit Dice(std::uint64_t seed) : m_state(seed) {}

    // A number in [0, n).
    int below(int n)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((m_state >> 33) % std::uint64_t(n));
    }
    bool chance(int percent) { return below(100) < percent; }
    template<typename T, std::size_t N>
    const T &pick(const T (&items)[N])
    {
        return items[below(int(N))];
    }
    QString pick(const QStringList &items) { return items[below(int(items.size()))]; }

private:
    std::uint64_t m_state;
};

} // namespace ravlo::test
