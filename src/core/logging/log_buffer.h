#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>

namespace ravlo {

// The newest formatted log lines, kept in memory for the diagnostics page. Safe to use from
// any thread.
class LogBuffer
{
public:
    static constexpr qsizetype defaultCapacity = 500;

    explicit LogBuffer(qsizetype capacity = defaultCapacity) : m_capacity(capacity) {}
    LogBuffer(const LogBuffer &) = delete;
    LogBuffer &operator=(const LogBuffer &) = delete;

    qsizetype capacity() const { return m_capacity; }

    // Appends the line, then drops the oldest lines while more than the capacity are kept.
    void add(QString line);
    // A copy of the kept lines, oldest first; later additions do not change it.
    QStringList lines() const;

private:
    const qsizetype m_capacity;
    mutable std::mutex m_mutex;
    std::deque<QString> m_lines;
};

} // namespace ravlo
