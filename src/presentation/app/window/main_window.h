#pragma once

#include "presentation/app/container/node.h"
#include "presentation/app/window/restore_screen.h"
#include "presentation/app/window/section_host.h"
#include "presentation/widgets/themed_widget.h"

#include <QHash>
#include <QPointer>

#include <vector>

namespace ravlo {

class AdaptiveShell;
class AppHost;
class AppServices;
class MessageHost;
class StartupGate;

// Sets the interface language: formats, layout direction, then a language change to every widget.
void applyLanguage(AppLanguage language);

// The root view of one container generation: the routed frame behind the startup gate, in the
// language and theme mode of the settings.
class RavloApp final : public QWidget
{
    Q_OBJECT
public:
    RavloApp(AppServices &services, ScreenRegistry screens, QWidget *parent = nullptr);
    AdaptiveShell *shell() const { return m_shell; }
    StartupGate *gate() const { return m_gate; }

Q_SIGNALS:
    void lookChanged(AppLanguage language, AppThemeMode mode);

public:
    AppLanguage language() const { return m_language; }
    AppThemeMode themeMode() const { return m_mode; }

private:
    AdaptiveShell *m_shell;
    StartupGate *m_gate;
    AppLanguage m_language = AppLanguage::ar;
    AppThemeMode m_mode = AppThemeMode::system;
    std::vector<Subscription> m_subscriptions;
};

// The one window of the run: the current generation's RavloApp, or the restore screen while a
// restore record exists or there is no session. It owns the message bar and applies the theme
// (the touch variant below 600 px).
class MainWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(AppHost &host, ScreenRegistry screens = screenRegistry(),
                        QWidget *parent = nullptr);

    RavloApp *app() const { return m_app; }
    RestoreScreen *restoreScreen() const { return m_restore; }
    MessageHost *messages() const { return m_messages; }
    // Test seam: the theme change without its 200 ms cross-fade.
    void setAnimateThemes(bool animate) { m_animate = animate; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void showCurrent();
    void applyLook(AppLanguage language, AppThemeMode mode);

    AppHost &m_host;
    ScreenRegistry m_screens;
    QPointer<RavloApp> m_app;
    QPointer<RestoreScreen> m_restore;
    MessageHost *m_messages;
    int m_generation = -1;
    AppLanguage m_language = AppLanguage::ar;
    AppThemeMode m_mode = AppThemeMode::system;
    std::optional<bool> m_appliedDark;
    bool m_animate = true;
};

} // namespace ravlo
