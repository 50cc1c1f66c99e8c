#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace ravlo {

// One running program per data folder: two on one folder would number documents alike, fork a
// device's receipt chain and replace the file under each other on a restore. The lock is a
// QLockFile in the folder (a lock of a process that no longer runs is taken over); its holder
// listens on a local socket named from the folder, through which a later start asks it to
// bring its window to the front.
class InstanceLock final : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        acquired, // this program holds the folder
        inUse,    // another running program holds it
        failed,   // the lock could not be made (the folder is not writable...): start anyway
    };

    // Takes the lock of the folder (made when missing). Holds it until destroyed.
    static std::unique_ptr<InstanceLock> acquire(const QString &dataFolder, Outcome *outcome = nullptr);
    ~InstanceLock() override;

    // Asks the program that holds the folder to bring its window to the front; true once it said
    // it did, within `timeoutMs` for the whole exchange. A later start is in no hurry, and the
    // holder may be busy for seconds (building its window on a loaded machine): the default
    // waits that long.
    static bool askToRaise(const QString &dataFolder, int timeoutMs = 10000);

    // The local socket's name for this folder.
    static QString serverName(const QString &dataFolder);
    // "ravlo.lock" in the folder.
    static QString lockFilePath(const QString &dataFolder);

Q_SIGNALS:
    // A later start asked for the window.
    void raiseRequested();

private:
    InstanceLock(std::unique_ptr<QLockFile> lock, QString dataFolder);
    void listen();

    std::unique_ptr<QLockFile> m_lock;
    QString m_dataFolder;
    QLocalServer *m_server = nullptr;
};

} // namespace ravlo
