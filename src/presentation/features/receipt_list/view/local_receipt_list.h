#pragma once

#include "domain/receipts/local_receipt.h"
#include "domain/receipts/receipt_records.h"
#include "presentation/app/container/container.h"
#include "presentation/features/receipt_list/receipt_list_rules.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractListModel>

#include <optional>
#include <vector>

class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class AsyncValueView;
class EmptyView;
class InfoBanner;
class ReceiptTileDelegate;

// How many receipts wait to be sent, which are late, and what the last pass ran into; "Send now"
// starts a pass, a spinner stands in for it while one runs. Shows nothing when nothing waits and
// no pass runs.
class ReceiptQueueBanner final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ReceiptQueueBanner(AppServices &services, QWidget *parent = nullptr);
    void setReceipts(QList<LocalReceipt> receipts);
    const QueueBannerText &shownText() const { return m_text; }
    InfoBanner *banner() const { return m_banner; }

protected:
    void retranslate() override;

private:
    void rebuild();

    AppServices &m_services;
    QList<LocalReceipt> m_receipts;
    QueueBannerText m_text;
    InfoBanner *m_banner = nullptr;
    QVBoxLayout *m_layout;
    std::vector<Subscription> m_subscriptions;
};

// The stored receipts that pass the chip and the search, each a ReceiptTile row.
class LocalReceiptModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setSource(QList<LocalReceipt> receipts);
    void setFilter(ReceiptFilter filter, const QString &search);
    const QList<LocalReceipt> &shown() const { return m_shown; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void refilter();
    QList<LocalReceipt> m_source;
    QList<LocalReceipt> m_shown;
    ReceiptFilter m_filter = ReceiptFilter::all;
    QString m_search;
};

// The receipts of this device: the queue banner, a search, four chips and the rows; a row opens
// the receipt's details through the route.
class LocalReceiptList final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LocalReceiptList(AppServices &services, QWidget *parent = nullptr);
    void setOpenUuid(const std::optional<QString> &uuid);

    void setFilter(ReceiptFilter filter);
    void setSearch(const QString &text);
    LocalReceiptModel *model() const { return m_model; }
    ReceiptQueueBanner *queueBanner() const { return m_banner; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *chip(ReceiptFilter filter) const { return m_chips.at(int(filter)); }
    QListView *view() const { return m_view; }
    AsyncValueView *body() const { return m_body; }
    QWidget *noMatch() const { return m_noMatch; }
    // "No receipts yet" with its own "New receipt" button.
    bool emptyShown() const;

Q_SIGNALS:
    void emptyShownChanged();

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    void follow(const AsyncValue<QList<LocalReceipt>> &state);
    void refreshShown();

    AppServices &m_services;
    std::optional<QString> m_open;
    ReceiptFilter m_filter = ReceiptFilter::all;
    LocalReceiptModel *m_model;
    ReceiptTileDelegate *m_delegate;
    ReceiptQueueBanner *m_banner;
    QLineEdit *m_search;
    QList<QToolButton *> m_chips;
    QListView *m_view;
    QWidget *m_noMatch;
    QWidget *m_content;
    EmptyView *m_empty;
    QPushButton *m_newReceipt;
    AsyncValueView *m_body;
    std::vector<Subscription> m_subscriptions;
};

// The saved receipt drafts: a row resumes one in the editor, its button deletes it after asking.
class ReceiptDraftList final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ReceiptDraftList(AppServices &services, QWidget *parent = nullptr);
    // The rows' titles and subtitles as shown, for the tests.
    QStringList titles() const;
    QStringList subtitles() const;
    QList<QToolButton *> deleteButtons() const;
    AsyncValueView *body() const { return m_body; }

protected:
    void retranslate() override;

private:
    void rebuild();

    AppServices &m_services;
    AsyncValue<QList<SavedReceiptDraft>> m_state;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    EmptyView *m_empty;
    AsyncValueView *m_body;
    std::vector<Subscription> m_subscriptions;
};

} // namespace ravlo
