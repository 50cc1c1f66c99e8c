#pragma once

#include "presentation/app/container/container.h"
#include "presentation/app/window/section_host.h"
#include "presentation/layout/window_size.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AttentionList;
class AttentionStrip;
class DraftsCard;
class QuickTiles;
class ReceiptsTodayCard;
class RecentSubmissionsCard;
class RefreshButton;
class Router;
class ScreenCommands;
class SentDocumentsCard;

void registerDashboardScreens(ScreenRegistry &registry);

// How the wide body divides the width it is offered: the centred column, and whether the left
// column is too narrow for the submissions table.
struct WideDashboardLayout
{
    int contentWidth = 0;
    bool denseSubmissions = false;

    static WideDashboardLayout of(int offeredWidth);
};

// The home page: a header by window class (the desktop one with search and refresh, the phone one
// with the brand, notifications and account) and a body by window class with the attention items,
// the quick tiles and the four cards. Everything it shows comes from the container's entries: a
// change of them makes again the parts it changes, a change of width class, language or theme the
// whole body.
class DashboardScreen final : public ScreenPage
{
    Q_OBJECT
public:
    DashboardScreen(AppServices &services, const Page &page, QWidget *parent = nullptr);
    ~DashboardScreen() override;

    void setArgs(const Page &) override {}

    // The counts and the cloud sync refreshed together; a failure is said in the snack bar.
    QCoro::Task<> refresh();

    // What the screen shows, for its tests.
    WindowSize::Class sizeClass() const { return m_class; }
    bool wideBody() const { return m_wide; }
    bool phoneHeader() const { return m_phone; }
    int headerHeight() const;
    int bodyMargin() const { return m_margin; }
    QWidget *searchBox() const;
    QToolButton *searchButton() const;
    RefreshButton *refreshButton() const;
    QToolButton *notificationsButton() const;
    QLabel *unreadBadge() const;
    QWidget *wordmark() const;
    QLabel *titleLine() const;
    AttentionStrip *attentionStrip() const;
    AttentionList *attentionList() const;
    QuickTiles *quickTiles() const;
    SentDocumentsCard *sentCard() const;
    ReceiptsTodayCard *receiptsCard() const;
    DraftsCard *draftsCard() const;
    RecentSubmissionsCard *submissionsCard() const;
    int refreshCount() const { return m_refreshes; }
    // How often the body followed its entries, wholly or in the parts that changed.
    int bodyUpdates() const { return m_bodyUpdates; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct BodyInputs;

    // The body after a change of its entries; `whole` when what every part took changed (the theme).
    void scheduleBody(bool whole = false);
    void buildHeader();
    BodyInputs readBody();
    void buildBody();
    void updateBody();
    void go(const QString &location);
    void startRefresh();

    AppServices &m_services;
    std::shared_ptr<Router> m_router;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_body = nullptr;
    WindowSize::Class m_class = WindowSize::expanded;
    bool m_wide = false;
    bool m_phone = false;
    bool m_searchWide = false;
    bool m_dense = false;
    bool m_bodyPending = false;
    int m_margin = 0;
    int m_refreshes = 0;
    int m_bodyUpdates = 0;
    bool m_wholeBodyPending = false;
    // What the body's parts were made from, and the column that holds them.
    std::unique_ptr<BodyInputs> m_made;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_searchBox;
    QPointer<QToolButton> m_searchButton;
    QPointer<RefreshButton> m_refreshButton;
    QPointer<QToolButton> m_bell;
    QPointer<QLabel> m_badge;
    QPointer<QWidget> m_wordmark;
    QPointer<QLabel> m_titleLine;
    QPointer<AttentionStrip> m_strip;
    QPointer<AttentionList> m_list;
    QPointer<QuickTiles> m_tiles;
    QPointer<SentDocumentsCard> m_sent;
    QPointer<ReceiptsTodayCard> m_receipts;
    QPointer<DraftsCard> m_drafts;
    QPointer<RecentSubmissionsCard> m_submissions;
    ScreenCommands *m_commands = nullptr;
    std::vector<Subscription> m_subscriptions;
};

} // namespace ravlo
