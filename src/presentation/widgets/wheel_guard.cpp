#include "presentation/widgets/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace ravlo {

namespace {

bool turnsOnTheWheel(const QWidget *widget)
{
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

// Seen by the application before any widget: a field without the focus leaves the wheel to its
// parents (ignored but handled, the application hands it on to the parent, up to the scroll area).
class WheelGuard final : public QObject
{
public:
    using QObject::QObject;

    static void unfocusable(QWidget *widget)
    {
        // Qt gives a wheel-focus widget the focus before any filter sees the wheel.
        if (turnsOnTheWheel(widget) && widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Polish) {
            unfocusable(widget);
        } else if (event->type() == QEvent::Wheel && turnsOnTheWheel(widget) && !widget->hasFocus()) {
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

void guardFieldWheels()
{
    static QObject *guard = [] {
        auto *g = new WheelGuard(qApp);
        qApp->installEventFilter(g);
        // Those polished before.
        for (QWidget *widget : QApplication::allWidgets())
            WheelGuard::unfocusable(widget);
        return g;
    }();
    Q_UNUSED(guard);
}

} // namespace ravlo
