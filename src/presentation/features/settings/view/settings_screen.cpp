/*
 * Builds the settings area: a list of sections next to a pane that holds the chosen section's
 * header and page. The route decides what is shown. A click in the list only asks the router for
 * another address, the new page arrives through setArgs(), and update() works out the chosen
 * section from it. Changes of the ERP connection and of the sync controller lead to update() too,
 * which compares with the stored values and rebuilds just the parts that differ. The header is
 * replaced on its own when the size class or the language changes, so the section's page and what
 * was typed there stay.
 */
#include "presentation/features/settings/view/settings_screen.h"

#include "core/logging/logger.h"
#include "data/sync/cloud_sync_controller.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/backup/view/backup_page.h"
#include "presentation/features/csv_import/view/transfer_page.h"
#include "presentation/features/item_codes/view/codes_page.h"
#include "presentation/features/products/view/products_page.h"
#include "presentation/features/settings/view/app_pages.h"
#include "presentation/features/settings/view/defaults_page.h"
#include "presentation/features/settings/view/issuer_profile_page.h"
#include "presentation/features/settings/view/pos_devices_page.h"
#include "presentation/features/settings/view/receivers_page.h"
#include "presentation/features/settings/view/section_header.h"
#include "presentation/features/settings/view/settings_nav.h"
#include "presentation/features/signing/view/signing_page.h"
#include "presentation/layout/master_detail.h"
#include "presentation/layout/window_size.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kName{u"Settings", u"الإعدادات"};
constexpr Tx kSelect{u"Select a section", u"اختر قسمًا"};

// An empty view made again in the new language.
class RetextedEmptyView final : public ThemedWidget
{
public:
    // Takes functions, not finished strings, so that retranslate() can ask for the texts again in
    // the language then active.
    RetextedEmptyView(IconSubject icon, std::function<QString()> title, std::function<std::optional<QString>()> message)
        : m_icon(icon), m_title(std::move(title)), m_message(std::move(message))
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        retranslate();
    }
    EmptyView *view() const { return m_view; }

protected:
    void retranslate() override
    {
        // On the first call, from the constructor, this deletes a null pointer, which does
        // nothing. Later calls destroy the shown view, and the layout drops it by itself. A
        // pointer taken from view() earlier is dangling afterwards.
        delete m_view;
        m_view = new EmptyView(m_icon, m_title(), m_message(), nullptr, this);
        m_layout->addWidget(m_view);
    }

private:
    IconSubject m_icon;
    std::function<QString()> m_title;
    std::function<std::optional<QString>()> m_message;
    QVBoxLayout *m_layout;
    EmptyView *m_view = nullptr;
};

} // namespace

// The page comes back without a parent, so the caller has to give it one or delete it. There is no
// default label, which lets the compiler warn when a value is added to the enum but has no case
// here.
QWidget *makeSectionPage(SettingsSection section, AppServices &services)
{
    switch (section) {
    case SettingsSection::language: return new LanguagePage(services);
    case SettingsSection::connection: return new ConnectionPage(services);
    case SettingsSection::signing: return new SigningPage(services);
    case SettingsSection::appearance: return new AppearancePage(services);
    case SettingsSection::backup: return new BackupPage(services);
    case SettingsSection::diagnostics: return new DiagnosticsPage(services);
    case SettingsSection::defaults: return new DefaultsPage(services);
    case SettingsSection::products: return new ProductsPage(services);
    case SettingsSection::issuer: return new IssuerProfilePage(services);
    case SettingsSection::transfer: return new TransferPage(services);
    case SettingsSection::receivers: return new ReceiversPage(services);
    case SettingsSection::codes: return new CodesPage(services);
    case SettingsSection::pos: return new PosDevicesPage(services);
    }
    // Reached just for a value outside the enum, and getting here is undefined behaviour; the
    // return after it merely satisfies the signature.
    Q_UNREACHABLE();
    return nullptr;
}

void registerSettingsScreens(ScreenRegistry &registry)
{
    registry.add(
        Screen::settings, [](const AppLocalizations &l10n) { return kName.text(l10n); },
        [](AppServices &services, const Page &page) -> ScreenPage * { return new SettingsScreen(services, page); });
}

SettingsScreen::SettingsScreen(AppServices &services, const Page &page, QWidget *parent)
    : ScreenPage(parent), m_services(services), m_args(page)
{
    setObjectName(QStringLiteral("settingsScreen"));
    // An explicit minimum replaces the one the layout would derive from its children, so the
    // screen can be made smaller than they ask for.
    setMinimumSize(1, 1);
    Container &c = services.container();
    m_router = c.read(services.shell.routerProvider);
    // The callback changes the route and nothing else. The list's marked entry and the detail pane
    // follow when update() runs for the new page.
    m_nav = new SettingsNav(services, [this](SettingsSection s) {
        m_router->go(AppRoutes::settingsSection(SettingsSections::name(s)));
    });
    auto *placeholder = new RetextedEmptyView(IconSubject::settings, [] { return kSelect.text(activeL10n()); },
                                              []() -> std::optional<QString> { return std::nullopt; });
    placeholder->setObjectName(QStringLiteral("selectSection"));
    m_masterDetail = new MasterDetail(m_nav, placeholder, {QStringLiteral("settings"), 264, 240, 360}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_masterDetail);

    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), {}, this);
    m_commands->followPage(*m_router, page.key);
    // Both callbacks capture this, so the handles are kept in a member and destroyed together with
    // the screen.
    m_subscriptions.push_back(c.listen<bool>(services.data.erpConnectedProvider, [this](const bool &) { update(); }));
    m_subscriptions.push_back(c.listen<std::shared_ptr<CloudSyncController>>(
        services.cloud.cloudSyncProvider, [this](const auto &controller) { followSync(controller); }));
    // Takes up the controller that exists now, besides the later ones reported by the listener.
    // followSync() ends in update(), which uses the list, the master-detail view and the commands,
    // so those must be created above.
    followSync(c.read(services.cloud.cloudSyncProvider));
    m_compact = WindowSize::of(this) == WindowSize::compact;
    update();
}

// The controller is shared and may outlive the screen. Qt would cut the connection by itself only
// in the QObject destructor, after this class's members are gone; a signal in between would run
// update() on destroyed members.
SettingsScreen::~SettingsScreen() { QObject::disconnect(m_syncConnection); }

void SettingsScreen::setArgs(const Page &page)
{
    m_args = page;
    update();
}

// Moves the screen from one sync controller to the next. A null controller is allowed and counts
// as sync switched off.
void SettingsScreen::followSync(std::shared_ptr<CloudSyncController> controller)
{
    // Must come before the new connect: given the same controller twice, each signal would
    // otherwise run update() twice. A connection that was never made is accepted and ignored.
    QObject::disconnect(m_syncConnection);
    m_sync = std::move(controller);
    if (m_sync)
        m_syncConnection = connect(m_sync.get(), &CloudSyncController::stateChanged, this, [this] { update(); });
    update();
}

// Reads the values stored by the last update(), so within update() it may be asked only after
// m_chosen and m_syncOn are set.
bool SettingsScreen::hasRefresh() const { return m_chosen && m_syncOn && SettingsSections::refreshesWithSync(*m_chosen); }

void SettingsScreen::backToList() { m_router->go(AppRoutes::settings); }

void SettingsScreen::update()
{
    if (!m_nav)
        return;
    const bool erp = m_services.container().read(m_services.data.erpConnectedProvider);
    // The ERP state takes part in the choice as well as the route, so a change of that connection
    // can alter the chosen section while the address stays the same.
    const std::optional<SettingsSection> chosen = SettingsSections::chosen(m_args.argument(QStringLiteral("section")), erp);
    const bool syncOn = m_sync && m_sync->state().enabled;
    m_nav->setSections(SettingsSections::visible(erp), chosen);
    // Both comparisons need the old values and so stand before the assignments. If sync goes from
    // off to on within one section, sectionChanged is false and headerChanged is true: the header
    // is rebuilt and the page is left alone.
    const bool sectionChanged = chosen != m_chosen;
    const bool headerChanged = sectionChanged || syncOn != m_syncOn;
    m_chosen = chosen;
    m_syncOn = syncOn;
    if (sectionChanged) {
        // The previous section's page goes with its detail.
        if (chosen) {
            auto *detail = new QWidget;
            detail->setObjectName(QStringLiteral("sectionDetail"));
            m_detailLayout = new QVBoxLayout(detail);
            m_detailLayout->setContentsMargins(0, 0, 0, 0);
            m_detailLayout->setSpacing(0);
            auto *scope = new QWidget(detail);
            // The flag sits on a wrapper around the page. The header is inserted beside this
            // wrapper, not inside it, so it is not under the flag.
            SectionFlags::setGrouped(scope, true);
            auto *scopeLayout = new QVBoxLayout(scope);
            scopeLayout->setContentsMargins(0, 0, 0, 0);
            m_page = makeSectionPage(*chosen, m_services);
            m_page->setParent(scope);
            scopeLayout->addWidget(m_page);
            m_detailLayout->addWidget(scope, 1);
            m_detail = detail;
            m_masterDetail->setDetailPane(detail);
        } else {
            m_masterDetail->setDetailPane(nullptr);
            m_detail = nullptr;
            // A plain pointer that does not clear itself when the detail is destroyed.
            // buildHeader() tests it before inserting, so it has to be reset here.
            m_detailLayout = nullptr;
        }
        m_masterDetail->setShowDetail(chosen.has_value());
    }
    // Comes after the pane was exchanged, because the header goes into the layout m_detailLayout
    // now points to.
    if (headerChanged)
        buildHeader();

    QPointer<SettingsScreen> self(this);
    // Built from empty on every run, so a command that no longer applies is simply absent: once
    // sync is off, the set has no refresh.
    ScreenCommandSet commands;
    if (hasRefresh()) {
        commands.refresh = [this, self] { detach(refreshLinked(self.data(), m_services), Logger::get(u"CloudSync")); };
    }
    if (chosen) {
        commands.escape = [this, self] {
            if (self)
                backToList();
            return true;
        };
    }
    m_commands->setCommands(commands);
}

void SettingsScreen::buildHeader()
{
    // Later: a language change may be walking this header's siblings right now.
    if (m_header) {
        // Deletion waits for the event loop, so the old header is hidden at once; otherwise it
        // would show together with its successor until then.
        m_header->hide();
        m_header->deleteLater();
        m_header = nullptr;
    }
    if (!m_chosen || !m_detailLayout)
        return;
    const AppLocalizations &l10n = activeL10n();
    std::optional<RefreshButton::Refresh> refresh;
    if (hasRefresh()) {
        QPointer<SettingsScreen> self(this);
        // The callback captures the services and a guarded pointer in place of this. If the screen
        // is gone when it runs, refreshLinked() gets null for the screen and no member is touched.
        AppServices &services = m_services;
        refresh = [self, &services]() { return refreshLinked(self.data(), services); };
    }
    // Title, subtitle and compact flag are passed as finished values, which is why a new language
    // or size class calls for a new header.
    m_header = new SectionHeader(SettingsSections::title(*m_chosen, l10n), SettingsSections::subtitle(*m_chosen, l10n),
                                 m_compact, [this] { backToList(); }, refresh);
    m_detailLayout->insertWidget(0, m_header);
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    const bool compact = WindowSize::of(this) == WindowSize::compact;
    // Resizing sends many events; the header is remade only when the width crosses into or out of
    // the compact class.
    if (compact != m_compact) {
        m_compact = compact;
        buildHeader();
    }
}

bool SettingsScreen::event(QEvent *event)
{
    const bool handled = ScreenPage::event(event);
    if (event->type() == QEvent::LanguageChange)
        buildHeader();
    return handled;
}

} // namespace ravlo
