/*
 * Shows the receipts section as four tabs driven by the route, whose arguments decide the current
 * tab, the open receipt and, with the window's width, whether its details sit in a pane or fill
 * the screen. Picking a tab or closing a receipt asks the router for another route rather than
 * moving widgets. New arguments arrive in setArgs(), which stores them in m_page and lets follow()
 * bring the widgets in line. follow() also runs on a resize and when the local list reports a
 * change of its empty state. Texts and icons come from retranslate(), at construction and on
 * language and theme changes.
 */
#include "presentation/features/receipts/view/receipts_screen.h"

#include "core/logging/logger.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/receipt_flows.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/features/receipt_list/view/eta_receipt_search.h"
#include "presentation/features/receipt_list/view/local_receipt_list.h"
#include "presentation/features/receipt_list/view/receipt_exports_tab.h"
#include "presentation/features/receipt_list/view/receipt_import.h"
#include "presentation/features/receipts/view/eta_receipt_detail_view.h"
#include "presentation/features/receipts/view/receipt_detail_view.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/master_detail.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/themed_tab_bar.h"
#include "presentation/widgets/themed_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kReceiptsTitle{u"Receipts", u"الإيصالات"};
constexpr Tx kNewReceipt{u"New receipt", u"إيصال جديد"};
constexpr Tx kSelect{u"Select a receipt", u"اختر إيصالًا"};
// In the order of tabNames(): retranslate() reads one label per name by index, so a name added
// there without a label here would read past the end.
constexpr Tx kTabLabels[] = {{u"On this device", u"على هذا الجهاز"}, {u"Drafts", u"المسودات"}, {u"On ETA", u"لدى المصلحة"}, {u"Exports", u"التصدير"}};

struct MenuItem
{
    const char16_t *key;
    IconSubject icon;
    Tx label;
};
// retranslate() pairs the menu's actions with these rows by position. A separator or extra action
// added to the menu alone would shift the texts and icons after it.
constexpr MenuItem kMenu[] = {
    {u"rwr", IconSubject::assignmentReturn, {u"Return without reference", u"مرتجع بدون مرجع"}},
    {u"importCsv", IconSubject::fileUpload, {u"Import CSV…", u"استيراد CSV…"}},
    {u"import", IconSubject::code, {u"Import JSON…", u"استيراد JSON…"}},
    {u"exportCsv", IconSubject::fileDownload, {u"Export CSV", u"تصدير CSV"}},
    {u"template", IconSubject::description, {u"CSV template", u"قالب CSV"}},
    {u"pos", IconSubject::pointOfSale, {u"Points of sale", u"نقاط البيع"}},
};

} // namespace

// The position of a name is its tab index in m_tabs, in kTabLabels and in m_pages, so a new tab
// has to take the same place in all of them.
const QStringList &ReceiptsScreen::tabNames()
{
    static const QStringList names{u"local"_s, u"drafts"_s, u"eta"_s, u"exports"_s};
    return names;
}

// "receipt" is tested first, so ?receipt=A&tab=drafts gives 0. ?eta=B gives 2 and ?tab=exports
// gives 3. An unknown tab name is not found (-1) and falls back to 0, as does a route without
// arguments.
int ReceiptsScreen::indexFor(const Page &page)
{
    if (page.argument(u"receipt"_s))
        return 0;
    if (page.argument(u"eta"_s))
        return int(tabNames().indexOf(u"eta"_s));
    const int index = tabNames().indexOf(page.argument(u"tab"_s).value_or(u"local"_s));
    return index < 0 ? 0 : index;
}

ReceiptsScreen::ReceiptsScreen(AppServices &services, const Page &page, QWidget *parent)
    : ScreenPage(parent), m_services(services), m_page(page)
{
    Container &c = services.container();
    m_router = c.read(services.shell.routerProvider);
    // An explicit minimum takes the place of the one the layout would derive from the children, so
    // wide content doesn't stop the screen from shrinking.
    setMinimumSize(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outer = new QStackedWidget(this);
    layout->addWidget(m_outer);

    m_main = new QWidget(m_outer);
    auto *mainLayout = new QVBoxLayout(m_main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    setEdgeMargins(bar, 16, 12, 16, 8);
    m_title = new QLabel(m_main);
    m_new = new QPushButton(m_main);
    m_new->setObjectName(u"newReceipt"_s);
    m_new->setProperty("variant", u"filled"_s);
    connect(m_new, &QPushButton::clicked, this, [this] { m_router->go(AppRoutes::receiptEditor); });
    auto *refreshButton = new RefreshButton(
        [this]() -> QCoro::Task<> {
            // The same work as refresh(), but awaited here, so the button's task ends when the
            // refresh does.
            auto task = refreshLinked(QPointer<QWidget>(this), m_services, [this]() {
                return m_services.container().read(m_services.receipts.receiptQueueProvider)->kick();
            });
            co_await task;
        },
        m_main);
    m_more = new QToolButton(m_main);
    m_more->setObjectName(u"receiptsMore"_s);
    m_more->setAutoRaise(true);
    m_more->setIconSize({22, 22});
    auto *menu = new QMenu(m_more);
    m_moreMenu = menu;
    menu->setObjectName(u"receiptsMoreMenu"_s);
    // Items 48 px high, touch-sized like the rest of the bar; the theme's colours still apply.
    menu->setStyleSheet(u"QMenu#receiptsMoreMenu { icon-size: 20px; }"
                        " QMenu#receiptsMoreMenu::item { min-height: 48px; padding: 0 16px; }"_s);
    for (const MenuItem &item : kMenu) {
        QAction *action = menu->addAction(QString());
        const QString key = QString::fromUtf16(item.key);
        action->setObjectName(key);
        connect(action, &QAction::triggered, this, [this, key] { runMenuItem(key); });
    }
    // Opened by hand: a tool button's own menu would draw its arrow beside the dots.
    connect(m_more, &QToolButton::clicked, this, [this] {
        const QPoint corner = layoutDirection() == Qt::RightToLeft ? m_more->rect().bottomLeft() : m_more->rect().bottomRight();
        const QPoint at = m_more->mapToGlobal(corner);
        // In a left-to-right layout the menu opens one menu width left of the button's right
        // corner, so the right edges meet: a corner at x 900 and a menu 220 wide give x 680.
        m_moreMenu->popup(layoutDirection() == Qt::RightToLeft ? at : at - QPoint(m_moreMenu->sizeHint().width(), 0));
    });
    bar->addWidget(m_title, 1);
    bar->addWidget(m_new);
    bar->addWidget(refreshButton);
    bar->addWidget(m_more);
    mainLayout->addLayout(bar);

    m_tabs = new ThemedTabBar(m_main);
    // Tabs start without text; retranslate() fills it in. The first one added becomes current at
    // once, which is why currentChanged is connected later: building the bar must not change the
    // route.
    for (int i = 0; i < tabNames().size(); ++i)
        m_tabs->addTab(QString());
    auto *tabRow = new QHBoxLayout;
    setEdgeMargins(tabRow, 8, 0, 8, 0);
    tabRow->addWidget(m_tabs, 1); // its divider runs across the row
    mainLayout->addLayout(tabRow);

    m_pages = new QStackedWidget(m_main);
    m_local = new LocalReceiptList(services);
    // Just a frame with a layout; retranslate() puts the translated hint into it.
    m_placeholder = new QWidget;
    new QVBoxLayout(m_placeholder);
    m_placeholder->layout()->setContentsMargins(0, 0, 0, 0);
    m_localPane = new MasterDetail(m_local, m_placeholder,
                                   MasterDetail::Options{u"receipts"_s}, m_pages);
    m_drafts = new ReceiptDraftList(services, m_pages);
    m_eta = new EtaReceiptSearch(services);
    m_etaPlaceholder = new QWidget;
    new QVBoxLayout(m_etaPlaceholder);
    m_etaPlaceholder->layout()->setContentsMargins(0, 0, 0, 0);
    m_etaPane = new MasterDetail(m_eta, m_etaPlaceholder, MasterDetail::Options{u"eta-receipts"_s}, m_pages);
    // The order of these pages must be that of tabNames(), as follow() uses one index for both the
    // tab bar and this stack.
    m_pages->addWidget(m_localPane);
    m_pages->addWidget(m_drafts);
    m_pages->addWidget(m_etaPane);
    m_exports = new ReceiptExportsTab(services, m_pages);
    m_pages->addWidget(m_exports);
    mainLayout->addWidget(m_pages, 1);

    m_alone = new QWidget(m_outer);
    auto *aloneLayout = new QVBoxLayout(m_alone);
    aloneLayout->setContentsMargins(0, 0, 0, 0);
    m_outer->addWidget(m_main);
    m_outer->addWidget(m_alone);

    // Belongs to no layout, so it can float over the pages; placeFloatingNew() gives it its
    // geometry.
    m_floatingNew = new QPushButton(m_main);
    m_floatingNew->setObjectName(u"floatingNewReceipt"_s);
    m_floatingNew->setProperty("variant", u"filled"_s);
    m_floatingNew->setMinimumHeight(48);
    connect(m_floatingNew, &QPushButton::clicked, this, [this] { m_router->go(AppRoutes::receiptEditor); });
    // The page gets its size from the layout after the screen's own resize: the button follows it.
    m_main->installEventFilter(this);

    connect(m_local, &LocalReceiptList::emptyShownChanged, this, &ReceiptsScreen::follow);
    // Both ways without a loop: a picked tab becomes the route, the route moves the tab bar.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // follow() sets m_following while it moves the bar itself, so just the changes that come
        // from elsewhere reach pickTab().
        if (!m_following)
            pickTab(index);
    });

    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider),
ScreenCommandSet{}, this);
    m_commands->followPage(*m_router, page.key);
    // Texts go first because placeFloatingNew(), called at the end of follow(), sizes the button
    // by its text. m_commands must exist by then too, or follow() would return early.
    retranslate();
    applyRouteFilter();
    follow();
}

// m_page has to be replaced first, since both calls below read the route from it.
void ReceiptsScreen::setArgs(const Page &page)
{
    m_page = page;
    applyRouteFilter();
    follow();
}

// Applies the route's filter when it differs from the last one seen. A route without a filter
// leaves the list as it is but clears the memory, so following the earlier link after that applies
// its filter again. A name that receiptFilterNamed() doesn't know changes nothing in the list.
void ReceiptsScreen::applyRouteFilter()
{
    // The same link followed again keeps the chip picked since.
    const std::optional<QString> preset = m_page.argument(u"filter"_s);
    if (preset == m_filterPreset)
        return;
    m_filterPreset = preset;
    if (const std::optional<ReceiptFilter> filter = preset ? receiptFilterNamed(*preset) : std::nullopt)
        m_local->setFilter(*filter);
}

bool ReceiptsScreen::detailAlone() const { return m_outer->currentWidget() == m_alone; }

// Does nothing when the route already stands for that tab. With ?eta=B open, for example,
// indexFor() is 2, so index 2 keeps the details open while index 1 goes to the drafts.
void ReceiptsScreen::pickTab(int index)
{
    if (index != indexFor(m_page))
        m_router->go(AppRoutes::receiptsTab(tabNames().at(index)));
}

void ReceiptsScreen::closeDetail() { m_router->go(AppRoutes::receipts); }

// Names the tab, because without the "eta" argument indexFor() would fall back to the local list.
void ReceiptsScreen::closeEtaDetail() { m_router->go(AppRoutes::receiptsTab(u"eta"_s)); }

// Items either navigate or start a task that may still run after this call returns; such a task
// gets a QPointer, which turns null if the screen is destroyed meanwhile. An unknown key does
// nothing.
void ReceiptsScreen::runMenuItem(const QString &key)
{
    Logger &log = Logger::get(u"Receipts");
    const QPointer<QWidget> view(this);
    if (key == u"rwr"_s)
        m_router->go(AppRoutes::receiptEditor + u"?rwr=1"_s);
    else if (key == u"importCsv"_s)
        detach(importReceiptsCsv(view, m_services), log);
    else if (key == u"import"_s)
        detach(importReceipts(view, m_services), log);
    else if (key == u"exportCsv"_s)
        detach(exportReceiptsCsv(view, m_services), log);
    else if (key == u"template"_s)
        detach(saveCsvTemplate(view, CsvKind::receipts), log);
    else if (key == u"pos"_s)
        m_router->go(AppRoutes::settingsSection(u"pos"_s));
}

// Puts the button 16 px from the bottom and from the trailing edge. With a page of 400 by 700 and
// a button of 140 by 48, it lands at x 244, y 636; right to left, x is 16. Raising it keeps it
// above the page stack.
void ReceiptsScreen::placeFloatingNew()
{
    const QSize size = m_floatingNew->sizeHint().expandedTo({0, 48});
    const int x = layoutDirection() == Qt::RightToLeft ? 16 : m_main->width() - 16 - size.width();
    m_floatingNew->setGeometry(x, m_main->height() - 16 - size.height(), size.width(), size.height());
    m_floatingNew->raise();
}

void ReceiptsScreen::refresh()
{
    auto running = refreshLinked(QPointer<QWidget>(this), m_services, [this]() {
        return m_services.container().read(m_services.receipts.receiptQueueProvider)->kick();
    });
    detach(std::move(running), Logger::get(u"Receipts"));
}

// Brings the widgets in line with m_page and the window's width. It can be called at any time and
// repeatedly: the detail view is replaced just when the receipt or its placement has changed, so
// an ordinary resize keeps the one on view.
void ReceiptsScreen::follow()
{
    if (!m_commands)
        return; // still being built
    const std::optional<QString> receipt = m_page.argument(u"receipt"_s);
    // An open stored receipt wins over an authority one.
    const std::optional<QString> eta = receipt ? std::nullopt : m_page.argument(u"eta"_s);
    const int index = indexFor(m_page);
    if (m_tabs->currentIndex() != index) {
        // setCurrentIndex() emits currentChanged before it returns; without the flag that signal
        // would be taken for a user's pick.
        m_following = true;
        m_tabs->setCurrentIndex(index);
        m_following = false;
    }
    m_pages->setCurrentIndex(index);
    // At most one of the two has a value, so opening a receipt in one list clears the open one in
    // the other.
    m_local->setOpenUuid(receipt);
    m_eta->setOpenUuid(eta);

    const bool compact = WindowSize::of(this) == WindowSize::compact;
    const bool alone = (receipt || eta) && compact;
    // The prefix keeps the two sources apart: going from receipt A to ETA receipt A changes
    // "receipt:A" to "eta:A", which calls for another kind of view.
    const std::optional<QString> shown = receipt ? std::optional<QString>(u"receipt:"_s + *receipt)
                                         : eta   ? std::optional<QString>(u"eta:"_s + *eta)
                                                 : std::nullopt;
    // A view per UUID: another receipt gets a fresh one, and so does a move between the pane
    // and the whole screen.
    if (shown != m_shownUuid || alone != m_detailAlone) {
        m_shownUuid = shown;
        m_detailAlone = alone;
        // A whole-screen view sits directly in m_alone's layout, so it is deleted by hand;
        // deleting it also takes it out of that layout. Both panes are emptied, whichever of them
        // held the previous view. With a null pointer the delete does nothing.
        delete m_aloneDetail;
        m_localPane->setDetailPane(nullptr);
        m_etaPane->setDetailPane(nullptr);
        m_detail = nullptr;
        if (receipt)
            m_detail = new ReceiptDetailView(m_services, *receipt, [this] { closeDetail(); });
        else if (eta)
            m_detail = new EtaReceiptDetailView(m_services, *eta, [this] { closeEtaDetail(); });
        if (m_detail) {
            if (alone) {
                m_aloneDetail = m_detail;
                m_alone->layout()->addWidget(m_detail);
            } else {
                (receipt ? m_localPane : m_etaPane)->setDetailPane(m_detail);
            }
        }
    }
    m_localPane->setShowDetail(receipt.has_value());
    m_etaPane->setShowDetail(eta.has_value());
    // The set is built anew on each pass, so escape exists just while a receipt is open.
    ScreenCommandSet commands;
    commands.refresh = [this] { refresh(); };
    if (receipt || eta) {
        const bool stored = receipt.has_value();
        // Captures a plain bool by value, because the command runs long after the locals of
        // follow() are gone.
        commands.escape = [this, stored] {
            if (stored)
                closeDetail();
            else
                closeEtaDetail();
            return true;
        };
    }
    m_commands->setCommands(std::move(commands));
    m_outer->setCurrentWidget(alone ? m_alone : m_main);
    m_new->setVisible(!compact);
    // The empty list of this device offers its own "New receipt".
    const bool emptyOffers = index == 0 && m_local->emptyShown();
    // Takes over from the button in the bar, which is hidden in a compact window. The empty state
    // counts on the first tab alone: on Drafts the button shows even if the local list is empty.
    m_floatingNew->setVisible(compact && !alone && !emptyOffers);
    placeFloatingNew();
}

// A new width can cross the compact limit, which moves open details between the pane and the whole
// screen.
void ReceiptsScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    follow();
}

// Just watches m_main's resizes; the event still goes on to its receiver as the base class
// decides.
bool ReceiptsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_main && event->type() == QEvent::Resize)
        placeFloatingNew();
    return ScreenPage::eventFilter(watched, event);
}

// Theme changes take the same path as language changes, since the icons and the title's style are
// made from the theme's colours.
bool ReceiptsScreen::event(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == themeChangedEvent())
        retranslate();
    return ScreenPage::event(event);
}

void ReceiptsScreen::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    const AppTheme theme = themeFor(this);
    m_title->setText(kReceiptsTitle.text(l10n));
    styleLabel(m_title, theme.font(TextRole::titleLarge), theme.tokens.ink);
    m_new->setText(kNewReceipt.text(l10n));
    m_new->setIcon(themedIcon(IconSubject::add, theme.tokens.onPrimary));
    m_floatingNew->setText(kNewReceipt.text(l10n));
    m_floatingNew->setIcon(themedIcon(IconSubject::add, theme.tokens.onPrimary));
    m_more->setIcon(themedIcon(IconSubject::moreVert, theme.tokens.inkSoft));
    m_more->setToolTip(QString());
    const QList<QAction *> actions = m_moreMenu->actions();
    // Position i in the menu is row i of kMenu.
    for (qsizetype i = 0; i < actions.size(); ++i) {
        actions[i]->setText(kMenu[i].label.text(l10n));
        actions[i]->setIcon(themedIcon(kMenu[i].icon, theme.tokens.inkSoft));
    }
    for (int i = 0; i < tabNames().size(); ++i)
        m_tabs->setTabText(i, kTabLabels[i].text(l10n));
    // The hint gets its text at construction, so it is replaced rather than updated. On the first
    // call the pointer is null and the delete does nothing.
    delete m_placeholderView;
    m_placeholderView = new EmptyView(IconSubject::receiptLong, kSelect.text(l10n), std::nullopt, nullptr, m_placeholder);
    m_placeholder->layout()->addWidget(m_placeholderView);
    delete m_etaPlaceholderView;
    m_etaPlaceholderView = new EmptyView(IconSubject::receiptLong, kSelect.text(l10n), std::nullopt, nullptr, m_etaPlaceholder);
    m_etaPlaceholder->layout()->addWidget(m_etaPlaceholderView);
}

void registerReceiptsScreens(ScreenRegistry &registry)
{
    // Static, so the title function can use it without a capture and after this function has
    // returned.
    static constexpr Tx name{u"Receipts", u"الإيصالات"};
    registry.add(
        Screen::receipts, [](const AppLocalizations &l10n) { return name.text(l10n); },
        [](AppServices &services, const Page &page) -> ScreenPage * { return new ReceiptsScreen(services, page); });
}

} // namespace ravlo
