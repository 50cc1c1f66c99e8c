#pragma once

#include "core/logging/log_level.h"
#include "core/utils/date_time.h"

#include <QString>

#include <exception>
#include <optional>

namespace ravlo {

// One message as a logger made it. `error` is the text form of the error that came with it.
struct LogRecord
{
    LogLevel level;
    QString message;
    QString loggerName;
    DateTime time; // local time when the record was made
    std::optional<QString> error;

    friend bool operator==(const LogRecord &, const LogRecord &) = default;
};

// The text form of an error in a log line: Failure::toString() for a Failure, what() otherwise.
QString errorText(const std::exception &error);

// The optional error passed to a logging call: a text or an exception. An exception is only
// referenced, so that its text is built only when the record passes the levels.
class LogError
{
public:
    LogError() = default;
    LogError(QString text) : m_text(std::move(text)) {}
    LogError(const std::exception &error) : m_exception(&error) {}

    bool isEmpty() const { return !m_text && !m_exception; }
    std::optional<QString> text() const;

private:
    std::optional<QString> m_text;
    const std::exception *m_exception = nullptr;
};

} // namespace ravlo
