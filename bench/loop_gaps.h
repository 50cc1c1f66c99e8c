#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace ravlo::bench {

// Measures the longest time between two turns of the event loop while it runs. With an interval
// the loop sleeps between turns as the program's does (a loop spinning at 0 ms takes a core from
// the program's threads); a gap then includes up to that interval.
class LoopGaps
{
public:
    explicit LoopGaps(int intervalMs = 0)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed());
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// Runs the event loop until `done` holds or `ms` passed, sleeping between events as the
// application's loop does: processEvents with a time limit never waits, and a loop spinning on it
// takes a core from the program's threads.
inline bool waitFor(const std::function<bool()> &done, int ms = 60'000)
{
    QDeadlineTimer deadline(ms);
    QTimer wake; // so that the deadline is looked at while nothing happens
    wake.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace ravlo::bench
