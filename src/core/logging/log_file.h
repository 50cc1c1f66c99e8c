#pragma once

#include "core/logging/log_record.h"

#include <QFile>
#include <QString>

#include <mutex>

namespace ravlo {

// Appends log records, formatted and redacted as the log ring keeps them, to a file. Each line is
// one unbuffered append, so that several processes can share the file and a killed process loses
// nothing it logged. Safe to use from any thread.
class LogFile
{
public:
    // Names the file every published record is also written to; no file when unset or empty.
    // CI runs the tests so and scans the file for the secrets they use.
    static constexpr char variable[] = "RAVLO_LOG_FILE";

    // The file opened once from the environment variable, or null.
    static LogFile *fromEnvironment();

    // Opens the file for appending, creating it; a file that cannot be opened writes nothing.
    explicit LogFile(const QString &path);
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    void append(const LogRecord &record);

private:
    std::mutex m_mutex;
    QFile m_file;
};

} // namespace ravlo
