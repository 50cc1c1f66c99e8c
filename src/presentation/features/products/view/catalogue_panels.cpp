/*
 * Draws the count pill and the framed card of the products page from the theme's tokens. The pill
 * works out its own size from its text and weight, so changes to either must tell the layout as
 * well as repaint. The card stacks head, body and optional foot in a column and paints the
 * surface, outline and dividing line behind them.
 */
#include "presentation/features/products/view/catalogue_panels.h"

#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/layout/edge_margins.h"

#include <QPainter>
#include <QVBoxLayout>

namespace ravlo {

CountBadge::CountBadge(QString label, bool highlight, QWidget *parent)
    : ThemedWidget(parent), m_label(std::move(label)), m_highlight(highlight)
{
    // Fixed both ways, so a layout gives the pill its sizeHint() and does not stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CountBadge::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    updateGeometry();
    update();
}

// Highlighting changes the weight from 500 to 700 and with it the text width, so the geometry is
// updated too.
void CountBadge::setHighlight(bool highlight)
{
    m_highlight = highlight;
    updateGeometry();
    update();
}

QFont CountBadge::labelFont() const
{
    QFont f = catalogueFont(this, 12, m_highlight ? 700 : 500);
    return f;
}

// Measured with the same font that paintEvent() uses. The padding is 8 px at each side and 2 px
// above and below: a text 20 px wide and 15 px high gives 36 by 19.
QSize CountBadge::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    return {fm.horizontalAdvance(m_label) + 16, fm.height() + 4};
}

void CountBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = tokens();
    if (m_highlight) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.warningSoft);
        // A radius of half the height makes the ends full half circles.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    p.setFont(labelFont());
    p.setPen(m_highlight ? t.warningInk : t.inkMuted);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

CataloguePanel::CataloguePanel(QWidget *head, QWidget *body, QWidget *foot, QWidget *parent)
    : ThemedWidget(parent), m_head(head), m_body(body), m_foot(foot)
{
    auto *layout = new QVBoxLayout(this);
    // One pixel on each side keeps the children off the outline that paintEvent() draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    head->setParent(this);
    head->setMinimumHeight(52);
    layout->addWidget(head);
    // The body alone has a stretch factor, so extra height goes to it.
    layout->addWidget(body, 1);
    if (foot)
        layout->addWidget(foot);
}

// Fixed holds the card to the height its layout asks for; Expanding lets it claim the free height,
// which the body then takes.
void CataloguePanel::setShrink(bool shrink)
{
    m_shrink = shrink;
    setSizePolicy(QSizePolicy::Preferred, shrink ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateGeometry();
}

void CataloguePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = tokens();
    p.setPen(QPen(t.line, 1));
    p.setBrush(t.surface);
    // The half-pixel inset puts the 1 px pen on pixel centres, so the line stays sharp with
    // antialiasing on.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    // Follows the head's real geometry, as 52 is only its minimum height. For a head from y 1 with
    // a height of 52, bottom() is 52 and the line lies at 52.5, in the head's last pixel row.
    p.drawLine(QPointF(1, m_head->geometry().bottom() + 0.5), QPointF(width() - 1, m_head->geometry().bottom() + 0.5));
}

} // namespace ravlo
