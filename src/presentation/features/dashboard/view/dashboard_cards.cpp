/*
 * Builds the dashboard cards for sent documents, today's receipts, drafts and recent submissions.
 * Each card lays itself out once, in its constructor, from the figures passed in, and has no
 * setter, so changed figures need a new card. Parts that a state doesn't call for are not created,
 * and their member pointers stay null. Presses end in the GoTo callback with a location string.
 * statusPalette gives the bar, the tiles and the legend the same order of statuses and the same
 * colours.
 */
#include "presentation/features/dashboard/view/dashboard_cards.h"

#include "l10n/formats.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/icons.h"
#include "presentation/theme/j8_tokens.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kSentTitle{u"Sent documents \u00B7 last 30 days", u"المستندات الصادرة \u00B7 آخر 30 يومًا"};
constexpr Tx kOffline{u"Counts from saved documents (offline)", u"الأعداد من المستندات المحفوظة (بدون اتصال)"};
constexpr Tx kOpenInDocuments{u"Open in Documents", u"فتح في المستندات"};
// Fragments such as this one are joined to a number or a time in code, so their leading or
// trailing space is part of the text in both languages.
constexpr Tx kSubmittedToEta{u"documents submitted to ETA \u00B7 ", u"مستند أُرسل إلى المصلحة \u00B7 "};
constexpr Tx kValidSuffix{u" valid", u" صالحة"};
constexpr Tx kReceiptsToday{u"Receipts today", u"إيصالات اليوم"};
constexpr Tx kIssued{u"Issued", u"الصادرة"};
constexpr Tx kNetSales{u"Net sales", u"صافي المبيعات"};
constexpr Tx kWaiting{u" waiting", u" بانتظار الإرسال"};
constexpr Tx kNextDeadline{u"Next deadline ", u"الموعد النهائي التالي "};
constexpr Tx kOpenTill{u"Open till", u"فتح نقطة البيع"};
constexpr Tx kDrafts{u"Drafts", u"المسودات"};
constexpr Tx kSynced{u"Saved on this device and synced", u"محفوظة على هذا الجهاز ومتزامنة"};
constexpr Tx kLocalOnly{u"Saved on this device", u"محفوظة على هذا الجهاز"};
constexpr Tx kViewAll{u"View all", u"عرض الكل"};
constexpr Tx kUntitled{u"Untitled draft", u"مسودة بلا رقم"};
constexpr Tx kReceiptDraft{u"Receipt draft", u"مسودة إيصال"};
constexpr Tx kNoDrafts{u"No drafts", u"لا توجد مسودات"};
constexpr Tx kNoDraftsMessage{u"Start a new invoice; it's saved as a draft automatically.",
                              u"ابدأ فاتورة جديدة؛ تُحفظ كمسودة تلقائيًا."};
constexpr Tx kRecent{u"Recent submissions", u"أحدث عمليات الإرسال"};
constexpr Tx kNoSubmissions{u"No submissions yet", u"لا توجد عمليات إرسال بعد"};
constexpr Tx kNoSubmissionsMessage{u"Documents you submit from this app appear here.",
                                   u"تظهر هنا المستندات التي ترسلها من هذا التطبيق."};
constexpr Tx kColumnId{u"Internal ID", u"الرقم الداخلي"};
constexpr Tx kColumnReceiver{u"Receiver", u"المُستلِم"};
constexpr Tx kColumnSubmitted{u"Submitted", u"وقت الإرسال"};
constexpr Tx kColumnAmount{u"Amount", u"القيمة"};
constexpr Tx kColumnStatus{u"Status", u"الحالة"};

// Asked anew on each call, so a card takes the language that is active while it is built.
const AppLocalizations &l10n() { return activeL10n(); }

// The arrow points to where reading goes on: left in a right-to-left layout, otherwise right. The
// direction is the application's.
QString arrowAfter(const QString &text, const QWidget *w)
{
    Q_UNUSED(w);
    return text + (QGuiApplication::layoutDirection() == Qt::RightToLeft ? u" \u2190"_s : u" \u2192"_s);
}

QPushButton *textButton(const QString &text, std::function<void()> action, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // The button is also the context object, so the connection ends with it. The lambda drops the
    // checked flag that clicked carries.
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

// Heading row: the title, whatever follows it, a stretch and the end widget.
QHBoxLayout *headingRow(QVBoxLayout *body, QLabel *title)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(title);
    // The row joins the body before the caller adds more to it, so widgets added later get their
    // parent from the layout, as does a title made without one.
    body->addLayout(row);
    return row;
}

// A filled circle in a fixed colour, used as the colour key beside a status name in the tiles and
// the legend.
class Dot final : public QWidget
{
public:
    Dot(QColor colour, int size, QWidget *parent) : QWidget(parent), m_colour(std::move(colour)) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(rect());
    }

private:
    QColor m_colour;
};

QLabel *monoLabel(const QString &text, qreal size, bool muted, QWidget *parent)
{
    QLabel *label = dashLabel(text, size, 400, muted, parent);
    // Set after dashLabel so that the mono font replaces the label's own; the size is scaled by
    // 1.33 for AppTheme::mono, so 10 becomes 13.3.
    QFont f = AppTheme::mono(size * 1.33);
    label->setFont(f);
    return label;
}

} // namespace

QString sentStatusLocation(DocumentStatus status)
{
    return u"/documents?status="_s + valueName(status) + u"&direction=sent"_s;
}

// ---- status bar

StatusBar::StatusBar(const StatusCounts &counts, int barHeight, QWidget *parent) : ThemedWidget(parent), m_counts(counts)
{
    setFixedHeight(barHeight);
    QStringList parts;
    for (const StatusPaletteEntry &e : statusPalette()) {
        // The same test as in paintEvent, so the accessible name lists exactly the statuses that
        // are drawn, in the same order. With no documents at all the name is empty.
        if (counts[e.status] > 0)
            parts.append(label(e.status, activeL10n()) + u' ' + QString::number(counts[e.status]));
    }
    setAccessibleName(parts.join(u", "_s));
}

void StatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal h = height();
    // Statuses without documents are left out before anything is measured, so they take neither a
    // segment nor a gap.
    QList<StatusPaletteEntry> shown;
    std::int64_t total = 0;
    for (const StatusPaletteEntry &e : statusPalette()) {
        if (m_counts[e.status] > 0) {
            shown.append(e);
            total += m_counts[e.status];
        }
    }
    // With nothing to show, an empty track is drawn instead. Returning here also keeps total above
    // zero for the division below.
    if (shown.isEmpty()) {
        p.setBrush(tokens().surfaceSunken);
        p.drawRoundedRect(QRectF(rect()), h / 2, h / 2);
        return;
    }
    const qreal gap = 3;
    // The gaps come off first: a bar 300 wide with three segments has 300 - 2 * 3 = 294 to share
    // out.
    const qreal room = width() - gap * (shown.size() - 1);
    QList<qreal> widths;
    qreal sum = 0;
    for (const auto &e : shown) {
        // A segment gets at least 6, so that a rare status stays visible. Counts of 1, 99 and 100
        // in a room of 294 give 1.47, raised to 6, then 145.53 and 147.
        const qreal w = std::max<qreal>(6, room * qreal(m_counts[e.status]) / qreal(total));
        widths.append(w);
        sum += w;
    }
    // The raised minimums can make the sum larger than the room, so all widths shrink by one
    // factor. In the example the sum is 298.53, the factor about 0.985, and the smallest segment
    // ends at about 5.9. The minimum is therefore not exact after scaling.
    const qreal scale = sum > room ? room / sum : 1;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    qreal x = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const qreal w = widths[i] * scale;
        // x counts from the leading edge. In a right-to-left layout it is mirrored, so the first
        // status of the palette starts at the right.
        const QRectF segment(rtl ? width() - x - w : x, 0, w, h);
        p.setBrush(shown[i].colour);
        // Fully round outer ends, slightly rounded inner ones.
        QPainterPath path;
        path.addRoundedRect(segment, 2, 2);
        if (i == 0 || i == shown.size() - 1) {
            QPainterPath round;
            round.addRoundedRect(segment, h / 2, h / 2);
            // This is the inner half of an end segment: the right half for the first one in a
            // left-to-right layout, the left half for the last, and the reverse in a right-to-left
            // layout. Uniting it with the fully round shape fills in the inner corners and leaves
            // the outer end round. A single segment has no inner side and stays round at both
            // ends.
            const QRectF half = segment.adjusted((i == 0) != rtl ? segment.width() / 2 : 0, 0,
                                                 (i == 0) != rtl ? 0 : -segment.width() / 2, 0);
            QPainterPath square;
            square.addRoundedRect(half, 2, 2);
            path = shown.size() == 1 ? round : round.united(square);
        }
        p.drawPath(path);
        x += w + gap;
    }
}

// ---- status tile and legend

StatusTile::StatusTile(QString labelText, std::int64_t count, QColor colour, bool highlight,
                       std::function<void()> action, QWidget *parent)
    : PressableRow(std::move(action), false, parent), m_colour(std::move(colour)), m_highlight(highlight)
{
    setAccessibleName(labelText + u' ' + QString::number(count));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(new Dot(m_colour, 8, this));
    m_label = new QLabel(labelText, this);
    // Plain text keeps Qt from reading markup into the label.
    m_label->setTextFormat(Qt::PlainText);
    top->addWidget(m_label, 1);
    column->addLayout(top);
    m_count = new QLabel(Formats::ltr(QString::number(count)), this);
    m_count->setTextFormat(Qt::PlainText);
    column->addWidget(m_count);
    // Must come after both labels are created, because refreshTheme styles m_label and m_count,
    // which hold no valid pointer before that.
    refreshTheme();
}

QString StatusTile::countText() const { return m_count->text(); }

void StatusTile::refreshTheme()
{
    // The tokens are read on each call and not kept, so calling this again after a theme change
    // restyles both labels. The highlight changes the weight and ink of the name only; the count
    // looks the same either way.
    const J8Tokens &t = tokens();
    QFont f = font();
    f.setWeight(m_highlight ? QFont::DemiBold : QFont::Normal);
    styleLabel(m_label, f, m_highlight ? t.dangerInk : t.inkSoft);
    QFont big = font();
    big.setPointSizeF(17);
    big.setWeight(QFont::DemiBold);
    styleLabel(m_count, big, t.ink);
}

void StatusTile::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_highlight ? t.dangerInk : t.line);
    // The highlight wins over the hover colour, so an invalid tile keeps its danger background
    // under the mouse.
    p.setBrush(m_highlight ? t.dangerSoft : (underMouse() ? t.surfaceAlt : t.surface));
    // The half-pixel inset puts the one-pixel border on whole pixels and keeps it from being cut
    // off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

StatusLegend::StatusLegend(const StatusCounts &counts, std::function<void(DocumentStatus)> open, QWidget *parent)
    : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    int i = 0;
    for (const StatusPaletteEntry &e : statusPalette()) {
        const std::int64_t n = counts[e.status];
        // Only the invalid status can be marked, and only from a count of one. Statuses with a
        // count of zero still get an entry here, unlike in the bar.
        const bool danger = e.status == DocumentStatus::invalid && n >= 1;
        m_invalidHighlight = m_invalidHighlight || danger;
        // The status is captured by value, because e is just a reference to the current element of
        // the loop.
        auto *entry = new PressableRow([open, s = e.status] { open(s); }, false, this);
        entry->setAccessibleName(label(e.status, activeL10n()) + u' ' + QString::number(n));
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(6);
        row->addWidget(new Dot(e.colour, 8, entry));
        QLabel *name = dashLabel(label(e.status, activeL10n()), 9, danger ? 600 : 400, false, entry);
        if (danger)
            name->setStyleSheet(u"color: %1"_s.arg(J8Tokens::of(this).dangerInk.name()));
        row->addWidget(name, 1);
        row->addWidget(dashLabel(Formats::ltr(QString::number(n)), 9, 600, false, entry));
        grid->addWidget(entry, i / 3, i % 3);
        ++i;
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
}

// ---- sent documents

SentDocumentsCard::SentDocumentsCard(const AsyncValue<StatusCounts> &counts, bool compact, std::function<void()> retry,
                                     GoTo go, QWidget *parent)
    : DashCard(parent)
{
    QHBoxLayout *heading = headingRow(body(), dashLabel(kSentTitle.text(l10n()), compact ? 10.5 : 11.5, 600));
    // The offline mark belongs to the counts themselves, so it needs a value. The icon has no
    // visible text, so its meaning goes into both the tooltip and the accessible name.
    if (counts.value && counts.value->offline) {
        auto *icon = new QLabel(this);
        icon->setPixmap(themedIcon(IconSubject::cloudOff, J8Tokens::of(this).inkMuted).pixmap(18, 18));
        icon->setToolTip(kOffline.text(l10n()));
        icon->setAccessibleName(kOffline.text(l10n()));
        heading->addWidget(icon);
        m_offline = icon;
    }
    heading->addStretch(1);
    // Present exactly when counts.value is. The code after the early returns below relies on this
    // when it uses figures without a test.
    const std::optional<SentDocumentsFigures> figures =
        counts.value ? std::optional(SentDocumentsFigures::of(*counts.value)) : std::nullopt;
    // The compact form shows the total here in the heading; the full form shows it larger, in a
    // line of its own below.
    if (compact && figures)
        heading->addWidget(dashLabel(Formats::ltr(QString::number(figures->total)), 17, 700));
    if (!compact)
        heading->addWidget(textButton(arrowAfter(kOpenInDocuments.text(l10n()), this), [go] { go(AppRoutes::documents); },
                                      this));

    if (counts.hasError() && counts.value) {
        // A refresh failed: the counts are from before, not current.
        auto *stale = new InfoBanner(staleDataSentence(l10n(), counts.error), IconSubject::warning, BannerTone::warning,
                                     nullptr, this);
        stale->setObjectName(u"staleCounts"_s);
        body()->addWidget(stale);
        m_stale = stale;
    }
    // Without earlier counts the error takes the place of the content, and retry is offered there.
    // With earlier counts the card goes on below the stale note and draws them.
    if (counts.hasError() && !counts.value) {
        auto *error = new ErrorView(counts.error, retry, true, this);
        body()->addWidget(error);
        m_error = error;
        return;
    }
    if (!counts.value) {
        auto *bar = new QProgressBar(this);
        // A range from 0 to 0 makes the progress bar a busy indicator with no end value. It
        // appears only while there is neither a value nor an error; a reload that still has counts
        // keeps showing them.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedSize(120, 4);
        body()->addWidget(bar, 0, Qt::AlignCenter);
        return;
    }
    const StatusCounts &c = *counts.value;
    if (!compact) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        line->addWidget(dashLabel(Formats::ltr(QString::number(figures->total)), 24, 700), 0, Qt::AlignBaseline);
        m_share = dashLabel(kSubmittedToEta.text(l10n()) + figures->validShare + kValidSuffix.text(l10n()), 9.5, 400,
                            true, this);
        line->addWidget(m_share, 1, Qt::AlignBaseline);
        body()->addLayout(line);
    }
    m_bar = new StatusBar(c, compact ? 8 : 10, this);
    body()->addWidget(m_bar);
    // Shared by the legend and the tiles, so both forms of the card lead to the same location for
    // a status. go is copied, so the callbacks don't depend on the constructor's argument.
    const auto open = [go](DocumentStatus s) { go(sentStatusLocation(s)); };
    if (compact) {
        m_legend = new StatusLegend(c, open, this);
        body()->addWidget(m_legend);
        return;
    }
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    for (const StatusPaletteEntry &e : statusPalette()) {
        // The tile's mark comes from the computed figures, while the legend of the compact form
        // derives its own from the count.
        const bool highlight = e.status == DocumentStatus::invalid && figures->invalidHighlight;
        auto *tile = new StatusTile(label(e.status, l10n()), c[e.status], e.colour, highlight,
                                    [open, s = e.status] { open(s); }, this);
        tiles->addWidget(tile, 1);
        m_tiles.append(tile);
    }
    body()->addLayout(tiles);
}

QString SentDocumentsCard::shareText() const { return m_share ? m_share->text() : QString(); }

// ---- receipts today

ReceiptsTodayCard::ReceiptsTodayCard(const ReceiptsTodayFigures &figures, const std::optional<PosProfile> &pos,
                                     GoTo go, QWidget *parent)
    : DashCard(parent)
{
    QHBoxLayout *heading = headingRow(body(), dashLabel(kReceiptsToday.text(l10n()), 11.5, 600));
    if (pos) {
        QLabel *device = dashLabel(pos->label.isEmpty() ? pos->serial : pos->label, 9.5, 400, true, this);
        // An explicit minimum replaces the label's own, so a long device name can't force the card
        // wider.
        device->setMinimumWidth(20);
        heading->addWidget(device, 1);
    } else {
        heading->addStretch(1);
    }
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(10);
    // The value widget is made without a parent by the caller and handed to the frame here. That
    // lets the card keep m_issued for issuedText while the frame holds the label.
    auto box = [this](const QString &title, QWidget *value) {
        auto *frame = new DashCard(this);
        frame->body()->setContentsMargins(12, 10, 12, 10);
        frame->body()->setSpacing(4);
        frame->body()->addWidget(dashLabel(title, 9, 400, true, frame));
        value->setParent(frame);
        frame->body()->addWidget(value);
        return frame;
    };
    m_issued = dashLabel(Formats::ltr(QString::number(figures.issued)), 17, 700);
    boxes->addWidget(box(kIssued.text(l10n()), m_issued), 1);
    boxes->addWidget(box(kNetSales.text(l10n()), new MoneyText(figures.netSales, u"EGP"_s, 17)), 1);
    body()->addLayout(boxes);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    // With nothing waiting there is no badge and waitingBadge returns null. Three waiting receipts
    // give a badge with the number 3, in the warning tone, or in the error tone once
    // waitingOverdue is set.
    if (figures.waiting > 0) {
        m_badge = new StatusBadge(QString::number(figures.waiting) + kWaiting.text(l10n()),
                                  figures.waitingOverdue ? BadgeTone::error : BadgeTone::warning, false, this);
        footer->addWidget(m_badge);
    }
    if (figures.nextDeadline) {
        m_deadline = dashLabel(kNextDeadline.text(l10n()) + Formats::time(figures.nextDeadline), 9, 400, true, this);
        footer->addWidget(m_deadline);
    }
    footer->addStretch(1);
    auto *till = new QPushButton(kOpenTill.text(l10n()), this);
    connect(till, &QPushButton::clicked, this, [go] { go(AppRoutes::receiptEditor); });
    footer->addWidget(till);
    body()->addLayout(footer);
}

QString ReceiptsTodayCard::issuedText() const { return m_issued->text(); }
// The deadline label exists only if there is a next deadline; otherwise the text is empty.
// m_issued needs no such test, as the constructor creates it in every case.
QString ReceiptsTodayCard::deadlineText() const { return m_deadline ? m_deadline->text() : QString(); }

// ---- drafts

namespace {

// Tells two cases apart: a missing total gives an empty string, for which draftRow adds no amount
// label, while a total that can't be parsed gives the placeholder of Formats::none.
QString amountOrDash(const std::optional<QString> &total)
{
    if (!total)
        return {};
    const std::optional<Decimal> v = Decimal::parse(*total);
    // Money as every other list shows it: two decimals, however many the total was stored with.
    return v ? Formats::moneyAmount(*v) : Formats::none();
}

PressableRow *draftRow(IconSubject icon, QLabel *title, const QString &subtitle, const QString &amount,
                       const QString &when, std::function<void()> action, QWidget *parent)
{
    auto *row = new PressableRow(std::move(action), true, parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(10);
    line->addWidget(new IconTile(icon, 38, std::nullopt, std::nullopt, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The title is created before its row exists, since the caller picks its font, so it gets its
    // parent here.
    title->setParent(row);
    texts->addWidget(title);
    QLabel *sub = dashLabel(subtitle, 9, 400, true, row);
    sub->setMinimumWidth(10);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    auto *end = new QVBoxLayout;
    end->setSpacing(2);
    if (!amount.isEmpty())
        end->addWidget(dashLabel(amount, 10, 600, false, row), 0, Qt::AlignTrailing);
    end->addWidget(dashLabel(when, 8.5, 400, true, row), 0, Qt::AlignTrailing);
    line->addLayout(end);
    return row;
}

} // namespace

DraftsCard::DraftsCard(const DraftsSelection &selection, bool synced, const DateTime &now, GoTo go, QWidget *parent)
    : DashCard(parent)
{
    body()->setSpacing(6);
    QHBoxLayout *heading = headingRow(body(), dashLabel(kDrafts.text(l10n()), 11.5, 600));
    heading->addStretch(1);
    heading->addWidget(textButton(kViewAll.text(l10n()), [go] { go(u"/invoices?tab=drafts"_s); }, this));
    body()->addWidget(dashLabel((synced ? kSynced : kLocalOnly).text(l10n()), 9, 400, true, this));
    // An empty selection ends the card with the hint, and rows() stays empty.
    if (selection.isEmpty()) {
        body()->addWidget(new EmptyView(IconSubject::editNote, kNoDrafts.text(l10n()), kNoDraftsMessage.text(l10n()),
                                        nullptr, this));
        return;
    }
    for (const DraftSummary &d : selection.invoiceDrafts) {
        // An internal ID is set in the mono font; the fallback for a draft without one is ordinary
        // text in the language of the user.
        QLabel *title = d.internalId.isEmpty() ? dashLabel(kUntitled.text(l10n()), 10, 600)
                                               : monoLabel(d.internalId, 10, false, nullptr);
        QStringList sub{label(d.documentType, l10n())};
        if (!d.receiverName.isEmpty())
            sub.append(d.receiverName);
        // The draft's id is copied into the action, because the card doesn't keep the selection
        // that d refers to.
        auto *row = draftRow(IconSubject::description, title, Formats::join(sub), amountOrDash(d.totalAmount),
                             Formats::relative(d.updatedAt, now), [go, id = d.id] { go(AppRoutes::draft(id)); }, this);
        body()->addWidget(row);
        m_rows.append(row);
    }
    // Receipt drafts follow all the invoice drafts; the two lists are not merged by time.
    for (const SavedReceiptDraft &r : selection.receiptDrafts) {
        QStringList descriptions;
        for (const auto &line : r.draft.lines) {
            // Lines with a blank description are skipped, so no stray commas appear: " Tea ", ""
            // and "Cake" become "Tea, Cake".
            const QString text = line.description.trimmed();
            if (!text.isEmpty())
                descriptions.append(text);
        }
        auto *row = draftRow(IconSubject::pointOfSale, dashLabel(kReceiptDraft.text(l10n()), 10, 600),
                             descriptions.join(u", "_s), amountOrDash(r.totalAmount), Formats::relative(r.updatedAt, now),
                             [go, id = r.draft.id] { go(AppRoutes::receiptDraft(id)); }, this);
        body()->addWidget(row);
        m_rows.append(row);
    }
}

// ---- recent submissions

SubmissionRowText submissionRowText(const LocalSubmission &s, const QList<DraftSummary> &drafts)
{
    SubmissionRowText text;
    QStringList ids;
    // All documents contribute their ID, but the receiver and the amount below come from the first
    // document's draft alone. The amount is thus not the sum of a submission with several
    // documents.
    for (const LocalSubmissionDocument &d : s.documents)
        ids.append(d.internalId);
    text.ids = ids.join(u", "_s);
    // A stored submission without documents shows no receiver or amount.
    if (s.documents.isEmpty() || !s.documents.first().draftId)
        return text;
    const QString draftId = *s.documents.first().draftId;
    // The submission only refers to its draft, so the details are looked up by id. If the draft is
    // no longer in the list, the receiver stays empty and the amount unset; a total that doesn't
    // parse leaves the amount unset too.
    for (const DraftSummary &d : drafts) {
        if (d.id != draftId)
            continue;
        text.receiver = d.receiverName;
        if (d.totalAmount)
            text.amount = Decimal::parse(*d.totalAmount);
        break;
    }
    return text;
}

RecentSubmissionsCard::RecentSubmissionsCard(const AsyncValue<QList<LocalSubmission>> &submissions,
                                             const QList<DraftSummary> &drafts, bool compact, bool dense,
                                             const DateTime &now, GoTo go, QWidget *parent)
    : DashCard(parent)
{
    body()->setSpacing(0);
    QHBoxLayout *heading = headingRow(body(), dashLabel(kRecent.text(l10n()), compact ? 10.5 : 11.5, 600));
    heading->addStretch(1);
    heading->addWidget(
        textButton(arrowAfter(kViewAll.text(l10n()), this), [go] { go(u"/invoices?tab=submissions"_s); }, this));

    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 6, 0, 0);
    rows->setSpacing(0);
    auto *empty = new EmptyView(IconSubject::outbox, kNoSubmissions.text(l10n()), kNoSubmissionsMessage.text(l10n()));
    auto *view = new AsyncValueView(content, {}, empty, this);
    // The predicate tells the view when a loaded list counts as empty, which is what the EmptyView
    // above is for.
    view->setState<QList<LocalSubmission>>(submissions, [](const QList<LocalSubmission> &l) { return l.isEmpty(); });
    body()->addWidget(view);
    if (!submissions.value)
        return;

    // The table needs the full width, so either flag alone switches to the two-line form. Until a
    // value is there, tableForm stays false.
    m_table = !compact && !dense;
    // At most five, in the order in which they were passed in; a shorter list is taken whole.
    const QList<LocalSubmission> shown = submissions.value->mid(0, 5);
    if (m_table) {
        auto *header = new QHBoxLayout;
        header->setContentsMargins(0, 4, 0, 4);
        header->setSpacing(10); // as the rows below, so that headings stand apart as their columns do
        // A width of 0 marks the column that takes the remaining space. The widths must match
        // those set in the rows below, or headings and cells drift apart. At a content width of
        // 800, the fixed columns take 560 and the four gaps 40, which leaves 200 for the receiver.
        auto column = [&](const Tx &title, int width, Qt::Alignment align = Qt::AlignLeading) {
            QLabel *l = dashLabel(title.text(l10n()), 8.5, 600, true, content);
            l->setAlignment(align | Qt::AlignVCenter);
            if (width > 0)
                l->setFixedWidth(width);
            header->addWidget(l, width > 0 ? 0 : 1);
        };
        column(kColumnId, 180);
        column(kColumnReceiver, 0);
        column(kColumnSubmitted, 130);
        column(kColumnAmount, 110, Qt::AlignTrailing);
        column(kColumnStatus, 140);
        rows->addLayout(header);
    }
    for (const LocalSubmission &s : shown) {
        const SubmissionRowText text = submissionRowText(s, drafts);
        // A single document shows its own state; several show the overall status of the
        // submission. A submission without documents also takes the second branch, so first() is
        // not called on an empty list.
        StatusBadge *badge = s.documents.size() == 1 ? StatusBadge::local(s.documents.first().state)
                                                     : StatusBadge::submission(s.overallStatus);
        const QString when = Formats::relative(s.submittedAt, now);
        auto *row = new PressableRow([go, id = s.id] { go(AppRoutes::submission(id)); }, true, content);
        auto *line = new QHBoxLayout(row);
        line->setSpacing(10);
        if (m_table) {
            row->setFixedHeight(50);
            line->setContentsMargins(0, 0, 0, 0);
            QLabel *ids = monoLabel(text.ids, 9.5, false, row);
            ids->setFixedWidth(180);
            line->addWidget(ids);
            QLabel *receiver = dashLabel(text.receiver, 9.5, 400, false, row);
            receiver->setMinimumWidth(10);
            line->addWidget(receiver, 1);
            QLabel *time = dashLabel(when, 9, 400, true, row);
            time->setFixedWidth(130);
            line->addWidget(time);
            // A missing amount still gets its empty label, because the fixed width keeps the
            // status column in place.
            QLabel *amount = dashLabel(text.amount ? Formats::amount(*text.amount) : QString(), 9.5, 400, false, row);
            amount->setFixedWidth(110);
            amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
            line->addWidget(amount);
            // The holder has the width of the column, and the stretch after the badge lets the
            // badge keep its natural size at the leading side.
            auto *status = new QWidget(row);
            status->setFixedWidth(140);
            auto *statusRow = new QHBoxLayout(status);
            statusRow->setContentsMargins(0, 0, 0, 0);
            badge->setParent(status);
            statusRow->addWidget(badge);
            statusRow->addStretch(1);
            line->addWidget(status);
            m_texts.append({text.ids, text.receiver});
        } else {
            row->setMinimumHeight(60);
            line->setContentsMargins(0, 8, 0, 8);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            // With a known receiver, the receiver leads and the IDs join the time on the second
            // line. Without one, the IDs move up in the mono font and the time stands alone.
            const bool named = !text.receiver.isEmpty();
            const QString first = named ? text.receiver : text.ids;
            const QString second = named ? Formats::join({text.ids, when}) : when;
            QLabel *firstLabel = named ? dashLabel(first, 10, 600, false, row) : monoLabel(first, 10, false, row);
            firstLabel->setMinimumWidth(10);
            texts->addWidget(firstLabel);
            texts->addWidget(monoLabel(second, 8.5, true, row));
            line->addLayout(texts, 1);
            badge->setParent(row);
            line->addWidget(badge);
            m_texts.append({first, second});
        }
        rows->addWidget(row);
        // Rows, badges and texts each grow by one entry per submission, so the same index in all
        // three lists means the same submission.
        m_rows.append(row);
        m_badges.append(badge);
    }
}

} // namespace ravlo
