#pragma once

#include "domain/entities/saved_receiver.h"
#include "presentation/app/container/node.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QStyledItemDelegate>

#include <array>
#include <optional>
#include <vector>

class QMenu;
class QPushButton;
class QStackedWidget;

namespace ravlo {

class AppServices;
class AsyncValueView;
class EmptyView;
class InfoBanner;
class SyncedTextField;

// The saved receivers in the stream's order, filtered by a search text. The texts searched are
// normalised once per list, so a keystroke only compares.
class ReceiverListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setReceivers(QList<SavedReceiver> receivers);
    // The receivers SavedReceiver::matches finds for the query.
    void setQuery(const QString &query);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const SavedReceiver &receiver(int row) const { return m_all.at(m_rows.at(size_t(row))); }
    int total() const { return int(m_all.size()); }

private:
    void filter();

    QList<SavedReceiver> m_all;
    std::vector<std::array<QString, 5>> m_search;
    QString m_needle;
    std::vector<int> m_rows;
};

// One card per receiver: the party type's avatar, the name, the details line and a menu button
// at the end.
class ReceiverCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The menu button's square in a row, mirrored in right-to-left layouts.
    static QRect menuRect(const QRect &row, Qt::LayoutDirection direction);
};

// The cards: a click opens the receiver, a click on its menu button asks for the menu.
class ReceiverCardsView final : public QListView
{
    Q_OBJECT
public:
    explicit ReceiverCardsView(QWidget *parent = nullptr);
    ReceiverListModel *receivers() const;

Q_SIGNALS:
    void openRequested(int row);
    void menuRequested(int row, QPoint globalPos);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The saved receivers section: search, add, and per receiver a new invoice, edit or delete.
class ReceiversPage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ReceiversPage(AppServices &services, QWidget *parent = nullptr);

    QString query() const { return m_query; }
    // The menu of a row, with its New invoice, Edit and Delete; the caller shows or triggers it.
    QMenu *menuFor(int row);
    void openEditor(const std::optional<SavedReceiver> &receiver);
    void newInvoice(const SavedReceiver &receiver);
    QCoro::Task<> remove(SavedReceiver receiver);

    InfoBanner *banner() const { return m_banner; }
    SyncedTextField *searchField() const { return m_search; }
    QPushButton *addButton() const { return m_add; }
    ReceiverCardsView *cards() const { return m_cards; }
    ReceiverListModel *model() const { return m_model; }
    EmptyView *noneSaved() const { return m_none; }
    EmptyView *noMatch() const { return m_noMatch; }
    // What shows under the banner: the empty view, or the search row and then the cards or the
    // no-match view.
    QWidget *shown() const;

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void takeList();
    void render();

    AppServices &m_services;
    QString m_query;
    std::vector<Subscription> m_subscriptions;

    AsyncValueView *m_state;
    InfoBanner *m_banner;
    QStackedWidget *m_stack;
    QWidget *m_noneHost;
    EmptyView *m_none;
    QPushButton *m_addFirst;
    QWidget *m_listHost;
    SyncedTextField *m_search;
    QPushButton *m_add;
    QStackedWidget *m_results;
    ReceiverCardsView *m_cards;
    ReceiverListModel *m_model;
    EmptyView *m_noMatch;
};

} // namespace ravlo
