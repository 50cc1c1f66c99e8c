/*
 * Keeps a process-wide tree of loggers under one mutex and carries records from a logger to its
 * own listeners and those of its ancestors. get() builds the tree on demand, level lookups climb
 * it to the nearest level set, and publish() climbs it to collect listeners, writing to the log
 * file first if one is configured. The mutex is not recursive, so a member must not call another
 * locking member while holding it.
 */
#include "core/logging/logger.h"

#include "core/logging/log_file.h"
#include "core/utils/clock.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace ravlo {

namespace {

// Loggers by full name. Loggers are never destroyed, so references handed out stay valid.
struct Registry
{
    std::mutex mutex;
    QHash<QString, Logger *> loggers;
};

Registry &registry()
{
    static Registry *r = new Registry; // outlives every static that may still log at exit
    return *r;
}

} // namespace

Logger::Logger(QString name, Logger *parent) : m_name(std::move(name)), m_parent(parent)
{
    // The root needs a level of its own: effectiveLevel() climbs until it finds one and would
    // otherwise step to a null parent.
    if (!m_parent)
        m_level = LogLevel::info;
}

Logger &Logger::root()
{
    return get(QStringView());
}

Logger &Logger::get(QStringView name)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    const QString key = name.toString();
    if (Logger *found = r.loggers.value(key))
        return *found;

    // Create the missing ancestors first, from the root down.
    Logger *parent = nullptr;
    if (!key.isEmpty()) {
        // The root is looked up and created by hand because root() would call get() and lock the
        // mutex already held here.
        parent = r.loggers.value(QString());
        if (!parent) {
            parent = new Logger(QString(), nullptr);
            r.loggers.insert(QString(), parent);
        }
        // For "A.B.C" the loop finds or creates "A", then "A.B", each a child of the one before,
        // and leaves "A.B" as the parent.
        qsizetype dot = key.indexOf(u'.');
        while (dot >= 0) {
            const QString prefix = key.left(dot);
            Logger *ancestor = r.loggers.value(prefix);
            if (!ancestor) {
                ancestor = new Logger(prefix, parent);
                r.loggers.insert(prefix, ancestor);
            }
            parent = ancestor;
            dot = key.indexOf(u'.', dot + 1);
        }
    }
    auto *logger = new Logger(key, parent);
    r.loggers.insert(key, logger);
    return *logger;
}

std::optional<LogLevel> Logger::level() const
{
    const std::lock_guard lock(registry().mutex);
    return m_level;
}

void Logger::setLevel(std::optional<LogLevel> level)
{
    const std::lock_guard lock(registry().mutex);
    m_level = m_parent ? level : level.value_or(LogLevel::info);
}

LogLevel Logger::effectiveLevel() const
{
    const std::lock_guard lock(registry().mutex);
    const Logger *logger = this;
    while (!logger->m_level)
        logger = logger->m_parent;
    return *logger->m_level;
}

bool Logger::isLoggable(LogLevel level) const
{
    return level >= effectiveLevel();
}

void Logger::addListener(Listener listener)
{
    const std::lock_guard lock(registry().mutex);
    m_listeners.push_back(std::move(listener));
}

void Logger::clearListeners()
{
    const std::lock_guard lock(registry().mutex);
    m_listeners.clear();
}

void Logger::publish(LogLevel level, QString message, const LogError &error)
{
    const LogRecord record{level, std::move(message), m_name, Clock::system().now(), error.text()};
    // Listeners run outside the lock, so that a listener may itself use loggers.
    std::vector<Listener> listeners;
    {
        // Copies the listeners, this logger's first and the root's last, so that clearListeners()
        // on another thread cannot disturb the calls below; a listener cleared in the meantime may
        // still receive this record.
        const std::lock_guard lock(registry().mutex);
        for (const Logger *logger = this; logger; logger = logger->m_parent)
            listeners.insert(listeners.end(), logger->m_listeners.begin(), logger->m_listeners.end());
    }
    if (LogFile *file = LogFile::fromEnvironment())
        file->append(record);
    for (const Listener &listener : listeners)
        listener(record);
}

bool Logger::fileTakesEveryLevel()
{
    return LogFile::fromEnvironment() != nullptr;
}

void Logger::writeToFileOnly(LogLevel level, QString message, const LogError &error) const
{
    if (LogFile *file = LogFile::fromEnvironment())
        file->append(LogRecord{level, std::move(message), m_name, Clock::system().now(), error.text()});
}

} // namespace ravlo
