/*
 * Lists receipts read from ETA, the latest ones or those matching a submitted query, page by page
 * in one scrolling column. A change of query, page count, visibility, open receipt or POS profiles
 * leads to render(), which tells the page provider what to watch and rebuilds rows and footer from
 * the provider's state. The provider runs its fetches as coroutines and emits changed(), which
 * leads back to render(). Generation numbers keep a late answer from replacing a newer one.
 * Clicking a row sends the router to that receipt.
 */
#include "presentation/features/receipt_list/view/eta_receipt_search.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/features/receipts/view/receipt_badges.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/layout_items.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr Tx tSearchHint{u"Search receipts on ETA", u"البحث في إيصالات المصلحة"};
constexpr Tx tRefresh{u"Refresh", u"تحديث"};
constexpr Tx tLatest{u"Latest receipts on ETA", u"أحدث الإيصالات لدى المصلحة"};
constexpr Tx tSearched{u"ETA searches valid and cancelled receipts from about the last month.",
                       u"يبحث نظام المصلحة في الإيصالات الصحيحة والملغاة خلال الشهر الأخير تقريبًا."};
constexpr Tx tNoneFound{u"No receipts found on ETA", u"لم يُعثر على إيصالات لدى المصلحة"};
constexpr Tx tLoadMore{u"Load more", u"تحميل المزيد"};
constexpr Tx tNeedsTitle{u"Set up this point of sale", u"إعداد نقطة البيع"};
constexpr Tx tNeedsBody{u"Looking receipts up on ETA uses a POS login. Add this POS and its ETA credentials first.",
                        u"يتطلب البحث في إيصالات المصلحة تسجيل دخول نقطة بيع. أضف نقطة البيع هذه وبيانات دخولها أولًا."};
constexpr Tx tNeedsButton{u"Set up POS", u"إعداد نقطة البيع"};

// Goes with a search only; the latest receipts are asked for by page number without a size.
constexpr std::int64_t kPageSize = 50;

Logger &etaReceiptSearchLog() { return Logger::get(u"Receipts"); }

} // namespace

// ---- pages

EtaReceiptPageProvider::EtaReceiptPageProvider(Fetch fetch, QObject *parent) : QObject(parent), m_fetch(std::move(fetch)) {}

// Drops the slots not in the list, then starts a fetch for the keys that have none. A key that
// stays keeps its value and its running fetch, so calling this on every render costs no extra
// requests.
void EtaReceiptPageProvider::watch(const QList<EtaReceiptPageKey> &keys)
{
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (!keys.contains(it.key()))
            it = m_slots.erase(it);
        else
            ++it;
    }
    for (const EtaReceiptPageKey &key : keys) {
        if (m_slots.contains(key))
            continue;
        Slot &slot = m_slots[key];
        // Set before run() starts, since the answer is matched against it. The counter is shared
        // by all slots, so a page fetched as 1, dropped and watched again as 2 ignores the answer
        // to 1.
        slot.generation = ++m_next;
        detach(run(key, slot.generation), etaReceiptSearchLog());
    }
}

// A page that is not watched reads as pending, so callers need no separate case for it.
AsyncValue<EtaReceiptPage> EtaReceiptPageProvider::state(const EtaReceiptPageKey &key) const
{
    const auto it = m_slots.constFind(key);
    return it == m_slots.constEnd() ? AsyncValue<EtaReceiptPage>::pending() : it->state;
}

// Does nothing for a page that is not watched. The new generation makes a fetch still under way
// for the same page count as outdated.
void EtaReceiptPageProvider::invalidate(const EtaReceiptPageKey &key)
{
    const auto it = m_slots.find(key);
    if (it == m_slots.end())
        return;
    it->state = it->state.reloading();
    it->generation = ++m_next;
    detach(run(key, it->generation), etaReceiptSearchLog());
    Q_EMIT changed();
}

// The key is taken by value because the coroutine still needs it after the caller's copy may be
// gone.
QCoro::Task<> EtaReceiptPageProvider::run(EtaReceiptPageKey key, quint64 generation)
{
    // The provider can be destroyed while the fetch is suspended, so members are reached through
    // this pointer and only after it has been checked.
    QPointer<EtaReceiptPageProvider> self(this);
    // A copy in the coroutine's own frame keeps the function and its captures alive even if the
    // provider goes away during the fetch.
    Fetch fetch = m_fetch;
    AsyncValue<EtaReceiptPage> outcome;
    try {
        auto fetching = fetch(key);
        EtaReceiptPage page = co_await fetching;
        outcome = AsyncValue<EtaReceiptPage>::data(std::move(page));
    } catch (...) {
        // A failure is stored as state for the view to show, so it does not escape into the
        // detached task.
        outcome = AsyncValue<EtaReceiptPage>::failed(std::current_exception());
    }
    if (!self)
        co_return;
    const auto it = self->m_slots.find(key);
    // A dropped page or an older fetch of it: its answer is not wanted.
    if (it == self->m_slots.end() || it->generation != generation)
        co_return;
    // Keeps the rows already loaded when fetching the page again fails; the error then stands
    // beside the old value.
    if (outcome.hasError())
        outcome.value = it->state.value;
    it->state = outcome;
    Q_EMIT self->changed();
}

// The services are held by reference across the wait, so they must outlive a running fetch.
QCoro::Task<EtaReceiptPage> EtaReceiptPageProvider::fetchFrom(AppServices &services, EtaReceiptPageKey key)
{
    auto repository = services.container().read(services.receipts.receiptRepositoryProvider);
    const QString query = key.query.trimmed();
    // The query decides the call: blank text reads the latest receipts, other text goes to the
    // search.
    if (query.isEmpty()) {
        auto reading = repository->recent(key.page);
        co_return co_await reading;
    }
    auto searching = repository->search(ReceiptQuery{query, key.page, kPageSize});
    co_return co_await searching;
}

// ---- the row

QString EtaReceiptTile::title(const EtaReceiptSummary &s)
{
    // The number may be absent or present but empty; both fall back to the UUID.
    return s.receiptNumber && !s.receiptNumber->isEmpty() ? *s.receiptNumber : s.uuid;
}

QString EtaReceiptTile::subtitle(const EtaReceiptSummary &s, const AppLocalizations &l10n)
{
    // The first part is a dash when the time is absent, so the line is not empty even if type and
    // receiver are missing too.
    QStringList parts{s.dateTimeIssued ? Formats::dateTime(s.dateTimeIssued) : u"—"_s};
    // The code comes first because it gives a label in the active language; the name sent with the
    // receipt is used when there is no code.
    if (s.typeCode && !s.typeCode->isEmpty())
        parts << receiptTypeLabel(l10n, *s.typeCode);
    else if (s.typeName && !s.typeName->isEmpty())
        parts << *s.typeName;
    if (s.receiverName && !s.receiverName->isEmpty())
        parts << *s.receiverName;
    return Formats::join(parts);
}

QString EtaReceiptTile::total(const EtaReceiptSummary &s)
{
    if (!s.totalAmount)
        return u"—"_s;
    // An absent or empty currency is shown as EGP.
    return Formats::money(*s.totalAmount, s.currency && !s.currency->isEmpty() ? *s.currency : u"EGP"_s);
}

EtaReceiptTile::EtaReceiptTile(EtaReceiptSummary summary, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_summary(std::move(summary)), m_selected(selected)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const AppTheme theme = themeFor(this);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 16, 10, 16, 10);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_subtitle = new QLabel(this);
    for (QLabel *l : {m_title, m_subtitle}) {
        // Receipt text is shown literally, so a name containing markup characters is not read as
        // rich text.
        l->setTextFormat(Qt::PlainText);
        // Ignoring the width hint lets a long title or receiver shrink with the row instead of
        // widening it; the tooltip below still gives the full title.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    auto *end = new QVBoxLayout;
    end->setSpacing(2);
    m_total = new QLabel(total(m_summary), this);
    m_total->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    end->addWidget(m_total, 0, Qt::AlignTrailing);
    end->addWidget(etaReceiptBadge(m_summary.status, this), 0, Qt::AlignTrailing);
    row->addLayout(end);
    // Texts and colours are set once here. A change of language or theme reaches the rows because
    // the tab builds new tiles.
    const AppLocalizations &l10n = activeL10n();
    const QFont titleFont = theme.font(TextRole::bodyLarge);
    const QFont subFont = theme.font(TextRole::bodySmall);
    styleLabel(m_title, titleFont, theme.tokens.ink);
    styleLabel(m_subtitle, subFont, theme.tokens.inkSoft);
    styleLabel(m_total, theme.font(TextRole::bodyMedium), theme.tokens.ink);
    m_title->setText(title(m_summary));
    m_subtitle->setText(subtitle(m_summary, l10n));
    m_title->setToolTip(m_title->text());
    setAccessibleName(m_title->text());
    // Clicks on the labels and the badge have to reach the button itself. This must come after all
    // children are made, since it covers those that exist now.
    for (QWidget *w : findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString EtaReceiptTile::shownTitle() const { return m_title->text(); }
QString EtaReceiptTile::shownSubtitle() const { return m_subtitle->text(); }
QString EtaReceiptTile::shownTotal() const { return m_total->text(); }

QSize EtaReceiptTile::sizeHint() const { return layout()->sizeHint(); }

void EtaReceiptTile::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = J8Tokens::of(this);
    QPainter p(this);
    // Selection hides the hover colour, while the focus ring is drawn over either.
    if (m_selected)
        p.fillRect(rect(), t.accentSoft);
    else if (underMouse())
        p.fillRect(rect(), t.surfaceAlt);
    if (hasFocus()) {
        p.setPen(QPen(t.focusRing, 2));
        // The 2 px pen is centred on the rectangle's edge, so moving it in by 1 px keeps the whole
        // ring inside the tile.
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

// ---- no POS yet

NeedsPosView::NeedsPosView(AppServices &services, QWidget *parent) : ThemedWidget(parent)
{
    m_button = new QPushButton;
    m_button->setObjectName(u"setUpPos"_s);
    m_button->setProperty("variant", u"filled"_s);
    m_view = new EmptyView(IconSubject::pointOfSale, tNeedsTitle.text(activeL10n()), tNeedsBody.text(activeL10n()),
                           m_button, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The click handler holds a shared pointer, which keeps the router alive as long as the
    // connection.
    std::shared_ptr<Router> router = services.container().read(services.shell.routerProvider);
    connect(m_button, &QPushButton::clicked, this, [router] { router->go(AppRoutes::settingsSection(u"pos"_s)); });
    retranslate();
    refreshTheme();
}

void NeedsPosView::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_view->setTexts(tNeedsTitle.text(l10n), tNeedsBody.text(l10n));
    m_button->setText(tNeedsButton.text(l10n));
}

void NeedsPosView::refreshTheme()
{
    // The icon is made for one theme's colour, so it has to be made again when the theme changes.
    m_button->setIcon(themedIcon(IconSubject::settings, themeFor(this).tokens.onPrimary));
}

// ---- the tab

EtaReceiptSearch::EtaReceiptSearch(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    AppServices *s = &services;
    m_provider = new EtaReceiptPageProvider([s](EtaReceiptPageKey key) { return EtaReceiptPageProvider::fetchFrom(*s, key); },
                                            this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_needsPos = new NeedsPosView(services, m_stack);
    m_main = new QWidget(m_stack);
    m_stack->addWidget(m_main);
    m_stack->addWidget(m_needsPos);

    auto *column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    setEdgeMargins(top, 16, 8, 8, 4);
    top->setSpacing(8);
    m_field = new QLineEdit(m_main);
    m_field->setObjectName(u"etaSearch"_s);
    m_field->setClearButtonEnabled(true);
    top->addWidget(m_field, 1);
    m_refresh = new QToolButton(m_main);
    m_refresh->setObjectName(u"etaRefresh"_s);
    m_refresh->setAutoRaise(true);
    m_refresh->setIconSize({20, 20});
    top->addWidget(m_refresh);
    column->addLayout(top);
    m_caption = new QLabel(m_main);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    auto *captionRow = new QHBoxLayout;
    setEdgeMargins(captionRow, 16, 4, 16, 8);
    captionRow->addWidget(m_caption);
    column->addLayout(captionRow);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 24);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(m_rows);
    m_empty = new EmptyView(IconSubject::cloud, QString());
    // Retrying from the body fetches all shown pages again, unlike the footer's retry, which asks
    // for the last page alone.
    m_body = new AsyncValueView(scroll, [this] { refresh(); }, m_empty, m_main);
    column->addWidget(m_body, 1);

    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(m_field->text()); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });
    connect(m_provider, &EtaReceiptPageProvider::changed, this, [this] { render(); });
    // Profiles may arrive or change after the tab is built; rendering then switches between the
    // setup page and the list.
    m_subscriptions.push_back(services.container().listen<AsyncValue<QList<PosProfile>>>(
        services.receipts.posProfilesProvider, [this](const auto &) { render(); }));
    // Both this and refreshTheme() call render(), so the provider, the stack, the body and the
    // rows layout must exist by now.
    retranslate();
    refreshTheme();
    render();
}

bool EtaReceiptSearch::needsPos() const
{
    const AsyncValue<QList<PosProfile>> profiles = m_services.container().read(m_services.receipts.posProfilesProvider);
    // True only once an empty list has really been read. While profiles load or after they fail,
    // the list page stays, so the setup page does not flash up at the start.
    return !profiles.isLoading() && !profiles.hasError() && profiles.value && profiles.value->isEmpty();
}

// With m_pages at 3 this gives pages 1, 2 and 3 of the current query. The count starts at 1, is
// reset to 1 and otherwise grows, so the list has at least one key and render() may take its first
// and last.
QList<EtaReceiptPageKey> EtaReceiptSearch::keys() const
{
    QList<EtaReceiptPageKey> keys;
    for (int page = 1; page <= m_pages; ++page)
        keys << EtaReceiptPageKey{page, m_query};
    return keys;
}

void EtaReceiptSearch::setOpenUuid(const std::optional<QString> &uuid)
{
    // Setting the same receipt again would rebuild all rows for nothing.
    if (uuid == m_open)
        return;
    m_open = uuid;
    render();
}

// Starts again at page 1. Submitting an unchanged query drops the later pages but does not fetch
// page 1 again if it is already watched; refresh() does that.
void EtaReceiptSearch::search(const QString &text)
{
    m_query = text.trimmed();
    m_pages = 1;
    render();
}

// Each invalidated page emits changed() and so renders. While the tab is hidden no page is
// watched, and this has no effect.
void EtaReceiptSearch::refresh()
{
    for (const EtaReceiptPageKey &key : keys())
        m_provider->invalidate(key);
}

// Pages already shown stay watched with their values, so only the added page is fetched.
void EtaReceiptSearch::loadMore()
{
    ++m_pages;
    render();
}

QList<EtaReceiptTile *> EtaReceiptSearch::tiles() const
{
    return m_rows->findChildren<EtaReceiptTile *>(Qt::FindDirectChildrenOnly);
}

QPushButton *EtaReceiptSearch::loadMoreButton() const
{
    // Found by the object name that render() gives it. There is no footer until the tab has first
    // rendered while visible.
    return m_footer ? m_footer->findChild<QPushButton *>(u"loadMore"_s) : nullptr;
}

QWidget *EtaReceiptSearch::footerError() const { return m_footer ? m_footer->findChild<ErrorView *>() : nullptr; }

bool EtaReceiptSearch::footerLoading() const { return m_footer && m_footer->findChild<QProgressBar *>(); }

// Rebuilds the tab from the query, page count and provider state. Watching comes before reading,
// so a newly added page already has its slot. While hidden or without a POS an empty list is
// watched, which drops the pages and makes their pending answers unwanted.
void EtaReceiptSearch::render()
{
    const bool noPos = needsPos();
    m_stack->setCurrentWidget(noPos ? static_cast<QWidget *>(m_needsPos) : m_main);
    // Without a point of sale nothing is asked for; pages are watched while the tab shows.
    m_provider->watch(noPos || !isVisible() ? QList<EtaReceiptPageKey>() : keys());
    m_caption->setText((m_query.isEmpty() ? tLatest : tSearched).text(activeL10n()));
    // A hidden tab keeps its rows until it shows again: rebuilding them while the window hides or
    // closes its children would make widgets in the middle of that walk.
    if (noPos || !isVisible())
        return;

    const QList<EtaReceiptPageKey> shown = keys();
    const AsyncValue<EtaReceiptPage> first = m_provider->state(shown.first());
    // The first page alone decides between loading, error, empty and list; trouble on later pages
    // is left to the footer.
    m_body->setState<EtaReceiptPage>(first, [](const EtaReceiptPage &p) { return p.receipts.isEmpty(); });

    // A row or the footer may be the sender of what led here.
    takeItemsLater(m_rowsLayout);
    // The old footer is on its way out, so the pointer is cleared before anything can look inside
    // it.
    m_footer = nullptr;
    for (const EtaReceiptPageKey &key : shown) {
        const AsyncValue<EtaReceiptPage> page = m_provider->state(key);
        // A page without a value adds no rows, but the others still show. One being reloaded keeps
        // its old rows.
        if (!page.value)
            continue;
        for (const EtaReceiptSummary &summary : page.value->receipts) {
            auto *tile = new EtaReceiptTile(summary, m_open && summary.uuid == *m_open, m_rows);
            // Copied for the click handler, because the summary belongs to a page value that ends
            // with this loop step.
            const QString uuid = summary.uuid;
            std::shared_ptr<Router> router = m_services.container().read(m_services.shell.routerProvider);
            connect(tile, &QAbstractButton::clicked, this, [router, uuid] { router->go(AppRoutes::etaReceipt(uuid)); });
            m_rowsLayout->addWidget(tile);
        }
    }

    const AsyncValue<EtaReceiptPage> last = m_provider->state(shown.last());
    // With 2 pages shown of 3 the button appears, and with 3 of 3 it does not. It is also withheld
    // while the last page loads, so repeated clicks cannot run ahead of the answers.
    const bool more = last.value && !last.isLoading() && m_pages < last.value->totalPages;
    m_footer = new QWidget(m_rows);
    m_footer->setObjectName(u"etaFooter"_s);
    auto *footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(16, 16, 16, 16);
    // Later pages only: an error on page 1 is shown by the body. The key is copied so that the
    // retry asks for the page that failed.
    if (last.hasError() && !last.isLoading() && m_pages > 1) {
        const EtaReceiptPageKey key = shown.last();
        footer->addWidget(new ErrorView(last.error, [this, key] { m_provider->invalidate(key); }, true, m_footer));
    } else if (last.isLoading() && m_pages > 1) {
        auto *spinner = new QProgressBar(m_footer);
        // An empty range turns the bar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 4);
        footer->addWidget(spinner, 0, Qt::AlignCenter);
    } else if (!more) {
        // The end of the list, or page 1 still loading or failed: the footer stays but holds
        // nothing.
        footer->setContentsMargins(0, 16, 0, 0);
    } else {
        auto *button = new QPushButton(tLoadMore.text(activeL10n()), m_footer);
        button->setObjectName(u"loadMore"_s);
        button->setProperty("variant", u"text"_s);
        connect(button, &QPushButton::clicked, this, [this] { loadMore(); });
        footer->addWidget(button, 0, Qt::AlignCenter);
    }
    m_rowsLayout->addWidget(m_footer);
    // Takes up the spare height so that a few rows stay at the top.
    m_rowsLayout->addStretch(1);
}

void EtaReceiptSearch::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // The tab counts as visible by now, so this watches its pages again and fetches them anew
    // after a hide.
    render();
}

void EtaReceiptSearch::hideEvent(QHideEvent *event)
{
    ThemedWidget::hideEvent(event);
    // The tab no longer counts as visible here, so render() drops the watched pages and leaves the
    // rows as they are.
    render();
}

void EtaReceiptSearch::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_field->setPlaceholderText(tSearchHint.text(l10n));
    m_refresh->setToolTip(tRefresh.text(l10n) + u" (F5)"_s);
    m_empty->setTexts(tNoneFound.text(l10n));
    // The caption, the rows and the load-more button get their texts in render().
    render();
}

void EtaReceiptSearch::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    m_refresh->setIcon(themedIcon(IconSubject::refresh, theme.tokens.inkSoft));
    styleLabel(m_caption, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    // Takes away the icon of the previous theme, known by its property, so that icons do not pile
    // up. Other actions of the field, such as its clear button, are left alone.
    const QList<QAction *> actions = m_field->actions();
    for (QAction *a : actions)
        if (a->property("searchIcon").toBool())
            m_field->removeAction(a);
    QAction *icon = m_field->addAction(themedIcon(IconSubject::search, theme.tokens.inkMuted), QLineEdit::LeadingPosition);
    icon->setProperty("searchIcon", true);
    // Rows are drawn in the theme they were made in.
    render();
}

} // namespace ravlo
