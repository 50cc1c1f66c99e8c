#pragma once

#include "core/utils/date_time.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace ravlo {

// The extension of backup files, without its dot.
inline constexpr char16_t backupExtension[] = u"j8backup";

// The file access of the backup flows: the user picks a file to read, or a place to save one.
class BackupFiles
{
public:
    virtual ~BackupFiles() = default;

    // The bytes of the chosen file; none when the user cancels. Only the first 8 bytes of a file
    // without the backup signature are read.
    virtual QCoro::Task<std::optional<QByteArray>> pick(QWidget *parent, QString allFilesLabel, QString typeLabel) = 0;
    // The chosen path once the bytes are written there; none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> save(QWidget *parent, QByteArray bytes, QString suggestedName,
                                                     QString typeLabel) = 0;
};

// "J8-Invoice-backup-2025-03-03-0905.j8backup" for 09:05 on 3 March 2025, local time.
QString backupFileName(const DateTime &time);

// The first bytes of a file: the whole file when it starts with the backup signature, else only
// those (at most 8), so that a large file of another kind is never read whole.
QByteArray readBackupCandidate(const QString &path);
// Writes the bytes beside the path and puts them in its place only once all is on the disk: a
// write that fails keeps the file that was there. The file is its owner's only. Throws StorageFailure.
void writeBackupFile(const QString &path, const QByteArray &bytes);

} // namespace ravlo
