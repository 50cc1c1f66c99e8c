/*
 * Runs the two backup flows as coroutines, each a chain of steps that an empty or false answer
 * ends quietly. Restoring passes the picked bytes to the open dialog, then the contents it returns
 * to the confirm dialog and on to the restore function. The view may be destroyed during a wait,
 * so its QPointer is tested again before the view is next used.
 */
#include "presentation/features/backup/view/backup_flows.h"

#include "core/errors/failure.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/backup/view/confirm_restore_dialog.h"
#include "presentation/features/backup/view/create_backup_dialog.h"
#include "presentation/features/backup/view/open_backup_dialog.h"
#include "presentation/features/backup/view/platform_backup_files.h"
#include "presentation/widgets/message_host.h"

namespace ravlo {

namespace {

constexpr Tx kBackupSaved{u"Backup saved: ", u"تم حفظ النسخة الاحتياطية: "};
constexpr Tx kAllFiles{u"All files", u"كل الملفات"};
constexpr Tx kBackupFileType{u"J8 Invoice backup", u"نسخة احتياطية من J8 Invoice"};

} // namespace

QCoro::Task<> createBackup(QPointer<QWidget> view, AppServices &services)
{
    auto showing = CreateBackupDialog::ask(view, services);
    const std::optional<QString> path = co_await showing;
    if (path && view)
        showMessage(view, kBackupSaved.text(activeL10n()) + Formats::ltr(*path)); // a path reads left to right
}

QCoro::Task<> restoreBackup(QPointer<QWidget> view, AppServices &services)
{
    if (!view)
        co_return;
    const AppLocalizations &l10n = activeL10n();
    std::optional<QByteArray> bytes;
    // Choosing and reading the file both happen inside pick, so an exception from either ends here
    // with a message, whereas a cancel gives no bytes and ends silently below.
    try {
        std::shared_ptr<BackupFiles> files = backupFilesOf(services);
        auto picking = files->pick(view->window(), kAllFiles.text(l10n), kBackupFileType.text(l10n));
        bytes = co_await picking;
    } catch (...) {
        if (view)
            showFailureSnackBar(view, std::current_exception());
        co_return;
    }
    if (!view || !bytes)
        co_return;
    // A file that is not a backup, is newer or cut short is refused before any password is asked.
    BackupHeader header;
    try {
        header = BackupFile::header(*bytes);
    } catch (...) {
        // No wait lies between the last test of the view and this line, so it needs no new one.
        showFailureSnackBar(view, std::current_exception());
        co_return;
    }
    // The bytes are moved out here and must not be used after this line; the header was taken from
    // them before.
    auto opening = OpenBackupDialog::ask(view, std::move(*bytes), header);
    std::optional<BackupContents> contents = co_await opening;
    if (!view || !contents)
        co_return;
    auto confirming = ConfirmRestoreDialog::ask(view, contents->manifest);
    const bool confirmed = co_await confirming;
    if (!view || !confirmed)
        co_return;
    // Read only after the user has confirmed. The entry may hold an empty function, in which case
    // the flow stops with a failure message.
    const RestoreBackupFunction restore = services.container().read(services.root.restoreBackupProvider);
    if (!restore) {
        showFailureSnackBar(view, std::make_exception_ptr(UnexpectedFailure(QStringLiteral("This app cannot start again on a backup"))));
        co_return;
    }
    // The restart drops the container and this view with it: nothing here is touched afterwards.
    auto restoring = restore(std::move(*contents));
    co_await restoring;
}

} // namespace ravlo
