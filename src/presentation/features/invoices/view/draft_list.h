#pragma once

#include "presentation/app/container/node.h"
#include "presentation/features/invoices/draft_row_texts.h"
#include "presentation/features/invoices/draft_selection.h"
#include "presentation/features/invoices/send_run.h"
#include "presentation/features/invoices/sign_and_send_controller.h"
#include "presentation/widgets/shaped_text.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>

#include <optional>
#include <vector>

class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace ravlo {

class AppServices;
class AsyncValueView;
class DraftSendBar;
class DraftSelectionHeader;
class DraftRunningBar;
class EmptyView;

// The drafts of the list with what each row shows: problem count, selection mode and selection.
class DraftListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, ReadyRole, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    void setDrafts(QList<DraftSummary> drafts, DraftProblems problems, std::optional<QSet<QString>> selection);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const DraftSummary &draft(int row) const { return m_drafts.at(row); }
    const std::optional<QSet<QString>> &selection() const { return m_selection; }
    std::optional<int> problems(const QString &id) const;
    bool ready(int row) const;
    bool selecting() const { return m_selection.has_value(); }
    bool selected(int row) const;
    int rowOf(const QString &id) const;

private:
    QList<DraftSummary> m_drafts;
    DraftProblems m_problems;
    std::optional<QSet<QString>> m_selection;
};

// Paints one draft row: leading checkbox or type tile, title and subtitle, wide columns, amount,
// badge and menu button.
class DraftRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    DraftRowDelegate(const DraftListModel &model, QWidget *view);

    void setWide(bool wide);
    bool wide() const { return m_wide; }
    void setNow(DateTime now);
    // Fades the success tint in or out, over 200 ms, on each row whose selection changed.
    void fadeSelection(const QSet<QString> &before, const QSet<QString> &after);
    // How far a row is tinted: 0 plain, 1 fully tinted as selected.
    qreal tint(const QString &id) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Why the row's checkbox is disabled in selection mode: the draft has problems. None for a
    // draft that can be selected or that has no problem to fix (a submitted one).
    std::optional<QString> cannotSelectReason(int row) const;

    // The parts of a row in the view's coordinates.
    QRect menuRect(const QRect &row) const;
    QRect leadingRect(const QRect &row) const;
    QRect amountRect(const QRect &row) const;
    // The amount column: its base width, or the widest amount under a billion when that is wider.
    int amountWidth(bool wide) const;

    // What a row paints, made again only when its draft or problem count, the language, the row
    // width class or the time changed: scrolling draws it without formatting anything.
    struct PreparedRow
    {
        bool made = false;
        DraftSummary draft = {};
        std::optional<int> problems = {};
        DraftRowTexts texts = {};
        DraftBadge badge = {};
        QString date = {}; // the short issue date of wide rows
        int badgeWidth = -1; // the label's advance in the badge font
        // Elided for the text width and weight last painted.
        int elidedWidth = -1;
        bool elidedBold = false;
        QString title = {};
        QString subtitle = {};
        QString typeLine = {};
        QString amount = {}; // whole, or elided when wider than its column
    };
    const PreparedRow &prepared(int row) const { return preparedRow(row); }

private:
    PreparedRow &preparedRow(int row) const;
    // The fonts of a row, made again when the theme's families change.
    struct Fonts
    {
        QStringList families;
        QStringList badgeFamilies;
        QFont badge, title, titleBold, date, subtitle, tile, menu;
        int amountColumn = -1; // the widest amount's advance, in the formats' language below
        bool amountArabic = false;
    };
    const Fonts &fonts() const;

    struct Fade
    {
        qreal from = 0;
        qreal to = 0;
        qint64 startedMs = 0;
    };
    qreal level(const Fade &fade) const;
    void step();

    const DraftListModel &m_model;
    QWidget *m_view;
    bool m_wide = false;
    DateTime m_now;
    // One clock for every fade, so that selecting all rows starts no timer per row.
    QElapsedTimer m_clock;
    QTimer m_frames;
    QHash<QString, Fade> m_fades;
    mutable QHash<QString, PreparedRow> m_prepared; // by draft id
    mutable bool m_preparedEnglish = false;
    mutable std::optional<Fonts> m_fonts;
    // The texts of the rows last painted and of their neighbours, shaped once: a row painted
    // again draws glyphs only.
    mutable ShapedTexts m_texts{2048};
};

// The Drafts tab: every stored draft of the environment, newest change first, with the
// selection header and, below, the send bar in selection mode or the running bar while a hidden
// run goes on. Announces the end of a run whose panel is hidden.
class DraftList final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit DraftList(AppServices &services, QWidget *parent = nullptr);
    ~DraftList() override;

    QListView *listView() const { return m_view; }
    DraftListModel *model() const { return m_model; }
    AsyncValueView *stateView() const { return m_state; }
    DraftSelectionHeader *selectionHeader() const { return m_header; }
    DraftSendBar *sendBar() const { return m_sendBar; }
    DraftRunningBar *runningBar() const { return m_runningBar; }
    bool wide() const;
    // The row menu's entries for a draft, as the user sees them (values "select", "open", "copy",
    // "delete").
    QStringList menuValues(const QString &id) const;

    // The gestures of a row.
    void tap(const QString &id);
    void longPress(const QString &id);
    void openMenu(const QString &id, const QPoint &globalPosition);
    QCoro::Task<> menuAction(QString id, QString value);

Q_SIGNALS:
    // A menu opened for a row (tests answer it).
    void menuShown(QMenu *menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void refresh();
    void runChanged();
    QString rowIdAt(const QPoint &viewportPosition) const;
    void go(const QString &location);

    AppServices &m_services;
    std::shared_ptr<DraftSelection> m_selection;
    std::shared_ptr<SignAndSendController> m_runs;
    std::vector<Subscription> m_subscriptions;
    bool m_wasRunning = false;

    AsyncValueView *m_state;
    EmptyView *m_empty;
    QPushButton *m_newInvoice;
    QWidget *m_content;
    QWidget *m_card;
    DraftSelectionHeader *m_header;
    QListView *m_view;
    DraftListModel *m_model;
    DraftRowDelegate *m_delegate;
    QStackedWidget *m_bars;
    DraftSendBar *m_sendBar;
    DraftRunningBar *m_runningBar;
    QWidget *m_noBar;

    QTimer m_holdTimer;
    QString m_pressedId;
    bool m_held = false;
};

} // namespace ravlo
