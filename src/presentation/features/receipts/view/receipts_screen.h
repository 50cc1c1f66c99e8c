#pragma once

#include "presentation/app/window/section_host.h"

#include <QPointer>
#include <QStringList>

#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace ravlo {

class EtaReceiptSearch;
class ReceiptExportsTab;
class LocalReceiptList;
class MasterDetail;
class EmptyView;
class ReceiptDraftList;
class Router;
class ScreenCommands;

// Registers the receipts section's home screen with the frame. Start-up calls it once.
void registerReceiptsScreens(ScreenRegistry &registry);

// The receipts section's home: the receipts of this device beside the open one's details, and
// the saved drafts, on tabs that follow the route. Below 600 px an open receipt fills the screen.
class ReceiptsScreen final : public ScreenPage
{
    Q_OBJECT
public:
    ReceiptsScreen(AppServices &services, const Page &page, QWidget *parent = nullptr);

    void setArgs(const Page &page) override;

    // The tab the route's query asks for: an open receipt wins, else the named tab, else the first.
    static int indexFor(const Page &page);
    static const QStringList &tabNames();

    QTabBar *tabBar() const { return m_tabs; }
    LocalReceiptList *localList() const { return m_local; }
    ReceiptDraftList *draftList() const { return m_drafts; }
    MasterDetail *localPane() const { return m_localPane; }
    EtaReceiptSearch *etaSearch() const { return m_eta; }
    MasterDetail *etaPane() const { return m_etaPane; }
    ReceiptExportsTab *exportsTab() const { return m_exports; }
    QToolButton *moreButton() const { return m_more; }
    QMenu *moreMenu() const { return m_moreMenu; }
    // The compact window's floating "New receipt".
    QPushButton *floatingNew() const { return m_floatingNew; }
    // The open receipt's details, alone or in the pane; none without one.
    QWidget *detail() const { return m_detail; }
    bool detailAlone() const;

    void refresh();
    void closeDetail();
    void closeEtaDetail();
    // What the overflow menu's item of that key does ("rwr", "importCsv", "import", "exportCsv",
    // "template", "pos").
    void runMenuItem(const QString &key);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void follow();
    void applyRouteFilter();
    void pickTab(int index);
    void placeFloatingNew();

    AppServices &m_services;
    Page m_page;
    std::shared_ptr<Router> m_router;
    std::optional<QString> m_shownUuid;
    std::optional<QString> m_filterPreset;
    QPointer<QWidget> m_detail;
    QPointer<QWidget> m_aloneDetail;
    bool m_detailAlone = false;
    QWidget *m_placeholder;
    QPointer<QWidget> m_placeholderView;
    QWidget *m_etaPlaceholder;
    QPointer<QWidget> m_etaPlaceholderView;
    QStackedWidget *m_outer;
    QWidget *m_main;
    QWidget *m_alone;
    QLabel *m_title;
    QPushButton *m_new;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    LocalReceiptList *m_local;
    MasterDetail *m_localPane;
    ReceiptDraftList *m_drafts;
    EtaReceiptSearch *m_eta;
    MasterDetail *m_etaPane;
    ReceiptExportsTab *m_exports;
    QToolButton *m_more;
    QMenu *m_moreMenu;
    QPushButton *m_floatingNew;
    ScreenCommands *m_commands = nullptr;
    bool m_following = false;
};

} // namespace ravlo
