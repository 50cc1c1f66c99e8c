#pragma once

#include "core/errors/failure.h"
#include "data/local/database/sql_row.h"
#include "data/local/database/table_info.h"

#include <QHash>
#include <QSet>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace SQLite {
class Database;
class Statement;
}

namespace ravlo {

namespace detail {
template<typename T>
inline constexpr bool isStringBuilder = false;
template<typename A, typename B>
inline constexpr bool isStringBuilder<QStringBuilder<A, B>> = true;
} // namespace detail

enum class InsertMode { plain, orIgnore, orReplace };

// Rowids of changed rows by table; null for a table whose changed rows were too many to list.
using ChangedRows = QHash<QString, std::shared_ptr<QSet<std::int64_t>>>;

// The database connection as seen on its worker thread. Transaction bodies and other work sent to
// the worker receive it and run statements synchronously; it must not leave the worker.
// Every value is bound to a positional parameter; SQL text is built from constants only.
// Every error is thrown as StorageFailure.
class SqlSession
{
public:
    // Built by the database worker over its connection.
    explicit SqlSession(SQLite::Database &db);
    SqlSession(const SqlSession &) = delete;
    SqlSession &operator=(const SqlSession &) = delete;
    ~SqlSession();

    // The bytes of the file that the connection maps into memory for its reads.
    static constexpr std::int64_t mappedBytes = 268435456;

    // Runs one statement; the result is the number of rows it changed.
    int execute(const QString &sql, const SqlArgs &args = {});

    // Runs body with the file not mapped, then maps it again. A mapped file is mapped anew after
    // every commit that grows it, and the kernel moves the whole mapping's page tables each time:
    // a run of thousands of growing commits (an import) reads through the page cache instead.
    template<typename F>
    std::invoke_result_t<F &, SqlSession &> unmapped(F &&body)
    {
        struct MapAgain
        {
            SqlSession &session;
            ~MapAgain() { session.setMappedBytes(mappedBytes); }
        };
        setMappedBytes(0);
        const MapAgain again{*this};
        return body(*this);
    }
    // Runs a query and calls onRow for each row of its result.
    void forEachRow(const QString &sql, const SqlArgs &args, const std::function<void(const SqlRow &)> &onRow);

    template<typename F, typename T = std::invoke_result_t<F &, const SqlRow &>>
    QList<T> select(const QString &sql, const SqlArgs &args, F map)
    {
        static_assert(!detail::isStringBuilder<T>, "the row mapper returns a string builder whose parts die with it; return QString");
        QList<T> rows;
        forEachRow(sql, args, [&](const SqlRow &row) { rows.append(map(row)); });
        return rows;
    }

    // The first row of the result, or none.
    template<typename F, typename T = std::invoke_result_t<F &, const SqlRow &>>
    std::optional<T> selectOne(const QString &sql, const SqlArgs &args, F map)
    {
        static_assert(!detail::isStringBuilder<T>, "the row mapper returns a string builder whose parts die with it; return QString");
        std::optional<T> first;
        forEachRow(sql, args, [&](const SqlRow &row) {
            if (!first)
                first.emplace(map(row));
        });
        return first;
    }

    // The integer in the first column of the first row (an aggregate such as COUNT or MAX), or
    // none when there is no row or it is NULL.
    std::optional<std::int64_t> selectInteger(const QString &sql, const SqlArgs &args = {});

    // Runs body atomically: commits when it returns, rolls back and rethrows when it throws.
    // A transaction started inside another one joins it; when a joined body fails, the whole
    // outer transaction rolls back even if the outer body catches the error. The body is called
    // where it stands: what it holds (all the rows of an import) is never copied.
    template<typename F>
    std::invoke_result_t<F &, SqlSession &> transaction(F &&body)
    {
        using R = std::invoke_result_t<F &, SqlSession &>;
        if (m_depth > 0) {
            ++m_depth;
            try {
                if constexpr (std::is_void_v<R>) {
                    body(*this);
                    --m_depth;
                    return;
                } else {
                    R result = body(*this);
                    --m_depth;
                    return result;
                }
            } catch (...) {
                --m_depth;
                m_joinedFailed = true;
                throw;
            }
        }
        begin();
        try {
            if constexpr (std::is_void_v<R>) {
                body(*this);
                commit();
            } else {
                R result = body(*this);
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }
    bool inTransaction() const { return m_depth > 0; }

    // Inserts one row. The columns must belong to the table, and every column the table requires
    // on insert must be given (StorageFailure names the first missing one).
    void insert(const TableInfo &table, const RowValues &values, InsertMode mode = InsertMode::plain);
    // Inserts the row or, when its primary key exists, updates the given columns that are not
    // part of the key. The key columns must be given.
    void upsert(const TableInfo &table, const RowValues &values);
    // Updates the given columns of the rows that match `where` (SQL with positional parameters
    // bound to whereArgs after the values); the result is the number of rows changed.
    int update(const TableInfo &table, const RowValues &values, const QString &where, const SqlArgs &whereArgs);

    std::int64_t lastInsertRowId() const;

    // While the watches run after a commit: the rowids of the rows of `table` that this
    // connection changed since the watches last ran (empty when none). Null at any other time, or
    // when too many rows changed to list them: then any row may have changed. Rows changed by
    // another connection are never listed (PRAGMA data_version tells of those).
    const QSet<std::int64_t> *changedRows(const QString &table) const;
    // For the database worker: what changedRows() answers from; null outside watch runs. Tables
    // listed with null had too many changed rows to list.
    void setChangedRows(const ChangedRows *changes) { m_changes = changes; }

private:
    // Never throws: without a mapping, reads go through the page cache.
    void setMappedBytes(std::int64_t bytes) noexcept;
    class BoundStatement;
    QString fileName() const;
    // A prepared statement with the arguments bound, from the cache when it is free.
    std::shared_ptr<BoundStatement> prepare(const QString &sql, const SqlArgs &args);
    void begin();
    void commit();
    void rollback();

    SQLite::Database *m_db;
    QHash<QString, std::shared_ptr<BoundStatement>> m_cache;
    // The statements found last, by the text they were found with: callers pass the same
    // constants again and again, which then costs no hashing of a long SQL text. The texts are
    // held, so that their data cannot stand for another text meanwhile.
    struct Recent
    {
        QString sql;
        std::weak_ptr<BoundStatement> statement;
    };
    std::array<Recent, 8> m_recent;
    std::size_t m_nextRecent = 0;
    int m_depth = 0;
    bool m_joinedFailed = false;
    const ChangedRows *m_changes = nullptr;
};

// Turns the exception in flight into StorageFailure (a Failure passes through unchanged). An
// error of SQLite gives the problem its result code names; `file` is the database file it
// happened on.
[[noreturn]] void rethrowAsStorageFailure(const QString &context, const QString &file = {});

// The problem an SQLite result code (primary or extended) is about, for the user's sentence.
StorageProblem storageProblemOf(int sqliteResultCode);

} // namespace ravlo
