/*
 * Maps the taxpayer's code requests to picker rows in one pass, and only from a settled value: one
 * held during a reload or beside an error is ignored.
 */
#include "presentation/features/invoice_editor/item_code_options.h"

namespace ravlo {

QList<CodeEntry> itemCodeOptions(const AsyncValue<QList<EgsCodeRequest>> &myCodes)
{
    QList<CodeEntry> options;
    if (!myCodes.value || myCodes.isLoading() || myCodes.hasError())
        return options;
    for (const EgsCodeRequest &request : *myCodes.value) {
        if (request.status != CodeRequestStatus::approved || request.active == false)
            continue;
        // A present but empty codeName still wins over the description.
        options.append(CodeEntry(request.itemCode, request.codeName.value_or(request.description.value_or(QString())),
                                 request.codeNameAr));
    }
    return options;
}

} // namespace ravlo
