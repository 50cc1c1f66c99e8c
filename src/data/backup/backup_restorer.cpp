#include "data/backup/backup_restorer.h"

#include "data/backup/backup_maker.h"
#include "data/backup/worker_task.h"
#include "data/local/credential_store.h"
#include "data/local/database/app_database.h"
#include "data/local/database/app_schema.h"
#include "data/local/secure_store.h"

#include "core/errors/failure.h"
#include "core/errors/file_failure.h"
#include "core/json/eta_date_time.h"
#include "core/logging/logger.h"
#include "core/utils/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &backupLog()
{
    return Logger::get(u"Backup");
}

const QStringList sideFileSuffixes = {u"-journal"_s, u"-wal"_s, u"-shm"_s};

void removeSideFiles(const QString &databaseFile)
{
    for (const QString &suffix : sideFileSuffixes) {
        if (QFile::exists(databaseFile + suffix) && !QFile::remove(databaseFile + suffix))
            throw StorageFailure(u"The file "_s + QFileInfo(databaseFile + suffix).fileName() + u" could not be deleted"_s);
    }
}

// The super-journals SQLite made for commits over several files whose main file is `file`: its
// name, "-mj" and a random number.
QStringList superJournalsOf(const QString &file)
{
    const QFileInfo info(file);
    const QDir dir = info.absoluteDir();
    const QString prefix = info.fileName() + u"-mj"_s;
    QStringList found;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(prefix))
            found.append(dir.filePath(name));
    }
    return found;
}

// SQLite rolls a hot journal back on the first read of its file, and then removes the
// super-journal it named once no journal names it any more. Best effort: a file that cannot be
// read keeps its journal, which the next open tries again.
void rollBackHotJournal(const QString &databaseFile)
{
    try {
        SQLite::Database db(QFile::encodeName(databaseFile).toStdString(), SQLite::OPEN_READWRITE);
        db.execAndGet("SELECT COUNT(*) FROM sqlite_master");
    } catch (const std::exception &) {
    }
}

// Best effort, for cleaning up after a failure.
void discardDatabaseFile(const QString &databaseFile)
{
    QFile::remove(databaseFile);
    for (const QString &suffix : sideFileSuffixes)
        QFile::remove(databaseFile + suffix);
}

[[noreturn]] void fileFailure(const QString &what, const QString &detail)
{
    throw StorageFailure(what, false, FailureFields{{}, detail, {}, {}});
}

// As above, told as a full disk when the write found no space.
[[noreturn]] void fileFailure(const QString &what, const QFileDevice &file)
{
    throw StorageFailure(fileWriteProblem(file), what, file.fileName(), false, FailureFields{{}, file.errorString(), {}, {}});
}

// Forces the file's bytes to the disk.
void flushFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        fileFailure(u"The file could not be flushed to disk"_s, file.errorString());
#ifdef Q_OS_WIN
    const bool flushed = _commit(file.handle()) == 0;
#else
    const bool flushed = ::fsync(file.handle()) == 0;
#endif
    if (!flushed)
        fileFailure(u"The file could not be flushed to disk"_s, path);
}

// All of it on the disk; a refused write is told by the system's error (a full disk as such).
void writeFlushed(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        fileFailure(u"The backup's database could not be written"_s, file);
    writeWholly(file, bytes, path);
}

[[noreturn]] void unusable(const QString &reason)
{
    throw BackupFailure(BackupProblem::damaged, u"The backup's database can't be used: "_s + reason);
}

// A failure of preparing the backup's database: a BackupFailure as it is, anything else as unusable.
std::exception_ptr preparationFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackupFailure &) {
        return error;
    } catch (const Failure &f) {
        return std::make_exception_ptr(BackupFailure(BackupProblem::damaged, u"The backup's database can't be used: "_s + f.message(),
                                                     FailureFields{{}, {}, {}, error}));
    } catch (const std::exception &e) {
        return std::make_exception_ptr(BackupFailure(BackupProblem::damaged,
                                                     u"The backup's database can't be used: "_s + QString::fromUtf8(e.what()),
                                                     FailureFields{{}, {}, {}, error}));
    } catch (...) {
        return std::make_exception_ptr(
            BackupFailure(BackupProblem::damaged, u"The backup's database can't be used: unknown error"_s, FailureFields{{}, {}, {}, error}));
    }
}

// The backup's database is outside input. Before anything opens it as this program's database,
// its views, triggers and indexes go (only its rows are ever taken, and an upgrade must not run
// code of the file), and it leaves WAL mode so that no side file of it can be mistaken for the
// live database's.
void screen(const QString &path)
{
    {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        QList<std::pair<QString, QString>> objects;
        {
            SQLite::Statement listing(db, "SELECT type, name FROM sqlite_master WHERE type IN ('view', 'trigger', 'index') "
                                          "AND sql IS NOT NULL");
            while (listing.executeStep())
                objects.append({QString::fromStdString(listing.getColumn(0).getString()),
                                QString::fromStdString(listing.getColumn(1).getString())});
        }
        for (const auto &[type, name] : objects) {
            const QString quoted = u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
            db.exec(QString(u"DROP "_s + type.toUpper() + u" IF EXISTS "_s + quoted).toStdString());
        }
        SQLite::Statement mode(db, "PRAGMA journal_mode=DELETE");
        if (!mode.executeStep() || QString::fromStdString(mode.getColumn(0).getString()) != u"delete"_s)
            unusable(u"its journal mode could not be changed"_s);
    }
    if (QFile::exists(path + u"-wal"_s) || QFile::exists(path + u"-journal"_s))
        unusable(u"its journal could not be settled"_s);
    QFile::remove(path + u"-shm"_s);
}

// A new empty file that only this user may read and write; an older one of the name goes first.
void createPrivateFile(const QString &path)
{
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        fileFailure(u"A file for the restore could not be created"_s, file.errorString());
    file.close();
}

QString quotedName(const QString &name)
{
    return u'"' + name + u'"';
}

// Fills the new database, made from this program's schema, with the rows of the backup's
// database attached as "backup": table by table, column by column. Tables and columns this
// program does not know are left behind and counted.
void copyBackupRows(SqlSession &s)
{
    const QStringList backupTables = s.select(
        u"SELECT name FROM backup.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"_s, {},
        [](const SqlRow &r) { return r.text(0); });
    QList<const TableInfo *> own = AppDatabase::allTables();
    // The capture triggers read sync_control: while it is empty nothing is captured.
    std::stable_partition(own.begin(), own.end(), [](const TableInfo *t) { return t->name != AppDatabase::syncControl().name; });
    int unknownColumns = 0;
    int copied = 0;
    for (const TableInfo *table : own) {
        s.execute(u"DELETE FROM main."_s + quotedName(table->name));
        if (!backupTables.contains(table->name))
            continue;
        QStringList columns;
        s.forEachRow(u"SELECT name, hidden FROM pragma_table_xinfo(?, 'backup')"_s, {table->name}, [&](const SqlRow &r) {
            // Only the program's own names go into the statement.
            const ColumnInfo *own = r.integer(1) != 1 ? table->column(r.text(0)) : nullptr;
            if (own)
                columns.append(quotedName(own->name));
            else
                ++unknownColumns;
        });
        if (columns.isEmpty())
            continue;
        const QString list = columns.join(u", "_s);
        s.execute(u"INSERT INTO main."_s + quotedName(table->name) + u" ("_s + list + u") SELECT "_s + list
                  + u" FROM backup."_s + quotedName(table->name));
        ++copied;
    }
    int unknownTables = 0;
    for (const QString &name : backupTables)
        unknownTables += std::none_of(own.cbegin(), own.cend(), [&](const TableInfo *t) { return t->name == name; });
    if (unknownTables > 0 || unknownColumns > 0)
        backupLog().info(u"Restored "_s + QString::number(copied) + u" tables; left behind "_s + QString::number(unknownTables)
                         + u" unknown tables and "_s + QString::number(unknownColumns) + u" unknown columns"_s);
}

QString restoreColumnList(const TableInfo &table)
{
    QStringList quoted;
    for (const QString &name : table.columnNames())
        quoted.append(u'"' + name + u'"');
    return quoted.join(u", "_s);
}

// Copies rows of the live database (main) into the restored one (attached as "restored").
void copyTable(SqlSession &s, const TableInfo &table, bool replace, const QString &condition = {})
{
    const QString columns = restoreColumnList(table);
    s.execute(u"INSERT OR "_s + (replace ? u"REPLACE"_s : u"IGNORE"_s) + u" INTO restored."_s + table.name + u" ("_s
              + columns + u") SELECT "_s + columns + u" FROM main."_s + table.name + condition);
}

// Copies the live receipts into the restored database, in the live connection's transaction;
// gives the key-store keys of the live devices' point-of-sale credentials.
QSet<QString> copyLiveReceipts(SqlSession &t)
{
    QSet<QString> deviceKeys;
    const auto capture =
        t.selectOne(u"SELECT capture FROM restored.sync_control WHERE id = 1"_s, {}, [](const SqlRow &r) { return r.integer(0); });
    t.execute(u"UPDATE restored.sync_control SET capture = 0"_s);
    copyTable(t, AppDatabase::posReceipts(), true);
    copyTable(t, AppDatabase::receiptBatches(), true);
    copyTable(t, AppDatabase::syncRecords(), true, u" WHERE collection = 'receipts'"_s);
    copyTable(t, AppDatabase::syncOutbox(), true, u" WHERE collection = 'receipts'"_s);
    t.execute(u"UPDATE restored.pos_devices AS r SET last_uuid = (SELECT h.last_uuid FROM main.pos_devices h WHERE h.env = "
              "r.env AND h.serial = r.serial), next_sequence = (SELECT h.next_sequence FROM main.pos_devices h WHERE "
              "h.env = r.env AND h.serial = r.serial) WHERE EXISTS (SELECT 1 FROM main.pos_devices h WHERE h.env = r.env "
              "AND h.serial = r.serial AND h.next_sequence > r.next_sequence)"_s);
    copyTable(t, AppDatabase::posDevices(), false);
    if (capture)
        t.execute(u"UPDATE restored.sync_control SET capture = ? WHERE id = 1"_s, {*capture});
    t.forEachRow(u"SELECT env, serial FROM main.pos_devices UNION SELECT env, pos_serial FROM main.pos_receipts"_s, {},
                 [&](const SqlRow &r) { deviceKeys.insert(CredentialStore::posCredentialsKey(r.text(0), r.text(1))); });
    return deviceKeys;
}

bool isBusy(const SQLite::Exception &e)
{
    const int code = e.getErrorCode() & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

[[noreturn]] void liveInUse()
{
    throw BackupFailure(BackupProblem::liveInUse, u"The live database is in use by another program"_s);
}

// The live database, held by this connection alone from before its receipts are read until it
// has been replaced: no other program writes a receipt in between, or reads a file half gone.
class LiveHold
{
public:
    // Opens the live file with the prepared one attached as "restored" and takes both.
    LiveHold(const QString &path, const QString &prepared)
    {
        try {
            m_db.emplace(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
            m_db->setBusyTimeout(busyTimeoutMs);
            // Leaving WAL mode settles the WAL into the file and needs the file to itself; a hot
            // journal rolls back on this first read.
            const std::string mode = m_db->execAndGet("PRAGMA journal_mode=DELETE").getString();
            if (mode != "delete")
                liveInUse();
            // Locks taken on the live file are kept until the connection closes.
            m_db->exec("PRAGMA main.locking_mode=EXCLUSIVE");
            SQLite::Statement attach(*m_db, "ATTACH DATABASE ? AS restored");
            attach.bind(1, QFile::encodeName(prepared).toStdString());
            attach.exec();
            m_db->exec("BEGIN EXCLUSIVE");
        } catch (const SQLite::Exception &e) {
            if (isBusy(e))
                liveInUse();
            throw StorageFailure(u"The live database could not be opened"_s, false,
                                 FailureFields{{}, QString::fromUtf8(e.what()), {}, std::current_exception()});
        }
    }
    ~LiveHold()
    {
        if (m_db && !m_db->getHandle())
            return;
        if (m_db && sqlite3_get_autocommit(m_db->getHandle()) == 0) {
            try {
                m_db->exec("ROLLBACK");
            } catch (...) {
            }
        }
    }

    // Copies the live receipts into the prepared file and commits there; the lock on the live
    // file stays.
    QSet<QString> keepReceipts()
    {
        SqlSession session(*m_db);
        const QSet<QString> keys = copyLiveReceipts(session);
        m_db->exec("COMMIT");
        m_db->exec("DETACH DATABASE restored");
        return keys;
    }

    void release() { m_db.reset(); }

    static constexpr int busyTimeoutMs = 5000;

private:
    std::optional<SQLite::Database> m_db;
};

} // namespace

const Failure *RestoreResult::failure() const
{
    if (!keyringFailure)
        return nullptr;
    try {
        std::rethrow_exception(keyringFailure);
    } catch (const Failure &f) {
        return &f;
    } catch (...) {
        return nullptr;
    }
}

BackupRestorer::BackupRestorer(QString databaseFile, std::shared_ptr<SecureStore> keyring)
    : m_databaseFile(std::move(databaseFile)), m_keyring(std::move(keyring))
{
}

void BackupRestorer::check(const BackupContents &contents)
{
    const QByteArray &db = contents.database;
    std::optional<qint32> userVersion;
    if (db.size() >= 100 && QByteArrayView(db).first(16) == QByteArrayView("SQLite format 3\0", 16))
        userVersion = qFromBigEndian<qint32>(db.constData() + 60);
    if (!userVersion || *userVersion <= 0)
        throw BackupFailure(BackupProblem::damaged, u"No database in the backup"_s);
    const int newest = AppDatabase::schemaVersion;
    if (*userVersion > newest || contents.manifest.schemaVersion > newest) {
        const int v = *userVersion > newest ? *userVersion : contents.manifest.schemaVersion;
        throw BackupFailure(BackupProblem::newerVersion,
                            u"Database version "_s + QString::number(v) + u" is newer than "_s + QString::number(newest));
    }
}

void BackupRestorer::removeLeftovers(const QString &databaseFile)
{
    for (const QString &file : QStringList{databaseFile + preparedSuffix, databaseFile + sourceSuffix}) {
        discardDatabaseFile(file);
        // Commits over the restore's own files name their super-journals after them.
        for (const QString &superJournal : superJournalsOf(file))
            QFile::remove(superJournal);
    }
    // The commit that carries the live receipts over spans the live file and the prepared one: a
    // kill within it leaves a super-journal named after the live file. That file marks the commit
    // as unfinished, so a journal of the live file that names it is rolled back before it goes.
    const QStringList live = superJournalsOf(databaseFile);
    if (live.isEmpty())
        return;
    const QString journal = databaseFile + u"-journal"_s;
    if (QFile::exists(journal))
        rollBackHotJournal(databaseFile);
    if (QFile::exists(journal))
        return;
    for (const QString &superJournal : live)
        QFile::remove(superJournal);
}

QCoro::Task<RestoreResult> BackupRestorer::restore(BackupContents contents)
{
    check(contents);
    const QString live = m_databaseFile;
    const QString prepared = live + preparedSuffix;
    const QString source = live + sourceSuffix;
    const auto step = m_stepHook;

    auto writing = runOnWorker([source, prepared, database = std::move(contents.database)] {
        try {
            // A journal left by an earlier attempt would roll back into the new file.
            removeLeftovers(source.chopped(sourceSuffix.size()));
            createPrivateFile(source);
            writeFlushed(source, database);
        } catch (...) {
            discardDatabaseFile(source);
            throw;
        }
    });
    co_await writing;
    if (step)
        step(u"written"_s);

    std::exception_ptr failure;
    try {
        auto screening = runOnWorker([source] { screen(source); });
        co_await screening;
        if (step)
            step(u"screened"_s);
        auto preparing = prepare(source, prepared, contents.manifest);
        co_await preparing;
        if (step)
            step(u"prepared"_s);
    } catch (...) {
        failure = preparationFailure(std::current_exception());
    }
    discardDatabaseFile(source);
    if (failure) {
        discardDatabaseFile(prepared);
        std::rethrow_exception(failure);
    }
    QSet<QString> liveDeviceKeys;
    try {
        auto replacing = runOnWorker([prepared, live, step] {
            if (QFile::exists(prepared + u"-wal"_s) || QFile::exists(prepared + u"-journal"_s))
                unusable(u"its journal was left behind"_s);
            QSet<QString> deviceKeys;
            std::optional<LiveHold> hold;
            if (QFile::exists(live)) {
                hold.emplace(live, prepared);
                if (step)
                    step(u"checkpointed"_s);
                deviceKeys = hold->keepReceipts();
                if (step)
                    step(u"receiptsCopied"_s);
            }
            removeSideFiles(live);
            if (step)
                step(u"sideFilesRemoved"_s);
            flushFile(prepared);
#ifdef Q_OS_WIN
            // Windows refuses to replace a file that is open; the hold ends just before.
            if (hold)
                hold->release();
#endif
            if (const std::error_code error = replaceFile(prepared, live))
                fileFailure(u"The restored database could not replace the live one"_s, QString::fromStdString(error.message()));
            if (flushFolder(QFileInfo(live).absolutePath()))
                fileFailure(u"The folder of the database could not be flushed to disk"_s, QFileInfo(live).absolutePath());
            if (step)
                step(u"renamed"_s);
            return deviceKeys;
        });
        liveDeviceKeys = co_await replacing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        discardDatabaseFile(prepared);
        std::rethrow_exception(failure);
    }

    RestoreResult result;
    try {
        auto replacingKeyring = replaceKeyring(contents.manifest.keyring, liveDeviceKeys);
        co_await replacingKeyring;
    } catch (const Failure &keyringFailure) {
        backupLog().warning(u"Keyring not restored: "_s + keyringFailure.toString());
        result.keyringFailure = std::current_exception();
    }
    backupLog().info(u"Restored the backup of "_s + contents.manifest.createdAt.toUtc().toIso8601());
    co_return result;
}

QCoro::Task<> BackupRestorer::prepare(QString sourceFile, QString preparedFile, BackupManifest manifest)
{
    std::exception_ptr failure;
    {
        // Opening upgrades an older file; its rows are then checked before any is taken.
        auto db = std::make_unique<AppDatabase>(sourceFile);
        try {
            auto checking = db->run([](SqlSession &s) {
                try {
                    return s.select(u"PRAGMA integrity_check"_s, {}, [](const SqlRow &r) { return r.optText(0).value_or(QString()); });
                } catch (const StorageFailure &) {
                    // Pages so broken that the check itself stops.
                    throw BackupFailure(BackupProblem::damaged, u"The backup's database is damaged"_s,
                                        FailureFields{{}, {}, {}, std::current_exception()});
                }
            });
            const QList<QString> integrity = co_await checking;
            if (integrity != QList<QString>{u"ok"_s})
                throw BackupFailure(BackupProblem::damaged, u"The backup's database is damaged"_s);
        } catch (...) {
            failure = std::current_exception();
        }
        co_await db->close();
    }
    if (failure)
        std::rethrow_exception(failure);

    // The restored database is this program's own schema with the backup's rows in it: no table
    // definition, constraint, index or trigger of the file is taken.
    auto creating = runOnWorker([preparedFile] { createPrivateFile(preparedFile); });
    co_await creating;
    auto db = std::make_unique<AppDatabase>(preparedFile);
    try {
        auto copying = db->run([sourceFile](SqlSession &s) {
            s.execute(u"ATTACH DATABASE ? AS backup"_s, {sourceFile});
            try {
                s.transaction([](SqlSession &t) { copyBackupRows(t); });
            } catch (...) {
                try {
                    s.execute(u"DETACH DATABASE backup"_s);
                } catch (...) {
                }
                throw;
            }
            s.execute(u"DETACH DATABASE backup"_s);
        });
        co_await copying;
        auto reading = db->readValue(QString::fromUtf16(lastBackupKey));
        const std::optional<QString> ownLast = co_await reading;
        const std::optional<DateTime> ownTime = ownLast ? parseIso8601DateTime(*ownLast) : std::nullopt;
        if (!ownTime || ownTime->isBefore(manifest.createdAt)) {
            auto writing = db->writeValue(QString::fromUtf16(lastBackupKey), manifest.createdAt.toUtc().toIso8601());
            co_await writing;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await db->close();
    db.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> BackupRestorer::replaceKeyring(QMap<QString, QString> keyring, QSet<QString> keptKeys)
{
    QMap<QString, QString> wanted;
    for (auto it = keyring.cbegin(); it != keyring.cend(); ++it) {
        if (backupCarriesKey(it.key()))
            wanted.insert(it.key(), it.value());
    }
    auto reading = m_keyring->readAll();
    const QMap<QString, QString> present = co_await reading;
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        // The live devices' receipts stay, so their credentials stay too.
        if (backupCarriesKey(it.key()) && !wanted.contains(it.key()) && !keptKeys.contains(it.key()))
            co_await m_keyring->remove(it.key());
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        co_await m_keyring->write(it.key(), it.value());
}

} // namespace ravlo
