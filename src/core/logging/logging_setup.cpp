/*
 * Formats records as text lines and installs the root listener that redacts each line before it
 * reaches the buffer or the sink.
 */
#include "core/logging/logging_setup.h"

#include "core/logging/logger.h"
#include "core/logging/redactor.h"

namespace ravlo {

namespace {

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

} // namespace

QString formatLogLine(const LogRecord &record)
{
    const DateTime::Fields f = record.time.fields();
    // Integer division cuts the microseconds down to whole milliseconds without rounding: 42999
    // gives 42, which is padded to "042".
    QString line = twoDigits(f.hour) + u':' + twoDigits(f.minute) + u':' + twoDigits(f.second) + u'.'
                   + QString::number(f.microsecond / 1000).rightJustified(3, u'0') + u' '
                   + record.level.name.toString().leftJustified(7, u' ') + u' ' + record.loggerName + u": "
                   + record.message;
    if (record.error)
        line += u" | " + *record.error;
    return line;
}

void configureLogging(std::shared_ptr<LogBuffer> buffer, std::function<void(const QString &)> sink)
{
    Logger &root = Logger::root();
    root.setLevel(LogLevel::info);
    // Cleared first, so that a repeated call does not leave two listeners that each pass on the
    // same record.
    root.clearListeners();
    root.addListener([buffer = std::move(buffer), sink = std::move(sink)](const LogRecord &record) {
        const QString line = Redactor::instance().redact(formatLogLine(record));
        if (buffer)
            buffer->add(line);
        if (sink)
            sink(line);
    });
}

} // namespace ravlo
