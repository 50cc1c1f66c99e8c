#include "data/backup/backup_restorer.h"

#include "data/backup/backup_maker.h"
#include "data/backup/worker_task.h"
#include "data/local/credential_store.h"
#include "data/local/database/app_database.h"
#include "data/local/database/app_schema.h"
#include "data/local/secure_store.h"

#include "core/errors/failure.h"
#include "core/json/eta_date_time.h"
#include "core/logging/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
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

// Makes a rename in this directory durable.
void flushDirectory([[maybe_unused]] const QString &directory)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        fileFailure(u"The folder of the database could not be flushed to disk"_s, directory);
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
        fileFailure(u"The folder of the database could not be flushed to disk"_s, directory);
#endif
}

// Replaces `to` by `from` in one step.
void replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    if (!MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fileFailure(u"The restored database could not replace the live one"_s, QString::number(GetLastError()));
#else
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
    if (error)
        fileFailure(u"The restored database could not replace the live one"_s, QString::fromStdString(error.message()));
#endif
}

void writeFlushed(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        fileFailure(u"The backup's database could not be written"_s, file.errorString());
    file.close();
    flushFile(path);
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

// The backup's database is outside input: before anything writes to it, refuse views and triggers
// that are not this program's, and take it out of WAL mode so that no side file of it can be
// mistaken for the live database's.
void screen(const QString &path)
{
    QSet<QString> ownTriggers;
    for (const auto &trigger : schema::syncTriggers())
        ownTriggers.insert(trigger.first);
    {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement objects(db, "SELECT type, name FROM sqlite_master WHERE type IN ('view', 'trigger')");
        while (objects.executeStep()) {
            const QString type = QString::fromStdString(objects.getColumn(0).getString());
            const QString name = QString::fromStdString(objects.getColumn(1).getString());
            if (type == u"view"_s)
                unusable(u"it holds a view \""_s + name + u'"');
            if (!ownTriggers.contains(name))
                unusable(u"it holds a trigger \""_s + name + u"\" of its own"_s);
        }
        objects.reset();
        SQLite::Statement mode(db, "PRAGMA journal_mode=DELETE");
        if (!mode.executeStep() || QString::fromStdString(mode.getColumn(0).getString()) != u"delete"_s)
            unusable(u"its journal mode could not be changed"_s);
    }
    if (QFile::exists(path + u"-wal"_s) || QFile::exists(path + u"-journal"_s))
        unusable(u"its journal could not be settled"_s);
    QFile::remove(path + u"-shm"_s);
}

// Settles the closed live database: a hot journal rolls back on open, a WAL is checkpointed.
void settleLive(const QString &path)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
    db.execAndGet("SELECT COUNT(*) FROM sqlite_master");
    SQLite::Statement checkpoint(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    if (checkpoint.executeStep() && checkpoint.getColumn(0).getInt() != 0)
        throw StorageFailure(u"The live database is busy and could not be checkpointed"_s);
}

QString columnList(const TableInfo &table)
{
    QStringList quoted;
    for (const QString &name : table.columnNames())
        quoted.append(u'"' + name + u'"');
    return quoted.join(u", "_s);
}

void copyTable(SqlSession &s, const TableInfo &table, bool replace, const QString &condition = {})
{
    const QString columns = columnList(table);
    s.execute(u"INSERT OR "_s + (replace ? u"REPLACE"_s : u"IGNORE"_s) + u" INTO main."_s + table.name + u" ("_s
              + columns + u") SELECT "_s + columns + u" FROM here."_s + table.name + condition);
}

// Copies the live receipts into the restored database; gives the key-store keys of the live
// devices' point-of-sale credentials.
QSet<QString> keepReceipts(SqlSession &s, const QString &liveFile, const std::function<void(const QString &)> &step)
{
    s.execute(u"ATTACH DATABASE ? AS here"_s, {liveFile});
    QSet<QString> deviceKeys;
    try {
        s.transaction([&](SqlSession &t) {
            const auto capture =
                t.selectOne(u"SELECT capture FROM sync_control WHERE id = 1"_s, {}, [](const SqlRow &r) { return r.integer(0); });
            t.execute(u"UPDATE sync_control SET capture = 0"_s);
            copyTable(t, AppDatabase::posReceipts(), true);
            copyTable(t, AppDatabase::receiptBatches(), true);
            copyTable(t, AppDatabase::syncRecords(), true, u" WHERE collection = 'receipts'"_s);
            copyTable(t, AppDatabase::syncOutbox(), true, u" WHERE collection = 'receipts'"_s);
            t.execute(u"UPDATE main.pos_devices SET last_uuid = (SELECT h.last_uuid FROM here.pos_devices h WHERE h.env = "
                      "pos_devices.env AND h.serial = pos_devices.serial), next_sequence = (SELECT h.next_sequence FROM "
                      "here.pos_devices h WHERE h.env = pos_devices.env AND h.serial = pos_devices.serial) WHERE EXISTS "
                      "(SELECT 1 FROM here.pos_devices h WHERE h.env = pos_devices.env AND h.serial = pos_devices.serial "
                      "AND h.next_sequence > pos_devices.next_sequence)"_s);
            copyTable(t, AppDatabase::posDevices(), false);
            if (capture)
                t.execute(u"UPDATE sync_control SET capture = ? WHERE id = 1"_s, {*capture});
            t.forEachRow(u"SELECT env, serial FROM here.pos_devices UNION SELECT env, pos_serial FROM here.pos_receipts"_s, {},
                         [&](const SqlRow &r) { deviceKeys.insert(CredentialStore::posCredentialsKey(r.text(0), r.text(1))); });
            if (step)
                step(u"receiptsCopied"_s);
        });
    } catch (...) {
        try {
            s.execute(u"DETACH DATABASE here"_s);
        } catch (...) {
        }
        throw;
    }
    s.execute(u"DETACH DATABASE here"_s);
    return deviceKeys;
}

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

QCoro::Task<RestoreResult> BackupRestorer::restore(BackupContents contents)
{
    check(contents);
    const QString live = m_databaseFile;
    const QString prepared = live + u".restore"_s;
    const auto step = m_stepHook;

    auto writing = runOnWorker([prepared, database = std::move(contents.database)] {
        try {
            // A journal left by an earlier attempt would roll back into the new file.
            removeSideFiles(prepared);
            writeFlushed(prepared, database);
        } catch (...) {
            discardDatabaseFile(prepared);
            throw;
        }
    });
    co_await writing;
    if (step)
        step(u"written"_s);

    QSet<QString> liveDeviceKeys;
    std::exception_ptr failure;
    try {
        auto screening = runOnWorker([prepared] { screen(prepared); });
        co_await screening;
        if (step)
            step(u"screened"_s);
        auto preparing = prepare(prepared, contents.manifest);
        liveDeviceKeys = co_await preparing;
        if (step)
            step(u"prepared"_s);
    } catch (...) {
        failure = preparationFailure(std::current_exception());
    }
    if (failure) {
        discardDatabaseFile(prepared);
        std::rethrow_exception(failure);
    }
    try {
        auto replacing = runOnWorker([prepared, live, step] {
            if (QFile::exists(prepared + u"-wal"_s) || QFile::exists(prepared + u"-journal"_s))
                unusable(u"its journal was left behind"_s);
            if (QFile::exists(live)) {
                settleLive(live);
                if (step)
                    step(u"checkpointed"_s);
            }
            removeSideFiles(live);
            if (step)
                step(u"sideFilesRemoved"_s);
            flushFile(prepared);
            replaceFile(prepared, live);
            flushDirectory(QFileInfo(live).absolutePath());
            if (step)
                step(u"renamed"_s);
        });
        co_await replacing;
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

QCoro::Task<QSet<QString>> BackupRestorer::prepare(QString preparedFile, BackupManifest manifest)
{
    const QString live = m_databaseFile;
    const auto step = m_stepHook;
    auto db = std::make_unique<AppDatabase>(preparedFile);
    QSet<QString> deviceKeys;
    std::exception_ptr failure;
    try {
        // Opening migrates an older file; the capture triggers are rebuilt at every version, so
        // that altered bodies never run.
        auto settling = db->run([](SqlSession &s) {
            s.transaction([](SqlSession &t) { schema::rebuildSyncTriggers(t); });
            try {
                return s.select(u"PRAGMA integrity_check"_s, {}, [](const SqlRow &r) { return r.optText(0).value_or(QString()); });
            } catch (const StorageFailure &) {
                // Pages so broken that the check itself stops.
                throw BackupFailure(BackupProblem::damaged, u"The backup's database is damaged"_s,
                                    FailureFields{{}, {}, {}, std::current_exception()});
            }
        });
        const QList<QString> integrity = co_await settling;
        if (integrity != QList<QString>{u"ok"_s})
            throw BackupFailure(BackupProblem::damaged, u"The backup's database is damaged"_s);
        if (QFile::exists(live)) {
            auto keeping = db->run([live, step](SqlSession &s) { return keepReceipts(s, live, step); });
            deviceKeys = co_await keeping;
        }
        auto reading = db->readValue(QString::fromUtf16(lastBackupKey));
        const std::optional<QString> ownLast = co_await reading;
        const std::optional<DateTime> ownTime = ownLast ? parseIso8601DateTime(*ownLast) : std::nullopt;
        if (!ownTime || ownTime->isBefore(manifest.createdAt)) {
            auto writing = db->writeValue(QString::fromUtf16(lastBackupKey), manifest.createdAt.toUtc().toIso8601());
            co_await writing;
        }
    } catch (...) {
        failure = preparationFailure(std::current_exception());
    }
    co_await db->close();
    db.reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return deviceKeys;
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
