#pragma once

#include "core/errors/failure.h"

class QFileDevice;

namespace ravlo {

// What a failed write through `file` ran into, as far as Qt tells: a full disk is told as such
// (its sentence asks for space), anything else is `other`.
StorageProblem fileWriteProblem(const QFileDevice &file);
// The failure of writing `path` through `file`, after the write failed, in the device's own words.
StorageFailure fileWriteFailure(const QString &path, const QFileDevice &file);

// What a write that the system refused with `systemError` (an errno value) ran into: no space or
// no quota left is a full disk, a file past the size the file system or the system allows is too
// large, anything else is `other`.
StorageProblem fileWriteProblem(int systemError);
// The failure of writing `path` that the system refused with `systemError`.
StorageFailure fileWriteFailure(const QString &path, int systemError);

} // namespace ravlo
