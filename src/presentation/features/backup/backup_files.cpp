#include "presentation/features/backup/backup_files.h"

#include "core/errors/file_failure.h"
#include "core/errors/failure.h"
#include "data/backup/backup_file.h"

#include <QFile>
#include <QSaveFile>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

std::atomic<qint64> writeLimit{-1};

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

} // namespace

QString backupFileName(const DateTime &time)
{
    const DateTime::Fields f = time.toLocal().fields();
    return u"J8-Invoice-backup-"_s + QString::number(f.year) + u'-' + twoDigits(f.month) + u'-' + twoDigits(f.day) +
           u'-' + twoDigits(f.hour) + twoDigits(f.minute) + u'.' + QString::fromUtf16(backupExtension);
}

QByteArray readBackupCandidate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageFailure(u"Cannot read "_s + path + u": "_s + file.errorString());
    QByteArray head = file.read(8);
    if (!BackupFile::hasSignature(head))
        return head;
    QByteArray rest = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw StorageFailure(u"Cannot read "_s + path + u": "_s + file.errorString());
    return head + rest;
}

void writeBackupFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw fileWriteFailure(path, file);
    constexpr qint64 chunk = 64 * 1024;
    const qint64 limit = writeLimit.load();
    for (qint64 at = 0; at < bytes.size(); at += chunk) {
        const qint64 size = std::min(chunk, bytes.size() - at);
        if (limit >= 0 && at + size > limit) {
            file.cancelWriting();
            throw StorageFailure(StorageProblem::diskFull, u"Cannot write "_s + path + u": no space left on the device"_s, path);
        }
        if (file.write(bytes.constData() + at, size) != size)
            throw fileWriteFailure(path, file);
    }
    if (!file.commit())
        throw fileWriteFailure(path, file);
}

void failBackupWritesAfter(std::optional<qint64> bytes) { writeLimit.store(bytes.value_or(-1)); }

} // namespace ravlo
