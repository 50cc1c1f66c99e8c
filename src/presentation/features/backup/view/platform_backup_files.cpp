/*
 * Joins the native file dialogs to file access on a worker: the coroutine waits for a path, then
 * for the read or write. A cancelled dialog returns none before a file is touched.
 */
#include "presentation/features/backup/view/platform_backup_files.h"

#include "data/backup/worker_task.h"
#include "presentation/app/services/app_services.h"
#include "presentation/widgets/native_dialogs.h"

namespace ravlo {

QCoro::Task<std::optional<QByteArray>> PlatformBackupFiles::pick(QWidget *parent, QString allFilesLabel, QString typeLabel)
{
    // Backups are the first choice; the second group has no extension, so it filters nothing out.
    const QList<FileTypeGroup> groups{{typeLabel, {QString::fromUtf16(backupExtension)}}, {allFilesLabel, {}}};
    auto asking = NativeDialogs::openFileName(parent, groups);
    const std::optional<QString> path = co_await asking;
    if (!path)
        co_return std::nullopt;
    auto reading = runOnWorker([file = *path] { return readBackupCandidate(file); });
    co_return co_await reading;
}

QCoro::Task<std::optional<QString>> PlatformBackupFiles::save(QWidget *parent, QByteArray bytes, QString suggestedName,
                                                              QString typeLabel)
{
    auto asking = NativeDialogs::saveFileName(parent, suggestedName, {typeLabel, {QString::fromUtf16(backupExtension)}});
    const std::optional<QString> path = co_await asking;
    if (!path)
        co_return std::nullopt;
    // The lambda owns the path and the bytes, since it runs on another thread.
    auto writing = runOnWorker([file = *path, bytes = std::move(bytes)] { writeBackupFile(file, bytes); });
    co_await writing;
    co_return path;
}

std::shared_ptr<BackupFiles> backupFilesOf(AppServices &services)
{
    // An implementation held by the container wins over the platform one.
    if (auto files = services.container().read(services.backup.backupFilesProvider))
        return files;
    // Created on first need and then shared by later callers.
    static const auto platform = std::make_shared<PlatformBackupFiles>();
    return platform;
}

} // namespace ravlo
