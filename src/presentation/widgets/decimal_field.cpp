/*
 * Edits decimal numbers, either in a labelled text box or between two step buttons. Typing arrives
 * through textEdited, is parsed and goes out as changed; setValue brings a value back in. Qt does
 * not emit textEdited for setText, so setValue triggers no changed signal and the two directions
 * cannot loop. Both setValue methods leave the text alone while the box has focus, so a half-typed
 * number survives the owner's updates.
 */
#include "presentation/widgets/decimal_field.h"

#include "core/utils/decimal_eta.h"
#include "l10n/tx.h"

#include <QAction>
#include <QBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace ravlo {

namespace {

constexpr Tx enterNumber{u"Enter a number", u"أدخل رقمًا"};
constexpr Tx decreaseTip{u"Decrease quantity", u"إنقاص الكمية"};
constexpr Tx increaseTip{u"Increase quantity", u"زيادة الكمية"};

const QString unsignedClass = QStringLiteral("[0-9.,]");
const QString signedClass = QStringLiteral("[0-9.,\\-]");

bool sameValue(const std::optional<Decimal> &a, const std::optional<Decimal> &b) { return a == b; }

} // namespace

QString canonicalDecimalText(const std::optional<Decimal> &value) { return value ? value->toString() : QString(); }

DecimalField::DecimalField(std::optional<Decimal> value, QString label, QWidget *parent)
    : ThemedWidget(parent), m_label(std::move(label))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new FieldLineEdit(canonicalDecimalText(value));
    m_edit->setLayoutDirection(Qt::LeftToRight);
    // AlignAbsolute keeps the number at the right edge whatever the layout direction.
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_filter = new CharacterFilter(unsignedClass, this);
    m_edit->setValidator(m_filter);
    m_shell = new FieldShell(m_edit, m_label, this);
    layout->addWidget(m_shell);
    connect(m_edit, &QLineEdit::textEdited, this, &DecimalField::edited);
    connect(m_edit, &FieldLineEdit::focusLost, this, &DecimalField::blurred);
    redecorate();
}

// Empty text is a valid answer and reports none. Text that does not parse, or a negative number
// where those are not allowed, sets m_invalid and sends no signal, so the owner keeps the last
// value it was given. The state is redrawn before the signal, so receivers see it up to date.
void DecimalField::edited(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty()) {
        m_invalid = false;
        redecorate();
        Q_EMIT changed(std::nullopt);
        return;
    }
    const auto parsed = parseDecimalInput(text);
    const bool valid = parsed && (m_allowNegative || !parsed->isNegative());
    m_invalid = !valid;
    redecorate();
    if (valid)
        Q_EMIT changed(parsed);
}

void DecimalField::setValue(const std::optional<Decimal> &value)
{
    const QString text = m_edit->text().trimmed();
    // None for an empty box and also for text that does not parse. The comparison is between
    // numbers, so a different spelling of an equal number stays as typed.
    const auto shown = text.isEmpty() ? std::optional<Decimal>() : parseDecimalInput(text);
    // An invalid text over no stored value stays with its message until edited.
    if (sameValue(shown, value) && !(m_invalid && value))
        return;
    // The value is not kept for later either: this class holds no copy, so after the focus leaves,
    // another setValue must bring it.
    if (m_edit->hasFocus())
        return;
    m_edit->setText(canonicalDecimalText(value));
    m_invalid = false;
    redecorate();
}

void DecimalField::setLabel(const QString &label)
{
    m_label = label;
    m_shell->setLabel(label);
    redecorate();
}

void DecimalField::setHint(const std::optional<QString> &hint) { m_shell->setHint(hint); }

void DecimalField::setError(const std::optional<QString> &error)
{
    m_error = error;
    redecorate();
}

void DecimalField::setAllowNegative(bool allow)
{
    m_allowNegative = allow;
    m_filter->setCharacterClass(allow ? signedClass : unsignedClass);
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly | (allow ? Qt::ImhNone : Qt::ImhDigitsOnly));
}

void DecimalField::setSuffixText(const std::optional<QString> &suffix)
{
    m_suffix = suffix;
    redecorate();
}

void DecimalField::setSuffixIcon(QAction *action)
{
    if (action == m_suffixIcon)
        return;
    if (m_suffixIcon)
        m_edit->removeAction(m_suffixIcon);
    m_suffixIcon = action;
    if (action)
        m_edit->addAction(action, QLineEdit::TrailingPosition);
}

// The field's own message wins over the owner's: with m_error "Required" and unreadable text the
// shell shows "Enter a number", and "Required" returns once the text is readable.
void DecimalField::redecorate()
{
    const std::optional<QString> error = m_invalid ? std::optional<QString>(enterNumber.text(activeL10n())) : m_error;
    m_shell->setError(error);
    shellDecoration(m_edit, {m_label, true, error.has_value(), m_suffix});
}

QuantityStepper::QuantityStepper(std::optional<Decimal> value, int height, QWidget *parent)
    : ThemedWidget(parent), m_value(std::move(value)), m_height(height)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_decrease = new QToolButton(this);
    m_increase = new QToolButton(this);
    for (QToolButton *b : {m_decrease, m_increase}) {
        // The margin of 1 on each side leaves height - 2 for the buttons: 46 of 48. The border
        // drawn in paintEvent shows in that margin.
        b->setFixedSize(height - 2, height - 2);
        b->setIconSize({20, 20});
        b->setStyleSheet(QStringLiteral("QToolButton { min-width: 0; min-height: 0; border-radius: 0; }"));
    }
    m_edit = new FieldLineEdit(canonicalDecimalText(m_value), this);
    m_edit->setLayoutDirection(Qt::LeftToRight);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFrame(false);
    // The touch theme's box height does not hold inside the stepper's own.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-weight: 600; min-height: 0; }"));
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhDigitsOnly);
    m_edit->setValidator(new CharacterFilter(unsignedClass, this));
    layout->addWidget(m_decrease);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_increase);
    setFixedHeight(height);
    connect(m_decrease, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_increase, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Unlike in DecimalField, unreadable text is reported here, as none; the decrease button
        // then goes off too.
        m_value = parseDecimalInput(text.trimmed());
        updateButtons();
        Q_EMIT changed(m_value);
    });
    updateButtons();
    refreshTheme();
    retranslate();
}

QSize QuantityStepper::sizeHint() const { return {m_height * 2 + 80, m_height}; }

void QuantityStepper::setValue(const std::optional<Decimal> &value)
{
    // Stored and applied to the buttons even when the text stays, so the next step counts from the
    // new value.
    m_value = value;
    updateButtons();
    if (parseDecimalInput(m_edit->text().trimmed()) == value || m_edit->hasFocus())
        return;
    m_edit->setText(canonicalDecimalText(value));
}

void QuantityStepper::setInvalid(bool invalid)
{
    m_invalid = invalid;
    update();
}

// No value counts as 0, so the first increase gives 1; fractions are kept, 2.5 going to 3.5. The
// signal is emitted by hand because setText does not cause textEdited.
void QuantityStepper::step(int delta)
{
    const Decimal next = m_value.value_or(Decimal(0)) + Decimal(delta);
    m_value = next;
    m_edit->setText(canonicalDecimalText(next));
    updateButtons();
    Q_EMIT changed(next);
}

// Decreasing stops at 1 or below, so the button never brings the value to 0: 2 goes to 1, 1.5 goes
// to 0.5, and then the button is off.
void QuantityStepper::updateButtons()
{
    m_decrease->setEnabled(m_value.value_or(Decimal(0)) > Decimal(1));
}

void QuantityStepper::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_invalid ? t.dangerInk : t.lineStrong, 1));
    p.setBrush(t.surface);
    const qreal radius = m_height >= 44 ? 12 : 10;
    // Half a pixel inwards puts the 1 pixel pen on whole pixels inside the widget; on the bare
    // edge half of it would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void QuantityStepper::refreshTheme()
{
    if (!m_decrease)
        return;
    const J8Tokens &t = tokens();
    QIcon minus = themedIcon(IconSubject::remove, t.ink);
    // Gives the disabled state its own muted icon; otherwise Qt would derive one from the normal
    // icon.
    minus.addPixmap(themedIcon(IconSubject::remove, t.inkMuted).pixmap(20, 20), QIcon::Disabled);
    m_decrease->setIcon(minus);
    m_increase->setIcon(themedIcon(IconSubject::add, t.ink));
}

void QuantityStepper::retranslate()
{
    m_decrease->setToolTip(decreaseTip.text(activeL10n()));
    m_decrease->setAccessibleName(decreaseTip.text(activeL10n()));
    m_increase->setToolTip(increaseTip.text(activeL10n()));
    m_increase->setAccessibleName(increaseTip.text(activeL10n()));
}

} // namespace ravlo
