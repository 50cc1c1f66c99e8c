/*
 * Shortens text with an ellipsis when its label or button is too narrow, and brings it back when
 * there is room again. Both keep the full text apart from the text shown, and work out the shown
 * one anew when the text, the size or the font changes. The label does this in its own event
 * handlers, while a plain QPushButton gets a helper object that filters its events.
 */
#include "presentation/widgets/elided_label.h"

#include <QEvent>
#include <QPointer>
#include <QPushButton>

namespace ravlo {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString &text)
{
    // An empty text goes on even when nothing changed, which also clears text put in through
    // QLabel::setText.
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
    // Measured from the full text. Measured from the shown one, a shortened label would never ask
    // for its room back.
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
    const QString shown = elideToWidth(fontMetrics(), m_full, room);
    // Setting a text can trigger a new layout and so another resize; skipping an unchanged one
    // ends that circle.
    if (shown != text())
        QLabel::setText(shown);
}

QString elideToWidth(const QFontMetrics &metrics, const QString &text, int room)
{
    QString shown = metrics.elidedText(text, Qt::ElideRight, room);
    // The result can still measure wider than the room, so it is cut again for one pixel less, up
    // to 11 times: for 100 px, down to 89.
    for (int less = 1; less < 12 && metrics.horizontalAdvance(shown) > room; ++less)
        shown = metrics.elidedText(text, Qt::ElideRight, std::max(0, room - less));
    return shown;
}

namespace {

class ButtonElider final : public QObject
{
public:
    static constexpr const char *name = "buttonElider";

    explicit ButtonElider(QPushButton *button) : QObject(button), m_button(button)
    {
        setObjectName(QLatin1String(name));
        button->installEventFilter(this);
    }

    void setText(const QString &text, const QString &tip)
    {
        m_full = text;
        m_tip = tip;
        apply();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::FontChange ||
            event->type() == QEvent::StyleChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        // The changes below can send the button events that come back through the filter; the flag
        // stops apply from entering itself.
        if (m_busy || !m_button)
            return;
        m_busy = true;
        QPushButton *b = m_button;
        b->setText(m_full);
        const QFontMetrics metrics = b->fontMetrics();
        // Measured with the full text set. If 130 px are needed and the text takes 90, the style
        // adds 40, and a 100 px button has 60 for text.
        const int needed = b->sizeHint().width();
        QString shown = m_full;
        // A hidden button has no width of its own yet.
        if (b->isVisible() && b->width() < needed) {
            // What the style adds around the text: padding, icon, frame.
            const int room = std::max(0, b->width() - (needed - metrics.horizontalAdvance(m_full)));
            shown = elideToWidth(metrics, m_full, room);
            b->setText(shown);
        }
        QStringList tips;
        if (shown != m_full)
            tips << m_full;
        if (!m_tip.isEmpty())
            tips << m_tip;
        b->setToolTip(tips.join(QLatin1Char('\n')));
        m_busy = false;
    }

    QPointer<QPushButton> m_button;
    QString m_full, m_tip;
    bool m_busy = false;
};

} // namespace

void setElidedText(QPushButton *button, const QString &text, const QString &tip)
{
    auto *elider = static_cast<ButtonElider *>(
        button->findChild<QObject *>(QLatin1String(ButtonElider::name), Qt::FindDirectChildrenOnly));
    if (!elider) {
        elider = new ButtonElider(button);
        // Otherwise the button would claim the width of its full text and the layout would not
        // narrow it.
        button->setSizePolicy(QSizePolicy::Ignored, button->sizePolicy().verticalPolicy());
    }
    elider->setText(text, tip);
}

} // namespace ravlo
