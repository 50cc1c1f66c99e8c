/*
 * Turns backup operations and files into plain values that tests can compare, and supplies
 * substitutes for the slow or external parts of a backup. backupOutcome runs an action and yields
 * the same type that failed builds from an expected problem, so one comparison covers both problem
 * and message. The file helpers let a test write bytes and compare contents before and after an
 * operation.
 */
#pragma once

#include "core/errors/failure.h"
#include "data/backup/backup_file.h"
#include "data/local/in_memory_secure_store.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>

#include <functional>
#include <ostream>

namespace ravlo::test {

// What a backup operation ended with: "ok", or the problem and message of its BackupFailure.
struct BackupOutcome
{
    QString problem = QStringLiteral("ok");
    QString message;

    friend bool operator==(const BackupOutcome &, const BackupOutcome &) = default;
    friend void PrintTo(const BackupOutcome &o, std::ostream *os)
    {
        *os << o.problem.toStdString() << " \"" << o.message.toStdString() << '"';
    }
};

// An exception other than BackupFailure is not caught here and passes on to the test, so it can't
// be mistaken for an outcome.
inline BackupOutcome backupOutcome(const std::function<void()> &action)
{
    try {
        action();
        return {};
    } catch (const BackupFailure &failure) {
        return {valueName(failure.problem()), failure.message()};
    }
}

inline BackupOutcome failed(BackupProblem problem, const QString &message)
{
    return {valueName(problem), message};
}

// A file that can't be opened gives empty bytes, the same as an empty file; fileHash checks for
// existence first to keep a missing file apart.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces the whole content. A short write counts as a failure too.
inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("could not write " + path.toStdString());
}

// SHA-256 of a file's bytes, or "absent".
inline QByteArray fileHash(const QString &path)
{
    if (!QFile::exists(path))
        return QByteArrayLiteral("absent");
    return QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256).toHex();
}

// Key derivation at its cheapest, for tests that open many files.
inline BackupKdf cheapKdf()
{
    BackupKdf kdf;
    kdf.memory = 8;
    kdf.iterations = 1;
    kdf.parallelism = 1;
    kdf.salt = QByteArray(16, '\x5a');
    return kdf;
}

// An in-memory key store that can be told to refuse listing or writing.
class RefusingStore final : public SecureStore
{
public:
    bool refuseReadAll = false;
    bool refuseWrites = false;

    QCoro::Task<std::optional<QString>> read(QString key) override { return m_inner.read(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override
    {
        // Thrown before m_inner is reached, so a refused write leaves the stored entries as they
        // were.
        if (refuseWrites)
            throw StorageFailure(QStringLiteral("The key store refused the write"));
        return m_inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override { return m_inner.remove(std::move(key)); }
    QCoro::Task<QMap<QString, QString>> readAll() override
    {
        if (refuseReadAll)
            throw StorageFailure(QStringLiteral("The key store is locked"));
        return m_inner.readAll();
    }

private:
    InMemorySecureStore m_inner;
};

} // namespace ravlo::test
