#pragma once

#include "presentation/app/commands/screen_command_registry.h"
#include "presentation/app/container/kinds.h"
#include "presentation/app/router/router.h"

#include <memory>

namespace ravlo {

struct DataEntries;

// The router and the screen-command registry, one of each per container.
struct ShellEntries
{
    explicit ShellEntries(DataEntries &data);

    Entry<std::shared_ptr<ScreenCommandRegistry>> screenCommandRegistryProvider;
    // Starts at "/dashboard"; its guard runs again on every change of the connection entry.
    Entry<std::shared_ptr<Router>> routerProvider;
};

} // namespace ravlo
