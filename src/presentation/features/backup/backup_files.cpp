/*
 * Names backup files, reads candidates and writes finished ones, reporting an unreadable file as a
 * StorageFailure. Reading works in two steps on one open file: a short head decides whether the
 * rest is loaded.
 */
#include "presentation/features/backup/backup_files.h"

#include "core/errors/failure.h"
#include "core/utils/whole_file.h"
#include "data/backup/backup_file.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Pads with a zero on the left: 5 gives "05", while 12 stays "12".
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
    // Continues from where the head ended, so the two parts joined give the file from its first
    // byte.
    QByteArray rest = file.readAll();
    // readAll returns what it got even when it fails midway, so only the error state tells a
    // partial read from a complete one.
    if (file.error() != QFileDevice::NoError)
        throw StorageFailure(u"Cannot read "_s + path + u": "_s + file.errorString());
    return head + rest;
}

void writeBackupFile(const QString &path, const QByteArray &bytes)
{
    // Sealed, yet only for its owner, like the data file it carries.
    saveWholeFile(path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace ravlo
