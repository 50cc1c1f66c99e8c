/*
 * Builds the products page and keeps its category list, product list, selection bar and action
 * buttons in step with one set of page state. Provider callbacks and user actions change that
 * state (filter, search, selection, counts, connection) and then call refresh(), which recomputes
 * the shown products, pushes the results into the child widgets and ends in arrange(). arrange()
 * picks one of three layouts from the page width and moves the same widgets between them. Saving,
 * deleting and code checks run as detached coroutines that hold the page through a QPointer,
 * because it can be destroyed while they are suspended.
 */
#include "presentation/features/products/view/products_page.h"

#include "core/logging/logger.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/app/services/entry_support.h"
#include "presentation/features/products/catalogue_rules.h"
#include "presentation/features/products/view/bulk_editors.h"
#include "presentation/features/products/view/catalogue_panels.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/features/products/view/category_list.h"
#include "presentation/features/products/view/product_editor.h"
#include "presentation/features/products/view/product_list.h"
#include "presentation/features/products/view/selection_bar.h"
#include "presentation/features/products/view/storage_notices.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/state_views.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

namespace ravlo {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr Tx checkText{u"Check new item codes", u"البحث عن أكواد جديدة"};
// Starts with a space because it is appended straight to the number: a count of 3 gives "3 new".
constexpr Tx newTail{u" new", u" جديد"};
constexpr Tx csvText{u"Import and export", u"الاستيراد والتصدير"};
constexpr Tx importText{u"Import CSV…", u"استيراد CSV…"};
constexpr Tx exportText{u"Export CSV", u"تصدير CSV"};
constexpr Tx templateText{u"CSV template", u"قالب CSV"};
constexpr Tx requestText{u"Request codes from ETA…", u"طلب الأكواد من المصلحة…"};
constexpr Tx newProductText{u"New product", u"منتج جديد"};
// The segment labels go the other way round from the badge: the count follows the text, so the
// trailing space belongs to the string, as in "Products · 12".
constexpr Tx productsSegment{u"Products · ", u"المنتجات · "};
constexpr Tx categoriesSegment{u"Categories · ", u"الفئات · "};
constexpr Tx allText{u"All", u"الكل"};
constexpr Tx noNewCodes{u"No new item codes: every approved code has a product", u"لا توجد أكواد جديدة: لكل كود معتمد منتج"};
constexpr Tx deleteMessage{u"They leave the till's tiles and search. Receipts already issued keep them.",
                           u"تُحذف من شاشة البيع والبحث. الإيصالات الصادرة تبقى كما هي."};

// Lower bounds in pixels, both inclusive: a width of 1000 is wide, 999 and 720 are medium, and 719
// is narrow.
constexpr int kWidePage = 1000;
constexpr int kTwoPanels = 720;

Logger &productsPageLog() { return Logger::get(u"Catalogue"); }

// Empties a layout but keeps its widgets. takeAt() hands over the layout item, so it has to be
// deleted here, while the widget it pointed to stays alive under its parent and can be added to
// another layout. Stretches exist just as items and vanish with them.
void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
}

} // namespace

// Creates every widget once, then subscribes to the providers, then seeds the state. The order
// matters, since the first refresh() touches the menu, the lists, the bar and the segments and
// would meet unset pointers if it ran earlier.
ProductsPage::ProductsPage(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    setEdgeMargins(m_bodyLayout, 16, 16, 16, 16);
    m_bodyLayout->setSpacing(16);
    m_banner = new StorageBanner(services);

    m_actions = new QWidget;
    m_actionsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(8);
    auto *checkRow = new QWidget(m_actions);
    auto *checkLayout = new QHBoxLayout(checkRow);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    checkLayout->setSpacing(6);
    m_check = new QPushButton(checkRow);
    m_newCodes = new CountBadge(QString(), true, checkRow);
    checkLayout->addWidget(m_check);
    checkLayout->addWidget(m_newCodes);
    m_csv = new QPushButton(m_actions);
    m_csvMenu = new QMenu(m_csv);
    // The index i ties three places together: the order of the actions here, the texts and enabled
    // states set by position in retranslate() and refresh(), and the array in runCsv(). A new
    // entry has to take the same position in all of them. The texts are empty until retranslate()
    // runs.
    for (int i = 0; i < 4; ++i) {
        QAction *a = m_csvMenu->addAction(QString());
        connect(a, &QAction::triggered, this, [this, i] { runCsv(i); });
    }
    // Kept apart from the other entries because refresh() also hides this one when there is no ERP
    // connection.
    m_requestCodes = m_csvMenu->actions().at(3);
    m_csv->setMenu(m_csvMenu);
    m_new = new QPushButton(m_actions);
    m_new->setProperty("variant", u"filled"_s);
    m_actionsLayout->addWidget(checkRow);
    m_actionsLayout->addWidget(m_csv);
    m_actionsLayout->addWidget(m_new);

    m_categoryList = new CategoryList(services, [this](const QString &id) { selectCategory(id); });
    // The callbacks are matched to the fields of Callbacks by position alone. toggleAll,
    // selectMode and addStarters share one signature, so swapping them would still compile and
    // wire the wrong action.
    m_productList = new ProductList(ProductList::Callbacks{
        [this](const QString &q) { setSearch(q); },
        [this](const QString &id) { toggle(id); },
        [this] { toggleAllShown(); },
        [this] { enterSelectMode(); },
        [this](const Product &p) { detach(showProductEditor(this, m_services, p), productsPageLog(), u"Edit product"_s); },
        [this](const Product &p, bool on) {
            // The row's product is copied and changed there, so m_products keeps its old value
            // while the save is pending.
            QPointer<ProductsPage> self(this);
            Product copy = p;
            copy.onTill = on;
            auto catalog = m_services.container().read(m_services.receipts.catalogRepositoryProvider);
            // The coroutine lambda captures nothing on purpose. Its parameters are copied into the
            // coroutine frame, whereas captures would live in the lambda object, which is gone
            // once this callback returns while the save may still be suspended.
            auto run = [](QPointer<ProductsPage> self, std::shared_ptr<CatalogRepository> catalog, Product copy) -> QCoro::Task<> {
                try {
                    auto saving = catalog->saveProducts({copy});
                    co_await saving;
                } catch (...) {
                    if (self)
                        showFailureSnackBar(self, std::current_exception());
                }
            };
            detach(run(self, catalog, copy), productsPageLog());
        },
        [this] { detach(addStarters(), productsPageLog()); },
    });
    m_bar = new SelectionBar(SelectionBar::Actions{
        [this] { clearSelection(); },
        [this] { detach(openBulkCode(), productsPageLog()); },
        [this] { detach(openBulkCategory(), productsPageLog()); },
        [this](bool on) { detach(setOnTill(on), productsPageLog()); },
        [this] { detach(deleteSelected(), productsPageLog()); },
    });
    m_bar->hide();
    // The segment values are booleans: false stands for products and true for categories, which is
    // why the changed value can go straight to showCategories().
    m_segments = new SegmentedChoice;
    m_segments->setExpand(true);
    connect(m_segments, &SegmentedChoice::changed, this, [this](const QVariant &v) { showCategories(v.toBool()); });

    m_top = new QWidget;
    m_topLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_top);
    m_topLayout->setContentsMargins(0, 0, 0, 0);
    m_topLayout->setSpacing(16);
    m_panels = new QWidget;
    auto *panels = new QHBoxLayout(m_panels);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(16);
    m_scroll = new QScrollArea;
    // Lets the scrolled body follow the width of the viewport, so the narrow lists stretch with
    // the page instead of staying at their size hint.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scrollBody = new QWidget;
    m_scrollLayout = new QVBoxLayout(m_scrollBody);
    m_scrollLayout->setContentsMargins(0, 0, 0, 0);
    m_scrollLayout->setSpacing(12);
    m_scroll->setWidget(m_scrollBody);

    // Each layout places only some of these; owned by the body from the start, so one that a
    // layout never took is not left without a parent.
    for (QWidget *w : {static_cast<QWidget *>(m_bar), static_cast<QWidget *>(m_segments), m_top, m_panels,
                       static_cast<QWidget *>(m_scroll)})
        w->setParent(m_body);

    m_state = new AsyncValueView(m_body, [this] { m_services.container().invalidate(m_services.receipts.productsProvider); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_state);

    connect(m_check, &QPushButton::clicked, this, [this] { detach(checkCodes(), productsPageLog()); });
    connect(m_new, &QPushButton::clicked, this, [this] { detach(openNewProduct(), productsPageLog()); });

    Container &c = services.container();
    // Stores a new state of the catalogue. m_productsKnown separates a catalogue that is really
    // empty from one that has no value yet, for which the list alone would not do. The search
    // index is rebuilt here and not in refresh(), so typing in the search field reuses it.
    auto onProducts = [this](const AsyncValue<QList<Product>> &v) {
        m_productsKnown = v.value.has_value();
        m_products = listOf(v);
        m_index = ProductSearchIndex(m_products);
        m_catalogueChanged = true;
        m_state->setState(v);
        refresh();
    };
    m_watches.push_back(c.listen<AsyncValue<QList<Product>>>(services.receipts.productsProvider, onProducts));
    m_watches.push_back(c.listen<AsyncValue<QList<ProductCategory>>>(services.receipts.productCategoriesProvider,
                                                                      [this](const auto &v) {
                                                                          m_categories = listOf(v);
                                                                          refresh();
                                                                      }));
    m_watches.push_back(c.listen<bool>(services.data.erpConnectedProvider, [this](bool on) {
        m_connected = on;
        refresh();
    }));
    m_watches.push_back(c.listen<QList<EgsCodeRequest>>(services.receipts.newItemCodesProvider, [this](const auto &codes) {
        m_newCodeCount = codes.size();
        refresh();
    }));
    m_watches.push_back(c.listen<qsizetype>(services.receipts.starterProductCountProvider, [this](qsizetype n) {
        m_starterCount = n;
        refresh();
    }));
    // The other values are read before onProducts() is called by hand, because that call runs the
    // first refresh() and should find the connection, counts and categories in place.
    m_connected = c.read(services.data.erpConnectedProvider);
    m_newCodeCount = c.read(services.receipts.newItemCodesProvider).size();
    m_starterCount = c.read(services.receipts.starterProductCountProvider);
    m_categories = listOf(c.read(services.receipts.productCategoriesProvider));
    onProducts(c.read(services.receipts.productsProvider));
    arrange();
    retranslate();
    refreshTheme();
}

ProductsPage::~ProductsPage() = default;

// Returns the selected products in catalogue order, including those that the current filter or
// search hides. Ids without a product in m_products are skipped.
QList<Product> ProductsPage::picked() const
{
    QList<Product> list;
    for (const Product &p : m_products) {
        if (m_selected.contains(p.id))
            list << p;
    }
    return list;
}

// Derives everything the page displays from the stored state, so a handler just changes a member
// and calls this. The steps depend on each other: the filter is settled first, then the shown
// products, then the selection, and only then are the child widgets given their data.
void ProductsPage::refresh()
{
    const AppLocalizations &l = activeL10n();
    const QString lang = catalogueLanguage();
    const CategoryTree tree(m_categories);
    // A filter on a category that is gone falls back to all products, without a word.
    m_filter = effectiveFilter(m_filter, tree);
    m_shown = shownProducts(m_products, m_filter, m_search, tree, m_index);
    // Ids of products that left the catalogue leave the selection; only a new catalogue can do that.
    if (m_productsKnown && m_catalogueChanged) {
        m_catalogueChanged = false;
        QSet<QString> ids;
        for (const Product &p : m_products)
            ids.insert(p.id);
        m_selected.intersect(ids);
    }
    // "All" is the fallback title; it stays when the filter is neither the uncategorised one nor
    // found in the tree.
    QString title = allText.text(l);
    if (m_filter == kUncategorised)
        title = notCategorizedText.text(l);
    else if (const auto category = tree[m_filter])
        title = tree.pathOf(*category, lang);
    m_categoryList->setData(m_categories, m_products, m_filter);
    // Both conditions are needed: without m_productsKnown the starter offer could appear while the
    // products are still loading.
    m_productList->setEmptyCatalogue(m_productsKnown && m_products.isEmpty(), m_starterCount);
    m_productList->setData(m_shown, tree, title, m_search, m_selected, selecting());
    // The selection outlives changes of filter and search, so it may hold products that are not in
    // the list. With 5 selected and 3 of them shown, the bar gets 5 and 2, the second being the
    // hidden ones.
    int shownSelected = 0;
    for (const Product &p : m_shown)
        shownSelected += m_selected.contains(p.id) ? 1 : 0;
    m_bar->setCounts(int(m_selected.size()), int(m_selected.size()) - shownSelected);

    // The parent is the row holding both the button and the badge, so without a connection the two
    // disappear together, whatever the badge's own visibility is.
    m_check->parentWidget()->setVisible(m_connected);
    // Disabled during a check, so a second one cannot be started by a click before the first has
    // finished.
    m_check->setEnabled(!m_checking);
    m_check->setText(m_checking ? checkText.text(l) + u" …"_s : checkText.text(l));
    m_newCodes->setVisible(m_newCodeCount > 0);
    m_newCodes->setLabel(QString::number(m_newCodeCount) + newTail.text(l));
    m_requestCodes->setVisible(m_connected);
    const CatalogueCsvActions csv = m_services.container().read(m_services.catalogue.catalogueCsvActionsProvider);
    const QList<QAction *> items = m_csvMenu->actions();
    // An action that is not provided converts to false, which greys out its menu entry. runCsv()
    // tests the same condition again, as it reads the actions afresh.
    items[0]->setEnabled(bool(csv.importProducts));
    items[1]->setEnabled(bool(csv.exportProducts));
    items[2]->setEnabled(bool(csv.saveTemplate));
    items[3]->setEnabled(bool(csv.requestCodes));

    // The counts are totals of the whole catalogue, not of the filtered list, and the labels are
    // rebuilt on each refresh because they contain those numbers. The current choice is set again
    // afterwards.
    m_segments->setSegments({ChoiceSegment::of(false, productsSegment.text(l) + QString::number(m_products.size())),
                             ChoiceSegment::of(true, categoriesSegment.text(l) + QString::number(m_categories.size()))});
    m_segments->select(m_showCategories);
    arrange();
}

// Works in two parts. Widgets are moved only when the width class changes, while the visibility of
// the lists and the place of the selection bar are settled on every call, because they also depend
// on the selection and on the chosen segment.
void ProductsPage::arrange()
{
    const int w = width();
    const Layout next = w >= kWidePage ? Layout::wide : w >= kTwoPanels ? Layout::medium : Layout::narrow;
    // m_arranged forces the first build, when m_layout does not yet describe any real arrangement.
    // After that, resizing within one class, say from 800 to 900, skips the rebuild.
    if (!m_arranged || next != m_layout) {
        m_arranged = true;
        m_layout = next;
        // All four layouts are emptied before any is filled, so no widget is left listed in an old
        // layout while it is added to a new one. This also takes the bar out of the body layout;
        // the code below puts it back if it belongs there.
        clear(m_bodyLayout);
        clear(m_topLayout);
        clear(m_panels->layout());
        clear(m_scrollLayout);
        if (next == Layout::narrow) {
            m_actionsLayout->setDirection(QBoxLayout::TopToBottom);
            // Undoes the fixed width of 280 from the two-panel layouts. setFixedWidth() sets both
            // the minimum and the maximum, so both must be reset or the list would stay 280 wide
            // in the narrow page.
            m_categoryList->setMinimumWidth(0);
            m_categoryList->setMaximumWidth(QWIDGETSIZE_MAX);
            m_scrollLayout->addWidget(m_banner);
            m_scrollLayout->addWidget(m_actions);
            m_scrollLayout->addWidget(m_segments);
            m_scrollLayout->addWidget(m_categoryList);
            m_scrollLayout->addWidget(m_productList);
            m_scrollLayout->addStretch(1);
            m_bodyLayout->addWidget(m_scroll, 1);
            // Containers that a layout does not use remain children of the body, so they have to
            // be hidden; otherwise they would stay visible at their last position.
            m_top->hide();
            m_panels->hide();
            m_scroll->show();
            m_segments->show();
            m_categoryList->setShrink(true);
            m_productList->setShrink(true);
        } else {
            m_actionsLayout->setDirection(QBoxLayout::LeftToRight);
            // Wide puts the banner beside the actions and lets it take the spare width; medium
            // stacks it above them.
            m_topLayout->setDirection(next == Layout::wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            m_topLayout->addWidget(m_banner, next == Layout::wide ? 1 : 0);
            m_topLayout->addWidget(m_actions, 0, next == Layout::wide ? Qt::AlignVCenter : Qt::AlignTrailing);
            m_categoryList->setFixedWidth(280);
            m_panels->layout()->addWidget(m_categoryList);
            static_cast<QHBoxLayout *>(m_panels->layout())->addWidget(m_productList, 1);
            m_bodyLayout->addWidget(m_top);
            m_bodyLayout->addWidget(m_panels, 1);
            m_scroll->hide();
            m_segments->hide();
            m_top->show();
            m_panels->show();
            m_categoryList->setShrink(false);
            m_productList->setShrink(false);
        }
    }
    // The selection bar: in the product panel with a selection, or pinned above the narrow list.
    if (m_layout == Layout::narrow) {
        // The product panel gives up the bar before the body layout may take it, as one widget
        // cannot sit in both places.
        m_productList->setBar(nullptr);
        m_categoryList->setVisible(m_showCategories);
        m_productList->setVisible(!m_showCategories);
        const bool pinned = selecting() && !m_showCategories && !m_products.isEmpty();
        // The indexOf() tests make repeated calls harmless: the bar is inserted just when it is
        // absent and removed just when it is present. Index 0 places it above the scroll area, so
        // it does not scroll away with the list.
        if (pinned && m_bodyLayout->indexOf(m_bar) < 0)
            m_bodyLayout->insertWidget(0, m_bar);
        if (!pinned && m_bodyLayout->indexOf(m_bar) >= 0)
            m_bodyLayout->removeWidget(m_bar);
        m_bar->setPinned(true);
        m_bar->setVisible(pinned);
    } else {
        if (m_bodyLayout->indexOf(m_bar) >= 0)
            m_bodyLayout->removeWidget(m_bar);
        m_categoryList->setVisible(true);
        m_productList->setVisible(true);
        m_bar->setPinned(false);
        m_productList->setBar(m_selected.isEmpty() ? nullptr : m_bar);
    }
}

void ProductsPage::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    arrange();
}

// Choosing a category also leaves the categories segment, so the narrow page turns to the products
// of that category. In the two-panel layouts both lists are visible anyway.
void ProductsPage::selectCategory(const QString &id)
{
    m_filter = id;
    m_showCategories = false;
    refresh();
}

void ProductsPage::setSearch(const QString &query)
{
    m_search = query;
    refresh();
}

void ProductsPage::toggle(const QString &id)
{
    if (m_selected.contains(id))
        m_selected.remove(id);
    else
        m_selected.insert(id);
    refresh();
}

void ProductsPage::toggleAllShown()
{
    // Works on m_shown as the last refresh left it, so "all" means the products passing the filter
    // and search.
    m_selected = toggledAll(m_selected, m_shown);
    refresh();
}

void ProductsPage::enterSelectMode()
{
    m_selectMode = true;
    refresh();
}

// Leaves select mode as well as emptying the selection; clearing the ids alone would keep
// m_selectMode set.
void ProductsPage::clearSelection()
{
    m_selected.clear();
    m_selectMode = false;
    refresh();
}

void ProductsPage::showCategories(bool on)
{
    m_showCategories = on;
    refresh();
}

QCoro::Task<> ProductsPage::openNewProduct()
{
    const CategoryTree tree(m_categories);
    // A new product starts in the category being viewed. An empty filter and the uncategorised one
    // do not name a category, so no preset is passed for them.
    const std::optional<QString> category =
        (m_filter.isEmpty() || m_filter == kUncategorised) ? std::nullopt : std::optional<QString>(m_filter);
    auto opening = showProductEditor(this, m_services, std::nullopt, category);
    co_await opening;
}

QCoro::Task<> ProductsPage::openBulkCode()
{
    auto opening = showBulkCodeEditor(this, m_services, picked());
    co_await opening;
}

QCoro::Task<> ProductsPage::openBulkCategory()
{
    auto opening = showBulkCategoryEditor(this, m_services, picked());
    co_await opening;
}

// Sets m_checking for the length of the request, which disables the button through refresh(). Both
// success and failure reach the end of the function, where the flag is cleared if the page still
// exists.
QCoro::Task<> ProductsPage::checkCodes()
{
    QPointer<ProductsPage> self(this);
    m_checking = true;
    refresh();
    try {
        auto adding = m_services.receipts.addNewItemCodes(m_services.container());
        const qsizetype n = co_await adding;
        // From here on the page may be gone, so members are reached through self after this test.
        if (!self)
            co_return;
        const AppLocalizations &l = activeL10n();
        showMessage(self, n == 0 ? noNewCodes.text(l) : l.newItemCodesAdded(n));
        // The filter is only stored here; the refresh at the end applies it together with the
        // cleared m_checking.
        if (n > 0)
            self->m_filter = kUncategorised;
    } catch (...) {
        if (self)
            showFailureSnackBar(self, std::current_exception());
    }
    if (self) {
        self->m_checking = false;
        self->refresh();
    }
}

QCoro::Task<> ProductsPage::addStarters()
{
    QPointer<ProductsPage> self(this);
    try {
        auto adding = m_services.receipts.addStarterProducts(m_services.container());
        const qsizetype n = co_await adding;
        if (self)
            showMessage(self, Words([n](const AppLocalizations &l) { return l.productsAdded(n); }));
    } catch (...) {
        if (self)
            showFailureSnackBar(self, std::current_exception());
    }
}

QCoro::Task<> ProductsPage::setOnTill(bool onTill)
{
    QPointer<ProductsPage> self(this);
    // Copied before the first suspension, so that ticking or unticking rows during the save does
    // not change which products are affected.
    const QSet<QString> ids = m_selected;
    auto catalog = m_services.container().read(m_services.receipts.catalogRepositoryProvider);
    try {
        auto changing = changeProducts(catalog, ids, [onTill](const Product &p) -> std::optional<Product> {
            // An empty result marks a product that already has the wanted state. Of three selected
            // products with one already on the till, switching on yields two changed copies.
            if (p.onTill == onTill)
                return std::nullopt;
            Product copy = p;
            copy.onTill = onTill;
            return copy;
        });
        const qsizetype n = co_await changing;
        if (!self)
            co_return;
        const AppLocalizations &l = activeL10n();
        showMessage(self, onTill ? l.productsShownOnTill(n) : l.productsHiddenFromTill(n));
    } catch (...) {
        if (self)
            showFailureSnackBar(self, std::current_exception());
    }
}

QCoro::Task<> ProductsPage::deleteSelected()
{
    QPointer<ProductsPage> self(this);
    // The ids and their count are fixed before the dialog opens, so what is deleted matches the
    // number in the title the user confirmed, even if the selection changes meanwhile.
    const QSet<QString> ids = m_selected;
    const qsizetype n = ids.size();
    const AppLocalizations &l = activeL10n();
    auto asking = confirmDialog(this, deleteMessage.text(l), deleteText.text(l), l.deleteProductsTitle(n), true);
    const bool yes = co_await asking;
    // The page test has to come before m_services is used below, because that is a member of a
    // page that may have been destroyed while the dialog was open.
    if (!yes || !self)
        co_return;
    auto catalog = m_services.container().read(m_services.receipts.catalogRepositoryProvider);
    try {
        auto deleting = catalog->deleteProducts(ids);
        co_await deleting;
        if (!self)
            co_return;
        // Reached only after a successful delete. If it throws, the selection stays, and the user
        // can try again without picking the products anew.
        self->clearSelection();
        showMessage(self, Words([n](const AppLocalizations &l) { return l.productsDeleted(n); }));
    } catch (...) {
        if (self)
            showFailureSnackBar(self, std::current_exception());
    }
}

// Expects which to be 0 to 3, the position of the menu entry; the array must keep the order in
// which the constructor and retranslate() treat the entries.
void ProductsPage::runCsv(int which)
{
    const CatalogueCsvActions csv = m_services.container().read(m_services.catalogue.catalogueCsvActionsProvider);
    const CatalogueAction actions[] = {csv.importProducts, csv.exportProducts, csv.saveTemplate, csv.requestCodes};
    if (actions[which])
        detach(actions[which](this), productsPageLog(), u"Products CSV"_s);
}

void ProductsPage::retranslate()
{
    const AppLocalizations &l = activeL10n();
    m_csv->setText(csvText.text(l));
    m_new->setText(newProductText.text(l));
    const QList<QAction *> items = m_csvMenu->actions();
    items[0]->setText(importText.text(l));
    items[1]->setText(exportText.text(l));
    items[2]->setText(templateText.text(l));
    items[3]->setText(requestText.text(l));
    // Texts that contain counts or depend on state, such as the check button, the badge, the
    // segments and the list title, are composed in refresh(), so a language change has to run it
    // too.
    refresh();
}

void ProductsPage::refreshTheme()
{
    const J8Tokens &t = tokens();
    // The colour is passed in when an icon is made, so the icons are created again for each theme.
    // The filled button takes the colour meant for drawing on the primary one.
    m_check->setIcon(themedIcon(IconSubject::sync, t.ink));
    m_csv->setIcon(themedIcon(IconSubject::importExport, t.ink));
    m_new->setIcon(themedIcon(IconSubject::add, t.onPrimary));
}

} // namespace ravlo
