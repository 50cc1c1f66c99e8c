#pragma once

#include "domain/receipts/catalog.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace ravlo {

// The till's tiles as list items: one per product, then the one-off item when offered.
class ProductGridModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { productRole = Qt::UserRole + 1, oneOffRole, quantityRole };

    explicit ProductGridModel(QObject *parent = nullptr);
    // Replaces the items; a quantity change alone repaints without a reset.
    void setItems(const QList<Product> &products, const CategoryTree &tree, const QHash<QString, Decimal> &quantities,
                  bool oneOff);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const Product *productAt(int row) const;
    std::optional<ProductCategory> categoryAt(int row) const;
    std::optional<Decimal> quantityAt(int row) const;
    bool oneOffAt(int row) const { return m_oneOff && row == m_products.size(); }
    // Texts change with the language.
    void retranslate();

Q_SIGNALS:
    void retranslated();

private:
    QList<Product> m_products;
    CategoryTree m_tree;
    QHash<QString, Decimal> m_quantities;
    bool m_oneOff = false;
};

// Where a product tile's texts go, in the cell's coordinates, and what they show.
struct ProductTileParts
{
    QRect tile, inner;
    QRect square, category;
    QColor categoryColor;
    QString categoryText;
    QFont smallFont;
    QFont nameFont;
    bool nameRtl = false;
    QList<QRectF> nameLines; // each line's box, 1.3 times the font size high
    qreal nameAscent = 0;    // from a line's top to its baseline
    QStringList nameTexts;
    QFont priceFont;
    bool priced = false;
    QRect price;
    QString priceText;
    QFont afterFont;
    QRect after; // null without a count or code after the price
    QString afterText;
    QRect badge; // null while the product is not in the sale
    QString badgeText;
    QFont badgeFont;

    friend bool operator==(const ProductTileParts &, const ProductTileParts &) = default;
};

// Paints a product tile or the one-off tile inside its cell; the cell keeps the gap, so the
// in-sale badge sits outside the tile.
class ProductTileDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ProductTileDelegate(const ProductGridModel *model, QObject *parent = nullptr);
    void setGeometry(int cellWidth, int gap, int rowHeight, bool compact);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    ProductTileParts productParts(const QStyleOptionViewItem &option, int row) const;
    // productParts as kept from an earlier paint while the tile's product, category, cell size,
    // direction and language stay the same.
    ProductTileParts preparedParts(const QStyleOptionViewItem &option, int row) const;
    // Drops the kept parts (new items, another theme or language).
    void forgetPrepared() const;
    // The tile's own rectangle inside a cell.
    QRect tileRect(const QRect &cell, bool rightToLeft) const;

private:
    void paintProduct(QPainter *p, const QStyleOptionViewItem &option, int row, const QRect &tile) const;
    void paintOneOff(QPainter *p, const QStyleOptionViewItem &option, const QRect &tile) const;

    // A tile's parts laid out in a cell at the origin, and what they were made from.
    struct Prepared
    {
        ProductTileParts parts;
        std::optional<ProductCategory> category;
        std::optional<Decimal> quantity;
    };
    struct PreparedFor
    {
        QSize cell;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool english = false;
        bool compact = false;
        friend bool operator==(const PreparedFor &, const PreparedFor &) = default;
    };

    const ProductGridModel *m_model;
    int m_cellWidth = 200;
    int m_gap = 12;
    int m_rowHeight = 112;
    bool m_compact = false;
    mutable QHash<int, Prepared> m_prepared;
    mutable PreparedFor m_preparedFor;
};

// The grid of tiles: columns by its own width, fixed row heights, lazy painting.
class ProductGrid final : public QListView
{
    Q_OBJECT
public:
    explicit ProductGrid(QWidget *parent = nullptr);
    void setItems(const QList<Product> &products, const CategoryTree &tree, const QHash<QString, Decimal> &quantities,
                  bool oneOff);
    void setCompactWindow(bool compact);
    int columns() const { return m_columns; }
    ProductGridModel *gridModel() const { return m_model; }
    // The cell of a row, in viewport coordinates.
    QRect cellRect(int row) const { return visualRect(m_model->index(row)); }
    // How a product's tile is laid out where it stands now.
    ProductTileParts tileParts(int row) const;
    // The layout a paint of the tile uses: kept from an earlier paint while still right.
    ProductTileParts paintedTileParts(int row) const;

Q_SIGNALS:
    void productTapped(const Product &product);
    void oneOffTapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void arrange();

    ProductGridModel *m_model;
    ProductTileDelegate *m_delegate;
    bool m_compact = false;
    int m_columns = 2;
};

} // namespace ravlo
