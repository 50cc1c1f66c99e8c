#pragma once

#include "presentation/app/container/async_value.h"
#include "presentation/features/documents/documents_controller.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractListModel>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

class QFont;
class QLabel;
class QListView;
class QPushButton;
class QVBoxLayout;

namespace ravlo {

class AsyncValueView;
class EmptyView;
class ErrorView;
class InfoBanner;
class LoadingView;

// The status text of a row's badge in a cell of that width: whole whenever it fits (Arabic shaping
// can measure a word a pixel wider than its advance), else cut with an ellipsis.
QString badgeText(const QString &text, const QFont &font, int cellWidth);

// One row of the list as drawn: the document and what the list decided about it.
struct DocumentRowItem
{
    DocumentSummary summary;
    std::optional<DocumentDirection> direction;
};

// The list's items: a column header in the table form, one item per row, and the footer.
class DocumentRowsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, UuidRole };
    enum Kind { header, row, footer };
    using QAbstractListModel::QAbstractListModel;

    // Rows that extend the current ones are inserted, so the view keeps its place.
    void setRows(QList<DocumentRowItem> rows, bool table);
    void setMarks(std::optional<QString> open, bool selecting, QSet<QString> checked);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    Kind kind(int item) const;
    const DocumentRowItem &rowAt(int item) const { return m_rows.at(item - (m_table ? 1 : 0)); }
    int footerItem() const { return rowCount() - 1; }
    bool table() const { return m_table; }
    bool isOpen(const QString &uuid) const { return m_open && *m_open == uuid; }
    bool isChecked(const QString &uuid) const { return m_checked.contains(uuid); }
    bool selecting() const { return m_selecting; }

private:
    QList<DocumentRowItem> m_rows;
    bool m_table = false;
    std::optional<QString> m_open;
    bool m_selecting = false;
    QSet<QString> m_checked;
};

// The last item of the list: loading, Load more, "That's everything" or the error with Retry.
class DocumentListFooter final : public ThemedWidget
{
    Q_OBJECT
public:
    enum class Shape { loading, more, end, error };
    DocumentListFooter(std::function<void()> loadMore, QWidget *parent = nullptr);
    void setState(const DocumentsState &state);
    Shape shape() const { return m_shape; }
    QPushButton *loadMoreButton() const { return m_more; }
    QLabel *endLabel() const { return m_end; }
    ErrorView *errorView() const { return m_error; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    std::function<void()> m_loadMore;
    Shape m_shape = Shape::end;
    std::shared_ptr<const Failure> m_shownError;
    LoadingView *m_spinner;
    QPushButton *m_more;
    QLabel *m_end;
    ErrorView *m_error = nullptr;
    QVBoxLayout *m_layout;
};

// The scrolling rows of the documents list with the states around them.
class DocumentRows final : public ThemedWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(QString)> open;
        std::function<void(QString)> toggle;
        std::function<void(DocumentSummary)> print;
        std::function<void(DocumentSummary)> savePdf;
        std::function<void()> refresh;
        std::function<void()> loadMore;
        std::function<void()> clearFilters;
    };
    DocumentRows(Actions actions, QWidget *parent = nullptr);

    void setState(const AsyncValue<DocumentsState> &state, QList<DocumentRowItem> rows, bool table);
    void setMarks(std::optional<QString> open, bool selecting, QSet<QString> checked);

    QListView *view() const { return m_view; }
    DocumentRowsModel *model() const { return m_model; }
    DocumentListFooter *footer() const { return m_footer; }
    AsyncValueView *stateView() const { return m_state; }
    InfoBanner *offlineBanner() const { return m_banner; }
    // Over rows that a failed refresh left from before.
    InfoBanner *staleBanner() const { return m_stale; }
    EmptyView *emptyView() const { return m_emptyView; }
    QPushButton *clearFiltersButton() const { return m_clear; }
    // Whether the table form shows its trailing actions and issue dates at the list's width.
    bool wideTable() const;
    bool issueDateShown() const;
    // The item under a point of the viewport, and whether the point is on its print or save button.
    enum class Hit { none, row, print, save };
    Hit hitAt(const QPoint &viewportPoint, int *item = nullptr) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void retranslate() override;
    void refreshTheme() override;

private:
    void scrolled();
    void maybeAutoLoad();
    void placeFooter();
    bool footerInView() const;

    Actions m_actions;
    std::optional<DocumentsState> m_value;
    InfoBanner *m_banner;
    InfoBanner *m_stale;
    std::exception_ptr m_staleError;
    QListView *m_view;
    DocumentRowsModel *m_model;
    DocumentListFooter *m_footer;
    QWidget *m_empty;
    EmptyView *m_emptyView;
    QPushButton *m_clear;
    AsyncValueView *m_state;
    QTimer m_longPress;
    int m_pressedItem = -1;
    bool m_longPressed = false;
    bool m_autoArmed = false;
};

} // namespace ravlo
