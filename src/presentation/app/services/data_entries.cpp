/*
 * Derives the language, the stores, the repositories and the API client from the database, the key
 * store and the saved settings. The main path runs from the key store through the credential store
 * and the connection repository to the connection controller; the environment key, the connected
 * flag, the own RIN and the client all follow from the controller's state. The client in turn
 * feeds the notification repository. Repositories that take objects by reference are wrapped so
 * that they also hold them.
 */
#include "presentation/app/services/data_entries.h"

#include "data/local/in_memory_secure_store.h"
#include "data/local/keyring_secure_store.h"
#include "data/repositories/connection_repository_impl.h"
#include "data/repositories/notification_repository_impl.h"
#include "data/repositories/settings_repository_impl.h"
#include "presentation/app/services/entry_support.h"
#include "presentation/app/services/root_entries.h"
#include "presentation/app/services/settings_entries.h"

namespace ravlo {

namespace {

// A repository over objects held elsewhere keeps them alive as long as it lives, so an operation
// still running on it after its entry was rebuilt finds them in place.
template<typename Impl, typename... Held>
std::shared_ptr<Impl> keeping(Impl *repository, Held... held)
{
    // The held copies sit in the deleter, which a shared_ptr destroys only after calling it. The
    // repository is therefore deleted while the objects it refers to still exist.
    return std::shared_ptr<Impl>(repository, [held...](Impl *p) { delete p; });
}

} // namespace

DataEntries::DataEntries(RootEntries &root, SettingsEntries &settings)
    : appLanguageProvider(QStringLiteral("appLanguageProvider"),
                          [&root, &settings](BuildScope<AppLanguage> &s) {
                              // Only the language is selected, so a change to another setting does
                              // not rebuild this entry and what depends on it.
                              const auto language = s.watch(settings.appSettingsProvider,
                                                            [](const AsyncValue<AppSettings> &v) {
                                                                return v.value ? std::optional(v.value->language)
                                                                               : std::nullopt;
                                                            });
                              // The start language is used, and watched, only while the settings
                              // have no value, for instance during the first load.
                              return language ? *language : s.watch(root.initialLanguageProvider);
                          }),
      secureStoreProvider(QStringLiteral("secureStoreProvider"),
                          [](auto &) -> std::shared_ptr<SecureStore> { return std::make_shared<KeyringSecureStore>(); }),
      credentialStoreProvider(QStringLiteral("credentialStoreProvider"),
                              [this](auto &s) { return std::make_shared<CredentialStore>(s.watch(secureStoreProvider)); }),
      settingsRepositoryProvider(QStringLiteral("settingsRepositoryProvider"),
                                 [&root](auto &s) -> std::shared_ptr<SettingsRepository> {
                                     auto db = s.watch(root.appDatabaseProvider);
                                     return keeping(new SettingsRepositoryImpl(*db), db);
                                 }),
      connectionRepositoryProvider(QStringLiteral("connectionRepositoryProvider"),
                                   [this, &root](auto &s) -> std::shared_ptr<ConnectionRepository> {
                                       auto credentials = s.watch(credentialStoreProvider);
                                       auto db = s.watch(root.appDatabaseProvider);
                                       // Both objects go in by reference, so both are held; with
                                       // only the database held, a rebuilt credential store could
                                       // vanish under a running operation.
                                       return keeping(new ConnectionRepositoryImpl(*db, *credentials), db, credentials);
                                   }),
      connectionProvider(QStringLiteral("connectionProvider"),
                         [this](auto &s) { return std::make_shared<ConnectionController>(s.watch(connectionRepositoryProvider)); }),
      environmentKeyProvider(QStringLiteral("environmentKeyProvider"),
                             [this](auto &s) {
                                 const auto connection = s.watch(connectionProvider).value;
                                 // There are two levels to test: the outer optional is empty while
                                 // no value is loaded, the inner one when no connection is saved.
                                 // Both cases give "none", so the key alone does not tell them
                                 // apart.
                                 return connection && *connection ? (*connection)->environment.storageKey()
                                                                  : QStringLiteral("none");
                             }),
      erpConnectedProvider(QStringLiteral("erpConnectedProvider"),
                           [this](auto &s) {
                               const auto connection = s.watch(connectionProvider).value;
                               // False in three cases: nothing loaded, no connection saved, or a
                               // saved one whose credentials are incomplete.
                               return connection && *connection && (*connection)->credentials.isComplete();
                           }),
      ownRinProvider(QStringLiteral("ownRinProvider"), [this, &settings](auto &s) -> std::optional<QString> {
          const auto connection = s.watch(connectionProvider).value;
          // A taxpayer the connection acts for takes precedence over the issuer profile. An empty
          // text counts as absent: with onBehalfOf "" and a profile RIN of "123456789" the result
          // is "123456789".
          if (connection && *connection && (*connection)->onBehalfOf && !(*connection)->onBehalfOf->isEmpty())
              return (*connection)->onBehalfOf;
          // Reached only when the connection names nobody, so the profile is not watched while
          // onBehalfOf decides the result.
          const auto profile = s.watch(settings.issuerProfileProvider).value;
          if (profile && !profile->rin.isEmpty())
              return profile->rin;
          return std::nullopt;
      }),
      // The limits and back-offs run on the application's time source, so that a test's clock drives them.
      rateLimitersProvider(QStringLiteral("rateLimitersProvider"),
                           [&root](auto &s) { return std::make_shared<RateLimiterRegistry>(s.watch(root.timeSourceProvider)); }),
      etaApiClientProvider(QStringLiteral("etaApiClientProvider"),
                           [this](BuildScope<std::shared_ptr<EtaApiClient>> &s) -> std::shared_ptr<EtaApiClient> {
                               // The value only: a reload that keeps it keeps the client.
                               const auto connection = s.watch(connectionProvider, [](const auto &state) {
                                   // Flattens the two optionals: a state without a value and a
                                   // state without a connection both become nullopt, and neither
                                   // gets a client.
                                   return state.value ? *state.value : std::nullopt;
                               });
                               if (!connection || !connection->credentials.isComplete())
                                   return nullptr;
                               auto credentials = s.watch(credentialStoreProvider);
                               EtaApiClient::Options options;
                               options.limiters = s.watch(rateLimitersProvider);
                               // The language is read and not watched: a watch would rebuild the
                               // client at each language change, closing the old one. The listener
                               // below passes later changes on to the same client.
                               std::shared_ptr<EtaApiClient> client = EtaApiClient::create(
                                   *connection, languageCode(s.read(appLanguageProvider)), *credentials, options);
                               // The callbacks hold the client weakly, so they do not prolong its
                               // life; once its last holder has dropped it, lock() gives null and
                               // they do nothing.
                               std::weak_ptr<EtaApiClient> weak = client;
                               s.listen(appLanguageProvider, std::function<void(const AppLanguage &)>([weak](const AppLanguage &l) {
                                   if (auto c = weak.lock())
                                       c->setAcceptLanguage(languageCode(l));
                               }));
                               // Runs when the entry is rebuilt or released. Closing is explicit
                               // because another holder, such as a repository still at work, may
                               // keep the object alive past this point.
                               s.onDispose([weak] {
                                   if (auto c = weak.lock())
                                       c->close();
                               });
                               return client;
                           }),
      connectionClientFactoryProvider(QStringLiteral("connectionClientFactoryProvider"), [this](auto &s) {
          auto &container = s.container();
          // The build scope is gone by the time the factory is called, so it captures the
          // container and reads the language then: each client starts with the language of that
          // moment. The factory must not be called after the container or these entries are
          // destroyed.
          return ConnectionClientFactory([this, &container](ConnectionConfig config) {
              return EtaApiClient::create(std::move(config), languageCode(container.read(appLanguageProvider)),
                                          CredentialStore(std::make_shared<InMemorySecureStore>()));
          });
      }),
      notificationRepositoryProvider(QStringLiteral("notificationRepositoryProvider"),
                                     [this, &root](auto &s) -> std::shared_ptr<NotificationRepository> {
                                         auto db = s.watch(root.appDatabaseProvider);
                                         // Only the database is passed by reference and needs
                                         // holding by the deleter. The client is handed over as a
                                         // shared pointer, which is null without a usable
                                         // connection; a new client or environment key builds a
                                         // new repository.
                                         return keeping(new NotificationRepositoryImpl(*db, s.watch(etaApiClientProvider),
                                                                                       s.watch(environmentKeyProvider)),
                                                        db);
                                     })
{
}

} // namespace ravlo
