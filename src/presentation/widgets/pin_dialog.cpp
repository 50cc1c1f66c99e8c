/*
 * Asks for a token's PIN in a modal dialog and returns it with the user's choice about remembering
 * it, or nothing when the dialog is cancelled or closed. dialogPinPrompt() wraps this as a
 * function that looks up its window anew at each request. showPinDialog() builds the widgets, and
 * its submit step stores the entry in a shared holder before accepting the dialog; the coroutine
 * reads the holder once the dialog has closed, then empties it. The field is cleared on closing as
 * well, so neither keeps the PIN.
 */
#include "presentation/widgets/pin_dialog.h"

#include "l10n/tx.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/awaited_dialog.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/status_badge.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ravlo {

namespace {

constexpr Tx titleText{u"Token PIN", u"رقم PIN للتوكن"};
constexpr Tx refusedText{u"The token refused the PIN. Tokens lock after a few wrong attempts, so check it before trying again.",
                         u"رفض التوكن رقم PIN. يُقفل التوكن بعد عدة محاولات خاطئة، فتأكد من الرقم قبل المحاولة مجددًا."};
constexpr Tx pinLabel{u"PIN", u"رقم PIN"};
constexpr Tx showSecret{u"Show secret", u"إظهار الرمز السري"};
constexpr Tx hideSecret{u"Hide secret", u"إخفاء الرمز السري"};
constexpr Tx rememberText{u"Remember on this device", u"تذكّر على هذا الجهاز"};
constexpr Tx pinCancelText{u"Cancel", u"إلغاء"};
constexpr Tx signText{u"Sign", u"توقيع"};

// The label is inserted as it stands, so the widget showing the sentence must use plain text.
QString sentence(const AppLocalizations &l10n, const QString &label)
{
    if (l10n.isEnglish())
        return QStringLiteral("Enter the PIN of the eSeal token \"") + label + QStringLiteral("\" to sign.");
    return QStringLiteral("أدخل رقم PIN لتوكن الختم الإلكتروني «") + label + QStringLiteral("» للتوقيع.");
}

QCoro::Task<std::optional<PinEntry>> askOverRoot(std::function<QWidget *()> root, PinRequest request)
{
    // Called for each request, so the window may be created or replaced after the prompt was made.
    // With no visible window the answer is the same as for a cancel.
    QWidget *window = root ? root() : nullptr;
    if (!window || !window->isVisible())
        co_return std::nullopt;
    auto asking = showPinDialog(window, std::move(request));
    co_return co_await asking;
}

} // namespace

PinPrompt dialogPinPrompt(std::function<QWidget *()> root)
{
    // The lambda is not a coroutine itself: it copies root into the frame of askOverRoot(), so a
    // request under way survives the destruction of the prompt. A coroutine lambda would lose its
    // captures with the lambda object.
    return [root](PinRequest request) { return askOverRoot(root, std::move(request)); };
}

QCoro::Task<std::optional<PinEntry>> showPinDialog(QWidget *context, PinRequest request)
{
    const AppLocalizations &l10n = activeL10n();
    const AppTheme theme = themeFor(context);
    const J8Tokens &t = theme.tokens;
    // Becomes null when the dialog is deleted, and the handlers below capture it in this form.
    QPointer<ModalDialog> dialog = new ModalDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("pinDialog"));
    dialog->setWindowTitle(titleText.text(l10n));
    dialog->setFixedWidth(420);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);
    auto *heading = new QLabel(titleText.text(l10n), dialog);
    heading->setTextFormat(Qt::PlainText);
    styleLabel(heading, AppFonts::make(theme.families(TextRole::titleLarge), 19, 600), t.ink);
    column->addWidget(heading);
    column->addSpacing(12);
    auto *text = new QLabel(sentence(l10n, request.label), dialog);
    text->setObjectName(QStringLiteral("sentence"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    styleLabel(text, theme.font(TextRole::bodyMedium), t.inkSoft);
    column->addWidget(text);
    // Shown only when the request is a retry; the PIN itself is asked for in the same way.
    if (request.retry) {
        column->addSpacing(16);
        auto *banner = new InfoBanner(refusedText.text(l10n), IconSubject::warning, BannerTone::error, nullptr, dialog);
        banner->setObjectName(QStringLiteral("refusedBanner"));
        column->addWidget(banner);
    }
    column->addSpacing(16);
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("pin"));
    // Keeps the PIN left to right and at the left edge in the Arabic layout too.
    field->setLayoutDirection(Qt::LeftToRight);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setEchoMode(QLineEdit::Password);
    // Asks input methods not to predict, store or capitalise what is typed, which matters most
    // while the PIN is shown in clear.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Echo mode 2 is QLineEdit::Password, and 8226 is the code point of the bullet used as the
    // mask.
    field->setStyleSheet(QStringLiteral("QLineEdit[echoMode=\"2\"] { lineedit-password-character: 8226; }"));
    shellDecoration(field, {pinLabel.text(l10n)});
    column->addWidget(new FieldShell(field, pinLabel.text(l10n), dialog));
    auto *toggle = field->addAction(themedIcon(IconSubject::visibility, t.inkSoft), QLineEdit::TrailingPosition);
    toggle->setObjectName(QStringLiteral("showPin"));
    toggle->setToolTip(showSecret.text(l10n));
    // masked is the state before the click, so icon and tooltip are set for the opposite one:
    // after the PIN is revealed they offer to hide it. The language is read again because it may
    // have changed since the dialog opened, and t is captured as a copy.
    QObject::connect(toggle, &QAction::triggered, field, [field, toggle, t] {
        const AppLocalizations &now = activeL10n();
        const bool masked = field->echoMode() == QLineEdit::Password;
        field->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setIcon(themedIcon(masked ? IconSubject::visibilityOff : IconSubject::visibility, t.inkSoft));
        toggle->setToolTip((masked ? hideSecret : showSecret).text(now));
    });
    column->addWidget(field);
    // Stays null when the choice is not offered; submit then returns the request's default
    // unchanged.
    QCheckBox *remember = nullptr;
    if (request.offerRemember) {
        column->addSpacing(12);
        remember = new QCheckBox(rememberText.text(l10n), dialog);
        remember->setObjectName(QStringLiteral("remember"));
        remember->setChecked(request.rememberDefault);
        column->addWidget(remember);
    }
    column->addSpacing(20);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(pinCancelText.text(l10n), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto *sign = new QPushButton(signText.text(l10n), dialog);
    sign->setObjectName(QStringLiteral("sign"));
    sign->setProperty("variant", QStringLiteral("filled"));
    for (QPushButton *button : {cancel, sign}) {
        // No default button: Enter acts only through the field, and never on Cancel.
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    column->addLayout(actions);
    // The field starts empty and textChanged has not fired yet, so the first state is set by hand.
    sign->setEnabled(false);
    QObject::connect(field, &QLineEdit::textChanged, sign, [sign](const QString &pin) { sign->setEnabled(!pin.isEmpty()); });

    // Shared between the submit handler and this coroutine, since the result is read after the
    // dialog and its widgets may be gone.
    auto entry = std::make_shared<std::optional<PinEntry>>();
    const bool rememberDefault = request.rememberDefault;
    const auto submit = [dialog, field, remember, entry, rememberDefault] {
        // Enter in the field also leads here and is not stopped by the disabled button, so an
        // empty PIN is refused again.
        if (field->text().isEmpty())
            return;
        // Exactly as typed: a PIN of spaces is a PIN.
        *entry = PinEntry{field->text(), remember ? remember->checkState() == Qt::Checked : rememberDefault};
        dialog->accept();
    };
    QObject::connect(sign, &QPushButton::clicked, dialog, submit);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Nothing of the PIN stays in the field once the dialog has closed.
    QObject::connect(dialog, &QDialog::finished, field, [field] { field->setText(QString()); });

    // No function to read a result is passed; the answer travels through entry, which stays empty
    // unless submit ran.
    auto answering = awaitDialog(dialog.data());
    field->setFocus();
    co_await answering;
    std::optional<PinEntry> result = *entry;
    // The handlers' copies of the pointer may outlive this point, so the PIN is removed from the
    // holder itself.
    entry->reset();
    co_return result;
}

} // namespace ravlo
