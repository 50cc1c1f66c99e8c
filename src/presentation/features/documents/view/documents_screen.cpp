/*
 * Builds and runs the documents browser: a search field, three alternative headers, filters, and a
 * list beside a detail pane or, on narrow widths, under a full detail page. Queries go to the
 * controller and opened documents to the router; the change of provider state or the new route
 * then leads to rebuild(), which reads the state again and brings rows, headers, filters, detail
 * and commands in line with it. The selection is kept in the screen alone. retranslate() ends in
 * rebuild(), so neither may run before the constructor has made the widgets.
 */
#include "presentation/features/documents/view/documents_screen.h"

#include "core/logging/logger.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/features/documents/document_rows_rules.h"
#include "presentation/features/documents/view/bulk_document_actions.h"
#include "presentation/features/documents/view/document_detail_view.h"
#include "presentation/features/documents/view/document_filters.h"
#include "presentation/features/documents/view/document_pdfs.h"
#include "presentation/features/documents/view/document_texts.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/master_detail.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/state_views.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kDocuments{u"Documents", u"المستندات"};
constexpr Tx kSubtitle{u"On ETA · sent and received", u"على منظومة المصلحة · الصادرة والواردة"};
constexpr Tx kSearchHint{u"Internal ID, ETA UUID or RIN", u"الرقم الداخلي أو معرّف UUID أو رقم التسجيل"};
constexpr Tx kClear{u"Clear", u"مسح"};
constexpr Tx kSelect{u"Select", u"تحديد"};
constexpr Tx kExportCsv{u"Export CSV", u"تصدير CSV"};
constexpr Tx kExportTip{u"Export this list (CSV)", u"تصدير هذه القائمة (CSV)"};
constexpr Tx kClearSelection{u"Clear selection", u"إلغاء التحديد"};
constexpr Tx kSelectAll{u"Select all", u"تحديد الكل"};
constexpr Tx kDownloadPdfs{u"Download PDFs", u"تنزيل ملفات PDF"};
constexpr Tx kCopyLinks{u"Copy public links", u"نسخ الروابط العامة"};
constexpr Tx kPickDocument{u"Select a document to see its details", u"اختر مستندًا لعرض تفاصيله"};

Logger &documentsScreenLog()
{
    return Logger::get(u"Documents"_s);
}

QToolButton *iconButton(QWidget *parent, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIconSize(QSize(20, 20));
    return b;
}

QPushButton *outlined(QWidget *parent, const QString &name)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setProperty("variant", u"outlined"_s);
    // Qt makes push buttons inside a dialog auto-default, so Enter could press them. This rules
    // that out whatever the parent is.
    b->setAutoDefault(false);
    return b;
}

// Compares the name with valueName() of each listed status, so a route argument has to use that
// exact spelling. A missing or unmatched name gives nullopt, which applyRouteFilters() takes as no
// status preset. A status left out of the list can't be preset by a route.
std::optional<DocumentStatus> statusNamed(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    for (DocumentStatus s : {DocumentStatus::submitted, DocumentStatus::valid, DocumentStatus::invalid, DocumentStatus::rejected,
                             DocumentStatus::cancelled, DocumentStatus::unknown}) {
        if (valueName(s) == *name)
            return s;
    }
    return std::nullopt;
}

} // namespace

// The title is passed as a function of the localisation, so it can be asked for again in another
// language. The factory makes a new screen on each call and gives it no parent.
void registerDocumentsScreens(ScreenRegistry &registry)
{
    registry.add(
        Screen::documents, [](const AppLocalizations &l10n) { return kDocuments.text(l10n); },
        [](AppServices &services, const Page &page) -> ScreenPage * { return new DocumentsScreen(services, page); });
}

// ---- search field

DocumentSearchField::DocumentSearchField(std::function<void(QString)> changed, QWidget *parent)
    : ThemedWidget(parent), m_changed(std::move(changed))
{
    setObjectName(u"documentSearch"_s);
    // A plain QWidget subclass paints the background and border from its style sheet only with
    // this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 12, 0, 8, 0);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(u"documentSearchEdit"_s);
    m_edit->setFrame(false);
    m_edit->setClearButtonEnabled(false);
    // textChanged, unlike textEdited, also fires for changes made in code, so setText() from a
    // route preset and clear() from the button both reach m_changed. sync() uses m_clear and
    // m_hint, which are created further down, so the text must not change before they exist.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        sync();
        m_changed(text);
    });
    row->addWidget(m_edit, 1);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(u"documentSearchClear"_s);
    m_clear->setAutoRaise(true);
    m_clear->setIconSize(QSize(18, 18));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_edit->clear(); });
    row->addWidget(m_clear);
    m_hint = new KeyHint(u"Ctrl F"_s, false, this);
    row->addWidget(m_hint);
    // These calls touch the icon, the edit, the clear button and the hint, so they have to come
    // after all four are made.
    retranslate();
    refreshTheme();
    sync();
}

// The hint counts only in the wide form: setWide(false, true) still leaves m_hintAllowed false.
// Both fields are set before the calls below, because refreshTheme() picks the corner radius and
// font size by m_wide and sync() shows the hint by m_hintAllowed.
void DocumentSearchField::setWide(bool wide, bool hint)
{
    m_wide = wide;
    m_hintAllowed = wide && hint;
    setFixedHeight(wide ? 40 : 46);
    refreshTheme();
    sync();
    updateGeometry();
}

// Adds up the parts of the row in the wide form; the narrow form keeps the layout's own hint. With
// an 18 px icon and a placeholder 220 px long this gives 12 + 8 + 18 + 10 + 220 + 8 = 276 px, and
// an allowed hint of 40 px adds 10 + 40, so 326 px. The hint's room is counted even while typed
// text hides it, so the box doesn't change width during typing.
QSize DocumentSearchField::sizeHint() const
{
    QSize size = ThemedWidget::sizeHint();
    if (!m_wide)
        return size;
    const auto *row = static_cast<QHBoxLayout *>(layout());
    const QMargins m = row->contentsMargins();
    // The line edit's own inset around its text: 2 px a side and the font's bearing.
    int width = m.left() + m.right() + m_icon->sizeHint().width() + row->spacing() +
                m_edit->fontMetrics().horizontalAdvance(m_edit->placeholderText()) + 8;
    if (m_hintAllowed)
        width += row->spacing() + m_hint->sizeHint().width();
    size.setWidth(std::max(size.width(), width));
    return size;
}

// The clear button needs text and the hint needs an empty field, so the two never show together.
// In the narrow form an empty field shows neither.
void DocumentSearchField::sync()
{
    const bool empty = m_edit->text().isEmpty();
    m_clear->setVisible(!empty);
    m_hint->setVisible(empty && m_hintAllowed);
}

void DocumentSearchField::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_edit->setPlaceholderText(kSearchHint.text(l10n));
    m_edit->setAccessibleName(kSearchHint.text(l10n));
    // sizeHint() measures the placeholder, so a new language changes the wanted width and the
    // layout has to ask again.
    updateGeometry();
    m_clear->setToolTip(kClear.text(l10n));
    m_clear->setAccessibleName(kClear.text(l10n));
}

void DocumentSearchField::refreshTheme()
{
    const J8Tokens &t = tokens();
    // The outer rule is tied to the object name, so the border lands on the box and not on its
    // children. The edit is transparent and borderless to let the box show through as one field.
    setStyleSheet(u"#documentSearch { background: %1; border: 1px solid %2; border-radius: %3px; }"
                  u"#documentSearch QLineEdit { background: transparent; border: none; color: %4; }"_s.arg(
                      t.surfaceSunken.name(), t.line.name(), QString::number(m_wide ? 10 : 12), t.ink.name()));
    m_icon->setPixmap(themedIcon(IconSubject::search, t.inkMuted).pixmap(18, 18));
    m_edit->setFont(bodyFont(this, m_wide ? 13.5 : 15));
    updateGeometry();
    m_clear->setIcon(themedIcon(IconSubject::close, t.inkMuted));
}

// ---- screen

DocumentsScreen::DocumentsScreen(AppServices &services, const Page &page, QWidget *parent)
    : ScreenPage(parent), m_services(services), m_page(page)
{
    setObjectName(u"documentsScreen"_s);
    // An explicit minimum replaces the one Qt derives from the layout, so the children's minimum
    // sizes don't stop a surrounding layout from making the screen narrower.
    setMinimumSize(1, 1);
    Container &c = services.container();
    m_router = c.read(services.shell.routerProvider);
    m_controller = c.read(services.documents.documentsProvider.holder());
    m_doc = page.argument(u"doc"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new QStackedWidget(this);
    layout->addWidget(m_root);
    m_normal = new QWidget(m_root);
    m_root->addWidget(m_normal);
    auto *column = new QVBoxLayout(m_normal);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Made without a parent, since its place depends on the width. The first rebuild() puts it
    // into the wide header or above the pills and shows it.
    m_search = new DocumentSearchField([this](const QString &text) { m_controller->setSearch(text); });

    // Wide header.
    m_wideHeader = new QWidget(m_normal);
    m_wideHeader->setObjectName(u"documentsWideHeader"_s);
    m_wideHeader->setAttribute(Qt::WA_StyledBackground, true);
    m_wideHeader->setFixedHeight(64);
    auto *wide = new QHBoxLayout(m_wideHeader);
    setEdgeMargins(wide, 24, 0, 16, 0);
    wide->setSpacing(0);
    m_title = new QLabel(m_wideHeader);
    m_title->setObjectName(u"documentsTitle"_s);
    wide->addWidget(m_title);
    wide->addSpacing(12);
    m_subtitle = new QLabel(m_wideHeader);
    m_subtitle->setObjectName(u"documentsSubtitle"_s);
    m_subtitle->setMinimumWidth(0);
    // With the horizontal size hint ignored and a minimum width of 0, the label can shrink and be
    // cut off instead of widening the header by the length of its text.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    wide->addWidget(m_subtitle, 1);
    m_searchSlot = new QWidget(m_wideHeader);
    auto *slot = new QHBoxLayout(m_searchSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    // The search box takes the width its hint needs whole (at least 360 px), the subtitle the rest.
    slot->addStretch(0);
    wide->addWidget(m_searchSlot);
    wide->addSpacing(12);
    // Select and export each exist as a text button and as an icon. rebuild() shows the text form
    // from a window width of 1200 px and the icon form below that.
    m_select = outlined(m_wideHeader, u"selectDocuments"_s);
    m_selectIcon = iconButton(m_wideHeader, u"selectDocumentsIcon"_s);
    m_export = outlined(m_wideHeader, u"exportDocuments"_s);
    m_exportIcon = iconButton(m_wideHeader, u"exportDocumentsIcon"_s);
    m_refresh = iconButton(m_wideHeader, u"refreshDocuments"_s);
    m_refresh->setAutoRaise(false);
    m_refresh->setFixedSize(40, 40);
    wide->addWidget(m_select);
    wide->addWidget(m_selectIcon);
    wide->addSpacing(8);
    wide->addWidget(m_export);
    wide->addWidget(m_exportIcon);
    wide->addSpacing(8);
    wide->addWidget(m_refresh);
    column->addWidget(m_wideHeader);

    // Narrow header.
    m_narrowHeader = new QWidget(m_normal);
    m_narrowHeader->setObjectName(u"documentsNarrowHeader"_s);
    m_narrowHeader->setFixedHeight(60);
    auto *narrow = new QHBoxLayout(m_narrowHeader);
    setEdgeMargins(narrow, 16, 0, 8, 0);
    m_narrowTitle = new QLabel(m_narrowHeader);
    narrow->addWidget(m_narrowTitle, 1);
    m_narrowSelect = iconButton(m_narrowHeader, u"narrowSelect"_s);
    m_narrowExport = iconButton(m_narrowHeader, u"narrowExport"_s);
    m_narrowRefresh = iconButton(m_narrowHeader, u"narrowRefresh"_s);
    narrow->addWidget(m_narrowSelect);
    narrow->addWidget(m_narrowExport);
    narrow->addWidget(m_narrowRefresh);
    column->addWidget(m_narrowHeader);

    // Selection header.
    m_selectionHeader = new QWidget(m_normal);
    m_selectionHeader->setObjectName(u"documentsSelectionHeader"_s);
    m_selectionHeader->setAttribute(Qt::WA_StyledBackground, true);
    m_selectionHeader->setFixedHeight(64);
    auto *sel = new QHBoxLayout(m_selectionHeader);
    setEdgeMargins(sel, 12, 0, 12, 0);
    sel->setSpacing(4);
    m_endSelection = iconButton(m_selectionHeader, u"endSelection"_s);
    sel->addWidget(m_endSelection);
    m_count = new QLabel(m_selectionHeader);
    m_count->setObjectName(u"selectionCount"_s);
    sel->addWidget(m_count, 1);
    m_selectAll = iconButton(m_selectionHeader, u"selectAllDocuments"_s);
    m_print = iconButton(m_selectionHeader, u"printSelected"_s);
    m_download = iconButton(m_selectionHeader, u"downloadSelected"_s);
    m_more = iconButton(m_selectionHeader, u"selectionMore"_s);
    m_more->setPopupMode(QToolButton::InstantPopup);
    // Stays empty here. retranslate() fills it, because the entries carry translated texts and
    // themed icons.
    m_moreMenu = new QMenu(m_more);
    m_moreMenu->setObjectName(u"selectionMenu"_s);
    m_more->setMenu(m_moreMenu);
    for (QToolButton *b : {m_selectAll, m_print, m_download})
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sel->addWidget(m_selectAll);
    sel->addWidget(m_print);
    sel->addWidget(m_download);
    sel->addWidget(m_more);
    column->addWidget(m_selectionHeader);

    // Filters.
    const auto applyQuery = [this](DocumentQuery q) { apply(std::move(q)); };
    const auto editor = [this] { detach(openFilters(), documentsScreenLog()); };
    // The bar and the pills get the same two callbacks, so a query changed in either one takes the
    // same path through apply(), and both open the same filter sheet.
    m_filterBar = new DocumentFilterBar(applyQuery, editor, m_normal);
    column->addWidget(m_filterBar);
    // Holds the pills from the start. In the compact form rebuild() inserts a holder with the
    // search box at index 0, above them.
    m_narrowSearch = new QWidget(m_normal);
    auto *narrowSearch = new QVBoxLayout(m_narrowSearch);
    narrowSearch->setContentsMargins(0, 0, 0, 0);
    narrowSearch->setSpacing(0);
    m_pills = new DocumentFilterPills(applyQuery, editor, m_narrowSearch);
    narrowSearch->addWidget(m_pills);
    column->addWidget(m_narrowSearch);

    // Rows beside the open document.
    DocumentRows::Actions actions;
    actions.open = [this](QString uuid) { select(uuid); };
    actions.toggle = [this](QString uuid) { toggle(uuid); };
    // Row actions wrap their own document in a list of one, whatever is selected. The selection
    // header's buttons pass selectedRows() to the same functions.
    actions.print = [this](DocumentSummary d) { detach(printDocuments(this, m_services, {d}), documentsScreenLog()); };
    actions.savePdf = [this](DocumentSummary d) { detach(keepDocumentPdfs(this, m_services, {d}), documentsScreenLog()); };
    actions.refresh = [this] { detach(m_controller->refresh(), documentsScreenLog()); };
    actions.loadMore = [this] { detach(m_controller->loadMore(), documentsScreenLog()); };
    // The cleared query is derived from the current one, so without a loaded state there is
    // nothing to start from and the action does nothing.
    actions.clearFilters = [this] {
        if (const auto v = value())
            apply(v->query.cleared());
    };
    m_rows = new DocumentRows(std::move(actions));
    m_placeholder = new EmptyView(IconSubject::description, kPickDocument.text(activeL10n()));
    m_masterDetail = new MasterDetail(
        m_rows, m_placeholder,
        MasterDetail::Options{.storageKey = u"documents"_s, .listWidth = 640, .minListWidth = 360, .minDetailWidth = 360},
        m_normal);
    column->addWidget(m_masterDetail, 1);

    connect(m_select, &QPushButton::clicked, this, &DocumentsScreen::startSelection);
    connect(m_selectIcon, &QToolButton::clicked, this, &DocumentsScreen::startSelection);
    connect(m_narrowSelect, &QToolButton::clicked, this, &DocumentsScreen::startSelection);
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{m_export, m_exportIcon, m_narrowExport})
        connect(b, &QAbstractButton::clicked, this, [this] { detach(exportCsv(), documentsScreenLog()); });
    for (QToolButton *b : {m_refresh, m_narrowRefresh})
        connect(b, &QToolButton::clicked, this, [this] { detach(m_controller->refresh(), documentsScreenLog()); });
    connect(m_endSelection, &QToolButton::clicked, this, &DocumentsScreen::endSelection);
    connect(m_selectAll, &QToolButton::clicked, this, &DocumentsScreen::selectAll);
    connect(m_print, &QToolButton::clicked, this, [this] { detach(printDocuments(this, m_services, selectedRows()), documentsScreenLog()); });
    connect(m_download, &QToolButton::clicked, this, [this] { detach(keepDocumentPdfs(this, m_services, selectedRows()), documentsScreenLog()); });

    // Starts with an empty command set, which updateCommands() replaces at the end of each
    // rebuild(). It therefore has to exist before the first rebuild().
    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), {}, this);
    m_commands->followPage(*m_router, page.key);
    m_subscriptions.push_back(c.listen<AsyncValue<DocumentsState>>(services.documents.documentsProvider, [this](const auto &) {
        // The holder is read again on each change. The lambdas of this screen go through
        // m_controller instead of keeping a copy, so they act on the current one from then on.
        m_controller = m_services.container().read(m_services.documents.documentsProvider.holder());
        rebuild();
    }));
    // The user's own RIN goes into working out each row's direction, so a change of it can alter
    // the rows although the list itself is the same.
    m_subscriptions.push_back(c.listen<std::optional<QString>>(services.data.ownRinProvider, [this](const auto &) { rebuild(); }));
    // From here on the widgets and m_commands exist. That matters already for the first call,
    // since retranslate() itself ends in rebuild().
    retranslate();
    applyTheme();
    rebuild();
    // The route's presets, once the first frame is up.
    QPointer<DocumentsScreen> self(this);
    // setArgs() may come before this timer fires. applyRouteFilters() then finds the same presets
    // already handled and returns, so the query isn't sent twice.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->applyRouteFilters();
    });
}

DocumentsScreen::~DocumentsScreen() = default;

// openDetail() keeps at most one of the two views: m_full in the compact form, m_detail beside the
// list otherwise. With no document open the result is null.
DocumentDetailView *DocumentsScreen::detailView() const
{
    return m_full ? m_full.data() : m_detail.data();
}

// Reads the provider on each call and keeps no copy. It gives nullopt as long as the provider
// holds no state, so callers have to check.
std::optional<DocumentsState> DocumentsScreen::value() const
{
    return m_services.container().read(m_services.documents.documentsProvider).value;
}

void DocumentsScreen::go(const QString &location)
{
    m_router->go(location);
}

// Doesn't wait for the result. The screen follows when the provider reports the new state to the
// listener set up in the constructor.
void DocumentsScreen::apply(DocumentQuery query)
{
    detach(m_controller->apply(std::move(query)), documentsScreenLog());
}

// Takes a new route into the existing screen. rebuild() comes after m_doc is set, because
// openDetail() opens, swaps or closes the detail by comparing with it.
void DocumentsScreen::setArgs(const Page &page)
{
    m_page = page;
    m_doc = page.argument(u"doc"_s);
    applyRouteFilters();
    rebuild();
}

// Turns the route's presets into a query. m_preset remembers the last route, not the last query:
// status=valid, then a route without presets, then status=valid again applies the filter, leaves
// the list alone, and applies the filter once more. A status or direction that can't be parsed
// counts as not given, and with none of the three left the list isn't touched.
void DocumentsScreen::applyRouteFilters()
{
    const auto preset = std::make_tuple(m_page.argument(u"status"_s), m_page.argument(u"direction"_s),
                                        m_page.argument(u"internalId"_s));
    // The same link followed again, or only the open document changed: the list stays.
    if (preset == m_preset && m_presetRan)
        return;
    m_preset = preset;
    m_presetRan = true;
    const auto status = statusNamed(std::get<0>(preset));
    const auto direction = std::get<1>(preset) ? tryParseDocumentDirection(*std::get<1>(preset)) : std::nullopt;
    const auto internalId = std::get<2>(preset);
    if (!status && !direction && !internalId)
        return;
    const Clock &clock = *m_services.container().read(m_services.root.clockProvider);
    // Starts from the lastDays() query and not from the one on show, so filters chosen by hand
    // earlier don't mix with those of the link.
    DocumentQuery query = DocumentQuery::lastDays(clock).copyWith({.direction = direction, .status = status});
    // A changed text fires textChanged, so setSearch() reaches the controller first and apply()
    // follows with the same ID.
    if (internalId)
        m_search->edit()->setText(*internalId);
    detach(m_controller->apply(query, internalId.value_or(QString())), documentsScreenLog());
}

QList<DocumentSummary> DocumentsScreen::rows() const
{
    const auto v = value();
    if (!v)
        return {};
    return v->items;
}

// Walks the loaded rows, not m_selected, which gives the list's order and passes over uuids that
// are no longer loaded. With a and x selected and only a and b in the list, the result is a alone;
// x stays in m_selected and counts again if a later load brings it back.
QList<DocumentSummary> DocumentsScreen::selectedRows() const
{
    QList<DocumentSummary> out;
    for (const DocumentSummary &d : rows()) {
        if (m_selected.contains(d.uuid))
            out.append(d);
    }
    return out;
}

// Works out the direction from the same inputs as rebuild() does for the rows: own RIN, loaded
// items and the query's direction. Cancel and reject thus judge a document as its row shows it.
// The state is read at the time of the call, since the bulk actions may call back later.
std::optional<DocumentDirection> DocumentsScreen::directionOf(const DocumentSummary &summary) const
{
    const auto v = value();
    const auto rin = rowsRin(m_services.container().read(m_services.data.ownRinProvider), v ? v->items : QList<DocumentSummary>());
    return rowDirection(summary, rin, v ? v->query.direction : std::nullopt);
}

// Changes only the route. m_doc, and with it the detail, stays as it is until a page with the new
// argument arrives through setArgs(). closeDetail() works the same way with the plain list route.
void DocumentsScreen::select(const QString &uuid)
{
    go(AppRoutes::document(uuid));
}

void DocumentsScreen::closeDetail()
{
    go(AppRoutes::documents);
}

// Toggling a row also starts selection mode if it was off. Removing the last uuid doesn't end the
// mode; that takes endSelection().
void DocumentsScreen::toggle(const QString &uuid)
{
    m_selecting = true;
    if (m_selected.contains(uuid))
        m_selected.remove(uuid);
    else
        m_selected.insert(uuid);
    rebuild();
}

void DocumentsScreen::startSelection()
{
    m_selecting = true;
    rebuild();
}

void DocumentsScreen::endSelection()
{
    m_selecting = false;
    m_selected.clear();
    rebuild();
}

// Covers the rows loaded so far. Rows that loadMore brings in afterwards are not selected until
// this runs again.
void DocumentsScreen::selectAll()
{
    for (const DocumentSummary &d : rows())
        m_selected.insert(d.uuid);
    rebuild();
}

// Undoes one layer per call, the selection before the open document. With both present, the first
// call ends the selection, the second closes the document, and once that has reached m_doc a third
// returns false.
bool DocumentsScreen::escape()
{
    if (m_selecting) {
        endSelection();
        return true;
    }
    if (m_doc) {
        closeDetail();
        return true;
    }
    return false;
}

bool DocumentsScreen::mayGoBack()
{
    return !escape();
}

// Exports the loaded rows in the list's order, whether they are selected or not.
QCoro::Task<> DocumentsScreen::exportCsv()
{
    auto exporting = exportDocumentsCsv(this, m_services, rows());
    co_await exporting;
}

QCoro::Task<> DocumentsScreen::openFilters()
{
    const auto v = value();
    if (!v)
        co_return;
    // The screen can be destroyed while the sheet is open. The guarded pointer is checked after
    // the wait, before the coroutine touches any member; a sheet left without a choice gives
    // nullopt and changes nothing.
    QPointer<DocumentsScreen> self(this);
    auto showing = showFilterSheet(this, v->query);
    const std::optional<DocumentQuery> picked = co_await showing;
    if (!self || !picked)
        co_return;
    apply(*picked);
}

// Makes the detail match m_doc and m_compact: no view, a full page in m_root, or a pane beside the
// list. It runs on every rebuild(), so a view that already fits the document and the form is kept,
// and a refresh of the list doesn't replace it. Crossing between the forms drops the one view and
// creates the other for the same document.
void DocumentsScreen::openDetail()
{
    if (!m_doc) {
        if (m_detail) {
            m_masterDetail->setShowDetail(false);
            m_masterDetail->setDetailPane(nullptr);
            m_detail = nullptr;
        }
        m_detailUuid.reset();
        if (m_full) {
            m_root->removeWidget(m_full);
            // The close callback runs from inside the view and may lead back here before it
            // returns. deleteLater() puts the deletion off until control is back in the event
            // loop, so the view isn't destroyed under its own running handler.
            m_full->deleteLater();
            m_full = nullptr;
        }
        m_fullUuid.reset();
        m_root->setCurrentWidget(m_normal);
        return;
    }
    const auto close = [this] { closeDetail(); };
    if (m_compact) {
        if (m_detail) {
            m_masterDetail->setShowDetail(false);
            m_masterDetail->setDetailPane(nullptr);
            m_detail = nullptr;
            m_detailUuid.reset();
        }
        if (!m_full || m_fullUuid != m_doc) {
            if (m_full) {
                m_root->removeWidget(m_full);
                m_full->deleteLater();
            }
            m_full = new DocumentDetailView(m_services, *m_doc, close, m_root);
            m_fullUuid = m_doc;
            m_root->addWidget(m_full);
        }
        m_root->setCurrentWidget(m_full);
        return;
    }
    if (m_full) {
        m_root->removeWidget(m_full);
        m_full->deleteLater();
        m_full = nullptr;
        m_fullUuid.reset();
    }
    m_root->setCurrentWidget(m_normal);
    // One pane per document: another document starts a fresh one.
    if (!m_detail || m_detailUuid != m_doc) {
        m_detail = new DocumentDetailView(m_services, *m_doc, close);
        m_detailUuid = m_doc;
        m_masterDetail->setDetailPane(m_detail);
    }
    m_masterDetail->setShowDetail(true);
}

// Brings the whole screen in line with provider state, route, selection and width. It can run any
// number of times, and the screen's actions call it instead of changing widgets themselves. The
// two width flags are set first, because the headers, the search box and openDetail() go by them.
void DocumentsScreen::rebuild()
{
    // Compact goes by the screen's own width, wide by that of the whole window. In a 1300 px
    // window with the screen squeezed to 590 px both are true; the compact form then wins for the
    // headers and the search box.
    m_compact = width() < 600;
    m_wideWindow = window()->width() >= 1200;
    const AppLocalizations &l10n = activeL10n();
    Container &c = m_services.container();
    const AsyncValue<DocumentsState> state = c.read(m_services.documents.documentsProvider);
    const auto ownRin = c.read(m_services.data.ownRinProvider);
    const QList<DocumentSummary> shown = state.value ? state.value->items : QList<DocumentSummary>();
    const auto rin = rowsRin(ownRin, shown);
    QList<DocumentRowItem> items;
    items.reserve(shown.size());
    // Without a state the list is empty and the loop doesn't run, so state.value can be
    // dereferenced inside it.
    for (const DocumentSummary &d : shown)
        items.append({d, rowDirection(d, rin, state.value->query.direction)});
    m_rows->setState(state, std::move(items), !m_compact);
    m_rows->setMarks(m_doc, m_selecting, m_selected);

    // Headers.
    m_wideHeader->setVisible(!m_compact && !m_selecting);
    m_narrowHeader->setVisible(m_compact && !m_selecting);
    m_selectionHeader->setVisible(m_selecting);
    m_selectionHeader->setFixedHeight(m_compact ? 60 : 64);
    // One search box serves both forms and moves between two homes, so the typed text survives a
    // change of width.
    QWidget *searchHome = m_compact ? m_narrowSearch : m_searchSlot;
    if (m_search->parentWidget() != searchHome) {
        if (m_compact) {
            auto *box = static_cast<QVBoxLayout *>(m_narrowSearch->layout());
            auto *holder = new QWidget(m_narrowSearch);
            holder->setObjectName(u"narrowSearchHolder"_s);
            auto *h = new QHBoxLayout(holder);
            setEdgeMargins(h, 16, 0, 16, 10);
            h->addWidget(m_search);
            box->insertWidget(0, holder);
        } else {
            m_search->setParent(m_searchSlot);
            static_cast<QHBoxLayout *>(m_searchSlot->layout())->addWidget(m_search, 1);
            if (auto *holder = m_narrowSearch->findChild<QWidget *>(u"narrowSearchHolder"_s, Qt::FindDirectChildrenOnly))
                holder->deleteLater();
        }
        m_search->show();
    }
    if (m_compact && m_search->parentWidget() && m_search->parentWidget()->objectName() != u"narrowSearchHolder"_s) {
        // Reparented above through the holder's layout.
    }
    // Has to come before the maximum width is set, since sizeHint() depends on the form and on
    // whether the hint is allowed. A hint of 326 px gives a maximum of 360, one of 410 px gives
    // 410; QWIDGETSIZE_MAX lifts the limit in the compact form.
    m_search->setWide(!m_compact, m_wideWindow);
    m_search->setMaximumWidth(m_compact ? QWIDGETSIZE_MAX : std::max(360, m_search->sizeHint().width()));
    m_subtitle->setVisible(m_wideWindow);
    m_select->setVisible(m_wideWindow);
    m_export->setVisible(m_wideWindow);
    m_selectIcon->setVisible(!m_wideWindow);
    m_exportIcon->setVisible(!m_wideWindow);
    const bool anyRows = !shown.isEmpty();
    // A selection can't be started on an empty list. Export and refresh stay enabled.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{m_select, m_selectIcon, m_narrowSelect})
        b->setEnabled(anyRows);

    const QList<DocumentSummary> selected = selectedRows();
    // Counts the selected rows that are loaded, not the uuids in m_selected, so the number matches
    // what print, download and the menu actions receive.
    const int count = int(selected.size());
    m_count->setText(l10n.isEnglish() ? QString(QString::number(count) + u" selected"_s)
                                      : QString(u"تم تحديد "_s + QString::number(count)));
    for (QToolButton *b : {m_print, m_download, m_more})
        b->setEnabled(count > 0);
    // An empty text leaves just the icon where space is short. The tooltips set in retranslate()
    // still name the buttons.
    m_selectAll->setText(m_compact ? QString() : kSelectAll.text(l10n));
    m_print->setText(m_compact ? QString() : document_texts::kPrint.text(l10n));
    m_download->setText(m_compact ? QString() : kDownloadPdfs.text(l10n));

    // Filters.
    // Without a state (offline before anything was loaded) the filters show nothing, not an empty band.
    m_filterBar->setVisible(!m_compact && bool(state.value));
    // The pills sit inside m_narrowSearch and are hidden along with it in the wide form, so only
    // the state needs checking here.
    m_pills->setVisible(bool(state.value));
    m_narrowSearch->setVisible(m_compact);
    m_filterBar->setQuery(state.value ? std::optional(state.value->query) : std::nullopt, int(shown.size()));
    m_pills->setQuery(state.value ? std::optional(state.value->query) : std::nullopt);

    openDetail();
    updateCommands();
}

// Builds the whole set anew, so a command that no longer applies drops out. Escape is offered only
// while there is a selection or a document to close, the same two conditions that escape() checks.
void DocumentsScreen::updateCommands()
{
    ScreenCommandSet set;
    set.refresh = [this] { detach(m_controller->refresh(), documentsScreenLog()); };
    if (m_selecting || m_doc)
        set.escape = [this] { return escape(); };
    // Selects the old text along with taking the focus, so typing replaces it at once.
    set.search = [this] {
        m_search->edit()->setFocus(Qt::ShortcutFocusReason);
        m_search->edit()->selectAll();
    };
    m_commands->setCommands(std::move(set));
}

// Sets the texts that depend only on the language and ends in rebuild(), because the selection
// count and the texts of the selection buttons depend on state and width as well.
void DocumentsScreen::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_title->setText(kDocuments.text(l10n));
    m_narrowTitle->setText(kDocuments.text(l10n));
    m_subtitle->setText(kSubtitle.text(l10n));
    m_select->setText(kSelect.text(l10n));
    m_export->setText(kExportCsv.text(l10n));
    const QString refresh = document_texts::kRefresh.text(l10n) + u" (F5)"_s;
    for (QWidget *w : std::initializer_list<QWidget *>{m_select, m_selectIcon, m_narrowSelect}) {
        w->setToolTip(kSelect.text(l10n));
        w->setAccessibleName(kSelect.text(l10n));
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_export, m_exportIcon, m_narrowExport}) {
        w->setToolTip(kExportTip.text(l10n));
        w->setAccessibleName(kExportTip.text(l10n));
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_refresh, m_narrowRefresh}) {
        w->setToolTip(refresh);
        w->setAccessibleName(document_texts::kRefresh.text(l10n));
    }
    m_endSelection->setToolTip(kClearSelection.text(l10n) + u" (Esc)"_s);
    m_endSelection->setAccessibleName(kClearSelection.text(l10n));
    m_selectAll->setToolTip(kSelectAll.text(l10n));
    m_print->setToolTip(document_texts::kPrint.text(l10n));
    m_download->setToolTip(kDownloadPdfs.text(l10n));
    m_placeholder->setTexts(kPickDocument.text(l10n));
    // clear() deletes the actions the menu owns, and their connections go with them. Without it
    // each language or theme change would add the three entries again.
    m_moreMenu->clear();
    const J8Tokens &t = J8Tokens::of(this);
    QAction *links = m_moreMenu->addAction(themedIcon(IconSubject::link, t.inkSoft), kCopyLinks.text(l10n));
    // The selection is read when the entry is triggered, not when the menu is filled, so the menu
    // needs no update as rows are toggled.
    connect(links, &QAction::triggered, this, [this] { copyPublicLinks(this, selectedRows()); });
    QAction *cancel = m_moreMenu->addAction(themedIcon(IconSubject::block, t.inkSoft), document_texts::kCancelDocument.text(l10n));
    connect(cancel, &QAction::triggered, this, [this] {
        detach(cancelDocuments(this, m_services, selectedRows(), [this](const DocumentSummary &d) { return directionOf(d); }), documentsScreenLog());
    });
    QAction *reject = m_moreMenu->addAction(themedIcon(IconSubject::thumbDown, t.inkSoft), document_texts::kRejectDocument.text(l10n));
    connect(reject, &QAction::triggered, this, [this] {
        detach(rejectDocuments(this, m_services, selectedRows(), [this](const DocumentSummary &d) { return directionOf(d); }), documentsScreenLog());
    });
    rebuild();
}

// Sets fonts, colours and icons of the screen's own widgets. The menu icons are coloured in
// retranslate(), and the search field takes its theme in its own refreshTheme().
void DocumentsScreen::applyTheme()
{
    const J8Tokens &t = J8Tokens::of(this);
    styleLabel(m_title, bodyFont(this, 20, 600), t.ink);
    styleLabel(m_narrowTitle, bodyFont(this, 22, 600), t.ink);
    styleLabel(m_subtitle, bodyFont(this, 13), t.inkMuted);
    styleLabel(m_count, bodyFont(this, 17, 600), t.ink);
    // The object name in the selector keeps the line on the header itself; a bare rule would pass
    // the border on to the labels and buttons inside.
    m_wideHeader->setStyleSheet(u"#documentsWideHeader { border-bottom: 1px solid %1; }"_s.arg(t.line.name()));
    m_selectionHeader->setStyleSheet(u"#documentsSelectionHeader { background: %1; }"_s.arg(t.accentSoft.name()));
    m_select->setIcon(themedIcon(IconSubject::checklist, t.ink));
    m_selectIcon->setIcon(themedIcon(IconSubject::checklist, t.ink));
    m_narrowSelect->setIcon(themedIcon(IconSubject::checklist, t.ink));
    m_export->setIcon(themedIcon(IconSubject::download, t.ink));
    m_exportIcon->setIcon(themedIcon(IconSubject::download, t.ink));
    m_narrowExport->setIcon(themedIcon(IconSubject::download, t.ink));
    m_refresh->setIcon(themedIcon(IconSubject::refresh, t.ink));
    m_refresh->setStyleSheet(u"QToolButton { border: 1px solid %1; border-radius: 10px; background: %2; }"_s.arg(
        t.lineStrong.name(), t.surface.name()));
    m_narrowRefresh->setIcon(themedIcon(IconSubject::refresh, t.ink));
    m_endSelection->setIcon(themedIcon(IconSubject::close, t.ink));
    m_selectAll->setIcon(themedIcon(IconSubject::selectAll, t.ink));
    m_print->setIcon(themedIcon(IconSubject::print, t.ink));
    m_download->setIcon(themedIcon(IconSubject::download, t.ink));
    m_more->setIcon(themedIcon(IconSubject::moreVert, t.ink));
    const QString menuItem = u"QToolButton { color: %1; padding: 4px 8px; } QToolButton:disabled { color: %2; }"_s.arg(
        t.ink.name(), t.inkMuted.name());
    for (QToolButton *b : {m_selectAll, m_print, m_download, m_more})
        b->setStyleSheet(menuItem);
}

void DocumentsScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    // Rebuilds only when a threshold is crossed: from 610 to 590 px does, from 590 to 560 px
    // doesn't. The call is queued so that moving and hiding widgets doesn't happen in the middle
    // of the resize, and if several are queued each reads the widths afresh.
    if ((width() < 600) != m_compact || (window()->width() >= 1200) != m_wideWindow) {
        QPointer<DocumentsScreen> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->rebuild(); }, Qt::QueuedConnection);
    }
}

void DocumentsScreen::changeEvent(QEvent *event)
{
    ScreenPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

bool DocumentsScreen::event(QEvent *event)
{
    const bool handled = ScreenPage::event(event);
    // Showing the screen applies the theme again too, but only a real theme change goes on to
    // retranslate(), which is needed there to refill the menu with icons in the new colours.
    if (event->type() == themeChangedEvent() || event->type() == QEvent::Show) {
        applyTheme();
        if (event->type() == themeChangedEvent())
            retranslate();
    }
    return handled;
}

} // namespace ravlo
