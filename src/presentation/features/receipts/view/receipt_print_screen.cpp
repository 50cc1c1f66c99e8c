/*
 * Previews a receipt as a PDF on one of two papers, saves it and prints it, on a page that covers
 * the whole window. An opener builds the page, puts a print screen or a loading holder in it, and
 * waits until the page is closed. The print screen listens to the PDF entry for its receipt JSON
 * and paper; each state passes through showState, which loads the pages and sets the buttons.
 * Changing paper drops that subscription and starts another. The last chosen paper is shared by
 * the screens of the process, so a new one opens with it.
 */
#include "presentation/features/receipts/view/receipt_print_screen.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/pdf_printing.h"
#include "presentation/widgets/pdf_view.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrinter>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <deque>

namespace ravlo {

namespace {

constexpr Tx tSavePdf{u"Save PDF", u"حفظ ملف PDF"};
constexpr Tx tPrint{u"Print", u"طباعة"};
constexpr Tx tRoll{u"80 mm roll", u"لفة 80 مم"};
constexpr Tx tA4{u"A4", u"ورق A4"};
constexpr Tx tClose{u"Close", u"إغلاق"};
constexpr Tx tNotHere{u"This receipt isn't on this device", u"هذا الإيصال غير موجود على هذا الجهاز"};

ReceiptPaper g_lastPaper = ReceiptPaper::roll80;

// Queued answers that stand in for the print dialog, used first in, first out; each one serves a
// single print. With the queue empty the native dialog is asked.
std::deque<std::function<bool(QPrinter &)>> &dialogAnswers()
{
    static std::deque<std::function<bool(QPrinter &)>> answers;
    return answers;
}

} // namespace

// ---- printing

QPageLayout ReceiptPrinting::pageLayout(ReceiptPaper paper, const QByteArray &pdf)
{
    // The margin is in points: 56.69 / 72 × 25.4 is 20 mm on each side.
    if (paper == ReceiptPaper::a4) {
        const qreal margin = 56.69291338582677;
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(margin, margin, margin, margin),
                           QPageLayout::Point);
    }
    // Used when the PDF can't be read or has no page: 841.89 pt is 297 mm, the height of A4.
    qreal height = 841.8897637795275;
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // The status is read straight after load, without waiting; anything but Ready keeps the
    // fallback height.
    if (document.status() == QPdfDocument::Status::Ready && document.pageCount() > 0)
        height = document.pagePointSize(0).height();
    const qreal margin = 14.173228346456694;
    // The sheet is 226.77 pt (80 mm) wide and as tall as the first PDF page, so the roll's length
    // follows the receipt. Margins of 14.17 pt (5 mm) leave 70 mm across. ExactMatch keeps Qt from
    // swapping the size for a standard one that is merely close.
    return QPageLayout(QPageSize(QSizeF(226.7716535433071, height), QPageSize::Point, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(margin, margin, margin, margin), QPageLayout::Point);
}

void ReceiptPrinting::preloadDialog(std::function<bool(QPrinter &)> answer)
{
    dialogAnswers().push_back(std::move(answer));
}

// Takes the bytes and the name by value, so they live in the coroutine while the dialog is open,
// whatever the caller does meanwhile. A refused dialog ends the task quietly, with nothing
// printed.
QCoro::Task<> ReceiptPrinting::print(QWidget *parent, QByteArray pdf, QString jobName, ReceiptPaper paper)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    // The layout is set before the dialog is asked, so the dialog starts from the chosen paper.
    printer->setPageLayout(pageLayout(paper, pdf));
    bool accepted = false;
    if (!dialogAnswers().empty()) {
        // The answer leaves the queue before it runs, so a print or preload made from inside it
        // can't meet it again.
        auto answer = std::move(dialogAnswers().front());
        dialogAnswers().pop_front();
        accepted = answer(*printer);
    } else {
        auto asking = NativeDialogs::printDialog(parent, *printer);
        accepted = co_await asking;
    }
    if (!accepted)
        co_return;

    // Declared before the document, so it is destroyed after it: the document reads from this
    // device and doesn't own it.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    auto reading = untilPdfRead(document);
    co_await reading;
    printPdfPages(document, *printer);
}

// ---- full-screen page

FullScreenPage::FullScreenPage(QWidget *window, QWidget *content) : ThemedWidget(window), m_window(window)
{
    // The page must be opaque to hide the window's content beneath it; refreshTheme supplies the
    // colour through the palette.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setContent(content);
    // The page is a plain child outside any layout of the window, so it has to follow the window's
    // size itself, through eventFilter.
    window->installEventFilter(this);
    setGeometry(window->rect());
    show();
    raise();
    // Messages stay readable above the page.
    if (auto *messages = MessageHost::of(window))
        messages->raise();
    // Without the focus here, Escape would go to the widget that had it under the page.
    setFocus();
    refreshTheme();
}

// Covers a page destroyed without close(), for example along with its window: closed() still goes
// out, so a waiting untilClosed can finish.
FullScreenPage::~FullScreenPage()
{
    if (!m_closed) {
        m_closed = true;
        Q_EMIT closed();
    }
}

void FullScreenPage::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    // Deleted later, since the old content may be the one whose signal led here.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_layout->addWidget(content);
}

void FullScreenPage::close()
{
    if (m_closed)
        return;
    // Set before the signal, so a second close() from a handler, or the destructor afterwards,
    // doesn't emit again. The deletion is deferred because the call may come from the page's own
    // key handler or from a button inside it.
    m_closed = true;
    hide();
    Q_EMIT closed();
    deleteLater();
}

FullScreenPage *FullScreenPage::top(const QWidget *window)
{
    FullScreenPage *found = nullptr;
    // Qt keeps sibling widgets in stacking order, so the last match is the topmost page. Pages
    // that are closed but not yet deleted are passed over; with none left the result is null.
    for (auto *page : window->findChildren<FullScreenPage *>(Qt::FindDirectChildrenOnly)) {
        if (page->isVisible() && !page->m_closed)
            found = page;
    }
    return found;
}

bool FullScreenPage::eventFilter(QObject *watched, QEvent *event)
{
    // The window already has its new size when this event arrives. The event is passed on, so the
    // window still handles it too.
    if (watched == m_window && event->type() == QEvent::Resize)
        setGeometry(m_window->rect());
    return ThemedWidget::eventFilter(watched, event);
}

void FullScreenPage::keyPressEvent(QKeyEvent *event)
{
    // Also reached when a focused child ignores the key, as Qt then offers it to the parent.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

void FullScreenPage::refreshTheme()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, tokens().canvas);
    setPalette(p);
}

// ---- title bar

PageTitleBar::PageTitleBar(QString title, QWidget *parent) : ThemedWidget(parent)
{
    setFixedHeight(64);
    auto *layout = new QHBoxLayout(this);
    setEdgeMargins(layout, 8, 8, 8, 8);
    layout->setSpacing(8);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIconSize({22, 22});
    connect(m_close, &QToolButton::clicked, this, &PageTitleBar::closeRequested);
    layout->addWidget(m_close);
    m_title = new QLabel(this);
    // The title is data, so a "<" in it must not be taken for markup.
    m_title->setTextFormat(Qt::PlainText);
    // As wide as the title up to the room there is; a badge follows it.
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_title->setMinimumWidth(40);
    layout->addWidget(m_title, 0);
    layout->addStretch(1);
    m_actions = new QWidget(this);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    layout->addWidget(m_actions);
    setTitle(title);
    refreshTheme();
    retranslate();
}

void PageTitleBar::setTitle(const QString &title)
{
    m_title->setProperty("fullText", title);
    m_title->setText(title);
    m_title->setToolTip(title);
}

void PageTitleBar::addAction(QWidget *action)
{
    m_actions->layout()->addWidget(action);
}

void PageTitleBar::clearActions()
{
    while (QLayoutItem *item = m_actions->layout()->takeAt(0)) {
        // Deleted at once and not later, so pointers to former actions are dead when this returns.
        delete item->widget();
        delete item;
    }
}

void PageTitleBar::setTitleTrailing(QWidget *widget)
{
    delete m_trailing;
    m_trailing = widget;
    // Index 2 lies after the close button (0) and the title (1), before the stretch, which keeps
    // the widget next to the title.
    if (widget)
        static_cast<QHBoxLayout *>(layout())->insertWidget(2, widget, 0, Qt::AlignVCenter);
}

void PageTitleBar::setBackIcon(bool back)
{
    m_back = back;
    // The icon is chosen in refreshTheme, so the flag takes effect through it.
    refreshTheme();
}

void PageTitleBar::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_title, theme.font(TextRole::titleLarge), theme.tokens.ink);
    // Back points to where reading starts: in a right-to-left layout that is the right, hence
    // arrowForward.
    QIcon icon = themedIcon(m_back ? (layoutDirection() == Qt::RightToLeft ? IconSubject::arrowForward : IconSubject::arrowBack)
                                   : IconSubject::close,
                            theme.tokens.inkSoft);
    m_close->setIcon(icon);
}

void PageTitleBar::retranslate()
{
    // The bar only names the key; FullScreenPage is what handles Escape.
    m_close->setToolTip(tClose.text(activeL10n()) + QStringLiteral(" (Esc)"));
}

// ---- print screen

ReceiptPaper ReceiptPrintScreen::lastPaper()
{
    return g_lastPaper;
}

void ReceiptPrintScreen::setLastPaper(ReceiptPaper paper)
{
    g_lastPaper = paper;
}

ReceiptPrintScreen::ReceiptPrintScreen(AppServices &services, QString json, QString title, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_json(std::move(json)), m_title(std::move(title)), m_paper(g_lastPaper)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new PageTitleBar(m_title, this);
    connect(m_bar, &PageTitleBar::closeRequested, this, &ReceiptPrintScreen::closeRequested);
    m_save = new QToolButton(m_bar);
    m_save->setAutoRaise(true);
    m_save->setIconSize({22, 22});
    connect(m_save, &QToolButton::clicked, this, [this] { detach(save(), Logger::get(u"Print")); });
    m_bar->addAction(m_save);
    m_print = new QPushButton(m_bar);
    m_print->setProperty("variant", QStringLiteral("filled"));
    connect(m_print, &QPushButton::clicked, this, [this] { detach(print(), Logger::get(u"Print")); });
    m_bar->addAction(m_print);
    layout->addWidget(m_bar);

    auto *band = new QWidget(this);
    band->setFixedHeight(60);
    auto *bandLayout = new QHBoxLayout(band);
    setEdgeMargins(bandLayout, 16, 0, 16, 8);
    // Starts without segments; retranslate() fills them in and selects the current paper.
    m_papers = new SegmentedChoice({}, band);
    m_papers->setDense(true);
    connect(m_papers, &SegmentedChoice::changed, this,
            [this](const QVariant &value) { setPaper(value.value<ReceiptPaper>()); });
    bandLayout->addWidget(m_papers, 0, Qt::AlignCenter);
    layout->addWidget(band);

    m_document = new QPdfDocument(this);
    m_view = newPdfView(this);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setDocument(m_document);
    m_body = new AsyncValueView(m_view, [this] { retry(); }, nullptr, this);
    layout->addWidget(m_body, 1);

    refreshTheme();
    retranslate();
    // Comes last, because watch() calls showState at once, and that uses the document, the body
    // and both buttons.
    watch();
}

ReceiptPrintScreen::~ReceiptPrintScreen() = default;

// The paper is part of the key, so each paper has its own PDF entry. The result follows m_paper,
// which must be set before this is called.
const Entry<AsyncValue<QByteArray>> &ReceiptPrintScreen::entry() const
{
    return m_services.receiptViews.receiptPdfProvider(ReceiptPdfKey{m_json, m_paper});
}

void ReceiptPrintScreen::watch()
{
    // Dropping the previous subscription releases that paper's PDF; its late result is discarded.
    m_subscription.reset();
    m_state = AsyncValue<QByteArray>::pending();
    // Forgetting the shown bytes matters as the document is closed next: if the new PDF had equal
    // bytes, showState would otherwise skip loading it and leave the view blank.
    m_shown.reset();
    m_document->close();
    showState(m_state);
    // The callback may outlive the screen, so it goes through a guarded pointer.
    QPointer<ReceiptPrintScreen> self(this);
    m_subscription = m_services.container().listen(
        entry(),
        std::function<void(const AsyncValue<QByteArray> &)>([self](const AsyncValue<QByteArray> &state) {
            if (self)
                self->showState(state);
        }),
        true);
}

void ReceiptPrintScreen::showState(const AsyncValue<QByteArray> &state)
{
    m_state = state;
    // New bytes replace the pages; while they are being built the old ones stay.
    if (state.value && !state.isLoading() && (!m_shown || *m_shown != *state.value)) {
        m_shown = *state.value;
        // The document reads from the buffer, so it is closed before the old buffer is deleted.
        // The new buffer is a member and not a local because pages are read from it for as long as
        // they are on view.
        m_document->close();
        delete m_buffer;
        m_buffer = new QBuffer(this);
        m_buffer->setData(*m_shown);
        m_buffer->open(QIODevice::ReadOnly);
        m_document->load(m_buffer);
        // The whole roll's width in view; A4 across the width.
        if (m_paper == ReceiptPaper::a4) {
            m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        } else {
            m_view->setZoomMode(QPdfView::ZoomMode::Custom);
            // At factor 1 a page has its real size at the screen's logical resolution. A page
            // 226.77 pt wide at 96 dpi takes about 302 px, and at 1.5 about 454 px.
            m_view->setZoomFactor(1.5);
        }
    }
    // The body goes by the pages on view, the buttons by ready(). While a PDF is rebuilt the old
    // pages therefore still count as content, though they can't be saved or printed.
    m_body->setShape(m_shown.has_value(), state.error, state.isLoading(), false);
    m_save->setVisible(ready());
    m_print->setEnabled(ready());
}

// A value kept beside a loading or failed state doesn't count, so stale bytes are never exported.
bool ReceiptPrintScreen::ready() const
{
    return m_state.value.has_value() && !m_state.isLoading() && !m_state.hasError();
}

void ReceiptPrintScreen::setPaper(ReceiptPaper paper)
{
    // Remembered even when this screen already shows that paper, since another screen may have
    // changed the shared choice.
    g_lastPaper = paper;
    m_papers->select(paper);
    if (paper == m_paper)
        return;
    // Must precede watch(), which picks the entry by m_paper.
    m_paper = paper;
    watch();
}

QString ReceiptPrintScreen::fileName() const
{
    return safeFileName(m_title) + QStringLiteral(".pdf");
}

void ReceiptPrintScreen::retry()
{
    // The subscription stays in place, so unlike watch() this doesn't clear the pages first.
    m_services.container().invalidate(entry());
}

QCoro::Task<> ReceiptPrintScreen::save()
{
    // Checked again here because the bytes are dereferenced below.
    if (!ready())
        co_return;
    auto exporting = exportFile(QPointer<QWidget>(this), *m_state.value, fileName(),
                                FileTypeGroup{QStringLiteral("PDF"), {QStringLiteral("pdf")}});
    co_await exporting;
}

QCoro::Task<> ReceiptPrintScreen::print()
{
    if (!ready())
        co_return;
    // The screen may be closed while the dialog is open. After the wait it is touched only through
    // this guard, and a failure then has nowhere to be shown.
    QPointer<ReceiptPrintScreen> self(this);
    try {
        auto printing = ReceiptPrinting::print(window(), *m_state.value, fileName(), m_paper);
        co_await printing;
    } catch (...) {
        if (self)
            showFailureSnackBar(self, std::current_exception());
    }
}

void ReceiptPrintScreen::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_save->setToolTip(tSavePdf.text(l10n));
    m_print->setText(tPrint.text(l10n));
    // The labels are part of the segments, so a new language means new segments, and the choice
    // has to be selected again.
    m_papers->setSegments({ChoiceSegment::of(ReceiptPaper::roll80, tRoll.text(l10n), IconSubject::receiptLong),
                           ChoiceSegment::of(ReceiptPaper::a4, tA4.text(l10n), IconSubject::description)});
    m_papers->select(m_paper);
    refreshTheme();
}

void ReceiptPrintScreen::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    m_save->setIcon(themedIcon(IconSubject::download, theme.tokens.inkSoft));
    m_print->setIcon(themedIcon(IconSubject::print, theme.tokens.onPrimary));
}

// ---- openers

namespace {

// The print page of a stored receipt: loading until the receipt is read, then its print screen.
class LocalReceiptPrint final : public ThemedWidget
{
public:
    // Starts with its own title bar above a loading view, so the page can be closed before the
    // receipt is read. Close requests go straight to the page.
    LocalReceiptPrint(AppServices &services, QString uuid, FullScreenPage *page)
        : ThemedWidget(page), m_services(services), m_page(page)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_bar = new PageTitleBar(QString(), this);
        connect(m_bar, &PageTitleBar::closeRequested, page, &FullScreenPage::close);
        m_layout->addWidget(m_bar);
        m_layout->addWidget(new LoadingView(this), 1);
        QPointer<LocalReceiptPrint> self(this);
        m_subscription = services.container().listen(
            services.receiptViews.storedReceiptProvider(uuid),
            std::function<void(const AsyncValue<std::optional<LocalReceipt>> &)>(
                [self](const AsyncValue<std::optional<LocalReceipt>> &state) {
                    if (self)
                        self->follow(state);
                }),
            true);
    }

private:
    // Tells two kinds of absence apart. No outer value means there is no answer yet, and the
    // current view stays; an outer value holding nothing means the receipt was looked up and isn't
    // stored.
    void follow(const AsyncValue<std::optional<LocalReceipt>> &state)
    {
        if (!state.value || m_page.isNull())
            return;
        if (!*state.value) {
            if (!m_empty) {
                m_empty = new EmptyView(IconSubject::searchOff, tNotHere.text(activeL10n()), std::nullopt, nullptr, this);
                // Index 1 is the loading view, below the bar. The swap happens once, guarded by
                // m_empty. If a print screen is already up, this widget is hidden, so that screen
                // stays in view.
                QLayoutItem *item = m_layout->takeAt(1);
                delete item->widget();
                delete item;
                m_layout->addWidget(m_empty, 1);
            }
            return;
        }
        const LocalReceipt &receipt = **state.value;
        // A repeated state with the same content keeps the current screen, along with its chosen
        // paper and loaded pages.
        if (m_json == receipt.json && m_number == receipt.receiptNumber)
            return;
        m_json = receipt.json;
        m_number = receipt.receiptNumber;
        auto *screen = new ReceiptPrintScreen(m_services, m_json, m_number);
        QObject::connect(screen, &ReceiptPrintScreen::closeRequested, m_page.data(), &FullScreenPage::close);
        // The subscription goes with this widget, so the page keeps following the stored receipt
        // through a holder that stays.
        hide();
        // The screen is added beside this widget, not through setContent, which would delete this
        // holder and its subscription. Adding it to the layout makes the page its parent.
        m_page->layout()->addWidget(screen);
        if (m_screen)
            m_screen->deleteLater();
        m_screen = screen;
    }

    AppServices &m_services;
    QPointer<FullScreenPage> m_page;
    QVBoxLayout *m_layout;
    PageTitleBar *m_bar;
    EmptyView *m_empty = nullptr;
    QPointer<ReceiptPrintScreen> m_screen;
    QString m_json, m_number;
    std::optional<Subscription> m_subscription;
};

} // namespace

// Finishes when the page is closed or destroyed, whichever comes first; a null page returns at
// once.
QCoro::Task<> untilClosed(FullScreenPage *page)
{
    QPointer<FullScreenPage> guard(page);
    if (!guard)
        co_return;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> closed = promise->future();
    // The page's connection holds the only promise: its going finishes the future too.
    QObject::connect(page, &FullScreenPage::closed, [promise] { promise->finish(); });
    // Drops the local reference. If it were kept, the promise would outlive the connection, and a
    // page that went without the signal would leave the wait hanging.
    promise.reset();
    co_await closed;
}

QCoro::Task<> showReceiptPrint(QWidget *context, AppServices &services, QString uuid)
{
    // Made empty first, because the content needs the page to connect its close button. The
    // context widget isn't used after the wait begins.
    auto *page = new FullScreenPage(context->window(), nullptr);
    page->setContent(new LocalReceiptPrint(services, std::move(uuid), page));
    co_await untilClosed(page);
}

// For a receipt already at hand as JSON: there is no lookup and no holder, so later changes to a
// stored copy don't reach this screen.
QCoro::Task<> showReceiptJsonPrint(QWidget *context, AppServices &services, QString json, QString title)
{
    auto *page = new FullScreenPage(context->window(), nullptr);
    auto *screen = new ReceiptPrintScreen(services, std::move(json), std::move(title));
    QObject::connect(screen, &ReceiptPrintScreen::closeRequested, page, &FullScreenPage::close);
    page->setContent(screen);
    co_await untilClosed(page);
}

} // namespace ravlo
