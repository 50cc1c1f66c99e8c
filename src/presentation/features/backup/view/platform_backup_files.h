#pragma once

#include "presentation/features/backup/backup_files.h"

#include <memory>

namespace ravlo {

class AppServices;

// The platform's Open and Save dialogs (through the dialog seam) over real files; reading and
// writing run on a worker thread, so a large backup never holds the window.
class PlatformBackupFiles final : public BackupFiles
{
public:
    QCoro::Task<std::optional<QByteArray>> pick(QWidget *parent, QString allFilesLabel, QString typeLabel) override;
    QCoro::Task<std::optional<QString>> save(QWidget *parent, QByteArray bytes, QString suggestedName,
                                             QString typeLabel) override;
};

// The container's file access, or the platform's when it holds none.
std::shared_ptr<BackupFiles> backupFilesOf(AppServices &services);

} // namespace ravlo
