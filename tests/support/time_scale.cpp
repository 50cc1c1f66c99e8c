/*
 * Reads a time factor from the environment once per process and multiplies the tests' time limits
 * by it, rounding to whole milliseconds.
 */
#include "support/time_scale.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace ravlo::test {

double timeScale()
{
    static const double scale = [] {
        bool ok = false;
        const double set = qEnvironmentVariable("RAVLO_TEST_TIME_SCALE").toDouble(&ok);
        // Unset, unreadable, infinite or NaN text gives 1, and so does 0.5; 2.5 stays 2.5.
        return ok && std::isfinite(set) ? std::max(1.0, set) : 1.0;
    }();
    return scale;
}

int scaled(int ms)
{
    return static_cast<int>(std::lround(ms * timeScale()));
}

std::chrono::milliseconds scaled(std::chrono::milliseconds limit)
{
    return std::chrono::milliseconds(std::llround(static_cast<double>(limit.count()) * timeScale()));
}

bool pausedWithin(int ms, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(ms);
    return timer.elapsed() < limitMs;
}

} // namespace ravlo::test
