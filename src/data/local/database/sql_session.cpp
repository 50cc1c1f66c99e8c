/*
 * Runs SQL text with bound arguments on one SQLite connection and reports errors as
 * StorageFailure. Everything that takes arguments goes through prepare(), which finds or compiles
 * a statement and binds to it, and then through execute() or forEachRow(), which step it and reset
 * it. The write helpers check column names against the TableInfo, build their SQL and pass it to
 * execute(). begin(), commit() and rollback() keep the transaction state, and changedRows()
 * answers from a list lent to the session while watches run.
 */
#include "data/local/database/sql_session.h"

#include "core/errors/failure.h"

#include <QDir>
#include <QStringEncoder>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

StorageProblem storageProblemOf(int sqliteResultCode)
{
    // Extended result codes keep the primary code in their low byte: 517, a form of SQLITE_BUSY,
    // masks to 5 and so counts as inUse.
    switch (sqliteResultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StorageProblem::inUse;
    case SQLITE_FULL:
        return StorageProblem::diskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return StorageProblem::readOnly;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return StorageProblem::damaged;
    default:
        return StorageProblem::other;
    }
}

// Call this only from inside a catch block, since the bare throw ends the program when no
// exception is being handled. It leaves by throwing in every case, which is why execute() needs no
// return after it. A Failure passes unchanged, so the innermost description survives several
// layers; an exception not derived from std::exception also passes as it is.
void rethrowAsStorageFailure(const QString &context, const QString &file)
{
    try {
        throw;
    } catch (const Failure &) {
        throw;
    } catch (const SQLite::Exception &e) {
        const StorageProblem problem = storageProblemOf(e.getExtendedErrorCode());
        std::optional<QString> path;
        // The path goes along only for a damaged file, and only if the caller knew it.
        if (problem == StorageProblem::damaged && !file.isEmpty())
            path = QDir::toNativeSeparators(file);
        throw StorageFailure(problem, context, std::move(path), false,
                             FailureFields{{}, QString::fromUtf8(e.what()), {}, std::current_exception()});
    } catch (const std::exception &e) {
        throw StorageFailure(context, false, FailureFields{{}, QString::fromUtf8(e.what()), {}, std::current_exception()});
    }
}

namespace {

const QString kStatementFailed = u"The local database could not run a statement"_s;

// Resets a statement when its use ends, so that no finished or failed query keeps a read
// transaction open.
struct ResetOnExit
{
    SQLite::Statement &statement;
    // Resetting repeats the error of the last step as an exception, and one leaving a destructor
    // would end the program.
    ~ResetOnExit()
    {
        try {
            statement.reset();
        } catch (...) {
            // The error was reported by the step that failed.
        }
    }
};

// A quote inside the name is not doubled, so pass only table and column names known to a
// TableInfo.
QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

void checkColumns(const TableInfo &table, const RowValues &values)
{
    // With no column the helpers would build an empty column or SET list, which SQLite rejects as
    // a syntax error.
    if (values.isEmpty())
        throw StorageFailure(u"A write to "_s + table.name + u" gave no column"_s);
    for (const auto &[name, value] : values) {
        if (!table.column(name))
            throw StorageFailure(u"The table "_s + table.name + u" has no column "_s + name);
    }
}

// Looks for the name only; a listed column whose value is NULL passes and is left to the table's
// own constraints.
bool hasColumn(const RowValues &values, const QString &name)
{
    for (const auto &v : values) {
        if (v.first == name)
            return true;
    }
    return false;
}

} // namespace

SqlSession::SqlSession(SQLite::Database &db) : m_db(&db) {}

QString SqlSession::fileName() const
{
    return QString::fromStdString(m_db->getFilename());
}

// A statement with the UTF-8 texts of its bound arguments, which SQLite reads in place until the
// next binding: one conversion per text, into buffers that keep their capacity from one use to
// the next.
class SqlSession::BoundStatement : public SQLite::Statement
{
public:
    using SQLite::Statement::Statement;

    // The statement must have been reset, as SQLite refuses to bind to one that is still being
    // stepped. Every parameter is overwritten, so nothing of the previous use remains and the
    // bindings need no clearing.
    void bindAll(const SqlArgs &args)
    {
        if (args.size() != getBindParameterCount())
            throw StorageFailure(u"A statement was given "_s + QString::number(args.size()) + u" arguments for "_s
                                 + QString::number(getBindParameterCount()) + u" parameters"_s);
        // The parameter count of a statement is fixed, so this grows at the first use only, before
        // SQLite holds a pointer into the strings. Moving them later would leave it with stale
        // addresses.
        if (m_texts.size() < std::size_t(args.size()))
            m_texts.resize(std::size_t(args.size()));
        for (int i = 0; i < args.size(); ++i) {
            const int index = i + 1;
            std::visit(
                [&](const auto &v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::monostate>) {
                        bind(index);
                    } else if constexpr (std::is_same_v<V, std::int64_t>) {
                        bind(index, static_cast<int64_t>(v));
                    } else if constexpr (std::is_same_v<V, QString>) {
                        // A null QString is stored as an empty text just like an empty one; only
                        // the monostate above gives NULL. The literal lives as long as the
                        // program, so it needs no buffer.
                        if (v.isEmpty()) {
                            bindNoCopy(index, "");
                            return;
                        }
                        QStringEncoder encoder(QStringEncoder::Utf8);
                        // Encoded into a buffer that only grows, then copied at its length: no
                        // zero-filling of the room the encoder asks for at every use.
                        const auto needed = std::size_t(encoder.requiredSpace(v.size()));
                        if (m_scratch.size() < needed)
                            m_scratch.resize(needed);
                        const char *end = encoder.appendToBuffer(m_scratch.data(), v);
                        std::string &text = m_texts[std::size_t(i)];
                        // The length is what the encoder wrote, not v.size(): a single "é" is one
                        // UTF-16 unit but two bytes.
                        text.assign(m_scratch.data(), std::size_t(end - m_scratch.data()));
                        bindNoCopy(index, text);
                    } else {
                        // Unlike the texts, a blob is copied by SQLite at this call, so the
                        // argument need not outlive it.
                        bind(index, v.constData(), int(v.size()));
                    }
                },
                args[i].storage());
        }
    }

private:
    std::vector<std::string> m_texts;
    std::string m_scratch;
};

SqlSession::~SqlSession() = default;

// Returns a statement that is bound and not in use elsewhere. When a forEachRow() callback runs
// the same SQL again, the outer call still holds the cached statement, its count is 2 rather than
// 1, and the inner call compiles one of its own. That one is not cached and goes away with the
// inner call.
std::shared_ptr<SqlSession::BoundStatement> SqlSession::prepare(const QString &sql, const SqlArgs &args)
{
    std::shared_ptr<BoundStatement> statement;
    // A text object met lately (not merely equal text): no lookup. A statement is free when only
    // the cache holds it besides this.
    bool recent = false;
    for (const Recent &r : m_recent) {
        // Each slot shares the text's buffer, so its address cannot be taken over by another text
        // while the slot remembers it. The null test keeps unused slots from matching.
        if (r.sql.constData() == sql.constData() && r.sql.size() == sql.size() && !r.sql.isNull()) {
            recent = true;
            // The slot holds the statement weakly, so it adds nothing to the count: 2 means the
            // cache and `found`.
            if (auto found = r.statement.lock(); found && found.use_count() == 2)
                statement = std::move(found);
            break;
        }
    }
    if (!statement) {
        auto it = m_cache.find(sql);
        if (it != m_cache.end() && it.value().use_count() == 1) {
            statement = it.value();
        } else {
            statement = std::make_shared<BoundStatement>(*m_db, sql.toUtf8().toStdString());
            if (it == m_cache.end())
                it = m_cache.insert(sql, statement);
        }
        // Only the cached statement is remembered, never a temporary one; the slots are then
        // reused in turn.
        if (!recent && it.value() == statement) {
            m_recent[m_nextRecent] = {sql, statement};
            m_nextRecent = (m_nextRecent + 1) % m_recent.size();
        }
    }
    statement->bindAll(args);
    return statement;
}

void SqlSession::setMappedBytes(std::int64_t bytes) noexcept
{
    // A refused setting is dropped, because mapping changes how pages are read and not what they
    // hold.
    try {
        m_db->exec("PRAGMA mmap_size = " + std::to_string(bytes));
    } catch (...) {
    }
}

int SqlSession::execute(const QString &sql, const SqlArgs &args)
{
    try {
        const auto statement = prepare(sql, args);
        // Declared after the statement, so it runs first on exit: the statement is reset before
        // prepare() can see it as free.
        ResetOnExit reset{*statement};
        while (statement->executeStep()) {
        }
        // The count is that of the latest INSERT, UPDATE or DELETE, so it tells nothing after a
        // statement such as BEGIN or SAVEPOINT.
        return m_db->getChanges();
    } catch (...) {
        rethrowAsStorageFailure(kStatementFailed, fileName());
    }
}

void SqlSession::forEachRow(const QString &sql, const SqlArgs &args, const std::function<void(const SqlRow &)> &onRow)
{
    try {
        const auto statement = prepare(sql, args);
        ResetOnExit reset{*statement};
        // One SqlRow serves every step, so a callback must not keep it or any view taken from it.
        // What the callback throws takes the same path as an SQLite error.
        const SqlRow row(*statement);
        while (statement->executeStep())
            onRow(row);
    } catch (...) {
        rethrowAsStorageFailure(kStatementFailed, fileName());
    }
}

// No row and a NULL in the first row both give an empty optional. Later rows are ignored but still
// stepped through.
std::optional<std::int64_t> SqlSession::selectInteger(const QString &sql, const SqlArgs &args)
{
    std::optional<std::int64_t> out;
    bool first = true;
    forEachRow(sql, args, [&](const SqlRow &row) {
        if (first)
            out = row.optInteger(0);
        first = false;
    });
    return out;
}

void SqlSession::begin()
{
    // Takes the write lock at once: a deferred transaction that read first and then met another
    // writer would fail at once instead of waiting for the lock (SQLite will not wait where two
    // readers could each wait for the other).
    execute(u"BEGIN IMMEDIATE"_s);
    // Set only once BEGIN has succeeded, so a failed start leaves the depth as it was.
    m_depth = 1;
    m_joinedFailed = false;
}

void SqlSession::commit()
{
    // Throws before COMMIT is reached. After this or a failed COMMIT the depth is still set, and
    // rollback() is what clears it.
    if (m_joinedFailed)
        throw StorageFailure(u"A joined transaction failed, so the whole transaction was rolled back"_s);
    execute(u"COMMIT"_s);
    m_depth = 0;
}

void SqlSession::rollback()
{
    // The state is cleared before anything can return early or fail, so the session is ready for
    // another begin().
    m_depth = 0;
    m_joinedFailed = false;
    // A failed COMMIT may already have ended the transaction.
    if (!m_db->getHandle() || sqlite3_get_autocommit(m_db->getHandle()))
        return;
    try {
        execute(u"ROLLBACK"_s);
    } catch (...) {
        // The body's error is the one worth reporting.
    }
}

void SqlSession::insert(const TableInfo &table, const RowValues &values, InsertMode mode)
{
    checkColumns(table, values);
    for (const QString &required : table.requiredColumns()) {
        if (!hasColumn(values, required))
            throw StorageFailure(u"An insert into "_s + table.name + u" lacks the required column "_s + required);
    }
    QStringList names, marks;
    SqlArgs args;
    // Names, marks and arguments grow in step, so the nth mark belongs to the nth column. The text
    // is built anew at each call, and reuse of the statement comes from the lookup by equal text.
    for (const auto &[name, value] : values) {
        names << quoted(name);
        marks << u"?"_s;
        args << value;
    }
    const QString verb = mode == InsertMode::orIgnore    ? u"INSERT OR IGNORE INTO "_s
                         : mode == InsertMode::orReplace ? u"INSERT OR REPLACE INTO "_s
                                                         : u"INSERT INTO "_s;
    execute(verb + quoted(table.name) + u" ("_s + names.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s)
                + u")"_s,
            args);
}

void SqlSession::upsert(const TableInfo &table, const RowValues &values)
{
    checkColumns(table, values);
    for (const QString &key : table.primaryKey) {
        if (!hasColumn(values, key))
            throw StorageFailure(u"An upsert into "_s + table.name + u" lacks the key column "_s + key);
    }
    // Needed even when the row exists, because SQLite checks the insert's NOT NULL columns before
    // it turns to the conflict.
    for (const QString &required : table.requiredColumns()) {
        if (!hasColumn(values, required))
            throw StorageFailure(u"An insert into "_s + table.name + u" lacks the required column "_s + required);
    }
    QStringList names, marks, sets, keys;
    SqlArgs args;
    for (const auto &[name, value] : values) {
        names << quoted(name);
        marks << u"?"_s;
        args << value;
        // Key columns identify the row and are not set again. With the key id and the values id
        // and name, the clause becomes ON CONFLICT("id") DO UPDATE SET "name" = excluded."name";
        // with id alone it is DO NOTHING. Columns not given keep their stored values, whereas
        // orReplace would put a new row in place.
        if (!table.primaryKey.contains(name))
            sets << quoted(name) + u" = excluded."_s + quoted(name);
    }
    for (const QString &key : table.primaryKey)
        keys << quoted(key);
    const QString conflict = sets.isEmpty() ? u"DO NOTHING"_s : u"DO UPDATE SET "_s + sets.join(u", "_s);
    execute(u"INSERT INTO "_s + quoted(table.name) + u" ("_s + names.join(u", "_s) + u") VALUES ("_s
                + marks.join(u", "_s) + u") ON CONFLICT("_s + keys.join(u", "_s) + u") "_s + conflict,
            args);
}

int SqlSession::update(const TableInfo &table, const RowValues &values, const QString &where, const SqlArgs &whereArgs)
{
    checkColumns(table, values);
    QStringList sets;
    SqlArgs args;
    for (const auto &[name, value] : values) {
        sets << quoted(name) + u" = ?"_s;
        args << value;
    }
    // The arguments of the condition follow those of the SET list: with two values and one
    // condition argument, the condition's mark is parameter 3. So `where` should use plain ?
    // marks, and it must not be empty.
    args << whereArgs;
    return execute(u"UPDATE "_s + quoted(table.name) + u" SET "_s + sets.join(u", "_s) + u" WHERE "_s + where, args);
}

std::int64_t SqlSession::lastInsertRowId() const
{
    // An insert skipped by orIgnore does not move this, so it may still name an earlier row.
    return m_db->getLastInsertRowid();
}

// Null means the changes are unknown and the table must be read whole: either no list is set, or
// the table changed in too many rows, such as 513 in one transaction. An empty set means the table
// did not change. The set belongs to the lent list, so do not keep the pointer beyond the watch's
// run.
const QSet<std::int64_t> *SqlSession::changedRows(const QString &table) const
{
    static const QSet<std::int64_t> none;
    if (!m_changes)
        return nullptr;
    const auto it = m_changes->constFind(table);
    return it == m_changes->cend() ? &none : it->get();
}

} // namespace ravlo
