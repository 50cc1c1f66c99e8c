#include "presentation/features/csv_import/view/code_flows.h"

#include "domain/transfer/code_transfer.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/product_flows.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/themed_widget.h"

namespace ravlo {

namespace {

constexpr Tx nothingToExport{u"Nothing to export", u"لا يوجد ما يمكن تصديره"};

} // namespace

QCoro::Task<> exportCodesCsv(QPointer<QWidget> view, AppServices &services)
{
    std::exception_ptr failure;
    try {
        const CodeTransfer transfer(productTransferInputs(services), *services.container().read(services.root.clockProvider));
        auto reading = transfer.exportAll(csvHeadersOf(view.data()));
        const std::optional<CodeExportFile> file = co_await reading;
        if (!view)
            co_return;
        if (!file) {
            showMessage(view, nothingToExport.text(activeL10n()));
            co_return;
        }
        auto saving = saveCsv(view, file->text, file->baseName);
        co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && view)
        showFailureSnackBar(view, failure);
}

} // namespace ravlo
