/*
 * Draws a row of selectable segments, the two-way editor mode switch built on it, and the top bar
 * of an editor. In the segmented control, data flows one way: the setters store state, recreate()
 * builds a button per segment where the segments or their icon use change, sync() copies selection
 * and enabled state into the buttons, and place() gives them their geometry. A click travels the
 * other way, as a signal carrying a value, and the picture changes once the caller hands that
 * value back. The buttons read density, touch and icon mode from their owner while measuring and
 * painting. The top bar similarly stores its texts and funnels each change through one update
 * method.
 */
#include "presentation/widgets/segmented_choice.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/fonts.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVariantAnimation>

namespace ravlo {

namespace {

constexpr Tx editorModeLabel{u"Editor mode", u"وضع المحرر"};
constexpr Tx simpleText{u"Simple", u"بسيط"};
constexpr Tx simpleTip{u"Step by step: the fields ETA requires, the others on demand",
                       u"خطوة بخطوة: الحقول التي تشترطها المصلحة، والباقي عند الحاجة"};
constexpr Tx professionalText{u"Professional", u"احترافي"};
constexpr Tx professionalTip{u"Every field on one page", u"كل الحقول في صفحة واحدة"};
constexpr Tx closeTip{u"Close", u"إغلاق"};
constexpr Tx backTip{u"Back", u"رجوع"};

// With Qt's default AutoText, a title or reference that looks like HTML would be rendered as
// markup; PlainText shows it character for character.
QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One segment, painted by itself as a raised tile when checked.
class SegmentButton final : public QAbstractButton
{
public:
    // The button keeps its own copy of the segment, so a new label, icon or tooltip reaches the
    // screen through recreate(), which builds new buttons. sync() refreshes just the checked,
    // enabled and tappable states.
    SegmentButton(SegmentedChoice *owner, ChoiceSegment segment)
        : QAbstractButton(owner), m_owner(owner), m_segment(std::move(segment))
    {
        setCheckable(true);
        setAutoExclusive(false);
        setFocusPolicy(Qt::StrongFocus);
        setText(m_segment.label);
        setAccessibleName(m_segment.label);
        if (m_segment.tooltip)
            setToolTip(*m_segment.tooltip);
        // The raised tile fades in and out as the selection moves.
        m_tileAnimation.setDuration(140);
        m_tileAnimation.setEasingCurve(QEasingCurve::OutCubic);
        connect(&m_tileAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_tile = v.toReal();
            update();
        });
        // Checked state and tile opacity are separate: toggling merely sets the target, and m_tile
        // follows. The running fade is stopped first so that it can't overwrite the new value. A
        // hidden button jumps straight to 0 or 1, so a control that is first shown later starts
        // out settled.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            m_tileAnimation.stop();
            if (!isVisible()) {
                m_tile = on ? 1 : 0;
                return;
            }
            // Starts from the current opacity, not from 0 or 1: a selection reversed when the tile
            // is at 0.4 fades on from 0.4 without a jump.
            m_tileAnimation.setStartValue(m_tile);
            m_tileAnimation.setEndValue(on ? 1.0 : 0.0);
            m_tileAnimation.start();
        });
    }

    // The tile's opacity: 1 when selected and settled.
    qreal tileOpacity() const { return m_tile; }

    // Density wins over touch: 13 when dense, otherwise 14.5 on touch and 13.5 elsewhere.
    // Measuring and painting must both use this font, or labels would be cut or centred by the
    // wrong width.
    QFont labelFont(bool selected) const
    {
        const AppTheme theme = themeFor(m_owner);
        const qreal size = m_owner->dense() ? 13 : (m_owner->touch() ? 14.5 : 13.5);
        return AppFonts::make(theme.families(TextRole::labelLarge), size, selected ? 600 : 500);
    }

    int pad() const { return m_owner->dense() ? 10 : 12; }
    // An icon beside the label, unless the icon only stands in for a label that does not fit.
    bool iconWithLabel() const { return m_segment.icon && !m_owner->iconsWhenNarrow(); }

    // Measured in the heavier selected weight whatever the state, so the segments don't shift when
    // the selection moves. The 22 px for an icon are its 16 px plus a 6 px gap. Dense, without an
    // icon and with a label 50 px wide: 20 + 0 + 50 + 1 = 71.
    int naturalWidth() const
    {
        const int icon = iconWithLabel() ? 22 : 0;
        return pad() * 2 + icon + QFontMetrics(labelFont(true)).horizontalAdvance(m_segment.label) + 1;
    }
    int iconWidth() const { return pad() * 2 + 16; }

    // The label as painted: empty while only the icon is shown, cut when it does not fit.
    QString shownLabel() const
    {
        if (m_owner->iconsOnly())
            return {};
        const int iconW = iconWithLabel() ? 22 : 0;
        const int available = width() - pad() * 2 - iconW;
        return QFontMetrics(labelFont(isChecked())).elidedText(m_segment.label, Qt::ElideRight, std::max(0, available));
    }

    // The owner lays its buttons out in place() with explicit geometry, using naturalWidth() and
    // its own segment height, so the 30 here does not decide the height on screen.
    QSize sizeHint() const override { return {naturalWidth(), 30}; }
    bool tappable = false;

protected:
    // Paints in layers: the fading tile, the focus ring, then icon and label. The tile follows
    // m_tile while ink and font weight follow isChecked(), so the text switches at once and the
    // tile catches up.
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme theme = themeFor(m_owner);
        const J8Tokens &t = theme.tokens;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const qreal radius = m_owner->dense() ? 8 : 9;
        if (m_tile > 0) {
            p.save();
            p.setOpacity(m_tile);
            // Light themes lift the tile with shadow layers; dark ones outline it with a 1 px line
            // instead. The half pixel inset centres that line on whole pixels, keeping it sharp
            // under antialiasing.
            if (!theme.isDark) {
                for (const ShadowLayer &layer : t.shadowSmall) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(layer.color);
                    p.drawRoundedRect(QRectF(rect()).translated(layer.offset).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
                }
            }
            p.setPen(theme.isDark ? QPen(t.line, 1) : Qt::NoPen);
            p.setBrush(t.surface);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            p.restore();
        }
        if (hasFocus()) {
            p.setPen(QPen(t.focusRing, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
        }
        QColor ink = selected ? t.ink : t.inkSoft;
        if (!isEnabled() || (!tappable && !selected)) {
            if (!isEnabled()) {
                ink = t.inkMuted;
                ink.setAlphaF(0.6);
            }
        }
        const QFont font = labelFont(selected);
        const QFontMetrics metrics(font);
        // place() turns icon mode on when every segment has an icon, so the label is skipped for
        // all segments together.
        if (m_owner->iconsOnly() && m_segment.icon) {
            QRect icon(0, 0, 16, 16);
            icon.moveCenter(rect().center());
            themedIcon(*m_segment.icon, ink).paint(&p, icon);
            return;
        }
        const int iconW = iconWithLabel() ? 22 : 0;
        const QString label = shownLabel();
        const int contentW = iconW + metrics.horizontalAdvance(label);
        // Icon and label are centred as one block. With a 50 px label and an icon the block is 72
        // px wide, which in a 100 px button starts at 14, with the text at 36.
        QRect content((width() - contentW) / 2, 0, contentW, height());
        content = QStyle::visualRect(layoutDirection(), rect(), content);
        QRect icon(content.left(), (height() - 16) / 2, 16, 16);
        QRect text(content.left() + iconW, 0, contentW - iconW, height());
        // In right-to-left layouts the icon takes the right end of the block and the text the
        // left, which leaves the same 6 px between them.
        if (layoutDirection() == Qt::RightToLeft) {
            icon.moveRight(content.right());
            text.moveLeft(content.left());
        }
        if (iconWithLabel())
            themedIcon(*m_segment.icon, ink).paint(&p, icon);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(text, Qt::AlignCenter, label);
    }

private:
    SegmentedChoice *m_owner;
    ChoiceSegment m_segment;
    QVariantAnimation m_tileAnimation;
    qreal m_tile = 0;
};

} // namespace

SegmentedChoice::SegmentedChoice(QList<ChoiceSegment> segments, QWidget *parent)
    : ThemedWidget(parent), m_segments(std::move(segments))
{
    m_group = new QButtonGroup(this);
    // An exclusive group refuses to uncheck its checked button. sync() and the click handler must
    // be able to uncheck any of them, including when the selection matches no segment.
    m_group->setExclusive(false);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    recreate();
}

// The selected value is kept, so the choice survives a replacement as long as one of the new
// segments carries an equal value. EditorModeSwitch relies on this when its texts change language.
void SegmentedChoice::setSegments(const QList<ChoiceSegment> &segments)
{
    m_segments = segments;
    recreate();
}

// Does not emit changed(), so a caller can answer that signal with this call without starting a
// loop. A value that matches no segment leaves them all unchecked.
void SegmentedChoice::setSelected(const QVariant &value)
{
    m_selected = value;
    sync();
}

void SegmentedChoice::setInteractive(bool on)
{
    m_interactive = on;
    sync();
}

// setSizePolicy() notifies the parent layout by itself; place() then redistributes the width the
// control has now.
void SegmentedChoice::setExpand(bool expand)
{
    m_expand = expand;
    setSizePolicy(expand ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    place();
}

// Density changes padding, font, gaps and height, so the size hint is invalidated as well as the
// layout.
void SegmentedChoice::setDense(bool dense)
{
    m_dense = dense;
    updateGeometry();
    place();
}

void SegmentedChoice::setSemanticLabel(const QString &label) { setAccessibleName(label); }

QAbstractButton *SegmentedChoice::segmentButton(int index) const { return m_buttons.value(index); }

// Among segments with equal values the first one wins. An invalid QVariant means no selection,
// even if a segment holds an invalid value too.
int SegmentedChoice::selectedIndex() const
{
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_selected.isValid() && m_segments[i].value == m_selected)
            return i;
    }
    return -1;
}

// The selected segment is not tappable, so tapping it again reports nothing. Any index may be
// passed: the range is tested before m_segments is read.
bool SegmentedChoice::tappable(int index) const
{
    return m_interactive && index >= 0 && index < m_segments.size() && m_segments[index].enabled && index != selectedIndex();
}

bool SegmentedChoice::touch() const { return themeFor(this).touch; }

int SegmentedChoice::segmentHeight() const { return m_dense ? 30 : (touch() ? 40 : 36); }
int SegmentedChoice::gap() const { return m_dense ? 3 : 4; }

// One gap before the first segment and one after each, the same sum place() uses. Dense with
// natural widths 71 and 91: 3 + 74 + 94 = 171 wide and 30 + 6 = 36 high.
QSize SegmentedChoice::sizeHint() const
{
    int w = gap();
    for (QAbstractButton *b : m_buttons)
        w += static_cast<SegmentButton *>(b)->naturalWidth() + gap();
    return {w, segmentHeight() + 2 * gap()};
}

// The narrowest useful width: room for the bare icons if they may replace the labels, otherwise 24
// px per segment with the labels cut. Two dense icon segments need 3 + 2 * (36 + 3) = 81.
QSize SegmentedChoice::minimumSizeHint() const
{
    int w = gap();
    for (QAbstractButton *b : m_buttons)
        w += (m_iconsWhenNarrow ? static_cast<SegmentButton *>(b)->iconWidth() : 24) + gap();
    return {w, segmentHeight() + 2 * gap()};
}

// The flag changes naturalWidth(), because an icon that stands in for its label is no longer drawn
// beside it.
void SegmentedChoice::setIconsWhenNarrow(bool on)
{
    m_iconsWhenNarrow = on;
    recreate();
}

QString SegmentedChoice::shownLabel(int index) const
{
    // value() gives a null pointer for an index out of range, which becomes an empty string below.
    auto *b = static_cast<SegmentButton *>(m_buttons.value(index));
    return b ? b->shownLabel() : QString();
}

// Rebuilds the buttons from m_segments, keeping both lists the same length and order, since sync()
// and place() use one index for both. Keyboard focus is carried over by position: if the second
// button had it, the new second button gets it, provided there is one.
void SegmentedChoice::recreate()
{
    // Old buttons go later: a caller may replace the segments from a button's own click.
    int focused = -1;
    for (int i = 0; i < m_buttons.size(); ++i) {
        QAbstractButton *old = m_buttons[i];
        // Has to be read before hide(), which takes the focus away from the button.
        if (old->hasFocus())
            focused = i;
        m_group->removeButton(old);
        old->hide();
        old->deleteLater();
    }
    m_buttons.clear();
    for (int i = 0; i < m_segments.size(); ++i) {
        auto *button = new SegmentButton(this, m_segments[i]);
        m_group->addButton(button, i);
        // Qt has already toggled a checkable button when clicked() arrives, so the handler first
        // puts the check back to the caller's selection. If the caller then ignores changed(), the
        // old segment simply stays selected.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            // The button never keeps a state of its own: the caller's selection decides.
            m_buttons[i]->setChecked(i == selectedIndex());
            if (tappable(i))
                Q_EMIT changed(m_segments[i].value);
        });
        // Children added to a parent that is already visible stay hidden until shown explicitly.
        // As this comes before sync(), the selected tile of a rebuilt, visible control fades in
        // from 0.
        button->show();
        m_buttons.append(button);
        if (i == focused)
            button->setFocus();
    }
    sync();
}

// Brings every button in line with the selection and the interactive flag. The selected segment
// stays enabled though it isn't tappable, so it keeps its full ink; turning interactivity off
// disables all of them.
void SegmentedChoice::sync()
{
    const int selected = selectedIndex();
    for (int i = 0; i < m_buttons.size(); ++i) {
        auto *button = static_cast<SegmentButton *>(m_buttons[i]);
        button->setChecked(i == selected);
        button->setEnabled(m_interactive && m_segments[i].enabled);
        button->tappable = tappable(i);
        button->update();
    }
    updateGeometry();
    place();
    update();
}

// Decides between labels and icons, then hands out the widths from the start edge. It depends on
// the current width, so it runs again on each resize and after any change that affects the
// measurements.
void SegmentedChoice::place()
{
    const int n = int(m_buttons.size());
    if (!n)
        return;
    const int g = gap();
    const int h = segmentHeight();
    int x = g;
    const int available = width() - g * (n + 1);
    int natural = 0;
    bool icons = m_iconsWhenNarrow;
    for (QAbstractButton *b : m_buttons) {
        natural += static_cast<SegmentButton *>(b)->naturalWidth();
        // A single segment without an icon keeps the whole control on labels.
        icons = icons && m_segments[m_buttons.indexOf(b)].icon.has_value();
    }
    // Every label shown whole, or none: icons (with their tooltips) before any label is cut.
    m_iconsOnly = icons && natural > available;
    // Expanded segments split the width as evenly as whole pixels allow, unless an even share
    // would cut a label: then each has its label's width and the rest is shared evenly, or, with
    // no rest, the width is shared as the labels need it.
    int widest = 0;
    for (QAbstractButton *b : m_buttons)
        widest = std::max(widest, static_cast<SegmentButton *>(b)->naturalWidth());
    // Dense, 200 px wide, two segments: 200 - 9 = 191 is available, an even share is 95. Natural
    // widths 71 and 91 fit that; 71 and 111 do not.
    const bool even = m_iconsOnly || widest <= available / n;
    const int rest = std::max(0, available - natural);
    // Widths are differences of running totals, so rounding never loses a pixel: 191 over two
    // gives 95 and 191 - 95 = 96. With natural widths 71 and 111 the rest of 9 splits into 4 and
    // 5, giving 75 and 116, again 191. With 100 available for 50 and 150, the shares are 25 and
    // 75.
    const auto share = [](qint64 total, qint64 upTo, qint64 of) { return of > 0 ? int(upTo * total / of) : 0; };
    int before = 0; // the natural widths of the segments before this one
    for (int i = 0; i < n; ++i) {
        auto *b = static_cast<SegmentButton *>(m_buttons[i]);
        const int own = b->naturalWidth();
        int w = own;
        if (m_expand && even)
            w = share(available, i + 1, n) - share(available, i, n);
        else if (m_expand && natural <= available)
            w = own + share(rest, i + 1, n) - share(rest, i, n);
        else if (m_expand)
            w = share(available, before + own, natural) - share(available, before, natural);
        else if (m_iconsOnly)
            w = share(available, i + 1, n) - share(available, i, n); // the icons fill the track, none left empty
        else if (natural > available && natural > 0)
            w = own * available / natural;
        // Must follow the width calculation, which needs the sum of the earlier segments without
        // this one.
        before += own;
        // x counts from the start edge and visualRect() mirrors it. In a 200 px right-to-left
        // control, a first segment 95 px wide at x 3 lands at 102.
        b->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(x, g, w, h)));
        x += w + g;
    }
}

void SegmentedChoice::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    place();
}

void SegmentedChoice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().surfaceSunken);
    const qreal radius = m_dense ? 10 : 12;
    // Unless expanded, the track ends with its last segment even if the layout grants more width,
    // so no empty track shows beyond it.
    const int used = m_expand ? width() : std::min(width(), sizeHint().width());
    p.drawRoundedRect(QRectF(QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, used, height()))), radius, radius);
}

// Label fonts and the touch height come from the theme, so the hint and the segment widths have to
// be worked out again.
void SegmentedChoice::refreshTheme()
{
    updateGeometry();
    place();
}

// The base starts with no segments because their texts depend on the active language;
// retranslate() supplies them. Like its base, the switch shows a new mode only after the caller
// answers modeChanged() with setMode().
EditorModeSwitch::EditorModeSwitch(EditorMode mode, std::optional<QString> simpleLabel, std::optional<QString> simpleTooltip,
                                   QWidget *parent)
    : SegmentedChoice({}, parent), m_simpleLabel(std::move(simpleLabel)), m_simpleTooltip(std::move(simpleTooltip))
{
    setDense(true);
    setIconsWhenNarrow(true);
    retranslate();
    select(mode);
    connect(this, &SegmentedChoice::changed, this, [this](const QVariant &v) { Q_EMIT modeChanged(v.value<EditorMode>()); });
}

void EditorModeSwitch::setMode(EditorMode mode) { select(mode); }

// Rebuilds both segments in the active language. A label or tooltip given to the constructor
// replaces the built-in text and therefore stays the same in every language.
void EditorModeSwitch::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    setSemanticLabel(editorModeLabel.text(l10n));
    setSegments({ChoiceSegment::of(EditorMode::simple, m_simpleLabel.value_or(simpleText.text(l10n)), IconSubject::checklist,
                                   m_simpleTooltip.value_or(simpleTip.text(l10n))),
                 ChoiceSegment::of(EditorMode::professional, professionalText.text(l10n), IconSubject::article,
                                   professionalTip.text(l10n))});
}

HeaderDivider::HeaderDivider(QWidget *parent) : ThemedWidget(parent) { setFixedSize(1, 28); }

void HeaderDivider::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), tokens().line); }

namespace {

// The status dot of the wide header.
class Dot final : public QWidget
{
public:
    using QWidget::QWidget;
    // A plain field: whoever sets it must also call update(), as EditorHeader::update_() does.
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(rect()));
    }
};

} // namespace

// Builds the widgets for both forms, compact and wide; update_() then shows the ones that fit. The
// form is fixed for the header's lifetime, since sizes and margins are set here once.
EditorHeader::EditorHeader(QString title, bool compact, QList<QWidget *> actions, QWidget *parent)
    : ThemedWidget(parent), m_compact(compact), m_titleText(std::move(title))
{
    setFixedHeight(compact ? 60 : 64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, compact ? 4 : 12, 0, compact ? 4 : 20, 1);
    row->setSpacing(0);
    m_close = new QToolButton(this);
    m_close->setFixedSize(compact ? 48 : 40, compact ? 48 : 40);
    m_close->setIconSize({24, 24});
    connect(m_close, &QToolButton::clicked, this, &EditorHeader::closeRequested);
    row->addWidget(m_close);
    row->addSpacing(compact ? 4 : 12);
    auto *column = new QVBoxLayout;
    column->setSpacing(compact ? 0 : 2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    m_title = plainLabel(this);
    m_chip = plainLabel(this);
    // Keeps the reference left to right inside its chip when the rest of the header runs right to
    // left.
    m_chip->setLayoutDirection(Qt::LeftToRight);
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_chip);
    titleRow->addStretch();
    // This stretch and the one at the end of the column centre the text lines vertically; hidden
    // lines take no space, so a lone title sits in the middle.
    column->addStretch();
    column->addLayout(titleRow);
    m_subtitle = plainLabel(this);
    column->addWidget(m_subtitle);
    m_statusRow = new QWidget(this);
    auto *statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    m_dot = new Dot(m_statusRow);
    m_dot->setFixedSize(6, 6);
    m_statusText = plainLabel(m_statusRow);
    statusLayout->addWidget(m_dot);
    statusLayout->addWidget(m_statusText);
    statusLayout->addStretch();
    column->addWidget(m_statusRow);
    column->addStretch();
    row->addLayout(column, 1);
    for (int i = 0; i < actions.size(); ++i) {
        if (!compact)
            row->addSpacing(i == 0 ? 16 : 12);
        // The header becomes the Qt parent and deletes the actions along with itself. The list
        // must hold no null pointers.
        actions[i]->setParent(this);
        row->addWidget(actions[i]);
    }
    // These come last because they dereference the labels, the dot and the close button created
    // above.
    refreshTheme();
    retranslate();
}

void EditorHeader::setTitle(const QString &title)
{
    m_titleText = title;
    update_();
}

void EditorHeader::setReference(const std::optional<QString> &reference)
{
    m_reference = reference;
    update_();
}

void EditorHeader::setStatus(const std::optional<QString> &status, const std::optional<QColor> &color)
{
    m_status = status;
    m_statusColor = color;
    update_();
}

// A missing reference and one made of spaces both come out empty, and update_() hides the
// reference for either.
QString EditorHeader::trimmedReference() const { return m_reference.value_or(QString()).trimmed(); }

// isHidden() reads the widget's own flag, so the answer is right even before the header is on
// screen, when isVisible() would still be false. In the wide form the result is empty.
QString EditorHeader::subtitleText() const { return m_subtitle->isHidden() ? QString() : m_subtitle->text(); }
bool EditorHeader::referenceChipShown() const { return !m_chip->isHidden(); }
// Hiding the row doesn't set the dot's own hidden flag, so both have to be checked.
bool EditorHeader::statusDotShown() const { return !m_statusRow->isHidden() && !m_dot->isHidden(); }

// Writes the stored texts into the labels of the current form and hides those of the other. The
// compact form joins reference and status into one line and leaves the status colour unused. Its
// alignment is absolute, as Qt would otherwise swap left and right itself in right-to-left layouts
// and undo the explicit choice.
void EditorHeader::update_()
{
    m_title->setText(m_titleText);
    const QString reference = trimmedReference();
    const AppTheme theme = themeFor(this);
    if (m_compact) {
        QStringList parts;
        if (!reference.isEmpty())
            parts << reference;
        if (m_status)
            parts << *m_status;
        m_subtitle->setText(Formats::join(parts));
        // A reference reads left to right, but the line starts at the screen's start edge.
        m_subtitle->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                                 (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        m_subtitle->setVisible(!parts.isEmpty());
        // One label has one font, so a reference puts the whole line, status included, in the
        // monospaced font.
        styleLabel(m_subtitle, reference.isEmpty() ? theme.font(TextRole::bodySmall) : AppTheme::mono(11.5), theme.tokens.inkMuted);
        m_chip->hide();
        m_statusRow->hide();
    } else {
        m_subtitle->hide();
        m_chip->setText(reference);
        m_chip->setVisible(!reference.isEmpty());
        m_statusRow->setVisible(m_status.has_value());
        m_statusText->setText(m_status.value_or(QString()));
        // A status without a colour shows its text alone, without a dot.
        m_dot->setVisible(m_statusColor.has_value());
        // m_dot is declared as a plain QWidget because Dot is local to this source file; the cast
        // holds since the constructor assigns nothing but a Dot.
        if (m_statusColor)
            static_cast<Dot *>(m_dot)->color = *m_statusColor;
        m_dot->update();
    }
}

void EditorHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    // The separating line takes the bottom pixel row, y 63 in the 64 px wide form.
    p.fillRect(QRect(0, height() - 1, width(), 1), tokens().line);
}

void EditorHeader::refreshTheme()
{
    // m_title is null until the constructor has built it; a call before that has nothing to style.
    if (!m_title)
        return;
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    styleLabel(m_title, AppFonts::make(theme.families(TextRole::titleLarge), m_compact ? 17 : 18, 600), t.ink);
    styleLabel(m_chip, AppTheme::mono(12.5), t.inkSoft);
    m_chip->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 6px; padding: 2px 8px; }")
                              .arg(t.surfaceSunken.red()).arg(t.surfaceSunken.green()).arg(t.surfaceSunken.blue())
                              .arg(t.surfaceSunken.alpha()));
    styleLabel(m_statusText, AppFonts::make(theme.families(TextRole::bodySmall), 12), t.inkMuted);
    if (m_compact) {
        m_close->setIcon(themedIcon(IconSubject::close, t.ink));
    } else {
        // The back arrow points to the start edge: mirrored in right-to-left layouts.
        QPixmap arrow = themedIcon(IconSubject::arrowBack, t.ink).pixmap(24, 24);
        if (layoutDirection() == Qt::RightToLeft)
            arrow = arrow.transformed(QTransform().scale(-1, 1));
        m_close->setIcon(QIcon(arrow));
    }
    // The compact subtitle gets its font and colour in update_(), so restyling isn't complete
    // without this call.
    update_();
}

// Ends with refreshTheme() because a language change can turn the layout direction, on which the
// mirrored arrow and the subtitle's alignment depend.
void EditorHeader::retranslate()
{
    const QString tip = (m_compact ? closeTip : backTip).text(activeL10n());
    m_close->setToolTip(tip);
    m_close->setAccessibleName(tip);
    refreshTheme();
}

} // namespace ravlo
