#pragma once

#include <QString>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ravlo::test {

// Another program holding a lock of a data file for `holdMs`: with `begin` "BEGIN IMMEDIATE" the
// write lock (readers go on), with "BEGIN EXCLUSIVE" every lock. It writes one row of its own
// into key_values, so that its commit shows. release() ends the hold early.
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
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(lock, std::chrono::milliseconds(holdMs), [this] { return m_released; });
            }
            other.exec("COMMIT");
            released = true;
        });
        while (!locked)
            QThread::msleep(5);
    }
    ~FileLockHolder() { m_thread.join(); }
    // Commits now rather than at the end of the hold; `released` turns true once it has.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }
    FileLockHolder(const FileLockHolder &) = delete;
    FileLockHolder &operator=(const FileLockHolder &) = delete;

    std::atomic<bool> locked = false;
    std::atomic<bool> released = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    std::thread m_thread;
};

} // namespace ravlo::test
