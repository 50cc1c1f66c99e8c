#include "data/local/database/database_worker.h"

#include "data/local/database/app_schema.h"

#include "core/errors/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::detail {

struct DatabaseWorker::Connection
{
    static constexpr int kBusyTimeoutMs = 5000;

    // Only the worker's thread ever uses the connection, so SQLite need not lock it on every call.
    explicit Connection(const QString &path)
        : database(path.toUtf8().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX),
          session(database)
    {
        // Another holder of the file (a second program, a backup tool) keeps its lock briefly:
        // wait for it rather than fail at once. First, since the settings below read the file too.
        database.setBusyTimeout(kBusyTimeoutMs);
        // Settings of this connection, not of the file. The default 2 MB page cache made a search
        // walking the document cache re-read every page from the OS; mapped reads skip the copy.
        database.exec("PRAGMA cache_size = -32768");
        database.exec("PRAGMA mmap_size = " + std::to_string(SqlSession::mappedBytes));
    }
    SQLite::Database database;
    SqlSession session;
};

std::exception_ptr closedDatabaseError()
{
    return std::make_exception_ptr(StorageFailure(u"The local database is closed"_s));
}

namespace {

void setTemporaryDirectoryOnce()
{
#ifdef Q_OS_WIN
    // SQLite's own choice of temporary directory does not follow the user's profile on Windows.
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray dir = QDir::toNativeSeparators(QDir::tempPath()).toUtf8();
        sqlite3_temp_directory = sqlite3_mprintf("%s", dir.constData());
    });
#endif
}

} // namespace

// The folder and every missing folder above it, readable by this user only. (On Windows the
// per-user application data folder is private already.)
bool makePrivateFolder(const QString &path)
{
#ifdef Q_OS_WIN
    return QDir().mkpath(path);
#else
    const QFileInfo folder(path);
    if (folder.isDir())
        return true;
    const QString parent = folder.absolutePath();
    if (parent != folder.absoluteFilePath() && !makePrivateFolder(parent))
        return false;
    // Another creator may have won the race.
    return QDir().mkdir(folder.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || QFileInfo(path).isDir();
#endif
}

namespace {

// The database file readable and writable by this user only. SQLite gives its journal, WAL and
// shared-memory files the mode of the database file, so they follow. A new file is created so
// from the start; an older file is narrowed.
void makePrivateFile(const QString &path)
{
#ifndef Q_OS_WIN
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        // A file that appeared meanwhile is left to SQLite.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            file.close();
    } else if (info.isFile()
               && (info.permissions()
                   & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                      | QFile::ExeOther))) {
        file.setPermissions(ownerOnly);
    }
#else
    Q_UNUSED(path);
#endif
}

} // namespace

DatabaseWorker::DatabaseWorker(QString filePath) : m_filePath(std::move(filePath))
{
    m_thread = std::thread([this] { run(); });
}

DatabaseWorker::~DatabaseWorker()
{
    close();
    m_thread.join();
}

void DatabaseWorker::enqueue(std::function<void()> item)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(item));
    }
    m_wake.notify_one();
}

void DatabaseWorker::submit(Job job)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_closing) {
            lock.unlock();
            job(nullptr, closedDatabaseError());
            return;
        }
        m_queue.push_back([this, job = std::move(job)] {
            std::exception_ptr error;
            SqlSession *session = open(error);
            job(session, error);
        });
    }
    m_wake.notify_one();
}

void DatabaseWorker::addWatch(std::shared_ptr<WatchState> state, QString sql, Job refresh)
{
    submit([this, state = std::move(state), sql = std::move(sql), refresh](SqlSession *session,
                                                                           std::exception_ptr error) {
        if (!session || state->isCancelled()) {
            refresh(nullptr, error ? error : closedDatabaseError());
            return;
        }
        // Preparing the query reports through the authorizer every table that it reads.
        QSet<QString> tables;
        try {
            m_readTables.clear();
            m_collectReads = true;
            SQLite::Statement probe(m_connection->database, sql.toUtf8().toStdString());
            m_collectReads = false;
            tables = std::exchange(m_readTables, {});
        } catch (...) {
            m_collectReads = false;
            try {
                rethrowAsStorageFailure(u"The local database could not run a statement"_s);
            } catch (...) {
                refresh(nullptr, std::current_exception());
            }
            return;
        }
        m_watches.push_back(Watch{state, std::move(tables), refresh});
        refresh(session, nullptr);
    });
}

QFuture<void> DatabaseWorker::close()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) {
            promise->finish();
            return future;
        }
        if (m_closing) {
            // Already closing: finish with the queue that runs before the connection closes.
            m_queue.push_back([promise] { promise->finish(); });
        } else {
            m_closing = true;
            m_queue.push_back([this, promise] {
                closeConnection();
                {
                    std::lock_guard lock(m_mutex);
                    m_stopped = true;
                }
                promise->finish();
            });
        }
    }
    m_wake.notify_one();
    return future;
}

void DatabaseWorker::run()
{
    for (;;) {
        std::function<void()> item;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopped; });
            if (m_queue.empty())
                return;
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        item();
        notifyWatches();
    }
}

SqlSession *DatabaseWorker::open(std::exception_ptr &error)
{
    if (m_connection) {
        return &m_connection->session;
    }
    if (m_openTried) {
        error = m_openError ? m_openError : closedDatabaseError();
        return nullptr;
    }
    m_openTried = true;
    try {
        setTemporaryDirectoryOnce();
        const QFileInfo file(m_filePath);
        if (!makePrivateFolder(file.absolutePath()))
            throw StorageFailure(StorageProblem::folderNotCreated,
                                 u"The folder of the local database could not be created"_s,
                                 QDir::toNativeSeparators(file.absolutePath()), false,
                                 FailureFields{{}, file.absolutePath(), {}, {}});
        makePrivateFile(m_filePath);
        auto connection = std::make_unique<Connection>(m_filePath);
        schema::migrate(connection->session);
        sqlite3 *handle = connection->database.getHandle();
        sqlite3_set_authorizer(handle, &DatabaseWorker::authorize, this);
        sqlite3_update_hook(handle, &DatabaseWorker::onUpdate, this);
        sqlite3_commit_hook(handle, &DatabaseWorker::onCommit, this);
        sqlite3_rollback_hook(handle, &DatabaseWorker::onRollback, this);
        m_connection = std::move(connection);
        return &m_connection->session;
    } catch (...) {
        try {
            rethrowAsStorageFailure(u"The local database could not be opened"_s, m_filePath);
        } catch (...) {
            error = std::current_exception();
        }
    }
    // A file held by another program is tried again by the next statement; any other failure
    // stays, so that nothing runs on a file that could not be opened or upgraded.
    try {
        std::rethrow_exception(error);
    } catch (const StorageFailure &failure) {
        if (failure.problem() == StorageProblem::inUse)
            m_openTried = false;
    } catch (...) {
    }
    if (m_openTried)
        m_openError = error;
    return nullptr;
}

void DatabaseWorker::closeConnection()
{
    m_openTried = true;
    if (!m_openError)
        m_openError = closedDatabaseError();
    m_watches.clear();
    m_connection.reset();
}

void DatabaseWorker::notifyWatches()
{
    if (m_committedTables.isEmpty())
        return;
    const QSet<QString> changed = std::exchange(m_committedTables, {});
    const ChangedRows rows = std::exchange(m_committedRows, {});
    std::erase_if(m_watches, [](const Watch &w) { return w.state->isCancelled(); });
    if (!m_connection)
        return;
    // Refreshing may register or drop nothing, but copy anyway: a refresh runs user code.
    const std::vector<Watch> watches = m_watches;
    SqlSession &session = m_connection->session;
    for (const Watch &w : watches) {
        if (!w.tables.intersects(changed) || w.state->isCancelled())
            continue;
        session.setChangedRows(&rows);
        try {
            w.refresh(&session, nullptr);
        } catch (...) {
            session.setChangedRows(nullptr);
            throw;
        }
        session.setChangedRows(nullptr);
    }
}

int DatabaseWorker::authorize(void *self, int action, const char *a, const char *, const char *, const char *)
{
    auto *worker = static_cast<DatabaseWorker *>(self);
    if (action == SQLITE_READ && worker->m_collectReads && a)
        worker->m_readTables.insert(QString::fromUtf8(a));
    // Deleting all rows at once would bypass the update hook; ignoring the delete authorization
    // makes SQLite delete row by row, so watchers of the table still hear of it.
    if (action == SQLITE_DELETE && a && qstrncmp(a, "sqlite_", 7) != 0)
        return SQLITE_IGNORE;
    return SQLITE_OK;
}

namespace {

// Changed rows listed per table between two runs of the watches; beyond this, a watch reads the
// table whole anyway.
constexpr std::size_t kListedRows = 512;

} // namespace

void DatabaseWorker::onUpdate(void *self, int, const char *, const char *table, long long rowId)
{
    auto &pending = static_cast<DatabaseWorker *>(self)->m_pendingTables;
    auto it = pending.find(std::string_view(table));
    if (it == pending.end())
        it = pending.emplace(table, PendingRows{}).first;
    PendingRows &rows = it->second;
    if (rows.tooMany)
        return;
    if (rows.rowIds.size() < kListedRows) {
        rows.rowIds.push_back(rowId);
    } else {
        rows.tooMany = true;
        rows.rowIds = {};
    }
}

int DatabaseWorker::onCommit(void *self)
{
    auto *worker = static_cast<DatabaseWorker *>(self);
    for (const auto &[table, rows] : worker->m_pendingTables) {
        const QString name = QString::fromStdString(table);
        const bool known = !worker->m_committedTables.contains(name) || worker->m_committedRows.value(name);
        worker->m_committedTables.insert(name);
        if (!known || rows.tooMany) {
            worker->m_committedRows.insert(name, nullptr);
            continue;
        }
        std::shared_ptr<QSet<std::int64_t>> &listed = worker->m_committedRows[name];
        if (!listed)
            listed = std::make_shared<QSet<std::int64_t>>();
        for (const std::int64_t rowId : rows.rowIds)
            listed->insert(rowId);
        if (std::size_t(listed->size()) > kListedRows)
            listed = nullptr;
    }
    worker->m_pendingTables.clear();
    return 0;
}

void DatabaseWorker::onRollback(void *self)
{
    static_cast<DatabaseWorker *>(self)->m_pendingTables.clear();
}

} // namespace ravlo::detail
