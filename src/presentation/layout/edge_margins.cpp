#include "presentation/layout/edge_margins.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMargins>
#include <QWidget>

namespace ravlo {

namespace {

const char *const edgeMargins = "ravloEdgeMargins";

void lay(QLayout *layout)
{
    const QMargins m = layout->property(edgeMargins).value<QMargins>();
    const QWidget *widget = layout->parentWidget();
    const bool rtl = (widget ? widget->layoutDirection() : QApplication::layoutDirection()) == Qt::RightToLeft;
    // QMargins holds start and end in its left and right.
    layout->setContentsMargins(rtl ? m.right() : m.left(), m.top(), rtl ? m.left() : m.right(), m.bottom());
}

void layTree(QLayout *layout)
{
    if (layout->property(edgeMargins).isValid())
        lay(layout);
    for (QLayout *inner : layout->findChildren<QLayout *>()) {
        if (inner->property(edgeMargins).isValid())
            lay(inner);
    }
}

// A widget's layouts take their edges again when its direction changes, and when it is first
// polished (a nested layout made before it had a widget took the application's direction).
class EdgeWatch final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto type = event->type();
        if ((type == QEvent::LayoutDirectionChange || type == QEvent::Polish) && watched->isWidgetType()) {
            if (QLayout *layout = static_cast<QWidget *>(watched)->layout())
                layTree(layout);
        }
        return false;
    }
};

} // namespace

void setEdgeMargins(QLayout *layout, int start, int top, int end, int bottom)
{
    static QObject *watch = [] {
        auto *w = new EdgeWatch(qApp);
        qApp->installEventFilter(w);
        return w;
    }();
    Q_UNUSED(watch);
    layout->setProperty(edgeMargins, QVariant::fromValue(QMargins(start, top, end, bottom)));
    lay(layout);
}

} // namespace ravlo
