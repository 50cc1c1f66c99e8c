/*
 * Wraps a line edit and its frame into one password input. The eye button only emits
 * toggleRequested; the owner answers with setRevealed(), which lets one button drive several
 * fields. retranslate() redraws that button from m_revealed.
 */
#include "presentation/features/backup/view/password_field.h"

#include "l10n/tx.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/field_shell.h"

#include <QAction>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kShow{u"Show secret", u"إظهار الرمز السري"};
constexpr Tx kHide{u"Hide secret", u"إخفاء الرمز السري"};

} // namespace

PasswordField::PasswordField(QString label, bool withToggle, QWidget *parent) : ThemedWidget(parent)
{
    m_edit = new QLineEdit(this);
    // Fixed left to right, so a password reads in typing order in the Arabic interface too.
    m_edit->setLayoutDirection(Qt::LeftToRight);
    m_edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Echo mode 2 is QLineEdit::Password, and 8226 is the code point of the bullet U+2022.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit[echoMode=\"2\"] { lineedit-password-character: 8226; }"));
    shellDecoration(m_edit, {label});
    m_shell = new FieldShell(m_edit, label, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    if (withToggle) {
        m_toggle = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        connect(m_toggle, &QAction::triggered, this, &PasswordField::toggleRequested);
    }
    // The action was added with an empty icon; this gives it its icon and tooltip.
    retranslate();
}

QString PasswordField::text() const { return m_edit->text(); }

void PasswordField::setRevealed(bool revealed)
{
    m_revealed = revealed;
    m_edit->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    retranslate();
}

void PasswordField::setError(const std::optional<QString> &error)
{
    m_shell->setError(error);
    // The decoration is made whole again, so the label and enabled state are passed along with the
    // error flag.
    shellDecoration(m_edit, {m_shell->label(), m_edit->isEnabled(), error.has_value()});
}

void PasswordField::setLabel(const QString &label)
{
    m_shell->setLabel(label);
    // Screen readers take the name from the edit, not from the frame around it.
    m_edit->setAccessibleName(label);
}

void PasswordField::retranslate()
{
    if (!m_toggle)
        return;
    const AppLocalizations &l10n = activeL10n();
    m_toggle->setIcon(themedIcon(m_revealed ? IconSubject::visibilityOff : IconSubject::visibility, tokens().inkSoft));
    m_toggle->setToolTip((m_revealed ? kHide : kShow).text(l10n));
}

} // namespace ravlo
