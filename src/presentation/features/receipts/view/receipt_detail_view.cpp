/*
 * Shows one stored receipt as a page: title bar with actions, state banners, rejection card and
 * content cards. Listeners on the stored receipt and on the device profile feed the view; follow()
 * keeps the receipt and its parsed content, and build() throws the whole body away and makes it
 * again from those fields. Changes of theme and language go through the same build(), so widget
 * pointers kept by the view hold only until the next one. Work that outlasts a click, such as
 * resending, runs as a detached coroutine guarded by a QPointer, because a rebuild or a closed
 * page can destroy widgets while it waits.
 */
#include "presentation/features/receipts/view/receipt_detail_view.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/issue_sentences.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_qr.h"
#include "presentation/features/receipts/view/receipt_badges.h"
#include "presentation/features/receipts/view/receipt_content_cards.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/layout/window_size.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

// Each pair holds the English text first and the Arabic second; text(l10n) is called where a
// widget is made, so texts already shown change only by building again.
constexpr Tx tReceipts{u"Receipts", u"الإيصالات"};
constexpr Tx tDetailPrint{u"Print", u"طباعة"};
constexpr Tx tNotHere{u"This receipt isn't on this device", u"هذا الإيصال غير موجود على هذا الجهاز"};
constexpr Tx tPosLabel{u"POS", u"نقطة البيع"};
constexpr Tx tSource{u"Source", u"المصدر"};
constexpr Tx tImported{u"Imported from another system", u"مستورد من نظام آخر"};
constexpr Tx tDetailSubmission{u"Submission ID", u"معرّف الإرسال"};
constexpr Tx tSubmitted{u"Submitted", u"وقت الإرسال"};
constexpr Tx tLastChecked{u"Last checked", u"آخر تحقق"};
constexpr Tx tSendBy{u"Send to ETA by", u"آخر موعد للإرسال"};
constexpr Tx tReturnOf{u"Return of receipt", u"مرتجع للإيصال"};
constexpr Tx tReplaces{u"Replaces receipt", u"بديل للإيصال"};
constexpr Tx tCorrectedBy{u"Corrected by", u"تم تصحيحه بالإيصال"};
constexpr Tx tOtherDevice{u"Issued on another device, which sends it to ETA.", u"صدر من جهاز آخر، وهو الذي يرسله إلى المصلحة."};
constexpr Tx tReplaced{u"ETA rejected this receipt; a corrected receipt replaced it.",
                       u"رفضت المصلحة هذا الإيصال، وحل محله إيصال مصحح."};
// The 24-hour text is for receipts with an empty referenceOldUuid; the 96-hour one below is for
// those that carry one. build() makes the choice.
constexpr Tx tOverdue{u"Not sent within 24 hours of issuing: ETA refuses it until you file a late-submission request on the "
                      u"ETA portal (for receipts up to 30 days old). The app keeps trying to send it.",
                      u"لم يُرسل خلال 24 ساعة من إصداره، لذا سترفضه المصلحة ما لم تقدّم طلب إرسال متأخر على بوابتها "
                      u"(للإيصالات حتى 30 يومًا). سيواصل التطبيق محاولة إرساله."};
constexpr Tx tOverdueCorrection{u"Not sent within 96 hours of issuing: ETA refuses it until you file a late-submission request "
                                u"on the ETA portal (for receipts up to 30 days old). The app keeps trying to send it.",
                                u"لم يُرسل خلال 96 ساعة من إصداره، لذا سترفضه المصلحة ما لم تقدّم طلب إرسال متأخر على "
                                u"بوابتها (للإيصالات حتى 30 يومًا). سيواصل التطبيق محاولة إرساله."};
// Only the start of a sentence: build() appends the deadline and the closing ")." in both
// languages, so the open bracket here has to stay.
constexpr Tx tWaitingStart{u"Waiting to be sent to ETA (by ", u"بانتظار الإرسال إلى المصلحة (قبل "};
constexpr Tx tDropped{u"The connection dropped while sending. The app checks with ETA before sending it again.",
                      u"انقطع الاتصال أثناء الإرسال. سيتحقق التطبيق من المصلحة قبل إعادة الإرسال."};
constexpr Tx tSendReceiptNow{u"Send now", u"إرسال الآن"};
constexpr Tx tValidating{u"Sent. ETA is validating it.", u"تم الإرسال، والمصلحة تتحقق منه الآن."};
constexpr Tx tCheckNow{u"Check now", u"تحقق الآن"};
constexpr Tx tRejected{u"ETA rejected this receipt", u"رفضت المصلحة هذا الإيصال"};
constexpr Tx tNoDetails{u"ETA gave no details.", u"لم تذكر المصلحة أي تفاصيل."};
constexpr Tx tHint{u"Issue a corrected receipt (same number and time), or send it again unchanged if ETA rejected the whole "
                   u"batch because of another receipt.",
                   u"أصدر إيصالًا مصححًا (بنفس الرقم والوقت)، أو أعد إرساله دون تغيير إذا رفضت المصلحة الدفعة كلها بسبب "
                   u"إيصال آخر."};
constexpr Tx tCorrect{u"Correct", u"تصحيح"};
constexpr Tx tSendAgain{u"Send again unchanged", u"إعادة الإرسال دون تغيير"};
constexpr Tx tSendAgainTitle{u"Send this receipt again?", u"إعادة إرسال هذا الإيصال؟"};
constexpr Tx tSendAgainBody{u"Only do this if the receipt itself is right: ETA rejected the whole batch because of another "
                            u"receipt, or approved a late-submission request.",
                            u"افعل ذلك فقط إذا كان الإيصال نفسه صحيحًا: رفضت المصلحة الدفعة كلها بسبب إيصال آخر، أو وافقت "
                            u"على طلب إرسال متأخر."};
constexpr Tx tQueued{u"Queued for sending", u"أُضيف إلى قائمة الإرسال"};
constexpr Tx tReturnItems{u"Return items", u"إرجاع أصناف"};
constexpr Tx tDetailMakeCopy{u"Make a copy", u"إنشاء نسخة"};
constexpr Tx tCopyLink{u"Copy verification link", u"نسخ رابط التحقق"};
constexpr Tx tCopyJson{u"Copy JSON", u"نسخ JSON"};
constexpr Tx tCopied{u"Copied to clipboard", u"تم النسخ إلى الحافظة"};

// Plain text is forced because these labels also show messages that come with the receipt's
// errors; QLabel's automatic detection could otherwise render such text as markup.
QLabel *detailLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The message of an error in the language: Arabic first in Arabic, English first otherwise.
QString messageOf(const ReceiptError &error, bool arabic)
{
    // An Arabic message that is present but empty counts as missing here. With messageAr "" and
    // message "Invalid", an Arabic reader gets "Invalid"; with neither message set, the error code
    // is the last resort, and without a code the result is empty.
    const auto present = [](const std::optional<QString> &t) { return t && !t->isEmpty(); };
    if (arabic && present(error.messageAr))
        return *error.messageAr;
    if (error.message)
        return *error.message;
    if (error.messageAr)
        return *error.messageAr;
    return error.code.value_or(QString());
}

// Starts a pass of the sending queue and returns at once. Callers get no result: what the pass
// changes reaches the page through the stored receipt's listener.
void fireQueue(AppServices &services)
{
    detach(services.container().read(services.receipts.receiptQueueProvider)->run(), Logger::get(u"Receipts"));
}

} // namespace

// The overdue test comes before the status, so it wins: a pending receipt past its deadline gives
// overdue, not waiting. Statuses without a case of their own, such as valid and invalid, give
// none.
ReceiptBannerKind receiptBannerKind(const LocalReceipt &receipt, const DateTime &now)
{
    if (receipt.overdueAt(now))
        return ReceiptBannerKind::overdue;
    switch (receipt.status) {
    case LocalReceiptStatus::pending: return ReceiptBannerKind::waiting;
    case LocalReceiptStatus::unknown: return ReceiptBannerKind::connectionDropped;
    case LocalReceiptStatus::submitted: return ReceiptBannerKind::validating;
    default: return ReceiptBannerKind::none;
    }
}

// The view and the receipt are taken by value because the coroutine runs on after its caller has
// returned; `services` is only a reference and has to outlive it.
QCoro::Task<> resubmitReceipt(QPointer<QWidget> view, AppServices &services, LocalReceipt receipt)
{
    const AppLocalizations &l10n = activeL10n();
    auto asking = confirmDialog(view.data(), tSendAgainBody.text(l10n), tSendAgain.text(l10n), tSendAgainTitle.text(l10n));
    if (!co_await asking)
        co_return;
    // The repository call is awaited inside the try, so a failure that surfaces only after the
    // wait still ends in the catch below and is shown to the user.
    try {
        auto repository = services.container().read(services.receipts.receiptRepositoryProvider);
        auto resubmitting = repository->resubmit(receipt.uuid);
        co_await resubmitting;
        // The view may have been destroyed during the wait, which sets the QPointer to null. It
        // must be tested again after a co_await before it is used.
        if (!view)
            co_return;
        fireQueue(services);
        // The language is read afresh, as it may have changed since the question was asked.
        showMessage(view, tQueued.text(activeL10n()));
    } catch (...) {
        if (view)
            showFailureSnackBar(view, std::current_exception());
    }
}

// ---- errors card

ReceiptErrorsCard::ReceiptErrorsCard(AppServices &services, LocalReceipt receipt, bool handledHere, QWidget *owner,
                                     QWidget *parent)
    : ThemedWidget(parent)
{
    const AppLocalizations &l10n = activeL10n();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto *heading = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFixedSize(20, 20);
    heading->addWidget(icon);
    auto *title = detailLabel(tRejected.text(l10n), this);
    title->setObjectName(QStringLiteral("title"));
    heading->addWidget(title, 1);
    layout->addLayout(heading);
    // An error can contain others, so each is flattened to its leaves and the card shows one line
    // per leaf rather than the nesting.
    QList<ReceiptError> leaves;
    for (const ReceiptError &e : receipt.errors)
        leaves << e.leaves();
    if (leaves.isEmpty())
        m_labels << detailLabel(tNoDetails.text(l10n), this);
    const bool arabic = !l10n.isEnglish();
    for (const ReceiptError &leaf : leaves) {
        // Up to three parts make a line: step, message and property path, joined by a middle dot.
        // Missing or empty parts are left out, so an error with only a message shows no stray
        // separator.
        QStringList parts;
        if (leaf.stepName && !leaf.stepName->isEmpty())
            parts << validationStepName(l10n, *leaf.stepName);
        const QString message = messageOf(leaf, arabic);
        if (!message.isEmpty())
            parts << message;
        if (leaf.propertyPath && !leaf.propertyPath->isEmpty())
            parts << Formats::ltr(*leaf.propertyPath);
        m_labels << detailLabel(parts.join(QStringLiteral(" \u00B7 ")), this);
    }
    // The labels collected so far go into the layout before the hint is made. The hint joins
    // m_labels later for its styling and is added to the layout on its own, so moving this loop
    // below would add it twice.
    for (QLabel *label : m_labels)
        layout->addWidget(label);
    // Without this branch m_correct and m_resend stay null, and that is how offersFix() tells that
    // the card has no way out to offer.
    if (handledHere && !receipt.correctedBy) {
        m_labels << detailLabel(tHint.text(l10n), this);
        layout->addWidget(m_labels.last());
        auto *buttons = new QHBoxLayout;
        auto *correct = new QPushButton(themedIcon(IconSubject::edit, tokens().onPrimary), tCorrect.text(l10n), this);
        correct->setProperty("variant", QStringLiteral("filled"));
        auto *resend = new QPushButton(themedIcon(IconSubject::replay, tokens().ink), tSendAgain.text(l10n), this);
        const QString uuid = receipt.uuid;
        connect(correct, &QPushButton::clicked, this, [&services, uuid] {
            services.container().read(services.shell.routerProvider)->go(AppRoutes::correctReceipt(uuid));
        });
        // The question and its messages hang on the owner, not on the card: build() deletes the
        // card whenever the stored receipt changes, which the resend itself can cause. A card made
        // without an owner falls back to itself.
        QPointer<QWidget> host(owner ? owner : this);
        connect(resend, &QPushButton::clicked, this, [host, &services, receipt] {
            detach(resubmitReceipt(host, services, receipt), Logger::get(u"Receipts"));
        });
        buttons->addWidget(correct);
        buttons->addWidget(resend);
        buttons->addStretch(1);
        layout->addLayout(buttons);
        m_correct = correct;
        m_resend = resend;
    }
    // Has to come last, since it styles the labels collected above and finds the icon and title by
    // their object names.
    refreshTheme();
}

// Besides the error lines this returns the "no details" line when there were no leaves, and the
// hint as the last entry when the card offers a fix.
QStringList ReceiptErrorsCard::lines() const
{
    QStringList lines;
    for (QLabel *label : m_labels)
        lines << label->text();
    return lines;
}

// The colour is looked up at each paint, so the background needs no stored state to follow the
// theme.
void ReceiptErrorsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(themeFor(this).errorContainer());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// The object names "icon" and "title" tie this to the constructor: renaming one there makes
// findChild return null and that part silently keeps its old look.
void ReceiptErrorsCard::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const QColor ink = theme.onErrorContainer();
    if (auto *icon = findChild<QLabel *>(QStringLiteral("icon")))
        icon->setPixmap(themedIcon(IconSubject::errorOutline, ink).pixmap(20, 20));
    if (auto *title = findChild<QLabel *>(QStringLiteral("title")))
        styleLabel(title, theme.font(TextRole::titleSmall), ink);
    for (QLabel *label : m_labels)
        styleLabel(label, theme.font(TextRole::bodyMedium), ink);
}

// ---- the view

ReceiptDetailView::ReceiptDetailView(AppServices &services, QString uuid, std::function<void()> close, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_uuid(std::move(uuid)), m_close(std::move(close))
{
    // The bar, the scroll area and the page layout must exist before the listeners are set up
    // below, because a listener can lead straight into build(), which uses all of them.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new PageTitleBar(QString(), this);
    connect(m_bar, &PageTitleBar::closeRequested, this, [this] {
        // The close callback may be empty, and calling an empty std::function throws, hence the
        // test here and in the Esc command.
        if (m_close)
            m_close();
    });
    layout->addWidget(m_bar);
    m_scroll = new GutterScrollArea(this);
    m_page = new QWidget;
    m_pageLayout = new QVBoxLayout(m_page);
    m_pageLayout->setContentsMargins(16, 16, 16, 16);
    m_pageLayout->setSpacing(0);
    m_scroll->setContent(m_page);
    layout->addWidget(m_scroll, 1);

    ScreenCommandSet commands;
    commands.refresh = [this] { detach(refresh(), Logger::get(u"Receipts")); };
    commands.escape = [this] {
        if (m_close)
            m_close();
        return true;
    };
    m_commands = new ScreenCommands(services.container().read(services.shell.screenCommandRegistryProvider), commands, this);

    // The callbacks hold a QPointer instead of a bare `this`, so a call that comes after the view
    // is gone does nothing.
    QPointer<ReceiptDetailView> self(this);
    // Read before the receipt is followed: the first build() already asks handledHere(), which
    // depends on the device. Later changes of the device arrive through the listener and build
    // again.
    m_device = services.container().read(services.receipts.thisPosProvider);
    m_deviceWatch = services.container().listen(
        services.receipts.thisPosProvider, std::function<void(const std::optional<PosProfile> &)>([self](const auto &device) {
            if (self) {
                self->m_device = device;
                self->build();
            }
        }));
    m_subscription = services.container().listen(
        services.receiptViews.storedReceiptProvider(m_uuid),
        std::function<void(const AsyncValue<std::optional<LocalReceipt>> &)>(
            [self](const AsyncValue<std::optional<LocalReceipt>> &state) {
                if (self)
                    self->follow(state);
            }),
        true);
    // If no value has arrived by now, the current state is read and followed directly. Either way
    // follow() has run once when the constructor ends, so the page has a body, if only the loading
    // view.
    if (!m_state.value)
        follow(services.container().read(services.receiptViews.storedReceiptProvider(m_uuid)));
}

ReceiptDetailView::~ReceiptDetailView() = default;

// The state nests two optionals. An empty outer one means loading or failed, an empty inner one
// means that no such receipt is stored, and both filled means a receipt. m_receipt is empty in the
// first two cases, so m_state is kept for build() to tell them apart.
void ReceiptDetailView::follow(const AsyncValue<std::optional<LocalReceipt>> &state)
{
    m_state = state;
    const std::optional<LocalReceipt> receipt = state.value ? *state.value : std::nullopt;
    // The JSON is parsed again only when the receipt differs, or on the first call, when there is
    // no body yet.
    if (receipt != m_receipt || !m_bodyWidget) {
        m_receipt = receipt;
        m_content.reset();
        if (m_receipt) {
            try {
                // Content that cannot be parsed is not fatal: m_content stays empty and build()
                // shows an error in place of the cards.
                m_content = ReceiptContent::fromJson(m_receipt->json);
            } catch (const std::exception &) {
                m_content.reset();
            }
        }
    }
    // Runs even when the receipt is unchanged, because going from loading to not found changes
    // only m_state.
    build();
}

// False without a receipt. With no device profile the receipt is asked with an empty serial, and
// its own rule decides.
bool ReceiptDetailView::handledHere() const
{
    return m_receipt && m_receipt->handledHere(m_device ? std::optional(m_device->serial) : std::nullopt);
}

// The lambda holds its own copy of the queue handle, and nothing after the wait touches the view,
// so the page may close while the refresh runs.
QCoro::Task<> ReceiptDetailView::refresh()
{
    auto queue = m_services.container().read(m_services.receipts.receiptQueueProvider);
    auto refreshing = refreshLinked(QPointer<QWidget>(this), m_services, [queue] { return queue->kick(); });
    co_await refreshing;
}

// Worked out from the current receipt at each call. A valid sale whose type is known gives
// "return", "copy", "link" if a QR link can be made, and "json". An invalid, uncorrected one
// handled here swaps "return" for "correct" and "resend". "json" needs no readable content, so it
// is there for every stored receipt.
QStringList ReceiptDetailView::menuValues() const
{
    QStringList values;
    if (!m_receipt)
        return values;
    const LocalReceipt &r = *m_receipt;
    const auto type = r.type();
    if (type && !isReturn(*type) && r.status == LocalReceiptStatus::valid)
        values << QStringLiteral("return");
    if (r.status == LocalReceiptStatus::invalid && !r.correctedBy && handledHere())
        values << QStringLiteral("correct") << QStringLiteral("resend");
    if (type && (!isReturn(*type) || withoutReference(*type)))
        values << QStringLiteral("copy");
    if (m_content && receiptQrFor(m_services.container().read(m_services.receipts.receiptEnvironmentProvider), *m_content))
        values << QStringLiteral("link");
    values << QStringLiteral("json");
    return values;
}

void ReceiptDetailView::runMenu(const QString &value)
{
    // The value is checked against the present offer, as the receipt may have changed since the
    // menu opened. The "link" branch relies on this: it dereferences m_content and the QR result
    // without a test of its own.
    if (!m_receipt || !menuValues().contains(value))
        return;
    // A copy, so that the branches do not depend on m_receipt staying the same while the route
    // changes.
    const LocalReceipt receipt = *m_receipt;
    auto router = m_services.container().read(m_services.shell.routerProvider);
    if (value == u"return") {
        router->go(AppRoutes::returnReceipt(receipt.uuid));
    } else if (value == u"correct") {
        router->go(AppRoutes::correctReceipt(receipt.uuid));
    } else if (value == u"resend") {
        detach(resubmitReceipt(QPointer<QWidget>(this), m_services, receipt), Logger::get(u"Receipts"));
    } else if (value == u"copy") {
        router->go(AppRoutes::copyReceipt(receipt.uuid));
    } else if (value == u"link" || value == u"json") {
        const QString text = value == u"json"
                                 ? receipt.json
                                 : *receiptQrFor(m_services.container().read(m_services.receipts.receiptEnvironmentProvider), *m_content);
        QGuiApplication::clipboard()->setText(text);
        showMessage(this, tCopied.text(activeL10n()));
    }
}

// Only direct children count, so a banner nested inside one of the cards is not listed.
QList<InfoBanner *> ReceiptDetailView::banners() const
{
    return m_bodyWidget ? m_bodyWidget->findChildren<InfoBanner *>(Qt::FindDirectChildrenOnly) : QList<InfoBanner *>();
}

// Can be called at any time after the constructor's layout is set up; it reads the kept fields and
// changes none of the receipt data.
void ReceiptDetailView::build()
{
    m_builtDark = themeFor(this).isDark;
    const AppLocalizations &l10n = activeL10n();
    // The pointers are cleared along with the widgets they name, since the paths that return early
    // below do not set them again and the accessors would otherwise hand out deleted objects.
    m_bar->clearActions();
    m_print = nullptr;
    m_menuButton = nullptr;
    m_bar->setTitleTrailing(nullptr);
    m_errors = nullptr;
    m_cards = nullptr;
    m_bannerAction = nullptr;
    m_bannerKind = ReceiptBannerKind::none;
    // Deleting a layout item does not delete its widget, so both are deleted. The errors card,
    // banners and content cards go with the old body as its children.
    while (QLayoutItem *item = m_pageLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_bodyWidget = new QWidget;
    auto *body = new QVBoxLayout(m_bodyWidget);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_pageLayout->addWidget(m_bodyWidget, 1);

    if (!m_receipt) {
        m_bar->setTitle(tReceipts.text(l10n));
        // A state with neither a value nor an error is still loading; anything else without a
        // receipt shows the "not on this device" view.
        if (m_state.value || m_state.hasError())
            body->addWidget(new EmptyView(IconSubject::searchOff, tNotHere.text(l10n)), 1);
        else
            body->addWidget(new LoadingView, 1);
        return;
    }
    const LocalReceipt &r = *m_receipt;
    m_bar->setTitle(r.receiptNumber);
    m_bar->setTitleTrailing(localReceiptBadge(r.status));

    auto *refresh = new RefreshButton([this] { return this->refresh(); }, m_bar);
    m_bar->addAction(refresh);
    m_print = new QToolButton(m_bar);
    m_print->setAutoRaise(true);
    m_print->setIconSize({22, 22});
    m_print->setIcon(themedIcon(IconSubject::print, tokens().inkSoft));
    m_print->setToolTip(tDetailPrint.text(l10n));
    connect(m_print, &QToolButton::clicked, this,
            [this] { detach(showReceiptPrint(this, m_services, m_uuid), Logger::get(u"Print")); });
    m_bar->addAction(m_print);
    m_menuButton = new QToolButton(m_bar);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setIconSize({22, 22});
    m_menuButton->setIcon(themedIcon(IconSubject::moreVert, tokens().inkSoft));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_menuButton);
    // The entries are made each time the menu opens, so they follow the receipt, device and
    // language of that moment.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        const AppLocalizations &l = activeL10n();
        m_menu->clear();
        const QColor ink = tokens().inkSoft;
        for (const QString &value : menuValues()) {
            // The last branch stands for "json" without testing for it: a new value in
            // menuValues() needs its own branch here, or it will appear as "Copy JSON".
            const auto [icon, text] =
                value == u"return"    ? std::pair(IconSubject::assignmentReturn, tReturnItems.text(l))
                : value == u"correct" ? std::pair(IconSubject::edit, tCorrect.text(l))
                : value == u"resend"  ? std::pair(IconSubject::replay, tSendAgain.text(l))
                : value == u"copy"    ? std::pair(IconSubject::copy, tDetailMakeCopy.text(l))
                : value == u"link"    ? std::pair(IconSubject::link, tCopyLink.text(l))
                                      : std::pair(IconSubject::code, tCopyJson.text(l));
            QAction *action = m_menu->addAction(themedIcon(icon, ink), text);
            connect(action, &QAction::triggered, this, [this, value] { runMenu(value); });
        }
    });
    m_menuButton->setMenu(m_menu);
    m_bar->addAction(m_menuButton);

    // Banners, judged once at the time of this build.
    const DateTime now = m_services.container().read(m_services.root.clockProvider)->now();
    const bool here = handledHere();
    auto banner = [body](InfoBanner *b) {
        body->addWidget(b);
        body->addSpacing(16);
    };
    if (!here)
        banner(new InfoBanner(tOtherDevice.text(l10n), IconSubject::devices, BannerTone::info));
    if (r.status == LocalReceiptStatus::invalid) {
        // The view passes itself as the owner because it outlives this card, which the next
        // build() deletes.
        m_errors = new ReceiptErrorsCard(m_services, r, here, this);
        body->addWidget(m_errors);
        body->addSpacing(16);
    }
    // Can appear under the errors card: a rejected receipt that was corrected keeps its reasons,
    // without the buttons, and gets this banner too.
    if (r.correctedBy)
        banner(new InfoBanner(tReplaced.text(l10n), IconSubject::published, BannerTone::info));
    // A page left open past the deadline keeps its old banner until something builds it again.
    m_bannerKind = receiptBannerKind(r, now);
    const BannerTone waitingTone = r.dueSoonAt(now) ? BannerTone::warning : BannerTone::info;
    auto sendNow = [this, &l10n]() -> QWidget * {
        auto *button = new QPushButton(tSendReceiptNow.text(l10n));
        button->setProperty("variant", QStringLiteral("text"));
        connect(button, &QPushButton::clicked, this, [this] { fireQueue(m_services); });
        return button;
    };
    switch (m_bannerKind) {
    case ReceiptBannerKind::overdue:
        // No button goes with this banner, so m_bannerAction stays null when the receipt is
        // overdue.
        banner(new InfoBanner((r.referenceOldUuid.isEmpty() ? tOverdue : tOverdueCorrection).text(l10n), IconSubject::clock,
                              BannerTone::error));
        break;
    case ReceiptBannerKind::waiting:
        // Only the device that handles the receipt can send it; elsewhere the banner appears
        // without a button.
        m_bannerAction = here ? sendNow() : nullptr;
        banner(new InfoBanner(tWaitingStart.text(l10n) + Formats::dateTime(r.submitBy()) + QStringLiteral(")."),
                              IconSubject::send, waitingTone, m_bannerAction));
        break;
    case ReceiptBannerKind::connectionDropped:
        m_bannerAction = here ? sendNow() : nullptr;
        banner(new InfoBanner(tDropped.text(l10n), IconSubject::send, waitingTone, m_bannerAction));
        break;
    case ReceiptBannerKind::validating: {
        // Unlike "Send now", this button does not depend on `here`. It starts the same queue pass.
        auto *check = new QPushButton(tCheckNow.text(l10n));
        check->setProperty("variant", QStringLiteral("text"));
        connect(check, &QPushButton::clicked, this, [this] { fireQueue(m_services); });
        m_bannerAction = check;
        banner(new InfoBanner(tValidating.text(l10n), IconSubject::hourglass, BannerTone::info, check));
        break;
    }
    case ReceiptBannerKind::none: break;
    }

    // Tested after the bar and banners are made, so an unreadable receipt still shows its state
    // and its JSON can still be copied.
    if (!m_content) {
        body->addWidget(new ErrorView(std::make_exception_ptr(std::runtime_error("unreadable receipt")), {}, true));
        body->addStretch(1);
        return;
    }
    // The two callbacks below keep this copy rather than a reference, because follow() replaces
    // m_receipt before build() deletes the cards that hold them. They read the language when
    // called, not when made.
    const LocalReceipt held = r;
    m_cards = new ReceiptContentCards(
        m_services, *m_content, r.json,
        [held] {
            const AppLocalizations &l = activeL10n();
            QList<ReceiptFact> facts;
            facts << ReceiptFact{tPosLabel.text(l), held.posSerial};
            if (held.source == ReceiptSource::imported)
                facts << ReceiptFact{tSource.text(l), tImported.text(l)};
            if (held.submissionId)
                facts << ReceiptFact{tDetailSubmission.text(l), *held.submissionId, true};
            if (held.submittedAt)
                facts << ReceiptFact{tSubmitted.text(l), Formats::dateTime(held.submittedAt)};
            if (held.lastCheckedAt)
                facts << ReceiptFact{tLastChecked.text(l), Formats::dateTime(held.lastCheckedAt)};
            // The deadline matters only while the receipt is not known to have arrived, so it
            // disappears once it is submitted.
            if (held.status == LocalReceiptStatus::pending || held.status == LocalReceiptStatus::unknown)
                facts << ReceiptFact{tSendBy.text(l), Formats::dateTime(held.submitBy())};
            return facts;
        },
        [held] {
            const AppLocalizations &l = activeL10n();
            QList<ReceiptReference> references;
            // The three are independent: a correction that was itself corrected lists both the
            // receipt it replaces and the one that replaced it.
            if (!held.referenceUuid.isEmpty())
                references << ReceiptReference{tReturnOf.text(l), held.referenceUuid};
            if (held.originalUuid)
                references << ReceiptReference{tReplaces.text(l), *held.originalUuid};
            if (held.correctedBy)
                references << ReceiptReference{tCorrectedBy.text(l), *held.correctedBy};
            return references;
        });
    body->addWidget(m_cards);
    body->addStretch(1);
}

void ReceiptDetailView::refreshTheme()
{
    // Icons and colours are set when built: a switch of theme builds again.
    if (m_builtDark && *m_builtDark != themeFor(this).isDark)
        build();
}

// All texts are set while building, so a change of language builds again from the receipt and
// content already held, without reading or parsing anything.
void ReceiptDetailView::retranslate()
{
    build();
}

void ReceiptDetailView::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The back icon is set only for the compact size and is judged again at each resize.
    m_bar->setBackIcon(WindowSize::of(this) == WindowSize::compact);
}

// The commands are active only while the page is visible, so a hidden page does not answer F5 or
// Esc meant for another; hideEvent() is the counterpart.
void ReceiptDetailView::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    m_commands->setActive(true);
}

void ReceiptDetailView::hideEvent(QHideEvent *event)
{
    ThemedWidget::hideEvent(event);
    m_commands->setActive(false);
}

} // namespace ravlo
