/*
 * Shows documents as a list that a delegate paints, as a table or in two-line rows, with banners
 * above and a footer after the last row. setState passes the rows to the model, which reports them
 * as added, replaced or unchanged, and the delegate caches each row's fitted texts until something
 * they depend on changes. Painting, tooltips and clicks share the column layout of cellsOf, so
 * they must keep passing it the same widths. Mouse events are caught on the viewport and become
 * callbacks. More rows are asked for by the footer, by scrolling near the end, or once after a new
 * state.
 */
#include "presentation/features/documents/view/document_rows.h"

#include "l10n/formats.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/app/container/failure_pointer.h"
#include "presentation/features/documents/document_rows_rules.h"
#include "presentation/features/documents/view/document_texts.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kOffline{u"You're offline — showing saved data.", u"أنت غير متصل — يتم عرض البيانات المحفوظة."};
constexpr Tx kNoDocuments{u"No documents found", u"لم يتم العثور على مستندات"};
constexpr Tx kTryAnother{u"Try another date range or clear the filters.", u"جرّب نطاق تاريخ آخر أو امسح التصفية."};
constexpr Tx kLoadMore{u"Load more", u"تحميل المزيد"};
constexpr Tx kEverything{u"That's everything", u"لا يوجد المزيد"};
constexpr Tx kHeadCounterparty{u"Counterparty · internal ID", u"الطرف الآخر · الرقم الداخلي"};
constexpr Tx kHeadIssued{u"Issued", u"الإصدار"};
constexpr Tx kHeadAmount{u"Amount EGP", u"المبلغ ج.م"};
constexpr Tx kHeadStatus{u"Status", u"الحالة"};
constexpr Tx kReceivedWord{u"received", u"وارد"};
constexpr Tx kSelectRow{u"Select ", u"تحديد "};

constexpr int kHeaderHeight = 36;
constexpr int kTableRowHeight = 58;
constexpr int kTwoLineHeight = 72;

// Arabic runs (a receiver's name) fall back to the Arabic family, whose letters join.
QFont mono(qreal size)
{
    return AppTheme::mono(size);
}

BadgeTone toneOf(DocumentStatus s)
{
    switch (s) {
    case DocumentStatus::valid: return BadgeTone::success;
    case DocumentStatus::invalid: return BadgeTone::error;
    case DocumentStatus::submitted: return BadgeTone::pending;
    case DocumentStatus::rejected: return BadgeTone::warning;
    default: return BadgeTone::neutral;
    }
}

// Empty when the document has no known type; the table's muted line leaves out an empty one.
QString typeLabel(const DocumentSummary &d, const AppLocalizations &l10n)
{
    const auto type = d.documentType();
    return type ? label(*type, l10n) : QString();
}

// The table's cells of one row, in reading order, laid out in a left-to-right frame; callers
// mirror them with QStyle::visualRect.
struct Cells
{
    QRect leading, counterparty, issueDate, amount, status, trailing;
    bool dateShown = false, trailingShown = false;
};

// The counterparty keeps at least this much before the amount cell gives way.
constexpr int kCounterpartyMin = 40;

// `widestAmount`: the advance of the widest realistic amount in the row's font; the amount cell
// takes it (never less than the base width) while the counterparty keeps its minimum.
Cells cellsOf(const QRect &row, bool trailing, int widestAmount)
{
    Cells c;
    int x = row.left() + RowCells::sidePadding;
    const int right = row.right() - RowCells::sidePadding;
    c.dateShown = RowCells::showsIssueDate(row.width());
    c.trailingShown = trailing;
    // Captures `x` by reference: each cell starts where `x` stands at the call, so `x` must be
    // moved on before the next cell is made.
    const auto cell = [&](int width) { return QRect(x, row.top(), width, row.height()); };
    c.leading = cell(RowCells::leading);
    x += RowCells::leading + RowCells::gap;
    int fixed = RowCells::gap + RowCells::status;
    if (c.dateShown)
        fixed += RowCells::issueDate + RowCells::gap;
    if (trailing)
        fixed += RowCells::trailing + RowCells::gap;
    // With 160 px left for both cells and a widest amount of 130, the amount may take min(130, 160
    // − 40) = 120, or its base width if that is more.
    const int amount = std::max(RowCells::amount, std::min(widestAmount, right - x - fixed - kCounterpartyMin));
    fixed += amount;
    // The minimum keeps the width positive when a narrow row has nothing left; the cells after it
    // then start further right.
    const int rest = std::max(kCounterpartyMin, right - x - fixed);
    c.counterparty = cell(rest);
    x += rest + RowCells::gap;
    if (c.dateShown) {
        c.issueDate = cell(RowCells::issueDate);
        x += RowCells::issueDate + RowCells::gap;
    }
    c.amount = cell(amount);
    x += amount + RowCells::gap;
    c.status = cell(RowCells::status);
    x += RowCells::status + RowCells::gap;
    if (trailing)
        c.trailing = cell(RowCells::trailing);
    return c;
}

// Room beyond a text's advance: shaped Arabic may take a pixel or two more.
constexpr int kBadgeSlack = 2;

// The advance of the widest amount under a billion, "999,999,999.99" in the font's widest digit,
// written as the language writes amounts.
int widestAmountAdvance(const QFont &font)
{
    const QFontMetrics metrics(font);
    // The value is 111,111,111.11. Replacing its ones by each digit in turn, as in 888,888,888.88,
    // measures every digit with the separators kept as the formatter wrote them.
    const QString ones = Formats::moneyAmount(Decimal::fromUnscaled(11'111'111'111, 2));
    int widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QString(ones).replace(u'1', QChar(digit))));
    return widest + kBadgeSlack;
}

// An amount whole when it fits its cell, else cut with an ellipsis (the tooltip gives it whole).
QString fittedAmount(const QString &amount, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    // A fitting amount comes back unchanged, which lets helpEvent recognise a cut one by comparing
    // it with the whole.
    return metrics.horizontalAdvance(amount) <= width ? amount : metrics.elidedText(amount, Qt::ElideRight, width);
}

// The status pill of a row: its label as fitted to the cell and the pill's width.
void paintBadge(QPainter *p, const QWidget *view, const QRect &cell, DocumentStatus status, const QString &shown,
                int width, const QFont &font, bool alignEnd)
{
    const J8Tokens &t = J8Tokens::of(view);
    const Qt::LayoutDirection dir = view->layoutDirection();
    // The cell is already placed for the direction; the pill sits at its start or its end.
    const bool atRight = alignEnd != (dir == Qt::RightToLeft);
    // right() is the last pixel inside the cell, hence the + 1: in a cell from 0 to 99 a pill 60
    // wide starts at 40.
    const QRect pill(atRight ? cell.right() - width + 1 : cell.left(), cell.center().y() - 12, width, 24);
    const auto [bg, fg] = StatusBadge::colors(t, toneOf(status));
    p->setPen(Qt::NoPen);
    p->setBrush(bg);
    p->drawRoundedRect(pill, 12, 12);
    const QRect dot = QStyle::visualRect(dir, pill, QRect(pill.left() + 10, pill.center().y() - 3, 6, 6));
    p->setBrush(fg);
    p->drawEllipse(dot);
    p->setPen(fg);
    p->setFont(font);
    // The 20 px before the text (10 of margin, the dot's 6 and a gap of 4) and the 6 after it make
    // the 26 that badgeText and badgeWidth reserve; these must change together.
    p->drawText(QStyle::visualRect(dir, pill, QRect(pill.left() + 20, pill.top(), pill.width() - 26, 24)),
                Qt::AlignVCenter | Qt::AlignLeading, shown);
}

// Paints the header and the rows; the footer is a real widget and gets only its height here. Qt's
// paint and sizeHint are const, so the caches are mutable and are brought up to date on the way
// into painting.
class DocumentRowDelegate final : public QStyledItemDelegate
{
public:
    DocumentRowDelegate(const DocumentRowsModel &model, DocumentRows *rows, QWidget *view)
        : QStyledItemDelegate(view), m_model(model), m_rows(rows), m_view(view)
    {
        // Other rows are made again; rows added at the end leave the earlier ones as they are.
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { m_prepared.clear(); });
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        switch (m_model.kind(index.row())) {
        case DocumentRowsModel::header: return {300, kHeaderHeight};
        case DocumentRowsModel::row: return {300, m_model.table() ? kTableRowHeight : kTwoLineHeight};
        // The footer's item is as tall as the footer widget asks, so an error view gets its room.
        // The view learns of a new height only when it lays out again, which
        // DocumentRows::setState makes it do.
        case DocumentRowsModel::footer: {
            const QWidget *footer = m_rows->footer();
            return {300, footer ? std::max(48, footer->sizeHint().height()) : 48};
        }
        }
        return {300, 48};
    }

    // The widest realistic amount in the heavier weight of the table's amounts.
    int widestAmount() const { return fonts().widestAmount; }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() == QEvent::ToolTip && index.isValid() && m_model.kind(index.row()) == DocumentRowsModel::row) {
            const PreparedRow &r = prepared(index.row(), option.rect.width());
            const QRect cell = amountRect(option.rect, r);
            // Only a cut amount gets its own tooltip, and only over its cell; elsewhere the base
            // class shows the model's tooltip text.
            if (r.amount != r.amountWhole && cell.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), r.amountWhole, view->viewport(), cell);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const J8Tokens &t = J8Tokens::of(m_view);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const DocumentRowsModel::Kind kind = m_model.kind(index.row());
        if (kind == DocumentRowsModel::header)
            paintHeader(p, option.rect, t);
        else if (kind == DocumentRowsModel::row)
            paintRow(p, option, index.row(), t);
        p->restore();
    }

private:
    // The fonts of the rows, made again when the theme's families change, and the amount cell's
    // room, again in the other language.
    struct Fonts
    {
        QStringList families, badgeFamilies;
        bool arabic = false;
        QFont title, titleOpen, date, header, strong, badge, mono;
        int widestAmount = 0;
    };

    // What a row paints, made once and again only when the rows, the language, the fonts, the
    // form, the list's width or the row's weight (open or not) change: a scrolled frame formats
    // and measures nothing.
    struct PreparedRow
    {
        // Looking up a missing key in the hash creates a default entry; this flag tells such an
        // entry from a finished one.
        bool made = false;
        bool open = false; // the weight the texts were fitted in
        QString title;
        QString meta; // the muted line under the title
        QString date; // the table's issue date
        QString amountWhole;
        QString amount;      // whole, or cut with an ellipsis where the cell is too short
        int amountWidth = 0; // the two-line form's amount box
        QString badge;       // the status, fitted to its cell
        int badgeWidth = 0;  // the pill's width
    };

    // What every prepared text depends on beyond its own row.
    struct PreparedFor
    {
        // No real row has this width, so the first comparison fails and fills in the key.
        int width = -1;
        bool table = false;
        bool wide = false;
        bool english = false;
        friend bool operator==(const PreparedFor &, const PreparedFor &) = default;
    };

    struct Header
    {
        QString counterparty, issued, amount, status;
    };

    // Flips a left-to-right rectangle within its frame when the layout runs right to left: in a
    // row 360 wide, a 22 px cell starting at 16 moves to 322, again 16 from the edge.
    QRect mirror(const QRect &within, const QRect &r) const { return QStyle::visualRect(m_view->layoutDirection(), within, r); }

    const Fonts &fonts() const
    {
        const AppTheme theme = themeFor(m_view);
        QStringList families = theme.families(TextRole::bodyMedium);
        QStringList badgeFamilies = theme.families(TextRole::labelSmall);
        const bool arabic = Formats::isArabic();
        // Compared on each call, so a change of theme or language is noticed at the next paint
        // without a signal. Texts fitted in the old fonts no longer hold, so the rows and the
        // header are dropped with them.
        if (!m_fonts || m_fonts->families != families || m_fonts->badgeFamilies != badgeFamilies || m_fonts->arabic != arabic) {
            Fonts f;
            f.families = std::move(families);
            f.badgeFamilies = std::move(badgeFamilies);
            f.arabic = arabic;
            f.title = AppFonts::make(f.families, 13.5, 500);
            f.titleOpen = AppFonts::make(f.families, 13.5, 600);
            f.date = AppFonts::make(f.families, 13.5);
            f.header = AppFonts::make(f.families, 12, 500);
            f.strong = AppFonts::make(f.families, 15, 600);
            f.badge = AppFonts::make(f.badgeFamilies, 12, 600);
            f.mono = mono(12);
            // Measured in the weight of the open row, the wider of the two, so opening a row does
            // not move the columns.
            f.widestAmount = widestAmountAdvance(f.titleOpen);
            m_fonts = std::move(f);
            m_prepared.clear();
            m_header.reset();
        }
        return *m_fonts;
    }

    // The prepared row of an item for a row of that width, made or fitted again when needed.
    const PreparedRow &prepared(int item, int width) const
    {
        const Fonts &f = fonts();
        const AppLocalizations &l10n = activeL10n();
        const PreparedFor now{width, m_model.table(), m_rows->wideTable(), l10n.isEnglish()};
        // One key covers all rows, so a single difference, such as one pixel of width while
        // resizing, drops every prepared row and the header.
        if (now != m_preparedFor) {
            m_prepared.clear();
            m_header.reset();
            m_preparedFor = now;
        }
        const DocumentRowItem &rowItem = m_model.rowAt(item);
        const DocumentSummary &d = rowItem.summary;
        const bool open = m_model.isOpen(d.uuid);
        // The table's header is item 0, so its first row, item 1, gets key 0 as in the other form.
        // The reference points into the hash and holds only until another row is prepared or the
        // hash is cleared.
        PreparedRow &r = m_prepared[item - (m_model.table() ? 1 : 0)];
        // Opening or closing a row changes its weight and so its fitting, for that row only. The
        // checked mark is not kept here, as paintRow asks the model for it each time.
        if (r.made && r.open == open)
            return r;

        r = PreparedRow();
        r.made = true;
        r.open = open;
        // Placed at the origin because only widths count here; the texts then serve the row at any
        // scroll position.
        const QRect row(0, 0, width, m_model.table() ? kTableRowHeight : kTwoLineHeight);
        const QString title = rowTitle(d, rowItem.direction);
        const bool received = rowItem.direction == DocumentDirection::received;
        const QString type = typeLabel(d, l10n);
        r.amountWhole = Formats::moneyAmount(d.total);
        const QString status = label(d.status, l10n);
        r.badge = badgeText(status, f.badge, RowCells::status);
        // A label of 50 px makes a pill of 50 + 2 + 26 = 78, unless the status cell is narrower.
        r.badgeWidth = std::min(RowCells::status, QFontMetrics(f.badge).horizontalAdvance(r.badge) + kBadgeSlack + 26);
        QStringList parts;
        if (d.internalId && !d.internalId->isEmpty())
            parts << *d.internalId;
        if (m_model.table()) {
            const Cells c = cellsOf(row, m_preparedFor.wide, f.widestAmount);
            const QFont &titleFont = open ? f.titleOpen : f.title;
            const int name = c.counterparty.width();
            r.title = QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, name);
            // The table's muted line reads internal ID, type, then "received"; the issue date has
            // its own column.
            if (!type.isEmpty())
                parts << type;
            if (received)
                parts << kReceivedWord.text(l10n);
            r.meta = QFontMetrics(f.mono).elidedText(Formats::join(parts), Qt::ElideRight, name);
            if (c.dateShown)
                r.date = Formats::shortDate(d.dateTimeIssued);
            r.amount = fittedAmount(r.amountWhole, titleFont, c.amount.width());
            return r;
        }
        // The first line is shared as follows: a row of 360 leaves 328 inside the margins; an
        // amount of 100 gets a box of 104, and the title 328 − 30 − 104 − 8 = 186. The 30 is the
        // 22 px icon with its gap. paintRow repeats these sums and must stay in step.
        const QRect inner = row.adjusted(16, 10, -16, -10);
        const QFontMetrics strong(f.strong);
        // The title keeps its 20 px; past that a very narrow row cuts the amount.
        r.amountWidth = std::min(strong.horizontalAdvance(r.amountWhole) + 4, std::max(20, inner.width() - 30 - 20 - 8));
        r.amount = fittedAmount(r.amountWhole, f.strong, r.amountWidth);
        r.title = strong.elidedText(title, Qt::ElideRight, std::max(20, inner.width() - 30 - r.amountWidth - 8));
        // This form has no date column, so the muted line ends in one word or date: "received" for
        // a received document, the issue date for other invoices and documents of no known type,
        // and the type for the rest.
        const auto code = d.documentType();
        if (received)
            parts << kReceivedWord.text(l10n);
        else if (!code || *code == DocumentTypeCode::invoice)
            parts << Formats::shortDate(d.dateTimeIssued);
        else
            parts << type;
        // The second line is shared with the status, whose full cell is kept free even when the
        // pill is narrower.
        r.meta = QFontMetrics(f.mono).elidedText(Formats::join(parts), Qt::ElideRight,
                                                 std::max(20, inner.width() - 30 - RowCells::status - 8));
        return r;
    }

    // Where a row's amount is drawn.
    QRect amountRect(const QRect &row, const PreparedRow &r) const
    {
        // Uses the same cells the amount was fitted to, so the tooltip's area matches the painted
        // text.
        if (m_model.table())
            return mirror(row, cellsOf(row, m_rows->wideTable(), fonts().widestAmount).amount);
        const QRect inner = row.adjusted(16, 10, -16, -10);
        return mirror(row, QRect(inner.right() - r.amountWidth + 1, inner.top(), r.amountWidth, 26));
    }

    void paintHeader(QPainter *p, const QRect &row, const J8Tokens &t) const
    {
        // Through the row preparation: it drops the header's texts with the rows'.
        const Fonts &f = fonts();
        const PreparedFor now{row.width(), m_model.table(), m_rows->wideTable(), activeL10n().isEnglish()};
        // The header does not go through prepared(), so the same check stands here. Whichever is
        // painted first after a change drops both caches and stores the new key; the other then
        // finds it current.
        if (now != m_preparedFor) {
            m_prepared.clear();
            m_header.reset();
            m_preparedFor = now;
        }
        p->fillRect(row, t.surface);
        p->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), t.line);
        const Cells c = cellsOf(row, m_preparedFor.wide, f.widestAmount);
        // Fitted once, then kept until the fonts or the key change.
        if (!m_header) {
            const AppLocalizations &l10n = activeL10n();
            const QFontMetrics metrics(f.header);
            const auto fit = [&](const Tx &text, const QRect &cell) { return metrics.elidedText(text.text(l10n), Qt::ElideRight, cell.width()); };
            m_header = Header{fit(kHeadCounterparty, c.counterparty), fit(kHeadIssued, c.issueDate), fit(kHeadAmount, c.amount),
                              fit(kHeadStatus, c.status)};
        }
        p->setFont(f.header);
        p->setPen(t.inkMuted);
        // Both steps are needed for right-to-left: mirror moves the cell, and the leading or
        // trailing alignment follows the painter's direction inside it.
        const auto text = [&](const QRect &cell, const QString &s, Qt::Alignment a) {
            p->drawText(mirror(row, cell), Qt::AlignVCenter | a, s);
        };
        text(c.counterparty, m_header->counterparty, Qt::AlignLeading);
        if (c.dateShown)
            text(c.issueDate, m_header->issued, Qt::AlignLeading);
        text(c.amount, m_header->amount, Qt::AlignTrailing);
        text(c.status, m_header->status, Qt::AlignLeading);
    }

    void paintLeading(QPainter *p, const QRect &cell, const DocumentRowItem &item, const J8Tokens &t) const
    {
        const QRect box(cell.left(), cell.center().y() - 11, 22, 22);
        IconSubject icon;
        QColor color = t.inkMuted;
        // While selecting, the check box takes the place of the direction icon, so the other cells
        // keep their positions.
        if (m_model.selecting()) {
            const bool checked = m_model.isChecked(item.summary.uuid);
            icon = checked ? IconSubject::checkBox : IconSubject::checkBoxBlank;
            color = checked ? t.primary : t.inkSoft;
        } else if (item.direction == DocumentDirection::received) {
            icon = IconSubject::callReceived;
            color = t.infoInk;
        } else if (item.direction == DocumentDirection::sent) {
            icon = IconSubject::callMade;
        } else {
            icon = IconSubject::description;
        }
        themedIcon(icon, color).paint(p, box);
    }

    void paintRow(QPainter *p, const QStyleOptionViewItem &option, int item, const J8Tokens &t) const
    {
        const QRect row = option.rect;
        const PreparedRow &r = prepared(item, row.width());
        // Must come after prepared(), which calls fonts() and so fills m_fonts; before that the
        // optional may be empty.
        const Fonts &f = *m_fonts;
        const DocumentRowItem &rowItem = m_model.rowAt(item);
        const DocumentSummary &d = rowItem.summary;
        const bool open = r.open;
        const bool marked = open || m_model.isChecked(d.uuid);
        // The mark of an open or checked row wins over the hover colour. The bar at the start,
        // drawn next, belongs to the open row alone and tells it from a checked one.
        p->fillRect(row, marked ? t.accentSoft : ((option.state & QStyle::State_MouseOver) ? t.surfaceAlt : t.surface));
        if (open)
            p->fillRect(mirror(row, QRect(row.left(), row.top(), 3, row.height())), t.primary);
        p->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), t.line);

        if (m_model.table()) {
            const Cells c = cellsOf(row, m_preparedFor.wide, f.widestAmount);
            paintLeading(p, mirror(row, c.leading), rowItem, t);
            const QRect name = mirror(row, c.counterparty);
            const QFont &titleFont = open ? f.titleOpen : f.title;
            p->setFont(titleFont);
            p->setPen(t.ink);
            p->drawText(QRect(name.left(), row.top() + 9, name.width(), 22), Qt::AlignVCenter | Qt::AlignLeading, r.title);
            p->setFont(f.mono);
            p->setPen(t.inkMuted);
            p->drawText(QRect(name.left(), row.top() + 31, name.width(), 18), Qt::AlignVCenter | Qt::AlignLeading, r.meta);
            if (c.dateShown) {
                p->setFont(f.date);
                p->setPen(t.inkSoft);
                p->drawText(mirror(row, c.issueDate), Qt::AlignVCenter | Qt::AlignLeading, r.date);
            }
            p->setFont(titleFont);
            p->setPen(t.ink);
            p->drawText(mirror(row, c.amount), Qt::AlignVCenter | Qt::AlignTrailing, r.amount);
            paintBadge(p, m_view, mirror(row, c.status), d.status, r.badge, r.badgeWidth, f.badge, false);
            // The icons go away while selecting, and hitAt then reports the whole row as one
            // target.
            if (c.trailingShown && !m_model.selecting()) {
                const QRect trailing = mirror(row, c.trailing);
                // Two touching targets of 28 × 32: `end` takes the cell's last 28 px and `before`
                // the 28 ahead of it. The trailing cell is already placed, so they are mirrored
                // within it. hitAt repeats these numbers; change both together.
                const QRect end = mirror(trailing, QRect(trailing.right() - 27, row.center().y() - 16, 28, 32));
                const QRect before = mirror(trailing, QRect(trailing.right() - 55, row.center().y() - 16, 28, 32));
                // The margins of 4 and 6 leave a 20 × 20 icon inside its 28 × 32 target.
                themedIcon(IconSubject::print, t.inkSoft).paint(p, before.adjusted(4, 6, -4, -6));
                themedIcon(IconSubject::download, t.inkSoft).paint(p, end.adjusted(4, 6, -4, -6));
            }
            return;
        }

        // Two lines.
        const QRect inner = row.adjusted(16, 10, -16, -10);
        paintLeading(p, mirror(row, QRect(inner.left(), inner.top(), 22, 26)), rowItem, t);
        p->setFont(f.strong);
        const QRect titleRect(inner.left() + 30, inner.top(), std::max(20, inner.width() - 30 - r.amountWidth - 8), 26);
        p->setPen(t.ink);
        p->drawText(mirror(row, titleRect), Qt::AlignVCenter | Qt::AlignLeading, r.title);
        p->drawText(amountRect(row, r), Qt::AlignVCenter | Qt::AlignTrailing, r.amount);
        // The whole status cell is placed at the row's end and paintBadge sets the pill against
        // its outer side, so pills of different widths line up there.
        const QRect badge(inner.right() - RowCells::status + 1, inner.top() + 28, RowCells::status, 24);
        p->setFont(f.mono);
        p->setPen(t.inkMuted);
        const QRect line(inner.left() + 30, inner.top() + 28, std::max(20, inner.width() - 30 - RowCells::status - 8), 24);
        p->drawText(mirror(row, line), Qt::AlignVCenter | Qt::AlignLeading, r.meta);
        paintBadge(p, m_view, mirror(row, badge), d.status, r.badge, r.badgeWidth, f.badge, true);
    }

    const DocumentRowsModel &m_model;
    DocumentRows *m_rows;
    QWidget *m_view;
    mutable std::optional<Fonts> m_fonts;
    mutable PreparedFor m_preparedFor;
    mutable QHash<int, PreparedRow> m_prepared; // by row, from the first
    mutable std::optional<Header> m_header;
};

} // namespace

QString badgeText(const QString &text, const QFont &font, int cellWidth)
{
    const QFontMetrics metrics(font);
    // In a cell of 100 the text has 74 px, so a label up to 72 stays whole and a longer one is cut
    // to 72; the slack of 2 is left in both cases.
    const int room = cellWidth - 26;
    if (metrics.horizontalAdvance(text) + kBadgeSlack <= room)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, room - kBadgeSlack);
}

// ---- model

void DocumentRowsModel::setRows(QList<DocumentRowItem> rows, bool table)
{
    // Old rows followed by new ones are reported as an insertion instead of a reset, which would
    // make the delegate prepare all rows again. An empty list or a change of form goes the other
    // way.
    bool extends = table == m_table && rows.size() > m_rows.size() && !m_rows.isEmpty();
    for (qsizetype i = 0; extends && i < m_rows.size(); ++i)
        extends = rows.at(i).summary == m_rows.at(i).summary && rows.at(i).direction == m_rows.at(i).direction;
    if (extends) {
        // With a header and 20 old rows the footer is item 21; for 30 rows the insertion covers
        // items 21 to 30 and the footer moves to 31.
        const int first = int(m_rows.size()) + (m_table ? 1 : 0);
        beginInsertRows({}, first, first + int(rows.size() - m_rows.size()) - 1);
        m_rows = std::move(rows);
        endInsertRows();
        return;
    }
    bool same = table == m_table && rows.size() == m_rows.size();
    for (qsizetype i = 0; same && i < m_rows.size(); ++i)
        same = rows.at(i).summary == m_rows.at(i).summary && rows.at(i).direction == m_rows.at(i).direction;
    // The same rows again raise no signal, so a refresh without news leaves the view and the
    // prepared texts alone.
    if (same)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    m_table = table;
    endResetModel();
}

void DocumentRowsModel::setMarks(std::optional<QString> open, bool selecting, QSet<QString> checked)
{
    // Marks change only how rows look, never their number or height, so a data change over all
    // items is enough.
    if (open == m_open && selecting == m_selecting && checked == m_checked)
        return;
    m_open = std::move(open);
    m_selecting = selecting;
    m_checked = std::move(checked);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

int DocumentRowsModel::rowCount(const QModelIndex &parent) const
{
    // The footer counts as an item even with no rows: an empty list has 1 item, an empty table 2.
    // A valid parent gives 0 because the list is flat.
    return parent.isValid() ? 0 : int(m_rows.size()) + (m_table ? 1 : 0) + 1;
}

DocumentRowsModel::Kind DocumentRowsModel::kind(int item) const
{
    // The header is tested before the footer. A number outside the list comes out as a row, so
    // callers check for a valid item first.
    if (m_table && item == 0)
        return header;
    if (item == rowCount() - 1)
        return footer;
    return row;
}

QVariant DocumentRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Kind k = kind(index.row());
    // The kind is answered for each item; the roles below exist for document rows only.
    if (role == KindRole)
        return int(k);
    if (k != row)
        return {};
    const DocumentRowItem &item = rowAt(index.row());
    if (role == UuidRole)
        return item.summary.uuid;
    if (role == Qt::DisplayRole)
        return rowTitle(item.summary, item.direction);
    // In selection mode the row is its check box to assistive technology.
    if (role == Qt::AccessibleTextRole)
        return m_selecting ? kSelectRow.text(activeL10n()) + rowTitle(item.summary, item.direction)
                           : rowTitle(item.summary, item.direction);
    // Outside selection mode there is no check state at all, in step with flags().
    if (role == Qt::CheckStateRole && m_selecting)
        return isChecked(item.summary.uuid) ? Qt::Checked : Qt::Unchecked;
    // Puts the direction icon into words; a document with neither direction gives its type.
    if (role == Qt::ToolTipRole) {
        const AppLocalizations &l10n = activeL10n();
        if (item.direction == DocumentDirection::received)
            return document_texts::kReceived.text(l10n);
        if (item.direction == DocumentDirection::sent)
            return document_texts::kSent.text(l10n);
        return typeLabel(item.summary, l10n);
    }
    return {};
}

Qt::ItemFlags DocumentRowsModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    return m_selecting && index.isValid() && kind(index.row()) == row ? base | Qt::ItemIsUserCheckable : base;
}

// ---- footer

DocumentListFooter::DocumentListFooter(std::function<void()> loadMore, QWidget *parent)
    : ThemedWidget(parent), m_loadMore(std::move(loadMore))
{
    setObjectName(u"documentListFooter"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 8, 16, 8);
    m_spinner = new LoadingView(this);
    m_layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_more = new QPushButton(this);
    m_more->setObjectName(u"loadMore"_s);
    m_more->setProperty("variant", u"text"_s);
    // Keeps Enter in a surrounding dialog from pressing this button.
    m_more->setAutoDefault(false);
    // The callback is called without a test, so the footer must be given one; DocumentRows passes
    // a lambda that tests its own action.
    connect(m_more, &QPushButton::clicked, this, [this] { m_loadMore(); });
    m_layout->addWidget(m_more, 0, Qt::AlignHCenter);
    m_end = new QLabel(this);
    m_end->setObjectName(u"thatsEverything"_s);
    m_end->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(m_end);
    retranslate();
    refreshTheme();
}

void DocumentListFooter::setState(const DocumentsState &state)
{
    // The order decides: loading comes before an old error, so a retry replaces the error with the
    // spinner at once.
    if (state.loadingMore)
        m_shape = Shape::loading;
    else if (state.loadMoreError)
        m_shape = Shape::error;
    else
        m_shape = state.hasMore() ? Shape::more : Shape::end;
    m_spinner->setVisible(m_shape == Shape::loading);
    m_more->setVisible(m_shape == Shape::more);
    m_end->setVisible(m_shape == Shape::end);
    // The error view is built only for an error not yet shown; the same error in a later state
    // keeps the view it has.
    if (m_shape == Shape::error && state.loadMoreError != m_shownError) {
        delete m_error;
        m_error = new ErrorView(failurePointer(*state.loadMoreError), [this] { m_loadMore(); }, true, this);
        m_error->setObjectName(u"footerError"_s);
        m_layout->addWidget(m_error);
    }
    if (m_error)
        m_error->setVisible(m_shape == Shape::error);
    // Forgotten once another shape is shown, so an error that comes back gets a new view.
    m_shownError = m_shape == Shape::error ? state.loadMoreError : nullptr;
    adjustSize();
}

void DocumentListFooter::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_more->setText(kLoadMore.text(l10n));
    m_end->setText(kEverything.text(l10n));
}

void DocumentListFooter::refreshTheme()
{
    styleLabel(m_end, bodyFont(this, 13), tokens().inkMuted);
}

// ---- rows

DocumentRows::DocumentRows(Actions actions, QWidget *parent) : ThemedWidget(parent), m_actions(std::move(actions))
{
    setObjectName(u"documentRows"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new InfoBanner(kOffline.text(activeL10n()), IconSubject::cloudOff, BannerTone::warning, nullptr, this);
    m_banner->setObjectName(u"offlineBanner"_s);
    m_banner->hide();
    column->addWidget(m_banner);
    m_stale = new InfoBanner(QString(), IconSubject::warning, BannerTone::warning, nullptr, this);
    m_stale->setObjectName(u"staleBanner"_s);
    m_stale->hide();
    column->addWidget(m_stale);

    m_view = new QListView;
    m_view->setObjectName(u"documentRowsView"_s);
    m_view->setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is down, and the tooltips of the row
    // icons need the others.
    m_view->setMouseTracking(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    // Makes the scroll bar count in pixels, which the distance of 400 in scrolled() relies on.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_model = new DocumentRowsModel(this);
    m_view->setModel(m_model);
    // Created before the delegate, whose sizeHint asks for the footer's height.
    m_footer = new DocumentListFooter([this] { if (m_actions.loadMore) m_actions.loadMore(); });
    m_view->setItemDelegate(new DocumentRowDelegate(*m_model, this, m_view));
    // A scroll area gets its mouse and paint events on the viewport, so the filter goes there and
    // not on the view.
    m_view->viewport()->installEventFilter(this);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &DocumentRows::scrolled);
    // The footer is a child of the viewport placed over its item: an index widget would be
    // deleted by the view on every reset of the model.
    m_footer->setParent(m_view->viewport());
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &DocumentRows::placeFooter);
    // Queued, so that the view has dealt with the change before the footer asks where its item
    // lies.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DocumentRows::placeFooter, Qt::QueuedConnection);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DocumentRows::placeFooter, Qt::QueuedConnection);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(500);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (m_pressedItem < 0 || m_model->kind(m_pressedItem) != DocumentRowsModel::row)
            return;
        // Set before the action runs, so the release that follows is swallowed and does not open
        // or toggle the row again.
        m_longPressed = true;
        if (m_actions.toggle)
            m_actions.toggle(m_model->rowAt(m_pressedItem).summary.uuid);
    });

    m_clear = new QPushButton;
    m_clear->setObjectName(u"emptyClearFilters"_s);
    m_clear->setProperty("variant", u"outlined"_s);
    m_clear->setAutoDefault(false);
    connect(m_clear, &QPushButton::clicked, this, [this] { if (m_actions.clearFilters) m_actions.clearFilters(); });
    m_emptyView = new EmptyView(IconSubject::findInPage, kNoDocuments.text(activeL10n()), kTryAnother.text(activeL10n()), m_clear);
    m_empty = m_emptyView;
    m_state = new AsyncValueView(m_view, [this] { if (m_actions.refresh) m_actions.refresh(); }, m_empty, this);
    column->addWidget(m_state, 1);
    retranslate();
    refreshTheme();
}

bool DocumentRows::wideTable() const
{
    // Measured on the viewport, which leaves out the scroll bar and is the width the rows have.
    return m_model->table() && RowCells::wideTable(m_view->viewport()->width());
}

bool DocumentRows::issueDateShown() const
{
    return RowCells::showsIssueDate(m_view->viewport()->width());
}

void DocumentRows::setState(const AsyncValue<DocumentsState> &state, QList<DocumentRowItem> rows, bool table)
{
    // Kept for scrolled() and maybeAutoLoad(), which run later and decide from the latest state.
    m_value = state.value;
    m_banner->setVisible(state.value && state.value->offline);
    // A failed refresh leaves the rows of before: they are not shown as current.
    m_staleError = state.value ? state.error : nullptr;
    if (m_staleError)
        m_stale->setText(staleDataSentence(activeL10n(), m_staleError));
    m_stale->setVisible(m_staleError != nullptr);
    // Read before the rows are moved into the model below.
    const bool empty = rows.isEmpty();
    // "Empty" needs a value: during the first load there are no rows either, but that is not an
    // empty result.
    m_state->setShape(state.hasValue(), state.error, state.isLoading(), state.hasValue() && empty);
    m_clear->setVisible(state.value && state.value->query.hasFilters());
    m_model->setRows(std::move(rows), table);
    // The footer takes its new shape before the layout, because the height of its item comes from
    // the widget. The layout is asked for outright, as unchanged rows raise no signal from the
    // model.
    if (state.value)
        m_footer->setState(*state.value);
    m_view->doItemsLayout();
    placeFooter();
    // A new footer build may fetch once by itself.
    m_autoArmed = true;
    QPointer<DocumentRows> self(this);
    // Waits one turn of the event loop, so the footer's place is judged after the pending layout
    // work.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->maybeAutoLoad();
    });
}

void DocumentRows::setMarks(std::optional<QString> open, bool selecting, QSet<QString> checked)
{
    m_model->setMarks(std::move(open), selecting, std::move(checked));
    m_view->viewport()->update();
}

void DocumentRows::placeFooter()
{
    // The rectangle is in viewport coordinates, which are also the footer's, being the viewport's
    // child.
    const QRect r = m_view->visualRect(m_model->index(m_model->footerItem()));
    if (!r.isValid()) {
        m_footer->hide();
        return;
    }
    // This runs at each paint of the viewport; setting only a changed geometry keeps it from
    // causing needless moves and repaints.
    if (m_footer->geometry() != r)
        m_footer->setGeometry(r);
    m_footer->show();
}

bool DocumentRows::footerInView() const
{
    const QRect r = m_view->visualRect(m_model->index(m_model->footerItem()));
    return r.isValid() && r.intersects(m_view->viewport()->rect());
}

void DocumentRows::maybeAutoLoad()
{
    if (!m_autoArmed || !m_value || !isVisible())
        return;
    // Covers a list too short to scroll, which raises no scroll signals: 10 table rows take 580
    // px, so in a viewport of 900 the footer is in view and the next page is fetched. After an
    // error it waits for the user's retry.
    if (!m_value->hasMore() || m_value->loadingMore || m_value->loadMoreError || !footerInView())
        return;
    // Disarmed before the call, because the action may lead to setState, which arms it again;
    // doing it afterwards would undo that.
    m_autoArmed = false;
    if (m_actions.loadMore)
        m_actions.loadMore();
}

void DocumentRows::scrolled()
{
    QScrollBar *bar = m_view->verticalScrollBar();
    // With a maximum of 2000, loading starts once the value passes 1600. Neither hasMore nor
    // loadingMore is tested, so the action is called at each further step in that range and must
    // cope with repeated calls.
    if (bar->maximum() - bar->value() >= 400 || !m_value || m_value->loadMoreError)
        return;
    if (m_actions.loadMore)
        m_actions.loadMore();
}

// Takes viewport coordinates. `item` may be null and is written only when the point is on a
// document row, so callers set it to −1 beforehand.
DocumentRows::Hit DocumentRows::hitAt(const QPoint &point, int *item) const
{
    const QModelIndex index = m_view->indexAt(point);
    if (!index.isValid() || m_model->kind(index.row()) != DocumentRowsModel::row)
        return Hit::none;
    if (item)
        *item = index.row();
    // The icons exist only in the wide table outside selection mode; otherwise the whole row is
    // one target.
    if (!m_model->table() || !wideTable() || m_model->selecting())
        return Hit::row;
    const QRect row = m_view->visualRect(index);
    // The widest amount must be the one used in painting, or the targets would drift from the
    // icons. The cast holds because the constructor sets this delegate.
    const Cells c = cellsOf(row, true, static_cast<const DocumentRowDelegate *>(m_view->itemDelegate())->widestAmount());
    const QRect trailing = QStyle::visualRect(layoutDirection(), row, c.trailing);
    const QRect end = QStyle::visualRect(layoutDirection(), trailing, QRect(trailing.right() - 27, row.center().y() - 16, 28, 32));
    const QRect before = QStyle::visualRect(layoutDirection(), trailing, QRect(trailing.right() - 55, row.center().y() - 16, 28, 32));
    if (end.contains(point))
        return Hit::save;
    if (before.contains(point))
        return Hit::print;
    return Hit::row;
}

bool DocumentRows::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport())
        return ThemedWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Each press starts afresh, so a pressed item left from an earlier click cannot count for
        // this one.
        m_longPressed = false;
        m_pressedItem = -1;
        // hitAt also stores the pressed item, which the timer and the release use.
        if (e->button() == Qt::LeftButton && hitAt(e->position().toPoint(), &m_pressedItem) != Hit::none)
            m_longPress.start();
        break;
    }
    case QEvent::MouseMove:
        // Plain hovering only: the tooltip names the icon under the pointer and is emptied
        // elsewhere.
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
            const int hovered = m_view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).row();
            const Hit hit = hitAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            const AppLocalizations &l10n = activeL10n();
            m_view->viewport()->setToolTip(hit == Hit::print ? document_texts::kPrint.text(l10n) : hit == Hit::save ? document_texts::kSavePdf.text(l10n) : QString());
            Q_UNUSED(hovered);
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        m_longPress.stop();
        // After a long press the release is swallowed, since its action has already run. A press
        // with another button left the item at −1, so its release goes on to the view.
        if (e->button() != Qt::LeftButton || m_longPressed) {
            m_longPressed = false;
            return m_pressedItem >= 0;
        }
        int item = -1;
        const Hit hit = hitAt(e->position().toPoint(), &item);
        // A release on another item than the press is no click and is left to the view.
        if (hit == Hit::none || item != m_pressedItem)
            break;
        // A copy, because the action may replace the model's rows while it runs.
        const DocumentSummary summary = m_model->rowAt(item).summary;
        // An icon whose action is not set falls through and acts like the row itself.
        if (hit == Hit::print && m_actions.print)
            m_actions.print(summary);
        else if (hit == Hit::save && m_actions.savePdf)
            m_actions.savePdf(summary);
        else if (m_model->selecting() && m_actions.toggle)
            m_actions.toggle(summary.uuid);
        else if (!m_model->selecting() && m_actions.open)
            m_actions.open(summary.uuid);
        return true;
    }
    // Catches layout changes that come with no signal of their own, so the footer stays over its
    // item.
    case QEvent::Paint:
        placeFooter();
        break;
    case QEvent::Resize:
        // A taller viewport can bring the footer into view. The filter runs before the view
        // handles the resize, so the check waits for the next turn.
        QTimer::singleShot(0, this, [self = QPointer<DocumentRows>(this)] {
            if (self)
                self->maybeAutoLoad();
        });
        break;
    default:
        break;
    }
    return ThemedWidget::eventFilter(watched, event);
}

void DocumentRows::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_banner->setText(kOffline.text(l10n));
    if (m_staleError)
        m_stale->setText(staleDataSentence(l10n, m_staleError));
    m_emptyView->setTexts(kNoDocuments.text(l10n), kTryAnother.text(l10n));
    m_clear->setText(document_texts::kClearFilters.text(l10n));
    // A repaint is enough for the rows: the language is part of what the delegate compares, so it
    // fits the texts again by itself.
    m_view->viewport()->update();
}

void DocumentRows::refreshTheme()
{
    m_view->setStyleSheet(u"QListView { background: %1; }"_s.arg(tokens().surface.name()));
    // The rows' colours are read while painting and their fonts compared there, so a repaint
    // brings in the new theme.
    m_view->viewport()->update();
}

} // namespace ravlo
