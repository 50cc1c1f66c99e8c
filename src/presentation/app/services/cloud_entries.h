#pragma once

#include "data/sync/cloud_sync_controller.h"
#include "presentation/app/container/kinds.h"

#include <memory>

namespace ravlo {

struct RootEntries;

// Cloud sync of this installation. No installation has a cloud account yet, so sync stays off:
// its state is disabled and a refresh does nothing.
struct CloudEntries
{
    explicit CloudEntries(RootEntries &root);

    Entry<std::shared_ptr<CloudSyncController>> cloudSyncProvider;
};

} // namespace ravlo
