/*
 * Shows stored drafts and sent submissions under two tabs, with an app bar for selecting,
 * creating, CSV work and refreshing. The route decides what is open: clicks call the router,
 * setArgs() takes the new arguments, and rebuild() brings the widgets in line with them. Changes
 * of the selection, drafts, problem counts and submissions also lead to rebuild(), which reads the
 * current values afresh and so can run repeatedly. An open submission sits beside the list or, in
 * a compact window, fills the screen; openSubmission() switches between them. Leaving the drafts
 * tab ends selection mode.
 */
#include "presentation/features/invoices/view/invoices_screen.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/services/app_services.h"
#include "presentation/app/services/entry_support.h"
#include "presentation/features/invoices/draft_row_texts.h"
#include "presentation/features/invoices/draft_selection.h"
#include "presentation/features/invoices/view/draft_list.h"
#include "presentation/features/invoices/view/send_bars.h"
#include "presentation/features/invoices/view/submission_view.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/master_detail.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/themed_tab_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kInvoices{u"Invoices", u"الفواتير"};
constexpr Tx kDrafts{u"Drafts", u"المسودات"};
constexpr Tx kSubmissions{u"Submissions", u"عمليات الإرسال"};
constexpr Tx kSelect{u"Select", u"تحديد"};
constexpr Tx kSelecting{u"Selecting", u"جارٍ التحديد"};
constexpr Tx kStopSelecting{u"Stop selecting", u"إنهاء التحديد"};
// A suffix in English but a prefix in Arabic, so the space is on a different side in each;
// rebuild() puts the count before or after it by language.
constexpr Tx kSelectedSuffix{u" selected", u"تم تحديد "};
// The bracket stays open here: rebuild() appends the count and the closing bracket, as in "All
// ready (3)".
constexpr Tx kAllReady{u"All ready (", u"كل الجاهزة ("};
constexpr Tx kNewDocument{u"New document", u"مستند جديد"};
constexpr Tx kImportCsv{u"Import CSV…", u"استيراد CSV…"};
constexpr Tx kExportCsv{u"Export CSV", u"تصدير CSV"};
constexpr Tx kSubmitReady{u"Submit ready drafts…", u"إرسال المسودات الجاهزة…"};
constexpr Tx kCsvTemplate{u"CSV template", u"قالب CSV"};
constexpr Tx kPickSubmission{u"Select a submission to see its status", u"اختر عملية إرسال لعرض حالتها"};
constexpr Tx kNoSubmissions{u"No submissions yet", u"لا توجد عمليات إرسال بعد"};
constexpr Tx kNoSubmissionsMessage{u"Documents you submit from this app appear here.",
                                   u"تظهر هنا المستندات التي ترسلها من هذا التطبيق."};

// These names are the values of the route's "tab" argument as well, so they are not translated.
const QString kSubmissionsTab = u"submissions"_s;
const QString kDraftsTab = u"drafts"_s;

Logger &invoicesScreenLog()
{
    return Logger::get(u"Invoices");
}

// One local submission: its documents' internal ids, when it was sent, and its badge.
class SubmissionRowDelegate final : public QStyledItemDelegate
{
public:
    // The view owns the delegate, which keeps a mere reference to the model: the model must exist
    // for as long as rows are painted.
    SubmissionRowDelegate(const SubmissionListModel &model, QWidget *view)
        : QStyledItemDelegate(view), m_model(model), m_view(view)
    {
    }
    // One size for all rows, as setUniformItemSizes(true) on the view requires. The height fits
    // the offsets in paint(): the title takes 9 to 31, the time 31 to 51, and 9 pixels remain
    // below.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {280, 60}; }
    // Rectangles are worked out for left-to-right and mirrored by visualRect() for Arabic. The
    // badge comes before the text because its width decides how much room the text has.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const LocalSubmission &s = m_model.submission(index.row());
        const J8Tokens &t = J8Tokens::of(m_view);
        const Qt::LayoutDirection dir = m_view->layoutDirection();
        const AppLocalizations &l10n = activeL10n();
        const QRect row = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The tint of the open submission wins over the hover colour, so the row stays marked
        // under the mouse.
        p->fillRect(row, m_model.isOpen(index.row()) ? t.accentSoft
                                                      : ((option.state & QStyle::State_MouseOver) ? t.surfaceAlt : t.surface));
        // The divider lies inside the row's own top pixel, so it must follow the background fill.
        // The first row has none.
        if (index.row() > 0)
            p->fillRect(QRect(row.left(), row.top(), row.width(), 1), t.line);
        // The badge: one document's state, else the overall status.
        QString label;
        // Has no value yet: the default case in both switches makes sure that one is set before
        // the colours are looked up.
        BadgeTone tone;
        bool spinner = false;
        // A submission without documents takes the other branch too and shows the overall status.
        if (s.documents.size() == 1) {
            const LocalDocumentState state = s.documents.first().state;
            label = ravlo::label(state, l10n);
            switch (state) {
            case LocalDocumentState::valid: tone = BadgeTone::success; break;
            case LocalDocumentState::invalid:
            case LocalDocumentState::notAccepted: tone = BadgeTone::error; break;
            case LocalDocumentState::submitted: tone = BadgeTone::pending; break;
            case LocalDocumentState::rejectedByReceiver:
            case LocalDocumentState::unknown: tone = BadgeTone::warning; break;
            default: tone = BadgeTone::neutral; break;
            }
        } else {
            label = ravlo::label(s.overallStatus, l10n);
            switch (s.overallStatus) {
            case SubmissionStatus::inProgress:
                tone = BadgeTone::pending;
                // Draws the dot below as an open ring. It is a still picture: nothing here
                // animates it.
                spinner = true;
                break;
            case SubmissionStatus::valid: tone = BadgeTone::success; break;
            case SubmissionStatus::partiallyValid: tone = BadgeTone::warning; break;
            case SubmissionStatus::invalid: tone = BadgeTone::error; break;
            default: tone = BadgeTone::neutral; break;
            }
        }
        const QFont badgeFont = AppFonts::make(themeFor(m_view).families(TextRole::labelSmall), 12, 600);
        // The 26 pixels are 20 before the label, for the dot and its gaps, and 6 after it. A label
        // 40 wide gives a pill of 66, and the text rectangle below gets 66 - 26 = 40 again.
        const int bw = QFontMetrics(badgeFont).horizontalAdvance(label) + 26;
        const QRect pill = QStyle::visualRect(dir, row, QRect(row.right() - 16 - bw, row.center().y() - 12, bw, 24));
        const auto [bg, fg] = StatusBadge::colors(t, tone);
        p->setPen(Qt::NoPen);
        p->setBrush(bg);
        p->drawRoundedRect(pill, 12, 12);
        // The pill is already mirrored, so the dot is placed from its left edge and then mirrored
        // within the pill, not within the row.
        const QRect dot = QStyle::visualRect(dir, pill, QRect(pill.left() + 10, pill.center().y() - 3, 6, 6));
        if (spinner) {
            p->setPen(QPen(fg, 1.5));
            p->setBrush(Qt::NoBrush);
        } else {
            p->setBrush(fg);
        }
        p->drawEllipse(dot);
        p->setPen(fg);
        p->setFont(badgeFont);
        p->drawText(QStyle::visualRect(dir, pill, QRect(pill.left() + 20, pill.top(), pill.width() - 26, 24)),
                    Qt::AlignVCenter | Qt::AlignLeading, label);

        QStringList ids;
        for (const LocalSubmissionDocument &d : s.documents)
            ids << d.internalId;
        // Takes off the two side margins of 16, the badge and a gap of 12: a row of 280 with a
        // badge of 66 leaves 170. The floor of 40 keeps the width positive in very narrow rows.
        const int textWidth = std::max(40, row.width() - 32 - bw - 12);
        const QRect text = QStyle::visualRect(dir, row, QRect(row.left() + 16, row.top(), textWidth, row.height()));
        const QFont title = bodyFont(m_view, 14, 500);
        p->setFont(title);
        p->setPen(t.ink);
        p->drawText(QRect(text.left(), row.top() + 9, text.width(), 22), Qt::AlignVCenter | Qt::AlignLeading,
                    QFontMetrics(title).elidedText(Formats::ltr(ids.join(u", "_s)), Qt::ElideRight, textWidth));
        const QFont sub = bodyFont(m_view, 12.5);
        p->setFont(sub);
        p->setPen(t.inkMuted);
        p->drawText(QRect(text.left(), row.top() + 31, text.width(), 20), Qt::AlignVCenter | Qt::AlignLeading,
                    QFontMetrics(sub).elidedText(Formats::dateTime(s.submittedAt), Qt::ElideRight, textWidth));
        p->restore();
    }

private:
    const SubmissionListModel &m_model;
    QWidget *m_view;
};

} // namespace

// The title is passed as a function of the language, not as a finished string, and the factory
// makes a new screen for the page it is given.
void registerInvoicesScreens(ScreenRegistry &registry)
{
    registry.add(
        Screen::invoices, [](const AppLocalizations &l10n) { return kInvoices.text(l10n); },
        [](AppServices &services, const Page &page) -> ScreenPage * { return new InvoicesScreen(services, page); });
}

// ---- submission list

void SubmissionListModel::setSubmissions(QList<LocalSubmission> submissions, std::optional<QString> open)
{
    // The screen passes the watched list on every change of the drafts or their counts: the same
    // list, still shared, resets nothing (a reset of thousands of rows, and the view back at the top).
    if (submissions.constData() == m_list.constData() && submissions.size() == m_list.size() && open == m_open)
        return;
    // A changed open id alone leads here as well, because it moves the tint from one row to
    // another. The address comparison above holds because m_list keeps its own share of the data,
    // so another list cannot take that address meanwhile.
    beginResetModel();
    m_list = std::move(submissions);
    m_open = std::move(open);
    endResetModel();
}

// A flat list: rows exist under the invalid root index, and a row has no children.
int SubmissionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_list.size());
}

// The delegate paints from submission() and not from these roles. IdRole serves the click handler,
// which navigates by it; the text roles give the joined document ids to accessibility tools. An
// index out of range yields an empty value.
QVariant SubmissionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_list.size())
        return {};
    const LocalSubmission &s = m_list.at(index.row());
    if (role == IdRole)
        return s.id;
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        QStringList ids;
        for (const LocalSubmissionDocument &d : s.documents)
            ids << d.internalId;
        return ids.join(u", "_s);
    }
    return {};
}

// ---- screen

int InvoicesScreen::indexFor(const std::optional<QString> &tab, const std::optional<QString> &submission)
{
    // A submission id alone is enough for the submissions tab, whatever the tab argument says.
    // With neither, or with an unknown tab name, the drafts are shown.
    return (tab == kSubmissionsTab || submission) ? 1 : 0;
}

InvoicesScreen::InvoicesScreen(AppServices &services, const Page &page, QWidget *parent)
    : ScreenPage(parent), m_services(services), m_page(page)
{
    setObjectName(u"invoicesScreen"_s);
    // An explicit minimum takes the place of the one the layout would derive from its contents, so
    // the window can become narrower than the app bar asks for.
    setMinimumSize(1, 1);
    Container &c = services.container();
    m_router = c.read(services.shell.routerProvider);
    // The callback is empty because changes arrive through the DraftSelection::changed signal
    // connected further down. The subscription is taken before the read and kept as long as the
    // screen.
    m_subscriptions.push_back(c.listen<std::shared_ptr<DraftSelection>>(services.invoices.draftSelectionProvider,
                                                                        [](const auto &) {}));
    m_selection = c.read(services.invoices.draftSelectionProvider);
    m_tab = page.argument(u"tab"_s);
    m_submission = page.argument(u"submission"_s);
    m_compact = WindowSize::of(this) == WindowSize::compact;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Two levels of stacks: this one changes between the normal page and a full-screen submission,
    // while m_pages inside the normal page changes between the tabs.
    m_root = new QStackedWidget(this);
    layout->addWidget(m_root);
    m_normal = new QWidget(m_root);
    m_root->addWidget(m_normal);
    auto *column = new QVBoxLayout(m_normal);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The app bar.
    m_appBar = new QWidget(m_normal);
    m_appBar->setObjectName(u"invoicesAppBar"_s);
    auto *bar = new QHBoxLayout(m_appBar);
    setEdgeMargins(bar, 16, 10, 8, 6);
    bar->setSpacing(8);
    m_title = new QLabel(m_appBar);
    bar->addWidget(m_title, 1);
    m_select = new QPushButton(m_appBar);
    m_select->setObjectName(u"selectDrafts"_s);
    m_select->setProperty("variant", u"outlined"_s);
    m_select->setAutoDefault(false);
    // This button stays visible during selection in wide windows, so it has to toggle. The compact
    // one is hidden then and can only start; the selection bar has its own button to stop.
    connect(m_select, &QPushButton::clicked, this, [this] {
        if (m_selection->active())
            m_selection->end();
        else
            m_selection->start();
    });
    bar->addWidget(m_select);
    m_compactSelect = new QToolButton(m_appBar);
    m_compactSelect->setObjectName(u"selectDraftsCompact"_s);
    m_compactSelect->setAutoRaise(true);
    connect(m_compactSelect, &QToolButton::clicked, this, [this] { m_selection->start(); });
    bar->addWidget(m_compactSelect);
    m_new = new QPushButton(m_appBar);
    m_new->setObjectName(u"newDocument"_s);
    m_new->setProperty("variant", u"filled"_s);
    m_new->setAutoDefault(false);
    // Created empty, like the CSV menu: retranslate() fills both and fills them again when the
    // language changes.
    m_newMenu = new QMenu(this);
    m_newMenu->setObjectName(u"newDocumentMenu"_s);
    connect(m_new, &QPushButton::clicked, this, [this] {
        if (m_newMenu->isVisible()) {
            m_newMenu->close();
            return;
        }
        // Below the button, from its start edge: in Arabic the menu grows leftwards under it.
        QPoint at = m_new->mapToGlobal(QPoint(0, m_new->height()));
        // Lines up the right edges: with a button 140 wide and a menu 200 wide, x moves by 140 -
        // 200 = -60. sizeHint() is used because the menu has not been laid out before it is first
        // shown.
        if (layoutDirection() == Qt::RightToLeft)
            at.rx() += m_new->width() - m_newMenu->sizeHint().width();
        m_newMenu->popup(at);
    });
    bar->addWidget(m_new);
    m_csv = new QToolButton(m_appBar);
    m_csv->setObjectName(u"csvMenu"_s);
    m_csv->setAutoRaise(true);
    m_csv->setPopupMode(QToolButton::InstantPopup);
    m_csvMenu = new QMenu(this);
    m_csv->setMenu(m_csvMenu);
    bar->addWidget(m_csv);
    m_refresh = new RefreshButton([this]() -> QCoro::Task<> { return refresh(); }, m_appBar);
    bar->addWidget(m_refresh);
    column->addWidget(m_appBar);

    // The compact selection bar.
    m_selectionBar = new QWidget(m_normal);
    m_selectionBar->setObjectName(u"selectionBar"_s);
    auto *selBar = new QHBoxLayout(m_selectionBar);
    setEdgeMargins(selBar, 8, 6, 8, 6);
    m_stopSelecting = new QToolButton(m_selectionBar);
    m_stopSelecting->setObjectName(u"stopSelecting"_s);
    m_stopSelecting->setAutoRaise(true);
    connect(m_stopSelecting, &QToolButton::clicked, this, [this] { m_selection->end(); });
    selBar->addWidget(m_stopSelecting);
    m_selectionTitle = new QLabel(m_selectionBar);
    m_selectionTitle->setObjectName(u"selectionTitle"_s);
    selBar->addWidget(m_selectionTitle, 1);
    m_allReady = new QPushButton(m_selectionBar);
    m_allReady->setObjectName(u"allReady"_s);
    m_allReady->setProperty("variant", u"text"_s);
    // Takes the ready drafts at the time of the click, not those counted when the label was last
    // set.
    connect(m_allReady, &QPushButton::clicked, this, [this] {
        QList<QString> ids;
        for (const DraftSummary &d : readyDrafts(m_services))
            ids.append(d.id);
        m_selection->selectAll(ids);
    });
    selBar->addWidget(m_allReady);
    column->addWidget(m_selectionBar);

    m_tabs = new ThemedTabBar(m_normal);
    m_tabs->setObjectName(u"invoicesTabs"_s);
    // The tabs get their texts in retranslate(). Their order must match the pages added to m_pages
    // and the numbers from indexFor(): 0 is drafts, 1 submissions.
    m_tabs->addTab(QString());
    m_tabs->addTab(QString());
    auto *tabRow = new QHBoxLayout;
    setEdgeMargins(tabRow, 16, 0, 16, 0);
    tabRow->addWidget(m_tabs, 1); // its divider runs across the row
    column->addLayout(tabRow);

    m_pages = new QStackedWidget(m_normal);
    m_drafts = new DraftList(services, m_pages);
    m_pages->addWidget(m_drafts);
    m_submissionView = new QListView;
    m_submissionView->setObjectName(u"submissionRows"_s);
    m_submissionView->setFrameShape(QFrame::NoFrame);
    m_submissionView->setUniformItemSizes(true);
    m_submissionView->setMouseTracking(true);
    // The view's own selection is off because the open row follows the route: the model knows the
    // open id and the delegate tints that row.
    m_submissionView->setSelectionMode(QAbstractItemView::NoSelection);
    m_submissionModel = new SubmissionListModel(this);
    m_submissionView->setModel(m_submissionModel);
    m_submissionView->setItemDelegate(new SubmissionRowDelegate(*m_submissionModel, m_submissionView));
    // A click opens nothing directly. It changes the route, and the submission appears once
    // setArgs() has received the new id.
    connect(m_submissionView, &QListView::clicked, this, [this](const QModelIndex &index) {
        go(AppRoutes::submission(index.data(SubmissionListModel::IdRole).toString()));
    });
    m_noSubmissions = new EmptyView(IconSubject::inbox, kNoSubmissions.text(activeL10n()),
                                    kNoSubmissionsMessage.text(activeL10n()));
    m_submissionState = new AsyncValueView(m_submissionView, {}, m_noSubmissions);
    m_placeholder = new EmptyView(IconSubject::info, kPickSubmission.text(activeL10n()));
    m_masterDetail = new MasterDetail(m_submissionState, m_placeholder,
                                      MasterDetail::Options{.storageKey = u"submissions"_s, .listWidth = 400,
                                                            .minListWidth = 280, .minDetailWidth = 360},
                                      m_pages);
    m_pages->addWidget(m_masterDetail);
    column->addWidget(m_pages, 1);

    // The starting tab is set before currentChanged is connected; otherwise tabChanged() would
    // run, and might navigate, while the screen is still being built.
    const int index = indexFor(m_tab, m_submission);
    m_tabs->setCurrentIndex(index);
    m_pages->setCurrentIndex(index);
    connect(m_tabs, &QTabBar::currentChanged, this, &InvoicesScreen::tabChanged);

    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), {}, this);
    m_commands->followPage(*m_router, page.key);
    // From here on a change of the selection runs rebuild(), which touches nearly all widgets and
    // m_commands, so the connection comes after they are made.
    connect(m_selection.get(), &DraftSelection::changed, this, &InvoicesScreen::rebuild);
    m_subscriptions.push_back(c.listen<AsyncValue<QList<DraftSummary>>>(services.repositories.draftsProvider,
                                                                        [this](const auto &) { rebuild(); }));
    m_subscriptions.push_back(c.listen<AsyncValue<DraftProblems>>(services.invoices.draftProblemsProvider,
                                                                  [this](const auto &) { rebuild(); }));
    m_subscriptions.push_back(c.listen<AsyncValue<QList<LocalSubmission>>>(
        services.repositories.localSubmissionsProvider, [this](const auto &) { rebuild(); }));
    // Needs all the members above, since it ends in a rebuild() of its own.
    retranslate();
    applyTheme();
    // Does what tabChanged() would have done for this tab, as it was not yet connected when the
    // index was set.
    if (index == 1)
        m_selection->end();
    rebuild();
}

InvoicesScreen::~InvoicesScreen() = default;

// At most one of the two exists, because openSubmission() drops one before it makes the other. The
// result is null while no submission is open.
SubmissionView *InvoicesScreen::submissionView() const
{
    return m_full ? m_full.data() : m_detail.data();
}

// The root stack holds nothing but the normal page and, at times, the full-screen view, so not
// being on the normal page is enough to tell.
bool InvoicesScreen::fullScreenSubmission() const
{
    return m_root->currentWidget() != m_normal;
}

void InvoicesScreen::go(const QString &location)
{
    m_router->go(location);
}

// The new arguments are stored before the tab moves, because tabChanged() compares the tab with
// them. The closing rebuild() is needed when the tab stays the same, for example when another
// submission is opened from the list.
void InvoicesScreen::setArgs(const Page &page)
{
    m_page = page;
    m_tab = page.argument(u"tab"_s);
    m_submission = page.argument(u"submission"_s);
    const int index = indexFor(m_tab, m_submission);
    // The tab follows the route; its listener finds the name in step and navigates no further.
    if (index != m_tabs->currentIndex())
        m_tabs->setCurrentIndex(index);
    rebuild();
}

// Runs for a click on a tab and for a move made by setArgs(). The page changes at once; if the
// route names another tab, it is then brought in line.
void InvoicesScreen::tabChanged(int index)
{
    m_pages->setCurrentIndex(index);
    if (index == 1)
        m_selection->end();
    const QString name = index == 1 ? kSubmissionsTab : kDraftsTab;
    // A missing or unknown tab argument counts as drafts, just as in indexFor().
    const QString current = m_tab == kSubmissionsTab ? kSubmissionsTab : kDraftsTab;
    // The second condition covers a route with a submission but no tab. A click on Drafts then
    // finds the names equal, yet the id must leave the route, or indexFor() would lead back to the
    // submissions.
    if (name != current || (index == 0 && m_submission)) {
        go(AppRoutes::invoices + u"?tab="_s + name);
        return;
    }
    rebuild();
}

// Navigates to the list without an id and leaves the view alone; openSubmission() removes it when
// it finds no id.
void InvoicesScreen::closeDetail()
{
    go(AppRoutes::invoices + u"?tab=submissions"_s);
}

// Brings the views in line with m_submission and m_compact in three cases: nothing open, full
// screen, and beside the list. It runs on each rebuild(), so a view that already shows the right
// id is kept and does not lose its state when, say, a draft changes.
void InvoicesScreen::openSubmission()
{
    const QString pageKey = m_page.key;
    if (!m_submission) {
        if (m_detail) {
            m_masterDetail->setShowDetail(false);
            m_detail = nullptr;
            m_masterDetail->setDetailPane(nullptr);
        }
        if (m_full) {
            m_root->removeWidget(m_full);
            // removeWidget() takes the view out of the stack without deleting it. Deletion waits
            // for the event loop, because the view's own close callback may be what led here.
            m_full->deleteLater();
            m_full = nullptr;
        }
        m_root->setCurrentWidget(m_normal);
        return;
    }
    if (m_compact) {
        if (m_detail) {
            m_masterDetail->setShowDetail(false);
            m_masterDetail->setDetailPane(nullptr);
            m_detail = nullptr;
        }
        // A view is made anew when the window has just become compact or when the route names a
        // different submission.
        if (!m_full || m_full->submissionId() != *m_submission) {
            if (m_full) {
                m_root->removeWidget(m_full);
                m_full->deleteLater();
            }
            m_full = new SubmissionView(m_services, *m_submission, [this] { closeDetail(); }, pageKey, m_root);
            m_root->addWidget(m_full);
        }
        m_root->setCurrentWidget(m_full);
        return;
    }
    if (m_full) {
        m_root->removeWidget(m_full);
        m_full->deleteLater();
        m_full = nullptr;
    }
    // Returns from full screen before the detail pane is filled, so that the list and the
    // submission show together.
    m_root->setCurrentWidget(m_normal);
    if (!m_detail || m_detail->submissionId() != *m_submission) {
        m_detail = new SubmissionView(m_services, *m_submission, [this] { closeDetail(); }, pageKey);
        m_masterDetail->setDetailPane(m_detail);
    }
    m_masterDetail->setShowDetail(true);
}

// The one place that derives the visible state. m_compact is renewed first because
// openSubmission() chooses its layout by it and resizeEvent() compares with it.
void InvoicesScreen::rebuild()
{
    const bool compact = WindowSize::of(this) == WindowSize::compact;
    m_compact = compact;
    Container &c = m_services.container();
    const AppLocalizations &l10n = activeL10n();
    const auto drafts = c.read(m_services.repositories.draftsProvider);
    // Drafts that are still loading or failed to load, with no value at hand, count as none, so
    // selection cannot be started on them.
    const bool noDrafts = !drafts.value || drafts.value->isEmpty();
    const bool selecting = m_selection->active();
    const bool draftsTab = m_tabs->currentIndex() == 0;

    // The normal app bar, or in a compact window while selecting the selection bar.
    const bool selectionBar = compact && selecting;
    m_appBar->setVisible(!selectionBar);
    m_selectionBar->setVisible(selectionBar);
    m_select->setVisible(draftsTab && !compact);
    m_compactSelect->setVisible(draftsTab && compact && !selecting);
    // Stays enabled while selecting even when the last draft has gone; otherwise this button could
    // no longer end the mode.
    m_select->setEnabled(selecting || !noDrafts);
    m_compactSelect->setEnabled(!noDrafts);
    m_select->setText(selecting ? QString(kSelecting.text(l10n) + u" (Esc)"_s) : kSelect.text(l10n));
    m_select->setProperty("highlighted", selecting);
    const J8Tokens &t = J8Tokens::of(this);
    const QString selectSheet = selecting ? u"QPushButton { background: %1; border: 1.5px solid %2; color: %3; }"_s.arg(
                                                t.accentSoft.name(), t.primary.name(), t.ink.name())
                                          : QString();
    // A style sheet set again polishes the button again, on every change of the drafts.
    if (m_select->styleSheet() != selectSheet)
        m_select->setStyleSheet(selectSheet);
    // The selection bar shows only during selection, so the selection is read under this condition
    // and not in the normal state.
    if (selectionBar) {
        const int count = int(m_selection->selection()->size());
        m_selectionTitle->setText(l10n.isEnglish() ? QString(QString::number(count) + kSelectedSuffix.text(l10n))
                                                   : QString(kSelectedSuffix.text(l10n) + QString::number(count)));
        const DraftProblems problems = c.read(m_services.invoices.draftProblemsProvider).value.value_or(DraftProblems());
        // Counts the drafts with no errors: problem counts of 0, 2 and 0 give "All ready (2)".
        // Without a loaded value the map is empty and the count is 0.
        int ready = 0;
        for (int errors : problems)
            ready += errors == 0 ? 1 : 0;
        m_allReady->setText(kAllReady.text(l10n) + QString::number(ready) + u")"_s);
    }

    // The submissions.
    const auto submissions = c.read(m_services.repositories.localSubmissionsProvider);
    m_submissionState->setState<QList<LocalSubmission>>(submissions,
                                                        [](const QList<LocalSubmission> &l) { return l.isEmpty(); });
    // The open id goes along with the list because the model needs both to tint the right row.
    // While no value is there, the model gets an empty list.
    m_submissionModel->setSubmissions(submissions.value.value_or(QList<LocalSubmission>()), m_submission);
    // Must come before updateCommands(), which asks whether a submission now fills the screen.
    openSubmission();
    updateCommands();
}

// Builds the whole set anew, so a command that no longer applies disappears by being left out:
// submit exists during selection, escape while there is a selection or submission to close.
void InvoicesScreen::updateCommands()
{
    ScreenCommandSet set;
    set.refresh = [this] { detach(refresh(), invoicesScreenLog()); };
    if (m_selection->active())
        set.submit = [this] { detach(signAndSendSelected(this, m_services), invoicesScreenLog()); };
    if (m_selection->active() || m_submission)
        set.escape = [this] { return escape(); };
    // The full-screen submission carries its own commands.
    m_commands->setActive(!fullScreenSubmission() && m_router->activePage().key == m_page.key);
    m_commands->setCommands(std::move(set));
}

// Undoes one step per call, the selection before the submission. The result tells whether there
// was anything to undo.
bool InvoicesScreen::escape()
{
    if (m_selection->active()) {
        m_selection->end();
        return true;
    }
    if (m_submission) {
        closeDetail();
        return true;
    }
    return false;
}

// Takes the same steps as escape() with the opposite result: false means that the step back was
// used up here and the screen stays, true that nothing was left to close.
bool InvoicesScreen::mayGoBack()
{
    if (m_selection->active()) {
        m_selection->end();
        return false;
    }
    if (m_submission) {
        closeDetail();
        return false;
    }
    return true;
}

// Reads what it needs from the screen before waiting: the ids still being tracked and the tracker.
// The loop uses those captured values and no member, so it does not depend on the screen while it
// waits.
QCoro::Task<> InvoicesScreen::refresh()
{
    QPointer<InvoicesScreen> self(this);
    const auto submissions = listOf(m_services.container().read(m_services.repositories.localSubmissionsProvider));
    auto tracker = m_services.container().read(m_services.signing.submissionTrackerProvider);
    QStringList tracking;
    for (const LocalSubmission &s : submissions) {
        if (s.isTracking())
            tracking << s.id;
    }
    auto refreshing = refreshLinked(self.data(), m_services, [tracker, tracking]() -> QCoro::Task<> {
        // One after another, newest first; a failure ends the loop.
        for (const QString &id : tracking) {
            auto polling = tracker->refreshNow(id);
            co_await polling;
        }
    });
    co_await refreshing;
}

void InvoicesScreen::runCsv(const QString &value)
{
    // Works on its own copy of the action table. Each entry may be empty, in which case the notice
    // of notAvailable() stands in for it.
    const InvoiceCsvActions actions = *m_services.container().read(m_services.invoices.invoiceCsvActionsProvider);
    // The values are those set on the menu entries in retranslate(). "template" has no test of its
    // own: it reaches the last branch, as any unknown value would.
    InvoiceCsvActions::Action action = value == u"import"_s   ? actions.importInvoices
                                       : value == u"export"_s ? actions.exportInvoices
                                       : value == u"submit"_s ? actions.submitReadyDrafts
                                                              : actions.saveTemplate;
    if (!action)
        action = &InvoiceCsvActions::notAvailable;
    detach(action(this, m_services), invoicesScreenLog());
}

void InvoicesScreen::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_title->setText(kInvoices.text(l10n));
    m_tabs->setTabText(0, kDrafts.text(l10n));
    m_tabs->setTabText(1, kSubmissions.text(l10n));
    m_compactSelect->setToolTip(kSelect.text(l10n));
    m_compactSelect->setAccessibleName(kSelect.text(l10n));
    m_stopSelecting->setToolTip(kStopSelecting.text(l10n));
    m_stopSelecting->setAccessibleName(kStopSelecting.text(l10n));
    m_new->setText(kNewDocument.text(l10n));
    m_noSubmissions->setTexts(kNoSubmissions.text(l10n), kNoSubmissionsMessage.text(l10n));
    m_placeholder->setTexts(kPickSubmission.text(l10n));
    // The entries are made again because their texts depend on the language. clear() also deletes
    // the old actions, which belong to the menu, and their connections go with them.
    m_newMenu->clear();
    for (DocumentTypeCode type : {DocumentTypeCode::invoice, DocumentTypeCode::creditNote, DocumentTypeCode::debitNote,
                                  DocumentTypeCode::exportInvoice, DocumentTypeCode::exportCreditNote,
                                  DocumentTypeCode::exportDebitNote}) {
        QAction *action = m_newMenu->addAction(themedIcon(isNote(type) ? IconSubject::article : IconSubject::receiptLong,
                                                          J8Tokens::of(this).inkSoft),
                                               label(type, l10n));
        // The type's value name identifies the entry independently of its translated text.
        action->setData(valueName(type));
        connect(action, &QAction::triggered, this, [this, type] { go(AppRoutes::newDocument(type)); });
    }
    m_csvMenu->clear();
    const std::pair<QString, const Tx *> csvItems[] = {
        {u"import"_s, &kImportCsv}, {u"export"_s, &kExportCsv}, {u"submit"_s, &kSubmitReady}, {u"template"_s, &kCsvTemplate}};
    for (const auto &[value, text] : csvItems) {
        QAction *action = m_csvMenu->addAction(text->text(l10n));
        action->setData(value);
        // The lambda keeps its own copy of the value, since csvItems is gone when the function
        // returns.
        const QString v = value;
        connect(action, &QAction::triggered, this, [this, v] { runCsv(v); });
    }
    // Sets the remaining texts, which depend on state as well as language: the select button, the
    // selection title and the count of ready drafts.
    rebuild();
}

// Icons and label styles have the colours worked into them, so they are made again from the
// current tokens. Repeating the call changes nothing further.
void InvoicesScreen::applyTheme()
{
    const J8Tokens &t = J8Tokens::of(this);
    styleLabel(m_title, bodyFont(this, 20, 600), t.ink);
    styleLabel(m_selectionTitle, bodyFont(this, 17, 600), t.ink);
    m_new->setIcon(themedIcon(IconSubject::add, t.onPrimary));
    m_select->setIcon(themedIcon(IconSubject::checklist, t.ink));
    m_compactSelect->setIcon(themedIcon(IconSubject::checklist, t.ink));
    m_csv->setIcon(themedIcon(IconSubject::moreHoriz, t.ink));
    m_stopSelecting->setIcon(themedIcon(IconSubject::close, t.ink));
    m_submissionView->setStyleSheet(u"QListView { background: %1; }"_s.arg(t.surface.name()));
}

void InvoicesScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    // Acts when the width crosses the compact limit, not on each pixel. The rebuild is queued
    // because it shows, hides and replaces widgets, which would start another layout in the middle
    // of this resize.
    if ((WindowSize::of(this) == WindowSize::compact) != m_compact) {
        QPointer<InvoicesScreen> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->rebuild(); }, Qt::QueuedConnection);
    }
}

// Qt sends this event when the language changes; the base class handles it first.
void InvoicesScreen::changeEvent(QEvent *event)
{
    ScreenPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// The base class sees the event first and its answer is returned unchanged, so applying the theme
// does not affect how the event travels on. Being shown counts too, so the screen appears in the
// current colours.
bool InvoicesScreen::event(QEvent *event)
{
    const bool handled = ScreenPage::event(event);
    if (event->type() == themeChangedEvent() || event->type() == QEvent::Show)
        applyTheme();
    return handled;
}

} // namespace ravlo
