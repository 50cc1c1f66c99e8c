#pragma once

#include "presentation/app/commands/screen_command_registry.h"

#include <QObject>
#include <QString>

#include <memory>

namespace ravlo {

class Router;

// A page's command set, registered exactly while the page is active and dropped when this object
// goes.
class ScreenCommands final : public QObject
{
    Q_OBJECT
public:
    ScreenCommands(std::shared_ptr<ScreenCommandRegistry> registry, ScreenCommandSet commands,
                   QObject *parent = nullptr);
    ~ScreenCommands() override;

    // Active while the router shows the page of that key.
    void followPage(const Router &router, QString pageKey);
    void setActive(bool active);
    // A rebuild with new commands: registered again, as the most recent one, when active.
    void setCommands(ScreenCommandSet commands);
    bool isActive() const { return m_active; }

private:
    void synchronise();

    std::shared_ptr<ScreenCommandRegistry> m_registry;
    ScreenCommandSet m_commands;
    bool m_active = false;
};

} // namespace ravlo
