/*
 * Builds the entries behind the application frame: the command registry, the router and the link
 * opener. The router gets a guard that asks for the connection whenever it runs, and a listener
 * that refreshes the router when the connection changes, so a new connection takes effect without
 * replacing the router.
 */
#include "presentation/app/services/shell_entries.h"

#include "presentation/app/router/app_routes.h"
#include "presentation/app/services/data_entries.h"

#include <QDesktopServices>

namespace ravlo {

ShellEntries::ShellEntries(DataEntries &data)
    : screenCommandRegistryProvider(QStringLiteral("screenCommandRegistryProvider"),
                                    [](auto &) { return std::make_shared<ScreenCommandRegistry>(); }),
      routerProvider(QStringLiteral("routerProvider"), [&data](auto &s) {
          auto &container = s.container();
          // The guard reads the connection's state when it runs; it never rebuilds the router.
          auto router = std::make_shared<Router>(connectionGuard([&container, &data]() -> std::optional<bool> {
                                                     const auto state = container.read(data.connectionProvider);
                                                     // Three answers: nothing while the connection has no
                                                     // value yet, false once it is known that there is
                                                     // none, true when there is one.
                                                     if (!state.value)
                                                         return std::nullopt;
                                                     return state.value->has_value();
                                                 }),
                                                 AppRoutes::dashboard);
          // The listener holds the router weakly, so the subscription alone does not keep it
          // alive.
          std::weak_ptr<Router> weak = router;
          s.template listen<AsyncValue<std::optional<ConnectionConfig>>>(data.connectionProvider, [weak](const auto &) {
              if (auto r = weak.lock())
                  r->refresh();
          });
          return router;
      }),
      linkOpenerProvider(QStringLiteral("linkOpenerProvider"), [](auto &) {
          return LinkOpener([](QUrl address) -> QCoro::Task<bool> { co_return QDesktopServices::openUrl(address); });
      })
{
}

} // namespace ravlo
