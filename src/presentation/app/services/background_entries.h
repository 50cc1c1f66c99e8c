#pragma once

#include "presentation/app/container/kinds.h"

#include <QTimer>

#include <memory>

namespace ravlo {

struct DataEntries;
struct SettingsEntries;

// The background work that the frame keeps alive by watching it.
struct BackgroundEntries
{
    BackgroundEntries(DataEntries &data, SettingsEntries &settings);

    // Syncs the notifications at once and then every poll period (the settings' minutes, 5 while
    // they are not loaded, kept within 1 to 120); none without an API client.
    Entry<std::shared_ptr<QTimer>> notificationPollerProvider;
};

} // namespace ravlo
