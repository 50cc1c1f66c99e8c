/*
 * Turns the fields set in an AppOverrides into a list of overrides and builds the container from
 * that list. A field left null or empty adds nothing, so its entry keeps its own definition. The
 * entry structs are members and so exist before the constructor body runs, which lets the body
 * name their providers; the container is made last, once the list is complete.
 */
#include "presentation/app/services/app_services.h"

namespace ravlo {

AppServices::AppServices(const AppOverrides &o)
{
    std::vector<Override> overrides;
    if (o.database)
        overrides.push_back(root.appDatabaseProvider.overrideWith(o.database));
    if (o.codeTables)
        overrides.push_back(root.codeTablesProvider.overrideWith(o.codeTables));
    if (o.logBuffer)
        overrides.push_back(root.logBufferProvider.overrideWith(o.logBuffer));
    if (o.pinPrompt)
        overrides.push_back(root.pinPromptProvider.overrideWith(*o.pinPrompt));
    if (o.startLanguage)
        overrides.push_back(root.initialLanguageProvider.overrideWith(*o.startLanguage));
    if (o.restore)
        overrides.push_back(root.restoreBackupProvider.overrideWith(*o.restore));
    if (o.secureStore)
        overrides.push_back(data.secureStoreProvider.overrideWith(o.secureStore));
    if (o.clock)
        overrides.push_back(root.clockProvider.overrideWith(o.clock));
    // The test is on the optional and not on its content: an empty list still replaces the entry,
    // while nullopt keeps the default.
    if (o.knownPkcs11Libraries)
        overrides.push_back(root.knownPkcs11LibrariesProvider.overrideWith(*o.knownPkcs11Libraries));
    if (o.timeSource)
        overrides.push_back(root.timeSourceProvider.overrideWith(o.timeSource));
    if (o.tokenService)
        overrides.push_back(signing.tokenServiceProvider.overrideWith(o.tokenService));
    if (o.linkOpener)
        overrides.push_back(shell.linkOpenerProvider.overrideWith(*o.linkOpener));
    // m_container is still null at this point, so the function may name entries of these services
    // but must not call container().
    if (o.entries) {
        const std::vector<Override> more = o.entries(*this);
        overrides.insert(overrides.end(), more.begin(), more.end());
    }
    m_container = std::make_unique<Container>(std::move(overrides));
}

AppServices::~AppServices() = default;

} // namespace ravlo
