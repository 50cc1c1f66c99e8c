#pragma once

#include "presentation/app/commands/screen_command_registry.h"
#include "presentation/app/container/kinds.h"
#include "presentation/app/router/router.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace ravlo {

struct DataEntries;

// Opens a web address and answers whether it could.
using LinkOpener = std::function<QCoro::Task<bool>(QUrl)>;

// The router and the screen-command registry, one of each per container.
struct ShellEntries
{
    explicit ShellEntries(DataEntries &data);

    Entry<std::shared_ptr<ScreenCommandRegistry>> screenCommandRegistryProvider;
    // Starts at "/dashboard"; its guard runs again on every change of the connection entry.
    Entry<std::shared_ptr<Router>> routerProvider;
    // The operating system's handler for web addresses (the browser); replaceable.
    Entry<LinkOpener> linkOpenerProvider;
};

} // namespace ravlo
