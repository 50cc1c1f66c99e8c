/*
 * Creates the controllers for the settings on top of the watched settings repository. Most
 * controllers receive load and save functions that hold the repository by shared pointer. The
 * issuer profile differs: its load is bound to the repository and key of the moment it was built,
 * while its save asks the container for the repository each time, after checking that the
 * container still exists.
 */
#include "presentation/app/services/settings_entries.h"

#include "presentation/app/services/data_entries.h"

#include "core/errors/failure.h"

#include <QPointer>

namespace ravlo {

namespace {

// As a coroutine it does not throw at the call: the exception is kept in the task and reaches
// whoever awaits it, just like a failed write.
QCoro::Task<> outlivedContainer()
{
    throw UnexpectedFailure(QStringLiteral("The issuer profile outlived its container"));
    // Never reached, but it is what makes this function a coroutine.
    co_return;
}

// Holds the repository, by value, until the save is done.
template<typename Repository, typename Key>
QCoro::Task<> saveProfile(std::shared_ptr<Repository> repository, Key key, IssuerProfile profile)
{
    auto saving = repository->saveIssuerProfile(key, std::move(profile));
    co_await saving;
}

} // namespace

SettingsEntries::SettingsEntries(DataEntries &data)
    : appSettingsProvider(QStringLiteral("appSettingsProvider"),
                          [&data](auto &s) {
                              return std::make_shared<AppSettingsController>(s.watch(data.settingsRepositoryProvider));
                          }),
      issuerProfileProvider(QStringLiteral("issuerProfileProvider"),
                            [&data](auto &s) {
                                auto repository = s.watch(data.settingsRepositoryProvider);
                                // Watched, so a new environment key leads to a new controller with
                                // its own profile.
                                const auto key = s.watch(data.environmentKeyProvider);
                                // Saving reads the repository at that moment; a controller kept past
                                // its container finds no container to read.
                                QPointer<QObject> alive(s.container().context());
                                // A raw pointer that may dangle later; it may be used only after
                                // `alive` has been tested.
                                Container *container = &s.container();
                                return std::make_shared<IssuerProfileController>(
                                    key, [repository, key] { return repository->loadIssuerProfile(key); },
                                    [alive, container, &data](QString environmentKey, IssuerProfile profile) {
                                        // IssuerProfileController::saveTo awaits the returned task
                                        // before it publishes, so this failure leaves its state
                                        // unchanged.
                                        if (!alive)
                                            return outlivedContainer();
                                        // Uses the key given by the caller, not the captured one,
                                        // because saveTo may write for another environment than
                                        // the controller's own.
                                        return saveProfile(container->read(data.settingsRepositoryProvider),
                                                           std::move(environmentKey), std::move(profile));
                                    });
                            }),
      signingSettingsProvider(QStringLiteral("signingSettingsProvider"),
                              [&data](auto &s) {
                                  auto repository = s.watch(data.settingsRepositoryProvider);
                                  // Both functions copy the shared pointer, so the repository
                                  // lives as long as the controller or a running copy of either
                                  // function.
                                  return std::make_shared<SigningSettingsController>(
                                      [repository] { return repository->loadSigningSettings(); },
                                      [repository](SigningSettings v) { return repository->saveSigningSettings(std::move(v)); });
                              }),
      signingMethodProvider(QStringLiteral("signingMethodProvider"),
                            [&data](auto &s) {
                                auto repository = s.watch(data.settingsRepositoryProvider);
                                return std::make_shared<SigningMethodController>(
                                    [repository] { return repository->loadSigningMethod(); },
                                    [repository](SigningMethod v) { return repository->saveSigningMethod(v); });
                            }),
      editorModeProvider([&data](const EditorKind &kind) {
          // One entry for each editor kind, so the invoice and receipt layouts load and change
          // independently. The kind is copied into the builder because the reference ends with
          // this call.
          return StateEntry<EditorModeController>(QStringLiteral("editorModeProvider"), [&data, kind](auto &s) {
              return std::make_shared<EditorModeController>(s.watch(data.settingsRepositoryProvider), kind);
          });
      })
{
}

} // namespace ravlo
