/*
 * Tells the receipt PDF code at start-up to look for its fonts under fonts/pdf in the
 * application's assets folder.
 */
#include "presentation/features/receipts/view/receipt_screens.h"

#include "presentation/app/window/section_host.h"
#include "presentation/features/receipts/receipt_pdf.h"
#include "presentation/theme/fonts.h"

namespace ravlo {

void registerReceiptScreens(ScreenRegistry &)
{
    ReceiptPdfFonts::setFolder(AppFonts::assetsFolder() + QStringLiteral("/fonts/pdf"));
}

} // namespace ravlo
