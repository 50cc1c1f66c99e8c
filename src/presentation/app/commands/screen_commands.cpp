/*
 * Ties a command set to an active flag; a changed flag or new commands lead to synchronise, which
 * registers or unregisters under this object's address.
 */
#include "presentation/app/commands/screen_commands.h"

#include "presentation/app/router/router.h"

namespace ravlo {

ScreenCommands::ScreenCommands(std::shared_ptr<ScreenCommandRegistry> registry, ScreenCommandSet commands,
                               QObject *parent)
    : QObject(parent), m_registry(std::move(registry)), m_commands(std::move(commands))
{
}

ScreenCommands::~ScreenCommands()
{
    m_registry->unregister(this);
}

void ScreenCommands::followPage(const Router &router, QString pageKey)
{
    const auto update = [this, &router, pageKey] { setActive(router.activePage().key == pageKey); };
    connect(&router, &Router::activePageChanged, this, update);
    // The signal reports only later changes, so the page already shown is checked here.
    update();
}

void ScreenCommands::setActive(bool active)
{
    // A repeated true must not register again, which would move this set ahead of newer ones.
    if (active == m_active)
        return;
    m_active = active;
    synchronise();
}

void ScreenCommands::setCommands(ScreenCommandSet commands)
{
    m_commands = std::move(commands);
    synchronise();
}

void ScreenCommands::synchronise()
{
    if (m_active)
        m_registry->registerSet(this, m_commands);
    else
        m_registry->unregister(this);
}

} // namespace ravlo
