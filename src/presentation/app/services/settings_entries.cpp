#include "presentation/app/services/settings_entries.h"

#include "presentation/app/services/data_entries.h"

namespace ravlo {

SettingsEntries::SettingsEntries(DataEntries &data)
    : appSettingsProvider(QStringLiteral("appSettingsProvider"),
                          [&data](auto &s) {
                              return std::make_shared<AppSettingsController>(s.watch(data.settingsRepositoryProvider));
                          }),
      issuerProfileProvider(QStringLiteral("issuerProfileProvider"),
                            [&data](auto &s) {
                                auto repository = s.watch(data.settingsRepositoryProvider);
                                const auto key = s.watch(data.environmentKeyProvider);
                                // Saving reads the repository and the key at that moment.
                                auto &container = s.container();
                                return std::make_shared<IssuerProfileController>(
                                    [repository, key] { return repository->loadIssuerProfile(key); },
                                    [&container, &data](IssuerProfile profile) -> QCoro::Task<> {
                                        auto repository = container.read(data.settingsRepositoryProvider);
                                        const auto key = container.read(data.environmentKeyProvider);
                                        co_await repository->saveIssuerProfile(key, std::move(profile));
                                    });
                            }),
      signingSettingsProvider(QStringLiteral("signingSettingsProvider"),
                              [&data](auto &s) {
                                  auto repository = s.watch(data.settingsRepositoryProvider);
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
          return StateEntry<EditorModeController>(QStringLiteral("editorModeProvider"), [&data, kind](auto &s) {
              return std::make_shared<EditorModeController>(s.watch(data.settingsRepositoryProvider), kind);
          });
      })
{
}

} // namespace ravlo
