/*
 * Implements a labelled line edit that follows a value held by its caller while leaving the user's
 * typing alone. User edits go out through changed, and the caller answers with setValue, which
 * decides whether the box must be rewritten. Validators clean the text by rewriting it in place:
 * an optional upper-casing step runs first, then the character filter. Label and error changes are
 * stored and then pushed to the surrounding shell by redecorate.
 */
#include "presentation/widgets/synced_text_field.h"

#include <QAction>
#include <QBoxLayout>
#include <QFocusEvent>

namespace ravlo {

CharacterFilter::CharacterFilter(QString characterClass, QObject *parent) : QValidator(parent)
{
    setCharacterClass(characterClass);
}

void CharacterFilter::setCharacterClass(const QString &characterClass)
{
    m_keep = QRegularExpression(characterClass);
}

// Tests one character at a time and rewrites both arguments. The caret moves back by the number of
// dropped characters before it: with "[0-9.,]", the input "1a2b" and caret 3 become "12" and caret
// 2. Returning Acceptable makes QLineEdit take the cleaned text instead of refusing the edit.
QValidator::State CharacterFilter::validate(QString &input, int &pos) const
{
    QString kept;
    kept.reserve(input.size());
    int newPos = 0;
    for (int i = 0; i < input.size(); ++i) {
        const QString one = input.mid(i, 1);
        if (m_keep.match(one).hasMatch()) {
            kept += one;
            if (i < pos)
                ++newPos;
        }
    }
    input = kept;
    pos = newPos;
    return Acceptable;
}

void FieldLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Opening a suggestion list sends a focus-out without the focus leaving the box.
    if (event->reason() != Qt::PopupFocusReason)
        Q_EMIT focusLost();
}

namespace {

// Upper-cases what it receives before the character filter sees it.
class UpperCaseFilter final : public QValidator
{
public:
    UpperCaseFilter(const QValidator *inner, QObject *parent) : QValidator(parent), m_inner(inner) {}
    State validate(QString &input, int &pos) const override
    {
        // Must come before the inner filter: with "[A-Z]", "ab1" becomes "AB1" and then "AB",
        // whereas filtering first would drop every letter.
        input = input.toUpper();
        return m_inner ? m_inner->validate(input, pos) : Acceptable;
    }

private:
    // Borrowed, not owned; may be null, in which case only the upper-casing happens.
    const QValidator *m_inner;
};

// These hints only advise an on-screen keyboard; keeping characters out is the validator's work.
Qt::InputMethodHints hintsFor(SyncedTextField::Keyboard keyboard)
{
    switch (keyboard) {
    case SyncedTextField::Keyboard::text: return Qt::ImhNone;
    case SyncedTextField::Keyboard::number: return Qt::ImhDigitsOnly;
    case SyncedTextField::Keyboard::phone: return Qt::ImhDialableCharactersOnly;
    case SyncedTextField::Keyboard::email: return Qt::ImhEmailCharactersOnly;
    case SyncedTextField::Keyboard::url: return Qt::ImhUrlCharactersOnly;
    }
    return Qt::ImhNone;
}

} // namespace

SyncedTextField::SyncedTextField(QString value, QString label, QWidget *parent)
    : ThemedWidget(parent), m_value(std::move(value)), m_label(std::move(label))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new FieldLineEdit(m_value);
    m_edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter); // the start edge in either direction
    m_shell = new FieldShell(m_edit, m_label, this);
    layout->addWidget(m_shell);
    connect(m_edit, &QLineEdit::textChanged, this, &SyncedTextField::textBufferChanged);
    // textEdited fires for user edits only, not for setText(), so a value written by setValue does
    // not come back to the caller as a change.
    connect(m_edit, &QLineEdit::textEdited, this, &SyncedTextField::changed);
    connect(m_edit, &FieldLineEdit::focusLost, this, &SyncedTextField::blurred);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { Q_EMIT submitted(m_edit->text()); });
    // The edit got its text before the signals were connected, so the direction of the first text
    // is worked out by hand.
    textBufferChanged(m_value);
    redecorate();
}

// m_value is the caller's last value, not the typed text. Say it is "12" and the user has typed
// "123": a repeated "12" leaves a focused box alone but resets an unfocused one, while a new "99"
// replaces the text in both cases.
void SyncedTextField::setValue(const QString &value)
{
    const QString previous = m_value;
    m_value = value;
    // Returning here spares the caret and the undo history, which setText() would reset.
    if (value == m_edit->text())
        return;
    if (m_edit->hasFocus() && value == previous)
        return;
    // The selection stays when it fits into the new text, else the caret goes to its end.
    const int start = m_edit->selectionStart();
    const int length = m_edit->selectionLength();
    const int cursor = m_edit->cursorPosition();
    m_edit->setText(value);
    if (start >= 0 && start + length <= value.size()) {
        // A caret at the start means the selection was made backwards. The negative length
        // restores that: start 2 and length 3 become setSelection(5, -3), with the caret at 2
        // again.
        if (cursor == start)
            m_edit->setSelection(start + length, -length);
        else
            m_edit->setSelection(start, length);
    } else if (start < 0 && cursor <= value.size()) {
        m_edit->setCursorPosition(cursor);
    } else {
        m_edit->setCursorPosition(value.size());
    }
}

void SyncedTextField::setLabel(const QString &label)
{
    m_label = label;
    m_shell->setLabel(label);
    redecorate();
}

void SyncedTextField::setHint(const std::optional<QString> &hint) { m_shell->setHint(hint); }

void SyncedTextField::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_shell->setError(error);
    redecorate();
}

void SyncedTextField::setKeyboard(Keyboard keyboard)
{
    m_keyboard = keyboard;
    // The uppercase hint belongs to setCapitalizeAll, so it is carried over while the keyboard's
    // hints are replaced.
    m_edit->setInputMethodHints((m_edit->inputMethodHints() & Qt::ImhPreferUppercase) | hintsFor(keyboard));
}

void SyncedTextField::setInputFilter(const QString &characterClass)
{
    if (!m_filter)
        m_filter = new CharacterFilter(characterClass, this);
    m_filter->setCharacterClass(characterClass);
    m_edit->setValidator(m_capitalizeAll ? static_cast<QValidator *>(new UpperCaseFilter(m_filter, this)) : m_filter);
}

// Sets the keyboard hint and the flag that setInputFilter reads when it picks the validator, so
// the flag has to be set before that call for typed text to be upper-cased.
void SyncedTextField::setCapitalizeAll(bool on)
{
    m_capitalizeAll = on;
    m_edit->setInputMethodHints(hintsFor(m_keyboard) | (on ? Qt::ImhPreferUppercase : Qt::ImhNone));
}

void SyncedTextField::setObscureText(bool on) { m_edit->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal); }

void SyncedTextField::setMono(bool on)
{
    m_mono = on;
    refreshTheme();
}

void SyncedTextField::setFieldEnabled(bool enabled) { m_edit->setEnabled(enabled); }

void SyncedTextField::setPrefixIcon(IconSubject icon)
{
    m_edit->addAction(themedIcon(icon, tokens().inkMuted), QLineEdit::LeadingPosition);
}

void SyncedTextField::setSuffixWidget(QWidget *widget)
{
    // A trailing control inside the outline: laid over the box's end, the text kept clear of it.
    widget->setParent(m_edit);
    // The layout is installed on the edit itself, and a widget takes only one, so this is meant to
    // be called once per field.
    auto *row = new QHBoxLayout(m_edit);
    row->setContentsMargins(4, 0, 4, 0);
    row->addStretch();
    row->addWidget(widget);
    // The 4 px match the row's right margin: a 24 px control reserves 28 px.
    const int w = widget->sizeHint().width() + 4;
    m_edit->setTextMargins(0, 0, w, 0);
    // setParent() leaves a widget hidden, so it has to be shown explicitly.
    widget->show();
}

void SyncedTextField::textBufferChanged(const QString &text)
{
    // The text reads in its own direction from the start edge of it (the line edit aligns it so);
    // the field keeps the screen's direction, so its icons and controls stay on their side.
    m_direction = contentDirection(text);
}

void SyncedTextField::redecorate()
{
    shellDecoration(m_edit, {m_label, m_edit->isEnabled(), m_error.has_value(), std::nullopt});
}

void SyncedTextField::refreshTheme()
{
    if (!m_edit)
        return;
    const AppTheme theme = themeFor(this);
    m_edit->setFont(m_mono ? AppTheme::mono(14) : theme.font(TextRole::bodyLarge));
}

} // namespace ravlo
