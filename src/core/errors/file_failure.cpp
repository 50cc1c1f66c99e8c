/*
 * Turns a failed write into a StorageFailure that carries its cause, a message naming the path,
 * and the path itself. One pair of functions reads the error from a Qt file device, the other from
 * an errno value, and each failure builder takes its cause from the classifier of the same kind.
 */
#include "core/errors/file_failure.h"

#include <QFileDevice>

#include <cerrno>

namespace ravlo {

StorageProblem fileWriteProblem(const QFileDevice &file)
{
    // Qt reports a write that found no space as a resource error.
    return file.error() == QFileDevice::ResourceError ? StorageProblem::diskFull : StorageProblem::other;
}

StorageFailure fileWriteFailure(const QString &path, const QFileDevice &file)
{
    return StorageFailure(fileWriteProblem(file), QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString(),
                          path);
}

StorageProblem fileWriteProblem(int systemError)
{
    switch (systemError) {
    case ENOSPC:
#ifdef EDQUOT
    // EDQUOT is not defined on every platform, so its case exists only where the macro does.
    case EDQUOT:
#endif
        return StorageProblem::diskFull;
    case EFBIG:
        return StorageProblem::tooLarge;
    default:
        return StorageProblem::other;
    }
}

StorageFailure fileWriteFailure(const QString &path, int systemError)
{
    return StorageFailure(fileWriteProblem(systemError),
                          QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + qt_error_string(systemError), path);
}

} // namespace ravlo
