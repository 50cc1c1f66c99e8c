/*
 * Asks for the password of an already picked backup, opens its bytes with it and returns the
 * contents once they have passed the restorer's check. ask() builds the dialog and waits; open()
 * does the work and passes good contents to the callback that closes the dialog. A failure keeps
 * the dialog open for another try, and render() decides where it shows: a wrong password under the
 * field, other failures in a banner. As in the create dialog, m_busy blocks a second run and
 * dismissal.
 */
#include "presentation/features/backup/view/open_backup_dialog.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "data/backup/backup_maker.h"
#include "data/backup/backup_restorer.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/features/backup/view/backup_dialog_frame.h"
#include "presentation/features/backup/view/password_field.h"
#include "presentation/widgets/awaited_dialog.h"
#include "presentation/widgets/button_spinner.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/status_badge.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kOpenTitle{u"Open the backup", u"فتح النسخة الاحتياطية"};
constexpr Tx kOpenPassword{u"Password", u"كلمة المرور"};
constexpr Tx kOpenCancel{u"Cancel", u"إلغاء"};
constexpr Tx kOpen{u"Open", u"فتح"};
constexpr Tx kOpening{u"Opening…", u"جارٍ الفتح…"};

QString madeText(const AppLocalizations &l10n, const BackupHeader &header)
{
    const QString date = Formats::dateTime(header.createdAt);
    // Drops what follows the first plus sign: "1.4.2+87" shows as "1.4.2", and a version without a
    // plus is shown whole.
    const QString version = Formats::ltr(header.appVersion.section(QLatin1Char('+'), 0, 0));
    if (l10n.isEnglish())
        return QStringLiteral("Made ") + date + QStringLiteral(" with version ") + version +
               QStringLiteral(". Enter the password chosen when it was made.");
    return QStringLiteral("أُنشئت في ") + date + QStringLiteral(" بالإصدار ") + version +
           QStringLiteral(". أدخل كلمة المرور التي اخترتها عند إنشائها.");
}

// An exception_ptr can't be inspected directly, so it is thrown again and caught by type. The
// pointer must not be null, which render() tests first.
bool isWrongPassword(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackupFailure &f) {
        return f.problem() == BackupProblem::wrongPassword;
    } catch (...) {
    }
    return false;
}

} // namespace

QCoro::Task<std::optional<BackupContents>> OpenBackupDialog::ask(QWidget *context, QByteArray bytes, BackupHeader header)
{
    const AppLocalizations &l10n = activeL10n();
    const BackupDialogFrame frame = makeBackupDialog(context, 440, QStringLiteral("openBackupDialog"), kOpenTitle.text(l10n));
    QPointer<ModalDialog> dialog = frame.dialog;
    // Shared with the callback, so the contents outlive the dialog. It stays empty when the user
    // cancels.
    auto result = std::make_shared<std::optional<BackupContents>>();
    auto *content = new OpenBackupDialog(std::move(bytes), header, [dialog, result](BackupContents contents) {
        *result = std::move(contents);
        if (dialog)
            dialog->accept();
    }, dialog);
    frame.content->addWidget(content);
    frame.actions->addWidget(content->m_cancel);
    frame.actions->addWidget(content->m_open);
    QPointer<OpenBackupDialog> guard = content;
    // Refuses to dismiss the dialog while the backup is being opened, unless the widget itself has
    // gone.
    dialog->setRejectGuard([guard] { return !guard || !guard->busy(); });
    connect(content->m_cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Runs on both accept and reject, so the password doesn't linger in the field after the dialog
    // closes.
    connect(dialog, &QDialog::finished, content, [content] { content->m_password->edit()->clear(); });
    auto answering = awaitDialog(dialog.data());
    content->m_password->edit()->setFocus();
    co_await answering;
    std::optional<BackupContents> contents = std::move(*result);
    // A moved-from optional still counts as holding a value, and the callback may keep this
    // pointer a while longer; the reset drops what is left of the contents.
    result->reset();
    co_return contents;
}

// The header is read only here, for the text above the field; the bytes are kept, because open()
// needs them on each attempt.
OpenBackupDialog::OpenBackupDialog(QByteArray bytes, const BackupHeader &header, std::function<void(BackupContents)> done,
                                   QWidget *parent)
    : ThemedWidget(parent), m_bytes(std::move(bytes)), m_done(std::move(done))
{
    const AppLocalizations &l10n = activeL10n();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_text = dialogText(madeText(l10n, header), this);
    m_text->setObjectName(QStringLiteral("made"));
    column->addWidget(m_text);
    m_password = new PasswordField(kOpenPassword.text(l10n), true, this);
    m_password->setObjectName(QStringLiteral("password"));
    column->addWidget(m_password);
    m_bannerSlot = new QVBoxLayout;
    m_bannerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bannerSlot);
    m_cancel = textButton(kOpenCancel.text(l10n), QStringLiteral("cancel"), this);
    m_open = filledButton(kOpen.text(l10n), QStringLiteral("open"), this);
    m_spinner = new ButtonSpinner(m_open);

    connect(m_password, &PasswordField::toggleRequested, this, [this] {
        m_revealed = !m_revealed;
        m_password->setRevealed(m_revealed);
    });
    connect(m_password->edit(), &QLineEdit::textChanged, this, &OpenBackupDialog::render);
    const auto run = [this] { detach(open(), Logger::get(u"Backup")); };
    connect(m_password->edit(), &QLineEdit::returnPressed, this, run);
    connect(m_open, &QPushButton::clicked, this, run);
    render();
}

// Redraws from m_busy, m_failure and the field's text. Typing calls it too but doesn't clear
// m_failure, so a wrong-password error stays visible until the next attempt starts.
void OpenBackupDialog::render()
{
    const AppLocalizations &l10n = activeL10n();
    const bool wrong = m_failure && isWrongPassword(m_failure);
    m_password->setError(wrong ? std::optional(describeFailure(l10n, m_failure)) : std::nullopt);
    m_password->edit()->setEnabled(!m_busy);
    m_cancel->setEnabled(!m_busy);
    // Return in the field doesn't go through this button, so open() tests for an empty password
    // again.
    m_open->setEnabled(!m_busy && !m_password->text().isEmpty());
    if (m_busy)
        m_spinner->start(kOpening.text(l10n));
    else
        m_spinner->stop();
    // A wrong password counts as no banner. If a damaged file was reported first and a wrong
    // password follows, this becomes null, differs from m_shown, and the old banner is removed.
    const std::exception_ptr banner = wrong ? nullptr : m_failure;
    if (banner == m_shown)
        return;
    m_shown = banner;
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (banner) {
        m_banner = new InfoBanner(describeFailure(l10n, banner), IconSubject::errorOutline, BannerTone::error, nullptr, this);
        m_banner->setObjectName(QStringLiteral("failure"));
        m_bannerSlot->addWidget(m_banner);
    }
}

// Does nothing for an empty password or while an earlier call is still running; otherwise it ends
// by calling m_done or by showing a failure.
QCoro::Task<> OpenBackupDialog::open()
{
    const QString password = m_password->text();
    if (m_busy || password.isEmpty())
        co_return;
    m_busy = true;
    m_failure = nullptr;
    render();
    // Tells after the wait whether the widget still exists; the members are out of reach if it
    // doesn't.
    QPointer<OpenBackupDialog> self(this);
    // Declared outside the try so that m_done runs after it: an exception from the callback is
    // then not taken for a failure to open the backup.
    std::optional<BackupContents> contents;
    try {
        auto opening = openBackup(m_bytes, password);
        contents = co_await opening;
        // The check reports a refusal by throwing, so contents that opened but can't be restored
        // take the same path as a failed opening.
        if (self)
            BackupRestorer::check(*contents);
    } catch (...) {
        // The contents may already be assigned when the check throws; without this they would
        // still be handed to m_done below.
        contents.reset();
        if (self)
            m_failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Success and failure meet here, so the controls come back to life in both cases before the
    // callback closes the dialog.
    m_busy = false;
    render();
    if (contents)
        m_done(std::move(*contents));
}

} // namespace ravlo
