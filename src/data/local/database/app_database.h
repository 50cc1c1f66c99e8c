#pragma once

#include "data/local/database/app_tables.h"
#include "data/local/database/sql_session.h"
#include "core/utils/watch_stream.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <memory>
#include <optional>
#include <type_traits>

namespace ravlo {

namespace detail {
class DatabaseWorker;
}

// The database file of this user: "ravlo.sqlite" in the application-data directory, joined with
// the platform's separator.
QString appDatabaseFile();

// The application's SQLite database. One connection lives on one worker thread; every statement,
// transaction and watch query runs there in the order it was issued, and callers await the
// results on their own thread (which needs an event loop). The file is opened, created or upgraded
// to schema version 11 by the first statement; an error of opening fails that statement and
// every later one. All errors arrive as StorageFailure.
class AppDatabase final
{
public:
    static constexpr int schemaVersion = 11;

    // Builds the database over this file without touching it.
    explicit AppDatabase(QString filePath);
    // Lets the queued work finish, then closes the connection.
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    const QString &filePath() const;

    // Runs one statement with positional arguments; the result is the number of rows changed.
    QCoro::Task<int> execute(QString sql, SqlArgs args = {});

    // The rows of a query, each built by map(const SqlRow &) on the worker.
    template<typename F, typename T = std::invoke_result_t<F &, const SqlRow &>>
    QCoro::Task<QList<T>> select(QString sql, SqlArgs args, F map)
    {
        return run([sql = std::move(sql), args = std::move(args), map](SqlSession &s) {
            return s.select(sql, args, map);
        });
    }

    // The first row of a query, or none.
    template<typename F, typename T = std::invoke_result_t<F &, const SqlRow &>>
    QCoro::Task<std::optional<T>> selectOne(QString sql, SqlArgs args, F map)
    {
        return run([sql = std::move(sql), args = std::move(args), map](SqlSession &s) {
            return s.selectOne(sql, args, map);
        });
    }

    // An aggregate (COUNT, MAX...) in the first column of the first row; none when NULL.
    QCoro::Task<std::optional<std::int64_t>> selectInteger(QString sql, SqlArgs args = {});

    // Runs body(SqlSession &) on the worker as one transaction: it commits when the body returns
    // and rolls back everything when it throws, and the error reaches the caller. Nothing else runs
    // on the connection meanwhile. session.transaction() inside the body joins this transaction.
    template<typename F, typename R = std::invoke_result_t<F &, SqlSession &>>
    QCoro::Task<R> transaction(F body)
    {
        return run([body = std::move(body)](SqlSession &s) mutable { return s.transaction(body); });
    }

    // Runs body(SqlSession &) on the worker without opening a transaction.
    template<typename F, typename R = std::invoke_result_t<F &, SqlSession &>>
    QCoro::Task<R> run(F body)
    {
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        submit([promise, body = std::move(body)](SqlSession *session, std::exception_ptr error) mutable {
            if (session) {
                try {
                    if constexpr (std::is_void_v<R>)
                        body(*session);
                    else
                        promise->addResult(body(*session));
                } catch (...) {
                    error = std::current_exception();
                }
            }
            if (error)
                promise->setException(error);
            promise->finish();
        });
        return awaitFuture(std::move(future));
    }

    // Watches a query: its rows at once, then again after every committed change of a table that
    // it reads (changes made by triggers included), never after a rollback.
    template<typename F, typename T = std::invoke_result_t<F &, const SqlRow &>>
    WatchStream<QList<T>> watch(QString sql, SqlArgs args, F map)
    {
        return watchQuery<QList<T>>(sql, [sql, args, map](SqlSession &s) { return s.select(sql, args, map); });
    }

    // Watches the first row of a query, or none.
    template<typename F, typename T = std::invoke_result_t<F &, const SqlRow &>>
    WatchStream<std::optional<T>> watchOne(QString sql, SqlArgs args, F map)
    {
        return watchQuery<std::optional<T>>(sql,
                                            [sql, args, map](SqlSession &s) { return s.selectOne(sql, args, map); });
    }

    // Watches what body(SqlSession &) reads on the worker, run again after every committed change
    // of a table that the query `sql` reads; body runs `sql` itself. For watches that keep state
    // from one run to the next (the runs of one watch never overlap).
    template<typename F, typename V = std::invoke_result_t<F &, SqlSession &>>
    WatchStream<V> watchWith(QString sql, F body)
    {
        return watchQuery<V>(std::move(sql), std::move(body));
    }

    // The key-value store. Values are plain text; callers encode and decode them.
    QCoro::Task<std::optional<QString>> readValue(QString key);
    // Inserts the key or updates its value in place (the insert trigger fires only on the first write).
    QCoro::Task<> writeValue(QString key, QString value);
    // The number of rows deleted (0 or 1).
    QCoro::Task<int> deleteValue(QString key);

    // Deletes the cached authority data of one environment, in one transaction.
    QCoro::Task<> clearCaches(QString environmentKey);

    // Lets the statements issued before it finish, then closes the connection; later statements
    // fail with StorageFailure. A closed database is not opened again.
    QCoro::Task<> close();

    // The tables, with their SQL names and columns.
    static const TableInfo &drafts() { return tables::drafts(); }
    static const TableInfo &submissions() { return tables::submissions(); }
    static const TableInfo &cachedDocuments() { return tables::cachedDocuments(); }
    static const TableInfo &cachedDocumentTypes() { return tables::cachedDocumentTypes(); }
    static const TableInfo &cachedSchemas() { return tables::cachedSchemas(); }
    static const TableInfo &notifications() { return tables::notifications(); }
    static const TableInfo &cachedCodes() { return tables::cachedCodes(); }
    static const TableInfo &keyValues() { return tables::keyValues(); }
    static const TableInfo &posDevices() { return tables::posDevices(); }
    static const TableInfo &posReceipts() { return tables::posReceipts(); }
    static const TableInfo &receiptBatches() { return tables::receiptBatches(); }
    static const TableInfo &savedReceivers() { return tables::savedReceivers(); }
    static const TableInfo &receiptDrafts() { return tables::receiptDrafts(); }
    static const TableInfo &productCategories() { return tables::productCategories(); }
    static const TableInfo &products() { return tables::products(); }
    static const TableInfo &syncOutbox() { return tables::syncOutbox(); }
    static const TableInfo &syncRecords() { return tables::syncRecords(); }
    static const TableInfo &syncControl() { return tables::syncControl(); }
    static const QList<const TableInfo *> &allTables() { return tables::allTables(); }

private:
    using Job = std::function<void(SqlSession *, std::exception_ptr)>;
    void submit(Job job);
    static void addWatch(const std::weak_ptr<detail::DatabaseWorker> &worker,
                         std::shared_ptr<detail::WatchState> state, QString sql, Job refresh);

    template<typename R>
    static QCoro::Task<R> awaitFuture(QFuture<R> future)
    {
        if constexpr (std::is_void_v<R>)
            co_await future;
        else
            co_return co_await future;
    }

    template<typename V>
    WatchStream<V> watchQuery(QString sql, std::function<V(SqlSession &)> query)
    {
        std::weak_ptr<detail::DatabaseWorker> worker = m_worker;
        return WatchStream<V>([worker, sql, query](std::function<void(const V &)> onValue,
                                                   std::function<void(const Failure &)> onError) {
            auto channel = std::make_shared<detail::WatchChannel<V>>(std::move(onValue), std::move(onError));
            std::weak_ptr<detail::WatchChannel<V>> weakChannel = channel;
            addWatch(worker, channel, sql, [weakChannel, query](SqlSession *session, std::exception_ptr error) {
                const auto target = weakChannel.lock();
                if (!target)
                    return;
                if (session) {
                    try {
                        target->deliverValue(query(*session));
                        return;
                    } catch (...) {
                        error = std::current_exception();
                    }
                }
                target->deliverError(error);
            });
            return WatchSubscription(channel);
        });
    }

    std::shared_ptr<detail::DatabaseWorker> m_worker;
};

// A new database over appDatabaseFile(); the file is opened by the first statement.
std::unique_ptr<AppDatabase> openAppDatabase();

} // namespace ravlo
