#pragma once

#include "core/errors/failure.h"

class QFileDevice;

namespace ravlo {

// The failure of writing `path` through `file`, after the write failed: a full disk is told as
// such (its sentence asks for space), anything else keeps the device's own words.
StorageFailure fileWriteFailure(const QString &path, const QFileDevice &file);

} // namespace ravlo
