#include "presentation/layout/gutter_scroll_area.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>

namespace ravlo {

GutterScrollArea::GutterScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void GutterScrollArea::setContent(QWidget *content)
{
    if (QWidget *old = widget())
        old->removeEventFilter(this);
    setWidget(content);
    if (content)
        content->installEventFilter(this);
    fit();
}

int GutterScrollArea::contentWidth() const
{
    // The viewport as wide as it is without a bar, less the bar: the same with the bar or without.
    const int bar = verticalScrollBar()->sizeHint().width();
    return std::max(0, maximumViewportSize().width() - bar);
}

void GutterScrollArea::fit()
{
    m_fitQueued = false;
    QWidget *content = widget();
    if (!content)
        return;
    // Never narrower than what the content's layout needs; beyond the area it is cut off.
    const int least = std::max(content->minimumWidth(), content->minimumSizeHint().width());
    const int width = std::min(std::max(contentWidth(), least), content->maximumWidth());
    int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    if (height < 0)
        height = content->sizeHint().height();
    height = std::max({height, content->minimumHeight(), maximumViewportSize().height()});
    height = std::min(height, content->maximumHeight());
    if (content->size() != QSize(width, height))
        content->resize(width, height);
}

void GutterScrollArea::fitLater()
{
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QMetaObject::invokeMethod(this, &GutterScrollArea::fit, Qt::QueuedConnection);
}

bool GutterScrollArea::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        fitLater();
    return QScrollArea::viewportEvent(event);
}

void GutterScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fit();
}

bool GutterScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout asks for another size when what it holds changed: answered a turn
    // later, once its layout has settled, never from inside a resize.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        fitLater();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace ravlo
