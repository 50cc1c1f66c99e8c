#pragma once

#include "presentation/app/container/kinds.h"
#include "presentation/app/router/editor_args.h"
#include "presentation/features/invoice_editor/invoice_editor_controller.h"
#include "presentation/features/receipts/receipt_editor_controller.h"

namespace ravlo {

class AppServices;

// The state holders of the open editors: one per set of arguments, released (and its pending
// change written) once no view watches it.
struct EditorEntries
{
    explicit EditorEntries(AppServices &services);

    Family<StateEntry<InvoiceEditorController>, EditorArgs> invoiceEditorProvider;
    // Follows this device's POS profile except in a correction.
    Family<StateEntry<ReceiptEditorController>, ReceiptEditorArgs> receiptEditorProvider;
};

} // namespace ravlo
