#include "presentation/widgets/disabled_focus.h"

#include <QEvent>
#include <QWidget>

namespace ravlo {

namespace {

// Gives the focus back to its control when that is enabled again, unless the window has a focus
// of its own by then; then it goes.
class FocusReturn final : public QObject
{
public:
    static inline const QString name = QStringLiteral("ravloFocusReturn");

    explicit FocusReturn(QWidget *control) : QObject(control)
    {
        setObjectName(name);
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *control = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::EnabledChange && control->isEnabled()) {
            // The window may have put it on a container of the control meanwhile: that is no
            // field either.
            const QWidget *focus = control->window()->focusWidget();
            if ((!focus || focus->isAncestorOf(control)) && control->isVisible())
                control->setFocus(Qt::OtherFocusReason);
            control->removeEventFilter(this);
            setParent(nullptr);
            deleteLater();
        }
        return false;
    }
};

} // namespace

bool dropFocusOfDisabledControl(QWidget *window)
{
    QWidget *focus = window ? window->focusWidget() : nullptr;
    if (!focus || focus->isEnabled())
        return false;
    focus->clearFocus();
    if (!focus->findChild<QObject *>(FocusReturn::name, Qt::FindDirectChildrenOnly))
        new FocusReturn(focus);
    return true;
}

} // namespace ravlo
