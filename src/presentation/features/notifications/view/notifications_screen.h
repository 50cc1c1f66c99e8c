#pragma once

#include "domain/entities/app_notification.h"
#include "presentation/app/container/container.h"
#include "presentation/app/window/section_host.h"

#include <QCoro/QCoroTask>

#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AsyncValueView;
class EmptyView;
class NotificationDayHeader;
class NotificationTile;
class RefreshButton;
class Router;
class ScreenCommands;
class SegmentedChoice;

void registerNotificationsScreens(ScreenRegistry &registry);

// The environment's notifications by day, all or the unread ones. Opening one marks it read and
// leads to its document or submission; the bar marks all read and syncs with the authority (also
// F5 and Ctrl+R).
class NotificationsScreen final : public ScreenPage
{
    Q_OBJECT
public:
    NotificationsScreen(AppServices &services, const Page &page, QWidget *parent = nullptr);
    ~NotificationsScreen() override;

    void setArgs(const Page &) override {}

    // Copies the authority's new notifications in; a failure is said in the snack bar.
    QCoro::Task<> sync();
    void open(const AppNotification &notification);
    void markAllRead();
    void setUnreadOnly(bool unreadOnly);

    // What the screen shows, for its tests.
    bool syncing() const { return m_syncing; }
    bool unreadOnly() const { return m_unreadOnly; }
    QToolButton *markAllButton() const { return m_markAll; }
    RefreshButton *refreshButton() const { return m_refresh; }
    SegmentedChoice *filter() const { return m_filter; }
    AsyncValueView *listView() const { return m_view; }
    EmptyView *emptyView() const { return m_empty; }
    QList<NotificationTile *> tiles() const;
    QStringList dayHeaders() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void rebuild();
    void setSyncing(bool syncing);
    void startSync();

    AppServices &m_services;
    std::shared_ptr<Router> m_router;
    bool m_unreadOnly = false;
    bool m_syncing = false;
    QWidget *m_bar = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_markAll = nullptr;
    RefreshButton *m_refresh = nullptr;
    SegmentedChoice *m_filter = nullptr;
    AsyncValueView *m_view = nullptr;
    EmptyView *m_empty = nullptr;
    QWidget *m_emptyHolder = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    ScreenCommands *m_commands = nullptr;
    std::vector<Subscription> m_subscriptions;
};

} // namespace ravlo
