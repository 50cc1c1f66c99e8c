// Files written whole or not at all: a write the system stops part way leaves no cut file, keeps
// the file that was there, and is told by the system's error.
#include "core/utils/whole_file.h"

#include "core/errors/file_failure.h"

#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// Bytes that differ along the file, so a cut or shifted copy never passes for the whole.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251) % 256);
    return bytes;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A file larger than the system lets a file be (a size limit here, a FAT disk's 4 GB elsewhere) is
// told as too large, not as a full disk, and leaves no cut file.
TEST(WholeFile, AFileLargerThanAllowedLeavesNoCutFileAndIsTooLarge)
{
    struct Case
    {
        const char *name;
        qsizetype size;
        std::uint64_t room;
        bool older;
    };
    const Case cases[] = {
        {"a small file", 8002, 4096, false},
        {"a small file over an older one", 8002, 4096, true},
        {"a large file", 300 * 1024, 64 * 1024, false},
        {"a large file over an older one", 300 * 1024, 64 * 1024, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"export.csv"_s);
        if (c.older)
            writePlain(path, "the older file");
        std::optional<StorageFailure> failure;
        {
            FileSizeLimit limit(c.room);
            if (!limit.active())
                GTEST_SKIP() << "no file size limit here";
            try {
                saveWholeFile(path, patterned(c.size));
            } catch (const StorageFailure &f) {
                failure = f;
            }
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->problem(), StorageProblem::tooLarge);
        EXPECT_EQ(failure->path(), path);
        EXPECT_TRUE(failure->message().startsWith(u"Cannot write "_s + path + u": "_s)) << failure->message().toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), c.older ? QStringList{u"export.csv"_s} : QStringList{});
        if (c.older) {
            EXPECT_EQ(contentsOf(path), "the older file");
        }
    }
}

// The kind of a refused write follows the system's error, whatever came before it.
TEST(WholeFile, ARefusedWriteIsToldByTheSystemsError)
{
    const std::pair<int, StorageProblem> cases[] = {
        {ENOSPC, StorageProblem::diskFull},
#ifdef EDQUOT
        {EDQUOT, StorageProblem::diskFull},
#endif
        {EFBIG, StorageProblem::tooLarge},
        {EIO, StorageProblem::other},
        {EACCES, StorageProblem::other},
    };
    for (const auto &[error, problem] : cases) {
        SCOPED_TRACE(error);
        const StorageFailure failure = fileWriteFailure(u"/media/usb/backup.j8backup"_s, error);
        EXPECT_EQ(failure.problem(), problem);
        EXPECT_EQ(failure.message(), u"Cannot write /media/usb/backup.j8backup: "_s + qt_error_string(error));
    }

    // The system's own full device.
    if (!QFileInfo::exists(u"/dev/full"_s))
        GTEST_SKIP() << "no /dev/full here";
    QFile full(u"/dev/full"_s);
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    try {
        writeWholly(full, patterned(70 * 1024), u"/dev/full"_s);
        ADD_FAILURE() << "no failure";
    } catch (const StorageFailure &f) {
        EXPECT_EQ(f.problem(), StorageProblem::diskFull);
        EXPECT_EQ(f.path(), u"/dev/full"_s);
    }
}

// Where the file system has no files without a name, the bytes of a private file go to a named
// one that nobody else may open, from before its first byte. Once renamed, the folder is flushed,
// so that the saved file outlasts a power cut.
TEST(WholeFile, ANamedTemporaryFileIsPrivateFromItsFirstByteAndTheFolderIsFlushedAfterTheRename)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"شركة الأهرام للتجارة.j8backup"_s);
    writePlain(path, "older");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
    const QString fresh = dir.filePath(u"new.j8backup"_s);
    const QByteArray bytes = patterned(1200 * 1024);
    for (const bool named : {true, false}) {
        for (const QString &p : {path, fresh}) {
            SCOPED_TRACE((named ? "named, " : "unnamed where possible, ") + p.toStdString());
            QStringList created;
            std::optional<QFileDevice::Permissions> createdMode;
            QStringList flushed;
            QByteArray atFlush;
            WholeFileTestSeam seam;
            seam.namedOnly = named;
            seam.created = [&](const QString &temporary) {
                created.append(temporary);
                createdMode = QFileInfo(temporary).permissions();
                EXPECT_EQ(QFileInfo(temporary).size(), 0);
            };
            seam.folderFlushed = [&](const QString &folder) {
                flushed.append(folder);
                atFlush = contentsOf(p);
            };
            setWholeFileTestSeam(seam);
            saveWholeFile(p, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            setWholeFileTestSeam({});
            EXPECT_EQ(contentsOf(p), bytes);
            if (named) {
                ASSERT_EQ(created.size(), 1);
                EXPECT_EQ(QFileInfo(created.first()).absolutePath(), QFileInfo(p).absolutePath());
#ifdef Q_OS_UNIX
                ASSERT_TRUE(createdMode);
                EXPECT_EQ(*createdMode & kOthers, QFileDevice::Permissions());
#endif
            }
            EXPECT_EQ(flushed, QStringList{QFileInfo(p).absolutePath()});
            EXPECT_TRUE(atFlush == bytes) << "the folder was flushed before the rename";
#ifdef Q_OS_UNIX
            EXPECT_EQ(QFileInfo(p).permissions() & kOthers, QFileDevice::Permissions());
#endif
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(WholeFile, ASavedFileHoldsEveryByteAndTheAccessAskedFor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"company.j8backup"_s);
    writePlain(path, "older");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));

    // Without access asked for, the file replaced keeps its own.
    const QByteArray first = patterned(70 * 1024);
    saveWholeFile(path, first);
    EXPECT_EQ(contentsOf(path), first);
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ReadOther);

    // Owner-only, over a file others could read and as a new file.
    const QByteArray second = patterned(5000);
    saveWholeFile(path, second, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString fresh = dir.filePath(u"new.j8backup"_s);
    saveWholeFile(fresh, second, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QString &p : {path, fresh}) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_EQ(contentsOf(p), second);
#ifdef Q_OS_UNIX
        EXPECT_EQ(QFileInfo(p).permissions() & kOthers, QFileDevice::Permissions());
        EXPECT_TRUE(QFileInfo(p).permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
#endif
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(WholeFile, AFileThatCannotBeMadeIsNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"no-such-folder/list.csv"_s);
    try {
        saveWholeFile(path, "a,b\n");
        ADD_FAILURE() << "no failure";
    } catch (const StorageFailure &f) {
        EXPECT_EQ(f.problem(), StorageProblem::other);
        EXPECT_EQ(f.path(), path);
    }
}

} // namespace
} // namespace ravlo::test
