#include "core/utils/whole_file.h"

#include "core/errors/file_failure.h"

#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Some file systems tell of a full disk only when the written pages reach it. A file system that
// cannot sync (it says "not supported") is not a failed write.
void syncToDisk(QFileDevice &file, const QString &path)
{
#ifdef Q_OS_WIN
    if (_commit(file.handle()) == 0)
        return;
    const int error = errno;
    const bool full = error == ENOSPC;
    const bool lost = full;
#else
    if (::fsync(file.handle()) == 0)
        return;
    const int error = errno;
    const bool full = error == ENOSPC || error == EDQUOT;
    const bool lost = full || error == EIO;
#endif
    if (!lost)
        return;
    throw StorageFailure(full ? StorageProblem::diskFull : StorageProblem::other,
                         u"Cannot write "_s + path + u": "_s + qt_error_string(error), path);
}

} // namespace

void writeWholly(QFileDevice &file, QByteArrayView bytes, const QString &path)
{
    bool cutShort = false;
    for (qsizetype at = 0; at < bytes.size();) {
        const qint64 written = file.write(bytes.data() + at, bytes.size() - at);
        if (written <= 0)
            throw fileWriteFailure(path, file, cutShort);
        // The rest is tried once more, so that the device says why it stopped.
        cutShort = written < bytes.size() - at;
        at += written;
    }
    if (!file.flush())
        throw fileWriteFailure(path, file, cutShort);
    syncToDisk(file, path);
}

void saveWholeFile(const QString &path, QByteArrayView bytes, std::optional<QFileDevice::Permissions> permissions)
{
    // Unbuffered: every write reaches the file system, which says at once when it is full.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw fileWriteFailure(path, file);
    // Before the first byte, so that nobody else can read any of them.
    if (permissions && !file.setPermissions(*permissions))
        throw fileWriteFailure(path, file);
    writeWholly(file, bytes, path);
    if (!file.commit())
        throw fileWriteFailure(path, file);
}

} // namespace ravlo
