/*
 * Shows a translated notice in the given view, or nothing without one, and finishes: the fallback
 * for CSV actions with no handler.
 */
#include "presentation/features/invoices/invoice_csv_actions.h"

#include "l10n/tx.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/themed_widget.h"

#include <QPointer>

namespace ravlo {

QCoro::Task<> InvoiceCsvActions::notAvailable(QWidget *view, AppServices &)
{
    static constexpr Tx notYet{u"Not available yet", u"غير متاح بعد"};
    if (view)
        showMessage(view, notYet);
    co_return;
}

} // namespace ravlo
