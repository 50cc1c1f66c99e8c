// An unrelated statement issued again and again while a benchmark runs: the longest one waited is
// the longest the database queue was held (by a watch's run, a read, a write).
#pragma once

#include "data/local/database/app_database.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo::bench {

// Turns the event loop until `done`.
inline void waitFor(const std::function<bool()> &done)
{
    QEventLoop loop;
    while (!done())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

// Probes from construction to stop(), which answers the longest wait in milliseconds.
class QueueProbe
{
public:
    explicit QueueProbe(AppDatabase &db) : m_state(std::make_shared<State>()) { m_task.emplace(loop(db, m_state)); }
    ~QueueProbe() { stop(); }

    double stop()
    {
        m_state->running = false;
        waitFor([this] { return m_state->done; });
        return double(m_state->longestNs) / 1e6;
    }

private:
    struct State
    {
        bool running = true;
        bool done = false;
        qint64 longestNs = 0;
    };
    static QCoro::Task<> loop(AppDatabase &db, std::shared_ptr<State> state)
    {
        while (state->running) {
            QElapsedTimer waited;
            waited.start();
            auto probe = db.selectInteger(QStringLiteral("SELECT 1"));
            co_await std::move(probe);
            state->longestNs = std::max(state->longestNs, waited.nsecsElapsed());
        }
        state->done = true;
    }

    std::shared_ptr<State> m_state;
    std::optional<QCoro::Task<>> m_task;
};

} // namespace ravlo::bench
