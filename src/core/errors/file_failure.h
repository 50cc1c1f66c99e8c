#pragma once

#include "core/errors/failure.h"

class QFileDevice;

namespace ravlo {

// What a failed write through `file` ran into: a full disk is told as such (its sentence asks for
// space), anything else is `other`.
StorageProblem fileWriteProblem(const QFileDevice &file);
// The failure of writing `path` through `file`, after the write failed, in the device's own words.
// `cutShort`: the device took only part of an earlier write, so it has no room left whatever it
// says of the write that failed next (a file size limit gives "File too large").
StorageFailure fileWriteFailure(const QString &path, const QFileDevice &file, bool cutShort = false);

} // namespace ravlo
