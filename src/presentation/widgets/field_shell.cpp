/*
 * Frames an input with a label row above and a hint or error line below, and draws a focus or
 * error ring around it; the smaller pieces used with it are here too. FieldShell keeps label,
 * hint, error and focus as state, and its setters feed three refreshers: retranslate() for the
 * label row, updateLine() for the line below and updateRing() for the ring. The ring lies in
 * margins that the layout reserves, so it never moves the control. shellDecoration() handles what
 * belongs to the line edit itself, such as its error property and an inner unit text.
 */
#include "presentation/widgets/field_shell.h"

#include "l10n/tx.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/clamped_label.h"
#include "presentation/widgets/display_components.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>
#include <QVariantAnimation>

#include <cmath>

namespace ravlo {

namespace {

// The tag and the label suffixes both use these words, so the suffix cut from a label is the word
// the tag then shows.
constexpr Tx optionalWord{u"Optional", u"اختياري"};
constexpr Tx requiredWord{u"Required", u"مطلوب"};
// Reserved as a margin around the control and taken off the neighbouring gaps: 2 px of spacing
// plus this 4 px leaves 6 px between label and control.
constexpr int ringWidth = 4;

// The first range runs from Hebrew through the Arabic blocks and includes the Arabic-Indic digits,
// so those count as right-to-left; the other two hold the presentation forms.
bool isRtlCodePoint(char32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool isLatinLetter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0x00C0 && c <= 0x024F);
}

// Plain text keeps markup in a label, hint or value from being interpreted: it appears as typed.
QLabel *fieldLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A field's label on one line: in a column narrower than its text (a form grid's narrow column) it
// is cut with an ellipsis, the whole text then in its tooltip, instead of being clipped mid-word.
class FieldLabelLine final : public QLabel
{
public:
    explicit FieldLabelLine(QWidget *parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    // Computed from the current width on each call, while text() stays whole, so nothing has to be
    // restored when the column widens.
    QString shownText() const { return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()); }
    // A zero minimum width lets the layout squeeze the label below its text, which is what makes
    // the ellipsis possible.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's own painting, which would draw the full text and clip it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        style()->drawItemText(&p, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), shownText(), foregroundRole());
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        updateTip();
    }

public:
    // Needed after a resize and also after a text change, since new text in an unchanged width
    // brings no resize event.
    void updateTip() { setToolTip(shownText() == text() ? QString() : text()); }
};

QColor errorRing(const J8Tokens &t)
{
    QColor c = t.dangerInk;
    c.setAlphaF(0.35);
    return c;
}

} // namespace

// The first Latin or right-to-left character decides, and digits count only when neither occurs.
// "12 شركة" gives right-to-left, "2024" left-to-right, and "--" or an empty text gives no
// direction, leaving the choice to the caller.
std::optional<Qt::LayoutDirection> contentDirection(QStringView text)
{
    bool digit = false;
    // Whole code points are needed here, as the two halves of a surrogate pair would mean nothing
    // to the range tests.
    for (const char32_t c : text.toUcs4()) {
        if (isRtlCodePoint(c))
            return Qt::RightToLeft;
        if (isLatinLetter(c))
            return Qt::LeftToRight;
        if (c >= U'0' && c <= U'9')
            digit = true;
    }
    if (digit)
        return Qt::LeftToRight;
    return std::nullopt;
}

QString optionalSuffix(const AppLocalizations &l10n)
{
    return QStringLiteral(" (") + optionalWord.text(l10n) + QStringLiteral(")");
}

QString requiredSuffix(const AppLocalizations &l10n)
{
    return QStringLiteral(" (") + requiredWord.text(l10n) + QStringLiteral(")");
}

// "Notes (Optional)" becomes "Notes" with the optional flag set. The suffix is matched in the
// language of l10n, so a label built in another language stays whole and gets no tag. At most one
// suffix is removed.
FieldLabelParts splitOptionalLabel(const QString &label, const AppLocalizations &l10n)
{
    const QString suffix = optionalSuffix(l10n);
    if (label.endsWith(suffix))
        return {label.left(label.size() - suffix.size()), true, false};
    const QString required = requiredSuffix(l10n);
    if (label.endsWith(required))
        return {label.left(label.size() - required.size()), false, true};
    return {label, false, false};
}

OptionalTag::OptionalTag(QWidget *parent) : ThemedWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OptionalTag::setRequired(bool required)
{
    if (required == m_required)
        return;
    m_required = required;
    // The two words differ in width, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

QString OptionalTag::text() const { return (m_required ? requiredWord : optionalWord).text(activeL10n()); }

// Must use the same font as paintEvent(), or the word would not fit the 7 px left on each side.
QSize OptionalTag::sizeHint() const
{
    const QFontMetrics m(AppFonts::make(themeFor(this).families(TextRole::labelSmall), 11, 500));
    return {m.horizontalAdvance(text()) + 14, m.height() + 2};
}

void OptionalTag::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surfaceSunken);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setFont(AppFonts::make(themeFor(this).families(TextRole::labelSmall), 11, 500));
    p.setPen(t.inkSoft); // muted ink falls short of 4.5:1 on the sunken tag
    p.drawText(rect(), Qt::AlignCenter, text());
}

CodeChip::CodeChip(QString code, qreal fontSize, QWidget *parent)
    : ThemedWidget(parent), m_code(std::move(code)), m_fontSize(fontSize)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void CodeChip::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    updateGeometry();
    update();
}

// The 14 and 4 are the paddings, 7 px at each side and 2 px above and below, that paint() takes
// off again. An advance of 50.3 px gives 51 + 14 = 65 px, and shownText() then has 51 px, enough
// to leave the code whole.
QSize CodeChip::naturalSize(const QString &code, qreal fontSize)
{
    // Fractional advances, rounded up: integer ones fall short of what is painted and cut the code.
    const QFontMetricsF m(AppTheme::mono(fontSize));
    return {int(std::ceil(m.horizontalAdvance(code))) + 14, int(std::ceil(m.height())) + 4};
}

QString CodeChip::shownText(const QString &code, qreal fontSize, int width)
{
    return QFontMetricsF(AppTheme::mono(fontSize)).elidedText(code, Qt::ElideRight, width - 14);
}

QSize CodeChip::sizeHint() const { return naturalSize(m_code, m_fontSize); }
QSize CodeChip::minimumSizeHint() const { return {24, sizeHint().height()}; }

// Draws from its arguments alone and returns the area the chip took. The chip starts at the left
// edge of rect, shrinks when rect is smaller than its natural size and is centred vertically: 20
// px high in a 40 px rect, it begins 10 px down.
QRect CodeChip::paint(QPainter &p, const QRect &rect, const QString &code, qreal fontSize, const J8Tokens &t)
{
    const QSize natural = naturalSize(code, fontSize);
    QRect chip(rect.topLeft(), QSize(std::min(natural.width(), rect.width()), std::min(natural.height(), rect.height())));
    chip.moveTop(rect.top() + (rect.height() - chip.height()) / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surfaceSunken);
    p.drawRoundedRect(QRectF(chip), 6, 6);
    const QFont font = AppTheme::mono(fontSize);
    p.setFont(font);
    p.setPen(t.ink);
    // Codes read left to right even in an Arabic layout; without this and the absolute alignment,
    // the text could be reordered or moved to the other side.
    p.setLayoutDirection(Qt::LeftToRight);
    const QRect inner = chip.adjusted(7, 2, -7, -2);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, shownText(code, fontSize, chip.width()));
    p.restore();
    return chip;
}

void CodeChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_code, m_fontSize, tokens());
}

namespace {

// The unit written inside the end of a box; it follows the box's size and direction.
class SuffixLabel final : public QLabel
{
public:
    explicit SuffixLabel(QLineEdit *edit) : QLabel(edit), m_edit(edit)
    {
        // shellDecoration() finds the label by this name, so both places must use the same one.
        setObjectName(QStringLiteral("ravloSuffixText"));
        setTextFormat(Qt::PlainText);
        // Clicks on the unit go through to the line edit beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        edit->installEventFilter(this);
    }
    // In a 200 px edit, a 30 px unit sits at x = 158, or at x = 12 when right-to-left. The text
    // margin on that side becomes 36 px, so typed text stops before the unit.
    void place()
    {
        adjustSize();
        const int w = sizeHint().width();
        const bool rtl = m_edit->layoutDirection() == Qt::RightToLeft;
        const int edge = 12;
        setGeometry(rtl ? edge : m_edit->width() - edge - w, 0, w, m_edit->height());
        m_edit->setTextMargins(rtl ? w + 6 : 0, 0, rtl ? 0 : w + 6, 0);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_edit && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
            place();
        // The event is only observed; the edit still has to handle it.
        return QLabel::eventFilter(watched, event);
    }

private:
    QLineEdit *m_edit;
};

} // namespace

// May be called repeatedly on the same edit: it updates what is there instead of adding to it.
void shellDecoration(QLineEdit *edit, const FieldDecoration &d)
{
    // The visible label is a separate widget, so the edit needs the name itself for assistive
    // technology.
    edit->setAccessibleName(d.label);
    edit->setPlaceholderText(QString());
    edit->setEnabled(d.enabled);
    // A style sheet does not re-evaluate property selectors when a property changes; unpolishing
    // and polishing makes it do so. The comparison avoids that cost when nothing changed, and an
    // unset property reads as false.
    if (edit->property("error").toBool() != d.error) {
        edit->setProperty("error", d.error);
        edit->style()->unpolish(edit);
        edit->style()->polish(edit);
    }
    auto *suffix = edit->findChild<SuffixLabel *>(QStringLiteral("ravloSuffixText"), Qt::FindDirectChildrenOnly);
    if (d.suffixText && !d.suffixText->isEmpty()) {
        if (!suffix)
            suffix = new SuffixLabel(edit);
        // Font and text come before place(), which measures them.
        styleLabel(suffix, AppFonts::make(themeFor(edit).families(TextRole::labelMedium), 12, 600), themeFor(edit).tokens.inkMuted);
        suffix->setText(*d.suffixText);
        suffix->place();
        suffix->show();
    } else if (suffix) {
        // Deleted at once, so the next call cannot find it, and the margins go back to zero or the
        // text would keep avoiding an empty space.
        delete suffix;
        edit->setTextMargins(0, 0, 0, 0);
    }
}

FieldShell::FieldShell(QWidget *child, QString label, QWidget *parent)
    : ThemedWidget(parent), m_child(child), m_label(std::move(label))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_labelRow = new QWidget(this);
    auto *labelLayout = new QHBoxLayout(m_labelRow);
    labelLayout->setContentsMargins(ringWidth, 0, ringWidth, 0);
    labelLayout->setSpacing(8);
    m_labelText = new FieldLabelLine(m_labelRow);
    m_tag = new OptionalTag(m_labelRow);
    labelLayout->addWidget(m_labelText);
    labelLayout->addWidget(m_tag);
    labelLayout->addStretch();
    layout->addWidget(m_labelRow);
    layout->addSpacing(6 - ringWidth);
    auto *control = new QHBoxLayout;
    control->setContentsMargins(ringWidth, ringWidth, ringWidth, ringWidth);
    // The shell becomes the control's parent and so deletes it with itself.
    m_child->setParent(this);
    control->addWidget(m_child);
    layout->addLayout(control);
    m_line = new QWidget(this);
    auto *lineLayout = new QHBoxLayout(m_line);
    lineLayout->setContentsMargins(ringWidth, 6 - ringWidth, ringWidth, 0);
    lineLayout->setSpacing(6);
    m_lineIcon = fieldLabel(m_line);
    m_lineIcon->setFixedSize(14, 14);
    m_lineText = fieldLabel(m_line);
    m_lineText->setWordWrap(true);
    lineLayout->addWidget(m_lineIcon, 0, Qt::AlignTop);
    lineLayout->addWidget(m_lineText, 1);
    layout->addWidget(m_line);
    m_ringAnimation = new QVariantAnimation(this);
    m_ringAnimation->setDuration(120);
    connect(m_ringAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_ringShown = v.value<QColor>();
        update();
    });
    // Watching the whole application catches focus in nested children too, without an event filter
    // on each. The connection is kept so the destructor can end it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusMoved(now); });
    refreshTheme();
    retranslate();
    updateLine();
}

// Focus moves while the children go: the watch ends before the shell starts to come apart.
FieldShell::~FieldShell() { disconnect(m_focusWatch); }

void FieldShell::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    retranslate();
}

void FieldShell::setHint(const std::optional<QString> &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    updateLine();
}

void FieldShell::setError(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    updateLine();
    updateRing();
}

void FieldShell::setFocusRing(bool on)
{
    m_ring = on;
    updateRing();
}

// isHidden() reports an explicit hide, so these answers are right even before the window is shown.
QString FieldShell::lineText() const { return m_line->isHidden() ? QString() : m_lineText->text(); }
bool FieldShell::optionalTagShown() const { return !m_tag->isHidden() && !m_tag->required(); }
QString FieldShell::tagText() const { return m_tag->isHidden() ? QString() : m_tag->text(); }
QString FieldShell::shownLabel() const { return m_labelText->text(); }
// The cast holds because the constructor always creates this label as a FieldLabelLine, which has
// no Q_OBJECT for a qobject_cast.
QString FieldShell::drawnLabel() const { return static_cast<FieldLabelLine *>(m_labelText)->shownText(); }
// The colour the ring is heading for, not the one an animation is showing at the moment.
QColor FieldShell::ringColor() const { return m_ringTarget; }
QRect FieldShell::controlRect() const { return m_child->geometry(); }

// Focus in a widget inside the control counts as the control's own. A null widget, as when the
// application loses focus, counts as unfocused, and so does one in another window.
void FieldShell::focusMoved(QWidget *now)
{
    const bool focused = now && (now == m_child || m_child->isAncestorOf(now));
    if (focused == m_focused)
        return;
    m_focused = focused;
    updateRing();
}

// An error takes the line over from the hint, which stays stored and returns once the error is
// cleared. The optionals are tested, not their text, so an empty string still shows the line.
void FieldShell::updateLine()
{
    const J8Tokens &t = tokens();
    const AppTheme theme = themeFor(this);
    if (m_error) {
        m_lineIcon->setPixmap(themedIcon(IconSubject::errorOutline, t.dangerInk).pixmap(14, 14));
        m_lineIcon->show();
        m_lineText->setText(*m_error);
        // Lifts the two-line cap that an earlier hint may have left, so an error shows in full.
        m_lineText->setMaximumHeight(QWIDGETSIZE_MAX);
        QFont font = theme.font(TextRole::bodySmall);
        font.setWeight(QFont::Medium);
        styleLabel(m_lineText, font, t.dangerInk);
        m_line->show();
    } else if (m_hint) {
        m_lineIcon->hide();
        m_lineText->setText(*m_hint);
        const QFont font = theme.font(TextRole::bodySmall);
        m_lineText->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2);
        styleLabel(m_lineText, font, t.inkMuted);
        m_line->show();
    } else {
        m_line->hide();
    }
}

// An error outranks focus, and with the ring switched off neither shows. A target equal to the
// last one returns early, so repeated calls do not restart the fade.
void FieldShell::updateRing()
{
    const J8Tokens &t = tokens();
    QColor target = Qt::transparent;
    if (m_ring) {
        if (m_error)
            target = errorRing(t);
        else if (m_focused)
            target = t.focusRing;
    }
    if (target == m_ringTarget)
        return;
    m_ringTarget = target;
    m_ringAnimation->stop();
    // Nobody would see a fade in a hidden shell, so the colour is set directly.
    if (!isVisible()) {
        m_ringShown = target;
        update();
        return;
    }
    // Starts from the colour on screen, so a fade interrupted halfway does not jump. When one end
    // is transparent it borrows the other's red, green and blue with zero alpha; fading from
    // Qt::transparent, which is black, would darken the ring on the way.
    m_ringAnimation->setStartValue(m_ringShown.alpha() ? m_ringShown : QColor(target.red(), target.green(), target.blue(), 0));
    m_ringAnimation->setEndValue(target.alpha() ? target : QColor(m_ringShown.red(), m_ringShown.green(), m_ringShown.blue(), 0));
    m_ringAnimation->start();
}

void FieldShell::paintEvent(QPaintEvent *)
{
    if (!m_ringShown.alpha())
        return;
    const AppTheme theme = themeFor(this);
    const qreal radius = theme.touch ? 12 : 10;
    const QRectF control = m_child->geometry();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath ring;
    // The outer corners are 4 px rounder than the control's, 14 against 10, which keeps the ring
    // evenly wide around them.
    ring.addRoundedRect(control.adjusted(-ringWidth, -ringWidth, ringWidth, ringWidth), radius + ringWidth, radius + ringWidth);
    QPainterPath inner;
    inner.addRoundedRect(control, radius, radius);
    // The control's own shape is cut out, so the ring colour never lies behind it.
    p.fillPath(ring.subtracted(inner), m_ringShown);
}

void FieldShell::refreshTheme()
{
    // Until the label exists there is nothing to style.
    if (!m_labelText)
        return;
    const AppTheme theme = themeFor(this);
    const qreal size = theme.style(TextRole::bodyLarge).size > 14 ? 13.5 : 13;
    styleLabel(m_labelText, AppFonts::make(theme.families(TextRole::labelMedium), size, 500), theme.tokens.inkSoft);
    updateLine();
    const QColor before = m_ringTarget;
    // updateRing() does nothing when the target is unchanged, so a placeholder that differs from
    // the ring colours makes it run.
    m_ringTarget = QColor(1, 2, 3, 4); // forces the new theme's colour
    updateRing();
    if (!before.alpha() && !m_ringTarget.alpha())
        m_ringShown = Qt::transparent;
}

// Splits the stored label again each time, because the suffix and the tag's word depend on the
// active language.
void FieldShell::retranslate()
{
    const FieldLabelParts parts = splitOptionalLabel(m_label, activeL10n());
    m_labelText->setText(parts.text);
    static_cast<FieldLabelLine *>(m_labelText)->updateTip();
    m_tag->setRequired(parts.required);
    m_tag->setVisible(parts.optional || parts.required);
    // Tests the stored label, not the part left after the split; an empty one hides the whole row
    // with its tag.
    m_labelRow->setVisible(!m_label.isEmpty());
    // A language change alters the tag's width even when setRequired() returned early.
    m_tag->updateGeometry();
}

KeyValue::KeyValue(QString label, std::optional<QString> value, bool copyable, bool emphasis, QWidget *parent)
    : ThemedWidget(parent), m_emphasis(emphasis)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_label = fieldLabel(this);
    m_label->setText(label);
    layout->addWidget(m_label);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    const bool empty = !value || value->isEmpty();
    // A long value without spaces (a UUID) would stay one word on one line, cut by the card: it
    // breaks anywhere instead, over up to three lines; its copy button copies it whole.
    static const QRegularExpression space(QStringLiteral("\\s"));
    // A 36-character UUID qualifies; a value of 24 characters or fewer, or one with a space, takes
    // the ordinary wrapping label.
    if (copyable && !empty && value->size() > 24 && !value->contains(space)) {
        auto *broken = new ClampedLabel(3, this);
        broken->setMinimumWidth(1);
        broken->setFullText(*value);
        m_value = broken;
    } else {
        m_value = fieldLabel(this);
        // A missing and an empty value both show a dash, which valueText() then returns as well.
        m_value->setText(empty ? QStringLiteral("\u2014") : *value);
        m_value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_value->setWordWrap(true);
    }
    row->addWidget(m_value, 1);
    if (copyable && !empty) {
        m_copy = new CopyButton(*value, this);
        row->addWidget(m_copy, 0, Qt::AlignVCenter);
    }
    layout->addLayout(row);
    // Runs last, since it styles both labels and they must exist.
    refreshTheme();
}

// The breaking label may display less than it holds, so the whole value is read from fullText().
QString KeyValue::valueText() const
{
    if (auto *broken = qobject_cast<ClampedLabel *>(m_value))
        return broken->fullText();
    return m_value->text();
}

void KeyValue::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_label, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    styleLabel(m_value, theme.font(m_emphasis ? TextRole::titleMedium : TextRole::bodyMedium), theme.tokens.ink);
}

} // namespace ravlo
