/*
 * Shows one stored submission, follows it while the authority validates it, and lists the
 * authority's nested errors as flat rows. The provider listener, the constructor and a language
 * change lead to refresh, which hands the state to m_state, starts tracking when needed, and
 * replaces m_body through build unless the same value is already on screen. The body is therefore
 * a snapshot: its texts, ids and click handlers are fixed when it is built. checkNow polls once,
 * for the toolbar button and for the refresh command, and may finish after the view is gone. Links
 * inside the body leave through go.
 */
#include "presentation/features/invoices/view/submission_view.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/location.h"
#include "presentation/app/services/app_services.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Each pair holds the English text and then the Arabic one; text(l10n) picks between them when a
// widget is filled, so a language change needs the texts to be set again.
constexpr Tx kCloseSubmission{u"Close", u"إغلاق"};
constexpr Tx kSubmissionTitle{u"Submission", u"عملية الإرسال"};
constexpr Tx kCheckNow{u"Check now", u"تحقق الآن"};
constexpr Tx kNotFound{u"Not found on ETA.", u"غير موجود لدى مصلحة الضرائب."};
constexpr Tx kSubmissionId{u"Submission ID", u"معرّف الإرسال"};
constexpr Tx kSubmitted{u"Submitted", u"وقت الإرسال"};
constexpr Tx kLastChecked{u"Last checked", u"آخر تحقق"};
constexpr Tx kStatus{u"Status", u"الحالة"};
constexpr Tx kWaiting{u"Waiting for ETA to finish validating…", u"بانتظار انتهاء مصلحة الضرائب من التحقق…"};
constexpr Tx kUnknownTitle{u"Outcome unknown", u"النتيجة غير معروفة"};
constexpr Tx kUnknownText{u"The connection failed after the document was sent, so ETA may or may not have received it. "
                          u"Search for its internal ID before submitting again.",
                          u"انقطع الاتصال بعد إرسال المستند، لذا قد تكون المصلحة استلمته أو لا. ابحث برقمه الداخلي قبل "
                          u"إعادة إرساله."};
constexpr Tx kSearchById{u"Search by internal ID", u"البحث بالرقم الداخلي"};
constexpr Tx kDocuments{u"Documents", u"المستندات"};
constexpr Tx kEtaUuid{u"ETA UUID", u"معرّف المستند (UUID)"};
constexpr Tx kRefused{u"ETA rejected this document before validation:", u"رفضت مصلحة الضرائب هذا المستند قبل التحقق:"};
constexpr Tx kOpenDocument{u"Open document", u"فتح المستند"};
constexpr Tx kEditResubmit{u"Edit and resubmit", u"تعديل وإعادة الإرسال"};

Logger &submissionViewLog()
{
    return Logger::get(u"Submissions");
}

// Ids, error messages and codes come from data, so the format is fixed to plain text; QLabel would
// otherwise detect markup by itself and could show a message containing tags as rich text.
QLabel *submissionLabel(const QString &text, QWidget *parent, bool wrap = true)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// Items in rows from the leading edge, wrapping when a row is full.
class FlowRow final : public QWidget
{
public:
    FlowRow(int gap, int runGap, QWidget *parent) : QWidget(parent), m_gap(gap), m_runGap(runGap) {}
    // Reparents the widget to this row, so buttons created without a parent are owned from here
    // on. updateGeometry tells the surrounding layout that the height may have changed.
    void add(QWidget *w)
    {
        w->setParent(this);
        m_items.append(w);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return arrange(w, false); }
    QSize sizeHint() const override { return {400, arrange(400, false)}; }
    QSize minimumSizeHint() const override { return {100, arrange(std::max(width(), 100), false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    // Measuring and placing share this one pass, so the height promised to the layout matches what
    // resizeEvent sets. Positions are computed from the left and mirrored by visualRect in a
    // right-to-left layout. With width 200, gap 8 and run gap 8, items 120 and 100 wide and 30
    // high go to (0, 0) and (0, 38), because 128 + 100 exceeds 200; the result is 68. With no item
    // it is 0.
    int arrange(int width, bool apply) const
    {
        int x = 0, y = 0, rowHeight = 0;
        for (QWidget *item : m_items) {
            // A hidden item takes neither room nor a gap. isHidden stays false for items whose
            // parent is merely not shown yet, so the row can be measured before it appears.
            if (item->isHidden())
                continue;
            const QSize size = item->sizeHint();
            const int w = std::min(size.width(), width);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : size.height();
            // The test on x keeps the first item of a row from wrapping, which would leave an
            // empty row above it; an item wider than the row has already been cut to the row's
            // width.
            if (x > 0 && x + w > width) {
                x = 0;
                y += rowHeight + m_runGap;
                rowHeight = 0;
            }
            if (apply)
                item->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(x, y, w, h)));
            x += w + m_gap;
            rowHeight = std::max(rowHeight, h);
        }
        return y + rowHeight;
    }

    int m_gap, m_runGap;
    QList<QWidget *> m_items;
};

// Both levels must agree: the overall status is unknown and at least one document is unknown too.
// An unknown overall status alone does not bring up the search card in build.
bool outcomeUnknown(const LocalSubmission &s)
{
    return s.overallStatus == SubmissionStatus::unknown &&
           std::any_of(s.documents.begin(), s.documents.end(),
                       [](const LocalSubmissionDocument &d) { return d.state == LocalDocumentState::unknown; });
}

// The draft id is part of the condition because build dereferences it right after this test.
// Documents in other states, or without a draft to edit, get no resubmit button.
bool mayResubmit(const LocalSubmissionDocument &d)
{
    return d.draftId && (d.state == LocalDocumentState::notAccepted || d.state == LocalDocumentState::invalid);
}

// Touches nothing of the view, so it can run on after the view is deleted; the future is taken by
// value and lives in the coroutine. waitForFinished does not block at this point, but it rethrows
// an exception stored in the future, which then ends as a logged warning.
QCoro::Task<> followTracking(QFuture<void> tracking)
{
    try {
        co_await tracking;
        tracking.waitForFinished();
    } catch (const std::exception &e) {
        submissionViewLog().warning(u"Tracking failed: "_s + QString::fromUtf8(e.what()), e);
    }
}

} // namespace

// ---- errors

EtaErrorList::EtaErrorList(EtaErrorInfo error, QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(u"etaErrorList"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const EtaErrorInfo &e : error.flattened()) {
        const bool hasCode = e.code && !e.code->isEmpty();
        const bool hasMessage = e.message && !e.message->isEmpty();
        if (!hasCode && !hasMessage)
            continue;
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        // The labels are created for each row even when their text is empty, so lines and
        // refreshTheme can use the pointers without checking them.
        Row row{};
        row.arrow = new QLabel(this);
        row.arrow->setFixedSize(16, 16);
        line->addWidget(row.arrow, 0, Qt::AlignTop);
        auto *texts = new QHBoxLayout;
        texts->setSpacing(0);
        // The separating spaces belong to the code and place texts, so lines can simply join the
        // three labels: code "E1", message "Bad value" and path "a.b" give "E1  Bad value  (a.b)".
        row.code = submissionLabel(hasCode ? QString(*e.code + u"  "_s) : QString(), this, false);
        row.code->setVisible(hasCode);
        row.message = submissionLabel(e.message.value_or(QString()), this);
        // The property path wins over the target. An empty string counts as absent, so it never
        // produces a bare pair of parentheses.
        const std::optional<QString> where = e.propertyPath && !e.propertyPath->isEmpty() ? e.propertyPath
                                             : e.target && !e.target->isEmpty()           ? e.target
                                                                                          : std::nullopt;
        row.where = submissionLabel(where ? QString(u"  ("_s + *where + u")"_s) : QString(), this);
        row.where->setVisible(where.has_value());
        for (QLabel *label : {row.code, row.message, row.where})
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(row.code, 0, Qt::AlignTop);
        texts->addWidget(row.message, 0, Qt::AlignTop);
        texts->addWidget(row.where, 0, Qt::AlignTop);
        texts->addStretch(1);
        line->addLayout(texts, 1);
        column->addLayout(line);
        m_rows.push_back(row);
    }
    refreshTheme();
}

QStringList EtaErrorList::lines() const
{
    QStringList lines;
    for (const Row &r : m_rows)
        lines << (r.code->text() + r.message->text() + r.where->text());
    return lines;
}

void EtaErrorList::refreshTheme()
{
    const J8Tokens &t = tokens();
    // An arrow down, then toward the reading direction.
    const IconSubject arrow = layoutDirection() == Qt::RightToLeft ? IconSubject::chevronStart : IconSubject::chevronEnd;
    for (const Row &r : m_rows) {
        r.arrow->setPixmap(themedIcon(arrow, t.dangerInk).pixmap(16));
        styleLabel(r.code, bodyFont(this, 13, 600), t.dangerInk);
        styleLabel(r.message, bodyFont(this, 13), t.ink);
        styleLabel(r.where, bodyFont(this, 12), t.inkMuted);
    }
}

// ---- view

SubmissionView::SubmissionView(AppServices &services, QString id, std::function<void()> onClose, QString pageKey,
                               QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_id(std::move(id)), m_onClose(std::move(onClose))
{
    setObjectName(u"submissionView"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    setEdgeMargins(bar, 8, 8, 8, 8);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"submissionClose"_s);
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    bar->addWidget(m_close);
    m_title = submissionLabel(QString(), this, false);
    bar->addWidget(m_title, 1);
    m_check = new QToolButton(this);
    m_check->setObjectName(u"checkNow"_s);
    m_check->setAutoRaise(true);
    m_check->setIconSize(QSize(18, 18));
    connect(m_check, &QToolButton::clicked, this, [this] { detach(checkNow(), submissionViewLog()); });
    bar->addWidget(m_check);
    layout->addLayout(bar);

    auto *scroll = new GutterScrollArea(this);
    m_content = new QWidget;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(16, 8, 16, 16);
    scroll->setContent(m_content);
    m_state = new AsyncValueView(scroll, {}, nullptr, this);
    layout->addWidget(m_state, 1);

    Container &c = services.container();
    ScreenCommandSet commands;
    commands.refresh = [this] { detach(checkNow(), submissionViewLog()); };
    commands.escape = [this] {
        if (m_onClose)
            m_onClose();
        return true;
    };
    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), commands, this);
    m_commands->followPage(*c.read(services.shell.routerProvider), pageKey);
    // The callback ignores the delivered value, since refresh reads the provider itself. That lets
    // the first display and a language change use the same path as an update.
    m_subscriptions.push_back(c.listen<AsyncValue<std::optional<LocalSubmission>>>(
        services.repositories.localSubmissionProvider(m_id), [this](const auto &) { refresh(); }));
    // These calls need the toolbar widgets made above. retranslate only sets texts here, because
    // m_hasShown is still false; the body comes from the refresh that follows.
    refreshTheme();
    retranslate();
    refresh();
}

SubmissionView::~SubmissionView() = default;

void SubmissionView::go(const QString &location)
{
    m_services.container().read(m_services.shell.routerProvider)->go(location);
}

// The state has two levels of optional: the outer one says whether a value has arrived, the inner
// one whether the submission exists. Tracking is requested before the equality check, so a value
// that is already on screen is still followed.
void SubmissionView::refresh()
{
    const auto state = m_services.container().read(m_services.repositories.localSubmissionProvider(m_id));
    m_state->setState<std::optional<LocalSubmission>>(state, {});
    // While loading, or after a failure without a value, the body stays as it is and m_state alone
    // presents the situation.
    if (!state.value)
        return;
    const std::optional<LocalSubmission> &value = *state.value;
    // Follows the submission while the authority validates it (also a value kept through a failure).
    if (value && value->isTracking()) {
        auto tracker = m_services.container().read(m_services.signing.submissionTrackerProvider);
        detach(followTracking(tracker->track(*value)), submissionViewLog());
    }
    // m_hasShown is needed beside m_shown because an empty m_shown is also a real result, "not
    // found". Without the flag, a first empty value would equal the default and the not-found view
    // would never be made.
    if (m_hasShown && m_shown == value)
        return;
    m_hasShown = true;
    m_shown = value;
    // Hiding takes the old body out of the layout at once. Deletion waits for the event loop,
    // since a handler of a button inside that body may still be running.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    if (!value) {
        m_body = new EmptyView(IconSubject::search, kNotFound.text(activeL10n()), std::nullopt, nullptr, m_content);
        m_contentLayout->addWidget(m_body);
        return;
    }
    build(*value);
}

// Makes a new m_body for one value and adds it to the content layout; refresh has retired the
// previous one by then. Handlers copy the ids they need, because the submission is only borrowed
// for this call and a click comes much later.
void SubmissionView::build(const LocalSubmission &s)
{
    const AppLocalizations &l10n = activeL10n();
    const J8Tokens &t = tokens();
    m_body = new QWidget(m_content);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The check time is added only when there is one, and the flow row closes up without leaving a
    // gap for it.
    auto *summary = new FlowRow(32, 16, nullptr);
    summary->add(new KeyValue(kSubmissionId.text(l10n), s.submissionId, s.submissionId.has_value()));
    summary->add(new KeyValue(kSubmitted.text(l10n), Formats::dateTime(s.submittedAt)));
    if (s.lastCheckedAt)
        summary->add(new KeyValue(kLastChecked.text(l10n), Formats::dateTime(s.lastCheckedAt)));
    auto *status = new QWidget;
    status->setObjectName(u"overallStatus"_s);
    auto *statusColumn = new QVBoxLayout(status);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    auto *statusLabel = submissionLabel(kStatus.text(l10n), status, false);
    styleLabel(statusLabel, bodyFont(this, 12.5), t.inkMuted);
    statusColumn->addWidget(statusLabel);
    statusColumn->addWidget(StatusBadge::submission(s.overallStatus, status), 0, Qt::AlignLeading);
    summary->add(status);
    column->addWidget(new SectionCard(std::nullopt, std::nullopt, nullptr, summary, 16, std::nullopt, m_body));

    const bool unknown = outcomeUnknown(s);
    if (s.isTracking())
        column->addWidget(new InfoBanner(kWaiting.text(l10n), IconSubject::clock, BannerTone::info, nullptr, m_body));
    // The unknown outcome takes precedence over a tracking error, so at most one of the two is
    // shown. The waiting banner above is decided separately from both.
    if (unknown) {
        auto *inner = new QWidget;
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(0, 0, 0, 0);
        innerColumn->setSpacing(12);
        auto *text = submissionLabel(kUnknownText.text(l10n), inner);
        styleLabel(text, bodyFont(this, 14), t.inkSoft);
        innerColumn->addWidget(text);
        // A stored submission may hold no document (a sync or a restore can bring one).
        if (!s.documents.isEmpty()) {
            auto *search = new QPushButton(themedIcon(IconSubject::search, t.accentInk), kSearchById.text(l10n), inner);
            search->setObjectName(u"searchByInternalId"_s);
            search->setProperty("variant", u"tonal"_s);
            const QString internalId = s.documents.first().internalId;
            connect(search, &QPushButton::clicked, this, [this, internalId] {
                go(Location{AppRoutes::documents, {}}.with(u"internalId"_s, internalId).toString());
            });
            innerColumn->addWidget(search, 0, Qt::AlignLeading);
        }
        auto *card = new SectionCard(kUnknownTitle.text(l10n), std::nullopt, nullptr, inner, 16, std::nullopt, m_body);
        card->setObjectName(u"outcomeUnknown"_s);
        column->addWidget(card);
    } else if (s.trackingError) {
        auto *banner = new InfoBanner(*s.trackingError, IconSubject::warning, BannerTone::warning, nullptr, m_body);
        banner->setObjectName(u"trackingError"_s);
        column->addWidget(banner);
    }

    auto *heading = submissionLabel(kDocuments.text(l10n), m_body, false);
    styleLabel(heading, bodyFont(this, 15, 600), t.ink);
    column->addWidget(heading);
    for (const LocalSubmissionDocument &d : s.documents) {
        auto *inner = new QWidget;
        inner->setObjectName(u"documentCard"_s);
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(0, 0, 0, 0);
        innerColumn->setSpacing(10);
        if (d.uuid)
            innerColumn->addWidget(new KeyValue(kEtaUuid.text(l10n), d.uuid, true));
        if (d.error) {
            auto *refused = submissionLabel(kRefused.text(l10n), inner);
            styleLabel(refused, bodyFont(this, 13, 500), t.inkSoft);
            innerColumn->addWidget(refused);
            innerColumn->addWidget(new EtaErrorList(*d.error, inner));
        }
        // The row is added even when neither button applies; with no item its height is 0.
        auto *buttons = new FlowRow(8, 8, inner);
        if (d.uuid) {
            auto *open = new QPushButton(themedIcon(IconSubject::arrowForward, t.accentInk), kOpenDocument.text(l10n));
            open->setObjectName(u"openDocument"_s);
            open->setProperty("variant", u"tonal"_s);
            const QString uuid = *d.uuid;
            connect(open, &QPushButton::clicked, this, [this, uuid] { go(AppRoutes::document(uuid)); });
            buttons->add(open);
        }
        if (mayResubmit(d)) {
            auto *edit = new QPushButton(themedIcon(IconSubject::edit, t.ink), kEditResubmit.text(l10n));
            edit->setObjectName(u"editResubmit"_s);
            edit->setProperty("variant", u"outlined"_s);
            const QString draftId = *d.draftId;
            connect(edit, &QPushButton::clicked, this, [this, draftId] { go(AppRoutes::draft(draftId)); });
            buttons->add(edit);
        }
        innerColumn->addWidget(buttons);
        column->addWidget(new SectionCard(Formats::ltr(d.internalId), std::nullopt, StatusBadge::local(d.state), inner,
                                          16, std::nullopt, m_body));
    }
    column->addStretch(1);
    m_contentLayout->addWidget(m_body);
}

// The view may be deleted while the poll runs, so the tracker and the id are copied for the inner
// task and the view is reached through a guarded pointer afterwards.
QCoro::Task<> SubmissionView::checkNow()
{
    QPointer<SubmissionView> self(this);
    setBusy(true);
    auto tracker = m_services.container().read(m_services.signing.submissionTrackerProvider);
    const QString id = m_id;
    // A failure is held back until the button is enabled and the spinner stopped, then passed on
    // to the caller; the toolbar and the refresh command have it go to the log through detach.
    std::exception_ptr escaped;
    try {
        auto refreshing = refreshLinked(self.data(), m_services, [tracker, id]() -> QCoro::Task<> {
            auto polling = tracker->refreshNow(id);
            co_await polling;
        });
        co_await refreshing;
    } catch (...) {
        escaped = std::current_exception();
    }
    if (self)
        setBusy(false);
    if (escaped)
        std::rethrow_exception(escaped);
}

// m_spin is the timer id, with 0 for no timer, so repeated calls neither start a second timer nor
// kill one twice. m_busy is set first because the final refreshTheme reads it: once idle, that
// call puts the refresh icon back in place of the last spinner frame.
void SubmissionView::setBusy(bool busy)
{
    m_busy = busy;
    m_check->setEnabled(!busy);
    if (busy && !m_spin)
        m_spin = startTimer(50);
    if (!busy && m_spin) {
        killTimer(m_spin);
        m_spin = 0;
    }
    refreshTheme();
}

// Each tick of 50 ms turns the arc by 30 degrees, so a full turn takes 12 ticks or 600 ms. The
// pixmap is sized in device pixels to stay sharp: at a ratio of 1.5, 18 logical pixels become 27.
void SubmissionView::timerEvent(QTimerEvent *)
{
    m_angle = (m_angle + 30) % 360;
    QPixmap spinner(QSize(18, 18) * devicePixelRatioF());
    spinner.setDevicePixelRatio(devicePixelRatioF());
    spinner.fill(Qt::transparent);
    QPainter p(&spinner);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens().primary, 2, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree and counter-clockwise, hence the factor 16 and the
    // negative start, which makes the 270 degree arc turn clockwise.
    p.drawArc(QRectF(2, 2, 14, 14), -m_angle * 16, 270 * 16);
    // The painter has to finish before the pixmap is handed to the icon.
    p.end();
    m_check->setIcon(QIcon(spinner));
}

void SubmissionView::refreshTheme()
{
    const J8Tokens &t = tokens();
    m_close->setIcon(themedIcon(layoutDirection() == Qt::RightToLeft ? IconSubject::arrowForward : IconSubject::arrowBack,
                                t.ink));
    // While a poll runs, the icon belongs to timerEvent, and a theme change must not replace the
    // spinner.
    if (!m_busy)
        m_check->setIcon(themedIcon(IconSubject::refresh, t.ink));
    styleLabel(m_title, bodyFont(this, 18, 600), t.ink);
}

void SubmissionView::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_close->setToolTip(kCloseSubmission.text(l10n));
    m_close->setAccessibleName(kCloseSubmission.text(l10n));
    m_title->setText(kSubmissionTitle.text(l10n));
    m_check->setToolTip(kCheckNow.text(l10n) + u" (F5)"_s);
    m_check->setAccessibleName(kCheckNow.text(l10n));
    // The body's texts were fixed when it was built. Clearing the flag gets refresh past its
    // equality check, so the same submission is built again in the new language.
    if (m_hasShown) {
        m_hasShown = false;
        refresh();
    }
}

} // namespace ravlo
