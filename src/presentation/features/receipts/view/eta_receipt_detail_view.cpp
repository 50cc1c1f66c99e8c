/*
 * Shows one receipt fetched by UUID and keeps it in step with its entry in the container. The
 * constructor builds the frame, registers the screen commands and then subscribes; each state
 * arrives in showState, which decides between content, loading and error and calls build when the
 * page must be redrawn. build discards the title bar's actions and all content and makes them
 * again from m_state, and it also serves language and theme changes. A refetch only invalidates
 * the entry; the result comes back through the subscription.
 */
#include "presentation/features/receipts/view/eta_receipt_detail_view.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/view/line_flow_layout.h"
#include "presentation/features/receipts/view/receipt_badges.h"
#include "presentation/features/receipts/view/receipt_content_cards.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/layout/window_size.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx tMakeCopy{u"Make a copy", u"إنشاء نسخة"};
constexpr Tx tPrint{u"Print", u"طباعة"};
constexpr Tx tRefreshStatus{u"Refresh", u"تحديث"};
constexpr Tx tEtaUuid{u"ETA UUID", u"معرّف المستند (UUID)"};
constexpr Tx tDate{u"Date", u"التاريخ"};
constexpr Tx tTotal{u"Total", u"الإجمالي"};
constexpr Tx tCustomer{u"Customer", u"العميل"};
constexpr Tx tSubmission{u"Submission ID", u"معرّف الإرسال"};
constexpr Tx tReceived{u"Received", u"تاريخ الاستلام"};
constexpr Tx tReturnedBy{u"Returned by", u"تم إرجاعه بالإيصال"};

// The icon's colour is fixed here from the parent's tokens, so a button has to be made again to
// follow another theme.
QToolButton *action(IconSubject icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize({22, 22});
    button->setIcon(themedIcon(icon, J8Tokens::of(parent).inkSoft));
    return button;
}

// A missing document and one that cannot be read both give none, so the caller falls back to the
// summary's facts instead of failing the whole page.
std::optional<ReceiptContent> contentOf(const std::optional<QString> &raw)
{
    if (!raw)
        return std::nullopt;
    try {
        return ReceiptContent::fromJson(*raw);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

EtaReceiptDetailView::EtaReceiptDetailView(AppServices &services, QString uuid, std::function<void()> close, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_uuid(std::move(uuid)), m_close(std::move(close))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new PageTitleBar(m_uuid, this);
    connect(m_bar, &PageTitleBar::closeRequested, this, [this] {
        if (m_close)
            m_close();
    });
    layout->addWidget(m_bar);
    m_scroll = new GutterScrollArea(this);
    m_content = new QWidget;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(16, 16, 16, 16);
    m_contentLayout->setSpacing(0);
    m_scroll->setContent(m_content);
    // The scroll area with the content must exist by now, since the body wraps it; its callback
    // fetches again just like F5.
    m_body = new AsyncValueView(m_scroll, [this] { refetch(); }, nullptr, this);
    layout->addWidget(m_body, 1);

    ScreenCommandSet commands;
    commands.refresh = [this] { refetch(); };
    // Returns true even when no close callback was given.
    commands.escape = [this] {
        if (m_close)
            m_close();
        return true;
    };
    m_commands = new ScreenCommands(services.container().read(services.shell.screenCommandRegistryProvider), commands, this);

    // The guarded pointer turns null when the widget is destroyed, so a late notification does
    // nothing. Subscribing comes after the widgets are made because showState already uses the
    // bar, the body and the content layout.
    QPointer<EtaReceiptDetailView> self(this);
    m_subscription = services.container().listen(
        entry(),
        std::function<void(const AsyncValue<EtaReceiptDetails> &)>([self](const AsyncValue<EtaReceiptDetails> &state) {
            if (self)
                self->showState(state);
        }),
        true);
    // With neither a value nor an error received so far, the current state is read directly, so
    // that the body gets its loading shape at once.
    if (!m_state.value && !m_state.error)
        showState(services.container().read(entry()));
    retranslate();
}

EtaReceiptDetailView::~EtaReceiptDetailView() = default;

// Listening, reading and invalidating all go through this one key, the UUID exactly as given to
// the constructor.
const Entry<AsyncValue<EtaReceiptDetails>> &EtaReceiptDetailView::entry() const
{
    return m_services.receiptViews.etaReceiptDetailsProvider(m_uuid);
}

void EtaReceiptDetailView::refetch()
{
    // Set before the invalidation, so that a state delivered during that call already sees it. It
    // is true only when data is on screen; a retry after a failed first load leaves it false, and
    // a second failure then fills the body instead of a snack bar.
    m_refetching = m_state.value.has_value();
    m_services.container().invalidate(entry());
}

void EtaReceiptDetailView::showState(const AsyncValue<EtaReceiptDetails> &state)
{
    const bool failedAgain = state.hasError() && state.value && m_refetching;
    // Compared before m_state is overwritten. Without cards, in the facts layout or before any
    // data, every state counts as changed.
    const bool changed = state.value != m_state.value || !m_cards;
    m_state = state;
    // Cleared once loading ends, so a later state carrying the same error is not reported again as
    // a failed refetch.
    if (!state.isLoading())
        m_refetching = false;
    if (failedAgain) {
        // The data stays on screen; the failure is told once.
        showFailureSnackBar(this, state.error);
        m_body->setShape(true, nullptr, false, false);
    } else {
        m_body->setShape(state.value.has_value(), state.value ? nullptr : state.error, state.isLoading(), false);
    }
    // While a refetch is loading with the same value, existing cards are left alone; the finished
    // state builds again even if its value is equal.
    if (changed || !state.isLoading())
        build();
}

// Uses the summary's number when it is not empty, else the UUID, so the print title is never taken
// from the raw document.
QString EtaReceiptDetailView::printTitle() const
{
    if (m_state.value && m_state.value->summary.receiptNumber && !m_state.value->summary.receiptNumber->isEmpty())
        return *m_state.value->summary.receiptNumber;
    return m_uuid;
}

void EtaReceiptDetailView::build()
{
    // Remembered for refreshTheme, which builds again only when this differs from the current
    // theme.
    m_builtDark = themeFor(this).isDark;
    const AppLocalizations &l10n = activeL10n();
    m_bar->clearActions();
    // Reset together with the bar's actions: the two buttons are conditional, and their accessors
    // must give null when this build does not make them.
    m_copy = nullptr;
    m_printAction = nullptr;
    m_bar->setTitleTrailing(nullptr);
    const std::optional<EtaReceiptDetails> &details = m_state.value;
    const std::optional<ReceiptContent> content = details ? contentOf(details->rawDocument) : std::nullopt;

    // The title falls back in steps: the summary's number, then the number in the document, then
    // the UUID, which is also what shows before any data.
    QString title = m_uuid;
    if (details) {
        if (details->summary.receiptNumber && !details->summary.receiptNumber->isEmpty())
            title = *details->summary.receiptNumber;
        else if (content)
            title = content->receiptNumber;
        m_bar->setTitleTrailing(etaReceiptBadge(details->summary.status));
    }
    m_bar->setTitle(title);

    // A copy needs a document whose type is recognised. A sale or a return without reference gets
    // the button; a return that refers to another receipt does not.
    const auto type = content ? tryParseReceiptType(content->receiptType) : std::nullopt;
    const bool copyAllowed = type && (!isReturn(*type) || withoutReference(*type));
    if (copyAllowed) {
        m_copy = action(IconSubject::copy, m_bar);
        m_copy->setToolTip(tMakeCopy.text(l10n));
        connect(m_copy, &QToolButton::clicked, this, [this] {
            m_services.container().read(m_services.shell.routerProvider)->go(AppRoutes::copyReceipt(m_uuid));
        });
        m_bar->addAction(m_copy);
    }
    // Printing needs only the raw text, so it is offered even when that text could not be read
    // into cards.
    if (details && details->rawDocument) {
        m_printAction = action(IconSubject::print, m_bar);
        m_printAction->setToolTip(tPrint.text(l10n));
        connect(m_printAction, &QToolButton::clicked, this, [this] {
            // Checked again on click, because the state may have changed since the button was
            // made.
            if (m_state.value && m_state.value->rawDocument)
                detach(showReceiptJsonPrint(this, m_services, *m_state.value->rawDocument, printTitle()), Logger::get(u"Print"));
        });
        m_bar->addAction(m_printAction);
    }
    m_refresh = action(IconSubject::refresh, m_bar);
    m_refresh->setToolTip(tRefreshStatus.text(l10n) + QStringLiteral(" (F5)"));
    connect(m_refresh, &QToolButton::clicked, this, &EtaReceiptDetailView::refetch);
    m_bar->addAction(m_refresh);

    // takeAt gives up the layout item but leaves its widget alive, so both are deleted. Spacers
    // and stretches have no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_contentLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointed to the widgets just deleted and must be cleared before the early return, or
    // the accessors and the check in showState would use dangling pointers.
    m_cards = nullptr;
    m_reason = nullptr;
    m_factsCard = nullptr;
    if (!details)
        return;
    if (details->statusReason && !details->statusReason->isEmpty()) {
        m_reason = new InfoBanner(*details->statusReason, IconSubject::info, BannerTone::info);
        m_contentLayout->addWidget(m_reason);
        m_contentLayout->addSpacing(16);
    }
    const EtaReceiptSummary &summary = details->summary;
    // No readable content: the facts come from the summary alone, with EGP as the currency when it
    // names none.
    if (!content) {
        auto *flowHost = new QWidget;
        auto *flow = new LineFlowLayout(flowHost, 32, 16);
        flow->addWidget(new KeyValue(tEtaUuid.text(l10n), summary.uuid, true, false, flowHost));
        flow->addWidget(new KeyValue(tDate.text(l10n), Formats::dateTime(summary.dateTimeIssued), false, false, flowHost));
        flow->addWidget(new KeyValue(tTotal.text(l10n), Formats::money(summary.totalAmount, summary.currency.value_or(QStringLiteral("EGP"))),
                                     false, false, flowHost));
        flow->addWidget(new KeyValue(tCustomer.text(l10n), summary.receiverName, false, false, flowHost));
        m_factsCard = new SectionCard(std::nullopt, std::nullopt, nullptr, flowHost, 18);
        m_contentLayout->addWidget(m_factsCard);
    } else {
        // Copied because the cards keep the lambdas, while the details are a reference into
        // m_state, which the next state replaces. The lambdas read the active language when
        // called, not when made.
        const EtaReceiptSummary s = summary;
        const QStringList returns = details->returnReceipts;
        m_cards = new ReceiptContentCards(
            m_services, *content, *details->rawDocument,
            [s] {
                const AppLocalizations &l = activeL10n();
                QList<ReceiptFact> facts;
                if (s.submissionUuid && !s.submissionUuid->isEmpty())
                    facts << ReceiptFact{tSubmission.text(l), *s.submissionUuid, true};
                facts << ReceiptFact{tReceived.text(l), Formats::dateTime(s.dateTimeReceived)};
                return facts;
            },
            [returns] {
                QList<ReceiptReference> references;
                for (const QString &uuid : returns)
                    references << ReceiptReference{tReturnedBy.text(activeL10n()), uuid};
                return references;
            });
        m_contentLayout->addWidget(m_cards);
    }
    // Takes the spare height, so the cards stay at the top.
    m_contentLayout->addStretch(1);
}

void EtaReceiptDetailView::refreshTheme()
{
    // Icons and colours are set when built: a switch of theme builds again.
    if (m_builtDark && *m_builtDark != themeFor(this).isDark)
        build();
}

void EtaReceiptDetailView::retranslate()
{
    build();
}

// The bar's back icon depends on the window's size class, so it is set again on every resize.
void EtaReceiptDetailView::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    m_bar->setBackIcon(WindowSize::of(this) == WindowSize::compact);
}

// The commands are active only while the view is visible, so a hidden view does not take F5 or
// Esc; hideEvent is the counterpart.
void EtaReceiptDetailView::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    m_commands->setActive(true);
}

void EtaReceiptDetailView::hideEvent(QHideEvent *event)
{
    ThemedWidget::hideEvent(event);
    m_commands->setActive(false);
}

} // namespace ravlo
