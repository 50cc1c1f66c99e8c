/*
 * Gathers a consistent copy of the live database, the device details, row counts and the portable
 * key-store entries into one BackupContents, and turns that into sealed bytes or back. make awaits
 * collect, then hands the contents and the password to a worker thread for sealing; openBackup
 * takes the same password path in reverse. The copy is made on the database's own worker, where it
 * is swept for, created, filled, read and deleted in that order. The time of the last backup is a
 * separate key-value entry that make does not touch: markSaved has to be called for it.
 */
#include "data/backup/backup_maker.h"

#include "data/backup/worker_task.h"
#include "data/local/database/app_database.h"
#include "data/local/secure_store.h"

#include "core/json/eta_date_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <sodium.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Overwrites the characters of a password copy that this code alone holds.
void wipe(QString &password)
{
    if (!password.isEmpty() && !password.isDetached())
        password = QString(); // shared with the caller: dropping our reference is all we can do
    // A shared string was replaced by an empty one above, so only a sole copy gets here and data()
    // does not detach into a fresh buffer. Sizes are in UTF-16 units: 8 of them clear 16 bytes.
    if (!password.isEmpty())
        sodium_memzero(password.data(), size_t(password.size()) * sizeof(QChar));
    password.clear();
}

// Runs body(password) on a worker thread of its own and wipes the password copy there.
template<typename F, typename R = std::invoke_result_t<F &, const QString &>>
QCoro::Task<R> withPasswordOnWorker(QString password, F body)
{
    // mutable keeps the captured password non-const, which wipePassword needs to overwrite it.
    return runOnWorker([password = std::move(password), body = std::move(body)]() mutable {
        struct Wipe
        {
            // A reference, so the destructor clears the captured string itself, once body has
            // returned or thrown.
            QString &text;
            ~Wipe() { wipe(text); }
        } wipePassword{password};
        return body(password);
    });
}

QByteArray readCopy(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageFailure(u"The copy of the database could not be read"_s, false,
                             FailureFields{{}, file.errorString(), {}, {}});
    return file.readAll();
}

} // namespace

void BackupMaker::removeStaleCopies(const QString &directory)
{
    // "backup-" + microseconds + ".sqlite", and the side files SQLite keeps beside it.
    static const QRegularExpression copyName(u"^backup-[0-9]+\\.sqlite(-journal|-wal|-shm)?$"_s);
    const QDir dir(directory);
    // The glob only narrows the listing; the pattern decides. backup-42.sqlite-wal goes, while
    // backup-old.sqlite stays because its middle part is not digits.
    for (const QString &name : dir.entryList({u"backup-*"_s}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (copyName.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

// Keys starting with "token:" and the one installation key give false, anything else true. The
// restorer asks the same question of the backup's entries and of the device's, so a key refused
// here is neither written nor removed by a restore.
bool backupCarriesKey(const QString &key)
{
    return !key.startsWith(u"token:"_s) && key != QStringView(installationIdentifierKey);
}

BackupDevice BackupDevice::fromSystem()
{
    // The manifest uses empty text for what is not known, so Qt's word for it is turned into that.
    QString platform = QSysInfo::prettyProductName();
    if (platform.compare(u"unknown"_s, Qt::CaseInsensitive) == 0)
        platform.clear();
    return {platform, QSysInfo::machineHostName(), QString::fromLatin1(QSysInfo::machineUniqueId())};
}

BackupMaker::BackupMaker(AppDatabase &database, std::shared_ptr<SecureStore> keyring,
                         std::function<BackupDevice()> device, std::function<QString()> databaseDirectory,
                         QString appVersion, const Clock &clock)
    : m_database(database), m_keyring(std::move(keyring)), m_device(std::move(device)),
      m_databaseDirectory(std::move(databaseDirectory)), m_appVersion(std::move(appVersion)), m_clock(clock)
{
    // Without a directory function, copies go beside the database file, the folder that
    // removeBackupLeftovers sweeps. The path is captured by value, so the function does not depend
    // on this object.
    if (!m_databaseDirectory) {
        const QString file = m_database.filePath();
        m_databaseDirectory = [file] { return QFileInfo(file).absolutePath(); };
    }
}

QCoro::Task<BackupContents> BackupMaker::collect(std::optional<QString> customerName,
                                                 std::optional<EtaEnvironmentKind> environment)
{
    // One clock reading both names the copy and dates the manifest; its digits are what
    // removeStaleCopies matches.
    const DateTime now = m_clock.nowUtc();
    const QString copyPath = QDir(m_databaseDirectory())
                                 .filePath(u"backup-"_s + QString::number(now.microsSinceEpoch()) + u".sqlite"_s);
    // The copy never outlives this call, whatever fails.
    struct RemoveCopy
    {
        QString path;
        ~RemoveCopy() { QFile::remove(path); }
    } removeCopy{copyPath};

    BackupContents contents;
    // The copy is written and read on the database worker, off the caller's thread.
    auto copying = m_database.run([copyPath, hook = m_copyHook](SqlSession &s) {
        // A maker killed midway left its copy; copies are made one at a time, on this worker.
        removeStaleCopies(QFileInfo(copyPath).absolutePath());
        // A whole database: readable by this user only from the start. VACUUM INTO fills an
        // empty file and keeps its mode.
        QFile::remove(copyPath);
        QFile created(copyPath);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            throw StorageFailure(u"The copy of the database could not be created"_s, false,
                                 FailureFields{{}, created.errorString(), {}, {}});
        created.close();
        s.execute(u"VACUUM INTO ?"_s, {copyPath});
        if (hook)
            hook(copyPath);
        QByteArray bytes = readCopy(copyPath);
        // Deleted as soon as it is read, so the unencrypted copy does not stay on disk while the
        // counts and the key store are read. removeCopy covers the paths that throw before this.
        QFile::remove(copyPath);
        return bytes;
    });
    contents.database = co_await copying;

    // An empty device function leaves all three texts empty.
    const BackupDevice device = m_device ? m_device() : BackupDevice{};
    BackupManifest &manifest = contents.manifest;
    manifest.createdAt = now;
    manifest.appVersion = m_appVersion;
    manifest.schemaVersion = AppDatabase::schemaVersion;
    manifest.platform = device.platform;
    manifest.deviceName = device.deviceName;
    manifest.deviceUid = device.deviceUid;
    manifest.customerName = std::move(customerName);
    manifest.environment = environment;

    auto counting = m_database.run([](SqlSession &s) {
        const auto count = [&](const TableInfo &table) {
            // A table name cannot be a bound parameter; these come from the program's own schema.
            return s.selectInteger(u"SELECT COUNT(*) AS n FROM "_s + table.name).value_or(0);
        };
        // Filled by position: invoices, receipts, products, customers. All four are integers, so a
        // swapped order would still compile.
        return BackupCounts{count(AppDatabase::drafts()), count(AppDatabase::posReceipts()),
                            count(AppDatabase::products()), count(AppDatabase::savedReceivers())};
    });
    manifest.counts = co_await counting;

    auto reading = m_keyring->readAll();
    const QMap<QString, QString> entries = co_await reading;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (backupCarriesKey(it.key()))
            manifest.keyring.insert(it.key(), it.value());
    }
    co_return contents;
}

QCoro::Task<QByteArray> BackupMaker::make(QString password, std::optional<QString> customerName,
                                          std::optional<EtaEnvironmentKind> environment)
{
    auto collecting = collect(std::move(customerName), environment);
    BackupContents contents = co_await collecting;
    // The contents hold the whole database, so they are moved into the task rather than copied.
    auto sealing = withPasswordOnWorker(std::move(password), [contents = std::move(contents)](const QString &secret) {
        return BackupFile::seal(contents, secret);
    });
    co_return co_await sealing;
}

QCoro::Task<std::optional<DateTime>> BackupMaker::lastSaved()
{
    auto reading = m_database.readValue(QString::fromUtf16(lastBackupKey));
    const std::optional<QString> text = co_await reading;
    if (!text)
        co_return std::nullopt;
    const std::optional<DateTime> time = parseIso8601DateTime(*text);
    // Text that does not parse counts as no backup, like a missing entry.
    co_return time ? std::optional<DateTime>(time->toUtc()) : std::nullopt;
}

QCoro::Task<> BackupMaker::markSaved(DateTime time)
{
    // Stored as UTC ISO 8601 text, the form lastSaved parses.
    co_await m_database.writeValue(QString::fromUtf16(lastBackupKey), time.toUtc().toIso8601());
}

QCoro::Task<BackupContents> openBackup(QByteArray bytes, QString password)
{
    auto opening = withPasswordOnWorker(std::move(password),
                                        [bytes = std::move(bytes)](const QString &secret) { return BackupFile::open(bytes, secret); });
    co_return co_await opening;
}

} // namespace ravlo
