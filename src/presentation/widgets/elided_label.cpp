#include "presentation/widgets/elided_label.h"

#include <QEvent>

namespace ravlo {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_full && !text.isEmpty())
        return;
    m_full = text;
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int extra = m.left() + m.right() + 2 * margin() + (indent() > 0 ? indent() : 0);
    return {fontMetrics().horizontalAdvance(m_full) + extra, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int ellipsis = fontMetrics().horizontalAdvance(QChar(0x2026));
    return {std::min(sizeHint().width(), ellipsis + m.left() + m.right() + 2 * margin()), sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide()
{
    const int room = std::max(0, contentsRect().width() - 2 * margin());
    const QFontMetrics metrics = fontMetrics();
    QString shown = metrics.elidedText(m_full, Qt::ElideRight, room);
    // Joined Arabic letters before the ellipsis can come out a little wider than asked.
    for (int less = 1; less < 12 && metrics.horizontalAdvance(shown) > room; ++less)
        shown = metrics.elidedText(m_full, Qt::ElideRight, std::max(0, room - less));
    if (shown != text())
        QLabel::setText(shown);
}

} // namespace ravlo
