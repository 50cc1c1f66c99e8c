/*
 * Drains a layout from the front, unparenting each widget before its deferred deletion, while the
 * layout items themselves go immediately.
 */
#include "presentation/layout/layout_items.h"

#include <QLayout>
#include <QWidget>

namespace ravlo {

void takeItemsLater(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace ravlo
