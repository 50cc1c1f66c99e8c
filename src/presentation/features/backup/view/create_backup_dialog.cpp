/*
 * Asks for a password twice, makes a backup under it and writes the backup where the user chooses.
 * ask() wraps the widget in the shared dialog frame and waits; create() checks the fields, runs
 * the maker, the save dialog and the saved mark in that order, then hands the path to the callback
 * that closes the dialog. render() redraws errors, enabled states, spinner and failure banner from
 * the member flags, so code that changes a flag calls it afterwards. While m_busy is set, a second
 * run is refused and the dialog can't be dismissed.
 */
#include "presentation/features/backup/view/create_backup_dialog.h"

#include "core/logging/logger.h"
#include "l10n/failure_sentences.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/backup/view/backup_dialog_frame.h"
#include "presentation/features/backup/view/password_field.h"
#include "presentation/features/backup/view/platform_backup_files.h"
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

constexpr Tx kTitle{u"Create a backup", u"إنشاء نسخة احتياطية"};
constexpr Tx kText{
    u"Choose a password for this backup. It protects the credentials inside: keep it safe, the backup can't be restored without it.",
    u"اختر كلمة مرور لهذه النسخة، فهي تحمي بيانات الاعتماد التي بداخلها. احتفظ بها في مكان آمن: لا يمكن استعادة النسخة بدونها."};
constexpr Tx kPassword{u"Password", u"كلمة المرور"};
constexpr Tx kRepeat{u"Repeat the password", u"أعد كتابة كلمة المرور"};
constexpr Tx kTooShort{u"At least 8 characters", u"8 أحرف على الأقل"};
constexpr Tx kMismatch{u"The passwords don't match", u"كلمتا المرور غير متطابقتين"};
constexpr Tx kCancel{u"Cancel", u"إلغاء"};
constexpr Tx kCreate{u"Create and save", u"إنشاء وحفظ"};
constexpr Tx kMaking{u"Making the backup…", u"جارٍ إنشاء النسخة الاحتياطية…"};
constexpr Tx kType{u"J8 Invoice backup", u"نسخة احتياطية من J8 Invoice"};

} // namespace

QCoro::Task<std::optional<QString>> CreateBackupDialog::ask(QWidget *context, AppServices &services)
{
    const AppLocalizations &l10n = activeL10n();
    const BackupDialogFrame frame = makeBackupDialog(context, 440, QStringLiteral("createBackupDialog"), kTitle.text(l10n));
    QPointer<ModalDialog> dialog = frame.dialog;
    // Held by both the callback and this coroutine, so the path survives the dialog. It stays
    // empty unless create() reaches its end, and that is how a cancel is told apart.
    auto result = std::make_shared<std::optional<QString>>();
    auto *content = new CreateBackupDialog(services, [dialog, result](QString path) {
        *result = std::move(path);
        if (dialog)
            dialog->accept();
    }, dialog);
    frame.content->addWidget(content);
    // The widget creates its two buttons but never places them itself; adding them here moves them
    // into the frame's action row.
    frame.actions->addWidget(content->m_cancel);
    frame.actions->addWidget(content->m_create);
    QPointer<CreateBackupDialog> guard = content;
    // Escape and the window's close button are refused while a backup is being made. If the widget
    // has already gone, closing is allowed, so the dialog can't get stuck.
    dialog->setRejectGuard([guard] { return !guard || !guard->busy(); });
    connect(content->m_cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Nothing of the passwords stays in the fields once the dialog has closed.
    connect(dialog, &QDialog::finished, content, [content] {
        content->m_password->edit()->clear();
        content->m_repeat->edit()->clear();
    });
    auto answering = awaitDialog(dialog.data());
    // This must come before the co_await: what follows it runs only once the dialog has closed.
    content->m_password->edit()->setFocus();
    co_await answering;
    std::optional<QString> path = *result;
    co_return path;
}

CreateBackupDialog::CreateBackupDialog(AppServices &services, std::function<void(QString)> done, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_done(std::move(done))
{
    const AppLocalizations &l10n = activeL10n();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(dialogText(kText.text(l10n), this));
    m_password = new PasswordField(kPassword.text(l10n), true, this);
    m_password->setObjectName(QStringLiteral("password"));
    m_repeat = new PasswordField(kRepeat.text(l10n), false, this);
    m_repeat->setObjectName(QStringLiteral("repeat"));
    column->addWidget(m_password);
    column->addWidget(m_repeat);
    m_bannerSlot = new QVBoxLayout;
    m_bannerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bannerSlot);
    m_cancel = textButton(kCancel.text(l10n), QStringLiteral("cancel"), this);
    m_create = filledButton(kCreate.text(l10n), QStringLiteral("create"), this);
    m_spinner = new ButtonSpinner(m_create);

    // Only the first field has the eye button, and one flag drives both fields, so they are shown
    // or hidden together.
    connect(m_password, &PasswordField::toggleRequested, this, [this] {
        m_revealed = !m_revealed;
        m_password->setRevealed(m_revealed);
        m_repeat->setRevealed(m_revealed);
    });
    // Errors already on screen follow the typing, because each edit runs render() again.
    for (PasswordField *field : {m_password, m_repeat})
        connect(field->edit(), &QLineEdit::textChanged, this, &CreateBackupDialog::render);
    // Return in the first field moves on to the second; Return there starts the backup, like the
    // button.
    connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] { m_repeat->edit()->setFocus(); });
    const auto run = [this] { detach(create(), Logger::get(u"Backup")); };
    connect(m_repeat->edit(), &QLineEdit::returnPressed, this, run);
    connect(m_create, &QPushButton::clicked, this, run);
    render();
}

// Can be called at any time and as often as needed: it reads the current state and changes only
// what is drawn.
void CreateBackupDialog::render()
{
    const AppLocalizations &l10n = activeL10n();
    const QString password = m_password->text();
    // No error shows before the first attempt, so an untouched form isn't red. After it, "abc" has
    // size 3 and is too short. The size counts UTF-16 units, so a character outside the basic
    // plane, such as most emoji, counts as two.
    m_password->setError(m_tried && password.size() < 8 ? std::optional(kTooShort.text(l10n)) : std::nullopt);
    // Checked independently of the length, so "abc" with "abd" shows both errors at once.
    m_repeat->setError(m_tried && m_repeat->text() != password ? std::optional(kMismatch.text(l10n)) : std::nullopt);
    for (PasswordField *field : {m_password, m_repeat})
        field->edit()->setEnabled(!m_busy);
    m_cancel->setEnabled(!m_busy);
    m_create->setEnabled(!m_busy);
    if (m_busy)
        m_spinner->start(kMaking.text(l10n));
    else
        m_spinner->stop();
    // Compares exception pointers, not texts: typing leaves the banner alone, while a new failure
    // replaces it even if its sentence is the same.
    if (m_failure == m_shown)
        return;
    m_shown = m_failure;
    if (m_banner) {
        // deleteLater() waits for the event loop, so the old banner is hidden at once to keep it
        // from showing beside its successor.
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (m_failure) {
        m_banner = new InfoBanner(describeFailure(l10n, m_failure), IconSubject::errorOutline, BannerTone::error, nullptr, this);
        m_banner->setObjectName(QStringLiteral("failure"));
        m_bannerSlot->addWidget(m_banner);
    }
}

QCoro::Task<> CreateBackupDialog::create()
{
    // Set before the checks, so a press with bad fields turns their errors on and then returns.
    m_tried = true;
    render();
    const QString password = m_password->text();
    // Repeats the checks behind the displayed errors, because the button stays enabled for bad
    // input. The m_busy test stops a second run from starting while one is suspended.
    if (m_busy || password.size() < 8 || m_repeat->text() != password)
        co_return;
    // Set before the first suspension; from here until it is cleared, the fields and both buttons
    // are disabled.
    m_busy = true;
    m_failure = nullptr;
    render();
    // The widget can be destroyed during a wait. After each co_await this pointer is tested before
    // a member is touched, and if it is null the coroutine ends quietly.
    QPointer<CreateBackupDialog> self(this);
    AppServices &services = m_services;
    Container &c = services.container();
    try {
        // Read once, so the suggested file name and the recorded backup time agree even if the
        // user spends minutes in the save dialog.
        const DateTime now = c.read(services.root.clockProvider)->now();
        const AsyncValue<IssuerProfile> profile = c.read(services.settings.issuerProfileProvider);
        std::optional<QString> customer;
        // A name of only spaces trims to nothing and is treated as no customer.
        if (profile.value && !profile.value->name.trimmed().isEmpty())
            customer = profile.value->name.trimmed();
        const AsyncValue<std::optional<ConnectionConfig>> connection = c.read(services.data.connectionProvider);
        // Two levels to pass: the value may not have loaded yet, and a loaded value may hold no
        // connection. The environment is left out in both cases.
        std::optional<EtaEnvironmentKind> environment;
        if (connection.value && *connection.value)
            environment = (*connection.value)->environment.kind();
        std::shared_ptr<BackupMaker> maker = c.read(services.backup.backupMakerProvider);
        auto making = maker->make(password, customer, environment);
        const QByteArray bytes = co_await making;
        if (!self)
            co_return;
        std::shared_ptr<BackupFiles> files = backupFilesOf(services);
        auto saving = files->save(window(), bytes, backupFileName(now), kType.text(activeL10n()));
        const std::optional<QString> path = co_await saving;
        if (!self)
            co_return;
        if (!path) {
            // Cancelled: the backup made is dropped; the next press makes a new one.
            m_busy = false;
            render();
            co_return;
        }
        // Recorded only once a path has come back, so a cancelled save leaves the last backup date
        // as it was.
        auto marking = maker->markSaved(now);
        co_await marking;
        if (!self)
            co_return;
        // Drops the cached last backup, so the next read sees the mark just written.
        c.invalidate(services.backup.lastBackupProvider);
        m_busy = false;
        // Comes last because it closes the dialog; nothing of this widget is used afterwards.
        m_done(*path);
    } catch (...) {
        if (!self)
            co_return;
        // Keeps the dialog open with the passwords still in their fields, so the user can press
        // the button again. The banner is taken down at the start of that next run.
        m_failure = std::current_exception();
        m_busy = false;
        render();
    }
}

} // namespace ravlo
