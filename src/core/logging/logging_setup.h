#pragma once

#include "core/logging/log_buffer.h"
#include "core/logging/log_record.h"

#include <QString>

#include <functional>
#include <memory>

namespace ravlo {

// "09:05:07.042 INFO    HTTP: message | error": the record's time of day with milliseconds,
// the level name padded to 7 characters, the logger name and the message, then the error's
// text when the record has one. The line is not yet redacted.
QString formatLogLine(const LogRecord &record);

// Sets the root level to INFO, replaces the root's listeners by one that formats every record,
// passes the line through the process-wide Redactor, appends it to `buffer` and hands it to
// `sink` (either may be empty).
void configureLogging(std::shared_ptr<LogBuffer> buffer, std::function<void(const QString &)> sink);

} // namespace ravlo
