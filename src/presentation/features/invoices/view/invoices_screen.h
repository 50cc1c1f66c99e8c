#pragma once

#include "domain/entities/submission.h"
#include "presentation/app/container/node.h"
#include "presentation/app/window/section_host.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <vector>

class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace ravlo {

class AppServices;
class AsyncValueView;
class DraftList;
class EmptyView;
class MasterDetail;
class RefreshButton;
class Router;
class ScreenCommands;
class SubmissionView;

// Registers the invoices screen with the frame. Start-up calls it once.
void registerInvoicesScreens(ScreenRegistry &registry);

// The local submissions of the environment, newest first.
class SubmissionListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    void setSubmissions(QList<LocalSubmission> submissions, std::optional<QString> open);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const LocalSubmission &submission(int row) const { return m_list.at(row); }
    bool isOpen(int row) const { return m_open && m_list.at(row).id == *m_open; }

private:
    QList<LocalSubmission> m_list;
    std::optional<QString> m_open;
};

// The home of the Invoices section: the Drafts tab with its selection and send bar, and the
// Submissions tab with the open submission beside the list. The route's query chooses the tab and
// the submission; switching tabs writes the tab back.
class InvoicesScreen final : public ScreenPage
{
    Q_OBJECT
public:
    InvoicesScreen(AppServices &services, const Page &page, QWidget *parent = nullptr);
    ~InvoicesScreen() override;

    void setArgs(const Page &page) override;

    // What the screen shows, for its tests.
    QTabBar *tabBar() const { return m_tabs; }
    DraftList *draftList() const { return m_drafts; }
    QListView *submissionList() const { return m_submissionView; }
    SubmissionListModel *submissionModel() const { return m_submissionModel; }
    SubmissionView *submissionView() const;
    MasterDetail *masterDetail() const { return m_masterDetail; }
    QPushButton *selectButton() const { return m_select; }
    QToolButton *compactSelectButton() const { return m_compactSelect; }
    QPushButton *newDocumentButton() const { return m_new; }
    QMenu *newDocumentMenu() const { return m_newMenu; }
    QToolButton *csvButton() const { return m_csv; }
    QMenu *csvMenu() const { return m_csvMenu; }
    RefreshButton *refreshButton() const { return m_refresh; }
    QWidget *appBar() const { return m_appBar; }
    QWidget *selectionBar() const { return m_selectionBar; }
    QPushButton *allReadyButton() const { return m_allReady; }
    QLabel *selectionTitle() const { return m_selectionTitle; }
    bool fullScreenSubmission() const;

    // The screen's actions.
    QCoro::Task<> refresh();
    bool escape();
    void runCsv(const QString &value);
    // A back navigation of the frame: false when it is refused (and handled here).
    bool mayGoBack();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void rebuild();
    void retranslate();
    void applyTheme();
    void tabChanged(int index);
    void updateCommands();
    void openSubmission();
    void closeDetail();
    void go(const QString &location);
    static int indexFor(const std::optional<QString> &tab, const std::optional<QString> &submission);

    AppServices &m_services;
    Page m_page;
    std::optional<QString> m_tab;
    std::optional<QString> m_submission;
    std::shared_ptr<Router> m_router;
    std::shared_ptr<class DraftSelection> m_selection;
    std::vector<Subscription> m_subscriptions;
    bool m_compact = false;
    bool m_following = false;

    QStackedWidget *m_root;
    QWidget *m_normal;
    QWidget *m_appBar;
    QLabel *m_title;
    QPushButton *m_select;
    QToolButton *m_compactSelect;
    QPushButton *m_new;
    QMenu *m_newMenu;
    QToolButton *m_csv;
    QMenu *m_csvMenu;
    RefreshButton *m_refresh;
    QWidget *m_selectionBar;
    QToolButton *m_stopSelecting;
    QLabel *m_selectionTitle;
    QPushButton *m_allReady;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    DraftList *m_drafts;
    MasterDetail *m_masterDetail;
    AsyncValueView *m_submissionState;
    EmptyView *m_noSubmissions;
    QListView *m_submissionView;
    SubmissionListModel *m_submissionModel;
    EmptyView *m_placeholder;
    QPointer<SubmissionView> m_detail;
    QPointer<SubmissionView> m_full;
    ScreenCommands *m_commands;
};

} // namespace ravlo
