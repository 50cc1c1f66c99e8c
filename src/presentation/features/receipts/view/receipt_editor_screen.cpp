/*
 * Shows one receipt editor page: a header above a stack of bodies, with the visible body picked
 * from the editor state, the stored layout and the point of sale. refresh() is the centre. The
 * three container subscriptions, a crossing of the compact width and a language change lead to it,
 * and it reads the values afresh, updates the header, picks a body and finally sets the keyboard
 * commands. The editor state stays in the controller, which the screen and its bodies find through
 * the same arguments. Leaving goes through the router's leave check, which can hold the navigation
 * while a dialog asks about unsaved lines.
 */
#include "presentation/features/receipts/view/receipt_editor_screen.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/container/failure_pointer.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/view/receipt_form_body.h"
#include "presentation/features/receipts/view/receipt_more_card.h"
#include "presentation/features/receipts/view/receipt_pos_till.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/state_views.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx receiptDraft{u"Receipt draft", u"مسودة إيصال"};
constexpr Tx newReceipt{u"New receipt", u"إيصال جديد"};
constexpr Tx returnWithoutReference{u"Return without reference", u"مرتجع بدون مرجع"};
constexpr Tx returnOf{u"Return of ", u"مرتجع الإيصال "};
constexpr Tx correctOf{u"Correct ", u"تصحيح الإيصال "};
constexpr Tx copyOf{u"Copy of ", u"نسخة من "};
constexpr Tx saveDraftTip{u"Save draft", u"حفظ كمسودة"};
constexpr Tx moreActions{u"More actions", u"إجراءات أخرى"};
constexpr Tx professionalMode{u"Professional mode", u"الوضع الاحترافي"};
constexpr Tx posMode{u"POS mode", u"وضع نقطة البيع"};
constexpr Tx posOption{u"POS", u"نقطة بيع"};
constexpr Tx posOptionTip{u"Products as tiles by category; a line edits in a dialog",
                          u"المنتجات كمربعات حسب الفئة، وكل بند يُعدَّل في نافذة"};
constexpr Tx currencyAndDiscount{u"Currency and receipt discount", u"العملة وخصم الإيصال"};
constexpr Tx productsAndCategories{u"Products & categories", u"المنتجات والفئات"};
constexpr Tx waitingTitle{u"The sale isn't validated by ETA yet", u"لم تتحقق المصلحة من عملية البيع بعد"};
constexpr Tx waitingText{u"ETA accepts a return only after it validated the sale. Send the sale and try again in a few "
                         u"minutes.",
                         u"لا تقبل المصلحة المرتجع إلا بعد التحقق من عملية البيع. أرسل البيع وحاول مرة أخرى بعد دقائق."};
constexpr Tx noPosTitle{u"Set up this point of sale", u"إعداد نقطة البيع"};
constexpr Tx noPosText{u"Enter this device's POS serial number and the credentials ETA issued for it before issuing "
                       u"receipts.",
                       u"أدخل الرقم التسلسلي لنقطة البيع وبيانات الدخول التي أصدرتها مصلحة الضرائب لها قبل إصدار "
                       u"الإيصالات."};
constexpr Tx setUpPos{u"Set up POS", u"إعداد نقطة البيع"};
constexpr Tx issuedTitle{u"Receipt issued", u"تم إصدار الإيصال"};
constexpr Tx issuedNote{u"Give the printed receipt to the customer. It is sent to ETA automatically.",
                        u"سلّم الإيصال المطبوع للعميل، وسيُرسل إلى مصلحة الضرائب تلقائيًا."};
constexpr Tx printText{u"Print", u"طباعة"};
constexpr Tx newSaleText{u"New sale", u"بيع جديد"};
constexpr Tx viewReceipt{u"View receipt", u"عرض الإيصال"};
constexpr Tx leaveTitle{u"Leave this sale?", u"مغادرة هذا البيع؟"};
constexpr Tx leaveText{u"The sale's lines are not saved. Save it as a draft to finish it later, or discard it.",
                       u"بنود هذا البيع غير محفوظة. احفظه كمسودة لتكمله لاحقًا، أو تجاهله."};
constexpr Tx saveAsDraft{u"Save as draft", u"حفظ كمسودة"};
constexpr Tx discardSale{u"Discard", u"تجاهل"};
constexpr Tx staySale{u"Stay", u"البقاء"};

const QString posSettings = u"/settings?section=pos"_s;
const QString productSettings = u"/settings?section=products"_s;
constexpr int issuedWidth = 440;

Logger &receiptEditorScreenLog()
{
    return Logger::get(u"Receipt editor");
}

// Plain text is set because a QLabel otherwise guesses the format, and a receipt number or POS
// label that looks like markup would be rendered instead of shown as typed.
QLabel *screenLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ReceiptIssuedView::ReceiptIssuedView(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_args(std::move(args))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    scroll->setWidget(page);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 32, 24, 32);
    auto *column = new QWidget(page);
    column->setMaximumWidth(issuedWidth);
    // The column takes the width up to its maximum of 440 pixels; beyond that the two stretches
    // share the rest, which keeps it centred on wide windows.
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addStretch();
    m_badge = new QLabel(column);
    m_badge->setFixedSize(72, 72);
    m_badge->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_badge, 0, Qt::AlignHCenter);
    m_title = screenLabel(column);
    m_number = screenLabel(column);
    m_total = screenLabel(column);
    m_note = screenLabel(column);
    m_note->setWordWrap(true);
    for (QLabel *label : {m_title, m_number, m_total, m_note}) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    m_number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_print = new QPushButton(column);
    m_print->setProperty("variant", u"filled"_s);
    m_next = new QPushButton(column);
    m_view = new QPushButton(column);
    m_view->setProperty("variant", u"text"_s);
    m_buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_buttons->setSpacing(8);
    m_buttons->addWidget(m_print);
    m_buttons->addWidget(m_next);
    m_buttons->addWidget(m_view);
    layout->addSpacing(8);
    layout->addLayout(m_buttons);
    layout->addStretch();

    // The uuid is read from m_receipt at the click, not when connecting, so one view can serve
    // several receipts in a row.
    connect(m_print, &QPushButton::clicked, this,
            [this] { detach(showReceiptPrint(this, m_services, m_receipt.uuid), Logger::get(u"Print")); });
    connect(m_next, &QPushButton::clicked, this, &ReceiptIssuedView::next);
    connect(m_view, &QPushButton::clicked, this, [this] {
        m_services.container().read(m_services.shell.routerProvider)->go(AppRoutes::receipt(m_receipt.uuid));
    });
    // Focus given to the view as a whole, as showBody() does, lands on the print button.
    setFocusProxy(m_print);
    // Gives the labels and buttons their first texts. The badge, fonts and colours come from
    // refreshTheme() instead.
    retranslate();
}

// Keeps a copy of the receipt, since the print and view buttons need its uuid later. The screen
// calls this before it shows the view, and again on later refreshes while the receipt stays
// issued.
void ReceiptIssuedView::setReceipt(const LocalReceipt &receipt)
{
    m_receipt = receipt;
    m_number->setText(Formats::ltr(receipt.receiptNumber));
    // The total arrives as text and is parsed to a Decimal, so it is formatted without passing
    // through a binary floating point number.
    m_total->setText(Formats::money(Decimal::parse(receipt.totalText), receipt.currency));
}

QString ReceiptIssuedView::numberText() const { return m_number->text(); }
QString ReceiptIssuedView::totalText() const { return m_total->text(); }

// The choice follows the mode the editor was opened with, not the mode in its state. For a sale
// the controller behind the same arguments is told to start over, and the screen follows through
// its subscription; for other modes the router goes to the plain editor route.
void ReceiptIssuedView::next()
{
    if (m_args.mode == ReceiptEditorMode::sale) {
        m_services.container().read(m_services.editors.receiptEditorProvider(m_args).holder())->newSale();
        return;
    }
    m_services.container().read(m_services.shell.routerProvider)->go(AppRoutes::receiptEditor);
}

// The number and total are left out here: setReceipt() writes them, and the screen's refresh after
// a language change calls it again for an issued receipt.
void ReceiptIssuedView::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_title->setText(issuedTitle.text(l10n));
    m_note->setText(issuedNote.text(l10n));
    m_print->setText(printText.text(l10n));
    m_next->setText(newSaleText.text(l10n) + u" (Ctrl+Enter)"_s);
    m_view->setText(viewReceipt.text(l10n));
}

void ReceiptIssuedView::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    m_badge->setPixmap(themedIcon(IconSubject::check, t.successInk).pixmap(40, 40));
    // The radius is half of the badge's fixed 72 pixels, which makes the square a circle. Change
    // both together.
    m_badge->setStyleSheet(u"background: %1; border-radius: 36px;"_s.arg(t.successSoft.name(QColor::HexArgb)));
    styleLabel(m_title, theme.font(TextRole::headlineSmall), t.ink);
    styleLabel(m_number, theme.font(TextRole::titleMedium), t.inkSoft);
    styleLabel(m_total, theme.font(TextRole::headlineMedium), t.ink);
    styleLabel(m_note, theme.font(TextRole::bodyMedium), t.inkMuted);
}

void ReceiptIssuedView::resizeEvent(QResizeEvent *event)
{
    // The limit below is compared with the width of the whole view, margins included. At 380
    // pixels the two side margins of 24 leave at most 332 for the row of buttons; at 379 they are
    // stacked.
    ThemedWidget::resizeEvent(event);
    // Side by side while they fit, else one under the other.
    m_buttons->setDirection(width() < 380 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// ---------------------------------------------------------------------------------------------

ReceiptEditorScreen::ReceiptEditorScreen(AppServices &services, const Page &page, QWidget *parent)
    : ScreenPage(parent), m_services(services), m_args(page.receiptArgs.value_or(ReceiptEditorArgs{})),
      m_pageKey(page.key)
{
    // The order matters from here on: buildHeader() needs the layout and m_compact to exist, and
    // refresh() needs the header, the stack, the loading view and m_commands. m_compact is a first
    // measure, which resizeEvent() corrects once the screen has its real size.
    Container &c = services.container();
    m_router = c.read(services.shell.routerProvider);
    // An explicit minimum replaces the one the layout would derive from its contents, so a wide
    // header or body can't keep the window from shrinking to the compact size.
    setMinimumSize(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_compact = WindowSize::of(this) == WindowSize::compact;
    buildHeader();
    m_stack = new QStackedWidget(this);
    m_loading = new LoadingView(m_stack);
    m_stack->addWidget(m_loading);
    layout->addWidget(m_stack, 1);

    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), {}, this);
    m_commands->followPage(*m_router, page.key);
    // Registers holdLeaving() under this page's key. Its result true means that the navigation has
    // to wait.
    m_router->setLeaveCheck(page.key, this, [this](const QString &target) { return holdLeaving(target); });

    // The delivered value is ignored and everything is read again, so a change of the state, the
    // layout or the backlog takes the same path and can't leave the header and body out of step.
    const auto again = [this](const auto &) { refresh(); };
    m_subscriptions.push_back(c.listen<AsyncValue<ReceiptEditorState>>(entry(), again));
    m_subscriptions.push_back(
        c.listen<AsyncValue<EditorMode>>(services.settings.editorModeProvider(EditorKind::receipt), again));
    m_subscriptions.push_back(c.listen<ReceiptBacklog>(services.receipts.receiptBacklogProvider, again));
    // The listeners report changes, so the first body has to be chosen here from whatever is known
    // already.
    refresh();
}

ReceiptEditorScreen::~ReceiptEditorScreen() = default;

// Does nothing, because the arguments are fixed at construction: they select the controller, and
// the bodies and subscriptions were made with them.
void ReceiptEditorScreen::setArgs(const Page &) {}

// The provider entry for this screen's arguments. Reading it gives the state with its loading and
// error status; reading its holder() gives the controller.
const StateEntry<ReceiptEditorController> &ReceiptEditorScreen::entry() const
{
    return m_services.editors.receiptEditorProvider(m_args);
}

std::shared_ptr<ReceiptEditorController> ReceiptEditorScreen::controller() const
{
    return m_services.container().read(entry().holder());
}

// May be null while no state is loaded. The pointer is not owned and the controller's shared_ptr
// is released on return, so fetch it anew for each use and don't keep it across a co_await.
const ReceiptEditorState *ReceiptEditorScreen::state() const
{
    return controller()->current();
}

// Once loaded, the state's mode wins over the one in the arguments, which serves as the fallback
// until then.
ReceiptEditorMode ReceiptEditorScreen::mode() const
{
    const ReceiptEditorState *s = state();
    return s ? s->mode : m_args.mode;
}

// Empty while the setting is loading, and also when it failed without a value. usesTill() then
// falls back to the simple layout.
std::optional<EditorMode> ReceiptEditorScreen::storedLayout() const
{
    return m_services.container().read(m_services.settings.editorModeProvider(EditorKind::receipt)).value;
}

// Needs a loaded state with a POS and no issued receipt. updateHeader() also uses it to decide
// whether the layout switch and the till's menu entries make sense.
bool ReceiptEditorScreen::canIssue() const
{
    const ReceiptEditorState *s = state();
    return s && s->pos && !s->issued;
}

// Concerns a return of a known sale; other modes give false. It errs on the side of waiting: a
// missing state or a missing base receipt counts as not validated, as does a status other than
// valid.
bool ReceiptEditorScreen::saleNotValidated() const
{
    if (mode() != ReceiptEditorMode::returnOf)
        return false;
    const ReceiptEditorState *s = state();
    return !s || !s->baseReceipt || s->baseReceipt->status != LocalReceiptStatus::valid;
}

// canIssue() has to stay first, since it proves that the state is not null before s->issuing is
// read. A correction can't be saved as a draft, nor can a receipt that is being issued at the
// moment.
bool ReceiptEditorScreen::canSave() const
{
    const ReceiptEditorState *s = state();
    return canIssue() && !saleNotValidated() && !s->issuing && mode() != ReceiptEditorMode::correction;
}

// Returns of a receipt and corrections use the form whatever is stored. For the other modes a
// missing setting counts as simple: a sale with nothing stored gets the till, a sale with
// professional stored gets the form, and a correction with simple stored still gets the form.
bool ReceiptEditorScreen::usesTill() const
{
    const ReceiptEditorMode m = mode();
    const bool tillModes = m != ReceiptEditorMode::returnOf && m != ReceiptEditorMode::correction;
    return tillModes && storedLayout().value_or(EditorMode::simple) != EditorMode::professional;
}

QString ReceiptEditorScreen::title() const
{
    const AppLocalizations &l10n = activeL10n();
    const ReceiptEditorState *s = state();
    // Gives an empty number until the base receipt is loaded, so the title then shows its prefix
    // alone. updateHeader() sets it again when the state arrives.
    const auto number = [s] { return s && s->baseReceipt ? s->baseReceipt->receiptNumber : QString(); };
    switch (mode()) {
    case ReceiptEditorMode::sale:
        return s && s->saved ? receiptDraft.text(l10n) : newReceipt.text(l10n);
    case ReceiptEditorMode::saved:
        return receiptDraft.text(l10n);
    case ReceiptEditorMode::returnWithoutReference:
        return returnWithoutReference.text(l10n);
    case ReceiptEditorMode::returnOf:
        return returnOf.text(l10n) + Formats::ltr(number());
    case ReceiptEditorMode::correction:
        return correctOf.text(l10n) + Formats::ltr(number());
    case ReceiptEditorMode::copy:
        return copyOf.text(l10n) + Formats::ltr(s && s->sourceNumber ? *s->sourceNumber : QString());
    }
    return newReceipt.text(l10n);
}

// Makes a complete new header and replaces the old one. The new widgets are still blank and their
// visibility is not decided, so a call has to be followed by refresh(), as all the callers do.
void ReceiptEditorScreen::buildHeader()
{
    auto *actions = new QWidget;
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_pill = screenLabel(actions);
    m_pill->setObjectName(u"backlogPill"_s);
    row->addWidget(m_pill);
    // The old switch belongs to the header that is deleted below. Clearing the pointer makes
    // updateHeader() create a new one when it is needed.
    m_switch = nullptr;
    m_saveIcon = new QToolButton(actions);
    m_saveIcon->setMinimumSize(48, 48);
    m_saveIcon->setAutoRaise(true);
    connect(m_saveIcon, &QToolButton::clicked, this, &ReceiptEditorScreen::saveDraft);
    row->addWidget(m_saveIcon);
    m_more = new QToolButton(actions);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setMinimumHeight(40);
    m_menu = new QMenu(m_more);
    m_more->setMenu(m_menu);
    // The new menu is empty. With the old key kept, updateHeader() would find the same entries and
    // leave it unfilled.
    m_menuKey.clear();
    row->addWidget(m_more);

    auto *header = new EditorHeader(title(), m_compact, {actions}, this);
    connect(header, &EditorHeader::closeRequested, this, &ReceiptEditorScreen::close);
    if (m_header) {
        // replaceWidget() hands back the old layout item, which the caller owns; deleting that
        // item does not delete the widget, so the header is deleted separately.
        delete layout()->replaceWidget(m_header, header);
        delete m_header;
    } else {
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, header);
    }
    m_header = header;
    m_actions = actions;
}

void ReceiptEditorScreen::updateHeader()
{
    const AppLocalizations &l10n = activeL10n();
    const J8Tokens &t = J8Tokens::of(this);
    const AppTheme theme = themeFor(this);
    const ReceiptEditorState *s = state();
    m_header->setTitle(title());
    // The reference is the trimmed label and the serial. A label " Front " with serial "S1" gives
    // "Front · S1", and a blank label gives just "S1".
    if (s && s->pos) {
        QStringList parts;
        if (const QString label = s->pos->label.trimmed(); !label.isEmpty())
            parts.append(label);
        parts.append(s->pos->serial);
        m_header->setReference(parts.join(u" · "_s));
    } else {
        m_header->setReference(std::nullopt);
    }

    const bool issue = canIssue();
    const ReceiptEditorMode m = mode();
    const bool tillModes = m != ReceiptEditorMode::returnOf && m != ReceiptEditorMode::correction;
    const bool till = usesTill();
    // A layout choice is offered where usesTill() could answer either way and a receipt is being
    // edited. The till's own entries also need the till to be the current layout.
    const bool hasLayout = tillModes && issue;
    const bool tillActions = issue && till;

    // Wide: the backlog pill and the layout switch.
    const ReceiptBacklog backlog = m_services.container().read(m_services.receipts.receiptBacklogProvider);
    const bool pill = !m_compact && backlog.waiting > 0;
    m_pill->setVisible(pill);
    if (pill) {
        m_pill->setText(u"● "_s + l10n.waitingToSend(backlog.waiting));
        m_pill->setToolTip(l10n.receiptsWaiting(backlog.waiting));
        styleLabel(m_pill, theme.font(TextRole::labelMedium), t.warningInk);
        // The selector matches the object name set in buildHeader(). Without it the background and
        // padding would also be passed on to the pill's tooltip.
        m_pill->setStyleSheet(u"QLabel#backlogPill { background: %1; border-radius: 12px; padding: 4px 10px; }"_s.arg(
            t.warningSoft.name(QColor::HexArgb)));
    }
    const EditorMode current = till ? EditorMode::simple : EditorMode::professional;
    const bool showSwitch = !m_compact && hasLayout;
    // The switch is created when first needed and goes to index 1, between the pill and the save
    // icon. Afterwards it is hidden rather than deleted, until buildHeader() starts anew.
    if (showSwitch && !m_switch) {
        m_switch = new EditorModeSwitch(current, posOption.text(l10n), posOptionTip.text(l10n), m_actions);
        static_cast<QHBoxLayout *>(m_actions->layout())->insertWidget(1, m_switch);
        connect(m_switch, &EditorModeSwitch::modeChanged, this, &ReceiptEditorScreen::setLayout);
    }
    if (m_switch) {
        m_switch->setVisible(showSwitch);
        // Set on each update, so the switch follows the stored layout even when the change came
        // from the menu or from elsewhere.
        m_switch->setMode(current);
    }

    // Compact: the save icon while saving is possible.
    m_saveIcon->setVisible(m_compact && canSave());
    m_saveIcon->setIcon(themedIcon(IconSubject::save, t.ink));
    m_saveIcon->setToolTip(saveDraftTip.text(l10n) + u" (Ctrl+S)"_s);

    // The texts decide whether the button is shown and also serve as the key for rebuilding the
    // menu. While a receipt can be issued, the compact till gives three entries, the compact form
    // of a sale one, the wide till two and the wide form none.
    QStringList entries;
    if (m_compact && hasLayout)
        entries.append(till ? professionalMode.text(l10n) : posMode.text(l10n));
    if (tillActions) {
        entries.append(currencyAndDiscount.text(l10n));
        entries.append(productsAndCategories.text(l10n));
    }
    m_more->setVisible(!entries.isEmpty() && (m_compact || tillActions));
    m_more->setText(moreActions.text(l10n));
    m_more->setToolTip(moreActions.text(l10n));
    m_more->setIcon(themedIcon(IconSubject::moreHoriz, t.ink));
    m_more->setToolButtonStyle(m_compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    // The menu is rebuilt when its texts change, so a refresh caused by the backlog or an edit
    // does not clear a menu that is open. The first text names the other layout, so the key also
    // changes whenever the layout action has to.
    if (entries != m_menuKey) {
        m_menuKey = entries;
        m_menu->clear();
        if (m_compact && hasLayout) {
            const EditorMode other = till ? EditorMode::professional : EditorMode::simple;
            m_menu->addAction(entries.first(), this, [this, other] { setLayout(other); });
        }
        if (tillActions) {
            m_menu->addAction(themedIcon(IconSubject::settingsOutline, t.ink), currencyAndDiscount.text(l10n), this,
                              [this] { detach(openMoreFields(this, m_services, m_args), receiptEditorScreenLog()); });
            m_menu->addAction(themedIcon(IconSubject::storefront, t.ink), productsAndCategories.text(l10n), this,
                              [this] { m_router->go(productSettings); });
        }
    }
    // isVisibleTo() asks whether a child would show if the row did. isVisible() would be false for
    // the children of a hidden row, and a row hidden once would never come back.
    m_actions->setVisible(m_pill->isVisibleTo(m_actions) || (m_switch && m_switch->isVisibleTo(m_actions))
                          || m_saveIcon->isVisibleTo(m_actions) || m_more->isVisibleTo(m_actions));
}

QStringList ReceiptEditorScreen::menuTexts() const
{
    QStringList texts;
    for (QAction *action : m_menu->actions())
        texts.append(action->text());
    return texts;
}

// Reads m_body, so it has to run after showBody() has set it; refresh() therefore calls it last.
void ReceiptEditorScreen::updateCommands()
{
    const bool issued = m_body == Body::issued;
    const bool save = !issued && canSave();
    const bool submit = issued || canIssue();
    // Three digits for the three flags: a sale being edited that can be saved and issued gives
    // "011", an issued receipt "101". The same key skips the work below, unless the commands are
    // not active and have to be set again.
    const QString key = u"%1%2%3"_s.arg(issued).arg(save).arg(submit);
    if (key == m_commandsKey && m_commands->isActive())
        return;
    m_commandsKey = key;
    // The handlers are handed to another object and may be called late, so they check that the
    // screen still exists.
    QPointer<ReceiptEditorScreen> self(this);
    ScreenCommandSet set;
    if (save)
        set.save = [self] { if (self) self->saveDraft(); };
    if (issued)
        set.submit = [self] { if (self && self->m_issued) self->m_issued->next(); };
    else if (submit)
        set.submit = [self] { if (self) self->issue(); };
    set.escape = [self] {
        if (self)
            self->close();
        return true;
    };
    m_commands->setCommands(std::move(set));
}

// The icon and the keyboard command both end here. The check is repeated because the state may
// have changed since the icon was shown or the command was set.
void ReceiptEditorScreen::saveDraft()
{
    if (canSave())
        detach(saveReceiptDraft(this, m_services, m_args), receiptEditorScreenLog());
}

void ReceiptEditorScreen::issue()
{
    if (!canIssue())
        return;
    QPointer<ReceiptEditorScreen> self(this);
    // The callback takes the user to the first line with a problem. It may run after the
    // asynchronous work has outlived the screen, hence the guarded pointer.
    detach(issueReceipt(this, m_services, m_args,
                        [self] {
                            if (self)
                                openFirstLineProblem(self, self->m_services, self->m_args);
                        }),
           receiptEditorScreenLog());
}

void ReceiptEditorScreen::close() { m_router->go(AppRoutes::receipts); }

bool ReceiptEditorScreen::holdLeaving(const QString &target)
{
    // askLeaving() is navigating after the user's answer. Without this pass a discarded sale,
    // still unsaved and with lines, would bring up the question again.
    if (m_leaving)
        return false;
    // A second attempt while the dialog is open is held without another dialog; the target of the
    // first attempt stays the one in use.
    if (m_askingToLeave)
        return true;
    const ReceiptEditorState *s = state();
    // canSave() proves that the state is not null. It also lets the user go freely where no draft
    // could be made: without a POS, after or during issuing, and for a correction.
    if (!canSave() || s->saved || s->draft.lines.isEmpty())
        return false;
    detach(askLeaving(target), receiptEditorScreenLog());
    return true;
}

// The target is taken by value because the coroutine goes on after holdLeaving() has returned,
// when a reference to the router's string could be dangling.
QCoro::Task<> ReceiptEditorScreen::askLeaving(QString target)
{
    QPointer<ReceiptEditorScreen> self(this);
    // A QCoro task runs at once up to its first wait, so this flag is set before holdLeaving()
    // returns.
    m_askingToLeave = true;
    const AppLocalizations &l10n = activeL10n();
    auto asking = choiceDialog(this, leaveText.text(l10n), saveAsDraft.text(l10n), discardSale.text(l10n),
                               leaveTitle.text(l10n), staySale.text(l10n));
    const DialogChoice choice = co_await asking;
    // The screen can be destroyed while the dialog is open. After a wait, members are reached
    // through self and not through this.
    if (!self)
        co_return;
    self->m_askingToLeave = false;
    if (choice == DialogChoice::cancel) {
        // Stays with the sale: shown again when the way out was from another section.
        if (self->m_router->activePage().key != self->m_pageKey)
            self->m_router->goSection(int(sectionPaths().indexOf(AppRoutes::receipts)));
        co_return;
    }
    if (choice == DialogChoice::confirm) {
        auto saving = saveReceiptDraft(self, self->m_services, self->m_args);
        // A failed save keeps the sale here, its failure shown.
        const bool saved = co_await saving;
        if (!saved || !self)
            co_return;
    }
    // Reached after a successful save or on discard, which deletes nothing here and just leaves.
    // The flag covers the go() call alone, so that later attempts are checked again.
    self->m_leaving = true;
    self->m_router->go(target);
    // Navigating can destroy this screen, so self is tested once more before the flag is cleared.
    if (self)
        self->m_leaving = false;
}

// Just stores the choice. The header and body change when the subscription to this setting calls
// refresh().
void ReceiptEditorScreen::setLayout(EditorMode mode)
{
    auto modes = m_services.container().read(m_services.settings.editorModeProvider(EditorKind::receipt).holder());
    detach(modes->set(mode), receiptEditorScreenLog());
}

// Called on every refresh, since an invalidated provider can bring a new controller. The
// comparison keeps it to one connection for each controller; without it a single failed autosave
// would show as many messages as there had been refreshes. m_watched is a QPointer and becomes
// null with its controller, so a new one at the same address is not mistaken for the old.
void ReceiptEditorScreen::watchAutosave()
{
    const std::shared_ptr<ReceiptEditorController> editor = controller();
    if (m_watched == editor.get())
        return;
    m_watched = editor.get();
    connect(editor.get(), &ReceiptEditorController::autosaveFailed, this,
            [this](const std::shared_ptr<const Failure> &failure) {
                if (failure)
                    showFailureSnackBar(this, failurePointer(*failure));
            });
}

QWidget *ReceiptEditorScreen::bodyWidget() const { return m_stack->currentWidget(); }

void ReceiptEditorScreen::showBody(Body body, QWidget *widget)
{
    m_body = body;
    // A body is added the first time it is shown, and the stack becomes its parent and owner.
    if (m_stack->indexOf(widget) < 0)
        m_stack->addWidget(widget);
    if (m_stack->currentWidget() == widget)
        return;
    m_stack->setCurrentWidget(widget);
    // The body that had the focus is gone: keep it in the screen, where its keys are bound.
    const QWidget *focus = QApplication::focusWidget();
    if (isVisible() && (!focus || !isAncestorOf(focus)))
        widget->setFocus();
}

// The order of the cases is the rule for which body wins: loading, error, issued, no POS, waiting
// for the sale, then till or form. An issued receipt thus stays on show even without a POS.
void ReceiptEditorScreen::refresh()
{
    Container &c = m_services.container();
    const AsyncValue<EditorMode> layout = c.read(m_services.settings.editorModeProvider(EditorKind::receipt));
    const AsyncValue<ReceiptEditorState> value = c.read(entry());
    watchAutosave();
    updateHeader();
    const AppLocalizations &l10n = activeL10n();
    // Waits for the layout setting so that the wrong body does not flash up first. If the setting
    // failed, editing goes on with the simple layout as the default.
    if (!layout.value && !layout.hasError()) {
        showBody(Body::loading, m_loading);
    } else if (!value.value && value.hasError()) {
        // The error view takes its error when made, so it is made anew whenever the screen enters
        // this state and kept while it stays there. Its retry invalidates the provider entry,
        // which loads the editor again.
        if (m_body != Body::error || !m_error) {
            delete m_error;
            QPointer<ReceiptEditorScreen> self(this);
            m_error = new ErrorView(value.error, [self] {
                if (self)
                    self->m_services.container().invalidate(self->entry().holder());
            });
        }
        showBody(Body::error, m_error);
    } else if (!value.value) {
        showBody(Body::loading, m_loading);
    } else if (const ReceiptEditorState &s = *value.value; s.issued) {
        if (!m_issued)
            m_issued = new ReceiptIssuedView(m_services, m_args);
        // Has to be read before showBody() changes m_body. The print button gets the focus when
        // the receipt has just been issued; later refreshes leave the focus where the user moved
        // it.
        const bool fresh = m_body != Body::issued;
        m_issued->setReceipt(*s.issued);
        showBody(Body::issued, m_issued);
        if (fresh)
            m_issued->printButton()->setFocus();
    } else if (!s.pos) {
        if (!m_noPos) {
            auto *button = new QPushButton(themedIcon(IconSubject::settingsOutline, J8Tokens::of(this).onPrimary),
                                           setUpPos.text(l10n));
            button->setProperty("variant", u"filled"_s);
            connect(button, &QPushButton::clicked, this, [this] { m_router->go(posSettings); });
            m_noPos = new EmptyView(IconSubject::pointOfSale, noPosTitle.text(l10n), noPosText.text(l10n), button);
        }
        showBody(Body::noPos, m_noPos);
    } else if (saleNotValidated()) {
        if (!m_waiting)
            m_waiting = new EmptyView(IconSubject::clock, waitingTitle.text(l10n), waitingText.text(l10n));
        showBody(Body::waiting, m_waiting);
    } else if (usesTill()) {
        if (!m_till)
            m_till = new PosTill(m_services, m_args);
        m_till->setState(s);
        showBody(Body::till, m_till);
    } else {
        if (!m_form)
            m_form = new ReceiptFormBody(m_services, m_args);
        m_form->setState(s);
        showBody(Body::form, m_form);
    }
    updateCommands();
}

bool ReceiptEditorScreen::event(QEvent *event)
{
    // The header's icons are drawn in the theme's ink: another theme draws them anew, the menu's
    // entries too.
    if (event->type() == themeChangedEvent() && m_header) {
        // The menu texts are the same in another theme, so without clearing the key the entries
        // would keep their old icons.
        m_menuKey.clear();
        updateHeader();
    }
    return ScreenPage::event(event);
}

void ReceiptEditorScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    const bool compact = WindowSize::of(this) == WindowSize::compact;
    // Nothing is rebuilt while the width stays in the same class. m_compact has to be set before
    // buildHeader(), which passes it to the new header.
    if (compact == m_compact)
        return;
    m_compact = compact;
    buildHeader();
    refresh();
}

void ReceiptEditorScreen::changeEvent(QEvent *event)
{
    ScreenPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && m_header) {
        // The empty views take their texts when made.
        for (QPointer<QWidget> *view : {&m_noPos, &m_waiting}) {
            if (*view) {
                // removeWidget() takes the view out of the stack without deleting it. With the
                // pointer cleared, refresh() makes a new view in the new language if that body is
                // still due.
                m_stack->removeWidget(*view);
                (*view)->deleteLater();
                *view = nullptr;
            }
        }
        buildHeader();
        refresh();
    }
}

void registerReceiptEditorScreens(ScreenRegistry &registry)
{
    // Static, so the lambda below can use it without a capture. The title is looked up at each
    // call and so follows the language passed in.
    static constexpr Tx name{u"Receipt editor", u"محرر الإيصال"};
    registry.add(
        Screen::receiptEditor, [](const AppLocalizations &l10n) { return name.text(l10n); },
        [](AppServices &services, const Page &page) -> ScreenPage * { return new ReceiptEditorScreen(services, page); });
}

} // namespace ravlo
