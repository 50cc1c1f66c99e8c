/*
 * Builds the blocks of the dashboard body: themed labels and icon tiles, the card surface, the
 * attention items in a wide and a narrow form, and the row of shortcut tiles. The pressable
 * widgets are handed a std::function and run it when pressed. Both attention cards keep their
 * actions in an AttentionActionList, whose functions look the action up at press time, so a caller
 * can swap the actions without making the widgets again. Colours come from the theme tokens, at
 * paint time or reapplied on a theme event, while translated texts are read once in the
 * constructors.
 */
#include "presentation/features/dashboard/view/dashboard_parts.h"

#include "l10n/tx.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/icons.h"
#include "presentation/theme/j8_tokens.h"
#include "presentation/widgets/clamped_label.h"
#include "presentation/widgets/display_components.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kNeedsAttention{u"Needs attention", u"بحاجة إلى متابعة"};

// A label whose font and colour follow the theme.
template<typename Label>
class Toned final : public Label
{
public:
    // Size, weight and tone come first and the rest is forwarded to the base label, so
    // Toned<ClampedLabel>(9, 400, true, 2, cell) hands 2 and cell to ClampedLabel.
    template<typename... Args>
    Toned(qreal size, int weight, bool muted, Args &&...args)
        : Label(std::forward<Args>(args)...), m_size(size), m_weight(weight), m_muted(muted)
    {
        // With the automatic format, a title or detail that looks like HTML would be rendered as
        // markup instead of shown as written.
        this->setTextFormat(Qt::PlainText);
        apply();
    }

protected:
    bool event(QEvent *e) override
    {
        // The tokens are looked up by widget, so they are asked for again after a new parent as
        // well as after a theme change.
        if (e->type() == themeChangedEvent() || e->type() == QEvent::ParentChange)
            apply();
        return Label::event(e);
    }

private:
    void apply()
    {
        // Starts from the current font, so a family set from outside survives; size and weight go
        // back to the values given at construction.
        QFont f = this->font();
        f.setPointSizeF(m_size);
        f.setWeight(QFont::Weight(m_weight));
        const J8Tokens &t = J8Tokens::of(this);
        styleLabel(this, f, m_muted ? t.inkMuted : t.ink);
    }

    qreal m_size;
    int m_weight;
    bool m_muted;
};

class ToneIcon final : public ThemedWidget
{
public:
    ToneIcon(IconSubject icon, bool urgent, int size, QWidget *parent)
        : ThemedWidget(parent), m_icon(icon), m_urgent(urgent)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const J8Tokens &t = tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_urgent ? t.dangerSoft : t.warningSoft);
        p.drawRoundedRect(rect(), 8, 8);
        // The icon takes three fifths of the tile in whole pixels: a tile of 34 gives an icon of
        // 20, placed 7 from each edge.
        const int icon = width() * 3 / 5;
        themedIcon(m_icon, m_urgent ? t.dangerInk : t.warningInk)
            .paint(&p, QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon));
    }

private:
    IconSubject m_icon;
    bool m_urgent;
};

} // namespace

QLabel *dashLabel(const QString &text, qreal pointSize, int weight, bool muted, QWidget *parent)
{
    return new Toned<QLabel>(pointSize, weight, muted, text, parent);
}

QWidget *attentionIcon(const AttentionItem &item, int size, QWidget *parent)
{
    return new ToneIcon(item.icon, item.urgent, size, parent);
}

DashCard::DashCard(QWidget *parent) : ThemedWidget(parent)
{
    // Subclasses add their content to this layout through body(); the margins keep it clear of the
    // painted border.
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(18, 16, 18, 16);
    m_body->setSpacing(10);
}

void DashCard::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(t.line);
    p.setBrush(t.surface);
    // The half-pixel inset keeps the one-pixel border wholly inside the widget; without it the
    // outer half of the stroke would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

ArrowLink::ArrowLink(QString label, std::function<void()> action, QWidget *parent)
    : ThemedWidget(parent), m_label(std::move(label)), m_action(std::move(action))
{
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_text);
    row->addStretch(1);
    // Both calls write to m_text, so they come after it is made: the first sets the text with its
    // arrow, the second the font and colour.
    update_();
    refreshTheme();
}

QString ArrowLink::text() const { return m_text->text(); }

void ArrowLink::press()
{
    if (m_action)
        m_action();
}

// Builds the text from the bare m_label, so repeated calls do not pile up arrows: "Open" becomes
// "Open →", and after a switch to right-to-left "Open ←".
void ArrowLink::update_()
{
    m_text->setText(m_label + (layoutDirection() == Qt::RightToLeft ? u" \u2190"_s : u" \u2192"_s));
}

void ArrowLink::refreshTheme()
{
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    styleLabel(m_text, f, tokens().accentInk);
}

void ArrowLink::changeEvent(QEvent *event)
{
    ThemedWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        update_();
}

// Taken, so that the release comes here too.
void ArrowLink::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ArrowLink::mouseReleaseEvent(QMouseEvent *event)
{
    // The link can be wider than its text because of the stretch beside it, so the label's own
    // geometry decides. Moving off the text before letting go cancels the press.
    if (event->button() == Qt::LeftButton && m_text->geometry().contains(event->position().toPoint()))
        press();
}

AttentionActionList::AttentionActionList(const QList<AttentionItem> &items)
    : m_actions(std::make_shared<QList<std::function<void()>>>())
{
    take(items);
}

// Refills the shared list in place; a new list would leave the functions already handed out with
// the old actions. The items must come in the order in which they are shown, since actions are
// found by position.
void AttentionActionList::take(const QList<AttentionItem> &items)
{
    m_actions->clear();
    for (const AttentionItem &item : items)
        m_actions->append(item.action);
}

// The returned function holds a share of the list, so it stays usable after this object is gone.
// It reads the list only when called, and an index past the end, as after taking over a shorter
// list, does nothing.
std::function<void()> AttentionActionList::action(qsizetype index) const
{
    return [actions = m_actions, index] {
        // A copy: the list may be taken over while the action runs.
        const std::function<void()> action = index < actions->size() ? actions->at(index) : nullptr;
        if (action)
            action();
    };
}

AttentionStrip::AttentionStrip(const QList<AttentionItem> &items, QWidget *parent) : DashCard(parent), m_actions(items)
{
    const AppLocalizations &l10n = activeL10n();
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    body()->addLayout(row);
    auto *first = new QWidget(this);
    first->setFixedWidth(170);
    auto *firstColumn = new QVBoxLayout(first);
    firstColumn->setContentsMargins(0, 0, 0, 0);
    firstColumn->addWidget(dashLabel(kNeedsAttention.text(l10n), 11, 600, false, first));
    // Counts all items, also those without a cell: with five items the text is made for five while
    // three cells follow.
    m_count = dashLabel(l10n.attentionCount(items.size()), 9.5, 400, true, first);
    firstColumn->addWidget(m_count);
    firstColumn->addStretch(1);
    row->addWidget(first);
    // The cut starts at 0, so i is also the item's index in m_actions, which holds the actions of
    // all items. With fewer than three items, mid returns what there is.
    const auto shown = items.mid(0, 3);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const AttentionItem &item = shown[i];
        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::VLine);
        divider->setFrameShadow(QFrame::Plain);
        row->addWidget(divider);
        auto *cell = new QWidget(this);
        auto *cellRow = new QHBoxLayout(cell);
        cellRow->setContentsMargins(0, 0, 0, 0);
        cellRow->setSpacing(10);
        cellRow->addWidget(attentionIcon(item, 34, cell), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = dashLabel(item.title, 10, 600, false, cell);
        title->setWordWrap(true);
        texts->addWidget(title);
        // Two lines at most from the top; the rest behind an ellipsis, whole in the tooltip.
        auto *detail = new Toned<ClampedLabel>(9, 400, true, 2, cell);
        detail->setObjectName(QStringLiteral("attentionDetail"));
        detail->setFullText(item.detail);
        texts->addWidget(detail);
        texts->addWidget(new ArrowLink(item.actionLabel, m_actions.action(i), cell));
        texts->addStretch(1);
        cellRow->addLayout(texts, 1);
        row->addWidget(cell, 1);
        ++m_cells;
    }
}

QString AttentionStrip::countText() const { return m_count->text(); }

AttentionList::AttentionList(const QList<AttentionItem> &items, QWidget *parent) : DashCard(parent), m_actions(items)
{
    body()->setSpacing(0);
    body()->addWidget(dashLabel(kNeedsAttention.text(activeL10n()), 11, 600, false, this));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const AttentionItem &item = items[i];
        // The whole row runs the action, so the action label at its end is a plain label and not
        // an ArrowLink as in the strip.
        auto *row = new PressableRow(m_actions.action(i), true, this);
        row->setMinimumHeight(56);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(10);
        line->addWidget(attentionIcon(item, 32, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = dashLabel(item.title, 10, 600, false, row);
        title->setWordWrap(true);
        texts->addWidget(title);
        QLabel *detail = dashLabel(item.detail, 9, 400, true, row);
        detail->setWordWrap(true);
        // Room for two wrapped lines and 2 pixels to spare: with a line spacing of 15 that is 32.
        // Longer details are cut off there without an ellipsis.
        detail->setMaximumHeight(QFontMetrics(detail->font()).lineSpacing() * 2 + 2);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        line->addWidget(dashLabel(item.actionLabel, 9.5, 600, false, row));
        body()->addWidget(row);
        ++m_rows;
    }
}

PressableRow::PressableRow(std::function<void()> action, bool divider, QWidget *parent)
    : ThemedWidget(parent), m_action(std::move(action)), m_divider(divider)
{
    // StrongFocus lets the row be reached by Tab as well as by click, which the key handling
    // needs. WA_Hover makes Qt repaint when the pointer enters or leaves, so the highlight in
    // paintEvent keeps up.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void PressableRow::press()
{
    if (m_action)
        m_action();
}

void PressableRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const J8Tokens &t = tokens();
    if (underMouse() || hasFocus())
        p.fillRect(rect(), t.surfaceAlt);
    // The divider runs along the top edge, so it separates a row from whatever stands above it,
    // the heading included.
    if (m_divider) {
        p.setPen(t.line);
        p.drawLine(rect().topLeft(), rect().topRight());
    }
}

// Taken, so that the release comes here too.
void PressableRow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void PressableRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row does nothing, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
}

void PressableRow::keyPressEvent(QKeyEvent *event)
{
    // Return, the keypad's Enter and Space act like a click; other keys go to the base class, so
    // that Tab and the window's shortcuts keep working.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        press();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

namespace {

constexpr Tx kNewInvoice{u"New invoice", u"فاتورة جديدة"};
constexpr Tx kNewReceipt{u"New receipt", u"إيصال جديد"};
constexpr Tx kCreditNote{u"Credit note", u"إشعار دائن"};

// Only the picture of a shortcut: QuickTiles lays it over a PressableRow, which does the pressing.
class QuickTile final : public ThemedWidget
{
public:
    QuickTile(IconSubject icon, QString label, bool primary, QWidget *parent)
        : ThemedWidget(parent), m_icon(icon), m_label(std::move(label)), m_primary(primary)
    {
        // Without this the tile would be the target of the mouse events meant for the PressableRow
        // beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const J8Tokens &t = tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_primary ? QPen(Qt::NoPen) : QPen(t.line));
        p.setBrush(m_primary ? t.primary : t.surface);
        p.drawRoundedRect(r, 12, 12);
        const QColor ink = m_primary ? t.onPrimary : t.ink;
        themedIcon(m_icon, ink).paint(&p, QRect((width() - 22) / 2, 14, 22, 22));
        p.setPen(ink);
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        // The icon fills 14 to 36 from the top and the text 42 to 64, which fits the fixed height
        // of 76 set by QuickTiles. A tile 120 wide leaves 108 for the text, and a longer label is
        // elided.
        const QRect text(6, 42, width() - 12, 22);
        p.drawText(text, Qt::AlignCenter, QFontMetrics(f).elidedText(m_label, Qt::ElideRight, text.width()));
    }

private:
    IconSubject m_icon;
    QString m_label;
    bool m_primary;
};

} // namespace

// Passes the chosen location to go, which must not be empty because the tiles call it unchecked.
QuickTiles::QuickTiles(std::function<void(const QString &)> go, QWidget *parent) : QWidget(parent)
{
    const AppLocalizations &l10n = activeL10n();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    struct Tile
    {
        IconSubject icon;
        QString label;
        bool primary;
        QString location;
    };
    const Tile tiles[] = {
        {IconSubject::add, kNewInvoice.text(l10n), true, AppRoutes::newDocument(DocumentTypeCode::invoice)},
        {IconSubject::pointOfSale, kNewReceipt.text(l10n), false, u"/receipts/new"_s},
        {IconSubject::arrowBack, kCreditNote.text(l10n), false, AppRoutes::newDocument(DocumentTypeCode::creditNote)},
    };
    for (const Tile &tile : tiles) {
        // go and the location are captured by value, since the tiles array is gone when the
        // constructor returns.
        auto *press = new PressableRow([go, location = tile.location] { go(location); }, false, this);
        press->setFixedHeight(76);
        // The label is painted and not a child widget, so assistive tools get the name from here.
        press->setAccessibleName(tile.label);
        auto *inner = new QVBoxLayout(press);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(new QuickTile(tile.icon, tile.label, tile.primary, press));
        row->addWidget(press, 1);
        m_tiles.append(press);
    }
}

} // namespace ravlo
