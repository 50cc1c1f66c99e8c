/*
 * Shows the product categories as a scrolling column of rows that can be tapped, edited and
 * dragged into a new order. setData stores the lists and rebuild() makes fresh rows from them: all
 * products, then the mains with their subs, then the uncategorised products if there are some. A
 * drop runs from the row's handle through dropRow and dropMain or dropSub to reorder, which shows
 * the new order at once from m_override and starts save(). m_pending counts the saves under way,
 * and the override gives way to stored data only when it is zero.
 */
#include "presentation/features/products/view/category_list.h"

#include "core/logging/logger.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/products/catalogue_rules.h"
#include "presentation/features/products/view/catalogue_panels.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/features/products/view/category_editor.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/message_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx categoriesText{u"Categories", u"الفئات"};
constexpr Tx newText{u"New", u"جديدة"};
constexpr Tx allCategoriesText{u"All", u"الكل"};
constexpr Tx addSubText{u"Add a sub-category", u"إضافة فئة فرعية"};
constexpr Tx dragHint{u"Drag to set their order on the till.", u"اسحب لترتيبها في شاشة البيع."};
// Ends in a space because the category's name is appended directly: "Edit " and "Drinks" give
// "Edit Drinks".
constexpr Tx listEditLead{u"Edit ", u"تعديل "};

Logger &categoryListLog() { return Logger::get(u"Catalogue"); }

} // namespace

// Builds the fixed-height row from left to right: handle slot, gap for the swatch, name, badge,
// edit slot. The badge is made from m_facts, not from the moved-from parameter, so m_facts must be
// declared before m_badge. It warns only when the facts ask for it and the count is above zero.
CategoryRow::CategoryRow(Facts facts, bool selected, QWidget *parent)
    : ThemedWidget(parent), m_facts(std::move(facts)), m_selected(selected), m_name(plainLabel(this)),
      m_badge(new CountBadge(QString::number(m_facts.count), m_facts.warn && m_facts.count > 0, this))
{
    auto *layout = new QHBoxLayout(this);
    // The indent (28 for a sub, 8 otherwise) and the 24 of the handle slot are repeated in
    // tapArea() and paintEvent(); change them together or the painting and the tap zone drift away
    // from the widgets.
    setEdgeMargins(layout, m_facts.sub ? 28 : 8, 0, 0, 0);
    layout->setSpacing(0);
    // The slot is added even without a handle, so the names of rows that cannot be dragged line up
    // with the others.
    auto *slot = new QWidget(this);
    slot->setFixedWidth(24);
    auto *slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    if (m_facts.draggable) {
        m_handle = new QLabel(slot);
        m_handle->setFixedSize(18, 18);
        m_handle->setCursor(Qt::OpenHandCursor);
        m_handle->installEventFilter(this);
        slotLayout->addWidget(m_handle, 0, Qt::AlignCenter);
    }
    layout->addWidget(slot);
    // Leaves room for the swatch, which is painted and not a widget: 10 before it, 12 for the
    // square, 10 before the name.
    layout->addSpacing(10 + 12 + 10);
    // Ignored drops the label's own width wish, so a long name cannot widen the row; the stretch
    // gives it whatever is left.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_name, 1);
    layout->addWidget(m_badge);
    layout->addSpacing(10);
    // Takes its 40 even when empty, which keeps the badges in one column and matches the 40 that
    // tapArea() subtracts.
    auto *end = new QWidget(this);
    end->setFixedWidth(40);
    auto *endLayout = new QHBoxLayout(end);
    endLayout->setContentsMargins(0, 0, 0, 0);
    if (m_facts.editable) {
        m_edit = new QToolButton(end);
        m_edit->setAutoRaise(true);
        m_edit->setIconSize({17, 17});
        m_edit->setToolTip(listEditLead.text(activeL10n()) + m_facts.name);
        m_edit->setAccessibleName(m_edit->toolTip());
        connect(m_edit, &QToolButton::clicked, this, &CategoryRow::editRequested);
        endLayout->addWidget(m_edit);
    }
    layout->addWidget(end);
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    m_name->setText(m_facts.name);
    setAccessibleName(m_facts.name);
    refreshTheme();
}

// The part of the row that selects it, without the handle and edit slots. A sub row 300 wide
// starts at 28 + 24 = 52 and is 300 - 52 - 40 = 208 wide; in a right-to-left layout visualRect
// mirrors it to start at 40.
QRect CategoryRow::tapArea() const
{
    const int start = (m_facts.sub ? 28 : 8) + 24;
    const QRect logical(start, 0, width() - start - 40, height());
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

// Turns a press and release on the handle into dropped(). Qt sends the release to the widget that
// took the press, so it arrives here even when the pointer has left the row. Returning true stops
// both events from passing through the label to the row. A click without movement emits dropped()
// as well.
bool CategoryRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_handle) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_handle->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            m_handle->setCursor(Qt::OpenHandCursor);
            // Screen coordinates, because dropRow() compares the point with the middles of other
            // rows.
            Q_EMIT dropped(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            return true;
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void CategoryRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The base call below still uses this row after tapped() has run its handlers; that works
    // because rebuild() deletes rows with deleteLater() and not at once.
    if (event->button() == Qt::LeftButton && tapArea().contains(event->position().toPoint()))
        Q_EMIT tapped();
    ThemedWidget::mouseReleaseEvent(event);
}

void CategoryRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = tokens();
    const QRect area = tapArea();
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(area, 9, 9);
    }
    QRect swatch(0, (height() - 12) / 2, 12, 12);
    // Same sum as in the constructor: the square starts at 42 in a main row and at 62 in a sub
    // row, before mirroring.
    const int start = (m_facts.sub ? 28 : 8) + 24 + 10;
    swatch.moveLeft(start);
    swatch = QStyle::visualRect(layoutDirection(), rect(), swatch);
    if (m_facts.colour) {
        p.setPen(Qt::NoPen);
        p.setBrush(*m_facts.colour);
        p.drawRoundedRect(swatch, 3, 3);
    } else {
        p.setPen(QPen(t.inkMuted, 1.5));
        p.setBrush(Qt::NoBrush);
        // The 1.5 pen is drawn centred on the path, so half of it, 0.75, is taken off each side to
        // keep the outline inside the 12 by 12 square.
        p.drawRoundedRect(QRectF(swatch).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    }
}

void CategoryRow::refreshTheme()
{
    const J8Tokens &t = tokens();
    styleLabel(m_name, catalogueFont(this, 14, m_selected ? 600 : 500), m_selected ? t.ink : t.inkSoft);
    // The handle and the edit button exist only in rows whose facts allow them.
    if (m_handle)
        m_handle->setPixmap(themedIcon(IconSubject::dragIndicator, t.inkMuted).pixmap(18, 18));
    if (m_edit)
        m_edit->setIcon(themedIcon(IconSubject::edit, t.inkMuted));
}

CategoryList::CategoryList(AppServices &services, std::function<void(QString)> onSelect, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_onSelect(std::move(onSelect))
{
    auto *head = new QWidget;
    auto *headLayout = new QHBoxLayout(head);
    setEdgeMargins(headLayout, 16, 8, 8, 8);
    m_title = plainLabel(head);
    m_new = textButton(head);
    headLayout->addWidget(m_title, 1);
    headLayout->addWidget(m_new);
    m_body = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_body);
    m_rowsLayout->setContentsMargins(0, 8, 8, 8);
    m_rowsLayout->setSpacing(2);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_body);
    m_foot = new QWidget;
    auto *footLayout = new QHBoxLayout(m_foot);
    setEdgeMargins(footLayout, 16, 8, 16, 12);
    m_hint = plainLabel(m_foot);
    m_hint->setWordWrap(true);
    footLayout->addWidget(m_hint);
    m_panel = new CataloguePanel(head, m_scroll, m_foot, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    connect(m_new, &QPushButton::clicked, this, [this] {
        detach(showCategoryEditor(this, m_services), categoryListLog(), QStringLiteral("New category"));
    });
    // Must come after the panel, the scroll area and the foot are made, since it ends in
    // rebuild(), which uses all three.
    retranslate();
    refreshTheme();
}

CategoryList::~CategoryList() = default;

// Takes in stored data and rebuilds only on a real change. While a save is pending the new lists
// are kept, but shownCategories() still answers with the dropped order. Once none is pending, a
// list that differs from the last one clears the override, and that same difference takes the call
// past the early return to rebuild().
void CategoryList::setData(const QList<ProductCategory> &categories, const QList<Product> &products, const QString &selected)
{
    // The stored list replaces the dropped order once no save is on its way.
    if (m_pending == 0 && m_override && categories != m_categories)
        m_override.reset();
    // A keystroke in the search changes none of this: the rows stay.
    if (!m_rows.isEmpty() && categories == m_categories && products == m_products && selected == m_selected)
        return;
    m_categories = categories;
    m_products = products;
    m_selected = selected;
    rebuild();
}

// The panel's flag has to be set first, because rebuild() reads it back to choose the height of
// the scroll area.
void CategoryList::setShrink(bool shrink)
{
    m_panel->setShrink(shrink);
    m_scroll->setVerticalScrollBarPolicy(shrink ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    rebuild();
}

QList<ProductCategory> CategoryList::shownCategories() const { return m_override.value_or(m_categories); }

CategoryRow *CategoryList::row(const QString &id) const
{
    for (CategoryRow *r : m_rows) {
        if (r->facts().id == id)
            return r;
    }
    return nullptr;
}

// Replaces the rows, so a CategoryRow pointer is of no use after this call. Old rows are hidden
// first, since deleteLater() leaves them alive until the event loop runs and they would show among
// the new ones.
void CategoryList::rebuild()
{
    for (CategoryRow *r : m_rows) {
        r->hide();
        r->deleteLater(); // a row may be the one being tapped
    }
    m_rows.clear();
    if (m_addSub) {
        m_addSub->hide();
        m_addSub->deleteLater();
        m_addSub = nullptr;
    }
    // Deleting a layout item does not delete its widget; rows and button were dealt with above.
    // The nested line around the sub-category button is an item itself and goes here.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0))
        delete item;
    const QList<ProductCategory> categories = shownCategories();
    const CategoryTree tree(categories);
    const auto counts = categoryCounts(m_products, tree);
    const QString lang = catalogueLanguage();
    auto add = [this](CategoryRow::Facts facts) {
        auto *r = new CategoryRow(facts, facts.id == m_selected, m_body);
        const QString id = facts.id;
        connect(r, &CategoryRow::tapped, this, [this, id] {
            // Calling an empty std::function throws, so a list without a listener must skip the
            // call.
            if (m_onSelect)
                m_onSelect(id);
        });
        m_rowsLayout->addWidget(r);
        m_rows << r;
        return r;
    };
    // No colour makes paintEvent() draw the hollow square, and with all flags false the row has no
    // indent, handle or edit button.
    add({kAllProducts, allCategoriesText.text(activeL10n()), counts.value(kAllProducts), std::nullopt, false, false, false, false});
    const QList<ProductCategory> mains = tree.mains();
    for (const ProductCategory &main : mains) {
        auto edit = [this](CategoryRow *r, const ProductCategory &category) {
            // The category is captured by value, so the editor opens with it as it was when the
            // row was built.
            connect(r, &CategoryRow::editRequested, this, [this, category] {
                detach(showCategoryEditor(this, m_services, category), categoryListLog(), QStringLiteral("Edit category"));
            });
            connect(r, &CategoryRow::dropped, this, [this, r](QPoint at) { dropRow(r, at); });
        };
        edit(add({main.id, main.name(lang), counts.value(main.id), categoryColour(main.color), false, true, true, false}), main);
        for (const ProductCategory &sub : tree.subsOf(main.id))
            edit(add({sub.id, sub.name(lang), counts.value(sub.id), categoryColour(sub.color), true, true, true, false}), sub);
        // Only the main whose family holds the selection gets the button, which is why one
        // m_addSub pointer is enough.
        if (tree.family(main.id).contains(m_selected)) {
            m_addSub = textButton(m_body);
            m_addSub->setText(addSubText.text(activeL10n()));
            m_addSub->setIcon(themedIcon(IconSubject::add, tokens().primary));
            m_addSub->setStyleSheet(QStringLiteral("color: %1;").arg(categoryColour(kAccentColour).name()));
            const QString mainId = main.id;
            connect(m_addSub, &QPushButton::clicked, this, [this, mainId] {
                detach(showCategoryEditor(this, m_services, std::nullopt, mainId), categoryListLog(), QStringLiteral("New sub-category"));
            });
            auto *line = new QHBoxLayout;
            setEdgeMargins(line, 60, 0, 0, 0);
            line->addWidget(m_addSub);
            line->addStretch(1);
            m_rowsLayout->addLayout(line);
        }
    }
    if (counts.value(kUncategorised) > 0)
        add({kUncategorised, notCategorizedText.text(activeL10n()), counts.value(kUncategorised),
             categoryColour(kUncategorisedColour), false, false, false, true});
    m_rowsLayout->addStretch(1);
    // A lone category has no order to set, so the drag hint waits for the second; mains and subs
    // count alike.
    m_foot->setVisible(categories.size() >= 2);
    if (m_panel->shrink()) {
        m_body->adjustSize();
        // With the scroll bar off in this mode, the area must be as tall as its content.
        // setFixedHeight() sets both minimum and maximum, so the other branch has to undo both.
        m_scroll->setFixedHeight(m_body->sizeHint().height());
    } else {
        m_scroll->setMinimumHeight(0);
        m_scroll->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

// Works out which gap among the siblings the row was dropped into. With subs A, B and C whose
// middles lie at 100, 142 and 184, dropping A at 150 passes the first two and stops at C, so from
// is 0 and before is 2.
void CategoryList::dropRow(CategoryRow *row, QPoint globalPos)
{
    const QList<ProductCategory> categories = shownCategories();
    const CategoryTree tree(categories);
    const QString id = row->facts().id;
    QStringList siblings;
    std::optional<QString> mainId;
    if (const auto main = tree.mainOf(id)) {
        mainId = main->id;
        for (const ProductCategory &s : tree.subsOf(main->id))
            siblings << s.id;
    } else {
        for (const ProductCategory &m : tree.mains())
            siblings << m.id;
    }
    const int from = int(siblings.indexOf(id));
    // Before the first sibling whose middle lies under the drop point.
    int before = int(siblings.size());
    // For a main only the middles of mains count: a drop among another main's subs lands before
    // the next main. If no middle lies below the point, before stays at the size, meaning the end.
    for (int i = 0; i < siblings.size(); ++i) {
        CategoryRow *r = this->row(siblings[i]);
        if (!r)
            continue;
        const int middle = r->mapToGlobal(QPoint(0, r->height() / 2)).y();
        if (globalPos.y() < middle) {
            before = i;
            break;
        }
    }
    // A sub moves only among the subs of its own main, and a main only among mains, so a drop over
    // another family changes the order but not the parent.
    if (mainId)
        dropSub(*mainId, from, before);
    else
        dropMain(from, before);
}

// insertBefore is a gap in the list that still contains the dragged category, from 0 to its size;
// finalIndex() turns it into the target place that reorder() expects.
void CategoryList::dropMain(int from, int insertBefore)
{
    QStringList ids;
    const CategoryTree tree(shownCategories()); // mains() refers into it: it must outlive the loop
    for (const ProductCategory &m : tree.mains())
        ids << m.id;
    reorder(ids, from, finalIndex(from, insertBefore));
}

void CategoryList::dropSub(const QString &mainId, int from, int insertBefore)
{
    QStringList ids;
    for (const ProductCategory &s : CategoryTree(shownCategories()).subsOf(mainId))
        ids << s.id;
    reorder(ids, from, finalIndex(from, insertBefore));
}

// Ignores a category that was not found (from is -1) and a drop that changes nothing, so neither
// starts a save.
void CategoryList::reorder(QStringList ids, int from, int to)
{
    if (from < 0 || from >= ids.size() || from == to)
        return;
    const QStringList moved = movedIds(ids, from, to);
    // Shown at once in the new order: the moved siblings fill, in their new order, the places
    // they held among the others; every other category stays where it was.
    const QList<ProductCategory> before = shownCategories();
    // With A, a1, B, C shown and mains moved to B, A, C, the places are 0, 2 and 3 and the result
    // is B, a1, A, C, with positions 0, 1 and 2 for the mains.
    QList<int> places;
    for (int i = 0; i < before.size(); ++i) {
        if (moved.contains(before[i].id))
            places << i;
    }
    QList<ProductCategory> ordered = before;
    for (int k = 0; k < places.size() && k < moved.size(); ++k) {
        // Looks up in before, not in ordered, whose entries are being overwritten as the loop
        // goes.
        for (const ProductCategory &c : before) {
            if (c.id == moved[k]) {
                ordered[places[k]] = c;
                ordered[places[k]].position = k;
                break;
            }
        }
    }
    m_override = ordered;
    // Raised before save() is called, because a QCoro task starts running at once and lowers the
    // count itself when it ends.
    ++m_pending;
    auto previous = m_lastSave;
    m_lastSave = std::make_shared<QCoro::Task<>>(save(previous, moved));
    rebuild();
}

// Waits for the previous save first, so orders are written in the sequence of the drops and the
// last drop wins. The parameters are taken by value because the coroutine outlives the call; its
// copy of before keeps the earlier task alive after m_lastSave has moved on.
QCoro::Task<> CategoryList::save(std::shared_ptr<QCoro::Task<>> before, QStringList ids)
{
    QPointer<CategoryList> self(this);
    std::weak_ptr<int> alive = m_alive;
    // Fetched before the first co_await, while the list surely exists; after a wait, this may be
    // gone.
    auto catalog = m_services.container().read(m_services.receipts.catalogRepositoryProvider);
    if (before)
        co_await *before;
    std::exception_ptr failure;
    try {
        auto saving = catalog->reorderCategories(ids);
        co_await saving;
    } catch (...) {
        // Stored and not handled here, so that the check for a living list and the count below run
        // for success and failure alike. As it is not thrown on, a failed save does not stop the
        // next one in the chain.
        failure = std::current_exception();
    }
    // The QPointer clears only once the base destructors run, whereas the weak pointer expires
    // together with the list's own members; testing both also covers a list that is halfway
    // through destruction.
    if (!self || alive.expired())
        co_return;
    // On success the override stays, and the next setData() with a changed list clears it, so the
    // old order does not flash up in between.
    --self->m_pending;
    if (failure) {
        // The list goes back to what is stored.
        self->m_override.reset();
        self->rebuild();
        showFailureSnackBar(self, failure);
    }
}

void CategoryList::retranslate()
{
    const AppLocalizations &l = activeL10n();
    m_title->setText(categoriesText.text(l));
    m_new->setText(newText.text(l));
    m_hint->setText(dragHint.text(l));
    // Row names, the sub-category button and the fixed rows take their language when they are
    // built, so they have to be made again.
    rebuild();
}

// Styles only the head and the hint; the rows have a refreshTheme() of their own.
void CategoryList::refreshTheme()
{
    const J8Tokens &t = tokens();
    styleLabel(m_title, catalogueFont(this, 15, 600), t.ink);
    styleLabel(m_hint, catalogueFont(this, 12.5), t.inkMuted);
    m_new->setIcon(themedIcon(IconSubject::add, t.primary));
}

} // namespace ravlo
