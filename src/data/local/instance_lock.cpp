/*
 * Keeps one holder per data folder and lets a later start reach it. acquire() takes the file lock
 * first and only then listens on the local socket, so owning the lock is what entitles a holder to
 * clear a leftover socket. askToRaise() is the other end: it sends one line and waits for one line
 * back, with both sides deriving the socket name from the folder.
 */
#include "data/local/instance_lock.h"

#include "core/logging/logger.h"
#include "data/local/database/database_worker.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr QByteArrayView kRaise = "raise\n";
constexpr QByteArrayView kRaised = "raised\n";

Logger &lockLog()
{
    return Logger::get(u"main");
}

// Resolving links gives the same socket name however the folder is spelled. The canonical path is
// empty for a folder that does not exist, hence the absolute path instead.
QString canonicalFolder(const QString &dataFolder)
{
    const QFileInfo info(dataFolder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

QString InstanceLock::lockFilePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(u"ravlo.lock"_s);
}

QString InstanceLock::serverName(const QString &dataFolder)
{
    // Short enough for a Unix socket path; the folder's path holds the user's profile, so two
    // users never share a name.
    const QByteArray hash = QCryptographicHash::hash(canonicalFolder(dataFolder).toUtf8(), QCryptographicHash::Sha256);
    return u"ravlo-"_s + QString::fromLatin1(hash.toHex().left(24));
}

InstanceLock::InstanceLock(std::unique_ptr<QLockFile> lock, QString dataFolder)
    : m_lock(std::move(lock)), m_dataFolder(std::move(dataFolder))
{
}

InstanceLock::~InstanceLock()
{
    // This runs before m_lock is destroyed, so the socket closes while the folder is still held
    // and the next holder finds the name free.
    if (m_server)
        m_server->close();
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(const QString &dataFolder, Outcome *outcome)
{
    Outcome ignored;
    Outcome &result = outcome ? *outcome : ignored;
    detail::makePrivateFolder(dataFolder);
    auto lock = std::make_unique<QLockFile>(lockFilePath(dataFolder));
    // Only a lock whose process is gone is stale, however old a running holder's lock is.
    lock->setStaleLockTime(0);
    // A timeout of 0 tries without waiting for a running holder to finish.
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            result = Outcome::inUse;
        } else {
            result = Outcome::failed;
            lockLog().warning(u"The data folder could not be locked: "_s + QDir::toNativeSeparators(dataFolder));
        }
        return nullptr;
    }
    result = Outcome::acquired;
    std::unique_ptr<InstanceLock> held(new InstanceLock(std::move(lock), dataFolder));
    held->listen();
    return held;
}

void InstanceLock::listen()
{
    const QString name = serverName(m_dataFolder);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        // We hold the folder's lock, so a socket left under the name is a dead holder's.
        QLocalServer::removeServer(name);
        // Failing here costs only the raise requests; the lock stays held and acquire() still
        // succeeds.
        if (!m_server->listen(name)) {
            lockLog().warning(u"A later start cannot ask for this window: "_s + m_server->errorString());
            return;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A line can arrive in pieces; the part received stays buffered until a later
                // readyRead completes it.
                if (!socket->canReadLine())
                    return;
                if (socket->readLine(16) == kRaise) {
                    // Directly connected slots finish before the answer is written, so the asker
                    // hears back after they ran.
                    Q_EMIT raiseRequested();
                    socket->write(kRaised.data(), kRaised.size());
                    socket->flush();
                }
                // Any other line is dropped without an answer, which the asker sees as a failure.
                socket->disconnectFromServer();
            });
        }
    });
}

bool InstanceLock::askToRaise(const QString &dataFolder, int timeoutMs)
{
    // One deadline covers all the steps: if connecting takes 3 of 10 seconds, 7 remain for writing
    // and reading.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName(dataFolder));
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(kRaise.data(), kRaise.size());
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return socket.readLine(16) == kRaised;
}

} // namespace ravlo
