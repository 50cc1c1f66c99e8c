/*
 * Animates a button's icon from a timer: start() keeps the button's own text and icon, each tick
 * turns and redraws an arc, and stop() writes the kept pair back.
 */
#include "presentation/widgets/button_spinner.h"

#include "presentation/widgets/themed_widget.h"

#include <QPainter>
#include <QPushButton>

namespace ravlo {

ButtonSpinner::ButtonSpinner(QPushButton *button) : QObject(button), m_button(button)
{
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        paint();
    });
}

void ButtonSpinner::start(const QString &busyLabel)
{
    if (!m_button)
        return;
    // A second start() while turning only changes the label; saving again would keep the busy
    // label and the arc as the originals.
    if (!m_timer.isActive()) {
        m_label = m_button->text();
        m_icon = m_button->icon();
    }
    m_button->setText(busyLabel);
    m_timer.start();
    paint();
}

void ButtonSpinner::stop()
{
    if (!m_timer.isActive() || !m_button)
        return;
    m_timer.stop();
    m_button->setText(m_label);
    m_button->setIcon(m_icon);
}

void ButtonSpinner::paint()
{
    if (!m_button)
        return;
    const qreal ratio = m_button->devicePixelRatioF();
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The button is disabled while it turns: the colour of a disabled label.
    p.setPen(QPen(themeFor(m_button).tokens.inkMuted, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles counter-clockwise in sixteenths of a degree, so the negated start turns
    // the arc clockwise.
    p.drawArc(QRectF(2, 2, 12, 12), -m_angle * 16, 270 * 16);
    p.end();
    m_button->setIcon(QIcon(pixmap));
}

} // namespace ravlo
