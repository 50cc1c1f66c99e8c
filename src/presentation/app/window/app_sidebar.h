#pragma once

#include "core/utils/clock.h"
#include "data/sync/cloud_sync_controller.h"
#include "domain/entities/cloud_signing.h"
#include "domain/entities/settings.h"
#include "presentation/app/container/async_value.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>
#include <QList>

#include <functional>
#include <optional>

class QTimer;

namespace ravlo {

class EnvironmentChip;

// One navigation entry handed to the sidebar.
struct SidebarDestination
{
    IconSubject icon;
    IconSubject selectedIcon;
    QString label;
    QString shortcut;
    int badgeCount = 0;
    std::optional<QString> badgeText;
    std::optional<QColor> badgeColor;
};

// The account shown by the account card and the rail's avatar.
struct AccountSummary
{
    QString name;
    std::optional<QString> rin;

    // Two initials of the first two words that start with an ASCII word character, else "J8".
    QString initials() const;
    // From the issuer profile's state: its name and RIN when loaded and not empty.
    static AccountSummary of(const AsyncValue<IssuerProfile> &profile);
};

// "99+" from 100 in the full sidebar; "999+" from 1000 in the rail.
QString countBadgeText(int count, bool rail);

// A status line of the full sidebar: its text, and its dot mint when all is well, else amber.
struct SidebarStatus
{
    QString text;
    bool ok = true;
    friend bool operator==(const SidebarStatus &, const SidebarStatus &) = default;
};

// Cloud sync's line; none while sync is off.
std::optional<SidebarStatus> syncStatus(const CloudSyncState &state, const DateTime &now, const AppLocalizations &l10n);
// The remote signer's line; none unless remote signing is active.
std::optional<SidebarStatus> signerStatus(bool remoteSigningActive, const std::optional<CloudSigner> &signer,
                                          const AppLocalizations &l10n);

// One entry row (full sidebar) or column (rail), painted from the destination.
class SidebarItem final : public QAbstractButton
{
    Q_OBJECT
public:
    SidebarItem(SidebarDestination destination, bool rail, QWidget *parent = nullptr);
    void setDestination(SidebarDestination destination);
    void setSelected(bool selected);
    const SidebarDestination &destination() const { return m_destination; }
    // What the trailing badge shows: a count text, "" for a dot, or none.
    std::optional<QString> badgeShown() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SidebarDestination m_destination;
    bool m_rail;
    bool m_selected = false;
    bool m_hovered = false;
};

// The navigation column at the start edge: a rail at medium width, a full sidebar at expanded.
class AppSidebar final : public ThemedWidget
{
    Q_OBJECT
public:
    AppSidebar(bool rail, QWidget *parent = nullptr);

    void setDestinations(const QList<SidebarDestination> &destinations, int selected);
    void setCreate(QString label, std::function<void()> create);
    void setAccount(const AccountSummary &account);
    // The signer and sync lines above the account card (full sidebar only). The sync line is told
    // again every half minute from the clock, so that "Last synced …" keeps up with the time.
    void setStatus(std::optional<SidebarStatus> signer, std::optional<CloudSyncState> sync, const Clock *clock);
    void onSelect(std::function<void(int)> select) { m_select = std::move(select); }
    void onAccount(std::function<void()> open) { m_openAccount = std::move(open); }
    EnvironmentChip *environmentChip() const { return m_chip; }

    bool isRail() const { return m_rail; }
    QList<SidebarItem *> items() const { return m_items; }
    QAbstractButton *createButton() const { return m_create; }
    QString avatarText() const;
    QString accountName() const;
    // The lines shown; none for one that takes no space.
    std::optional<SidebarStatus> signerShown() const;
    std::optional<SidebarStatus> syncShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void retranslate() override;

private:
    bool m_rail;
    QList<SidebarItem *> m_items;
    QWidget *m_itemColumn;
    QAbstractButton *m_create;
    QString m_createLabel;
    std::function<void()> m_createCommand;
    std::function<void(int)> m_select;
    std::function<void()> m_openAccount;
    EnvironmentChip *m_chip;
    class AccountCard *m_account;
    class StatusLine *m_signerLine = nullptr;
    class StatusLine *m_syncLine = nullptr;
    std::optional<CloudSyncState> m_syncState;
    const Clock *m_clock = nullptr;
    QTimer *m_syncTicker = nullptr;

    void tellSync();
};

} // namespace ravlo
