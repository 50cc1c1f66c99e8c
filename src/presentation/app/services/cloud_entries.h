#pragma once

#include "data/sync/cloud_sync_controller.h"
#include "presentation/app/container/kinds.h"

#include <memory>

namespace ravlo {

struct RootEntries;
struct DataEntries;
struct SettingsEntries;

// Cloud sync of this installation: on while the key store holds the installation's cloud account,
// off (a disabled state, a refresh doing nothing, claims granted at once) otherwise.
struct CloudEntries
{
    CloudEntries(RootEntries &root, DataEntries &data, SettingsEntries &settings);

    // The account kept in the key store, read anew at every call.
    Entry<std::shared_ptr<CloudAccount>> cloudAccountProvider;
    // Its state as last read: sync is on when it is `enabled`.
    Entry<AsyncValue<CloudAccountState>> cloudAccountStateProvider;
    // Built anew when the database or the key store changes. A pass that pulls the shared
    // settings makes the application settings load again.
    Entry<std::shared_ptr<CloudSyncController>> cloudSyncProvider;
};

} // namespace ravlo
