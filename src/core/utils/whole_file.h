#pragma once

#include "core/errors/failure.h"

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>
#include <system_error>

namespace ravlo {

// Writes every byte to `file` (open for writing, best unbuffered) and forces them to the disk.
// A write the system refuses is told by the system's error: no space or quota left is a full
// disk, a file past the allowed size is too large. Throws the StorageFailure of `path`; what was
// written stays for the caller to remove.
void writeWholly(QFileDevice &file, QByteArrayView bytes, const QString &path);

// Makes `bytes` the content of `path`: written beside it and put in its place only once all of
// it is on the disk, so a failed write leaves the file that was there as it was and no cut file;
// the folder is flushed after, so that the new file outlasts a power cut. The bytes go to a file
// without a name where the file system has such files (nothing is left if the program dies), else
// to a named one that only this user can open until the last byte is in. The new file gets
// `permissions` when given (else those of the file it replaces). Throws StorageFailure.
void saveWholeFile(const QString &path, QByteArrayView bytes,
                   std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Puts `from` in the place of `to` in one step, replacing it; the system's error, if any.
std::error_code replaceFile(const QString &from, const QString &to);
// Forces the entries of `folder` (a rename into it) to the disk; the system's error, if any.
// Nothing to do on Windows, whose renames here are written through.
std::error_code flushFolder(const QString &folder);

// Test seam of saveWholeFile: a named temporary file even where the file system has unnamed
// ones, `created` called with its name before its first byte, and `folderFlushed` called by
// flushFolder with each folder it flushed. With `room`, each file written by writeWholly takes
// that many bytes and then no more, as a full disk (the system's "no space left").
struct WholeFileTestSeam
{
    bool namedOnly = false;
    std::optional<qint64> room;
    std::function<void(const QString &temporaryFile)> created;
    std::function<void(const QString &folder)> folderFlushed;
};
void setWholeFileTestSeam(WholeFileTestSeam seam);

} // namespace ravlo
