#pragma once

#include "core/errors/failure.h"

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace ravlo {

// Writes every byte to `file` (open for writing, best unbuffered) and forces them to the disk.
// A write that stops short means the disk took no more: told as a full disk. Throws the
// StorageFailure of `path`; what was written stays for the caller to remove.
void writeWholly(QFileDevice &file, QByteArrayView bytes, const QString &path);

// Makes `bytes` the content of `path`: written beside it and put in its place only once all of
// it is on the disk, so a failed write leaves the file that was there as it was and no cut file.
// The new file gets `permissions` from the start when given (else those of the file it replaces).
// Throws StorageFailure, a full disk told as such.
void saveWholeFile(const QString &path, QByteArrayView bytes,
                   std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace ravlo
