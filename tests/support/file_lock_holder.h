#pragma once

#include <QString>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <thread>

namespace ravlo::test {

// Another program holding a lock of a data file for `holdMs`: with `begin` "BEGIN IMMEDIATE" the
// write lock (readers go on), with "BEGIN EXCLUSIVE" every lock. It writes one row of its own
// into key_values, so that its commit shows.
class FileLockHolder
{
public:
    FileLockHolder(const QString &path, const char *begin, int holdMs)
    {
        m_thread = std::thread([this, path, begin, holdMs] {
            SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            other.setBusyTimeout(10000);
            other.exec(begin);
            other.exec("INSERT OR REPLACE INTO key_values (key, value) VALUES ('other', 'program')");
            locked = true;
            QThread::msleep(holdMs);
            other.exec("COMMIT");
        });
        while (!locked)
            QThread::msleep(5);
    }
    ~FileLockHolder() { m_thread.join(); }
    FileLockHolder(const FileLockHolder &) = delete;
    FileLockHolder &operator=(const FileLockHolder &) = delete;

    std::atomic<bool> locked = false;

private:
    std::thread m_thread;
};

} // namespace ravlo::test
