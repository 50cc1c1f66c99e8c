#pragma once

#include "data/backup/backup_file.h"

#include <QCoro/QCoroTask>
#include <QStringList>

class QWidget;

namespace ravlo {

// What a backup holds, and whether the user wants it in place of what this device holds: true
// only for the Restore button.
class ConfirmRestoreDialog final
{
public:
    ConfirmRestoreDialog() = delete;
    static QCoro::Task<bool> ask(QWidget *context, BackupManifest manifest);
    // The rows shown for a manifest: label and value, in order.
    static QList<std::pair<QString, QString>> rows(const BackupManifest &manifest);
};

} // namespace ravlo
