/*
 * Builds the themed widgets that pages are put together from: cards and panels, a list surface, a
 * copy button, amounts, key caps, icons and outlines. They take fonts and colours from the current
 * theme, either when refreshTheme styles their labels or when they paint. The section card turns
 * on one step, arrange, which reads flags from the ancestors, picks a mode, rebuilds the layout
 * and restyles; construction, resizing, showing, reparenting and a new title lead there. Widgets
 * handed to a constructor become children of the new widget, so Qt's parent ownership deletes them
 * with it.
 */
#include "presentation/widgets/display_components.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/card_shadow.h"
#include "presentation/widgets/message_host.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>

namespace ravlo {

namespace {

const char groupedProperty[] = "ravloGroupedSections";
const char bareProperty[] = "ravloBareSections";

// The nearest value of a flag up the parent chain; false when none is set.
bool inheritedFlag(const QWidget *widget, const char *name)
{
    // The search starts at the parent, so a flag set on a widget counts for what is below it and
    // not for the widget itself. That lets a section card set both flags to false on itself and
    // still read its own mode from further up.
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        const QVariant v = w->property(name);
        // An explicit false is a valid value too and ends the search. With a page set to true and
        // a card in it set to false, a card nested in that one finds false.
        if (v.isValid())
            return v.toBool();
    }
    return false;
}

// QLabel guesses the format by default; fixed to plain text, a title such as "<b>" shows as typed.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The card's resting shadow from the tokens (the first, larger-radius layer is what shows), cast
// once the card has a parent to cast it on.
void applySmallShadow(QWidget *card, const J8Tokens &tokens, bool cast = true)
{
    CardShadow *shadow = CardShadow::of(card);
    // Deleting a null pointer does nothing, so a card without a shadow passes through here as
    // well. The return also keeps last() from being called on an empty list.
    if (!cast || tokens.shadowSmall.isEmpty()) {
        delete shadow;
        return;
    }
    const ShadowLayer &layer = tokens.shadowSmall.last();
    // An existing shadow is updated in place, so repeated theme refreshes do not stack new ones on
    // the card.
    if (shadow)
        shadow->setLayer(layer);
    else if (card->parentWidget())
        new CardShadow(card, layer, 16);
}

void paintPanel(QWidget *widget, const QRectF &rect, const J8Tokens &tokens, qreal radius)
{
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens.line, 1));
    p.setBrush(tokens.surface);
    // A 1 px pen is centred on its path. Moved in by half a pixel, the line fills whole pixels:
    // for a 100 px wide rect the path runs from 0.5 to 99.5 and the stroke covers 0 to 1 and 99 to
    // 100.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace

// Setting a flag does not rearrange cards that already exist. They read it the next time arrange
// runs, on a resize, a show, a change of parent or a new title.
void SectionFlags::setGrouped(QWidget *widget, bool grouped) { widget->setProperty(groupedProperty, grouped); }
bool SectionFlags::grouped(const QWidget *widget) { return inheritedFlag(widget, groupedProperty); }
void SectionFlags::setBare(QWidget *widget, bool bare) { widget->setProperty(bareProperty, bare); }
bool SectionFlags::bare(const QWidget *widget) { return inheritedFlag(widget, bareProperty); }

// The trailing widget may be null, the child may not. The labels and the heading must exist before
// the call to arrange at the end, which uses them without checking.
SectionCard::SectionCard(std::optional<QString> title, std::optional<QString> subtitle, QWidget *trailing, QWidget *child,
                         int margin, std::optional<IconSubject> icon, QWidget *parent)
    : ThemedWidget(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_icon(icon),
      m_trailing(trailing), m_child(child), m_margin(margin)
{
    // Cards nested in this one's child are ordinary cards again.
    SectionFlags::setGrouped(this, false);
    SectionFlags::setBare(this, false);
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_heading = new QWidget(this);
    auto *heading = new QHBoxLayout(m_heading);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(10);
    // The icon, when there is one, is the heading's first item and moves the texts column to index
    // 1; arrange finds the column by that index.
    if (m_icon) {
        m_iconLabel = new QLabel(m_heading);
        heading->addWidget(m_iconLabel, 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_titleLabel = plainLabel(m_title.value_or(QString()), m_heading);
    m_titleLabel->setWordWrap(true);
    m_subtitleLabel = plainLabel(m_subtitle.value_or(QString()), m_heading);
    m_subtitleLabel->setWordWrap(true);
    m_subtitleLabel->setVisible(m_subtitle.has_value());
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_subtitleLabel);
    heading->addLayout(texts, 1);
    if (m_trailing)
        m_trailing->setParent(this);
    m_child->setParent(this);
    arrange();
}

void SectionCard::setTitle(const std::optional<QString> &title)
{
    // The same title would give the same layout, so the rebuild is skipped.
    if (title == m_title)
        return;
    m_title = title;
    m_titleLabel->setText(title.value_or(QString()));
    // A title changes whether the heading shows but not the mode, so without this reset arrange
    // would return early and keep the old heading.
    m_arranged = false;
    arrange();
}

void SectionCard::setSubtitle(const std::optional<QString> &subtitle)
{
    m_subtitle = subtitle;
    m_subtitleLabel->setText(subtitle.value_or(QString()));
    m_subtitleLabel->setVisible(subtitle.has_value());
}

// isHidden reports what arrange last set on the heading, not whether the window is on screen, so
// the answer holds before the first show as well.
bool SectionCard::headingShown() const { return m_mode != Mode::bare && m_title.has_value() && !m_heading->isHidden(); }

void SectionCard::arrange()
{
    // Grouped wins when both flags are set above the card.
    const Mode mode = SectionFlags::grouped(this) ? Mode::grouped : SectionFlags::bare(this) ? Mode::bare : Mode::card;
    const bool beside = mode == Mode::grouped && width() >= 720;
    // Resizing calls this constantly, while the layout depends only on the mode and on the side of
    // 720 px the width is on. Going from 800 to 900 px changes nothing; a grouped card going from
    // 719 to 720 px is rebuilt.
    if (m_arranged && mode == m_mode && beside == m_beside)
        return;
    m_arranged = true;
    m_mode = mode;
    m_beside = beside;
    // This deletes the layout items only. The widgets stay children of the card and are added
    // again below.
    while (m_layout->count())
        delete m_layout->takeAt(0);
    // The casts rely on the constructor having built exactly these layouts; a change to the
    // heading's structure there has to be followed here.
    auto *headingLayout = static_cast<QHBoxLayout *>(m_heading->layout());
    auto *texts = static_cast<QVBoxLayout *>(headingLayout->itemAt(m_iconLabel ? 1 : 0)->layout());
    // The trailing widget may sit in either layout from the previous mode. Removing it from one
    // that does not hold it has no effect.
    if (m_trailing) {
        headingLayout->removeWidget(m_trailing);
        texts->removeWidget(m_trailing);
    }
    // The texts column holds the title and subtitle; the grouped form adds 8 px and the action.
    while (texts->count() > 2)
        delete texts->takeAt(2);
    // The gaps differ by mode, so each one is added explicitly below and the general spacing stays
    // out of the sum.
    m_layout->setSpacing(0);
    switch (mode) {
    case Mode::bare:
        m_layout->setDirection(QBoxLayout::TopToBottom);
        m_layout->setContentsMargins(0, 0, 0, 0);
        // The heading is still a child of the card though no longer in its layout, so it has to be
        // hidden or it would stay at its old place.
        m_heading->hide();
        if (m_trailing) {
            // Adding it to the card's own layout takes it out of the hidden heading, which would
            // otherwise hide it too.
            m_layout->addWidget(m_trailing, 0, Qt::AlignTrailing);
            m_layout->addSpacing(12);
        }
        m_layout->addWidget(m_child);
        break;
    case Mode::grouped: {
        m_heading->show();
        m_layout->setContentsMargins(0, 20, 0, 21); // 20 px and the 1 px divider
        if (m_trailing) {
            texts->addSpacing(8);
            texts->addWidget(m_trailing, 0, Qt::AlignLeading);
        }
        // The heading also holds the trailing widget here, so it is needed for that alone, even
        // without any text.
        m_heading->setVisible(m_title.has_value() || m_subtitle.has_value() || m_trailing);
        if (beside) {
            m_layout->setDirection(QBoxLayout::LeftToRight);
            // At the 720 px threshold the heading's 240 and the gap of 32 leave 448 px for the
            // child.
            m_heading->setFixedWidth(240);
            m_layout->addWidget(m_heading, 0, Qt::AlignTop);
            m_layout->addSpacing(32);
            m_layout->addWidget(m_child, 1, Qt::AlignTop);
        } else {
            m_layout->setDirection(QBoxLayout::TopToBottom);
            // Undoes setFixedWidth from the side by side form, which sets both limits; otherwise
            // the heading would stay 240 px wide.
            m_heading->setMinimumWidth(0);
            m_heading->setMaximumWidth(QWIDGETSIZE_MAX);
            m_layout->addWidget(m_heading);
            m_layout->addSpacing(14);
            m_layout->addWidget(m_child);
        }
        break;
    }
    case Mode::card:
        m_layout->setDirection(QBoxLayout::TopToBottom);
        m_layout->setContentsMargins(m_margin, m_margin, m_margin, m_margin);
        m_heading->setMinimumWidth(0);
        m_heading->setMaximumWidth(QWIDGETSIZE_MAX);
        // The texts column takes the stretch, which pushes this to the far end of the heading.
        if (m_trailing)
            headingLayout->addWidget(m_trailing, 0, Qt::AlignTop);
        // Without a title the heading stays out of the card, and with it the subtitle, the icon
        // and the trailing widget.
        m_heading->setVisible(m_title.has_value());
        if (m_title.has_value()) {
            m_layout->addWidget(m_heading);
            m_layout->addSpacing(14);
        }
        m_layout->addWidget(m_child);
        break;
    }
    // Moved while an ancestor had its updates off for a moment (a stack switching pages), the card
    // can keep them off under a parent that has them, and what it holds is never painted again.
    if (testAttribute(Qt::WA_UpdatesDisabled) && !testAttribute(Qt::WA_ForceUpdatesDisabled) && parentWidget()
        && parentWidget()->updatesEnabled())
        setUpdatesEnabled(true);
    // Fonts and shadow depend on the mode just chosen, so they are set again after each rebuild.
    refreshTheme();
}

void SectionCard::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    arrange();
}

void SectionCard::refreshTheme()
{
    // The label pointers are null until the constructor has built them; before that there is
    // nothing to style.
    if (!m_titleLabel)
        return;
    const AppTheme theme = themeFor(this);
    const bool grouped = m_mode == Mode::grouped;
    styleLabel(m_titleLabel, grouped ? AppFonts::make(theme.families(TextRole::titleSmall), 15, 600) : theme.font(TextRole::titleMedium),
               theme.tokens.ink);
    styleLabel(m_subtitleLabel, grouped ? AppFonts::make(theme.families(TextRole::bodySmall), 13, 400) : theme.font(TextRole::bodySmall),
               theme.tokens.inkMuted);
    // The colour is part of the rendered pixmap, so a new theme needs a new one.
    if (m_iconLabel)
        m_iconLabel->setPixmap(themedIcon(*m_icon, theme.tokens.inkSoft).pixmap(20, 20));
    // Only the card form casts a shadow. A card that turns grouped or bare loses the one it had,
    // since arrange ends in this method.
    applySmallShadow(this, theme.tokens, m_shadowed && m_mode == Mode::card);
}

void SectionCard::setShadowed(bool shadowed)
{
    m_shadowed = shadowed;
    refreshTheme();
}

bool SectionCard::event(QEvent *event)
{
    // The flags come from the ancestors, which a new parent changes, and a flag may have been set
    // while the card was hidden. The mode is settled here before the base class handles the event.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        arrange();
    return ThemedWidget::event(event);
}

void SectionCard::paintEvent(QPaintEvent *)
{
    if (m_mode == Mode::bare)
        return;
    if (m_mode == Mode::grouped) {
        QPainter p(this);
        // The divider fills the last pixel row, which the bottom margin of 21 in arrange keeps
        // free of content.
        p.fillRect(QRect(0, height() - 1, width(), 1), tokens().line);
        return;
    }
    paintPanel(this, rect(), tokens(), 16);
}

PanelCard::PanelCard(QString title, std::optional<QString> subtitle, QWidget *child, int margin, QWidget *parent)
    : ThemedWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    m_title = plainLabel(title, this);
    m_subtitle = plainLabel(subtitle.value_or(QString()), this);
    // A hidden label takes no room in the layout, so without a subtitle the 8 px gap follows the
    // title directly.
    m_subtitle->setVisible(subtitle.has_value());
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    layout->addSpacing(8);
    layout->addWidget(child);
    refreshTheme();
}

void PanelCard::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_title, AppFonts::make(theme.families(TextRole::titleMedium), 15, 600), theme.tokens.ink);
    styleLabel(m_subtitle, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    // A panel built without a parent has nothing to cast a shadow on yet; it gets one at the first
    // refresh after it has a parent.
    applySmallShadow(this, theme.tokens);
}

void PanelCard::paintEvent(QPaintEvent *) { paintPanel(this, rect(), tokens(), 16); }

ListPanel::ListPanel(QWidget *child, int maxWidth, QWidget *parent)
    : ThemedWidget(parent), m_child(child), m_maxWidth(maxWidth)
{
    child->setParent(this);
}

QRect ListPanel::panelRect() const
{
    if (!rounded())
        return rect();
    // Keeps at least 24 px free at each side, with 20 px above and 24 below. At a width of 600 and
    // a maximum of 1000 the panel is 552 wide and starts at x 24; with a maximum of 500 it starts
    // at 50.
    const int w = std::min(m_maxWidth, width() - 48);
    return QRect((width() - w) / 2, 20, w, height() - 44);
}

void ListPanel::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    const QRect panel = panelRect();
    // The child paints over this widget, so in the rounded form it is placed 1 px inside the panel
    // and leaves the outline uncovered.
    m_child->setGeometry(rounded() ? panel.adjusted(1, 1, -1, -1) : panel);
    if (rounded()) {
        QPainterPath path;
        // The path is in the child's own coordinates. Its radius is the panel's 16 less the 1 px
        // inset, so the child's corners follow the inside of the outline.
        path.addRoundedRect(QRectF(m_child->rect()), 15, 15);
        m_child->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        // A mask left from a wider size would go on cutting the corners of the edge to edge form.
        m_child->clearMask();
    }
}

void ListPanel::paintEvent(QPaintEvent *)
{
    if (!rounded()) {
        QPainter(this).fillRect(rect(), tokens().surface);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();
    // The shadow is suggested by plain shapes under the panel, each grown by a quarter of its
    // blur: a blur of 8 adds 2 px on every side. They come first so that the panel covers their
    // middle.
    for (const ShadowLayer &layer : tokens().shadowSmall) {
        p.setPen(Qt::NoPen);
        p.setBrush(layer.color);
        p.drawRoundedRect(panel.translated(layer.offset).adjusted(-layer.blur / 4, -layer.blur / 4, layer.blur / 4, layer.blur / 4), 16, 16);
    }
    p.setPen(QPen(tokens().line, 1));
    p.setBrush(tokens().surface);
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

CopyButton::CopyButton(QString text, QWidget *parent) : ThemedWidget(parent), m_text(std::move(text))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setMinimumSize(28, 28);
    m_button->setIconSize({16, 16});
    // A widget's own style sheet wins over an inherited one, so a general minimum size for tool
    // buttons does not apply here.
    m_button->setStyleSheet(QStringLiteral("QToolButton { min-width: 28px; min-height: 28px; }"));
    layout->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_text);
        static constexpr Tx copied{u"Copied to clipboard", u"تم النسخ إلى الحافظة"};
        // The text is copied in any case; only the confirmation needs the button on screen.
        if (isVisible())
            showMessage(this, copied);
    });
    refreshTheme();
    retranslate();
}

void CopyButton::refreshTheme() { m_button->setIcon(themedIcon(IconSubject::copy, tokens().inkSoft)); }

void CopyButton::retranslate()
{
    static constexpr Tx copy{u"Copy", u"نسخ"};
    m_button->setToolTip(copy.text(activeL10n()));
    // The button shows only an icon, so screen readers depend on this name.
    m_button->setAccessibleName(copy.text(activeL10n()));
}

AmountRow::AmountRow(QString label, QString value, bool emphasised, bool negative, QWidget *parent)
    : ThemedWidget(parent), m_emphasised(emphasised)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, emphasised ? 4 : 3, 0, emphasised ? 0 : 3);
    m_label = plainLabel(label, this);
    // The sign is put in front whatever the value holds, so a negative row expects its value
    // without one: "120" becomes "− 120", and valueText returns it with the sign.
    m_value = plainLabel(negative ? QStringLiteral("\u2212 ") + value : value, this);
    // The stretch sends the value to the far end, and the baseline keeps both on one line when
    // their type sizes differ.
    layout->addWidget(m_label, 1, Qt::AlignBaseline);
    layout->addWidget(m_value, 0, Qt::AlignBaseline);
    refreshTheme();
}

QString AmountRow::valueText() const { return m_value->text(); }

void AmountRow::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    if (m_emphasised) {
        styleLabel(m_label, theme.font(TextRole::titleSmall), theme.tokens.ink);
        styleLabel(m_value, AppFonts::make(theme.families(TextRole::headlineSmall), 22, 600), theme.tokens.ink);
    } else {
        styleLabel(m_label, AppFonts::make(theme.families(TextRole::bodyMedium), 13.5), theme.tokens.inkSoft);
        // IBM Plex Sans Arabic's figures are tabular already (Qt 6.4 cannot select the feature).
        styleLabel(m_value, AppFonts::make(theme.families(TextRole::bodyMedium), 13.5), theme.tokens.ink);
    }
}

MoneyText::MoneyText(std::optional<Decimal> amount, QString currency, std::optional<qreal> size, QWidget *parent)
    : ThemedWidget(parent), m_amount(std::move(amount)), m_currency(std::move(currency)), m_size(size)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_amountLabel = plainLabel(QString(), this);
    m_currencyLabel = plainLabel(QString(), this);
    layout->addWidget(m_amountLabel, 0, Qt::AlignBaseline);
    layout->addWidget(m_currencyLabel, 0, Qt::AlignBaseline);
    // Takes up the spare width so that amount and currency stay together. It remains last, because
    // retranslate inserts the labels at index 0.
    layout->addStretch();
    refreshTheme();
    retranslate();
}

QString MoneyText::amountText() const { return m_amountLabel->text(); }
QString MoneyText::currencyText() const { return m_currencyLabel->text().trimmed(); }

// A little over half the amount's size, within limits: 14 gives 7.7 and so 11, 24 gives 13.2, and
// 30 gives 16.5 and so 15.
qreal MoneyText::currencySize() const { return std::clamp(0.55 * m_size.value_or(14), 11.0, 15.0); }

void MoneyText::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_amountLabel, AppFonts::make(theme.families(TextRole::bodyMedium), m_size.value_or(14), 600), theme.tokens.ink);
    styleLabel(m_currencyLabel, AppFonts::make({AppFonts::sansArabic()}, currencySize(), 500), theme.tokens.inkMuted);
}

void MoneyText::retranslate()
{
    m_amountLabel->setText(Formats::moneyAmount(m_amount));
    const QString currency = Formats::currencyLabel(m_currency);
    // Arabic: amount, space, label; English: label, space, amount (the row mirrors, so the label
    // text carries the space on the side facing the amount).
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    layout->removeWidget(m_currencyLabel);
    layout->removeWidget(m_amountLabel);
    const bool arabic = Formats::isArabic();
    m_currencyLabel->setText(arabic ? QStringLiteral(" ") + currency : currency + QStringLiteral(" "));
    // Both labels go in at index 0, so the one inserted second ends up first: in Arabic the
    // amount, otherwise the currency.
    layout->insertWidget(0, arabic ? m_currencyLabel : m_amountLabel, 0, Qt::AlignBaseline);
    layout->insertWidget(0, arabic ? m_amountLabel : m_currencyLabel, 0, Qt::AlignBaseline);
}

KeyHint::KeyHint(QString label, bool onDark, QWidget *parent) : ThemedWidget(parent), m_label(std::move(label)), m_onDark(onDark)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KeyHint::sizeHint() const
{
    // The font has to be the one paintEvent draws with, or the label would not fit its cap. The
    // additions leave 6 px at each side and 1 px above and below.
    const QFontMetrics metrics(AppTheme::mono(11));
    return {metrics.horizontalAdvance(m_label) + 12, metrics.height() + 2};
}

void KeyHint::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_onDark) {
        // On a filled button: a tint of the button's own content colour, whatever the theme.
        QColor fill = t.onPrimary;
        fill.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
    } else {
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surfaceAlt);
    }
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setFont(AppTheme::mono(11));
    p.setPen(m_onDark ? t.onPrimary : t.inkMuted);
    // In a right-to-left window a label such as "Ctrl+K" could otherwise have its parts reordered.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

IconTile::IconTile(IconSubject icon, int size, std::optional<QColor> iconColor, std::optional<QColor> background, QWidget *parent)
    : ThemedWidget(parent), m_icon(icon), m_iconColor(iconColor), m_background(background)
{
    setFixedSize(size, size);
}

void IconTile::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background.value_or(t.surfaceSunken));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    // A tile of 40 px gives 21.2, so an icon of 21 px starting at 9; the odd pixel left over falls
    // on the right and at the bottom.
    const int icon = int(std::lround(width() * 0.53));
    themedIcon(m_icon, m_iconColor.value_or(t.inkSoft)).paint(&p, QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon));
}

namespace {

// Gives its one item the whole width up to a maximum, centred. An item placed with an alignment
// would get only its preferred width.
class CentredColumnLayout final : public QHBoxLayout
{
public:
    CentredColumnLayout(QWidget *parent, int maxWidth) : QHBoxLayout(parent), m_max(maxWidth) {}

    void setGeometry(const QRect &r) override
    {
        // At 1000 px with a maximum of 720 each side gives up 140. Below the maximum the
        // difference is negative, and the zero lets the item fill the width.
        const int side = std::max(0, (r.width() - m_max) / 2);
        QHBoxLayout::setGeometry(r.adjusted(side, 0, -side, 0));
    }
    // Any width is taken; what passes the maximum stays empty at both sides.
    QSize maximumSize() const override { return {QLAYOUTSIZE_MAX, QHBoxLayout::maximumSize().height()}; }
    // Wrapped text is taller in a narrow column, so the height is asked for at the width the item
    // will really get, not at that of the whole row.
    int heightForWidth(int width) const override { return QHBoxLayout::heightForWidth(std::min(width, m_max)); }
    int minimumHeightForWidth(int width) const override
    {
        return QHBoxLayout::minimumHeightForWidth(std::min(width, m_max));
    }

private:
    int m_max;
};

} // namespace

ContentWidth::ContentWidth(QWidget *child, int maxWidth, QWidget *parent) : QWidget(parent)
{
    auto *layout = new CentredColumnLayout(this, maxWidth);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setMaximumWidth(maxWidth);
    // Only the vertical alignment is given; a horizontal one would shrink the child to its
    // preferred width.
    layout->addWidget(child, 1, Qt::AlignTop);
}

MirroredIcon::MirroredIcon(IconSubject icon, int size, std::optional<QColor> color, QWidget *parent)
    : ThemedWidget(parent), m_icon(icon), m_size(size), m_color(color)
{
    setFixedSize(size, size);
}

void MirroredIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (layoutDirection() == Qt::RightToLeft) {
        // Together these map x to width minus x, which flips the icon in place; the scale alone
        // would draw it left of the widget.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    themedIcon(m_icon, m_color.value_or(tokens().inkSoft)).paint(&p, rect());
}

namespace {

// Paints the outline above the child, passing the mouse through.
class OutlineOverlay final : public QWidget
{
public:
    OutlineOverlay(DashedOutline *owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A parent paints before its children, so an outline drawn in the owner's own paintEvent
        // would lie under the child.
        m_owner->paintOutline(p);
    }

private:
    DashedOutline *m_owner;
};

} // namespace

DashedOutline::DashedOutline(QWidget *child, qreal radius, qreal strokeWidth, bool circle, QWidget *parent)
    : ThemedWidget(parent), m_child(child), m_radius(radius), m_stroke(strokeWidth), m_circle(circle)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // The overlay is not in the layout, which would place it below the child instead of over it;
    // eventFilter keeps it at the full size.
    m_overlay = new OutlineOverlay(this);
    installEventFilter(this);
}

void DashedOutline::setShape(qreal radius, qreal strokeWidth, bool circle)
{
    m_radius = radius;
    m_stroke = strokeWidth;
    m_circle = circle;
    m_overlay->update();
}

void DashedOutline::refreshTheme()
{
    // The overlay is null until the constructor has made it.
    if (m_overlay)
        m_overlay->update();
}

bool DashedOutline::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Resize) {
        m_overlay->setGeometry(rect());
        // Keeps the outline above any sibling added since.
        m_overlay->raise();
    }
    return ThemedWidget::eventFilter(watched, event);
}

void DashedOutline::paintOutline(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(tokens().lineStrong, m_stroke);
    // The default square cap would lengthen each dash by one stroke width and eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    // Dash lengths are given in pixels; QPen counts them in stroke widths.
    const qreal dash = m_circle ? 3 : 5;
    const qreal gap = m_circle ? 2.5 : 4;
    // The stroke width must be above zero. With a stroke of 2 the 5 px dash and 4 px gap become
    // 2.5 and 2.
    pen.setDashPattern({dash / m_stroke, gap / m_stroke});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Moved in by half the stroke, the outline lies wholly inside the widget and its outer half is
    // not clipped.
    const QRectF bounds = QRectF(rect()).adjusted(m_stroke / 2, m_stroke / 2, -m_stroke / 2, -m_stroke / 2);
    if (m_circle)
        p.drawEllipse(bounds);
    else
        p.drawRoundedRect(bounds, m_radius, m_radius);
}

} // namespace ravlo
