#pragma once

#include "presentation/app/container/node.h"
#include "presentation/features/receipts/receipt_providers.h"
#include "presentation/app/window/app_sidebar.h"
#include "presentation/app/window/section_host.h"
#include "presentation/layout/window_size.h"

#include <QHash>
#include <QPointer>

#include <memory>
#include <vector>

class QShortcut;

namespace ravlo {

class EnvironmentStripe;
class Router;
class ScreenCommandRegistry;

// The six sections in frame order: icons and labels.
struct SectionEntry
{
    QString path;
    IconSubject icon, selectedIcon;
    QString label;
};
QList<SectionEntry> sectionEntries(const AppLocalizations &l10n);

// Red when a receipt is overdue or an invalid one uncorrected, amber while any waits; else none.
std::optional<QColor> backlogColor(const ReceiptBacklog &backlog);

// The compact bottom bar: Home, Invoices, Receipts, Documents, Settings.
class BottomBar final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit BottomBar(QWidget *parent = nullptr);
    // The section shown as selected (Home while Notifications is current), the Receipts dot.
    void set(int currentSection, std::optional<QColor> receiptsDot);
    void onSelect(std::function<void(int section)> select) { m_select = std::move(select); }
    int selectedPosition() const { return m_selected; }
    QList<QAbstractButton *> entries() const { return m_entries; }
    static constexpr std::array<int, 5> sections{0, 1, 2, 3, 5};

protected:
    void paintEvent(QPaintEvent *event) override;
    void retranslate() override;

private:
    QList<QAbstractButton *> m_entries;
    std::function<void(int)> m_select;
    int m_selected = 0;
    std::optional<QColor> m_dot;
};

// The frame around the sections: the environment stripe, the navigation chrome by width (bottom
// bar, rail or sidebar), the badges, and the global keys on the content area.
class AdaptiveShell final : public ThemedWidget
{
    Q_OBJECT
public:
    AdaptiveShell(AppServices &services, ScreenRegistry screens = screenRegistry(),
                  QWidget *parent = nullptr);
    ~AdaptiveShell() override;

    QString location() const;
    WindowSize::Class chrome() const { return m_class; }
    AppSidebar *sidebar() const { return m_sidebar; }
    BottomBar *bottomBar() const { return m_bottomBar; }
    SectionHost *sections() const { return m_sections; }
    QWidget *contentArea() const { return m_content; }
    QString createLabel() const;
    void runCreate();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void retranslate() override;

private:
    void rebuildChrome();
    void refreshEntries();
    void refreshStatus();
    void watchSync(const std::shared_ptr<CloudSyncController> &sync);
    void watchSigner(bool active);
    void switchTo(int section);
    void addKeys();
    void runSlot(const std::function<void(const struct ScreenCommandSet &)> &run);

    AppServices &m_services;
    std::shared_ptr<Router> m_router;
    std::shared_ptr<ScreenCommandRegistry> m_registry;
    WindowSize::Class m_class = WindowSize::expanded;
    bool m_chromeBuilt = false;
    EnvironmentStripe *m_stripe;
    QWidget *m_content;
    SectionHost *m_sections;
    AppSidebar *m_sidebar = nullptr;
    BottomBar *m_bottomBar;
    int m_unread = 0;
    int m_drafts = 0;
    ReceiptBacklog m_backlog;
    AccountSummary m_account;
    // Not owned: the container's entry keeps it.
    QPointer<CloudSyncController> m_sync;
    QMetaObject::Connection m_syncConnection;
    bool m_remoteSigning = false;
    std::optional<CloudSigner> m_signer;
    Subscription m_signerSubscription;
    std::vector<Subscription> m_subscriptions;
};

} // namespace ravlo
