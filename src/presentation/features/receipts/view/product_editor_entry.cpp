#include "presentation/features/receipts/view/product_editor_entry.h"

#include "l10n/tx.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/themed_widget.h"

namespace ravlo {

// Stands in until the catalogue's product editor is part of the application.
void showProductEditor(QWidget *context, AppServices &, const Product &)
{
    static constexpr Tx notYet{u"Not available yet", u"غير متاح بعد"};
    showMessage(context, notYet.text(activeL10n()));
}

} // namespace ravlo
