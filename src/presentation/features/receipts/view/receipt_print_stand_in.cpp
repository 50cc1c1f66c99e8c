#include "presentation/features/receipts/view/receipt_print_stand_in.h"

#include "l10n/tx.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/themed_widget.h"

namespace ravlo {

// Stands in until the receipt's print page is part of the application.
void showReceiptPrint(QWidget *context, AppServices &, const QString &)
{
    static constexpr Tx notYet{u"Not available yet", u"غير متاح بعد"};
    showMessage(context, notYet.text(activeL10n()));
}

} // namespace ravlo
