#pragma once

#include "core/errors/failure.h"

class QFileDevice;

namespace ravlo {

// What a failed write through `file` ran into: a full disk is told as such (its sentence asks for
// space), anything else is `other`.
StorageProblem fileWriteProblem(const QFileDevice &file);
// The failure of writing `path` through `file`, after the write failed, in the device's own words.
StorageFailure fileWriteFailure(const QString &path, const QFileDevice &file);

} // namespace ravlo
