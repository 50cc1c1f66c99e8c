/*
 * Looks up a flag by walking from a widget through its parents to the nearest holder, so a nested
 * field can read it without being handed a pointer. With no holder, optional fields count as shown
 * and the aside as hidden.
 */
#include "presentation/widgets/form_detail.h"

#include <QVBoxLayout>

namespace ravlo {

namespace {

template<typename T>
T *nearest(const QWidget *widget)
{
    // The walk starts at the widget itself; the const is cast away so that callers get an object
    // they can change.
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *found = qobject_cast<T *>(w))
            return found;
    }
    return nullptr;
}

} // namespace

FormDetail::FormDetail(QWidget *child, bool optionalShown, QWidget *parent) : QWidget(parent), m_shown(optionalShown)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

void FormDetail::setOptionalShown(bool shown)
{
    if (shown == m_shown)
        return;
    // Stored before the signal, so a slot that reads shown() gets the new value.
    m_shown = shown;
    Q_EMIT optionalShownChanged(shown);
}

FormDetail *FormDetail::of(const QWidget *widget) { return nearest<FormDetail>(widget); }

bool FormDetail::optionalShown(const QWidget *widget)
{
    const FormDetail *detail = of(widget);
    return !detail || detail->shown();
}

void StageLayoutScope::setAsideShown(bool shown)
{
    if (shown == m_asideShown)
        return;
    m_asideShown = shown;
    Q_EMIT asideShownChanged(shown);
}

StageLayoutScope *StageLayoutScope::of(const QWidget *widget) { return nearest<StageLayoutScope>(widget); }

bool StageLayoutScope::asideShownOf(const QWidget *widget)
{
    const StageLayoutScope *scope = of(widget);
    return scope && scope->asideShown();
}

} // namespace ravlo
