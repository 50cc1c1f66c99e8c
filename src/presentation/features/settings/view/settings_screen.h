#pragma once

#include "presentation/app/container/node.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/settings/settings_section.h"
#include "presentation/features/settings/view/section_header.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace ravlo {

class CloudSyncController;
class MasterDetail;
class Router;
class ScreenCommands;
class SectionHeader;
class SettingsNav;

// Registers the settings screen with the frame. Start-up calls it once.
void registerSettingsScreens(ScreenRegistry &registry);

// The page of a section, made when the section is chosen.
QWidget *makeSectionPage(SettingsSection section, AppServices &services);

// The settings section: the list of sections beside (or, below 600 px, instead of) the chosen
// section's header and page. The route's "section" names the chosen one.
class SettingsScreen final : public ScreenPage
{
    Q_OBJECT
public:
    SettingsScreen(AppServices &services, const Page &page, QWidget *parent = nullptr);
    ~SettingsScreen() override;
    void setArgs(const Page &page) override;

    std::optional<SettingsSection> chosen() const { return m_chosen; }
    SettingsNav *nav() const { return m_nav; }
    MasterDetail *masterDetail() const { return m_masterDetail; }
    SectionHeader *header() const { return m_header; }
    QWidget *sectionPage() const { return m_page; }
    bool hasRefresh() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void update();
    void buildHeader();
    void followSync(std::shared_ptr<CloudSyncController> controller);
    void backToList();

    AppServices &m_services;
    Page m_args;
    std::shared_ptr<Router> m_router;
    std::optional<SettingsSection> m_chosen;
    bool m_compact = false;
    bool m_syncOn = false;
    SettingsNav *m_nav;
    MasterDetail *m_masterDetail;
    QPointer<QWidget> m_detail;
    QVBoxLayout *m_detailLayout = nullptr;
    QPointer<SectionHeader> m_header;
    QPointer<QWidget> m_page;
    ScreenCommands *m_commands;
    std::shared_ptr<CloudSyncController> m_sync;
    QMetaObject::Connection m_syncConnection;
    std::vector<Subscription> m_subscriptions;
};

} // namespace ravlo
