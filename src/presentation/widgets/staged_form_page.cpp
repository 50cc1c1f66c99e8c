/*
 * Shows one stage of a form as a scrolling column: banners, then the stage's fields or a
 * placeholder, then a button that opens and closes the optional fields. Neither button changes the
 * page directly; both ask the StagedFormController to flip the state, and the look follows when
 * refresh() next runs. refresh() works out which parts are visible, stores its arguments and
 * passes the result on to the toggle through setState(). A language or theme change replays
 * refresh() with those stored arguments. The fields themselves are built once, in the constructor,
 * and later refreshes only show, hide or disable them.
 */
#include "presentation/widgets/staged_form_page.h"

#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_detail.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace ravlo {

namespace {

// Both languages are kept side by side and picked by text(l10n) at each use, so a refresh after a
// language change is enough to swap them.
constexpr Tx showOptionalText{u"Show optional fields", u"إظهار الحقول الاختيارية"};
constexpr Tx hideOptionalText{u"Hide optional fields", u"إخفاء الحقول الاختيارية"};
constexpr Tx optionalTag{u"Optional", u"اختياري"};
constexpr Tx nothingRequired{u"Nothing required here", u"لا شيء مطلوب هنا"};
constexpr Tx everythingOptional{u"Everything in this step is optional. Show the fields to fill any of them in.",
                                u"كل ما في هذه الخطوة اختياري. أظهر الحقول إذا أردت تعبئة أي منها."};

// A label that lets mouse events through, so that hovering and clicking on the text reach the
// button beneath it. Plain text keeps a "<" in a custom label from being read as markup.
QLabel *passiveLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

OptionalFieldsToggle::OptionalFieldsToggle(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 10, 6, 12, 6);
    row->setSpacing(8);
    m_icon = passiveLabel(this);
    m_label = passiveLabel(this);
    m_label->setWordWrap(true);
    m_tag = passiveLabel(this);
    m_filled = passiveLabel(this);
    row->addWidget(m_icon);
    row->addWidget(m_label, 1);
    row->addWidget(m_tag);
    row->addWidget(m_filled);
}

// Takes over the whole state in one call; the toggle never decides it alone. With shown false, no
// custom label and filled 2, it reads "Show optional fields" followed by the tag and the filled
// count. With shown true, just the icon and "Hide optional fields" remain. The two flags are
// stored first because restyle() and sizeHint() read them.
void OptionalFieldsToggle::setState(bool shown, const std::optional<QString> &label, int filled, bool compact)
{
    const AppLocalizations &l10n = activeL10n();
    m_shown = shown;
    m_compact = compact;
    setChecked(shown); // the expanded state, for screen readers
    // A stage's own label replaces the closed text only; the open state has the same wording for
    // each stage.
    m_label->setText(shown ? hideOptionalText.text(l10n) : label.value_or(showOptionalText.text(l10n)));
    m_tag->setText(optionalTag.text(l10n));
    m_tag->setVisible(!shown);
    m_filled->setText(filled > 0 ? l10n.optionalFieldsFilled(filled) : QString());
    m_filled->setVisible(!shown && filled > 0);
    const QString tip = shown ? hideOptionalText.text(l10n) : showOptionalText.text(l10n);
    setToolTip(tip);
    // Taken from the label, so this has to follow setText() above.
    setAccessibleName(m_label->text());
    restyle();
    setMinimumHeight(compact ? 48 : 36);
    updateGeometry();
    update();
}

QString OptionalFieldsToggle::labelText() const { return m_label->text(); }
// isVisibleTo() asks whether the label would show if the toggle did, so the answer also holds
// while the page is hidden.
QString OptionalFieldsToggle::filledText() const { return m_filled->isVisibleTo(this) ? m_filled->text() : QString(); }
bool OptionalFieldsToggle::tagShown() const { return m_tag->isVisibleTo(this); }

void OptionalFieldsToggle::restyle()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    const qreal size = m_compact ? 14 : 13;
    m_icon->setPixmap(themedIcon(m_shown ? IconSubject::remove : IconSubject::add, t.inkSoft).pixmap(18, 18));
    styleLabel(m_label, AppFonts::make(theme.families(TextRole::labelLarge), size, 500), t.inkSoft);
    styleLabel(m_tag, AppFonts::make(theme.families(TextRole::labelSmall), 11, 600), t.inkSoft);
    // HexArgb keeps the colour's alpha, which the plain #RRGGBB form would drop.
    m_tag->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 1px 6px; }")
                             .arg(t.surfaceSunken.name(QColor::HexArgb)));
    styleLabel(m_filled, AppFonts::make(theme.families(TextRole::labelMedium), 12, 600), t.accentInk);
}

QSize OptionalFieldsToggle::sizeHint() const
{
    QSize hint = layout()->sizeHint();
    // The compact layout gets a taller target. minimumSizeHint() returns this same size, so a
    // layout does not squeeze the button below it.
    hint.setHeight(std::max(hint.height(), m_compact ? 48 : 36));
    return hint;
}

void OptionalFieldsToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = J8Tokens::of(this);
    // Half the 1.5 px pen, so the stroke stays inside the widget: at a width of 200 the box runs
    // from 0.75 to 199.25 and the outline covers 0 to 200.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    // The labels are child widgets and draw themselves; only the background and the outline are
    // painted here.
    if (underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.surfaceAlt);
        p.drawRoundedRect(box, 10, 10);
    }
    if (m_compact && !m_shown) {
        QPen pen(t.lineStrong, 1.5, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 10, 10);
    }
}

bool OptionalFieldsToggle::event(QEvent *event)
{
    // Polish arrives before the first show, so colours and fonts set earlier are brought up to
    // date by then.
    if (event->type() == themeChangedEvent() || event->type() == QEvent::Polish)
        restyle();
    return QAbstractButton::event(event);
}

StagePage::StagePage(const FormStage &stage, StagedFormController *controller, QWidget *parent)
    : GutterScrollArea(parent), m_stage(stage), m_controller(controller)
{
    auto *frame = new QWidget;
    auto *frameLayout = new QVBoxLayout(frame);
    m_column = new QWidget;
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The column fills the width up to 960 px and is centred beyond that.
    auto *centred = new QHBoxLayout;
    // The column has the only non-zero stretch, so it takes the width first. In a 1200 px row it
    // stops at 960 and the two sides share the other 240.
    centred->addStretch(0);
    m_column->setMaximumWidth(960);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centred->addWidget(m_column, 1);
    centred->addStretch(0);
    frameLayout->addLayout(centred);
    frameLayout->addStretch(1);

    m_bannerBox = new QWidget(m_column);
    m_bannerLayout = new QVBoxLayout(m_bannerBox);
    m_bannerLayout->setContentsMargins(0, 0, 0, 0);
    m_bannerLayout->setSpacing(16);
    m_bannerBox->hide();
    m_layout->addWidget(m_bannerBox);

    // Run once per page: refresh() replaces m_stage but does not call a builder again. A stage
    // without a builder leaves m_content null.
    m_content = stage.builder ? stage.builder() : nullptr;
    m_detail = new FormDetail(m_content, true, m_column);
    SectionFlags::setBare(m_detail, true);
    m_layout->addWidget(m_detail);

    // The placeholder of an all-optional stage.
    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(24, 28, 24, 28);
    innerLayout->setSpacing(10);
    m_placeholderTile = new IconTile(stage.icon, 44);
    innerLayout->addWidget(m_placeholderTile, 0, Qt::AlignHCenter);
    m_placeholderTitle = new QLabel;
    m_placeholderTitle->setTextFormat(Qt::PlainText);
    m_placeholderTitle->setAlignment(Qt::AlignCenter);
    m_placeholderText = new QLabel;
    m_placeholderText->setTextFormat(Qt::PlainText);
    m_placeholderText->setWordWrap(true);
    m_placeholderText->setAlignment(Qt::AlignCenter);
    innerLayout->addWidget(m_placeholderTitle);
    innerLayout->addWidget(m_placeholderText);
    m_placeholderButton = new QPushButton;
    innerLayout->addWidget(m_placeholderButton, 0, Qt::AlignHCenter);
    m_placeholder = new DashedOutline(inner, 14, 1.5, false, m_column);
    m_layout->addWidget(m_placeholder);
    // This only asks for the change; the placeholder stays until the next refresh().
    connect(m_placeholderButton, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->setOptional(m_stage.id, true);
    });

    m_toggleRow = new QWidget(m_column);
    auto *toggleLayout = new QHBoxLayout(m_toggleRow);
    toggleLayout->setContentsMargins(0, 16, 0, 0);
    m_toggle = new OptionalFieldsToggle(m_toggleRow);
    toggleLayout->addWidget(m_toggle);
    toggleLayout->addStretch(1);
    m_layout->addWidget(m_toggleRow);
    m_layout->addStretch(1);
    // The new value is derived from the controller, not from isChecked(): a checkable button has
    // already flipped its own check mark when clicked is emitted. setState() sets the mark again
    // from the real state.
    connect(m_toggle, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->setOptional(m_stage.id, !m_controller->showsOptional(m_stage.id));
    });

    // refresh() reaches the frame's layout through widget(), so the content has to be in place
    // before it is called.
    setContent(frame);
    refresh(stage, true, false, false);
}

// The page owns the banners it is given. The previous ones are deleted before the new ones are
// added, so each call needs fresh widgets, and pointers to earlier banners are no longer valid
// afterwards. An empty list removes the box together with its gap.
void StagePage::setBanners(const QList<QWidget *> &banners)
{
    while (QLayoutItem *item = m_bannerLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (QWidget *banner : banners)
        m_bannerLayout->addWidget(banner);
    m_bannerLayout->setContentsMargins(0, 0, 0, banners.isEmpty() ? 0 : 16);
    m_bannerBox->setVisible(!banners.isEmpty());
}

// The stage's kind and the controller's answer give four cases. With no optional fields, the
// content shows without a toggle. With some, the content and the toggle show. With all optional
// and hidden, the placeholder stands in for both. With all optional and shown, the content and the
// toggle return. Without a controller, optional fields count as hidden.
void StagePage::refresh(const FormStage &stage, bool enabled, bool wide, bool compact)
{
    m_stage = stage;
    m_enabled = enabled;
    m_wide = wide;
    m_compact = compact;
    const bool shown = stage.optional == StageOptional::none || (m_controller && m_controller->showsOptional(stage.id));
    const bool allHidden = stage.optional == StageOptional::all && !shown;

    // The cast relies on the constructor giving the frame a QVBoxLayout.
    auto *frameLayout = static_cast<QVBoxLayout *>(widget()->layout());
    if (wide)
        frameLayout->setContentsMargins(24, 14, 24, 24);
    else
        frameLayout->setContentsMargins(16, 18, 16, compact ? 24 : 32);
    // The card shows through in the wide layouts; the narrow page has the surface colour.
    viewport()->setAutoFillBackground(!wide);
    // The frame must not fill itself, or it would cover the viewport's colour or the card behind
    // it.
    widget()->setAutoFillBackground(false);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, J8Tokens::of(this).surface);
    viewport()->setPalette(palette);

    m_detail->setOptionalShown(shown);
    m_detail->setVisible(!allHidden);
    m_detail->setEnabled(enabled);
    m_placeholder->setVisible(allHidden);
    // In a disabled form the filled values can still be opened and read, as the fields stay
    // disabled through m_detail. With nothing filled there is nothing to read, so the button is
    // disabled too.
    m_placeholderButton->setEnabled(enabled || stage.optionalFilled > 0);

    // While an all-optional stage is closed, the placeholder's button does the opening, so a
    // second one is left out.
    const bool toggleShown = stage.optional == StageOptional::some || (stage.optional == StageOptional::all && shown);
    m_toggleRow->setVisible(toggleShown);
    m_toggle->setState(shown, stage.optionalLabel, stage.optionalFilled, compact);
    // Full width in a compact window, as wide as its content otherwise.
    auto *toggleLayout = static_cast<QHBoxLayout *>(m_toggleRow->layout());
    // Item 0 is the toggle and item 1 the stretch behind it, in the order the constructor added
    // them.
    toggleLayout->setStretch(0, compact ? 1 : 0);
    toggleLayout->setStretch(1, compact ? 0 : 1);
    refreshTexts();
}

// Reads the filled count from m_stage, so refresh() stores the stage before calling this.
void StagePage::refreshTexts()
{
    const AppLocalizations &l10n = activeL10n();
    const AppTheme theme = themeFor(this);
    m_placeholderTitle->setText(nothingRequired.text(l10n));
    QString text = everythingOptional.text(l10n);
    if (m_stage.optionalFilled > 0)
        text += QStringLiteral(" · ") + l10n.optionalFieldsFilled(m_stage.optionalFilled);
    m_placeholderText->setText(text);
    m_placeholderButton->setText(showOptionalText.text(l10n));
    m_placeholderButton->setIcon(themedIcon(IconSubject::add, theme.tokens.ink));
    styleLabel(m_placeholderTitle, theme.font(TextRole::titleSmall), theme.tokens.ink);
    styleLabel(m_placeholderText, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
}

bool StagePage::placeholderShown() const { return m_placeholder->isVisibleTo(this); }
// isEnabled() is the effective state: it is also false when a parent widget is disabled.
bool StagePage::contentEnabled() const { return m_detail->isEnabled(); }

bool StagePage::event(QEvent *event)
{
    // Replaying the last refresh renews the palette, the placeholder and the toggle's texts
    // together. The stage passed in is m_stage itself, so the assignment inside is a
    // self-assignment.
    if (event->type() == QEvent::LanguageChange || event->type() == themeChangedEvent())
        refresh(m_stage, m_enabled, m_wide, m_compact);
    return GutterScrollArea::event(event);
}

} // namespace ravlo
