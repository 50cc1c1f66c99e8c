#pragma once

#include "data/local/credential_store.h"
#include "data/local/secure_store.h"
#include "domain/repositories/connection_repository.h"
#include "domain/repositories/settings_repository.h"
#include "presentation/app/services/settings_controllers.h"

#include <memory>
#include <optional>

namespace ravlo {

struct RootEntries;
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
};

} // namespace ravlo
