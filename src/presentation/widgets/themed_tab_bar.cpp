/*
 * Paints the whole tab bar itself: the divider first, then for each visible tab its overlay, label
 * and, when selected, underline. Sizes and painting both take their font from labelFont(). event()
 * asks for a repaint or a new layout when the look, language, pointer or focus changes, then hands
 * the event on to QTabBar.
 */
#include "presentation/widgets/themed_tab_bar.h"

#include "presentation/widgets/themed_widget.h"

#include <QEvent>
#include <QPainter>

namespace ravlo {

namespace {

constexpr int kTabHeight = 46;
constexpr int kLabelInset = 16;
constexpr qreal kUnderline = 2.5;

} // namespace

ThemedTabBar::ThemedTabBar(QWidget *parent) : QTabBar(parent)
{
    setDrawBase(false);
    setExpanding(false);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

QFont ThemedTabBar::labelFont(bool selected) const
{
    QFont f = themeFor(this).font(TextRole::labelLarge);
    if (!selected)
        f.setWeight(QFont::Medium);
    return f;
}

QSize ThemedTabBar::tabSizeHint(int index) const
{
    // Measured in the selected weight, so that a tab keeps its width when chosen.
    const int text = QFontMetrics(labelFont(true)).horizontalAdvance(tabText(index));
    // A label 60 px wide gives a tab of 60 + 2 * 16 = 92 px.
    return {text + 2 * kLabelInset, kTabHeight};
}

void ThemedTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = J8Tokens::of(this);
    // Drawn first, so that the underline of the selected tab covers it.
    p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    for (int i = 0; i < count(); ++i) {
        const QRect tab = tabRect(i);
        if (!tab.isValid() || !isTabVisible(i))
            continue;
        const bool selected = i == currentIndex();
        // The overlay of the theme: ink at 6 % under the mouse, 10 % on the tab the keys move.
        const bool hovered = underMouse() && tab.contains(mouse) && isTabEnabled(i);
        const bool focused = selected && hasFocus();
        if (hovered || focused) {
            QColor overlay = t.ink;
            // Focus wins when the selected tab is also under the mouse.
            overlay.setAlphaF(focused ? 0.10 : 0.06);
            p.fillRect(tab.adjusted(0, 0, 0, -1), overlay);
        }
        const QFont f = labelFont(selected);
        p.setFont(f);
        p.setPen(!isTabEnabled(i) ? t.inkMuted : selected ? t.ink : t.inkSoft);
        p.drawText(tab, Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
        if (selected) {
            const int label = std::min(QFontMetrics(f).horizontalAdvance(tabText(i)), tab.width());
            p.setPen(Qt::NoPen);
            p.setBrush(t.primary);
            // QRect's right and bottom lie one pixel inside the edge, hence the + 1: for a tab 92
            // px wide at 0, center().x() is 45, the middle is 46, and a 60 px underline runs from
            // 16 to 76.
            p.drawRoundedRect(QRectF(tab.center().x() + 1 - label / 2.0, tab.bottom() + 1 - kUnderline, label, kUnderline), 1, 1);
        }
    }
}

bool ThemedTabBar::event(QEvent *e)
{
    const auto type = e->type();
    if (type == themeChangedEvent() || type == QEvent::HoverMove || type == QEvent::HoverLeave || type == QEvent::FocusIn ||
        type == QEvent::FocusOut)
        update();
    // Tab widths follow the font and the text, so both changes need the size asked for again.
    if (type == themeChangedEvent() || type == QEvent::LanguageChange)
        updateGeometry();
    return QTabBar::event(e);
}

} // namespace ravlo
