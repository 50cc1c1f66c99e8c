#include "presentation/features/products/catalogue_entries.h"

#include "presentation/app/services/cloud_entries.h"

#include <QObject>

namespace ravlo {

CatalogueEntries::CatalogueEntries(CloudEntries &cloud)
    : catalogueSyncedProvider(QStringLiteral("catalogueSyncedProvider"),
                              [&cloud](BuildScope<bool> &s) {
                                  auto controller = s.watch(cloud.cloudSyncProvider);
                                  if (!controller)
                                      return false;
                                  auto publish = s.publisher();
                                  // The slot captures the plain pointer, so the connection does
                                  // not keep its own sender alive.
                                  CloudSyncController *held = controller.get();
                                  const auto connection = QObject::connect(held, &CloudSyncController::stateChanged,
                                                                           [publish, held] { publish(held->state().enabled); });
                                  // Without this the slot would go on publishing after the
                                  // provider's value has been disposed.
                                  s.onDispose([connection] { QObject::disconnect(connection); });
                                  // The signal tells of later changes, so the present state has to
                                  // be returned here.
                                  return held->state().enabled;
                              }),
      requestCodeDialogProvider(QStringLiteral("requestCodeDialogProvider"),
                                [](auto &) -> RequestCodeDialog {
                                    // Answers like a cancelled dialog, so callers can await it
                                    // without testing for an empty function.
                                    return [](QWidget *, RequestCodeArgs) -> QCoro::Task<std::optional<NewEgsCodeRequest>> {
                                        co_return std::nullopt;
                                    };
                                }),
      catalogueCsvActionsProvider(QStringLiteral("catalogueCsvActionsProvider"),
                                  [](auto &) { return CatalogueCsvActions{}; })
{
}

} // namespace ravlo
