/*
 * Sorts widths into three classes and swaps a child widget when its holder's width changes class.
 * The builder first runs on a resize event or an explicit rebuild(), not in the constructor.
 */
#include "presentation/layout/window_size.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace ravlo {

WindowSize::Class WindowSize::of(qreal width)
{
    if (width < 600)
        return compact;
    if (width <= 1024)
        return medium;
    return expanded;
}

WindowSize::Class WindowSize::of(const QWidget *widget)
{
    return of(widget ? widget->window()->width() : 0);
}

AdaptiveBuilder::AdaptiveBuilder(Builder builder, QWidget *parent) : QWidget(parent), m_builder(std::move(builder))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_class = WindowSize::of(width());
}

void AdaptiveBuilder::rebuild()
{
    delete m_child;
    m_child = m_builder(m_class);
    // Set even when the builder returns null, so an empty result is not retried on every resize.
    m_built = true;
    if (m_child)
        layout()->addWidget(m_child);
}

void AdaptiveBuilder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const auto next = WindowSize::of(event->size().width());
    // Without m_built, a first resize within the class the constructor took would build nothing.
    if (!m_built || next != m_class) {
        m_class = next;
        rebuild();
    }
}

} // namespace ravlo
