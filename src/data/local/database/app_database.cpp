/*
 * Gives the program its database file path and a front to the worker that owns the database work.
 * Calls are packed into jobs that take an SqlSession and are passed to the shared DatabaseWorker;
 * the key-value and cache methods are fixed SQL statements on top of that. Watches hold the worker
 * only weakly, so they have to cope with its being gone.
 */
#include "data/local/database/app_database.h"

#include "data/local/database/database_worker.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

QString appDatabaseFile()
{
    // Qt derives this directory from the application's organisation and name, so both must be set
    // before the first call. Only the path is built; no directory is created here.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir::toNativeSeparators(QDir(dir).filePath(u"ravlo.sqlite"_s));
}

std::unique_ptr<AppDatabase> openAppDatabase()
{
    // Each call makes a new AppDatabase with a worker of its own.
    return std::make_unique<AppDatabase>(appDatabaseFile());
}

AppDatabase::AppDatabase(QString filePath) : m_worker(std::make_shared<detail::DatabaseWorker>(std::move(filePath))) {}

AppDatabase::~AppDatabase() = default;

const QString &AppDatabase::filePath() const
{
    return m_worker->filePath();
}

void AppDatabase::submit(Job job)
{
    m_worker->submit(std::move(job));
}

void AppDatabase::addWatch(const std::weak_ptr<detail::DatabaseWorker> &worker,
                           std::shared_ptr<detail::WatchState> state, QString sql, Job refresh)
{
    // The lock keeps the worker alive during the call. If it is already gone, refresh runs at once
    // on the calling thread with a null session and the error, so it must look at the error before
    // using the session.
    if (const auto w = worker.lock())
        w->addWatch(std::move(state), std::move(sql), std::move(refresh));
    else
        refresh(nullptr, detail::closedDatabaseError());
}

QCoro::Task<int> AppDatabase::execute(QString sql, SqlArgs args)
{
    // The SQL and its arguments are moved into the job, which then depends on nothing of the
    // caller's.
    return run([sql = std::move(sql), args = std::move(args)](SqlSession &s) { return s.execute(sql, args); });
}

QCoro::Task<std::optional<std::int64_t>> AppDatabase::selectInteger(QString sql, SqlArgs args)
{
    return run([sql = std::move(sql), args = std::move(args)](SqlSession &s) { return s.selectInteger(sql, args); });
}

QCoro::Task<std::optional<QString>> AppDatabase::readValue(QString key)
{
    return selectOne(u"SELECT value FROM key_values WHERE key = ?"_s, {std::move(key)},
                     [](const SqlRow &row) { return row.text(0); });
}

QCoro::Task<> AppDatabase::writeValue(QString key, QString value)
{
    // An upsert, not INSERT OR REPLACE: replacing would delete and insert the row, firing the
    // insert trigger on every write of the settings.
    return run([key = std::move(key), value = std::move(value)](SqlSession &s) {
        // excluded.value is the value this INSERT tried to add. SQLite accepts ON CONFLICT(key)
        // only if key is unique in the table.
        s.execute(u"INSERT INTO key_values (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"_s,
                  {key, value});
    });
}

QCoro::Task<int> AppDatabase::deleteValue(QString key)
{
    return execute(u"DELETE FROM key_values WHERE key = ?"_s, {std::move(key)});
}

QCoro::Task<> AppDatabase::clearCaches(QString environmentKey)
{
    // The four deletes share one transaction, and the env condition leaves other environments'
    // rows alone. A new cache table kept per environment needs its own line here.
    return transaction([env = std::move(environmentKey)](SqlSession &s) {
        s.execute(u"DELETE FROM cached_documents WHERE env = ?"_s, {env});
        s.execute(u"DELETE FROM cached_document_types WHERE env = ?"_s, {env});
        s.execute(u"DELETE FROM cached_schemas WHERE env = ?"_s, {env});
        s.execute(u"DELETE FROM cached_codes WHERE env = ?"_s, {env});
    });
}

QCoro::Task<> AppDatabase::close()
{
    // A failure while closing is passed on to the awaiting caller.
    co_await m_worker->close();
}

} // namespace ravlo
