/*
 * Shows what an import file contains before anything is imported: counts, a note, problems of the
 * file and one painted card per row. ImportPreviewPage obtains its content from a builder
 * function, rebuilds all of it when the language changes and passes the rows to PreviewCardList.
 * The list creates no widget per row; it stores the top of each card in m_tops, and painting, hit
 * testing and scrolling all work from that table. The header is a real widget inside the viewport,
 * moved by hand with the scroll position. When entries, width, fonts or language change,
 * relayout() must run before the positions hold again.
 */
#include "presentation/features/csv_import/view/import_preview_page.h"

#include "l10n/formats.h"
#include "l10n/issue_sentences.h"
#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace ravlo {

namespace {

constexpr Tx readyChip{u"Ready: ", u"جاهز: "};
constexpr Tx problemsChip{u"With problems: ", u"بها مشكلات: "};
constexpr Tx skippedChip{u"Skipped: ", u"تم تخطيه: "};
constexpr Tx noRows{u"The file has no rows to import", u"لا يحتوي الملف على صفوف للاستيراد"};
constexpr Tx lineWord{u"Line ", u"السطر "};

// Card geometry, logical (left to right); painted through visualRect.
constexpr int kPadX = 16;
// cardHeight(), trailingRect() and paintEvent() each add up a card from these heights, so a change
// in the stacking has to be made in all three.
constexpr int kPadY = 12;
constexpr int kIcon = 20;
// 16 + 20 + 10 = 46: the start of the text column, shared by title, subtitle, button and problem
// lines.
constexpr int kIndent = kPadX + kIcon + 10;
constexpr int kTitleH = 22;
constexpr int kSubtitleH = 20;
constexpr int kTrailingGap = 6;
constexpr int kTrailingH = 30;
constexpr int kProblemGap = 4;
constexpr int kCardGap = 8;
constexpr int kRadius = 12;

// Adapts describeIssue() to the callback that describeCsvProblem() takes, with the localizations
// looked up by the language passed in.
IssueWording issueWording()
{
    return [](const ValidationIssue &issue, AppLanguage language) {
        return describeIssue(appLocalizations(language), issue);
    };
}

// A count in a rounded chip: an optional icon, then the text.
class CountChip final : public ThemedWidget
{
public:
    CountChip(QString text, std::optional<IconSubject> icon, bool error, QWidget *parent)
        : ThemedWidget(parent), m_text(std::move(text)), m_icon(icon), m_error(error)
    {
        setObjectName(QStringLiteral("countChip"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        refreshTheme();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // 24 is the 12 pixel padding on both sides. An icon moves the text from 12 to 32, and the
        // extra 22 covers that with 2 pixels to spare.
        return {fm.horizontalAdvance(m_text) + 24 + (m_icon ? 22 : 0), 30};
    }

protected:
    void refreshTheme() override
    {
        setFont(themeFor(this).font(TextRole::labelLarge));
        // The size hint is measured with the font, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const J8Tokens &t = tokens();
        const QColor ink = m_error ? t.dangerInk : t.inkSoft;
        p.setPen(QPen(m_error ? t.dangerInk : t.lineStrong, 1));
        p.setBrush(m_error ? t.dangerSoft : t.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QRect inner = rect().adjusted(12, 0, -12, 0);
        if (m_icon) {
            const QRect iconRect = QStyle::visualRect(layoutDirection(), rect(), QRect(10, 7, 16, 16));
            p.setFont(iconFont(16));
            p.setPen(ink);
            p.drawText(iconRect, Qt::AlignCenter, QString(iconGlyph(*m_icon)));
            // The icon chip's text area is uneven, 32 before and 12 after, and so has to be
            // mirrored in a right-to-left layout. The area without an icon is symmetric and needs
            // no mirroring.
            inner = QStyle::visualRect(layoutDirection(), rect(), rect().adjusted(32, 0, -12, 0));
        }
        p.setFont(font());
        p.setPen(ink);
        p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeading, m_text);
    }

private:
    QString m_text;
    std::optional<IconSubject> m_icon;
    bool m_error;
};

// Mirrors a left-to-right rectangle when the layout runs right to left. In a card 400 wide, an
// icon at x = 16 with width 20 lands at 400 - 16 - 20 = 364.
QRect visual(const QWidget *w, const QRect &outer, const QRect &logical)
{
    return QStyle::visualRect(w->layoutDirection(), outer, logical);
}

QString lineText(int line) { return lineWord.text(activeL10n()) + QString::number(line); }

} // namespace

// ---------------------------------------------------------------------------------------------

PreviewCardList::PreviewCardList(QWidget *header, QWidget *parent) : QAbstractScrollArea(parent), m_header(header)
{
    setObjectName(QStringLiteral("previewCards"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(40);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // The header becomes a child of the viewport and not of a layout, so relayout() and
    // scrollContentsBy() have to position it.
    m_header->setParent(viewport());
    // The filter catches the header's layout requests, which is how a change in its height reaches
    // the list.
    m_header->installEventFilter(this);
    fonts();
}

// Skipped wins over errors: a skipped row with errors is still shown as skipped.
PreviewCardList::Status PreviewCardList::status(const PreviewItem &item)
{
    if (item.skipped)
        return Status::skipped;
    return item.hasErrors() ? Status::errors : Status::ready;
}

void PreviewCardList::setEntries(QList<PreviewEntry> entries, QHash<QString, CsvColumn> columns)
{
    m_entries = std::move(entries);
    m_columns = std::move(columns);
    // One empty slot per entry; texts() fills a slot when it is first asked for.
    m_texts.assign(size_t(m_entries.size()), std::nullopt);
    // Keeps the current card inside the new list. An empty list gives -1, which stands for no
    // current card.
    if (m_current >= count())
        m_current = count() - 1;
    // Both are indexes into the old entries and would point at other rows now.
    m_pressed = m_hovered = -1;
    // Forces relayout() to measure again. With the same width and the same number of rows it would
    // otherwise keep the old positions.
    m_laidWidth = -1;
    relayout();
}

// Caches the fonts and the header language for measuring and painting. Whoever calls this later
// must also drop the texts and positions made with the old values, as changeEvent() does.
void PreviewCardList::fonts()
{
    const AppTheme theme = themeFor(this);
    m_titleFont = theme.font(TextRole::titleSmall);
    m_bodyFont = theme.font(TextRole::bodyMedium);
    m_smallFont = theme.font(TextRole::bodySmall);
    m_monoFont = AppTheme::mono(13);
    m_markFont = theme.font(TextRole::labelMedium);
    m_markFont.setWeight(QFont::DemiBold);
    m_arabicHeaders = !activeL10n().isEnglish();
}

// Wording a problem is done once per row and kept until setEntries() or changeEvent() empties the
// slot. The two lists run in parallel: warnings[k] belongs to problems[k].
const PreviewCardList::Texts &PreviewCardList::texts(int index) const
{
    std::optional<Texts> &slot = m_texts[size_t(index)];
    if (!slot) {
        Texts made;
        const AppLocalizations &l10n = activeL10n();
        for (const CsvProblem &problem : m_entries.at(index).item.problems) {
            made.problems.append(describeCsvProblem(l10n.language(), problem, m_columns, m_arabicHeaders, issueWording()));
            made.warnings.push_back(problem.warning);
        }
        slot = std::move(made);
    }
    return *slot;
}

QStringList PreviewCardList::problemLines(int index) const { return texts(index).problems; }

// Limited by maxWidth and never negative: a viewport narrower than its two gaps gives 0.
int PreviewCardList::contentWidth() const { return std::max(0, std::min(maxWidth, viewport()->width() - 2 * gap)); }

int PreviewCardList::contentLeft() const { return (viewport()->width() - contentWidth()) / 2; }

// A card with just a title is 12 + 22 + 12 = 46 high, a subtitle makes it 66, and a button adds 6
// + 30 for 102. Each problem adds a gap of 4 and its wrapped height.
int PreviewCardList::cardHeight(int index, int width) const
{
    const PreviewEntry &entry = m_entries.at(index);
    int h = kPadY + kTitleH;
    if (!entry.item.subtitle.isEmpty())
        h += kSubtitleH;
    if (entry.trailing)
        h += kTrailingGap + kTrailingH;
    // The floor of 40 keeps a positive width for wrapping in a very narrow list.
    const int inner = std::max(40, width - kIndent - kPadX);
    const QFontMetrics fm(m_smallFont);
    for (const QString &line : texts(index).problems) {
        h += kProblemGap;
        // Most lines fit on one: measuring the advance is much cheaper than wrapping.
        if (fm.horizontalAdvance(line) <= inner)
            h += fm.lineSpacing();
        else
            h += fm.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, line).height();
    }
    return h + kPadY;
}

void PreviewCardList::relayout()
{
    const int width = contentWidth();
    m_headerHeight = m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
    // Measuring all cards is the costly part and is skipped when neither width nor row count
    // changed. A new header height alone needs no measuring, since cardRect() adds it separately.
    if (width != m_laidWidth || m_tops.size() != size_t(m_entries.size()) + 1) {
        m_laidWidth = width;
        // Holds one more element than there are cards. Heights of 46 and 66 give 0, 54 and 128:
        // each entry is a top relative to the first card, and the last is the end including its
        // gap. Without entries the single 0 keeps back() valid.
        m_tops.assign(size_t(m_entries.size()) + 1, 0);
        int y = 0;
        for (int i = 0; i < count(); ++i) {
            m_tops[size_t(i)] = y;
            y += cardHeight(i, width) + kCardGap;
        }
        m_tops.back() = y;
    }
    const int total = gap + m_headerHeight + (count() ? gap : 0) + m_tops.back() + gap;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    // Placed after setRange(), which may have lowered the scroll value.
    m_header->setGeometry(contentLeft(), gap - verticalScrollBar()->value(), width, m_headerHeight);
    viewport()->update();
}

// Gives viewport coordinates, already scrolled. The result is empty for an index outside the list,
// and also while m_tops does not match the entries.
QRect PreviewCardList::cardRect(int index) const
{
    if (index < 0 || index >= count() || m_tops.size() != size_t(count()) + 1)
        return {};
    const int top = gap + m_headerHeight + gap + m_tops[size_t(index)] - verticalScrollBar()->value();
    // The distance between two tops includes the gap: 54 - 0 - 8 gives back the height of 46.
    const int h = m_tops[size_t(index) + 1] - m_tops[size_t(index)] - kCardGap;
    return {contentLeft(), top, contentWidth(), h};
}

// The clickable button of a card in viewport coordinates, empty when the card has none. It repeats
// the stacking of cardHeight() down to the button's top.
QRect PreviewCardList::trailingRect(int index) const
{
    const QRect card = cardRect(index);
    if (card.isNull() || !m_entries.at(index).trailing)
        return {};
    const PreviewTrailing &trailing = *m_entries.at(index).trailing;
    const int top = kPadY + kTitleH + (m_entries.at(index).item.subtitle.isEmpty() ? 0 : kSubtitleH) + kTrailingGap;
    const QFontMetrics fm(trailing.mono ? m_monoFont : m_bodyFont);
    // Padding 12, icon 16, space 6, the text, padding 12. A long text stops at the card's inner
    // width and is elided when painted.
    const int w = std::min(card.width() - kIndent - kPadX, 12 + 16 + 6 + fm.horizontalAdvance(trailing.text) + 12);
    const QRect logical(kIndent, top, w, kTrailingH);
    return visual(this, QRect(0, 0, card.width(), card.height()), logical).translated(card.topLeft());
}

// Finds the card under a viewport position, or -1.
int PreviewCardList::cardAt(const QPoint &pos) const
{
    if (m_tops.size() != size_t(count()) + 1)
        return -1;
    const int y = pos.y() + verticalScrollBar()->value() - (gap + m_headerHeight + gap);
    // The first top beyond y follows the card wanted, hence the minus one. With tops 0, 54 and
    // 128, y = 60 passes both card tops and gives index 1. The end marker is left out of the
    // search.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    const int index = int(it - m_tops.begin()) - 1;
    // The search also returns an index for a point in the gap between cards or beside them, so the
    // card's own rectangle decides.
    if (index < 0 || index >= count() || !cardRect(index).contains(pos))
        return -1;
    return index;
}

void PreviewCardList::setCurrent(int index)
{
    if (count() == 0)
        return;
    // Clamping here lets the key handler pass an index beyond either end.
    m_current = std::clamp(index, 0, count() - 1);
    scrollToCard(m_current);
    viewport()->update();
}

void PreviewCardList::scrollToCard(int index)
{
    const QRect r = cardRect(index);
    if (r.isNull())
        return;
    QScrollBar *bar = verticalScrollBar();
    // A card cut off at the top is brought down to one gap below the edge.
    if (r.top() < 0)
        bar->setValue(bar->value() + r.top() - gap);
    else if (r.bottom() > viewport()->height())
        bar->setValue(bar->value() + std::min(r.top() - gap, r.bottom() - viewport()->height() + gap));
}

// Paints just the cards that cross the exposed area, and counts them in m_painted.
void PreviewCardList::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    const QRect area = event->rect();
    m_painted = 0;
    if (m_tops.size() != size_t(count()) + 1)
        return;
    const int origin = gap + m_headerHeight + gap - verticalScrollBar()->value();
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end() - 1, area.top() - origin);
    // Starts at the card that holds the top of the area. When the area begins above the first
    // card, over the header, the search yields -1 and max() makes it 0.
    for (int i = std::max(0, int(first - m_tops.begin()) - 1); i < count(); ++i) {
        const QRect card = cardRect(i);
        // Cards are in ascending order, so the first one below the area ends the loop.
        if (card.top() > area.bottom())
            break;
        if (card.bottom() < area.top())
            continue;
        ++m_painted;
        const PreviewEntry &entry = m_entries.at(i);
        const QRect local(0, 0, card.width(), card.height());
        p.save();
        // From here on the coordinates are relative to the card; restore() undoes this before the
        // next one.
        p.translate(card.topLeft());
        const bool focused = hasFocus() && i == m_current;
        p.setPen(QPen(focused ? t.focusRing : t.line, focused ? 2 : 1));
        p.setBrush(t.surface);
        p.drawRoundedRect(QRectF(local).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

        // Status icon, title, and the line at the end.
        const Status s = status(entry.item);
        const IconSubject icon = s == Status::skipped ? IconSubject::skipNext
                                 : s == Status::errors ? IconSubject::errorOutline
                                                       : IconSubject::checkCircleOutline;
        const QColor iconColor = s == Status::skipped ? t.inkMuted : s == Status::errors ? t.dangerInk : theme.status.success;
        p.setFont(iconFont(kIcon));
        p.setPen(iconColor);
        p.drawText(visual(this, local, QRect(kPadX, kPadY + 1, kIcon, kIcon)), Qt::AlignCenter, QString(iconGlyph(icon)));

        const QString line = lineText(entry.item.line);
        p.setFont(m_smallFont);
        // The line number is measured first, because the title gets what it leaves: in a card 600
        // wide with 50 for the number, 600 - 46 - 16 - 50 - 12 = 476.
        const int lineWidth = QFontMetrics(m_smallFont).horizontalAdvance(line) + 2;
        p.setPen(t.inkMuted);
        p.drawText(visual(this, local, QRect(local.width() - kPadX - lineWidth, kPadY, lineWidth, kTitleH)),
                   Qt::AlignVCenter | Qt::AlignTrailing, line);
        p.setFont(m_titleFont);
        p.setPen(t.ink);
        const int titleWidth = local.width() - kIndent - kPadX - lineWidth - 12;
        p.drawText(visual(this, local, QRect(kIndent, kPadY, titleWidth, kTitleH)), Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetrics(m_titleFont).elidedText(entry.item.title, Qt::ElideRight, titleWidth));
        int y = kPadY + kTitleH;
        const int inner = local.width() - kIndent - kPadX;
        if (!entry.item.subtitle.isEmpty()) {
            p.setFont(m_bodyFont);
            p.setPen(t.inkSoft);
            p.drawText(visual(this, local, QRect(kIndent, y, inner, kSubtitleH)), Qt::AlignVCenter | Qt::AlignLeading,
                       QFontMetrics(m_bodyFont).elidedText(entry.item.subtitle, Qt::ElideRight, inner));
            y += kSubtitleH;
        }
        if (entry.trailing) {
            const PreviewTrailing &trailing = *entry.trailing;
            y += kTrailingGap;
            // trailingRect() answers in viewport coordinates and already mirrored, so it is only
            // moved back to the card's origin.
            const QRect button = trailingRect(i).translated(-card.topLeft());
            const bool hot = i == m_hovered || i == m_pressed;
            p.setPen(QPen(hot ? t.primary : t.lineStrong, 1));
            p.setBrush(hot ? t.accentSoft : t.surface);
            p.drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            const QColor ink = trailing.warning ? t.warningInk : t.ink;
            p.setFont(iconFont(16));
            p.setPen(ink);
            const QRect buttonLocal(0, 0, button.width(), button.height());
            p.drawText(visual(this, buttonLocal, QRect(12, 7, 16, 16)).translated(button.topLeft()), Qt::AlignCenter,
                       QString(iconGlyph(IconSubject::edit)));
            p.setFont(trailing.mono ? m_monoFont : m_bodyFont);
            const QRect textRect =
                visual(this, buttonLocal, QRect(34, 0, button.width() - 34 - 10, button.height())).translated(button.topLeft());
            // Text in the mono font stays left to right even in a right-to-left layout, while
            // other text follows the layout.
            QTextOption option(Qt::AlignVCenter | (trailing.mono ? Qt::AlignLeft : Qt::AlignLeading));
            option.setTextDirection(trailing.mono ? Qt::LeftToRight : layoutDirection());
            option.setWrapMode(QTextOption::NoWrap);
            p.drawText(textRect, QFontMetrics(p.font()).elidedText(trailing.text, Qt::ElideRight, textRect.width()), option);
            if (!trailing.mark.isEmpty()) {
                p.setFont(m_markFont);
                p.setPen(t.accentInk);
                const int markWidth = QFontMetrics(m_markFont).horizontalAdvance(trailing.mark) + 2;
                // The button rectangle is mirrored already; mirroring it a second time gives the
                // logical one. That way the mark can be placed after its right edge and then be
                // mirrored like the rest.
                const QRect logicalButton = visual(this, local, button);
                p.drawText(visual(this, local, QRect(logicalButton.right() + 10, y, markWidth, kTrailingH)),
                           Qt::AlignVCenter | Qt::AlignLeading, trailing.mark);
            }
            y += kTrailingH;
        }
        const Texts &lines = texts(i);
        p.setFont(m_smallFont);
        for (int k = 0; k < lines.problems.size(); ++k) {
            y += kProblemGap;
            // Wraps at the same width as cardHeight() for cards of ordinary size, so the lines
            // fill the height that was reserved.
            const QRect box = QFontMetrics(m_smallFont).boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap,
                                                                       lines.problems.at(k));
            p.setPen(lines.warnings[size_t(k)] ? t.warningInk : t.dangerInk);
            // At least one line spacing, which is what cardHeight() counts for a text that fits on
            // one line.
            const int h = std::max(box.height(), QFontMetrics(m_smallFont).lineSpacing());
            p.drawText(visual(this, local, QRect(kIndent, y, inner, h)), Qt::AlignTop | Qt::AlignLeading | Qt::TextWordWrap,
                       lines.problems.at(k));
            y += h;
        }
        p.restore();
    }
}

void PreviewCardList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Nothing is shifted by pixels: the header is moved to the new scroll value, and the cards are
// painted afresh from it.
void PreviewCardList::scrollContentsBy(int, int)
{
    m_header->move(contentLeft(), gap - verticalScrollBar()->value());
    viewport()->update();
}

bool PreviewCardList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = cardAt(help->pos());
        // trailingRect() is empty for a card without a button and contains no point, so the
        // trailing value exists once this test has passed.
        if (index >= 0 && trailingRect(index).contains(help->pos()) && !m_entries.at(index).trailing->tooltip.isEmpty()) {
            QToolTip::showText(help->globalPos(), m_entries.at(index).trailing->tooltip, viewport());
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The pointer left the viewport, so no further move event would remove the highlight.
    if (event->type() == QEvent::Leave && m_hovered >= 0) {
        m_hovered = -1;
        viewport()->update();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool PreviewCardList::eventFilter(QObject *watched, QEvent *event)
{
    // The header's contents changed and may need another height, which shifts all the cards below
    // it.
    if (watched == m_header && event->type() == QEvent::LayoutRequest)
        relayout();
    return QAbstractScrollArea::eventFilter(watched, event);
}

void PreviewCardList::keyPressEvent(QKeyEvent *event)
{
    if (count() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // A page is one card per 120 pixels of viewport, and at least one: 600 pixels move by 5 cards.
    const int perPage = std::max(1, viewport()->height() / 120);
    switch (event->key()) {
    // Without a current card, the first press of an arrow key selects card 0 instead of moving.
    case Qt::Key_Down: setCurrent(m_current < 0 ? 0 : m_current + 1); break;
    case Qt::Key_Up: setCurrent(m_current < 0 ? 0 : m_current - 1); break;
    case Qt::Key_PageDown: setCurrent(std::max(0, m_current) + perPage); break;
    case Qt::Key_PageUp: setCurrent(std::max(0, m_current) - perPage); break;
    case Qt::Key_Home: setCurrent(0); break;
    case Qt::Key_End: setCurrent(count() - 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_current >= 0 && m_entries.at(m_current).trailing && m_entries.at(m_current).trailing->activate) {
            // The action may replace the entries: keep a copy of it.
            const auto activate = m_entries.at(m_current).trailing->activate;
            activate();
            break;
        }
        // A card without an action leaves the key to the base class, so it is not swallowed here.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void PreviewCardList::mousePressEvent(QMouseEvent *event)
{
    const int index = cardAt(event->position().toPoint());
    // Set directly instead of through setCurrent(), which would scroll and could move the button
    // away from under the pointer before the release.
    if (index >= 0)
        m_current = index;
    m_pressed = index >= 0 && trailingRect(index).contains(event->position().toPoint()) ? index : -1;
    viewport()->update();
    QAbstractScrollArea::mousePressEvent(event);
}

void PreviewCardList::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    // Cleared before the action runs, as the action may replace the entries that the index refers
    // to.
    m_pressed = -1;
    viewport()->update();
    // The action runs only if the button is released over the same rectangle where it was pressed;
    // dragging away cancels it. The count is tested again because the entries may have changed in
    // between.
    if (pressed >= 0 && pressed < count() && trailingRect(pressed).contains(event->position().toPoint())) {
        const auto activate = m_entries.at(pressed).trailing->activate;
        if (activate)
            activate();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PreviewCardList::mouseMoveEvent(QMouseEvent *event)
{
    const int index = cardAt(event->position().toPoint());
    const int hovered = index >= 0 && trailingRect(index).contains(event->position().toPoint()) ? index : -1;
    // Repaints when the hovered button changes, not on each move of the mouse.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        viewport()->setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PreviewCardList::focusInEvent(QFocusEvent *event)
{
    // Tabbing in selects the first card, so that the focus ring has something to show. After a
    // click, mousePressEvent() decides.
    if (m_current < 0 && count() > 0 && event->reason() == Qt::TabFocusReason)
        m_current = 0;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void PreviewCardList::focusOutEvent(QFocusEvent *event)
{
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void PreviewCardList::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
        event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        fonts();
        m_texts.assign(size_t(m_entries.size()), std::nullopt);
        // Fonts, wording and heights all depend on what changed here. The width may well be the
        // same, so the stored one is reset to force the measuring.
        m_laidWidth = -1;
        relayout();
    }
}

// ---------------------------------------------------------------------------------------------

ImportPreviewPage::ImportPreviewPage(PreviewContentBuilder content, QWidget *panel, QWidget *parent)
    : ThemedWidget(parent), m_build(std::move(content)), m_panel(panel)
{
    setObjectName(QStringLiteral("importPreview"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("working"));
    // Equal minimum and maximum make QProgressBar show a busy indicator without a percentage.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(3);
    m_bar->setVisible(false);
    column->addWidget(m_bar);

    // Created without a parent, as PreviewCardList takes it into its viewport below.
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("previewHeader"));
    m_headerLayout = new QVBoxLayout(m_header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(12);
    m_fileName = new QLabel(m_header);
    m_fileName->setObjectName(QStringLiteral("fileName"));
    m_fileName->setTextFormat(Qt::PlainText);
    m_fileName->setWordWrap(true);
    m_headerLayout->addWidget(m_fileName);
    m_chips = new QWidget(m_header);
    auto *chips = new QHBoxLayout(m_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // The stretch stays the last item for good: apply() inserts the chips before it and leaves it
    // in place when clearing.
    chips->addStretch(1);
    m_headerLayout->addWidget(m_chips);
    if (m_panel)
        m_headerLayout->addWidget(m_panel);
    m_cards = new PreviewCardList(m_header, this);
    column->addWidget(m_cards, 1);
    // Focus given to the page goes on to the list, so the arrow keys work as soon as a host
    // focuses its body.
    setFocusProxy(m_cards);

    // The page owns both buttons but adds neither to its layout, so their position has to come
    // from outside.
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    m_confirm->setProperty("variant", QStringLiteral("filled"));
    m_confirm->setAutoDefault(false);
    m_secondary = new QPushButton(this);
    m_secondary->setObjectName(QStringLiteral("secondary"));
    m_secondary->setProperty("variant", QStringLiteral("outlined"));
    m_secondary->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, &ImportPreviewPage::confirmed);
    connect(m_secondary, &QPushButton::clicked, this, &ImportPreviewPage::secondaryChosen);
    // Must come after the list and the buttons exist, because apply() writes to all of them.
    rebuild();
    refreshTheme();
}

// Asks the builder for the whole content in the active language, counts the rows and then updates
// the widgets. The signal comes last, when counts, chips and buttons already show the new state.
void ImportPreviewPage::rebuild()
{
    m_content = m_build(activeL10n());
    QList<PreviewItem> items;
    items.reserve(m_content.items.size());
    for (const PreviewEntry &entry : std::as_const(m_content.items))
        items.append(entry.item);
    m_counts = PreviewCounts::of(items);
    apply();
    Q_EMIT rebuilt();
}

void ImportPreviewPage::apply()
{
    const AppLocalizations &l10n = activeL10n();
    const AppTheme theme = themeFor(this);
    m_fileName->setText(Formats::ltr(m_content.fileName));

    auto *chips = static_cast<QHBoxLayout *>(m_chips->layout());
    // Stops at one item, the stretch. Deleting a layout item does not delete its widget, so both
    // are deleted.
    while (chips->count() > 1) {
        QLayoutItem *item = chips->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    // The ready count is shown even at 0; the other two chips appear only above 0.
    chips->insertWidget(at++, new CountChip(readyChip.text(l10n) + QString::number(m_counts.ready), std::nullopt, false, m_chips));
    if (m_counts.withProblems > 0)
        chips->insertWidget(at++, new CountChip(problemsChip.text(l10n) + QString::number(m_counts.withProblems),
                                                IconSubject::errorOutline, true, m_chips));
    if (m_counts.skipped > 0)
        chips->insertWidget(at++, new CountChip(skippedChip.text(l10n) + QString::number(m_counts.skipped),
                                                IconSubject::skipNext, false, m_chips));

    // The note, the file problems, the panel, then the empty state, in that order after the chips.
    delete m_note;
    qDeleteAll(m_problems);
    m_problems.clear();
    delete m_empty;
    // emptyShown() tests this pointer, so it must not keep the address of the deleted view. The
    // note needs no reset, as a new one is assigned just below.
    m_empty = nullptr;
    // Counting from the chips pushes the panel down. With the file name at 0 and the chips at 1,
    // the note goes to 2, two problems to 3 and 4, and the panel ends up at 5.
    int index = m_headerLayout->indexOf(m_chips) + 1;
    m_note = new InfoBanner(m_content.note, IconSubject::info, BannerTone::info, nullptr, m_header);
    m_note->setObjectName(QStringLiteral("note"));
    m_headerLayout->insertWidget(index++, m_note);
    const bool arabicHeaders = !l10n.isEnglish();
    for (const CsvProblem &problem : std::as_const(m_content.fileProblems)) {
        const QString text = describeCsvProblem(l10n.language(), problem, m_content.columns, arabicHeaders, issueWording());
        auto *banner = new InfoBanner(text, problem.warning ? IconSubject::warning : IconSubject::errorOutline,
                                      problem.warning ? BannerTone::warning : BannerTone::error, nullptr, m_header);
        banner->setObjectName(QStringLiteral("fileProblem"));
        m_headerLayout->insertWidget(index++, banner);
        m_problems.append(banner);
    }
    // A file problem already explains a missing list, so the empty view appears only when there is
    // neither a row nor a problem.
    if (m_content.items.isEmpty() && m_content.fileProblems.isEmpty()) {
        m_empty = new EmptyView(IconSubject::inbox, noRows.text(l10n), std::nullopt, nullptr, m_header);
        m_headerLayout->addWidget(m_empty);
    }
    m_cards->setEntries(m_content.items, m_content.columns);

    updateButtons();
    m_confirm->setIcon(themedIcon(IconSubject::check, theme.tokens.onPrimary));
    m_secondary->setIcon(themedIcon(IconSubject::gridOn, theme.tokens.primary));
    // Let the header's new height reach the list.
    m_header->adjustSize();
    // The list's event filter answers this with relayout() once the event loop runs. It is needed
    // because setEntries() measured the header before adjustSize().
    QCoreApplication::postEvent(m_header, new QEvent(QEvent::LayoutRequest));
}

// A label without a value hides its button, which is how the content withdraws an action.
void ImportPreviewPage::updateButtons()
{
    m_confirm->setVisible(m_content.confirmLabel.has_value());
    m_confirm->setText(m_content.confirmLabel.value_or(QString()));
    m_secondary->setVisible(m_content.secondaryLabel.has_value());
    m_secondary->setText(m_content.secondaryLabel.value_or(QString()));
}

QStringList ImportPreviewPage::chipTexts() const
{
    QStringList texts;
    for (const CountChip *chip : m_chips->findChildren<CountChip *>(QString(), Qt::FindDirectChildrenOnly))
        texts.append(chip->text());
    // findChildren keeps creation order, which is the chips' order.
    return texts;
}

// The note comes first, followed by the file problems in the order of the content.
QStringList ImportPreviewPage::bannerTexts() const
{
    QStringList texts{m_note->text()};
    for (const InfoBanner *banner : m_problems)
        texts.append(banner->text());
    return texts;
}

QList<bool> ImportPreviewPage::fileProblemWarnings() const
{
    QList<bool> warnings;
    for (const CsvProblem &problem : m_content.fileProblems)
        warnings.append(problem.warning);
    return warnings;
}

bool ImportPreviewPage::emptyShown() const { return m_empty != nullptr; }

void ImportPreviewPage::setBusy(bool busy) { m_bar->setVisible(busy); }

// isVisibleTo() looks at the bar's own state relative to the page, so the answer also holds while
// the page itself is not on screen.
bool ImportPreviewPage::busy() const { return m_bar->isVisibleTo(this); }

void ImportPreviewPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_fileName, theme.font(TextRole::bodyMedium), theme.tokens.inkMuted);
    // The icons are made in a fixed colour and have to be created again for the new theme.
    m_confirm->setIcon(themedIcon(IconSubject::check, theme.tokens.onPrimary));
    m_secondary->setIcon(themedIcon(IconSubject::gridOn, theme.tokens.primary));
    m_cards->viewport()->update();
}

void ImportPreviewPage::retranslate()
{
    // Calling an empty std::function throws, so without a builder nothing is rebuilt.
    if (m_build)
        rebuild();
}

} // namespace ravlo
