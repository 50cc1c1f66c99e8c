#pragma once

#include "domain/receipts/catalog.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace ravlo {

class CataloguePanel;
class EmptyView;
class SyncedTextField;

// The shown products of the page, one row each, with what a row needs to draw itself.
class ProductRowsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<Product> products, CategoryTree tree, QSet<QString> selected, bool selecting);
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_products.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const QList<Product> &products() const { return m_products; }
    const Product &product(int row) const { return m_products.at(row); }
    const CategoryTree &tree() const { return m_tree; }
    bool isSelected(const QString &id) const { return m_selected.contains(id); }
    bool selecting() const { return m_selecting; }

private:
    QList<Product> m_products;
    CategoryTree m_tree;
    QSet<QString> m_selected;
    bool m_selecting = false;
};

// Where a row was hit.
enum class RowPart { row, checkbox, category, tillSwitch, edit };

// Draws a product row in its wide form (columns) or its narrow form (name, codes and flags).
class ProductRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setForm(bool wide, bool showTaxes);
    bool wide() const { return m_wide; }
    bool showTaxes() const { return m_showTaxes; }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    RowPart partAt(const QRect &row, QPoint at, Qt::LayoutDirection direction, const ProductRowsModel &model) const;

    // The texts of a row, as drawn.
    static QString codesLine(const Product &product);
    static QString taxText(const Product &product);
    static QString priceText(const Product &product);

private:
    bool m_wide = true;
    bool m_showTaxes = true;
};

// The rows view: a tap toggles or opens, a long press toggles, and the checkbox, category,
// switch and edit cells of a wide row act on their own.
class ProductRowsView final : public QListView
{
    Q_OBJECT
public:
    explicit ProductRowsView(QWidget *parent = nullptr);
    ProductRowDelegate *rowDelegate() const { return m_delegate; }
    ProductRowsModel *rowsModel() const;
    // Acts as a click on that part of the row would.
    void activate(int row, RowPart part);
    void longPress(int row);

Q_SIGNALS:
    void toggleRequested(const QString &id);
    void openRequested(const Product &product);
    void tillRequested(const Product &product, bool onTill);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    ProductRowDelegate *m_delegate;
    QTimer m_press;
    int m_pressedRow = -1;
    bool m_longPressed = false;
};

// The column titles above the wide rows, with the checkbox of all shown products.
class ProductColumnsHeader final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ProductColumnsHeader(QWidget *parent = nullptr);
    void setState(int shown, int shownSelected, bool showTaxes);
    Qt::CheckState checkState() const;
    QString checkLabel() const;

Q_SIGNALS:
    void toggleAll();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_shown = 0;
    int m_selected = 0;
    bool m_showTaxes = true;
};

// The product panel: search, title and count, and the rows of the shown products; or, with an
// empty catalogue, the offer of starter products.
class ProductList final : public ThemedWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(QString)> search;
        std::function<void(QString)> toggle;
        std::function<void()> toggleAll;
        std::function<void()> selectMode;
        std::function<void(Product)> open;
        std::function<void(Product, bool)> setOnTill;
        std::function<void()> addStarters;
    };

    ProductList(Callbacks callbacks, QWidget *parent = nullptr);
    void setData(const QList<Product> &shown, const CategoryTree &tree, const QString &title, const QString &query,
                 const QSet<QString> &selected, bool selecting);
    // An empty catalogue: the offer instead of the rows.
    void setEmptyCatalogue(bool empty, qsizetype starterCount);
    void setShrink(bool shrink);
    // The selection bar above the rows, or none.
    void setBar(QWidget *bar);

    ProductRowsView *view() const { return m_view; }
    ProductColumnsHeader *header() const { return m_header; }
    SyncedTextField *searchField() const { return m_search; }
    QLabel *titleLabel() const { return m_title; }
    QPushButton *selectButton() const { return m_select; }
    EmptyView *noMatch() const { return m_noMatch; }
    QWidget *noProducts() const { return m_noProducts; }
    QPushButton *starterButton() const { return m_starter; }
    CataloguePanel *panel() const { return m_panel; }
    // The width the rows are laid out for.
    int bodyWidth() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void retranslate() override;
    void refreshTheme() override;

private:
    void relayout();
    void arrangeHead();
    void updateSelectButton();

    Callbacks m_callbacks;
    bool m_shrink = false;
    std::optional<bool> m_headShrink;
    bool m_empty = false;
    qsizetype m_starterCount = -1;
    QString m_titleText;
    QSet<QString> m_selected;
    bool m_selecting = false;
    QWidget *m_headBox;
    QVBoxLayout *m_headLayout;
    SyncedTextField *m_search;
    QLabel *m_title;
    QPushButton *m_select;
    QWidget *m_bodyBox;
    QVBoxLayout *m_barSlot;
    ProductColumnsHeader *m_header;
    ProductRowsView *m_view;
    ProductRowsModel *m_model;
    QStackedWidget *m_stack;
    EmptyView *m_noMatch;
    CataloguePanel *m_panel;
    QWidget *m_noProducts;
    CataloguePanel *m_noProductsPanel;
    QVBoxLayout *m_noProductsBody;
    QLabel *m_noProductsTitle;
    QPointer<QPushButton> m_starter;
    QPointer<QWidget> m_bar;
};

} // namespace ravlo
