#include "presentation/features/receipts/view/receipts_screen.h"

#include "core/logging/logger.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipt_list/view/local_receipt_list.h"
#include "presentation/features/receipts/view/receipt_detail_view.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/master_detail.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/themed_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kTitle{u"Receipts", u"الإيصالات"};
constexpr Tx kNewReceipt{u"New receipt", u"إيصال جديد"};
constexpr Tx kSelect{u"Select a receipt", u"اختر إيصالًا"};
constexpr Tx kTabLabels[] = {{u"On this device", u"على هذا الجهاز"}, {u"Drafts", u"المسودات"}};

} // namespace

const QStringList &ReceiptsScreen::tabNames()
{
    static const QStringList names{u"local"_s, u"drafts"_s};
    return names;
}

int ReceiptsScreen::indexFor(const Page &page)
{
    if (page.argument(u"receipt"_s))
        return 0;
    const int index = tabNames().indexOf(page.argument(u"tab"_s).value_or(u"local"_s));
    return index < 0 ? 0 : index;
}

ReceiptsScreen::ReceiptsScreen(AppServices &services, const Page &page, QWidget *parent)
    : ScreenPage(parent), m_services(services), m_page(page)
{
    Container &c = services.container();
    m_router = c.read(services.shell.routerProvider);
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
    connect(m_new, &QPushButton::clicked, this, [this] { m_router->go(AppRoutes::receiptEditor); });
    auto *refreshButton = new RefreshButton(
        [this]() -> QCoro::Task<> {
            auto task = refreshLinked(QPointer<QWidget>(this), m_services, [this]() {
                return m_services.container().read(m_services.receipts.receiptQueueProvider)->kick();
            });
            co_await task;
        },
        m_main);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_new);
    bar->addWidget(refreshButton);
    mainLayout->addLayout(bar);

    m_tabs = new QTabBar(m_main);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    for (int i = 0; i < tabNames().size(); ++i)
        m_tabs->addTab(QString());
    auto *tabRow = new QHBoxLayout;
    setEdgeMargins(tabRow, 8, 0, 8, 0);
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    mainLayout->addLayout(tabRow);

    m_pages = new QStackedWidget(m_main);
    m_local = new LocalReceiptList(services);
    m_placeholder = new QWidget;
    new QVBoxLayout(m_placeholder);
    m_placeholder->layout()->setContentsMargins(0, 0, 0, 0);
    m_localPane = new MasterDetail(m_local, m_placeholder,
                                   MasterDetail::Options{u"receipts"_s}, m_pages);
    m_drafts = new ReceiptDraftList(services, m_pages);
    m_pages->addWidget(m_localPane);
    m_pages->addWidget(m_drafts);
    mainLayout->addWidget(m_pages, 1);

    m_alone = new QWidget(m_outer);
    auto *aloneLayout = new QVBoxLayout(m_alone);
    aloneLayout->setContentsMargins(0, 0, 0, 0);
    m_outer->addWidget(m_main);
    m_outer->addWidget(m_alone);

    // Both ways without a loop: a picked tab becomes the route, the route moves the tab bar.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_following)
            pickTab(index);
    });

    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider),
ScreenCommandSet{}, this);
    m_commands->followPage(*m_router, page.key);
    retranslate();
    follow();
}

void ReceiptsScreen::setArgs(const Page &page)
{
    m_page = page;
    follow();
}

bool ReceiptsScreen::detailAlone() const { return m_outer->currentWidget() == m_alone; }

void ReceiptsScreen::pickTab(int index)
{
    if (index != indexFor(m_page))
        m_router->go(AppRoutes::receiptsTab(tabNames().at(index)));
}

void ReceiptsScreen::closeDetail() { m_router->go(AppRoutes::receipts); }

void ReceiptsScreen::refresh()
{
    auto running = refreshLinked(QPointer<QWidget>(this), m_services, [this]() {
        return m_services.container().read(m_services.receipts.receiptQueueProvider)->kick();
    });
    detach(std::move(running), Logger::get(u"Receipts"));
}

void ReceiptsScreen::follow()
{
    if (!m_commands)
        return; // still being built
    const std::optional<QString> uuid = m_page.argument(u"receipt"_s);
    const int index = indexFor(m_page);
    if (m_tabs->currentIndex() != index) {
        m_following = true;
        m_tabs->setCurrentIndex(index);
        m_following = false;
    }
    m_pages->setCurrentIndex(index);
    m_local->setOpenUuid(uuid);

    const bool alone = uuid && WindowSize::of(this) == WindowSize::compact;
    // A view per UUID: another receipt gets a fresh one, and so does a move between the pane
    // and the whole screen.
    if (uuid != m_shownUuid || alone != m_detailAlone) {
        m_shownUuid = uuid;
        m_detailAlone = alone;
        delete m_aloneDetail;
        m_localPane->setDetailPane(nullptr);
        m_detail = nullptr;
        if (uuid) {
            m_detail = new ReceiptDetailView(m_services, *uuid, [this] { closeDetail(); });
            if (alone) {
                m_aloneDetail = m_detail;
                m_alone->layout()->addWidget(m_detail);
            } else {
                m_localPane->setDetailPane(m_detail);
            }
        }
    }
    m_localPane->setShowDetail(uuid.has_value());
    ScreenCommandSet commands;
    commands.refresh = [this] { refresh(); };
    if (uuid)
        commands.escape = [this] {
            closeDetail();
            return true;
        };
    m_commands->setCommands(std::move(commands));
    m_outer->setCurrentWidget(alone ? m_alone : m_main);
    m_new->setVisible(WindowSize::of(this) != WindowSize::compact);
}

void ReceiptsScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    follow();
}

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
    m_title->setText(kTitle.text(l10n));
    styleLabel(m_title, theme.font(TextRole::titleLarge), theme.tokens.ink);
    m_new->setText(kNewReceipt.text(l10n));
    m_new->setIcon(themedIcon(IconSubject::add, theme.tokens.ink));
    for (int i = 0; i < tabNames().size(); ++i)
        m_tabs->setTabText(i, kTabLabels[i].text(l10n));
    delete m_placeholderView;
    m_placeholderView = new EmptyView(IconSubject::receiptLong, kSelect.text(l10n), std::nullopt, nullptr, m_placeholder);
    m_placeholder->layout()->addWidget(m_placeholderView);
}

void registerReceiptsScreens(ScreenRegistry &registry)
{
    static constexpr Tx name{u"Receipts", u"الإيصالات"};
    registry.add(
        Screen::receipts, [](const AppLocalizations &l10n) { return name.text(l10n); },
        [](AppServices &services, const Page &page) -> ScreenPage * { return new ReceiptsScreen(services, page); });
}

} // namespace ravlo
