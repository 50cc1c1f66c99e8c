#pragma once

#include "data/local/database/sql_session.h"
#include "core/utils/watch_stream.h"

#include <QFuture>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ravlo::detail {

// Owns the one SQLite connection and the thread it lives on. Jobs run one after the other in the
// order they were submitted; the file is opened (and migrated) by the first job. After each job
// whose changes were committed, the watches that read a changed table run again.
class DatabaseWorker
{
public:
    // Runs on the worker with the session, or with null and the error when the database could not
    // be opened or is closed. A job catches its own exceptions.
    using Job = std::function<void(SqlSession *session, std::exception_ptr error)>;

    explicit DatabaseWorker(QString filePath);
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker &) = delete;
    DatabaseWorker &operator=(const DatabaseWorker &) = delete;

    const QString &filePath() const { return m_filePath; }

    void submit(Job job);
    // Registers a watch: `refresh` runs now and after every commit that touched a table the query
    // reads; the tables are found by preparing `sql`.
    void addWatch(std::shared_ptr<WatchState> state, QString sql, Job refresh);
    // Refuses new jobs, lets the queued ones finish, then closes the connection.
    QFuture<void> close();

private:
    struct Watch
    {
        std::shared_ptr<WatchState> state;
        QSet<QString> tables;
        Job refresh;
    };

    void run();
    void enqueue(std::function<void()> item);
    SqlSession *open(std::exception_ptr &error);
    void closeConnection();
    void notifyWatches();

    static int authorize(void *self, int action, const char *a, const char *b, const char *c, const char *d);
    static void onUpdate(void *self, int op, const char *database, const char *table, long long rowId);
    static int onCommit(void *self);
    static void onRollback(void *self);

    const QString m_filePath;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_closing = false;
    bool m_stopped = false;
    std::thread m_thread;

    // Worker thread only.
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    bool m_openTried = false;
    std::exception_ptr m_openError;
    bool m_collectReads = false;
    QSet<QString> m_readTables;
    // The rows changed in the open transaction, by table; names as SQLite gives them, so that a
    // row change costs no conversion or allocation once its table is listed. A table whose list
    // grew too long keeps an empty list marked `tooMany`.
    struct PendingRows
    {
        std::vector<std::int64_t> rowIds;
        bool tooMany = false;
    };
    std::map<std::string, PendingRows, std::less<>> m_pendingTables;
    QSet<QString> m_committedTables;
    // The rows of m_committedTables, for SqlSession::changedRows(); null for too many.
    ChangedRows m_committedRows;
    std::vector<Watch> m_watches;
};

// Makes the folder and every missing one above it, readable by this user only; true when it is
// there.
bool makePrivateFolder(const QString &path);

// The error of a statement issued to a closed database.
std::exception_ptr closedDatabaseError();

} // namespace ravlo::detail
