#include "core/errors/file_failure.h"

#include <QFileDevice>

namespace ravlo {

StorageProblem fileWriteProblem(const QFileDevice &file)
{
    // Qt reports a write that found no space as a resource error.
    return file.error() == QFileDevice::ResourceError ? StorageProblem::diskFull : StorageProblem::other;
}

StorageFailure fileWriteFailure(const QString &path, const QFileDevice &file, bool cutShort)
{
    return StorageFailure(cutShort ? StorageProblem::diskFull : fileWriteProblem(file),
                          QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString(), path);
}

} // namespace ravlo
