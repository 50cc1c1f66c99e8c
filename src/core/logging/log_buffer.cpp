/*
 * Keeps a bounded queue of log lines under one mutex; lines() copies inside the lock, so no reader
 * iterates while add() changes the queue.
 */
#include "core/logging/log_buffer.h"

namespace ravlo {

void LogBuffer::add(QString line)
{
    const std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
    while (qsizetype(m_lines.size()) > m_capacity)
        m_lines.pop_front();
}

QStringList LogBuffer::lines() const
{
    const std::lock_guard lock(m_mutex);
    QStringList copy;
    copy.reserve(qsizetype(m_lines.size()));
    for (const QString &line : m_lines)
        copy.append(line);
    return copy;
}

} // namespace ravlo
