#pragma once

#include "core/logging/log_level.h"
#include "core/logging/log_record.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <type_traits>

namespace ravlo {

// A named logger in a hierarchy by dots ("Receipts.Queue" is a child of "Receipts"; every
// top-level name is a child of the root, whose name is empty). A logger without a level of its
// own uses its parent's. A record below the effective level is dropped before its message is
// built: pass a callable returning the text where building it costs something.
// Loggers live for the whole run; every member is safe to call from any thread.
class Logger
{
public:
    using Listener = std::function<void(const LogRecord &)>;

    // The logger of that name, created on first use.
    static Logger &get(QStringView name);
    static Logger &root();

    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    const QString &name() const { return m_name; }
    Logger *parent() const { return m_parent; }

    std::optional<LogLevel> level() const;
    // An absent level makes the logger follow its parent again (the root keeps INFO then).
    void setLevel(std::optional<LogLevel> level);
    LogLevel effectiveLevel() const;
    bool isLoggable(LogLevel level) const;

    // Listeners receive the records of this logger and of all loggers below it.
    void addListener(Listener listener);
    void clearListeners();

    template<typename Message>
    void log(LogLevel level, Message &&message, const LogError &error = {})
    {
        if (isLoggable(level))
            publish(level, messageText(std::forward<Message>(message)), error);
        else if (fileTakesEveryLevel())
            writeToFileOnly(level, messageText(std::forward<Message>(message)), error);
    }

    template<typename M> void finest(M &&m, const LogError &e = {}) { log(LogLevel::finest, std::forward<M>(m), e); }
    template<typename M> void finer(M &&m, const LogError &e = {}) { log(LogLevel::finer, std::forward<M>(m), e); }
    template<typename M> void fine(M &&m, const LogError &e = {}) { log(LogLevel::fine, std::forward<M>(m), e); }
    template<typename M> void config(M &&m, const LogError &e = {}) { log(LogLevel::config, std::forward<M>(m), e); }
    template<typename M> void info(M &&m, const LogError &e = {}) { log(LogLevel::info, std::forward<M>(m), e); }
    template<typename M> void warning(M &&m, const LogError &e = {}) { log(LogLevel::warning, std::forward<M>(m), e); }
    template<typename M> void severe(M &&m, const LogError &e = {}) { log(LogLevel::severe, std::forward<M>(m), e); }
    template<typename M> void shout(M &&m, const LogError &e = {}) { log(LogLevel::shout, std::forward<M>(m), e); }

private:
    Logger(QString name, Logger *parent);

    template<typename Message>
    static QString messageText(Message &&message)
    {
        if constexpr (std::is_invocable_v<Message &>)
            return QString(std::invoke(message));
        else if constexpr (std::is_convertible_v<Message, QString>)
            return QString(std::forward<Message>(message));
        else
            return QStringView(message).toString();
    }

    void publish(LogLevel level, QString message, const LogError &error);
    // The log file of a secret scan takes records below every logger's level too, so that the
    // scan also reads what only a finer level would show.
    static bool fileTakesEveryLevel();
    void writeToFileOnly(LogLevel level, QString message, const LogError &error) const;

    const QString m_name;
    Logger *const m_parent;
    // Guarded by the registry's mutex.
    std::optional<LogLevel> m_level;
    std::vector<Listener> m_listeners;
};

} // namespace ravlo
