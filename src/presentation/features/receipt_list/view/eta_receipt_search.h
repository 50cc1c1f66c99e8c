#pragma once

#include "domain/receipts/receipt_api_models.h"
#include "presentation/app/container/container.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class AsyncValueView;
class EmptyView;

// One page of the authority's receipts: the latest ones for an empty query, else its search.
struct EtaReceiptPageKey
{
    std::int64_t page = 1; // from 1
    QString query;         // trimmed
    friend bool operator==(const EtaReceiptPageKey &, const EtaReceiptPageKey &) = default;
};
inline size_t qHash(const EtaReceiptPageKey &key, size_t seed = 0) { return qHashMulti(seed, key.page, key.query); }

// The pages the tab watches, each fetched once while watched; a page no longer watched is
// dropped, and watching it again fetches it again. Invalidating a page fetches it again while its
// old value stays.
class EtaReceiptPageProvider final : public QObject
{
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<EtaReceiptPage>(EtaReceiptPageKey)>;

    explicit EtaReceiptPageProvider(Fetch fetch, QObject *parent = nullptr);

    void watch(const QList<EtaReceiptPageKey> &keys);
    AsyncValue<EtaReceiptPage> state(const EtaReceiptPageKey &key) const;
    void invalidate(const EtaReceiptPageKey &key);

    // The page of the repository: 50 receipts a page through the first POS with credentials.
    static QCoro::Task<EtaReceiptPage> fetchFrom(AppServices &services, EtaReceiptPageKey key);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(EtaReceiptPageKey key, quint64 generation);

    struct Slot
    {
        AsyncValue<EtaReceiptPage> state;
        quint64 generation = 0;
    };
    Fetch m_fetch;
    QHash<EtaReceiptPageKey, Slot> m_slots;
    quint64 m_next = 0;
};

// One authority receipt: number (or UUID), time, type and receiver, total and status; selected
// while its details are open.
class EtaReceiptTile final : public QAbstractButton
{
    Q_OBJECT
public:
    EtaReceiptTile(EtaReceiptSummary summary, bool selected, QWidget *parent = nullptr);
    const EtaReceiptSummary &summary() const { return m_summary; }
    bool selected() const { return m_selected; }
    static QString title(const EtaReceiptSummary &summary);
    static QString subtitle(const EtaReceiptSummary &summary, const AppLocalizations &l10n);
    static QString total(const EtaReceiptSummary &summary);
    QString shownTitle() const;
    QString shownSubtitle() const;
    QString shownTotal() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EtaReceiptSummary m_summary;
    bool m_selected;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_total;
};

// Shown by the authority tabs while no point of sale exists: the way to set one up.
class NeedsPosView final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit NeedsPosView(AppServices &services, QWidget *parent = nullptr);
    QPushButton *button() const { return m_button; }
    EmptyView *view() const { return m_view; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    EmptyView *m_view;
    QPushButton *m_button;
};

// The "On ETA" tab: the authority's latest receipts, or its search, 50 at a time with "Load more".
// Only a submitted search changes the query.
class EtaReceiptSearch final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit EtaReceiptSearch(AppServices &services, QWidget *parent = nullptr);

    void setOpenUuid(const std::optional<QString> &uuid);
    void search(const QString &text);
    // Fetches every shown page again.
    void refresh();
    void loadMore();

    QString query() const { return m_query; }
    int pagesShown() const { return m_pages; }
    bool needsPos() const;
    QLineEdit *searchField() const { return m_field; }
    QToolButton *refreshButton() const { return m_refresh; }
    QLabel *caption() const { return m_caption; }
    AsyncValueView *body() const { return m_body; }
    QList<EtaReceiptTile *> tiles() const;
    // The footer's parts; null when absent.
    QPushButton *loadMoreButton() const;
    QWidget *footerError() const;
    bool footerLoading() const;
    EtaReceiptPageProvider *pages() const { return m_provider; }
    NeedsPosView *needsPosView() const { return m_needsPos; }

protected:
    void retranslate() override;
    void refreshTheme() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void render();
    QList<EtaReceiptPageKey> keys() const;

    AppServices &m_services;
    std::optional<QString> m_open;
    QString m_query;
    int m_pages = 1;
    EtaReceiptPageProvider *m_provider;
    QStackedWidget *m_stack;
    NeedsPosView *m_needsPos;
    QWidget *m_main;
    QLineEdit *m_field;
    QToolButton *m_refresh;
    QLabel *m_caption;
    AsyncValueView *m_body;
    EmptyView *m_empty;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    QWidget *m_footer = nullptr;
    std::vector<Subscription> m_subscriptions;
};

} // namespace ravlo
