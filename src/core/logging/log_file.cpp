#include "core/logging/log_file.h"

#include "core/logging/logging_setup.h"
#include "core/logging/redactor.h"

namespace ravlo {

LogFile *LogFile::fromEnvironment()
{
    // Never destroyed: records may still be published while statics are torn down at exit.
    static LogFile *const file = [] {
        const QString path = qEnvironmentVariable(variable);
        return path.isEmpty() ? nullptr : new LogFile(path);
    }();
    return file;
}

LogFile::LogFile(const QString &path) : m_file(path)
{
    (void)m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void LogFile::append(const LogRecord &record)
{
    const QByteArray line = (Redactor::instance().redact(formatLogLine(record)) + u'\n').toUtf8();
    const std::lock_guard lock(m_mutex);
    if (m_file.isOpen())
        m_file.write(line);
}

} // namespace ravlo
