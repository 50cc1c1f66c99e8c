/*
 * Draws the product list as painted rows with a search head, a column header and an empty state,
 * and passes what the user does to callbacks. setData() fills the model and the counts, the
 * delegate paints from the model, and a click is mapped back to a cell through the same
 * columnsFor() geometry that painted it. relayout() picks narrow rows, wide rows or wide rows with
 * taxes from the width of the body. The list changes no product and no selection itself: a click
 * only goes out, and the rows change when setData() is called again.
 */
#include "presentation/features/products/view/product_list.h"

#include "l10n/formats.h"
#include "presentation/features/products/catalogue_rules.h"
#include "presentation/features/products/view/catalogue_panels.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/icons.h"
#include "presentation/theme/letter_spacing.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/synced_text_field.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleHints>
#include <QVBoxLayout>

namespace ravlo {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr Tx searchHint{u"Search a product or code", u"ابحث عن منتج أو كود"};
constexpr Tx selectText{u"Select", u"تحديد"};
// Ends in an open bracket because the count and the closing bracket are appended in code: 12 rows
// give "Select all (12)".
constexpr Tx selectAllProductsLead{u"Select all (", u"تحديد الكل ("};
constexpr Tx productText{u"Product", u"المنتج"};
constexpr Tx beforeTax{u"Before tax", u"قبل الضريبة"};
constexpr Tx taxesText{u"Taxes", u"الضرائب"};
constexpr Tx onTillText{u"On till", u"في البيع"};
constexpr Tx noProductsHere{u"No products here", u"لا توجد منتجات هنا"};
constexpr Tx priceAtTill{u"Price at the till", u"السعر عند البيع"};
constexpr Tx noItemCode{u"No item code", u"بدون كود صنف"};
// The trailing space matters, since the product's name is appended directly.
constexpr Tx selectLead{u"Select ", u"تحديد "};
constexpr Tx chooseCategory{u"Choose a category", u"اختر فئة"};
constexpr Tx noCategory{u"No category", u"بدون فئة"};
constexpr Tx hiddenText{u"Hidden", u"مخفي"};
constexpr Tx editText{u"Edit", u"تعديل"};
constexpr Tx allProductsText{u"All", u"الكل"};
constexpr Tx noProductsYet{u"No products yet", u"لا توجد منتجات بعد"};
constexpr Tx emptyNoStarters{u"Add one with New product: an item code with a name, a price and a category.",
                             u"أضف منتجًا جديدًا: كود صنف باسم وسعر وفئة."};
constexpr Tx emptyStarters{u"Start from your item codes and what you sold recently; set names, prices and categories in "
                           u"Products & categories.",
                           u"ابدأ بأكواد أصنافك وما بعته مؤخرًا، ثم حدّد الأسماء والأسعار والفئات من المنتجات والفئات."};

// Both limits are compared with the body's width: 519 gives narrow rows, 520 wide rows without
// taxes, and 700 adds the taxes column.
constexpr int kWideBody = 520;
constexpr int kTaxesBody = 700;

// The cells of a wide row in reading order from the start, for a row at x = 0.
struct Columns
{
    QRect check, name, category, price, taxes, till, edit;
};

// Cells with a fixed width are served first, and name and category share the rest five to three.
// With taxes at 700 wide, 700 - 44 - 300 leaves 356: 222 for the name and 134 for the category.
// The cells run left to right whatever the language; visual() mirrors them afterwards.
Columns columnsFor(const QRect &r, bool showTaxes)
{
    const int fixed = 100 + 16 + (showTaxes ? 80 : 0) + 64 + 40;
    // In a row too narrow for the fixed cells, name and category get zero width instead of a
    // negative one.
    const int free = std::max(0, r.width() - 44 - fixed);
    const int name = free * 5 / 8;
    Columns c;
    int x = r.left();
    c.check = QRect(x, r.top(), 44, r.height());
    x += 44;
    c.name = QRect(x, r.top(), name, r.height());
    x += name;
    // The category takes the remainder, not its own 3/8, so rounding loses no pixel.
    c.category = QRect(x, r.top(), free - name, r.height());
    x += free - name;
    c.price = QRect(x, r.top(), 100, r.height());
    // The price's 100 plus a gap of 16, which keeps its end-aligned figures off the next column.
    x += 116;
    c.taxes = QRect(x, r.top(), showTaxes ? 80 : 0, r.height());
    x += showTaxes ? 80 : 0;
    c.till = QRect(x, r.top(), 64, r.height());
    x += 64;
    c.edit = QRect(x, r.top(), 40, r.height());
    return c;
}

// Mirrors a cell inside its row for right-to-left layouts and returns it unchanged otherwise. In a
// row 520 wide, the check cell at 0 to 44 moves to start at 476.
QRect visual(Qt::LayoutDirection d, const QRect &row, const QRect &logical) { return QStyle::visualRect(d, row, logical); }

// Draws one line of text, shortened with an ellipsis where it is wider than the rectangle. `end`
// asks for the reading end of the cell instead of its start.
void drawText(QPainter *p, const QRect &r, const QString &text, const QFont &font, const QColor &colour, bool end,
              Qt::LayoutDirection d)
{
    p->setFont(font);
    p->setPen(colour);
    // Start is left in English and right in Arabic, and `end` flips either. AlignAbsolute below
    // then stops the painter from mirroring the side a second time.
    const bool right = (d == Qt::RightToLeft) != end;
    p->drawText(r, int(Qt::AlignAbsolute | Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft)),
                QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width()));
}

} // namespace

// Products, tree, selection and mode are replaced together inside one reset, so the view can't
// paint new products with an old selection.
void ProductRowsModel::setRows(QList<Product> products, CategoryTree tree, QSet<QString> selected, bool selecting)
{
    beginResetModel();
    m_products = std::move(products);
    m_tree = std::move(tree);
    m_selected = std::move(selected);
    m_selecting = selecting;
    endResetModel();
}

QVariant ProductRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    const Product &p = m_products.at(index.row());
    if (role == Qt::DisplayRole)
        return p.name(catalogueLanguage());
    // In selection mode the row is its check box to assistive technology.
    if (role == Qt::AccessibleTextRole)
        return m_selecting ? selectLead.text(activeL10n()) + p.name(catalogueLanguage()) : p.name(catalogueLanguage());
    // Answered outside selection mode too; flags() decides whether the row counts as checkable.
    if (role == Qt::CheckStateRole)
        return m_selected.contains(p.id) ? Qt::Checked : Qt::Unchecked;
    return {};
}

Qt::ItemFlags ProductRowsModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    return m_selecting && index.isValid() ? base | Qt::ItemIsUserCheckable : base;
}

// Only stores the form. The caller has to lay the view out again, as relayout() does, because the
// row height changes with it.
void ProductRowDelegate::setForm(bool wide, bool showTaxes)
{
    m_wide = wide;
    m_showTaxes = showTaxes;
}

// These heights are repeated in relayout(), which multiplies them by the row count; change both
// places together.
QSize ProductRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {200, m_wide ? 60 : 72};
}

// Joins what the product has and skips what it lacks, so one without codes or variants gives an
// empty string. An item code A1 with internal code 7 reads "A1 · #7"; an internal code equal to
// the item code isn't shown twice.
QString ProductRowDelegate::codesLine(const Product &p)
{
    QStringList parts;
    if (!p.itemCode.isEmpty())
        parts << p.itemCode;
    if (!p.internalCode.isEmpty() && p.internalCode != p.itemCode)
        parts << u'#' + p.internalCode;
    if (!p.variants.isEmpty())
        parts << activeL10n().variantsCount(p.variants.size());
    return parts.join(u" · "_s);
}

// Shows the first tax only, even when the product has several. A tax without a rate is shown by
// its type alone.
QString ProductRowDelegate::taxText(const Product &p)
{
    if (p.taxes.isEmpty())
        return Formats::none();
    const TaxDraft &tax = p.taxes.first();
    if (!tax.rate)
        return tax.taxType;
    return tax.taxType + u' ' + Formats::ltr(trimRate(*tax.rate) + u'%');
}

// Only an absent price reads as priced at the till; a price set to zero is shown as an amount.
QString ProductRowDelegate::priceText(const Product &p)
{
    return p.unitPrice ? Formats::moneyAmount(*p.unitPrice) : priceAtTill.text(activeL10n());
}

// Tells which cell of a row a point hits. The row rectangle and direction must be the ones paint()
// used, or clicks land on the wrong cell.
RowPart ProductRowDelegate::partAt(const QRect &row, QPoint at, Qt::LayoutDirection d, const ProductRowsModel &model) const
{
    // A narrow row has one separate target, the check box, and only in selection mode when it is
    // drawn. Elsewhere the whole row counts as one.
    if (!m_wide) {
        if (model.selecting() && visual(d, row, QRect(row.left(), row.top(), 44, row.height())).contains(at))
            return RowPart::checkbox;
        return RowPart::row;
    }
    // Name, price and taxes have no action of their own and fall through to the row. The check box
    // is live outside selection mode too, so it can start a selection.
    const Columns c = columnsFor(row, m_showTaxes);
    if (visual(d, row, c.check).contains(at))
        return RowPart::checkbox;
    if (visual(d, row, c.category).contains(at))
        return RowPart::category;
    if (visual(d, row, c.till).contains(at))
        return RowPart::tillSwitch;
    if (visual(d, row, c.edit).contains(at))
        return RowPart::edit;
    return RowPart::row;
}

void ProductRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast needs the view to use ProductRowsModel directly: behind a proxy model it gives null
    // and nothing is drawn.
    const auto *model = qobject_cast<const ProductRowsModel *>(index.model());
    if (!model)
        return;
    const Product &product = model->product(index.row());
    const QWidget *view = option.widget;
    const J8Tokens &t = J8Tokens::of(view);
    const Qt::LayoutDirection d = option.direction;
    const QRect r = option.rect;
    const bool selected = model->isSelected(product.id);
    const QString lang = catalogueLanguage();
    // Tests false when the tree finds no category for the id, and the row is then drawn as
    // uncategorised.
    const auto category = model->tree()[product.categoryId];
    // The painter is shared with the other rows, so its pen, brush and font changes are undone by
    // the restore at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(r, selected ? t.accentSoft : t.surface);
    p->setPen(QPen(t.line, 1));
    p->drawLine(r.bottomLeft(), r.bottomRight());
    const QFont nameFont = catalogueFont(view, 14, 600);
    const QFont codeFont = AppTheme::mono(11.5);
    QFont priceFont = catalogueFont(view, 14, 600);
    const QColor nameColour = product.onTill ? t.ink : t.inkMuted;
    auto checkbox = [&](const QRect &cell) {
        const QRect box(cell.center().x() - 10, cell.center().y() - 10, 20, 20);
        themedIcon(selected ? IconSubject::checkBox : IconSubject::checkBoxBlank, selected ? t.primary : t.inkMuted)
            .paint(p, box);
    };
    auto nameAndCodes = [&](const QRect &cell, int top) {
        const QRect nameRect(cell.left(), top, cell.width(), 20);
        const QString name = product.name(lang);
        drawText(p, visual(d, r, nameRect), name, nameFont, nameColour, false, d);
        QRect line(cell.left(), top + 22, cell.width(), 16);
        if (product.itemCode.isEmpty()) {
            const QString missing = noItemCode.text(activeL10n());
            const QFont warnFont = catalogueFont(view, 11.5, 600);
            // The warning takes its measured width plus 8, and the other codes start after it:
            // with 70 pixels of text in a cell at 44, they begin at 122.
            const int w = QFontMetrics(warnFont).horizontalAdvance(missing) + 8;
            drawText(p, visual(d, r, QRect(line.left(), line.top(), w, line.height())), missing, warnFont, t.warningInk, false,
                     d);
            line.setLeft(line.left() + w);
        }
        drawText(p, visual(d, r, line), codesLine(product), codeFont, t.inkMuted, false, d);
    };
    if (m_wide) {
        const Columns c = columnsFor(r, m_showTaxes);
        checkbox(visual(d, r, c.check));
        // The 12 pixels come off before mirroring, so the gap falls at the reading end of the cell
        // in both directions.
        nameAndCodes(c.name.adjusted(0, 0, -12, 0), r.top() + 10);
        // Mirrored once here; the pill is then mirrored within this cell, and the dot and text
        // within the pill.
        const QRect cat = visual(d, r, c.category.adjusted(0, 0, -12, 0));
        if (!category) {
            drawText(p, cat, chooseCategory.text(activeL10n()), catalogueFont(view, 13, 500), t.primary, false, d);
        } else {
            const QString path = model->tree().pathOf(*category, lang);
            const QFont chipFont = catalogueFont(view, 12, 500);
            // The text inside gets the pill's width less 32, so 34 leaves 2 spare pixels against
            // needless shortening: a path 80 wide gives a pill of 114 and 82 for its text. A
            // longer path is held to the cell and elided.
            const int w = std::min(cat.width(), QFontMetrics(chipFont).horizontalAdvance(path) + 34);
            QRect pill = visual(d, cat, QRect(cat.left(), cat.center().y() - 12, w, 24));
            p->setPen(QPen(t.line, 1));
            p->setBrush(Qt::NoBrush);
            // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it
            // sharp with antialiasing on.
            p->drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            const QRect dot = visual(d, pill, QRect(pill.left() + 10, pill.center().y() - 4, 8, 8));
            p->setPen(Qt::NoPen);
            p->setBrush(categoryColour(category->color));
            p->drawEllipse(dot);
            drawText(p, visual(d, pill, QRect(pill.left() + 24, pill.top(), pill.width() - 32, pill.height())), path, chipFont,
                     t.inkSoft, false, d);
        }
        drawText(p, visual(d, r, c.price), priceText(product), priceFont, product.unitPrice ? t.ink : t.inkMuted, true, d);
        if (m_showTaxes)
            drawText(p, visual(d, r, c.taxes), taxText(product), catalogueFont(view, 13), t.inkSoft, false, d);
        // Only a picture of the switch: rows hold no widgets, and partAt() recognises the click on
        // it.
        TillSwitch::paint(*p, visual(d, r, c.till), product.onTill, d == Qt::RightToLeft, t);
        const QRect edit = visual(d, r, c.edit);
        themedIcon(IconSubject::edit, t.inkMuted).paint(p, QRect(edit.center().x() - 9, edit.center().y() - 9, 17, 17));
    } else {
        // In a narrow row the check box takes the place of the category swatch, so the text starts
        // at 50 when selecting and at 34 otherwise.
        int x = r.left() + 12;
        if (model->selecting()) {
            checkbox(visual(d, r, QRect(r.left(), r.top(), 44, r.height())));
            x = r.left() + 44 + 6;
        } else {
            const QRect swatch = visual(d, r, QRect(x, r.top() + 16, 10, 10));
            p->setPen(Qt::NoPen);
            p->setBrush(categoryColour(category ? category->color : kUncategorisedColour));
            p->drawRoundedRect(swatch, 3, 3);
            x += 10 + 12;
        }
        const QFont price = priceFont;
        const QString priceShown = priceText(product);
        const int priceWidth = QFontMetrics(price).horizontalAdvance(priceShown) + 8;
        // Leaves room for the chevron, which isn't drawn in selection mode.
        const int endRoom = model->selecting() ? 8 : 28;
        // The text gets what price and chevron leave, less a gap of 8. In a row 360 wide with a
        // price width of 68, that is 359 - 34 - 68 - 28 - 8 = 221, so it ends 8 pixels before the
        // price at 263.
        const QRect text(x, r.top(), r.right() - x - priceWidth - endRoom - 8, r.height());
        nameAndCodes(text, r.top() + 8);
        // The third line of a narrow row, below name and codes. Both flags can appear; flagX
        // advances only when the first one was drawn.
        int flagX = text.left();
        const QFont flagFont = catalogueFont(view, 12, 600);
        if (!category) {
            const QString flag = noCategory.text(activeL10n());
            const int w = QFontMetrics(flagFont).horizontalAdvance(flag);
            drawText(p, visual(d, r, QRect(flagX, r.top() + 48, w + 2, 18)), flag, flagFont, t.warningInk, false, d);
            flagX += w + 8;
        }
        if (!product.onTill) {
            const QString flag = hiddenText.text(activeL10n());
            const int w = QFontMetrics(catalogueFont(view, 12, 500)).horizontalAdvance(flag) + 16;
            drawText(p, visual(d, r, QRect(flagX + 8, r.top() + 48, w, 18)), flag, catalogueFont(view, 12, 500), t.inkMuted,
                     false, d);
        }
        drawText(p, visual(d, r, QRect(r.right() - endRoom - priceWidth, r.top(), priceWidth, r.height())), priceShown, price,
                 t.ink, true, d);
        // The chevron promises that a click opens the product; in selection mode a click toggles
        // it instead.
        if (!model->selecting()) {
            const QRect chevron = visual(d, r, QRect(r.right() - 24, r.center().y() - 9, 18, 18));
            themedIcon(d == Qt::RightToLeft ? IconSubject::chevronStart : IconSubject::chevronEnd, t.inkMuted)
                .paint(p, chevron);
        }
    }
    p->restore();
}

ProductRowsView::ProductRowsView(QWidget *parent) : QListView(parent), m_delegate(new ProductRowDelegate(this))
{
    setItemDelegate(m_delegate);
    // Lets the view take one row's size hint for all rows, so the delegate must not return
    // different heights within one form.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    // Qt's own selection is off because the selected ids live in the model, set from outside by
    // setRows().
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_press.setSingleShot(true);
    m_press.setInterval(QApplication::styleHints()->mousePressAndHoldInterval());
    // The flag is raised before the signal goes out, so the release that ends the hold isn't taken
    // as a click as well.
    connect(&m_press, &QTimer::timeout, this, [this] {
        if (m_pressedRow >= 0) {
            m_longPressed = true;
            longPress(m_pressedRow);
        }
    });
}

ProductRowsModel *ProductRowsView::rowsModel() const { return qobject_cast<ProductRowsModel *>(model()); }

// A held row sends the same request as its check box. The range is checked because the rows may
// have been replaced while the button was down.
void ProductRowsView::longPress(int row)
{
    if (ProductRowsModel *m = rowsModel(); m && row >= 0 && row < m->rowCount())
        Q_EMIT toggleRequested(m->product(row).id);
}

// Turns a clicked cell into one request. Check box, switch and edit icon do the same in both
// modes; a click elsewhere toggles the product in selection mode and opens it otherwise.
void ProductRowsView::activate(int row, RowPart part)
{
    ProductRowsModel *m = rowsModel();
    if (!m || row < 0 || row >= m->rowCount())
        return;
    // A copy, because a receiver of the signal may refill the model while the product is still in
    // use here.
    const Product product = m->product(row);
    switch (part) {
    case RowPart::checkbox: Q_EMIT toggleRequested(product.id); return;
    // Sends the state wanted, not the current one; the drawn switch moves only once new data
    // arrives.
    case RowPart::tillSwitch: Q_EMIT tillRequested(product, !product.onTill); return;
    case RowPart::edit: Q_EMIT openRequested(product); return;
    case RowPart::category:
        if (!m->tree()[product.categoryId] && !m->selecting()) {
            Q_EMIT openRequested(product);
            return;
        }
        break;
    case RowPart::row: break;
    }
    if (m->selecting())
        Q_EMIT toggleRequested(product.id);
    else
        Q_EMIT openRequested(product);
}

void ProductRowsView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Any other button, or a press below the last row, leaves -1, which starts no hold and no
    // click.
    m_pressedRow = index.isValid() && event->button() == Qt::LeftButton ? index.row() : -1;
    m_longPressed = false;
    if (m_pressedRow >= 0)
        m_press.start();
    QListView::mousePressEvent(event);
}

void ProductRowsView::mouseMoveEvent(QMouseEvent *event)
{
    // Leaving the pressed row cancels both the hold and the click, and coming back doesn't revive
    // them. Off the rows, indexAt() gives row -1, which differs as well.
    if (m_pressedRow >= 0 && indexAt(event->position().toPoint()).row() != m_pressedRow) {
        m_press.stop();
        m_pressedRow = -1;
    }
    QListView::mouseMoveEvent(event);
}

void ProductRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    // Stopped first, so a hold can't fire once the button is up.
    m_press.stop();
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const int row = m_pressedRow;
    // Cleared before any signal is sent, so a receiver finds no press still pending.
    m_pressedRow = -1;
    QListView::mouseReleaseEvent(event);
    // A click counts only when it ends on the row it began on and wasn't already spent as a long
    // press.
    if (m_longPressed || !index.isValid() || index.row() != row || !rowsModel())
        return;
    activate(row, m_delegate->partAt(visualRect(index), at, layoutDirection(), *rowsModel()));
}

ProductColumnsHeader::ProductColumnsHeader(QWidget *parent) : ThemedWidget(parent)
{
    setFixedHeight(36);
    setCursor(Qt::ArrowCursor);
}

// Expects shownSelected to count only rows that are shown, since checkState() compares it with
// their number. The accessible name is renewed here because the painted header has no child
// widgets to carry it.
void ProductColumnsHeader::setState(int shown, int shownSelected, bool showTaxes)
{
    m_shown = shown;
    m_selected = shownSelected;
    m_showTaxes = showTaxes;
    setAccessibleName(checkLabel());
    update();
}

Qt::CheckState ProductColumnsHeader::checkState() const
{
    // Tested first, so an empty list reads as unchecked although 0 equals 0. With 10 rows, 3
    // selected give the mixed state and 10 the checked one.
    if (m_selected == 0)
        return Qt::Unchecked;
    return m_selected == m_shown ? Qt::Checked : Qt::PartiallyChecked;
}

QString ProductColumnsHeader::checkLabel() const
{
    return selectAllProductsLead.text(activeL10n()) + QString::number(m_shown) + u')';
}

void ProductColumnsHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // The same 44 pixels at the start that columnsFor() gives the check cell; the titles don't
    // react to clicks.
    const QRect check = QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, 44, height()));
    if (event->button() == Qt::LeftButton && check.contains(event->position().toPoint()))
        Q_EMIT toggleAll();
}

void ProductColumnsHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const J8Tokens &t = tokens();
    const Qt::LayoutDirection d = layoutDirection();
    p.fillRect(rect(), t.surfaceAlt);
    // The same geometry as the rows, so titles stand over their cells as long as header and rows
    // are equally wide and agree on the taxes column.
    const Columns c = columnsFor(rect(), m_showTaxes);
    const Qt::CheckState state = checkState();
    const QRect check = visual(d, rect(), c.check);
    themedIcon(state == Qt::Checked            ? IconSubject::checkBox
               : state == Qt::PartiallyChecked ? IconSubject::checkBoxMixed
                                               : IconSubject::checkBoxBlank,
               state == Qt::Unchecked ? t.inkMuted : t.primary)
        .paint(&p, QRect(check.center().x() - 10, check.center().y() - 10, 20, 20));
    QFont f = catalogueFont(this, 11.5, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, latinSpacing(themeFor(this).arabic, 0.4));
    const AppLocalizations &l = activeL10n();
    auto title = [&](const Tx &text, const QRect &cell, bool end) {
        // Upper case changes only the English titles, as Arabic script has no case.
        drawText(&p, visual(d, rect(), cell), text.text(l).toUpper(), f, t.inkMuted, end, d);
    };
    title(productText, c.name, false);
    title(categoryText, c.category, false);
    title(beforeTax, c.price, true);
    if (m_showTaxes)
        title(taxesText, c.taxes, false);
    title(onTillText, c.till, false);
}

ProductList::ProductList(Callbacks callbacks, QWidget *parent)
    : ThemedWidget(parent), m_callbacks(std::move(callbacks)), m_headBox(new QWidget),
      m_search(new SyncedTextField(QString(), QString())), m_title(plainLabel()), m_select(textButton()),
      m_bodyBox(new QWidget), m_header(new ProductColumnsHeader), m_view(new ProductRowsView), m_model(new ProductRowsModel(this)),
      m_stack(new QStackedWidget), m_noMatch(new EmptyView(IconSubject::searchOff, noProductsHere.text(activeL10n())))
{
    m_headLayout = new QVBoxLayout(m_headBox);
    setEdgeMargins(m_headLayout, 12, 8, 12, 8);
    m_headLayout->setSpacing(8);
    m_search->setPrefixIcon(IconSubject::search);
    m_search->setMaximumHeight(60);
    // Ignored lets a long title be squeezed instead of forcing the panel wider.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *body = new QVBoxLayout(m_bodyBox);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // An empty slot above the rows, filled and cleared by setBar().
    m_barSlot = new QVBoxLayout;
    m_barSlot->setContentsMargins(0, 0, 0, 0);
    body->addLayout(m_barSlot);
    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    rowsLayout->addWidget(m_header);
    rowsLayout->addWidget(m_view, 1);
    m_view->setModel(m_model);
    // The order of the pages matters: setData() selects 0 for the rows and 1 for the no-match
    // view.
    m_stack->addWidget(rows);
    m_stack->addWidget(m_noMatch);
    body->addWidget(m_stack, 1);
    m_panel = new CataloguePanel(m_headBox, m_bodyBox);

    // A second panel for a catalogue without products. setEmptyCatalogue() shows either this one
    // or the normal one.
    m_noProducts = new QWidget;
    m_noProductsTitle = plainLabel();
    auto *noHead = new QWidget;
    auto *noHeadLayout = new QHBoxLayout(noHead);
    setEdgeMargins(noHeadLayout, 16, 8, 16, 8);
    noHeadLayout->addWidget(m_noProductsTitle);
    auto *noBody = new QWidget;
    m_noProductsBody = new QVBoxLayout(noBody);
    m_noProductsPanel = new CataloguePanel(noHead, noBody);
    auto *noLayout = new QVBoxLayout(m_noProducts);
    noLayout->setContentsMargins(0, 0, 0, 0);
    noLayout->addWidget(m_noProductsPanel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    layout->addWidget(m_noProducts);
    m_noProducts->hide();

    // Callbacks may be left unset, so each is tested before it is called.
    connect(m_search, &SyncedTextField::changed, this, [this](const QString &text) {
        if (m_callbacks.search)
            m_callbacks.search(text);
    });
    // One button with two jobs: it enters selection mode, and once there it toggles all rows.
    connect(m_select, &QPushButton::clicked, this, [this] {
        if (m_selecting) {
            if (m_callbacks.toggleAll)
                m_callbacks.toggleAll();
        } else if (m_callbacks.selectMode) {
            m_callbacks.selectMode();
        }
    });
    connect(m_header, &ProductColumnsHeader::toggleAll, this, [this] {
        if (m_callbacks.toggleAll)
            m_callbacks.toggleAll();
    });
    connect(m_view, &ProductRowsView::toggleRequested, this, [this](const QString &id) {
        if (m_callbacks.toggle)
            m_callbacks.toggle(id);
    });
    connect(m_view, &ProductRowsView::openRequested, this, [this](const Product &p) {
        if (m_callbacks.open)
            m_callbacks.open(p);
    });
    connect(m_view, &ProductRowsView::tillRequested, this, [this](const Product &p, bool on) {
        if (m_callbacks.setOnTill)
            m_callbacks.setOnTill(p, on);
    });
    // The rows follow their body's width, which settles after the list's own.
    m_bodyBox->installEventFilter(this);
    relayout();
    retranslate();
    refreshTheme();
}

bool ProductList::eventFilter(QObject *watched, QEvent *event)
{
    // Only observed: the event goes on to the base class, and the body still handles its resize.
    if (watched == m_bodyBox && event->type() == QEvent::Resize)
        relayout();
    return ThemedWidget::eventFilter(watched, event);
}

// Falls back on the list's own width less 2 while the body has none, so a form can be chosen
// before the first layout.
int ProductList::bodyWidth() const { return m_bodyBox->width() > 0 ? m_bodyBox->width() : width() - 2; }

// The order counts: the model and header state are set before updateSelectButton(), which reads
// the row count and check state from them.
void ProductList::setData(const QList<Product> &shown, const CategoryTree &tree, const QString &title,
                          const QString &query, const QSet<QString> &selected, bool selecting)
{
    m_titleText = title;
    m_selected = selected;
    m_selecting = selecting;
    m_search->setValue(query);
    m_model->setRows(shown, tree, selected, selecting);
    // The selection may hold ids the search has filtered out. With 5 selected but 2 of them among
    // 8 shown rows, the header gets 2 and shows the mixed state.
    int shownSelected = 0;
    for (const Product &p : shown)
        shownSelected += selected.contains(p.id) ? 1 : 0;
    m_header->setState(int(shown.size()), shownSelected, m_view->rowDelegate()->showTaxes());
    m_title->setText(title + u" · "_s + QString::number(shown.size()));
    m_stack->setCurrentIndex(shown.isEmpty() ? 1 : 0);
    updateSelectButton();
    // Needed even at an unchanged width, because in shrink mode the view's height follows the
    // number of rows.
    relayout();
}

void ProductList::updateSelectButton()
{
    const AppLocalizations &l = activeL10n();
    const int shown = m_model->rowCount();
    // Offered only in shrink mode and with rows to select.
    m_select->setVisible(m_shrink && shown > 0);
    if (m_selecting) {
        // The header keeps its counts even while it is hidden in the narrow form, so its state can
        // be used here.
        const Qt::CheckState state = m_header->checkState();
        m_select->setText(selectAllProductsLead.text(l) + QString::number(shown) + u')');
        m_select->setIcon(themedIcon(state == Qt::Checked            ? IconSubject::checkBox
                                     : state == Qt::PartiallyChecked ? IconSubject::checkBoxMixed
                                                                     : IconSubject::checkBoxBlank,
                                     tokens().primary));
    } else {
        m_select->setText(selectText.text(l));
        m_select->setIcon(themedIcon(IconSubject::checklist, tokens().primary));
    }
}

// Switches between the two panels. The empty view is rebuilt only when the number of starters
// differs from the one it was built for.
void ProductList::setEmptyCatalogue(bool empty, qsizetype starterCount)
{
    m_empty = empty;
    m_panel->setVisible(!empty);
    m_noProducts->setVisible(empty);
    if (!empty || starterCount == m_starterCount)
        return;
    m_starterCount = starterCount;
    // takeAt() hands over the layout item but not its widget, so both are disposed of. The widget
    // goes by deleteLater() because this may run from a click on the button inside it.
    while (QLayoutItem *item = m_noProductsBody->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const AppLocalizations &l = activeL10n();
    QPushButton *action = nullptr;
    // Without starters there is no button, and the empty view gets a null action and the text
    // about adding a product by hand.
    if (starterCount > 0) {
        action = new QPushButton(l.addStarterProducts(starterCount));
        action->setIcon(themedIcon(IconSubject::playlistAdd, tokens().onPrimary));
        action->setProperty("variant", QStringLiteral("filled"));
        connect(action, &QPushButton::clicked, this, [this] {
            if (m_callbacks.addStarters)
                m_callbacks.addStarters();
        });
    }
    m_starter = action;
    m_noProductsBody->addWidget(new EmptyView(IconSubject::gridView, noProductsYet.text(l),
                                              (starterCount > 0 ? emptyStarters : emptyNoStarters).text(l), action));
}

// In shrink mode the view grows to the height of all its rows, set in relayout(), and so needs no
// scroll bar of its own.
void ProductList::setShrink(bool shrink)
{
    m_shrink = shrink;
    m_panel->setShrink(shrink);
    m_view->setVerticalScrollBarPolicy(shrink ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    updateSelectButton();
    relayout();
}

// Swaps the widget above the rows; null just clears the slot. The old bar is hidden, not deleted,
// while the new one becomes a child of the body through the layout.
void ProductList::setBar(QWidget *bar)
{
    if (m_bar == bar)
        return;
    // A bar that has since been moved to another layout is left alone, so it isn't hidden in its
    // new place.
    if (m_bar && m_barSlot->indexOf(m_bar) >= 0) {
        m_barSlot->removeWidget(m_bar);
        m_bar->hide();
    }
    m_bar = bar;
    if (bar) {
        m_barSlot->addWidget(bar);
        bar->show();
    }
}

void ProductList::arrangeHead()
{
    // The search beside the title, or under the title line when shrunk.
    m_headShrink = m_shrink;
    // Takes the head apart without destroying its widgets: only layout items are deleted, and the
    // widgets are placed again below.
    while (QLayoutItem *item = m_headLayout->takeAt(0)) {
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0))
                delete inner;
        }
        // For the title line this item is the nested layout itself, so this deletes that layout
        // too.
        delete item;
    }
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    if (m_shrink) {
        line->addWidget(m_title, 1);
        line->addWidget(m_select);
        m_headLayout->addLayout(line);
        m_headLayout->addWidget(m_search);
    } else {
        // The select button has no place in this form; updateSelectButton() hides it.
        line->setSpacing(16);
        line->addWidget(m_search, 1);
        line->addWidget(m_title);
        // Beside the search the title keeps its natural width, and the stretch goes to the field.
        m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        m_headLayout->addLayout(line);
    }
}

// Fits rows, header and height to the current width. It runs on resizes, new data and a change of
// shrink mode, and may be repeated freely because it derives everything from current state.
void ProductList::relayout()
{
    // The head is rebuilt only the first time or when the shrink mode has changed, not on each
    // resize.
    if (!m_headShrink || *m_headShrink != m_shrink)
        arrangeHead();
    const int b = bodyWidth();
    const bool wide = b >= kWideBody;
    const bool taxes = b >= kTaxesBody;
    m_view->rowDelegate()->setForm(wide, taxes);
    m_header->setVisible(wide);
    int shownSelected = 0;
    for (const Product &p : m_model->products())
        shownSelected += m_selected.contains(p.id) ? 1 : 0;
    m_header->setState(m_model->rowCount(), shownSelected, taxes);
    if (m_shrink) {
        const int rowHeight = wide ? 60 : 72;
        // Three narrow rows give 3 * 72 + 2 = 218. An empty list keeps the height of one row
        // instead of collapsing.
        m_view->setFixedHeight(std::max(1, m_model->rowCount()) * rowHeight + 2);
    } else {
        // A fixed height sets both limits, so both must be released for the view to fill the panel
        // again.
        m_view->setMinimumHeight(0);
        m_view->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // The model sends no signal when the delegate's form changes, so the view has to be told to
    // measure its rows again.
    m_view->doItemsLayout();
    m_view->viewport()->update();
}

void ProductList::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The list's own resize counts too, since bodyWidth() may fall back on it.
    relayout();
}

void ProductList::retranslate()
{
    const AppLocalizations &l = activeL10n();
    m_search->lineEdit()->setPlaceholderText(searchHint.text(l));
    m_noProductsTitle->setText(allProductsText.text(l));
    // The empty state is built in the language of its moment: built again in the new one.
    if (m_empty && m_starterCount >= 0) {
        const qsizetype starters = m_starterCount;
        // -1 matches no real count, so the call below can't return early and builds the view anew.
        m_starterCount = -1;
        setEmptyCatalogue(true, starters);
    }
    updateSelectButton();
    // Rows and column titles look up their texts while painting, so a repaint is enough to change
    // their language.
    m_view->viewport()->update();
    m_header->update();
}

void ProductList::refreshTheme()
{
    const J8Tokens &t = tokens();
    styleLabel(m_title, catalogueFont(this, 14, 600), t.ink);
    styleLabel(m_noProductsTitle, catalogueFont(this, 15, 600), t.ink);
    // The button's icon is made with a theme colour, so it has to be made again.
    updateSelectButton();
}

} // namespace ravlo
