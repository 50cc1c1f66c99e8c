#pragma once

#include "presentation/app/window/section_host.h"

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ravlo {

class BrandLine;
class BrandPanel;
class ConnectionPanel;
class ScreenCommands;

// Registers the setup screen with the frame. Start-up calls it once.
void registerSetupScreens(ScreenRegistry &registry);

// The first screen of a new installation: the brand beside (from 1000 px of its own width) or
// above the entry of the connection and the way to restore a backup instead.
class SetupScreen final : public ScreenPage
{
    Q_OBJECT
public:
    static constexpr int wideFrom = 1000;
    // The brand panel's width for the screen's: 0.39 of it, clamped to 420..560.
    static int panelWidthFor(int width);

    SetupScreen(AppServices &services, const Page &page, QWidget *parent = nullptr);
    void setArgs(const Page &page) override;

    bool wide() const { return m_wide; }
    BrandPanel *brandPanel() const { return m_panel; }
    BrandLine *brandLine() const { return m_line; }
    ConnectionPanel *connectionPanel() const { return m_connection; }
    QPushButton *restoreButton() const { return m_restoreButton; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void arrange();
    void retranslate();

    AppServices &m_services;
    bool m_wide = false;
    bool m_arranged = false;
    QWidget *m_formColumn;
    ConnectionPanel *m_connection;
    QPushButton *m_restoreButton;
    QWidget *m_wideView;
    BrandPanel *m_panel;
    QScrollArea *m_formArea;
    QHBoxLayout *m_wideSlot;
    QScrollArea *m_narrowView;
    BrandLine *m_line;
    QVBoxLayout *m_narrowSlot;
    ScreenCommands *m_commands;
};

} // namespace ravlo
