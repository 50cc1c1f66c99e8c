#include "core/errors/file_failure.h"

#include <QFileDevice>

namespace ravlo {

StorageFailure fileWriteFailure(const QString &path, const QFileDevice &file)
{
    const QString message = QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString();
    // Qt reports a write that found no space as a resource error.
    if (file.error() == QFileDevice::ResourceError)
        return StorageFailure(StorageProblem::diskFull, message, path);
    return StorageFailure(StorageProblem::other, message, path);
}

} // namespace ravlo
