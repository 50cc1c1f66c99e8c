/*
 * Shows products as a grid of tiles to tap, with an optional last cell for an item that isn't
 * listed. ProductGrid hands the items to ProductGridModel, which resets or updates in place; the
 * delegate reads product, category and quantity from the model and lays a tile out in
 * productParts. preparedParts keeps that layout per row at the origin, and painting uses a copy
 * moved to the cell. arrange() works out the columns and the cell size and gives them to the
 * delegate before the view lays out again. Taps leave as productTapped or oneOffTapped.
 */
#include "presentation/features/receipts/view/receipt_till_grid.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/features/receipts/receipt_till_rules.h"
#include "presentation/features/receipts/view/receipt_till_look.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/value_text.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx tileNotCategorized{u"Not categorized", u"بدون فئة"};
constexpr Tx notListedTitle{u"Item not in the list", u"صنف غير موجود في القائمة"};
constexpr Tx oneOffText{u"One-off sale: type its details", u"بيع لمرة واحدة: اكتب بياناته"};

using till::priceFont;
QString gridLanguage() { return till::languageCode(); }

} // namespace

ProductGridModel::ProductGridModel(QObject *parent) : QAbstractListModel(parent) {}

void ProductGridModel::setItems(const QList<Product> &products, const CategoryTree &tree,
                                const QHash<QString, Decimal> &quantities, bool oneOff)
{
    // A reset makes the view start over and empties the delegate's prepared tiles, so it is kept
    // for when the rows themselves differ. A new quantity takes the short way: dataChanged
    // repaints, and preparedParts lays out again only the tiles whose quantity differs.
    if (products == m_products && oneOff == m_oneOff) {
        // Only the categories or quantities moved: repaint in place.
        m_tree = tree;
        if (quantities != m_quantities) {
            m_quantities = quantities;
            // index(rowCount() - 1) would be invalid in an empty grid, hence the check before it.
            if (rowCount() > 0)
                Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        }
        return;
    }
    beginResetModel();
    m_products = products;
    m_tree = tree;
    m_quantities = quantities;
    m_oneOff = oneOff;
    endResetModel();
}

int ProductGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children. The one-off cell is counted after the products.
    return parent.isValid() ? 0 : int(m_products.size()) + (m_oneOff ? 1 : 0);
}

const Product *ProductGridModel::productAt(int row) const
{
    // Null for the one-off cell and for rows out of range. The pointer leads into m_products and
    // is good only until setItems replaces the list.
    return row >= 0 && row < m_products.size() ? &m_products[row] : nullptr;
}

std::optional<ProductCategory> ProductGridModel::categoryAt(int row) const
{
    const Product *p = productAt(row);
    return p ? till::categoryOf(m_tree, *p) : std::nullopt;
}

std::optional<Decimal> ProductGridModel::quantityAt(int row) const
{
    const Product *p = productAt(row);
    // A product missing from the map has no quantity at all, which differs from a stored zero; the
    // tile shows a badge for neither.
    if (!p || !m_quantities.contains(p->id))
        return std::nullopt;
    return m_quantities.value(p->id);
}

QVariant ProductGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const AppLocalizations &l10n = activeL10n();
    // Has to come before the product is looked up, since productAt gives null for this row and the
    // cell would lose its text.
    if (oneOffAt(row)) {
        if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole)
            return notListedTitle.text(l10n);
        if (role == oneOffRole)
            return true;
        return {};
    }
    const Product *p = productAt(row);
    if (!p)
        return {};
    switch (role) {
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole:
        return till::tileLabel(*p, l10n);
    case productRole:
        return p->id;
    case quantityRole:
        // A product without a quantity falls out of the condition and gives an empty value.
        if (const std::optional<Decimal> q = quantityAt(row))
            return till::quantityText(*q);
        return {};
    default:
        return {};
    }
}

void ProductGridModel::retranslate()
{
    // Sent before dataChanged, so the delegate has dropped the texts in the old language by the
    // time the view is told to repaint.
    Q_EMIT retranslated();
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

// ---------------------------------------------------------------------------------------------

ProductTileDelegate::ProductTileDelegate(const ProductGridModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
    // Other products in the rows, or the language's texts again.
    connect(model, &QAbstractItemModel::modelReset, this, &ProductTileDelegate::forgetPrepared);
    // A separate signal is needed because dataChanged alone leaves the prepared tiles in place: it
    // is also sent for mere changes of quantity.
    connect(model, &ProductGridModel::retranslated, this, &ProductTileDelegate::forgetPrepared);
}

void ProductTileDelegate::forgetPrepared() const
{
    m_prepared.clear();
}

// Leaves the prepared tiles alone: preparedParts compares the cell's size and the compact flag,
// and arrange() derives the gap from that flag.
void ProductTileDelegate::setGeometry(int cellWidth, int gap, int rowHeight, bool compact)
{
    m_cellWidth = cellWidth;
    m_gap = gap;
    m_rowHeight = rowHeight;
    m_compact = compact;
}

QSize ProductTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Equal to the grid size set in arrange(), so the cell passed to painting includes the gap
    // that tileRect takes off.
    return {m_cellWidth, m_rowHeight + m_gap};
}

QRect ProductTileDelegate::tileRect(const QRect &cell, bool) const
{
    // The halves add up to the gap even when it is odd: a gap of 9 takes 4 px at the left and top
    // and 5 px at the right and bottom, so neighbouring tiles are still 9 px apart.
    const int half = m_gap / 2;
    return cell.adjusted(half, half, -(m_gap - half), -(m_gap - half));
}

void ProductTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect tile = tileRect(option.rect, rtl);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (m_model->oneOffAt(index.row()))
        paintOneOff(p, option, tile);
    else
        paintProduct(p, option, index.row(), tile);
    p->restore();
}

namespace {

// Up to two lines of the name at the width, the second cut with an ellipsis.
QStringList nameLines(const QString &name, const QFont &font, int width, bool rtl)
{
    QTextLayout layout(name, font);
    QTextOption option;
    // Breaks between words where it can and inside a word that is wider than the line by itself.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return {};
    }
    // The width has to be set before the next line is created, as the second line starts where the
    // first one ends.
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (second.isValid())
        second.setLineWidth(width);
    layout.endLayout();
    QStringList out{name.mid(first.textStart(), first.textLength()).trimmed()};
    // Takes the rest of the name, not just what the second line holds, so a name needing three
    // lines ends in an ellipsis instead of stopping without a sign. Trimming drops the space at
    // the break.
    if (second.isValid())
        out << QFontMetrics(font).elidedText(name.mid(second.textStart()).trimmed(), Qt::ElideRight, width);
    return out;
}

} // namespace

// Works out a whole tile without painting, in the coordinates of option.rect. Pieces are placed
// left to right and mirrored one by one. The order matters: the badge limits the category, and the
// category and the price line leave the band for the name. A row without a product gives empty
// parts.
ProductTileParts ProductTileDelegate::productParts(const QStyleOptionViewItem &option, int row) const
{
    ProductTileParts parts;
    const Product *product = m_model->productAt(row);
    if (!product)
        return parts;
    const QWidget *w = option.widget;
    const AppLocalizations &l10n = activeL10n();
    const Qt::LayoutDirection direction = option.direction;
    parts.tile = tileRect(option.rect, direction == Qt::RightToLeft);
    const int hInset = m_compact ? 12 : 14;
    const int vInset = m_compact ? 10 : 12;
    const QRect inner = parts.tile.adjusted(hInset, vInset, -hInset, -vInset);
    parts.inner = inner;

    // The quantity's badge over the top end corner, outside the tile as far as the cell's gap
    // lets it: as wide as its number.
    const QRect &tile = parts.tile;
    int categoryEnd = inner.right();
    if (const std::optional<Decimal> quantity = m_model->quantityAt(row); quantity && quantity->isPositive()) {
        parts.badgeText = till::quantityText(*quantity);
        parts.badgeFont = bodyFont(w, 13, 700);
        // At least as wide as high, so a single digit sits in a circle; longer numbers stretch it
        // into a pill.
        const int bw = std::max(26, QFontMetrics(parts.badgeFont).horizontalAdvance(parts.badgeText) + 14);
        const int bh = 26;
        // Wants to rise 13 px above the tile but stops at half the gap, where the cell ends. With
        // the tile's top at 100 and a gap of 12, the two candidates are 87 and 94, and 94 is
        // taken.
        const int y = std::max(tile.top() + 1 - 3 - bh / 2 + 2, tile.top() - m_gap / 2);
        // Reaches 5 px past the tile's end edge. In a tile from 0 to 199 a 26 px badge spans 179
        // to 204; with insets of 14 the category then ends at 173 instead of 185.
        const QRect logical(tile.right() + 5 - bw + 1, y, bw, bh);
        parts.badge = QStyle::visualRect(direction, tile, logical);
        // The category ends clear of it.
        categoryEnd = std::min(categoryEnd, logical.left() - 6);
    }

    // Category line, up to the badge of a product in the sale.
    const std::optional<ProductCategory> category = m_model->categoryAt(row);
    parts.categoryColor = category ? argb(category->color) : argb(till::uncategorizedArgb);
    parts.smallFont = bodyFont(w, 11.5);
    const QFontMetrics sm(parts.smallFont);
    const int catH = sm.height();
    parts.square = QStyle::visualRect(direction, inner, QRect(inner.left(), inner.top() + (catH - 8) / 2, 8, 8));
    // 14 px are the 8 px square and a gap of 6. The maximum keeps the width from going negative
    // when a wide badge leaves no room.
    parts.category = QStyle::visualRect(
        direction, inner, QRect(inner.left() + 14, inner.top(), std::max(0, categoryEnd - inner.left() - 14 + 1), catH));
    parts.categoryText = sm.elidedText(category ? category->name(gridLanguage()) : tileNotCategorized.text(l10n),
                                       Qt::ElideRight, parts.category.width());

    // Price line on the bottom's baseline; a range reads low to high in both directions.
    const bool priced = till::hasPrice(*product);
    const QString price = priced ? Formats::ltr(till::priceText(*product, l10n)) : till::priceText(*product, l10n);
    parts.priced = priced;
    parts.priceFont = priced ? priceFont(m_compact ? 15 : 16) : bodyFont(w, 12);
    const QFontMetrics pm(parts.priceFont);
    // The price and the text after it are both hung from this baseline by their own ascent, so
    // they line up although their fonts differ.
    const int baseline = inner.bottom() - pm.descent();
    parts.priceText = pm.elidedText(price, Qt::ElideRight, inner.width());
    const int priceW = std::min(pm.horizontalAdvance(parts.priceText), inner.width());
    parts.price = QStyle::visualRect(direction, inner, QRect(inner.left(), baseline - pm.ascent(), priceW, pm.height()));
    QString after;
    parts.afterFont = parts.smallFont;
    // The number of variants shows only when one price covers them all. Variants with differing
    // prices go on to the next case and show the product's code, in a window that isn't compact.
    if (!product->variants.isEmpty() && !till::pricesDiffer(*product)) {
        after = l10n.variantsCount(product->variants.size());
    } else if (!m_compact && !product->internalCode.isEmpty()) {
        after = u'#' + product->internalCode;
        parts.afterFont = AppTheme::mono(11.5);
    }
    // Left out altogether when the price takes the line; parts.after then stays null, which the
    // name's band below checks.
    if (!after.isEmpty() && priceW + 8 < inner.width()) {
        const QFontMetrics am(parts.afterFont);
        const int room = inner.width() - priceW - 8;
        parts.after = QStyle::visualRect(direction, inner,
                                         QRect(inner.left() + priceW + 8, baseline - am.ascent(), room, am.height()));
        parts.afterText = am.elidedText(after, Qt::ElideRight, room);
    }

    // The name between them: lines 1.3 times the font size apart, as many as fit (at most two),
    // the free space shared above and below.
    const QString name = product->name(gridLanguage());
    const qreal nameSize = m_compact ? 14 : 14.5;
    parts.nameFont = bodyFont(w, nameSize, 500);
    const QFontMetrics nm(parts.nameFont);
    const qreal lineStep = nameSize * 1.3;
    parts.nameRtl = name.isRightToLeft();
    const int bandTop = parts.category.bottom() + 1;
    const int bandBottom = std::min(parts.price.top(), parts.after.isNull() ? parts.price.top() : parts.after.top());
    QStringList lines = nameLines(name, parts.nameFont, inner.width(), parts.nameRtl);
    const auto blockHeight = [&](qsizetype n) { return int(std::ceil(n * lineStep)); };
    // Two lines need ceil(2 * 18.85) = 38 px, or 37 px when compact. If the band is lower, the
    // whole name is cut anew to one line, rather than keeping only the first of the two.
    if (lines.size() > 1 && blockHeight(2) > bandBottom - bandTop)
        lines = {nm.elidedText(name, Qt::ElideRight, inner.width())};
    // In a band of 50 px, two lines of 38 px together start 6 px down. A block higher than the
    // band starts at its top.
    const qreal top = bandTop + std::max(0, (bandBottom - bandTop - blockHeight(lines.size())) / 2);
    // The font's ascent and descent shared out over the line's height.
    parts.nameAscent = lineStep * nm.ascent() / std::max(1, nm.ascent() + nm.descent());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        parts.nameLines << QRectF(inner.left(), top + i * lineStep, inner.width(), lineStep);
        parts.nameTexts << lines[i];
    }
    return parts;
}

namespace {

// Takes the parts by value, so the prepared tile keeps its place at the origin. A rectangle added
// to ProductTileParts has to be listed here as well.
ProductTileParts translated(ProductTileParts parts, const QPoint &by)
{
    for (QRect *r : {&parts.tile, &parts.inner, &parts.square, &parts.category, &parts.price})
        r->translate(by);
    // A null rectangle stands for a piece the tile doesn't show.
    for (QRect *r : {&parts.after, &parts.badge})
        if (!r->isNull())
            r->translate(by);
    for (QRectF &line : parts.nameLines)
        line.translate(by);
    return parts;
}

} // namespace

// productParts with a memory per row. Cell size, direction, language and the compact flag apply to
// all tiles and empty everything when they change; category and quantity are compared per row.
// Fonts are not compared, so a change of theme or font has to go through forgetPrepared().
ProductTileParts ProductTileDelegate::preparedParts(const QStyleOptionViewItem &option, int row) const
{
    const PreparedFor now{option.rect.size(), option.direction, activeL10n().isEnglish(), m_compact};
    if (now != m_preparedFor) {
        m_prepared.clear();
        m_preparedFor = now;
    }
    std::optional<ProductCategory> category = m_model->categoryAt(row);
    std::optional<Decimal> quantity = m_model->quantityAt(row);
    auto it = m_prepared.find(row);
    if (it == m_prepared.end() || it->category != category || it->quantity != quantity) {
        // Only the position is changed; the size and the direction still come from the view, as
        // the layout depends on them.
        QStyleOptionViewItem atOrigin(option);
        atOrigin.rect.moveTopLeft(QPoint(0, 0));
        it = m_prepared.insert(row, Prepared{productParts(atOrigin, row), std::move(category), std::move(quantity)});
    }
    return translated(it->parts, option.rect.topLeft());
}

void ProductTileDelegate::paintProduct(QPainter *p, const QStyleOptionViewItem &option, int row,
                                       const QRect &tile) const
{
    // A row that has lost its product is left blank, without even a frame.
    if (!m_model->productAt(row))
        return;
    const QWidget *w = option.widget;
    const J8Tokens &t = J8Tokens::of(w);
    const bool rtl = option.direction == Qt::RightToLeft;
    const std::optional<Decimal> quantity = m_model->quantityAt(row);
    const bool inSale = quantity && quantity->isPositive();
    const QColor accent = argb(till::accentArgb);
    const ProductTileParts parts = preparedParts(option, row);

    // Half a pixel inwards puts a 1 px outline on whole pixels instead of smearing it over two.
    QRectF box = QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5);
    if (inSale) {
        QColor glow = t.focusRing;
        glow.setAlphaF(0.35);
        p->setPen(QPen(glow, 3));
        p->setBrush(Qt::NoBrush);
        // A product in the sale gets a ring in place of the shadow. It lies 1.5 px outside the
        // tile, so its corner radius grows from 14 to 15.5 to stay parallel. The surface is
        // painted afterwards and covers the ring's inner half.
        p->drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 15.5, 15.5);
    } else {
        for (const ShadowLayer &layer : t.shadowSmall) {
            p->setPen(Qt::NoPen);
            p->setBrush(layer.color);
            p->drawRoundedRect(box.translated(layer.offset), 14, 14);
        }
    }
    p->setBrush(t.surface);
    p->setPen(inSale ? QPen(accent, 1.5) : QPen(t.line, 1));
    p->drawRoundedRect(box, 14, 14);

    p->setPen(Qt::NoPen);
    p->setBrush(parts.categoryColor);
    p->drawRoundedRect(parts.square, 2, 2);
    p->setFont(parts.smallFont);
    p->setPen(t.inkMuted);
    drawValue(p, parts.category, Qt::AlignVCenter | Qt::AlignLeading, parts.categoryText, option.direction);

    // The name in its own direction, from the tile's start edge.
    p->setFont(parts.nameFont);
    p->setPen(t.ink);
    const QFontMetricsF nm(parts.nameFont);
    p->save();
    // Two directions are at work: the name's own orders its characters, the window's picks the
    // edge it starts from. An English name in an Arabic window reads left to right but ends at the
    // tile's right edge.
    p->setLayoutDirection(parts.nameRtl ? Qt::RightToLeft : Qt::LeftToRight);
    for (qsizetype i = 0; i < parts.nameLines.size(); ++i) {
        const QRectF &line = parts.nameLines[i];
        // Measured because drawText at a point has no alignment: for the right edge, the start is
        // the edge less the text's width.
        const qreal width = nm.horizontalAdvance(parts.nameTexts[i]);
        const qreal x = rtl ? line.right() - width : line.left();
        p->drawText(QPointF(x, line.top() + parts.nameAscent), parts.nameTexts[i]);
    }
    p->restore();

    p->setFont(parts.priceFont);
    p->setPen(parts.priced ? t.ink : t.inkMuted);
    // Prices read left to right; in Arabic the run sits at the start (right) edge.
    p->save();
    p->setLayoutDirection(Qt::LeftToRight);
    // The box was mirrored already and is as wide as the text, so aligning left in it is right for
    // both directions.
    p->drawText(parts.price, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight, parts.priceText);
    p->restore();
    if (!parts.afterText.isEmpty()) {
        p->setFont(parts.afterFont);
        p->setPen(t.inkMuted);
        drawValue(p, parts.after, Qt::AlignVCenter | Qt::AlignLeading, parts.afterText, option.direction);
    }

    // The badge over the top end corner, outside the tile.
    if (inSale && !parts.badge.isNull()) {
        // Drawn last, so that it lies over the tile's outline.
        const QRect &badge = parts.badge;
        p->setPen(Qt::NoPen);
        p->setBrush(accent);
        p->drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
        p->setFont(parts.badgeFont);
        p->setPen(argb(till::onAccentArgb));
        p->drawText(badge, Qt::AlignCenter, parts.badgeText);
    }
}

void ProductTileDelegate::paintOneOff(QPainter *p, const QStyleOptionViewItem &option, const QRect &tile) const
{
    const QWidget *w = option.widget;
    const J8Tokens &t = J8Tokens::of(w);
    const AppLocalizations &l10n = activeL10n();
    const bool rtl = option.direction == Qt::RightToLeft;
    QPen dashed(t.lineStrong, 1.5, Qt::DashLine);
    p->setPen(dashed);
    p->setBrush(Qt::NoBrush);
    // Drawn in by half the 1.5 px pen, which keeps the dashes inside the tile.
    p->drawRoundedRect(QRectF(tile).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);

    const QRect inner = tile.adjusted(14, 10, -14, -10);
    const QFont titleFont = bodyFont(w, 14, 500);
    const QFont small = bodyFont(w, 12);
    const QFontMetrics tm(titleFont), sm(small);
    // The icon, a gap of 4, the title's line and two lines of small text. Two are counted even if
    // the text needs one, and a block higher than the tile starts at the top.
    const int total = 20 + 4 + tm.height() + 2 * sm.height();
    int y = inner.top() + std::max(0, (inner.height() - total) / 2);
    const QRect iconRect = QStyle::visualRect(option.direction, inner, QRect(inner.left(), y, 20, 20));
    themedIcon(IconSubject::add, t.ink).paint(p, iconRect);
    // The icon's 20 px and the gap of 4 counted in the total.
    y += 24;
    const int align = rtl ? Qt::AlignRight : Qt::AlignLeft;
    p->setFont(titleFont);
    p->setPen(t.ink);
    p->drawText(QRect(inner.left(), y, inner.width(), tm.height()), align | Qt::AlignVCenter,
                tm.elidedText(notListedTitle.text(l10n), Qt::ElideRight, inner.width()));
    y += tm.height();
    p->setFont(small);
    p->setPen(t.inkMuted);
    p->drawText(QRect(inner.left(), y, inner.width(), 2 * sm.height()), align | Qt::AlignTop | Qt::TextWordWrap,
                oneOffText.text(l10n));
}

// ---------------------------------------------------------------------------------------------

ProductGrid::ProductGrid(QWidget *parent) : QListView(parent)
{
    m_model = new ProductGridModel(this);
    m_delegate = new ProductTileDelegate(m_model, this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    // The gap is part of each cell already; spacing on top would break the column width worked out
    // in arrange().
    setSpacing(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(u"QListView { background: transparent; }"_s);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (m_model->oneOffAt(index.row())) {
            Q_EMIT oneOffTapped();
        } else if (const Product *p = m_model->productAt(index.row())) {
            // A copy, as a receiver may call setItems while the signal is being handled, and the
            // pointer into the model's list would then lead nowhere.
            const Product copy = *p;
            Q_EMIT productTapped(copy);
        }
    });
    // Sets the cell size before the first items arrive; each resize works it out again.
    arrange();
}

void ProductGrid::setItems(const QList<Product> &products, const CategoryTree &tree,
                           const QHash<QString, Decimal> &quantities, bool oneOff)
{
    m_model->setItems(products, tree, quantities, oneOff);
}

ProductTileParts ProductGrid::tileParts(int row) const
{
    // Lays the tile out afresh where the view has it now, past the prepared ones. The one-off cell
    // and rows out of range give empty parts.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(m_model->index(row));
    return m_delegate->productParts(option, row);
}

ProductTileParts ProductGrid::paintedTileParts(int row) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(m_model->index(row));
    // Takes the same way as painting, including the prepared tile and its move, so it gives what
    // is on the screen.
    return m_delegate->preparedParts(option, row);
}

void ProductGrid::setCompactWindow(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    arrange();
}

void ProductGrid::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // After the base class, and again when the scroll bar comes or goes, since that changes the
    // viewport's width.
    arrange();
}

bool ProductGrid::event(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_model->retranslate();
    else if (event->type() == themeChangedEvent() || event->type() == QEvent::FontChange)
        m_delegate->forgetPrepared();
    return QListView::event(event);
}

void ProductGrid::arrange()
{
    const int gap = till::gridGap(m_compact);
    const int rowH = till::gridRowHeight(m_compact);
    // Each cell holds half a gap on each side: the tiles share the width and the badge of a tile
    // has room outside it.
    // Room for the scroll bar is kept, so that its appearance never wraps a row.
    const int bar = std::max(verticalScrollBar()->sizeHint().width(), style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    // The same with and without the bar: with a bar of 14 px and a viewport of 1000, hidden gives
    // 1000 - 14 - 2 = 984, and shown the viewport is 986, which gives 984 again. Four columns are
    // then 246 px each.
    const int usable = viewport()->width() - (verticalScrollBar()->isVisible() ? 0 : bar) - 2;
    // Counted from the grid's full width, not the viewport's, so the scroll bar can't change the
    // number. It has to be at least 1, as the width is divided by it next.
    m_columns = till::gridColumns(width(), m_compact);
    const QSize cell(std::max(1, usable / m_columns), rowH + gap);
    // The delegate gets its sizes first, because setting the grid size makes the view lay out its
    // cells again. An unchanged size is skipped to spare that work.
    m_delegate->setGeometry(cell.width(), gap, rowH, m_compact);
    if (gridSize() != cell)
        setGridSize(cell);
}

} // namespace ravlo
