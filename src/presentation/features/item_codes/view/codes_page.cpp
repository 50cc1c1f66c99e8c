/*
 * Builds a two-tab screen: one tab lists the user's own code requests, the other searches the
 * codes published by ETA. The list follows a provider: a refresh fetches, then invalidates that
 * provider, and the listener pushes the new value into a state view and a list model, whose rows a
 * delegate paints by hand. The search keeps its outcome in one variant (nothing yet, loading,
 * codes or exception) and redraws from it after each step. Network work runs in detached
 * coroutines, so code after an await checks that its widget still exists before touching it.
 */
#include "presentation/features/item_codes/view/codes_page.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/code_flows.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/features/item_codes/view/request_code_dialog.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"
#include "presentation/widgets/themed_tab_bar.h"

#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Each pair holds the English text first and the Arabic second. The language is picked when text()
// is called, so retranslate can set the same constants again after a switch.
constexpr Tx kMine{u"My codes", u"أكوادي"};
constexpr Tx kSearchTab{u"Search ETA", u"البحث لدى المصلحة"};
constexpr Tx kNew{u"Request new code", u"طلب كود جديد"};
constexpr Tx kImport{u"Import CSV…", u"استيراد CSV…"};
constexpr Tx kExport{u"Export CSV", u"تصدير CSV"};
constexpr Tx kTemplate{u"CSV template", u"قالب CSV"};
constexpr Tx kRefresh{u"Refresh", u"تحديث"};
constexpr Tx kNoCodes{u"No codes yet", u"لا توجد أكواد بعد"};
constexpr Tx kNoCodesMessage{u"Request an EGS code for each product or service you sell.",
                             u"اطلب كود EGS لكل منتج أو خدمة تبيعها."};
constexpr Tx kMakeCopy{u"Make a copy", u"إنشاء نسخة"};
constexpr Tx kSearch{u"Search", u"بحث"};
constexpr Tx kSearchNote{u"ETA allows one code search every 10 seconds.",
                         u"تسمح المصلحة ببحث واحد عن الأكواد كل 10 ثوانٍ."};
constexpr Tx kNoResults{u"No documents found", u"لم يتم العثور على مستندات"};

// The fixed offsets in paint assume this height: the title takes pixels 11 to 32 of the row and
// the subtitle 33 to 52. Change them together.
constexpr int kRowHeight = 64;

Logger &codesPageLog()
{
    return Logger::get(u"ItemCodes");
}

// The badge of a status as painted in a row: its label and tone, read once per language.
std::pair<QString, BadgeTone> badgeOf(CodeRequestStatus status)
{
    // The label and tone are read from a temporary StatusBadge widget, which is too costly to
    // build for each painted row. The language is part of the key, so after a switch the same
    // status gets a second entry instead of showing the old label. Building a widget ties this
    // function to the GUI thread.
    static std::map<std::pair<int, bool>, std::pair<QString, BadgeTone>> known;
    const auto key = std::pair(int(status), activeL10n().isEnglish());
    auto it = known.find(key);
    if (it == known.end()) {
        const std::unique_ptr<StatusBadge> badge(StatusBadge::code(status));
        it = known.emplace(key, std::pair(badge->label(), badge->tone())).first;
    }
    return it->second;
}

} // namespace

// ---- model

void CodeRequestsModel::setRequests(QList<EgsCodeRequest> requests)
{
    // An equal list is dropped here because a model reset makes the view discard its item state
    // and lay out again. A refresh that brings nothing new therefore leaves the list undisturbed.
    if (requests == m_requests)
        return;
    beginResetModel();
    m_requests = std::move(requests);
    endResetModel();
}

int CodeRequestsModel::rowCount(const QModelIndex &parent) const
{
    // The model is a flat list, so an item has no children; only the invalid root index reports
    // rows.
    return parent.isValid() ? 0 : int(m_requests.size());
}

QVariant CodeRequestsModel::data(const QModelIndex &index, int role) const
{
    // An index kept from before a reset may point past the end of a shorter list.
    if (!index.isValid() || index.row() >= m_requests.size())
        return {};
    const EgsCodeRequest &r = m_requests.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return r.itemCode;
    // The delegate paints the subtitle and badge itself, so assistive tools cannot learn of them
    // from DisplayRole. This role gives them the code, the subtitle and the status label in one
    // text.
    case Qt::AccessibleTextRole: return Formats::join({r.itemCode, subtitle(r), badgeOf(r.status).first});
    default: return {};
    }
}

QString CodeRequestsModel::subtitle(const EgsCodeRequest &request)
{
    // Absent names and parents count as empty text. When the joined result is empty, paint leaves
    // the second line out.
    return Formats::join({request.codeName.value_or(QString()), request.parentItemCode.value_or(QString())});
}

// ---- delegate

CodeRequestDelegate::CodeRequestDelegate(const CodeRequestsModel &model, QWidget *view)
    : QStyledItemDelegate(view), m_model(model), m_view(view)
{
}

QSize CodeRequestDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {320, kRowHeight};
}

QRect CodeRequestDelegate::copyRect(const QRect &row) const
{
    // Painting, the tooltip and the click test all use this rectangle, so the icon and its active
    // area stay in step. In a left-to-right row 320 wide starting at 0, right() is 319, so the
    // area covers x 271 to 310 and leaves 9 pixels at the edge; right-to-left layouts mirror it.
    return QStyle::visualRect(m_view->layoutDirection(), row, QRect(row.right() - 48, row.top(), 40, row.height()));
}

bool CodeRequestDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // The copy icon is only paint, not a widget that could carry its own tooltip, so the position
    // is tested here. Elsewhere in the row the base class decides.
    if (event->type() == QEvent::ToolTip && copyRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), kMakeCopy.text(activeL10n()), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void CodeRequestDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const EgsCodeRequest &r = m_model.request(index.row());
    const J8Tokens &t = J8Tokens::of(m_view);
    const Qt::LayoutDirection dir = m_view->layoutDirection();
    const QRect row = option.rect;
    // Takes x from the leading edge and mirrors the result for right-to-left. In a row 320 wide,
    // place(16, 34) covers 16 to 49 left-to-right and 270 to 303 right-to-left.
    const auto place = [&](int x, int w) {
        return QStyle::visualRect(dir, row, QRect(row.left() + x, row.top(), w, row.height()));
    };

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(row, (option.state & QStyle::State_MouseOver) ? t.surfaceAlt : t.surface);
    // The divider belongs to the top of each row but the first, so it appears only between rows.
    if (index.row() > 0)
        painter->fillRect(QRect(row.left(), row.top(), row.width(), 1), t.line);

    const QRect lead = place(16, 34);
    const QRect tile(lead.left(), lead.center().y() - 17, 34, 34);
    painter->setPen(Qt::NoPen);
    painter->setBrush(t.accentSoft);
    painter->drawRoundedRect(tile, 9, 9);
    painter->setFont(iconFont(18));
    painter->setPen(t.accentInk);
    painter->drawText(tile, Qt::AlignCenter, QString(iconGlyph(IconSubject::qrCode)));

    // From the end: copy button, badge.
    painter->setFont(iconFont(20));
    painter->setPen(t.inkSoft);
    painter->drawText(copyRect(row), Qt::AlignCenter, QString(iconGlyph(IconSubject::copy)));

    const auto [label, tone] = badgeOf(r.status);
    const QFont badgeFont = AppFonts::make(themeFor(m_view).families(TextRole::labelSmall), 12, 600);
    // The 26 extra pixels are 20 before the label, which hold the dot (10 in, 6 wide, then a gap
    // of 4), and 6 after it. The text rectangle below subtracts the same 26, so the label gets
    // exactly its measured width.
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(label) + 26;
    // The badge ends 8 pixels before the 48 reserved for the copy button. In a row 320 wide this
    // is 264, so a badge 80 wide covers 184 to 263.
    const int end = row.width() - 48 - 8;
    // Place gives the full row height; the adjustment cuts 20 pixels from top and bottom of a
    // 64-pixel row, leaving a pill 24 high whose radius of 12 makes its ends half circles.
    const QRect pill = place(end - badgeWidth, badgeWidth).adjusted(0, (row.height() - 24) / 2, 0, -(row.height() - 24) / 2);
    const auto [badgeBg, badgeFg] = StatusBadge::colors(t, tone);
    painter->setPen(Qt::NoPen);
    painter->setBrush(badgeBg);
    painter->drawRoundedRect(pill, 12, 12);
    painter->setBrush(badgeFg);
    painter->drawEllipse(QStyle::visualRect(dir, pill, QRect(pill.left() + 10, pill.center().y() - 3, 6, 6)));
    painter->setPen(badgeFg);
    painter->setFont(badgeFont);
    painter->drawText(QStyle::visualRect(dir, pill, QRect(pill.left() + 20, pill.top(), pill.width() - 26, pill.height())),
                      Qt::AlignVCenter | Qt::AlignLeading, label);

    const int x = 16 + 34 + 14;
    // The text takes what lies between the tile and the badge, less a 12-pixel gap. With a row of
    // 320 and a badge of 80 that is 264 - 80 - 12 - 64 = 108. The floor of 40 keeps a piece of the
    // code visible beside a very wide badge.
    const int textWidth = std::max(40, end - badgeWidth - 12 - x);
    const QRect text = place(x, textWidth);
    const QFont titleFont = bodyFont(m_view, 14, 500);
    painter->setFont(titleFont);
    painter->setPen(t.ink);
    // Codes read left to right in either language.
    painter->setLayoutDirection(Qt::LeftToRight);
    // With the painter set to left-to-right, Qt no longer mirrors alignment, so the side is chosen
    // by hand. The direction is put back before the subtitle, whose AlignLeading depends on it.
    const Qt::Alignment start = dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter->drawText(QRect(text.left(), row.top() + 11, text.width(), 22), Qt::AlignVCenter | start,
                      QFontMetrics(titleFont).elidedText(r.itemCode, Qt::ElideRight, textWidth));
    painter->setLayoutDirection(dir);
    const QString subtitle = CodeRequestsModel::subtitle(r);
    if (!subtitle.isEmpty()) {
        const QFont subFont = bodyFont(m_view, 12.5);
        painter->setFont(subFont);
        painter->setPen(t.inkMuted);
        painter->drawText(QRect(text.left(), row.top() + 33, text.width(), 20), Qt::AlignVCenter | Qt::AlignLeading,
                          QFontMetrics(subFont).elidedText(subtitle, Qt::ElideRight, textWidth));
    }
    painter->restore();
}

// ---- my codes

MyCodesTab::MyCodesTab(AppServices &services, std::function<void()> refresh, QWidget *parent)
    : ThemedWidget(parent), m_services(services)
{
    setObjectName(u"myCodes"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    setEdgeMargins(header, 16, 12, 16, 0);
    header->setSpacing(8);
    m_new = new QPushButton(this);
    m_new->setObjectName(u"requestNewCode"_s);
    m_new->setProperty("variant", u"filled"_s);
    m_new->setAutoDefault(false);
    m_import = new QPushButton(this);
    m_import->setObjectName(u"importCodes"_s);
    m_import->setProperty("variant", u"outlined"_s);
    m_import->setAutoDefault(false);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(u"codesMenu"_s);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_menuButton);
    // Both actions start without text and get it from retranslate; their data names them
    // independently of the language.
    m_export = m_menu->addAction(QString());
    m_export->setData(u"export"_s);
    m_template = m_menu->addAction(QString());
    m_template->setData(u"template"_s);
    m_menuButton->setMenu(m_menu);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"refreshCodes"_s);
    header->addWidget(m_new);
    header->addWidget(m_import);
    header->addWidget(m_menuButton);
    header->addStretch(1);
    header->addWidget(m_refresh);
    layout->addLayout(header);

    m_view = new QListView;
    m_view->setObjectName(u"codeRows"_s);
    m_view->setFrameShape(QFrame::NoFrame);
    // The view may take one row's size for all of them, which holds because sizeHint returns a
    // constant height.
    m_view->setUniformItemSizes(true);
    m_view->setMouseTracking(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_model = new CodeRequestsModel(this);
    // The delegate keeps a reference to the model, so the model has to exist first. The view does
    // not take ownership in setItemDelegate; the delegate is freed as the view's child.
    m_delegate = new CodeRequestDelegate(*m_model, m_view);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    // Mouse events of an item view arrive at its viewport, so a filter on the view itself would
    // miss clicks on the copy icon.
    m_view->viewport()->installEventFilter(this);
    auto *panel = new ListPanel(m_view, 1040);
    m_empty = new EmptyView(IconSubject::qrCode, kNoCodes.text(activeL10n()), kNoCodesMessage.text(activeL10n()));
    m_empty->setObjectName(u"noCodes"_s);
    // The state view gets the same refresh callback as the refresh button, so both lead to the
    // page's single refresh routine.
    m_state = new AsyncValueView(panel, refresh, m_empty, this);
    layout->addWidget(m_state, 1);

    QPointer<MyCodesTab> self = this;
    connect(m_new, &QPushButton::clicked, this, [self] {
        if (self)
            detach(showRequestCodeDialog(self.data(), self->m_services), codesPageLog());
    });
    connect(m_import, &QPushButton::clicked, this, [self] {
        if (self)
            detach(importCodesCsv(self.data(), self->m_services), codesPageLog());
    });
    connect(m_export, &QAction::triggered, this, [self] {
        if (self)
            detach(exportCodesCsv(self.data(), self->m_services), codesPageLog());
    });
    connect(m_template, &QAction::triggered, this, [self] {
        if (self)
            detach(saveCsvTemplate(self.data(), CsvKind::codes), codesPageLog());
    });
    connect(m_refresh, &QToolButton::clicked, this, [refresh] { refresh(); });

    // The listener ignores the value it is handed and update reads the provider again, so the
    // first fill and later changes take the same path.
    m_subscriptions.push_back(services.container().listen<AsyncValue<QList<EgsCodeRequest>>>(
        services.repositories.myCodesProvider, [this](const auto &) { update(); }));
    // Run once by hand to show the provider's present value without waiting for a change. The two
    // calls after it reach into the buttons, the view and the empty view, so they must stay behind
    // the creation of all of these.
    update();
    refreshTheme();
    retranslate();
}

void MyCodesTab::update()
{
    const auto codes = m_services.container().read(m_services.repositories.myCodesProvider);
    m_state->setState<QList<EgsCodeRequest>>(codes, [](const QList<EgsCodeRequest> &list) { return list.isEmpty(); });
    // Without a value, as on a first load or an error with nothing fetched before, the model is
    // emptied and the state view alone tells the user what is going on.
    m_model->setRequests(codes.value.value_or(QList<EgsCodeRequest>()));
}

void MyCodesTab::setRefreshing(bool refreshing)
{
    // CodesPage::refresh calls this before and after its fetch, so the button cannot start a
    // second one meanwhile.
    m_refresh->setEnabled(!refreshing);
}

void MyCodesTab::copyRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The row's request is passed along to the dialog as its last argument, which is the only
    // difference from opening it with the button for a new code.
    detach(showRequestCodeDialog(this, m_services, {}, m_model->request(row)), codesPageLog());
}

bool MyCodesTab::eventFilter(QObject *watched, QEvent *event)
{
    // Both the mouse position and visualRect are in viewport coordinates, so they compare
    // directly. In a left-to-right row 320 wide, a release at x 280 opens the copy dialog while
    // one at x 200 goes on to the view. Returning true keeps the handled release from the view.
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_view->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && index.isValid() &&
            m_delegate->copyRect(m_view->visualRect(index)).contains(mouse->position().toPoint())) {
            copyRow(index.row());
            return true;
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void MyCodesTab::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    m_new->setIcon(themedIcon(IconSubject::add, theme.tokens.onPrimary));
    m_import->setIcon(themedIcon(IconSubject::upload, theme.tokens.primary));
    m_menuButton->setIcon(themedIcon(IconSubject::moreVert, theme.tokens.inkSoft));
    m_refresh->setIcon(themedIcon(IconSubject::refresh, theme.tokens.inkSoft));
    // Button icons are made for one colour and must be rebuilt, but the rows read their colours
    // while painting, so a repaint is enough.
    m_view->viewport()->update();
}

void MyCodesTab::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_new->setText(kNew.text(l10n));
    m_import->setText(kImport.text(l10n));
    m_export->setText(kExport.text(l10n));
    m_template->setText(kTemplate.text(l10n));
    m_refresh->setToolTip(kRefresh.text(l10n));
    m_refresh->setAccessibleName(kRefresh.text(l10n));
    m_empty->setTexts(kNoCodes.text(l10n), kNoCodesMessage.text(l10n));
    // The painted badge labels depend on the language, and nothing in the model has changed that
    // would make the view repaint by itself.
    m_view->viewport()->update();
}

// ---- published search

PublishedSearch::PublishedSearch(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    setObjectName(u"publishedSearch"_s);
    auto *layout = new QVBoxLayout(this);
    setEdgeMargins(layout, 16, 12, 16, 0);
    layout->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_types = new SegmentedChoice({ChoiceSegment::of(u"EGS"_s, u"EGS"_s), ChoiceSegment::of(u"GS1"_s, u"GS1"_s)}, this);
    m_types->setObjectName(u"codeType"_s);
    m_types->select(m_codeType);
    m_field = new SyncedTextField(QString(), kSearch.text(activeL10n()), this);
    m_field->setObjectName(u"codeSearch"_s);
    m_field->setPrefixIcon(IconSubject::search);
    row->addWidget(m_types);
    row->addWidget(m_field, 1);
    layout->addLayout(row);
    m_note = new QLabel(this);
    m_note->setObjectName(u"searchNote"_s);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    auto *scroll = new GutterScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    auto *rowsColumn = new QWidget;
    auto *rowsColumnLayout = new QVBoxLayout(rowsColumn);
    rowsColumnLayout->setContentsMargins(0, 0, 0, 0);
    rowsColumnLayout->addWidget(m_rows);
    // The stretch takes the spare height, so a few results stay at the top instead of spreading
    // over the viewport.
    rowsColumnLayout->addStretch(1);
    scroll->setContent(rowsColumn);
    m_empty = new EmptyView(IconSubject::searchOff, kNoResults.text(activeL10n()));
    m_empty->setObjectName(u"noResults"_s);
    QPointer<PublishedSearch> self = this;
    m_state = new AsyncValueView(scroll, [self] {
        if (self)
            detach(self->search(), codesPageLog());
    }, m_empty, this);
    layout->addWidget(m_state, 1);
    // Stays hidden until the first search; showResult reveals it once the result is no longer
    // empty of any state.
    m_state->hide();

    // Switching the type only stores it for the next search. Results already shown stay until the
    // user submits again.
    connect(m_types, &SegmentedChoice::changed, this, [this](const QVariant &value) {
        m_codeType = value.toString();
        m_types->select(m_codeType);
    });
    // Typing only stores the text; a search starts on submit or from the state view's callback, so
    // keystrokes do not use up the searches ETA limits.
    connect(m_field, &SyncedTextField::changed, this, [this](const QString &text) { m_query = text; });
    connect(m_field, &SyncedTextField::submitted, this, [self] {
        if (self)
            detach(self->search(), codesPageLog());
    });
    refreshTheme();
    retranslate();
}

QCoro::Task<> PublishedSearch::search()
{
    const QString query = m_query.trimmed();
    // A blank query ends here before anything is changed, so earlier results remain on screen.
    if (query.isEmpty())
        co_return;
    m_result = Loading{};
    showResult();
    QPointer<PublishedSearch> self = this;
    // The type and the query are locals of the coroutine, so they outlive the wait and do not
    // change if the user edits the controls meanwhile.
    const QString type = m_codeType;
    Result outcome;
    try {
        auto repository = m_services.container().read(m_services.repositories.codeRepositoryProvider);
        auto searching = repository->searchPublished(type, query);
        outcome = co_await searching;
    } catch (...) {
        // Any exception becomes the result and is shown by the state view, so nothing is thrown on
        // to the caller from the request.
        outcome = std::current_exception();
    }
    // The widget may have been destroyed during the wait; members may be touched only after this
    // check.
    if (!self)
        co_return;
    m_result = outcome;
    showResult();
}

void PublishedSearch::showResult()
{
    if (std::holds_alternative<std::monostate>(m_result)) {
        m_state->hide();
        Q_EMIT resultChanged();
        return;
    }
    m_state->show();
    const QList<PublishedCode> *codes = std::get_if<QList<PublishedCode>>(&m_result);
    if (codes) {
        // Rows are rebuilt only when a list has arrived; while loading or after an error the old
        // ones stay in the layout. An item taken from a layout belongs to the caller and does not
        // own its widget, so both are deleted.
        while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const AppTheme theme = themeFor(this);
        for (const PublishedCode &code : *codes) {
            auto *line = new QWidget(m_rows);
            line->setObjectName(u"publishedCode"_s);
            // Keeps the bare code for shownCodes, since the title shows a version formatted for
            // left-to-right display.
            line->setProperty("code", code.itemCode);
            auto *lineLayout = new QHBoxLayout(line);
            setEdgeMargins(lineLayout, 16, 8, 8, 8);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *title = new QLabel(Formats::ltr(code.itemCode), line);
            title->setObjectName(u"codeTitle"_s);
            title->setTextFormat(Qt::PlainText);
            styleLabel(title, theme.font(TextRole::titleSmall), theme.tokens.ink);
            texts->addWidget(title);
            const QString subtitle = Formats::join({code.codeName.value_or(QString()), code.levelName.value_or(QString())});
            if (!subtitle.isEmpty()) {
                auto *sub = new QLabel(subtitle, line);
                sub->setObjectName(u"codeSubtitle"_s);
                // Names come from the service, so they are shown literally and any markup in them
                // is not interpreted.
                sub->setTextFormat(Qt::PlainText);
                sub->setWordWrap(true);
                // Limits a wrapped subtitle to about two lines: with a line spacing of 16 the
                // maximum is 34 pixels.
                sub->setMaximumHeight(QFontMetrics(theme.font(TextRole::bodySmall)).lineSpacing() * 2 + 2);
                styleLabel(sub, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
                texts->addWidget(sub);
            }
            lineLayout->addLayout(texts, 1);
            lineLayout->addWidget(new CopyButton(code.itemCode, line));
            m_rowsLayout->addWidget(line);
        }
    }
    // The arguments are: has a value, the error or null, is loading, is empty. An empty list gives
    // true, null, false, true, while a running search gives false, null, true, false.
    m_state->setShape(codes != nullptr, std::holds_alternative<std::exception_ptr>(m_result) ? std::get<std::exception_ptr>(m_result) : nullptr,
                      std::holds_alternative<Loading>(m_result), codes && codes->isEmpty());
    Q_EMIT resultChanged();
}

QStringList PublishedSearch::shownCodes() const
{
    QStringList codes;
    // While loading or after an error the layout can still hold rows of an earlier search, so the
    // result is checked before the rows are read.
    if (!std::holds_alternative<QList<PublishedCode>>(m_result))
        return codes;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (QWidget *w = m_rowsLayout->itemAt(i)->widget())
            codes.append(w->property("code").toString());
    return codes;
}

void PublishedSearch::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_note, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    // Result rows are not kept in members but found by the object names showResult gives them.
    // Their fonts and colours repeat the ones set there, so change both places together.
    for (QLabel *title : m_rows->findChildren<QLabel *>(u"codeTitle"_s))
        styleLabel(title, theme.font(TextRole::titleSmall), theme.tokens.ink);
    for (QLabel *sub : m_rows->findChildren<QLabel *>(u"codeSubtitle"_s))
        styleLabel(sub, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
}

void PublishedSearch::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_field->setLabel(kSearch.text(l10n));
    m_note->setText(kSearchNote.text(l10n));
    m_empty->setTexts(kNoResults.text(l10n));
}

// ---- page

CodesPage::CodesPage(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    setObjectName(u"codesPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new ThemedTabBar(this);
    // Tab positions must match the order in which the pages are added to the stack below, because
    // the tab index is passed straight on as the page index. The labels are set by retranslate
    // under the same numbers.
    m_tabs->addTab(QString());
    m_tabs->addTab(QString());
    auto *tabRow = new QHBoxLayout;
    setEdgeMargins(tabRow, 8, 0, 8, 0);
    tabRow->addWidget(m_tabs, 1); // its divider runs across the row
    layout->addLayout(tabRow);
    m_pages = new QStackedWidget(this);
    QPointer<CodesPage> self = this;
    m_mine = new MyCodesTab(services, [self] {
        if (self)
            detach(self->refresh(), codesPageLog());
    }, m_pages);
    m_search = new PublishedSearch(services, m_pages);
    m_pages->addWidget(m_mine);
    m_pages->addWidget(m_search);
    layout->addWidget(m_pages, 1);
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    Container &c = services.container();
    ScreenCommandSet commands;
    commands.refresh = [self] {
        if (self)
            detach(self->refresh(), codesPageLog());
    };
    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), commands, this);
    m_commands->followPage(*c.read(services.shell.routerProvider), AppRoutes::settings);
    retranslate();
}

QCoro::Task<> CodesPage::refresh()
{
    QPointer<CodesPage> self = this;
    m_refreshing = true;
    m_mine->setRefreshing(true);
    // Taken before the wait so that the provider can still be invalidated afterwards if the page
    // is gone by then; reading m_services at that point would go through a destroyed object.
    AppServices &services = m_services;
    std::exception_ptr failure;
    try {
        auto repository = services.container().read(services.repositories.codeRepositoryProvider);
        auto fetching = repository->myCodes(MyCodesOptions{.refresh = true});
        co_await fetching;
        // Reached only after a successful fetch. It makes the provider produce its value anew,
        // which brings the list tab up to date through its listener; on a failure the list already
        // shown is kept.
        services.container().invalidate(services.repositories.myCodesProvider);
    } catch (const Failure &) {
        // An expected failure is kept until after the check that the page still exists, because
        // its message needs the page as a parent.
        failure = std::current_exception();
    } catch (...) {
        // Other exceptions are passed on to whoever runs the task, but the refresh button is
        // enabled again first, as the lines at the end are not reached.
        if (self) {
            self->m_refreshing = false;
            self->m_mine->setRefreshing(false);
        }
        throw;
    }
    if (!self)
        co_return;
    if (failure)
        showFailureSnackBar(self, failure);
    m_refreshing = false;
    m_mine->setRefreshing(false);
}

void CodesPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_tabs->setTabText(0, kMine.text(l10n));
    m_tabs->setTabText(1, kSearchTab.text(l10n));
}

} // namespace ravlo
