#pragma once

#include "data/local/credential_store.h"
#include "data/local/secure_store.h"
#include "data/remote/eta_api_client.h"
#include "data/remote/rate_limiter.h"
#include "domain/repositories/connection_repository.h"
#include "domain/repositories/notification_repository.h"
#include "domain/repositories/settings_repository.h"
#include "presentation/app/services/settings_controllers.h"

#include <memory>
#include <optional>

namespace ravlo {

struct RootEntries;

// Makes a client for trying a connection before it is saved: its tokens stay in a key store of its
// own in memory, and it has its own limiters.
using ConnectionClientFactory = std::function<std::unique_ptr<EtaApiClient>(ConnectionConfig)>;
struct SettingsEntries;

// The language, the stores, the settings and connection repositories and what follows from the
// saved connection.
struct DataEntries
{
    DataEntries(RootEntries &root, SettingsEntries &settings);

    Entry<AppLanguage> appLanguageProvider;
    Entry<std::shared_ptr<SecureStore>> secureStoreProvider;
    Entry<std::shared_ptr<CredentialStore>> credentialStoreProvider;
    Entry<std::shared_ptr<SettingsRepository>> settingsRepositoryProvider;
    Entry<std::shared_ptr<ConnectionRepository>> connectionRepositoryProvider;
    StateEntry<ConnectionController> connectionProvider;
    // The connection's environment's storage key; "none" without a connection value.
    Entry<QString> environmentKeyProvider;
    Entry<bool> erpConnectedProvider;
    Entry<std::optional<QString>> ownRinProvider;
    Entry<std::shared_ptr<RateLimiterRegistry>> rateLimitersProvider;
    // None without a saved connection with complete credentials. A language change only changes its
    // Accept-Language; a rebuild closes the old client, which lives on while requests still use it.
    Entry<std::shared_ptr<EtaApiClient>> etaApiClientProvider;
    Entry<ConnectionClientFactory> connectionClientFactoryProvider;
    Entry<std::shared_ptr<NotificationRepository>> notificationRepositoryProvider;
};

} // namespace ravlo
