#pragma once

#include "core/logging/logger.h"

#include <QStringList>
#include <QStringView>

#include <mutex>
#include <optional>

namespace ravlo::test {

// The messages of one logger (and of the loggers below it) while the capture lives, collected
// from whichever thread writes them.
class LogCapture
{
public:
    explicit LogCapture(QStringView name) : m_logger(Logger::get(name))
    {
        m_logger.addListener([this](const LogRecord &r) {
            std::lock_guard lock(m_mutex);
            m_records.append(r);
        });
    }
    ~LogCapture() { m_logger.clearListeners(); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The messages so far, oldest first: all of them, or those of one level.
    QStringList lines(std::optional<LogLevel> level = std::nullopt) const
    {
        std::lock_guard lock(m_mutex);
        QStringList lines;
        for (const LogRecord &r : m_records) {
            if (!level || r.level == *level)
                lines.append(r.message);
        }
        return lines;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }

private:
    Logger &m_logger;
    mutable std::mutex m_mutex;
    QList<LogRecord> m_records;
};

} // namespace ravlo::test
