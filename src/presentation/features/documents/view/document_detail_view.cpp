/*
 * Lays out one document's pane: a header with title, status badge, buttons and tabs above four
 * pages for summary, lines, validation and JSON. Data arrives through the provider entry for the
 * document's uuid. Each change runs stateChanged(), which keeps the newest details, refreshes the
 * header and rebuilds the pages if the details differ from those last built. Buttons don't alter
 * the shown data themselves: they run an action, a refresh or the PDF preview, and new data comes
 * back through the provider. Theme, language and own-RIN changes force a rebuild, because page
 * texts and colours are fixed when a page is built.
 */
#include "presentation/features/documents/view/document_detail_view.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/issue_sentences.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/documents/document_detail_controller.h"
#include "presentation/features/documents/view/document_actions.h"
#include "presentation/features/documents/view/document_pdfs.h"
#include "presentation/features/documents/view/document_texts.h"
#include "presentation/features/documents/view/pdf_preview.h"
#include "presentation/features/invoices/view/submission_view.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/theme/j8_tokens.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/themed_tab_bar.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &documentDetailViewLog()
{
    return Logger::get(u"Documents");
}

// English text first, Arabic second. The entries that end in a space are prefixes glued directly
// to a date or a name, so dropping that space would run the words together.
constexpr Tx kBackToDocuments{u"Documents", u"المستندات"};
constexpr Tx kPdf{u"PDF", u"ملف PDF"};
constexpr Tx kViewPdf{u"View PDF", u"عرض ملف PDF"};
constexpr Tx kSentTo{u"sent to ", u"مرسل إلى "};
constexpr Tx kReceivedFrom{u"received from ", u"وارد من "};
constexpr Tx kIssuedPrefix{u"issued ", u"صدر "};
constexpr Tx kSummary{u"Summary", u"الملخص"};
constexpr Tx kLines{u"Lines", u"البنود"};
constexpr Tx kValidation{u"Validation", u"التحقق"};
constexpr Tx kOfflineCopy{u"Offline copy from ", u"نسخة محفوظة من "};
// The sentence is split in two so that the date can stand in the middle: first half, date, second
// half. Both halves carry the spaces around the date, in both languages.
constexpr Tx kCancelPending1{u"Cancellation requested — final on ", u"تم طلب الإلغاء — يصبح نهائيًا في "};
constexpr Tx kCancelPending2{u" unless the receiver declines.", u" ما لم يرفضه المُستلِم."};
constexpr Tx kRejectPending1{u"Rejection requested — final on ", u"تم طلب الرفض — يصبح نهائيًا في "};
constexpr Tx kRejectPending2{u" unless the issuer declines.", u" ما لم يرفضه المُصدِر."};
constexpr Tx kEtaUuid{u"ETA UUID", u"معرّف المستند (UUID)"};
constexpr Tx kInternalId{u"Internal ID", u"الرقم الداخلي"};
constexpr Tx kDocumentType{u"Document type", u"نوع المستند"};
constexpr Tx kVersion{u"Version", u"الإصدار"};
constexpr Tx kIssued{u"Issued", u"تاريخ الإصدار"};
constexpr Tx kReceivedAt{u"Received", u"تاريخ الاستلام"};
constexpr Tx kSubmissionId{u"Submission ID", u"معرّف الإرسال"};
constexpr Tx kReason{u"Reason", u"السبب"};
constexpr Tx kIssuer{u"Issuer", u"المُصدِر"};
constexpr Tx kReceiver{u"Receiver", u"المُستلِم"};
constexpr Tx kName{u"Name", u"الاسم"};
constexpr Tx kRin{u"Registration number (RIN)", u"رقم التسجيل الضريبي"};
constexpr Tx kAddress{u"Address", u"العنوان"};
constexpr Tx kBranch{u"Branch", u"الفرع"};
constexpr Tx kTotals{u"Totals", u"الإجماليات"};
constexpr Tx kSalesTotal{u"Sales total", u"إجمالي المبيعات"};
constexpr Tx kDiscounts{u"Discounts", u"الخصومات"};
constexpr Tx kNet{u"Net amount", u"الصافي"};
constexpr Tx kItemsDiscount{u"Items discount", u"خصم الأصناف"};
constexpr Tx kExtraDiscount{u"Extra discount", u"خصم إضافي"};
constexpr Tx kTotal{u"Total", u"الإجمالي"};
constexpr Tx kOriginals{u"Original document IDs", u"معرّفات المستندات الأصلية"};
constexpr Tx kNoContent{u"Document content isn't available", u"محتوى المستند غير متاح"};
constexpr Tx kRetry{u"Retry", u"إعادة المحاولة"};
constexpr Tx kQty{u"Qty", u"الكمية"};
constexpr Tx kUnitPrice{u"Unit price", u"سعر الوحدة"};
constexpr Tx kLineNet{u"Net", u"الصافي"};
constexpr Tx kTaxes{u"Taxes", u"الضرائب"};
constexpr Tx kNoValidation{u"No validation details available", u"لا تتوفر تفاصيل التحقق"};
constexpr Tx kAllPassed{u"All ETA validation steps passed", u"اجتاز المستند جميع خطوات التحقق لدى المصلحة"};
constexpr Tx kStillValidating{u"ETA is still validating this document", u"ما زالت المصلحة تتحقق من هذا المستند"};

// Plain text format matters because titles and names come from document data: QLabel's default
// would guess the format and could render a name holding tags as rich text.
QLabel *plainLabel(const QString &text, QWidget *parent, bool wrap = true)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// Used for quantities, tax rates and exchange rates, which take the decimal's own text; money
// values go through Formats instead.
QString plain(const Decimal &d)
{
    return d.toString();
}

// The address on one line, each part isolated: a street in Arabic beside a city in Latin letters
// keeps its parts in order in both directions.
QString addressLine(const AddressSnapshot &a)
{
    QStringList parts{a.streetLine()};
    // A part that is absent or only blanks is skipped, so no separator stands beside nothing.
    // Trimming serves the test alone: the part is appended as it came.
    for (const std::optional<QString> *part : {&a.regionCity, &a.governate, &a.country}) {
        if (*part && !(*part)->trimmed().isEmpty())
            parts.append(**part);
    }
    return Formats::join(parts, u", "_s);
}

// A type code the program knows gives a translated label. Any other falls back to the type name in
// the summary, and to an empty string without one, which updateHeader() uses to leave the type
// out.
QString documentTypeText(const DocumentSummary &s, const AppLocalizations &l10n)
{
    if (const auto type = s.documentType())
        return label(*type, l10n);
    return s.typeName.value_or(QString());
}

// Items in rows from the leading edge, wrapping when a row is full.
class Flow final : public QWidget
{
public:
    Flow(int gap, int runGap, QWidget *parent = nullptr) : QWidget(parent), m_gap(gap), m_runGap(runGap) {}
    // Fill the flow before it is shown: Qt keeps a child added to a visible parent hidden until
    // show() is called on it, and arrange() skips hidden items.
    void add(QWidget *w)
    {
        w->setParent(this);
        m_items.append(w);
        // The height depends on the items, so the surrounding layout has to ask for the size
        // again.
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return arrange(w, false); }
    // The real width isn't known here, so the height is worked out for a nominal width of 400;
    // heightForWidth() gives the layout the exact one later.
    QSize sizeHint() const override { return {400, arrange(400, false)}; }
    QSize minimumSizeHint() const override { return {100, arrange(std::max(width(), 100), false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    // Walks the items once and returns the height they need; with apply false nothing moves, so
    // measuring and placing can't disagree. With width 400, gap 32 and three items 140 wide, the
    // first sits at 0 and the second at 172. The third would start at 344 and end at 484, so it
    // opens a new row.
    int arrange(int width, bool apply) const
    {
        int x = 0, y = 0, rowHeight = 0;
        for (QWidget *item : m_items) {
            if (item->isHidden())
                continue;
            const QSize size = item->sizeHint();
            // An item gets at least 140, which lines up short entries, but not more than the
            // flow's width: a hint of 90 becomes 140, and in a flow 120 wide it becomes 120.
            const int w = std::min(std::max(size.width(), 140), width);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : size.height();
            // The test for x above 0 keeps the first item of a row where it is. Without it, an
            // item that doesn't fit would leave an empty row behind.
            if (x > 0 && x + w > width) {
                x = 0;
                y += rowHeight + m_runGap;
                rowHeight = 0;
            }
            // Positions are computed from the left and mirrored here for right-to-left layouts: in
            // a flow 400 wide, an item 140 wide at x 0 lands at x 260.
            if (apply)
                item->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(x, y, w, h)));
            x += w + m_gap;
            rowHeight = std::max(rowHeight, h);
        }
        // The run gap is added on wrapping, so none trails after the last row, and a flow with
        // nothing visible has height 0.
        return y + rowHeight;
    }

    int m_gap, m_runGap;
    QList<QWidget *> m_items;
};

// Two cards side by side with equal widths from a width up, else one under the other.
class PartiesRow final : public QWidget
{
public:
    // Equal stretch factors give the two cards equal widths when they stand side by side.
    PartiesRow(QWidget *first, QWidget *second, QWidget *parent) : QWidget(parent)
    {
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(12);
        m_layout->addWidget(first, 1);
        m_layout->addWidget(second, 1);
    }
    bool sideBySide() const { return m_layout->direction() != QBoxLayout::TopToBottom; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Measured on this row's own width, not the pane's, so the page margins are already taken
        // off.
        const bool side = width() >= DocumentDetailView::partiesSideBySideFrom;
        const auto direction = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Changing the direction invalidates the layout, so it is done only when the threshold is
        // crossed and not on each resize step.
        if (m_layout->direction() != direction)
            m_layout->setDirection(direction);
        QWidget::resizeEvent(event);
    }

private:
    QBoxLayout *m_layout;
};

// A scrolled column of the page's parts.
struct Column
{
    // The outer widget, which the page builders return; content is the parent for the parts and
    // layout stacks them.
    GutterScrollArea *scroll;
    QWidget *content;
    QVBoxLayout *layout;
};

// The page builders pass a null parent because the stacked widget takes the finished page over in
// buildPages().
Column scrolledColumn(QWidget *parent)
{
    auto *scroll = new GutterScrollArea(parent);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    setEdgeMargins(layout, 16, 12, 16, 16);
    layout->setSpacing(12);
    scroll->setContent(content);
    return {scroll, content, layout};
}

} // namespace

// The order counts: the controller is read before the buttons and the menu that use it, and the
// first stateChanged() comes last, when all the widgets it touches exist.
DocumentDetailView::DocumentDetailView(AppServices &services, QString uuid, std::function<void()> onClose,
                                       QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_uuid(std::move(uuid)), m_onClose(std::move(onClose))
{
    setObjectName(u"documentDetail"_s);
    Container &c = services.container();
    const auto &entry = services.documentDetails.documentDetailProvider(m_uuid);
    // The controller entry is held by watching its state; the holder is read once it exists.
    m_subscriptions.push_back(c.listen<AsyncValue<DocumentDetails>>(entry, [this](const auto &) { stateChanged(); }));
    m_controller = c.read(entry.holder());
    // The own RIN decides whether a document counts as sent or received, which changes texts and
    // quick actions though the document is the same. Clearing m_built makes stateChanged() rebuild
    // in spite of equal details.
    m_subscriptions.push_back(c.listen<std::optional<QString>>(services.data.ownRinProvider, [this](const auto &rin) {
        m_ownRin = rin;
        m_built.reset();
        stateChanged();
    }));
    m_ownRin = c.read(services.data.ownRinProvider);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget(this);
    header->setObjectName(u"documentHeader"_s);
    auto *headerColumn = new QVBoxLayout(header);
    setEdgeMargins(headerColumn, 8, 8, 8, 0);
    headerColumn->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_close = new QToolButton(header);
    m_close->setObjectName(u"documentClose"_s);
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    row->addWidget(m_close);
    m_title = plainLabel(QString(), header, false);
    m_title->setObjectName(u"documentTitle"_s);
    m_title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_title->setMinimumWidth(40);
    // With an ignored width hint, a long internal ID can't force the pane wider. The label shrinks
    // down to 40 pixels, and the tooltip set in updateHeader() holds the whole title.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    // The badge is replaced on each header update; this slot keeps its place in the row between
    // the title and the buttons.
    m_badgeSlot = new QWidget(header);
    auto *badgeLayout = new QHBoxLayout(m_badgeSlot);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_badgeSlot);
    auto toolButton = [header](const QString &name) {
        auto *b = new QToolButton(header);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setIconSize(QSize(20, 20));
        return b;
    };
    m_refresh = toolButton(u"documentRefresh"_s);
    connect(m_refresh, &QToolButton::clicked, this, [this] { detach(m_controller->refresh(), documentDetailViewLog()); });
    row->addWidget(m_refresh);
    m_print = toolButton(u"documentPrint"_s);
    connect(m_print, &QToolButton::clicked, this, [this] { run(u"print"_s); });
    row->addWidget(m_print);
    // Runs the "share" action, though the button's tooltip speaks of saving the PDF.
    m_save = toolButton(u"documentSave"_s);
    connect(m_save, &QToolButton::clicked, this, [this] { run(u"share"_s); });
    row->addWidget(m_save);
    // Two buttons open the same preview: this one with text for a wide pane and an icon for a
    // narrow one. arrange() shows at most one of them.
    m_pdf = new QPushButton(header);
    m_pdf->setObjectName(u"documentPdf"_s);
    m_pdf->setProperty("variant", u"outlined"_s);
    connect(m_pdf, &QPushButton::clicked, this, [this] { preview(); });
    row->addWidget(m_pdf);
    m_pdfIcon = toolButton(u"documentPdfIcon"_s);
    connect(m_pdfIcon, &QToolButton::clicked, this, [this] { preview(); });
    row->addWidget(m_pdfIcon);
    // Takes the controller, so it can't be created before m_controller is read above.
    m_menu = new DocumentActionsMenu(services, m_controller, header);
    row->addWidget(m_menu);
    headerColumn->addLayout(row);
    m_subtitle = plainLabel(QString(), header, false);
    m_subtitle->setObjectName(u"documentSubtitle"_s);
    // Type, party and date: whole on as many lines as a narrow pane needs.
    m_subtitle->setWordWrap(true);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *subtitleRow = new QHBoxLayout;
    setEdgeMargins(subtitleRow, 48, 0, 8, 0);
    subtitleRow->addWidget(m_subtitle, 1);
    headerColumn->addLayout(subtitleRow);
    m_tabs = new ThemedTabBar(header);
    m_tabs->setObjectName(u"documentTabs"_s);
    m_tabs->setUsesScrollButtons(true);
    // The tabs start without text, and retranslate() names them by index. Their order must match
    // the order in which buildPages() adds the pages, since the two are tied by index alone.
    for (int i = 0; i < 4; ++i)
        m_tabs->addTab(QString());
    headerColumn->addWidget(m_tabs);
    layout->addWidget(header);

    m_pages = new QStackedWidget(this);
    // Follows the tab bar by number. After a rebuild the tab index hasn't changed and no signal
    // comes, so buildPages() sets the page itself.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    m_state = new AsyncValueView(m_pages, [this] { detach(m_controller->refresh(), documentDetailViewLog()); }, nullptr, this);
    layout->addWidget(m_state, 1);

    ScreenCommandSet commands;
    commands.refresh = [this] { detach(m_controller->refresh(), documentDetailViewLog()); };
    // Returns true whether or not a close callback was given.
    commands.escape = [this] {
        if (m_onClose)
            m_onClose();
        return true;
    };
    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), commands, this);
    // No pages are built by these two calls, as m_built is still empty; they set up icons and
    // texts, and stateChanged() then builds the pages once if the details are already there.
    refreshTheme();
    retranslate();
    stateChanged();
}

DocumentDetailView::~DocumentDetailView() = default;

// False until a summary page has been built, because the cast of a null pointer gives null.
bool DocumentDetailView::partiesSideBySide() const
{
    auto *row = dynamic_cast<PartiesRow *>(m_parties);
    return row && row->sideBySide();
}

void DocumentDetailView::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // Registered after the screen's, so refresh and Esc are the pane's while it shows.
    m_commands->setActive(true);
}

void DocumentDetailView::hideEvent(QHideEvent *event)
{
    // Given up as soon as the pane is hidden, so a pane out of sight doesn't keep answering
    // refresh and Esc.
    m_commands->setActive(false);
    ThemedWidget::hideEvent(event);
}

void DocumentDetailView::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    arrange();
}

// Decides which header controls show, from two facts: whether the details are known and whether
// the pane is wide. Before the first details there is only the refresh button, as the other
// actions need a document. Later, print, save and the PDF text button show in a wide pane, and the
// PDF icon in a narrow one.
void DocumentDetailView::arrange()
{
    const bool wide = width() >= wideFrom;
    const bool changed = wide != m_wide;
    m_wide = wide;
    const bool known = m_details.has_value();
    m_refresh->setVisible(!known);
    m_print->setVisible(known && m_wide);
    m_save->setVisible(known && m_wide);
    m_pdf->setVisible(known && m_wide);
    m_pdfIcon->setVisible(known && !m_wide);
    m_menu->setVisible(known);
    // The menu depends on the width too, so it is set again when the pane crosses the limit, or
    // while it offers nothing yet. A plain resize leaves it alone; new data reaches it through
    // updateHeader().
    if (known && (changed || m_menu->actions().isEmpty()))
        m_menu->setDetails(*m_details, m_ownRin, !m_wide);
    // Looks at the whole window, not the pane: a narrow pane in a wide window keeps the cross.
    // Below 600 the button becomes a back arrow, which has to point right in a right-to-left
    // layout, hence arrowForward there.
    const bool compactWindow = window() && window()->width() < 600;
    m_close->setIcon(themedIcon(compactWindow ? (layoutDirection() == Qt::RightToLeft ? IconSubject::arrowForward
                                                                                      : IconSubject::arrowBack)
                                              : IconSubject::close,
                                tokens().ink));
}

// Runs for each provider change and once at the end of construction. It reads the state afresh, so
// callers needn't pass it.
void DocumentDetailView::stateChanged()
{
    const AsyncValue<DocumentDetails> state =
        m_services.container().read(m_services.documentDetails.documentDetailProvider(m_uuid));
    m_state->setState<DocumentDetails>(state, {});
    // A state without a value, such as one while loading or after an error, doesn't clear
    // m_details, so the header and the actions keep working on the last document received.
    if (state.value)
        m_details = state.value;
    updateHeader();
    // Compares the whole details with those the pages were built from. A refresh that brings equal
    // data leaves the pages alone, with their scroll positions and any selected JSON text.
    if (m_details && (!m_built || *m_built != *m_details))
        buildPages();
}

// Fills the header from m_details and can be called at any time; without details the title is the
// word for documents and the subtitle is hidden.
void DocumentDetailView::updateHeader()
{
    const AppLocalizations &l10n = activeL10n();
    const std::optional<DocumentSummary> s =
        m_details ? std::optional<DocumentSummary>(m_details->summary) : std::nullopt;
    const QString title = s && s->internalId && !s->internalId->isEmpty() ? *s->internalId : kBackToDocuments.text(l10n);
    m_title->setText(title);
    m_title->setToolTip(title);
    if (m_badge) {
        // Deletion waits for the event loop, so the old badge is hidden first; otherwise it could
        // show beside the new one until then.
        m_badge->hide();
        m_badge->deleteLater();
        m_badge = nullptr;
    }
    if (s) {
        m_badge = StatusBadge::document(s->status, m_badgeSlot);
        m_badgeSlot->layout()->addWidget(m_badge);
        QStringList parts;
        const QString type = documentTypeText(*s, l10n);
        if (!type.isEmpty())
            parts << type;
        // An unknown own RIN is passed as an empty string. The result may hold no direction at
        // all.
        const auto direction = s->directionFor(m_ownRin.value_or(QString()));
        // Only a received document names its issuer. A sent one, and one whose direction can't be
        // told, names the receiver; a missing or empty name drops the part.
        if (direction == DocumentDirection::received) {
            if (s->issuerName && !s->issuerName->isEmpty())
                parts << kReceivedFrom.text(l10n) + Formats::isolate(*s->issuerName);
        } else if (s->receiverName && !s->receiverName->isEmpty()) {
            // The name is isolated because an Arabic name inside an English line, or the reverse,
            // would otherwise pull neighbouring words and separators out of order.
            parts << kSentTo.text(l10n) + Formats::isolate(*s->receiverName);
        }
        if (s->dateTimeIssued)
            parts << kIssuedPrefix.text(l10n) + Formats::dateTime(s->dateTimeIssued);
        m_subtitle->setText(parts.join(u" · "_s));
        m_menu->setDetails(*m_details, m_ownRin, !m_wide);
    }
    m_subtitle->setVisible(s.has_value());
    m_tabs->setVisible(true);
    // Called last, since button visibility depends on whether details exist, which may just have
    // changed.
    arrange();
}

// Throws all four pages away and builds them again from m_details, which must hold a value: it is
// dereferenced here without a test, and the callers check it.
void DocumentDetailView::buildPages()
{
    m_built = m_details;
    while (m_pages->count() > 0) {
        QWidget *page = m_pages->widget(0);
        m_pages->removeWidget(page);
        // removeWidget() takes a page out of the stack without deleting it. The delete is
        // deferred, so a page whose own button led to this rebuild isn't destroyed in the middle
        // of that click.
        page->deleteLater();
    }
    // Both point into the pages just dropped. jsonPage() sets m_json again only when there is JSON
    // to show, so it would otherwise be left dangling.
    m_json = nullptr;
    m_parties = nullptr;
    m_pages->addWidget(summaryPage(*m_details));
    m_pages->addWidget(linesPage(*m_details));
    m_pages->addWidget(validationPage(*m_details));
    m_pages->addWidget(jsonPage(*m_details));
    // An emptied stack starts again at page 0. With the JSON tab selected, for instance, this
    // brings page 3 back so that the page agrees with the tab.
    m_pages->setCurrentIndex(m_tabs->currentIndex());
}

void DocumentDetailView::run(const QString &action)
{
    if (!m_details)
        return;
    // The details are passed by value, so an update that arrives while the action waits doesn't
    // change the document it works on.
    detach(runDocumentAction(this, m_services, action, m_controller, *m_details), documentDetailViewLog());
}

// Without an internal ID the preview is titled with the uuid, unlike the header, which falls back
// to the word for documents.
void DocumentDetailView::preview()
{
    const QString title =
        m_details && m_details->summary.internalId && !m_details->summary.internalId->isEmpty()
            ? *m_details->summary.internalId
            : m_uuid;
    detach(showPdfPreview(this, m_services, title, m_uuid), documentDetailViewLog());
}

// Builds from top to bottom: banners, identity, the two parties, totals, quick actions and
// references. Figures and names are taken from the document content where it has them and from the
// summary otherwise, so the page is useful without content too.
QWidget *DocumentDetailView::summaryPage(const DocumentDetails &d)
{
    const AppLocalizations &l10n = activeL10n();
    const J8Tokens &t = tokens();
    const DocumentSummary &s = d.summary;
    const auto direction = s.directionFor(m_ownRin.value_or(QString()));
    Column col = scrolledColumn(nullptr);
    col.scroll->setObjectName(u"summaryTab"_s);
    auto banner = [&](const QString &text, const QString &name) {
        auto *b = new InfoBanner(text, IconSubject::warning, BannerTone::warning, nullptr, col.content);
        b->setObjectName(name);
        col.layout->addWidget(b);
    };
    if (d.cachedAt) {
        const DateTime now = m_services.container().read(m_services.root.clockProvider)->nowUtc();
        // Five minutes, counted in microseconds. A copy cached at 10:00:00 gives no banner at
        // 10:05:00 and gives one at 10:05:01.
        if (now.microsSinceEpoch() - d.cachedAt->microsSinceEpoch() > std::int64_t(300) * 1000000)
            banner(kOfflineCopy.text(l10n) + Formats::dateTime(d.cachedAt), u"offlineBanner"_s);
    }
    const bool valid = s.status == DocumentStatus::valid;
    // A cancellation is pending while the document is still valid and the request has no decline
    // date; once it is declined or the status changes, the banner goes. The rejection below
    // follows the same rule, and both banners can show together.
    if (valid && s.cancelRequestDate && !s.declineCancelRequestDate)
        banner(kCancelPending1.text(l10n) + Formats::dateTime(s.cancelRequestDelayedDate) + kCancelPending2.text(l10n),
               u"cancelBanner"_s);
    if (valid && s.rejectRequestDate && !s.declineRejectRequestDate)
        banner(kRejectPending1.text(l10n) + Formats::dateTime(s.rejectRequestDelayedDate) + kRejectPending2.text(l10n),
               u"rejectBanner"_s);

    auto *identity = new Flow(32, 16);
    identity->setObjectName(u"identity"_s);
    identity->add(new KeyValue(kEtaUuid.text(l10n), s.uuid, true));
    identity->add(new KeyValue(kInternalId.text(l10n), s.internalId));
    // Left out when the direction can't be told, rather than shown as a guess.
    if (direction)
        identity->add(new KeyValue(document_texts::kDirection.text(l10n),
                                   (*direction == DocumentDirection::sent ? document_texts::kSent : document_texts::kReceived).text(l10n)));
    identity->add(new KeyValue(kDocumentType.text(l10n), documentTypeText(s, l10n)));
    identity->add(new KeyValue(kVersion.text(l10n), s.typeVersionName));
    identity->add(new KeyValue(kIssued.text(l10n), Formats::dateTime(s.dateTimeIssued)));
    identity->add(new KeyValue(kReceivedAt.text(l10n), Formats::dateTime(s.dateTimeReceived)));
    if (s.submissionUUID && !s.submissionUUID->isEmpty())
        identity->add(new KeyValue(kSubmissionId.text(l10n), s.submissionUUID, true));
    if (s.documentStatusReason && !s.documentStatusReason->isEmpty())
        identity->add(new KeyValue(kReason.text(l10n), s.documentStatusReason));
    col.layout->addWidget(new SectionCard(std::nullopt, std::nullopt, nullptr, identity, 16, std::nullopt, col.content));

    // Name and number are chosen separately: a party in the content with a name but an empty id
    // shows its own name beside the summary's id. Address, branch and party type have no
    // counterpart in the summary and appear only with content.
    auto partyCard = [&](const Tx &title, const std::optional<PartySnapshot> &party, const std::optional<QString> &id,
                         const std::optional<QString> &name) {
        auto *inner = new QWidget;
        auto *rows = new QVBoxLayout(inner);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(10);
        const std::optional<QString> shownName = party && party->name && !party->name->isEmpty() ? party->name : name;
        const std::optional<QString> shownId = party && party->id && !party->id->isEmpty() ? party->id : id;
        rows->addWidget(new KeyValue(kName.text(l10n), shownName, false, true));
        rows->addWidget(new KeyValue(kRin.text(l10n), shownId, true));
        if (party && party->address) {
            rows->addWidget(new KeyValue(kAddress.text(l10n), addressLine(*party->address)));
            if (party->address->branchId && !party->address->branchId->isEmpty())
                rows->addWidget(new KeyValue(kBranch.text(l10n), party->address->branchId));
        }
        // Side by side, both cards get the height of the taller one; the stretch keeps the rows of
        // the shorter one at the top.
        rows->addStretch(1);
        std::optional<QString> subtitle;
        if (party && party->type)
            subtitle = label(*party->type, l10n);
        return new SectionCard(title.text(l10n), subtitle, nullptr, inner, 16, std::nullopt);
    };
    const std::optional<PartySnapshot> issuer = d.content ? std::optional(d.content->issuer) : std::nullopt;
    const std::optional<PartySnapshot> receiver = d.content ? std::optional(d.content->receiver) : std::nullopt;
    QWidget *issuerCard = partyCard(kIssuer, issuer, s.issuerId, s.issuerName);
    issuerCard->setObjectName(u"issuerCard"_s);
    QWidget *receiverCard = partyCard(kReceiver, receiver, s.receiverId, s.receiverName);
    receiverCard->setObjectName(u"receiverCard"_s);
    m_parties = new PartiesRow(issuerCard, receiverCard, col.content);
    col.layout->addWidget(m_parties);

    auto *totals = new QWidget;
    totals->setObjectName(u"totals"_s);
    auto *totalRows = new QVBoxLayout(totals);
    totalRows->setContentsMargins(0, 0, 0, 0);
    totalRows->setSpacing(6);
    // Points into the caller's details, so it is for use during this call; nothing connected to a
    // button below may capture it.
    const DocumentContent *content = d.content ? &*d.content : nullptr;
    // Tests for presence, not for size: a zero in the content is a value and wins over the
    // summary's figure.
    auto pick = [](const std::optional<Decimal> &a, const std::optional<Decimal> &b) { return a ? a : b; };
    totalRows->addWidget(new AmountRow(kSalesTotal.text(l10n),
                                       Formats::amount(pick(content ? content->totalSalesAmount : std::nullopt, s.totalSales))));
    totalRows->addWidget(new AmountRow(
        kDiscounts.text(l10n), Formats::amount(pick(content ? content->totalDiscountAmount : std::nullopt, s.totalDiscount))));
    totalRows->addWidget(
        new AmountRow(kNet.text(l10n), Formats::amount(pick(content ? content->netAmount : std::nullopt, s.netAmount))));
    if (content) {
        // The taxes and the two discounts below exist only in the content, so without it the card
        // goes straight from net to total. The tax code itself serves as the row's label.
        for (const auto &[code, amount] : content->taxTotals.entries())
            totalRows->addWidget(new AmountRow(code, Formats::amount(amount)));
        if (content->totalItemsDiscountAmount)
            totalRows->addWidget(new AmountRow(kItemsDiscount.text(l10n), Formats::amount(content->totalItemsDiscountAmount)));
        if (content->extraDiscountAmount)
            totalRows->addWidget(new AmountRow(kExtraDiscount.text(l10n), Formats::amount(content->extraDiscountAmount)));
    }
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    totalRows->addWidget(divider);
    totalRows->addWidget(new AmountRow(kTotal.text(l10n),
                                       Formats::money(pick(content ? content->totalAmount : std::nullopt, s.total)), true));
    col.layout->addWidget(new SectionCard(kTotals.text(l10n), std::nullopt, nullptr, totals, 16, std::nullopt, col.content));

    // Also true when the direction is unknown, because an empty optional differs from any value.
    // Credit and cancel are therefore withheld only from documents known to be received.
    const bool notReceived = direction != DocumentDirection::received;
    const auto type = s.documentType();
    // Has no parent until it is added to the column, so it must be deleted by hand when no button
    // was put in.
    auto *quick = new Flow(8, 8);
    quick->setObjectName(u"quickActions"_s);
    int quickCount = 0;
    // Works by reference to locals while the page is being built. The click handler copies the
    // action name, since it runs long after this function has returned.
    auto quickButton = [&](const Tx &text, const QString &action, IconSubject icon, const QColor &ink) {
        auto *b = new QPushButton(themedIcon(icon, ink), text.text(l10n));
        b->setObjectName(u"quick_"_s + action);
        b->setProperty("variant", u"outlined"_s);
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, ink);
        b->setPalette(p);
        connect(b, &QPushButton::clicked, this, [this, action] { run(action); });
        quick->add(b);
        ++quickCount;
    };
    // Offered for valid invoices and export invoices that weren't received. The link below needs
    // just a public address, whatever the status or direction.
    if (notReceived && valid && (type == DocumentTypeCode::invoice || type == DocumentTypeCode::exportInvoice))
        quickButton(document_texts::kIssueCreditNote, u"credit"_s, IconSubject::undo, t.ink);
    if (s.publicUrl && !s.publicUrl->isEmpty())
        quickButton(document_texts::kCopyPublicLink, u"link"_s, IconSubject::link, t.ink);
    // Looks at the request date alone, so the button stays away after a cancellation was asked
    // for, even if that request was declined.
    if (notReceived && valid && !s.cancelRequestDate)
        quickButton(document_texts::kCancelDocument, u"cancel"_s, IconSubject::block, t.dangerInk);
    if (quickCount > 0)
        col.layout->addWidget(quick);
    else
        delete quick;

    if (content && !content->references.isEmpty()) {
        auto *refs = new QWidget;
        auto *refRows = new QVBoxLayout(refs);
        refRows->setContentsMargins(0, 0, 0, 0);
        for (const QString &ref : content->references) {
            auto *b = new QPushButton(ref);
            b->setObjectName(u"reference"_s);
            b->setProperty("variant", u"text"_s);
            b->setFont(AppTheme::mono(13));
            // Copies the id, as the button outlives the loop and the details it came from. The
            // click goes through the router, which opens the original document on its own route.
            connect(b, &QPushButton::clicked, this, [this, ref] {
                m_services.container().read(m_services.shell.routerProvider)->go(AppRoutes::document(ref));
            });
            refRows->addWidget(b, 0, Qt::AlignLeading);
        }
        auto *card = new SectionCard(kOriginals.text(l10n), std::nullopt, nullptr, refs, 16, std::nullopt, col.content);
        card->setObjectName(u"references"_s);
        col.layout->addWidget(card);
    }
    col.layout->addStretch(1);
    return col.scroll;
}

// One card for each line of the content. Missing content and content without lines look the same:
// an empty view whose button asks the controller for a refresh.
QWidget *DocumentDetailView::linesPage(const DocumentDetails &d)
{
    const AppLocalizations &l10n = activeL10n();
    if (!d.content || d.content->lines.isEmpty()) {
        auto *retry = new QPushButton(kRetry.text(l10n));
        retry->setObjectName(u"linesRetry"_s);
        retry->setProperty("variant", u"outlined"_s);
        connect(retry, &QPushButton::clicked, this, [this] { detach(m_controller->refresh(), documentDetailViewLog()); });
        auto *empty = new EmptyView(IconSubject::article, kNoContent.text(l10n), std::nullopt, retry);
        empty->setObjectName(u"linesEmpty"_s);
        return empty;
    }
    Column col = scrolledColumn(nullptr);
    col.scroll->setObjectName(u"linesTab"_s);
    int n = 0;
    for (const LineSnapshot &line : d.content->lines) {
        ++n;
        auto *flow = new Flow(32, 12);
        flow->add(new KeyValue(kQty.text(l10n), plain(line.quantity)));
        QString price;
        // A line in EGP shows its amount alone. Any other currency shows the amount sold, the
        // currency and the rate, so a price in USD at 48.5 reads as the amount followed by USD ×
        // 48.5; without a rate, the placeholder from Formats takes its place.
        if (line.currencySold == u"EGP"_s)
            price = Formats::amount(line.amountEGP);
        else
            price = Formats::amount(line.amountSold) + u" "_s + line.currencySold + u" × "_s +
                    (line.currencyExchangeRate ? plain(*line.currencyExchangeRate) : Formats::none());
        // Digits, a Latin currency code and the × sign would be reordered inside Arabic text, so
        // the expression is kept left to right as a whole.
        flow->add(new KeyValue(kUnitPrice.text(l10n), Formats::isArabic() ? Formats::ltr(price) : price));
        flow->add(new KeyValue(kLineNet.text(l10n), Formats::amount(line.netTotal)));
        QStringList taxes;
        for (const TaxItemSnapshot &tax : line.taxes) {
            // Type, subtype, rate and amount in one line: T1, V009 and 14 give "T1/V009 14% = "
            // and the amount. Each tax is wrapped for Arabic by itself before the lines are
            // joined.
            const QString text = tax.taxType + u"/"_s + tax.subType + u" "_s + plain(tax.rate) + u"% = "_s +
                                 Formats::amount(tax.amount);
            taxes << (Formats::isArabic() ? Formats::ltr(text) : text);
        }
        flow->add(new KeyValue(kTaxes.text(l10n), taxes.isEmpty() ? Formats::none() : taxes.join(u"\n"_s)));
        flow->add(new KeyValue(kTotal.text(l10n), Formats::amount(line.total), false, true));
        const QString title = QString::number(n) + u". "_s + line.description;
        const QString subtitle = line.itemType + u" "_s + line.itemCode + u" · "_s + line.unitType;
        auto *card = new SectionCard(title, subtitle, nullptr, flow, 16, std::nullopt, col.content);
        card->setObjectName(u"lineCard"_s);
        col.layout->addWidget(card);
    }
    col.layout->addStretch(1);
    return col.scroll;
}

// The overall result comes first, then a card for each step. A banner appears for valid and
// in-progress results; for other results the steps alone tell what happened.
QWidget *DocumentDetailView::validationPage(const DocumentDetails &d)
{
    const AppLocalizations &l10n = activeL10n();
    const J8Tokens &t = tokens();
    if (!d.validation) {
        auto *empty = new EmptyView(IconSubject::checklist, kNoValidation.text(l10n));
        empty->setObjectName(u"validationEmpty"_s);
        return empty;
    }
    Column col = scrolledColumn(nullptr);
    col.scroll->setObjectName(u"validationTab"_s);
    if (d.validation->status == ValidationStatus::valid) {
        auto *b = new InfoBanner(kAllPassed.text(l10n), IconSubject::checkCircleOutline, BannerTone::success, nullptr,
                                 col.content);
        b->setObjectName(u"validationPassed"_s);
        col.layout->addWidget(b);
    } else if (d.validation->status == ValidationStatus::inProgress) {
        auto *b = new InfoBanner(kStillValidating.text(l10n), IconSubject::clock, BannerTone::info, nullptr, col.content);
        b->setObjectName(u"validationRunning"_s);
        col.layout->addWidget(b);
    }
    for (const ValidationStepResult &step : d.validation->steps) {
        auto *inner = new QWidget;
        inner->setObjectName(u"validationStep"_s);
        auto *rows = new QVBoxLayout(inner);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        auto *head = new QHBoxLayout;
        head->setSpacing(10);
        // Stands for an unknown status. A step in progress changes just the icon and keeps the
        // muted colour.
        IconSubject icon = IconSubject::helpOutline;
        QColor color = t.inkMuted;
        switch (step.status) {
        case ValidationStatus::inProgress: icon = IconSubject::clock; break;
        case ValidationStatus::valid:
            icon = IconSubject::check;
            color = t.successInk;
            break;
        case ValidationStatus::invalid:
            icon = IconSubject::cancelCircle;
            color = t.dangerInk;
            break;
        case ValidationStatus::unknown: break;
        }
        auto *iconLabel = new QLabel(inner);
        // The colour is fixed in the pixmap here, which is one reason why refreshTheme() has to
        // rebuild the pages.
        iconLabel->setPixmap(themedIcon(icon, color).pixmap(20));
        head->addWidget(iconLabel, 0, Qt::AlignTop);
        auto *name = plainLabel(validationStepName(l10n, step.name), inner);
        styleLabel(name, bodyFont(this, 14, 500), t.ink);
        head->addWidget(name, 1);
        rows->addLayout(head);
        // Depends on the error being there, not on the step's status.
        if (step.error)
            rows->addWidget(new EtaErrorList(*step.error, inner));
        col.layout->addWidget(new SectionCard(std::nullopt, std::nullopt, nullptr, inner, 14, std::nullopt, col.content));
    }
    col.layout->addStretch(1);
    return col.scroll;
}

// Shows the formatted JSON for reading, selecting and copying. Without it an empty view is
// returned and m_json stays null, as buildPages() left it.
QWidget *DocumentDetailView::jsonPage(const DocumentDetails &d)
{
    const AppLocalizations &l10n = activeL10n();
    if (!d.content || d.content->prettyJson.isEmpty()) {
        auto *empty = new EmptyView(IconSubject::code, kNoContent.text(l10n));
        empty->setObjectName(u"jsonEmpty"_s);
        return empty;
    }
    auto *page = new QWidget;
    page->setObjectName(u"jsonTab"_s);
    auto *grid = new QGridLayout(page);
    setEdgeMargins(grid, 16, 12, 16, 16);
    m_json = new QPlainTextEdit(page);
    m_json->setObjectName(u"jsonText"_s);
    m_json->setReadOnly(true);
    m_json->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_json->setLayoutDirection(Qt::LeftToRight);
    m_json->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = AppTheme::mono(12.5);
    mono.setWeight(QFont::Normal);
    m_json->setFont(mono);
    // The widget's own direction doesn't settle the direction of each paragraph: a line whose
    // first letters are Arabic would still run from the right. Fixing it in the document's text
    // option keeps the JSON indentation on the left.
    QTextOption option = m_json->document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    m_json->document()->setDefaultTextOption(option);
    // Has to come before the block format below, which is merged into the blocks that exist at
    // that moment.
    m_json->setPlainText(d.content->prettyJson);
    // Line height 1.4.
    QTextBlockFormat block;
    block.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(m_json->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(block);
    grid->addWidget(m_json, 0, 0);
    auto *copy = new CopyButton(d.content->prettyJson, page);
    copy->setObjectName(u"jsonCopy"_s);
    // Shares the grid cell with the text, so it floats over the top trailing corner. It was
    // created after the text widget, which puts it above its sibling.
    grid->addWidget(copy, 0, 0, Qt::AlignTop | Qt::AlignTrailing);
    return page;
}

void DocumentDetailView::refreshTheme()
{
    const J8Tokens &t = tokens();
    QFont mono = AppTheme::mono(16);
    styleLabel(m_title, mono, t.ink);
    styleLabel(m_subtitle, bodyFont(this, 13), t.inkMuted);
    m_refresh->setIcon(themedIcon(IconSubject::refresh, t.ink));
    m_print->setIcon(themedIcon(IconSubject::print, t.ink));
    m_save->setIcon(themedIcon(IconSubject::download, t.ink));
    m_pdfIcon->setIcon(themedIcon(IconSubject::pictureAsPdf, t.ink));
    m_pdf->setIcon(themedIcon(IconSubject::pictureAsPdf, t.accentInk));
    // Draws the close button's icon again, since its ink colour is chosen there and not here.
    arrange();
    // Icons, palettes and fonts in the pages were taken from the old theme, so built pages are
    // made again. During construction m_built is empty and this is skipped.
    if (m_built) {
        m_built.reset();
        if (m_details)
            buildPages();
    }
}

void DocumentDetailView::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_close->setToolTip(document_texts::kClose.text(l10n) + u" (Esc)"_s);
    m_close->setAccessibleName(document_texts::kClose.text(l10n));
    m_refresh->setToolTip(document_texts::kRefresh.text(l10n) + u" (F5)"_s);
    m_print->setToolTip(document_texts::kPrint.text(l10n));
    m_save->setToolTip(document_texts::kSavePdf.text(l10n));
    m_pdf->setText(kPdf.text(l10n));
    m_pdf->setToolTip(kViewPdf.text(l10n));
    m_pdfIcon->setToolTip(kViewPdf.text(l10n));
    // The indexes follow the order of the pages in buildPages(): summary, lines, validation, JSON.
    m_tabs->setTabText(0, kSummary.text(l10n));
    m_tabs->setTabText(1, kLines.text(l10n));
    m_tabs->setTabText(2, kValidation.text(l10n));
    m_tabs->setTabText(3, u"JSON"_s);
    // The title, the subtitle and its prefixes are put together from translated parts, so they are
    // composed again. This also runs arrange(), which turns the back arrow if the layout direction
    // has changed.
    updateHeader();
    // Page texts were fixed in the old language when built, and no widget in them is retranslated
    // from here, so the pages are replaced as a whole.
    if (m_built) {
        m_built.reset();
        if (m_details)
            buildPages();
    }
}

} // namespace ravlo
