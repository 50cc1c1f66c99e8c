#include "core/utils/whole_file.h"

#include "core/errors/file_failure.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

WholeFileTestSeam &testSeam()
{
    static WholeFileTestSeam seam;
    return seam;
}

// Some file systems tell of a full disk only when the written pages reach it. A file system that
// cannot sync (it says "not supported") is not a failed write.
void syncToDisk(QFileDevice &file, const QString &path)
{
#ifdef Q_OS_WIN
    if (_commit(file.handle()) == 0)
        return;
#else
    if (::fsync(file.handle()) == 0)
        return;
#endif
    const int error = errno;
    if (error == EIO || fileWriteProblem(error) != StorageProblem::other)
        throw fileWriteFailure(path, error);
}

QString randomSuffix()
{
    static constexpr char16_t letters[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix(6, Qt::Uninitialized);
    for (QChar &c : suffix)
        c = QChar(letters[QRandomGenerator::global()->bounded(36)]);
    return suffix;
}

#ifndef Q_OS_WIN
mode_t modeOf(QFileDevice::Permissions permissions)
{
    static constexpr std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    mode_t mode = 0;
    for (const auto &[flag, bit] : bits) {
        if (permissions.testFlag(flag))
            mode |= bit;
    }
    return mode;
}
#endif

#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
#define RAVLO_UNNAMED_TEMPORARY_FILES 1
#endif

// A new file beside `path`, for what is to become its content. Without a name where the file
// system allows (gone with the program if it dies), else named and, when it is to be private or
// replaces a file, this user's alone from its first byte.
class TemporaryFile
{
public:
    TemporaryFile(const QString &path, bool restricted) : m_path(path)
    {
#ifdef RAVLO_UNNAMED_TEMPORARY_FILES
        if (!testSeam().namedOnly) {
            const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
            const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, restricted ? 0600 : 0666);
            if (fd >= 0) {
                if (m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
                    return;
                ::close(fd);
            }
        }
#endif
        for (int attempt = 1;; ++attempt) {
            const QString name = path + u'.' + randomSuffix();
            m_file.setFileName(name);
            constexpr QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered;
            if (restricted ? m_file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner) : m_file.open(mode)) {
                m_name = name;
                break;
            }
            const QFileInfo taken(name);
            if (!(taken.exists() || taken.isSymLink()) || attempt == 20)
                throw fileWriteFailure(path, m_file);
        }
        if (testSeam().created)
            testSeam().created(m_name);
    }
    ~TemporaryFile()
    {
        m_file.close();
        if (!m_name.isEmpty())
            QFile::remove(m_name);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    QFile &file() { return m_file; }

    // Gives it `permissions` and puts it in the place of the file it was made for.
    void putInPlace(const QString &target, std::optional<QFileDevice::Permissions> permissions)
    {
        if (permissions) {
#ifdef Q_OS_WIN
            if (!m_file.setPermissions(*permissions))
                throw fileWriteFailure(m_path, m_file);
#else
            if (::fchmod(m_file.handle(), modeOf(*permissions)) != 0)
                throw fileWriteFailure(m_path, errno);
#endif
        }
#ifdef RAVLO_UNNAMED_TEMPORARY_FILES
        if (m_name.isEmpty())
            giveName();
#endif
        // Windows replaces no file that is open.
        m_file.close();
        if (const std::error_code error = replaceFile(m_name, target))
            throw StorageFailure(StorageProblem::other, u"Cannot write "_s + m_path + u": "_s + QString::fromStdString(error.message()),
                                 m_path);
        m_name.clear();
    }

private:
#ifdef RAVLO_UNNAMED_TEMPORARY_FILES
    // A name beside the target, for the rename: linked through the process's view of its open file.
    void giveName()
    {
        const QByteArray open = "/proc/self/fd/" + QByteArray::number(m_file.handle());
        for (int attempt = 1;; ++attempt) {
            const QString name = m_path + u'.' + randomSuffix();
            if (::linkat(AT_FDCWD, open.constData(), AT_FDCWD, QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW) == 0) {
                m_name = name;
                return;
            }
            if (errno != EEXIST || attempt == 20)
                throw fileWriteFailure(m_path, errno);
        }
    }
#endif

    QString m_path;
    QFile m_file;
    QString m_name; // none while the file has no name, and once it is in place
};

} // namespace

void writeWholly(QFileDevice &file, QByteArrayView bytes, const QString &path)
{
    // What Qt holds goes first; then the system's own writes, whose error tells why one stopped.
    if (!file.flush())
        throw fileWriteFailure(path, file);
    const int fd = file.handle();
    if (fd == -1)
        throw fileWriteFailure(path, EBADF);
    const std::optional<qint64> room = testSeam().room;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype chunk = std::min<qsizetype>(bytes.size() - at, qsizetype(1) << 30);
        if (room && at >= *room) {
            errno = ENOSPC;
            chunk = 0;
        } else if (room) {
            chunk = std::min<qsizetype>(chunk, *room - at);
        }
#ifdef Q_OS_WIN
        const qint64 written = chunk == 0 ? -1 : ::_write(fd, bytes.data() + at, unsigned(chunk));
#else
        const qint64 written = chunk == 0 ? -1 : ::write(fd, bytes.data() + at, size_t(chunk));
#endif
        // A write cut short is followed by another, so that the system says why it stopped.
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw fileWriteFailure(path, errno);
        if (written == 0)
            throw fileWriteFailure(path, EIO);
        at += written;
    }
    // Qt's position follows the bytes written past it.
    if (at > 0 && !file.seek(file.pos() + at))
        throw fileWriteFailure(path, file);
    syncToDisk(file, path);
}

void saveWholeFile(const QString &path, QByteArrayView bytes, std::optional<QFileDevice::Permissions> permissions)
{
    // A link is written through, to the file it leads to.
    const QFileInfo info(path);
    const QString target = info.isSymLink() && !info.symLinkTarget().isEmpty() ? info.symLinkTarget() : path;
    // The file replaced keeps its access unless other is asked for.
    if (!permissions && QFileInfo::exists(target))
        permissions = QFileInfo(target).permissions();
    TemporaryFile file(target, permissions.has_value());
    writeWholly(file.file(), bytes, path);
    file.putInPlace(target, permissions);
    // Without the folder on the disk, the renamed file may not outlast a power cut. A file system
    // that cannot flush a folder leaves that to itself; a failing disk is told.
    const std::error_code flushed = flushFolder(QFileInfo(target).absolutePath());
    if (flushed && flushed.value() == EIO)
        throw fileWriteFailure(path, EIO);
}

std::error_code replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return std::error_code(int(GetLastError()), std::system_category());
#else
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
    return error;
#endif
}

std::error_code flushFolder([[maybe_unused]] const QString &folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::error_code(errno, std::generic_category());
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        return std::error_code(error, std::generic_category());
#endif
    if (testSeam().folderFlushed)
        testSeam().folderFlushed(folder);
    return {};
}

void setWholeFileTestSeam(WholeFileTestSeam seam)
{
    testSeam() = std::move(seam);
}

} // namespace ravlo
