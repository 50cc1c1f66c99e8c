#pragma once

#include "presentation/app/services/app_services.h"

namespace ravlo {

// The overrides that fill entries whose values are screens' own flows (the CSV actions, the code
// request dialog): the services know them only by their shape, the widgets provide them. Chains
// any entries the caller already overrides, which win.
AppOverrides withWidgetEntries(AppOverrides overrides);

} // namespace ravlo
