#pragma once

#include "domain/entities/item_codes.h"
#include "presentation/app/container/container.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <variant>
#include <vector>

class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class AsyncValueView;
class EmptyView;
class ScreenCommands;
class SegmentedChoice;
class SyncedTextField;

// The taxpayer's code requests as rows; thousands scroll because only the shown rows are painted.
class CodeRequestsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRequests(QList<EgsCodeRequest> requests);
    const EgsCodeRequest &request(int row) const { return m_requests.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // codeName and parentItemCode, each when present, joined by " · ".
    static QString subtitle(const EgsCodeRequest &request);

private:
    QList<EgsCodeRequest> m_requests;
};

// Paints one request: QR-code tile, item code over its subtitle, status badge and the copy button.
class CodeRequestDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    CodeRequestDelegate(const CodeRequestsModel &model, QWidget *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The copy button of a row, in the view's coordinates.
    QRect copyRect(const QRect &row) const;

private:
    const CodeRequestsModel &m_model;
    QWidget *m_view;
};

// "My codes": the request actions and the list of the taxpayer's requests.
class MyCodesTab final : public ThemedWidget
{
    Q_OBJECT
public:
    MyCodesTab(AppServices &services, std::function<void()> refresh, QWidget *parent = nullptr);

    QPushButton *newButton() const { return m_new; }
    QPushButton *importButton() const { return m_import; }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    QToolButton *refreshButton() const { return m_refresh; }
    QListView *listView() const { return m_view; }
    CodeRequestsModel *model() const { return m_model; }
    AsyncValueView *stateView() const { return m_state; }
    EmptyView *emptyView() const { return m_empty; }
    void setRefreshing(bool refreshing);
    // "Make a copy" of the row's request.
    void copyRow(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void update();

    AppServices &m_services;
    std::vector<Subscription> m_subscriptions;
    QPushButton *m_new;
    QPushButton *m_import;
    QToolButton *m_menuButton;
    QMenu *m_menu;
    QAction *m_export;
    QAction *m_template;
    QToolButton *m_refresh;
    QListView *m_view;
    CodeRequestsModel *m_model;
    CodeRequestDelegate *m_delegate;
    EmptyView *m_empty;
    AsyncValueView *m_state;
};

// "Search ETA": a search of the authority's published codes; the search that completes last is
// the one shown.
class PublishedSearch final : public ThemedWidget
{
    Q_OBJECT
public:
    struct Loading
    {
    };
    using Result = std::variant<std::monostate, Loading, QList<PublishedCode>, std::exception_ptr>;

    explicit PublishedSearch(AppServices &services, QWidget *parent = nullptr);

    QString codeType() const { return m_codeType; }
    QString query() const { return m_query; }
    const Result &result() const { return m_result; }
    SegmentedChoice *typeChoice() const { return m_types; }
    SyncedTextField *searchField() const { return m_field; }
    AsyncValueView *stateView() const { return m_state; }
    // The shown rows' codes, in order.
    QStringList shownCodes() const;

    QCoro::Task<> search();

Q_SIGNALS:
    void resultChanged();

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    void showResult();

    AppServices &m_services;
    QString m_codeType = QStringLiteral("EGS");
    QString m_query;
    Result m_result;
    SegmentedChoice *m_types;
    SyncedTextField *m_field;
    QLabel *m_note;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    EmptyView *m_empty;
    AsyncValueView *m_state;
};

// The item codes section of the settings: the taxpayer's requests and the published search.
class CodesPage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit CodesPage(AppServices &services, QWidget *parent = nullptr);

    QTabBar *tabBar() const { return m_tabs; }
    MyCodesTab *myCodes() const { return m_mine; }
    PublishedSearch *publishedSearch() const { return m_search; }
    bool refreshing() const { return m_refreshing; }

    QCoro::Task<> refresh();

protected:
    void retranslate() override;

private:
    AppServices &m_services;
    bool m_refreshing = false;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    MyCodesTab *m_mine;
    PublishedSearch *m_search;
    ScreenCommands *m_commands;
};

} // namespace ravlo
