/*
 * Shows the stored drafts as painted rows and turns presses on them into opening, selecting,
 * copying and deleting. refresh() is the central path: it reads drafts, problem counts and the
 * shared selection, hands them to the model, starts the tint fades and picks the bar below the
 * list. The delegate paints from texts and widths cached by draft id, dropped when time, width
 * class, language or fonts change. Mouse input arrives through an event filter on the viewport,
 * which tells tap, hold, menu and checkbox apart using the same rectangles the painting uses. The
 * run controller's signal leads to runChanged(), which announces the end of a hidden run.
 */
#include "presentation/features/invoices/view/draft_list.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoices/draft_row_texts.h"
#include "presentation/features/invoices/send_panel_content.h"
#include "presentation/features/invoices/view/send_bars.h"
#include "presentation/features/invoices/view/sign_and_send_panel.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include <QHelpEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kNoDrafts{u"No drafts", u"لا توجد مسودات"};
constexpr Tx kNoDraftsMessage{u"Start a new invoice; it's saved as a draft automatically.",
                              u"ابدأ فاتورة جديدة؛ تُحفظ كمسودة تلقائيًا."};
constexpr Tx kNewInvoice{u"New invoice", u"فاتورة جديدة"};
constexpr Tx kSelectDraft{u"Select", u"تحديد"};
constexpr Tx kSubmission{u"Submission", u"عملية الإرسال"};
constexpr Tx kMakeCopy{u"Make a copy", u"إنشاء نسخة"};
constexpr Tx kDelete{u"Delete", u"حذف"};
constexpr Tx kDeleteTitle{u"Delete this draft?", u"حذف هذه المسودة؟"};
constexpr Tx kCannotUndo{u"This can't be undone.", u"لا يمكن التراجع عن هذا الإجراء."};
constexpr Tx kShow{u"Show", u"عرض"};

// From this card width the rows use separate columns for date and type, and the selection header
// can show.
constexpr int kWideFrom = 720;
constexpr int kHoldMs = 500;
constexpr int kTintMs = 200;

Logger &draftListLog()
{
    return Logger::get(u"Drafts");
}

// Neutral is also the answer for a value outside the listed cases, which is why the return stands
// after the switch.
BadgeTone toneOf(DraftBadgeTone tone)
{
    switch (tone) {
    case DraftBadgeTone::pending: return BadgeTone::pending;
    case DraftBadgeTone::success: return BadgeTone::success;
    case DraftBadgeTone::warning: return BadgeTone::warning;
    case DraftBadgeTone::error: return BadgeTone::error;
    case DraftBadgeTone::neutral: break;
    }
    return BadgeTone::neutral;
}

// Whether a text fits a width, measured from its shape for drawing so that a row's text is shaped
// once. The drawn shape follows the row's direction, the metrics' shape does not: near the width
// the metrics decide.
bool fits(ShapedTexts &texts, QPainter *painter, const QFont &font, const QString &text, int width)
{
    painter->setFont(font);
    if (text.isEmpty() || text.back().isSpace() || texts.of(painter, text).width() + 2 > width)
        return QFontMetrics(font).horizontalAdvance(text) <= width;
    return true;
}

// The text as QFontMetrics::elidedText ends it at a width.
QString elided(ShapedTexts &texts, QPainter *painter, const QFont &font, const QString &text, int width)
{
    if (text.isEmpty())
        return text;
    // The font is set first because the shape is taken for the painter as it stands. The 2 px
    // margin sends texts near the limit to the metrics: at width 100 a shape of 98 passes, one of
    // 99 is measured again.
    painter->setFont(font);
    if (!text.back().isSpace() && texts.of(painter, text).width() + 2 <= width)
        return text;
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace

// ---- model

void DraftListModel::setDrafts(QList<DraftSummary> drafts, DraftProblems problems,
                               std::optional<QSet<QString>> selection)
{
    // Through const iterators: both lists are shared with the provider's value, and a mutable
    // begin() would copy all of them.
    const bool sameRows = drafts.size() == m_drafts.size() &&
                          std::equal(drafts.cbegin(), drafts.cend(), m_drafts.cbegin(),
                                     [](const DraftSummary &a, const DraftSummary &b) { return a.id == b.id; });
    // Other ids, or the same ids in another order, need a reset. When just contents, problem
    // counts or the selection changed, the rows stay and are only announced as changed, which
    // spares the view a rebuild.
    if (!sameRows) {
        beginResetModel();
        m_drafts = std::move(drafts);
        m_problems = std::move(problems);
        m_selection = std::move(selection);
        endResetModel();
        return;
    }
    m_drafts = std::move(drafts);
    m_problems = std::move(problems);
    m_selection = std::move(selection);
    // An empty list has no first and last index to announce.
    if (!m_drafts.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_drafts.size()) - 1));
}

int DraftListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_drafts.size());
}

QVariant DraftListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_drafts.size())
        return {};
    const DraftSummary &d = m_drafts.at(index.row());
    switch (role) {
    // The model takes just the title and name from these texts, so it asks for the narrow form
    // with a default time; the delegate makes its own with the real ones.
    case Qt::DisplayRole: return draftRowTexts(d, false, DateTime(), activeL10n()).title;
    case Qt::AccessibleTextRole: {
        // In selection mode the row is its checkbox to assistive technology.
        const DraftRowTexts texts = draftRowTexts(d, false, DateTime(), activeL10n());
        return selecting() ? selectDraftText(texts.name, activeL10n()) : texts.title;
    }
    // Outside selection mode no check state is given, so the row does not present itself as
    // checkable.
    case Qt::CheckStateRole:
        if (selecting())
            return selected(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    case IdRole: return d.id;
    case ReadyRole: return ready(index.row());
    case SelectedRole: return selected(index.row());
    default: return {};
    }
}

Qt::ItemFlags DraftListModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    return selecting() && index.isValid() ? base | Qt::ItemIsUserCheckable : base;
}

std::optional<int> DraftListModel::problems(const QString &id) const
{
    // An id without an entry gives none, which is different from a count of zero;
    // cannotSelectReason() and the badge receive that difference.
    const auto it = m_problems.constFind(id);
    return it == m_problems.constEnd() ? std::nullopt : std::optional(*it);
}

bool DraftListModel::ready(int row) const
{
    return isReady(m_drafts.at(row), m_problems);
}

bool DraftListModel::selected(int row) const
{
    return m_selection && m_selection->contains(m_drafts.at(row).id);
}

// Searches by id and gives -1 when the draft is gone. Callers keep ids rather than row numbers
// because a refresh can reorder or remove rows between a press and its effect.
int DraftListModel::rowOf(const QString &id) const
{
    for (int i = 0; i < m_drafts.size(); ++i) {
        if (m_drafts.at(i).id == id)
            return i;
    }
    return -1;
}

// ---- delegate

DraftRowDelegate::DraftRowDelegate(const DraftListModel &model, QWidget *view)
    : QStyledItemDelegate(view), m_model(model), m_view(view)
{
    // Runs for the delegate's whole life, so the start times of all fades are on one scale. The 16
    // ms frame timer, about 60 frames a second, is started by fadeSelection() and stopped by
    // step().
    m_clock.start();
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, &DraftRowDelegate::step);
}

// Starts a fade for the ids that entered or left the selection; those in both sets are left alone.
// The model must already hold the new selection, because tint() falls back to it once a fade is
// over.
void DraftRowDelegate::fadeSelection(const QSet<QString> &before, const QSet<QString> &after)
{
    const qint64 now = m_clock.elapsed();
    const auto fade = [&](const QString &id, qreal to) {
        const auto running = m_fades.constFind(id);
        // A fade turned back starts from where it stood.
        const qreal from = running != m_fades.constEnd() ? level(*running) : 1 - to;
        // Replaces a running fade of the same draft. One turned back after 100 of its 200 ms
        // stands at 0.5 and goes from there to 0, again over the full 200 ms.
        m_fades.insert(id, Fade{from, to, now});
    };
    for (const QString &id : after) {
        if (!before.contains(id))
            fade(id, 1);
    }
    for (const QString &id : before) {
        if (!after.contains(id))
            fade(id, 0);
    }
    if (!m_fades.isEmpty() && !m_frames.isActive())
        m_frames.start();
}

qreal DraftRowDelegate::level(const Fade &fade) const
{
    // Clamped, so a late frame cannot overshoot: 50 ms into a fade from 0 to 1 gives 0.25, and 230
    // ms gives 1.
    const qreal done = std::clamp(qreal(m_clock.elapsed() - fade.startedMs) / kTintMs, qreal(0), qreal(1));
    return done >= 1 ? fade.to : fade.from + (fade.to - fade.from) * done;
}

qreal DraftRowDelegate::tint(const QString &id) const
{
    // A running fade goes before the model, which already holds the end state; asking the model
    // first would make the colour jump.
    const auto running = m_fades.constFind(id);
    if (running != m_fades.constEnd())
        return level(*running);
    return m_model.selection() && m_model.selection()->contains(id) ? 1 : 0;
}

void DraftRowDelegate::step()
{
    const qint64 now = m_clock.elapsed();
    // Finished fades go before the repaint. The repaint follows even when the timer has just
    // stopped, so the last frame shows the final colour taken from the selection.
    m_fades.removeIf([now](const auto &entry) { return now - entry.value().startedMs >= kTintMs; });
    if (m_fades.isEmpty())
        m_frames.stop();
    if (auto *view = qobject_cast<QAbstractItemView *>(m_view))
        view->viewport()->update();
}

void DraftRowDelegate::setNow(DateTime now)
{
    // The cached texts were made with the old time, so another time drops them; preparedRow()
    // makes them again as rows are needed.
    if (now != m_now)
        m_prepared.clear();
    m_now = now;
}

void DraftRowDelegate::setWide(bool wide)
{
    // Wide and narrow rows have different texts, and the date is filled in for wide ones alone, so
    // crossing the width limit drops the cache.
    if (wide != m_wide)
        m_prepared.clear();
    m_wide = wide;
}

// Gives the cached fonts, made again when the theme's families differ. It also keeps the amount
// column's width, which depends on the bold font and the language. Either change marks measured
// widths in the prepared rows as stale with -1, so the next paint measures again without making
// the texts anew.
const DraftRowDelegate::Fonts &DraftRowDelegate::fonts() const
{
    const AppTheme &theme = themeFor(m_view);
    const QStringList families = theme.families(TextRole::bodyMedium);
    const QStringList badgeFamilies = theme.families(TextRole::labelSmall);
    if (!m_fonts || m_fonts->families != families || m_fonts->badgeFamilies != badgeFamilies) {
        // The -1 for the amount column makes the block below measure it with the new font in this
        // same call.
        m_fonts = Fonts{families,
                        badgeFamilies,
                        AppFonts::make(badgeFamilies, 12, 600),
                        AppFonts::make(families, 14, 500),
                        AppFonts::make(families, 14, 600),
                        AppFonts::make(families, 13),
                        AppFonts::make(families, 12.5),
                        iconFont(18),
                        iconFont(20),
                        -1,
                        false};
        for (PreparedRow &row : m_prepared) {
            row.badgeWidth = -1;
            row.elidedWidth = -1;
        }
    }
    const bool arabic = Formats::isArabic();
    if (m_fonts->amountArabic != arabic || m_fonts->amountColumn < 0) {
        // Room for the widest amount under a billion in the bold weight, "999,999,999.99 EGP" in
        // the font's widest digit; never less than the columns' base widths.
        const QFontMetrics metrics(m_fonts->titleBold);
        // 11,111,111,111 with two decimals is 111,111,111.11, an amount of ones alone. Swapping
        // the ones for another digit keeps the separators and currency, so the loop compares like
        // with like, and 2 px are added as in fits().
        const QString ones = Formats::money(Decimal::fromUnscaled(11'111'111'111, 2));
        int widest = 0;
        for (char16_t digit = u'0'; digit <= u'9'; ++digit)
            widest = std::max(widest, metrics.horizontalAdvance(QString(ones).replace(u'1', QChar(digit))) + 2);
        m_fonts->amountArabic = arabic;
        m_fonts->amountColumn = widest;
        // The text column shares the row with the amount, so a new amount width makes the
        // shortened texts stale as well.
        for (PreparedRow &row : m_prepared)
            row.elidedWidth = -1;
    }
    return *m_fonts;
}

// Finds or makes a row's cached texts. The entry is keyed by draft id, so it survives reordering,
// and is made again when the draft or its problem count differs. Use the reference before the
// cache next changes: setNow(), setWide() and a language switch clear it.
DraftRowDelegate::PreparedRow &DraftRowDelegate::preparedRow(int row) const
{
    const DraftSummary &d = m_model.draft(row);
    const AppLocalizations &l10n = activeL10n();
    if (l10n.isEnglish() != m_preparedEnglish) {
        m_prepared.clear();
        m_preparedEnglish = l10n.isEnglish();
    }
    const std::optional<int> problems = m_model.problems(d.id);
    PreparedRow &p = m_prepared[d.id];
    if (!p.made || p.draft != d || p.problems != problems) {
        // The whole entry is replaced, so measured widths and shortened texts made for the old
        // contents go with it.
        p = PreparedRow{.made = true,
                        .draft = d,
                        .problems = problems,
                        .texts = draftRowTexts(d, m_wide, m_now, l10n),
                        .badge = draftBadge(d, problems, l10n),
                        .date = m_wide ? Formats::shortDate(d.dateTimeIssued) : QString()};
    }
    return p;
}

QSize DraftRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The height is the same for all rows, which the view's uniform item sizes depend on.
    return {m_wide ? kWideFrom : 320, 64};
}

QRect DraftRowDelegate::menuRect(const QRect &row) const
{
    // Shared by paint() and the click test, so the glyph and its target stay together. In an 800
    // px row starting at 0 it begins at 799 - 48 = 751 and is 40 px wide; visualRect mirrors it
    // for right-to-left layouts.
    return QStyle::visualRect(m_view->layoutDirection(), row, QRect(row.right() - 48, row.top(), 40, row.height()));
}

int DraftRowDelegate::amountWidth(bool wide) const
{
    return std::max(wide ? 120 : 150, fonts().amountColumn);
}

// Repeats the place paint() gives the amount, for the tooltip test; the two must change together.
// In a wide 800 px row with a 120 px amount column, `end` is 752 and the column starts at 752 -
// 150 - 12 - 120 = 470.
QRect DraftRowDelegate::amountRect(const QRect &row) const
{
    const int end = row.width() - 48;
    const int amount = amountWidth(m_wide);
    if (m_wide) {
        const int badge = 150;
        return QStyle::visualRect(m_view->layoutDirection(), row,
                                  QRect(row.left() + end - badge - 12 - amount, row.top(), amount, row.height()));
    }
    return QStyle::visualRect(m_view->layoutDirection(), row, QRect(row.left() + end - amount, row.top() + 8, amount, 22));
}

std::optional<QString> DraftRowDelegate::cannotSelectReason(int row) const
{
    const DraftSummary &d = m_model.draft(row);
    const auto count = m_model.problems(d.id);
    // There is a reason to tell only for a plain draft with a known, positive problem count. Other
    // drafts that cannot be selected get none, and the callers then show nothing for the checkbox.
    if (d.status != DraftStatus::draft || !count || *count <= 0)
        return std::nullopt;
    return cannotSelectText(draftRowTexts(d, m_wide, m_now, activeL10n()).name, activeL10n());
}

QRect DraftRowDelegate::leadingRect(const QRect &row) const
{
    // Holds the checkbox or the icon tile: 16 px in, 34 px wide and the full row height, so a
    // click just above or below the box still counts.
    return QStyle::visualRect(m_view->layoutDirection(), row, QRect(row.left() + 16, row.top(), 34, row.height()));
}

bool DraftRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && m_model.selecting() && leadingRect(option.rect).contains(event->pos())) {
        // Without a reason the event goes on to the checks below.
        if (const std::optional<QString> reason = cannotSelectReason(index.row())) {
            QToolTip::showText(event->globalPos(), *reason, view);
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip && index.isValid() && amountRect(option.rect).contains(event->pos())) {
        const PreparedRow &prepared = preparedRow(index.row());
        // A negative width means the texts await shortening for the current fonts, so there is no
        // painted amount to compare. The tooltip then appears only where the painted amount
        // differs from the full one.
        if (prepared.elidedWidth >= 0 && prepared.amount != prepared.texts.amount) {
            QToolTip::showText(event->globalPos(), prepared.texts.amount, view->viewport(), amountRect(option.rect));
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Paints a whole row: background, divider, leading control, end columns, then title and subtitle.
// Measured widths and shortened texts are written back to the prepared row, so a later paint at
// the same width and weight reuses them. Positions are worked out from left to right and mirrored
// through visualRect.
void DraftRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Taken before the row, since a font change marks the widths cached in prepared rows as stale.
    const Fonts &f = fonts();
    PreparedRow &prepared = preparedRow(index.row());
    const DraftSummary &d = prepared.draft;
    const J8Tokens &t = J8Tokens::of(m_view);
    const Qt::LayoutDirection dir = m_view->layoutDirection();
    const QRect row = option.rect;
    const bool selected = m_model.selected(index.row());
    const bool ready = m_model.ready(index.row());
    const DraftRowTexts &texts = prepared.texts;
    const DraftBadge &badge = prepared.badge;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor base = (option.state & QStyle::State_MouseOver) ? t.surfaceAlt : t.surface;
    const qreal tinted = tint(d.id);
    // Mixes each colour channel in proportion to the tint: at 0.25 a channel has gone a quarter of
    // the way from the base to the selected colour. The end points use the plain colours without
    // mixing.
    const auto mix = [tinted](float a, float b) { return a + (b - a) * float(tinted); };
    painter->fillRect(row, tinted <= 0 ? base
                           : tinted >= 1
                               ? t.successSoft
                               : QColor::fromRgbF(mix(base.redF(), t.successSoft.redF()), mix(base.greenF(), t.successSoft.greenF()),
                                                  mix(base.blueF(), t.successSoft.blueF())));
    // The divider is the row's own top pixel line; the first row has nothing above to part it
    // from.
    if (index.row() > 0)
        painter->fillRect(QRect(row.left(), row.top(), row.width(), 1), t.line);
    // Takes an offset from the row's leading edge, so the column sums below need no thought of
    // direction.
    const auto place = [&](int x, int w) { return QStyle::visualRect(dir, row, QRect(row.left() + x, row.top(), w, row.height())); };

    // Leading control.
    const QRect lead = leadingRect(row);
    if (m_model.selecting()) {
        const QRect box(lead.center().x() - 9, lead.center().y() - 9, 18, 18);
        const bool enabled = ready;
        // The border follows readiness and the fill follows the selection, so a selected draft
        // that stopped being ready stays filled but gets the pale border.
        painter->setPen(QPen(enabled ? (selected ? t.primary : t.lineStrong) : t.line, 2));
        painter->setBrush(selected ? t.primary : Qt::transparent);
        painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 4, 4);
        if (selected) {
            painter->setPen(QPen(t.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawPolyline(QPolygonF({QPointF(box.left() + 4.5, box.top() + 9.5), QPointF(box.left() + 7.5, box.top() + 12.5),
                                             QPointF(box.left() + 13.5, box.top() + 5.5)}));
        }
    } else {
        const QRect tile(lead.left(), lead.center().y() - 17, 34, 34);
        painter->setPen(Qt::NoPen);
        painter->setBrush(t.accentSoft);
        painter->drawRoundedRect(tile, 9, 9);
        painter->setFont(f.tile);
        painter->setPen(t.accentInk);
        m_texts.draw(painter, tile, Qt::AlignCenter, QString(iconGlyph(isNote(d.documentType) ? IconSubject::article : IconSubject::receiptLong)));
    }

    // Columns from the end: menu, badge, amount, (date, type).
    const int end = row.width() - 48;
    // Inset, leading control and gap: the text starts 64 px in.
    int x = 16 + 34 + 14;
    const QFont &badgeFont = f.badge;
    // Measured once per prepared row; fonts() sets it back to -1 when the badge font changes.
    if (prepared.badgeWidth < 0)
        prepared.badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(badge.label);
    const auto [badgeBg, badgeFg] = StatusBadge::colors(t, toneOf(badge.tone));
    const auto drawBadge = [&](const QRect &area, Qt::Alignment align) {
        // The 26 px are 20 before the label (10 to the dot, 6 for the dot, 4 of gap) and 6 after
        // it. The text rectangle below uses the same 20 and 26.
        const int w = prepared.badgeWidth + 26;
        QRect pill(0, 0, std::min(w, area.width()), 24);
        if (align & Qt::AlignVCenter)
            pill.moveCenter(QPoint(area.center().x(), area.center().y()));
        else
            pill.moveTop(area.top());
        const bool atEnd = (dir == Qt::LeftToRight);
        // QRect::right() is the last pixel inside, hence the + 1: in an area from 602 to 751 a 90
        // px pill starts at 662 and ends at 751.
        pill.moveLeft(atEnd ? area.right() - pill.width() + 1 : area.left());
        painter->setPen(Qt::NoPen);
        painter->setBrush(badgeBg);
        painter->drawRoundedRect(pill, 12, 12);
        painter->setBrush(badgeFg);
        const QRect dot = QStyle::visualRect(dir, pill, QRect(pill.left() + 10, pill.center().y() - 3, 6, 6));
        // A badge with `spinner` set gets a ring in place of the filled dot; nothing here animates
        // it.
        if (badge.spinner) {
            painter->setPen(QPen(badgeFg, 1.5));
            painter->setBrush(Qt::NoBrush);
        }
        painter->drawEllipse(dot);
        painter->setPen(badgeFg);
        painter->setFont(badgeFont);
        m_texts.draw(painter, QStyle::visualRect(dir, pill, QRect(pill.left() + 20, pill.top(), pill.width() - 26, pill.height())),
                     Qt::AlignVCenter | Qt::AlignLeading, badge.label);
    };
    const QFont &amountFont = selected ? f.titleBold : f.title;
    // The amount column grows past its base width for amounts of hundreds of millions; the
    // columns before it move along.
    const int amountW = amountWidth(m_wide);
    const int grown = amountW - (m_wide ? 120 : 150);
    // 502 is the sum of the wide end columns with their gaps: badge 150, 12, amount 120, 12, date
    // 76, 12, type 120. An 800 px wide row leaves 752 - 502 - 12 - 64 = 174 px for the text. A 400
    // px narrow row with a 150 px amount leaves 352 - 150 - 12 - 64 = 126. Below 40 it stops
    // shrinking.
    const int textWidth = std::max(40, (m_wide ? end - 502 - grown - 12 : end - amountW - 12) - x);
    // Selection changes the weight of title and amount, so a text cut for one weight may not fit
    // in the other; width and weight together decide whether the cut texts still hold.
    if (prepared.elidedWidth != textWidth || prepared.elidedBold != selected) {
        prepared.elidedWidth = textWidth;
        prepared.elidedBold = selected;
        prepared.title = elided(m_texts, painter, amountFont, texts.title, textWidth);
        prepared.subtitle = elided(m_texts, painter, f.subtitle, texts.subtitle, textWidth);
        prepared.typeLine = m_wide ? elided(m_texts, painter, f.date, texts.typeLine, 120) : QString();
        prepared.amount = fits(m_texts, painter, amountFont, texts.amount, amountW)
                              ? texts.amount
                              : QFontMetrics(amountFont).elidedText(texts.amount, Qt::ElideRight, amountW);
    }
    if (m_wide) {
        drawBadge(place(end - 150, 150), Qt::AlignVCenter);
        painter->setFont(amountFont);
        painter->setPen(t.ink);
        m_texts.draw(painter, place(end - 150 - 12 - amountW, amountW), Qt::AlignVCenter | Qt::AlignTrailing, prepared.amount);
        painter->setFont(f.date);
        painter->setPen(t.inkSoft);
        // 282 is badge, gap and base amount column together, and the 370 below adds the date with
        // its gap. `grown` moves both columns by what the amount takes beyond its 120 px.
        m_texts.draw(painter, place(end - 282 - grown - 12 - 76, 76), Qt::AlignVCenter | Qt::AlignLeading, prepared.date);
        m_texts.draw(painter, place(end - 370 - grown - 12 - 120, 120), Qt::AlignVCenter | Qt::AlignLeading, prepared.typeLine);
    } else {
        // Narrow rows stack the two: the amount takes the line from 8 to 30 px and the badge the
        // one from 32 to 56, inside the 64 px row.
        const QRect area = place(end - amountW, amountW);
        painter->setFont(amountFont);
        painter->setPen(t.ink);
        m_texts.draw(painter, QRect(area.left(), row.top() + 8, area.width(), 22), Qt::AlignVCenter | Qt::AlignTrailing,
                     prepared.amount);
        drawBadge(QRect(area.left(), row.top() + 32, area.width(), 24), Qt::AlignTop);
    }

    painter->setFont(amountFont);
    painter->setPen(t.ink);
    const QRect titleRect = place(x, textWidth);
    // The title line ends at 11 + 22 = 33 px, where the subtitle begins.
    m_texts.draw(painter, QRect(titleRect.left(), row.top() + 11, titleRect.width(), 22), Qt::AlignVCenter | Qt::AlignLeading,
                 prepared.title);
    painter->setFont(f.subtitle);
    painter->setPen(t.inkMuted);
    m_texts.draw(painter, QRect(titleRect.left(), row.top() + 33, titleRect.width(), 20), Qt::AlignVCenter | Qt::AlignLeading,
                 prepared.subtitle);

    // Menu button, outside selection mode.
    if (!m_model.selecting()) {
        painter->setFont(f.menu);
        painter->setPen(t.inkSoft);
        m_texts.draw(painter, menuRect(row), Qt::AlignCenter, QString(iconGlyph(IconSubject::moreHoriz)));
    }
    painter->restore();
}

// ---- list

DraftList::DraftList(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    setObjectName(u"draftList"_s);
    Container &c = services.container();
    // Watched, so the selection lives as long as a list shows it.
    m_subscriptions.push_back(c.listen<std::shared_ptr<DraftSelection>>(services.invoices.draftSelectionProvider,
                                                                        [](const auto &) {}));
    // Read after the subscription above, so the object held here is the one the subscription keeps
    // alive.
    m_selection = c.read(services.invoices.draftSelectionProvider);
    m_runs = c.read(services.invoices.signAndSendProvider);

    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_card = new QWidget;
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    m_header = new DraftSelectionHeader(services, m_card);
    cardColumn->addWidget(m_header);
    m_view = new QListView(m_card);
    m_view->setObjectName(u"draftRows"_s);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setUniformItemSizes(true);
    // Moves arrive without a pressed button too, which the hover colour uses; the event filter
    // therefore checks that a hold is running before it acts on one.
    m_view->setMouseTracking(true);
    // The view's own selection stays off because DraftSelection holds the chosen ids, shared with
    // the header and the send bar.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_model = new DraftListModel(this);
    m_delegate = new DraftRowDelegate(*m_model, m_view);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    // A scroll area's mouse events go to its viewport, so the filter has to sit there and not on
    // the view.
    m_view->viewport()->installEventFilter(this);
    cardColumn->addWidget(m_view, 1);
    column->addWidget(new ListPanel(m_card, 1040, m_content), 1);
    // One of three pages shows at a time, chosen in refresh(); the empty page stands for no bar.
    m_bars = new QStackedWidget(m_content);
    m_noBar = new QWidget(m_bars);
    m_noBar->setFixedHeight(0);
    m_sendBar = new DraftSendBar(services, m_bars);
    m_runningBar = new DraftRunningBar(services, m_bars);
    m_bars->addWidget(m_noBar);
    m_bars->addWidget(m_sendBar);
    m_bars->addWidget(m_runningBar);
    column->addWidget(m_bars);

    m_newInvoice = new QPushButton;
    m_newInvoice->setObjectName(u"newInvoice"_s);
    m_newInvoice->setProperty("variant", u"filled"_s);
    connect(m_newInvoice, &QPushButton::clicked, this, [this] { go(AppRoutes::newDocument()); });
    m_empty = new EmptyView(IconSubject::edit, kNoDrafts.text(activeL10n()), kNoDraftsMessage.text(activeL10n()),
                            m_newInvoice);
    m_state = new AsyncValueView(m_content, {}, m_empty, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_state);

    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(kHoldMs);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        // Marks the press as used up, so the release that follows is not taken for a tap as well.
        m_held = true;
        longPress(m_pressedId);
    });

    connect(m_selection.get(), &DraftSelection::changed, this, &DraftList::refresh);
    connect(m_runs.get(), &SignAndSendController::changed, this, &DraftList::runChanged);
    // Taken from the controller, so a list created in the middle of a run still notices its end.
    m_wasRunning = m_runs->busy();
    // The subscriptions come after the widgets, model and delegate are made, because refresh()
    // uses them.
    m_subscriptions.push_back(c.listen<AsyncValue<QList<DraftSummary>>>(services.repositories.draftsProvider,
                                                                        [this](const auto &) { refresh(); }));
    m_subscriptions.push_back(c.listen<AsyncValue<DraftProblems>>(services.invoices.draftProblemsProvider,
                                                                  [this](const auto &) { refresh(); }));
    retranslate();
    refresh();
}

DraftList::~DraftList() = default;

bool DraftList::wide() const
{
    // Measures the card that holds the rows, not the window, so the layout follows the room the
    // rows have.
    return m_card->width() >= kWideFrom;
}

void DraftList::go(const QString &location)
{
    m_services.container().read(m_services.shell.routerProvider)->go(location);
}

// Brings the whole list in line with the providers, the selection and the run. It can be called at
// any time after construction and is the answer to each of those changing.
void DraftList::refresh()
{
    Container &c = m_services.container();
    const auto drafts = c.read(m_services.repositories.draftsProvider);
    const auto problems = c.read(m_services.invoices.draftProblemsProvider);
    m_state->setState<QList<DraftSummary>>(drafts, [](const QList<DraftSummary> &list) { return list.isEmpty(); });
    // While loading or after an error there may be no value; the rows and counts then work on
    // empty lists, and the state view gets the provider's state itself.
    const QList<DraftSummary> list = drafts.value.value_or(QList<DraftSummary>());
    const DraftProblems counts = problems.value.value_or(DraftProblems());
    // Time and width class go to the delegate before the rows, so texts made for the old ones are
    // gone when the model announces its change.
    m_delegate->setNow(c.read(m_services.root.clockProvider)->now());
    m_delegate->setWide(wide());
    // Has to be read before setDrafts() replaces the model's selection; afterwards both sets would
    // be equal and nothing would fade.
    const QSet<QString> before = m_model->selection().value_or(QSet<QString>());
    m_model->setDrafts(list, counts, m_selection->selection());
    m_delegate->fadeSelection(before, m_selection->selection().value_or(QSet<QString>()));

    const bool selecting = m_selection->active();
    int readyCount = 0, selectedReady = 0;
    QList<DraftSummary> chosen;
    for (const DraftSummary &d : list) {
        // Drafts that are not ready count neither as selectable nor as chosen, even if their id is
        // still in the selection. With 5 drafts, 3 ready, and 2 selected of which 1 is ready, the
        // header gets 3, 1 and 2.
        if (!isReady(d, counts))
            continue;
        ++readyCount;
        if (m_selection->contains(d.id)) {
            ++selectedReady;
            chosen.append(d);
        }
    }
    m_header->setVisible(selecting && wide());
    m_header->setCounts(readyCount, selectedReady, selecting ? int(m_selection->selection()->size()) : 0);
    // Selection mode takes precedence over the running bar, which returns when the selection ends
    // if the run is still busy and hidden.
    if (selecting) {
        m_sendBar->setSelected(chosen);
        m_bars->setCurrentWidget(m_sendBar);
    } else if (m_runs->busy() && !m_runs->run()->visible) {
        m_runningBar->setCount(int(m_runs->run()->drafts.size()));
        m_bars->setCurrentWidget(m_runningBar);
    } else {
        m_bars->setCurrentWidget(m_noBar);
    }
    // A stacked widget asks for room for its largest page, so without a fixed height the empty
    // page would leave a gap under the list.
    m_bars->setFixedHeight(m_bars->currentWidget() == m_noBar ? 0 : m_bars->currentWidget()->sizeHint().height());
    m_view->viewport()->update();
}

// The controller signals each step of a run, so the end is found as the change from busy to not
// busy, and the message appears once per run.
void DraftList::runChanged()
{
    const bool running = m_runs->busy();
    const bool ended = m_wasRunning && !running;
    m_wasRunning = running;
    // Announced wherever the user is in the window, also in another section.
    if (ended && m_runs->run() && !m_runs->run()->visible) {
        QPointer<DraftList> self(this);
        // Copied, because the message's text is made from it on demand and the controller may drop
        // or replace its run meanwhile.
        const SendRun run = *m_runs->run();
        if (MessageHost *host = MessageHost::of(this))
            host->show(toast(Words([run](const AppLocalizations &l10n) { return endingText(run, l10n); }),
                             Toast::Action{kShow, [self] {
                                               if (self)
                                                   detach(showSignAndSend(self, self->m_services), draftListLog());
                                           }}));
    }
    refresh();
}

QString DraftList::rowIdAt(const QPoint &position) const
{
    const QModelIndex index = m_view->indexAt(position);
    // An empty id stands for a point with no row under it.
    return index.isValid() ? index.data(DraftListModel::IdRole).toString() : QString();
}

// Gives the actions that apply to a draft now, in menu order; "copy" is there for any draft found,
// and an unknown id gives an empty list.
QStringList DraftList::menuValues(const QString &id) const
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return {};
    const DraftSummary &d = m_model->draft(row);
    QStringList values;
    if (m_model->ready(row))
        values << u"select"_s;
    if (d.submissionId)
        values << u"open"_s;
    values << u"copy"_s;
    // Drafts being sent are never deleted.
    const bool inRun = m_runs->busy() && std::any_of(m_runs->run()->drafts.begin(), m_runs->run()->drafts.end(),
                                                     [&id](const InvoiceDraft &draft) { return draft.id == id; });
    // Both tests are needed: the stored status covers a draft marked as submitting, the run covers
    // its drafts that do not have that status yet.
    if (d.status != DraftStatus::submitting && !inRun)
        values << u"delete"_s;
    return values;
}

void DraftList::tap(const QString &id)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return;
    // In selection mode a ready row toggles. A row that is not ready opens as usual, so its
    // problems can be mended.
    if (m_selection->active() && m_model->ready(row)) {
        m_selection->toggle(id);
        return;
    }
    go(AppRoutes::draft(id));
}

void DraftList::longPress(const QString &id)
{
    const int row = m_model->rowOf(id);
    // Looked up again because the draft may have gone or changed during the hold. With a selection
    // already active a long press does nothing, and its release is still swallowed.
    if (row < 0 || m_selection->active() || !m_model->ready(row))
        return;
    m_selection->start(id);
}

void DraftList::openMenu(const QString &id, const QPoint &globalPosition)
{
    const AppLocalizations &l10n = activeL10n();
    auto *menu = new QMenu(this);
    menu->setObjectName(u"draftMenu"_s);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &value : menuValues(id)) {
        const Tx &text = value == u"select"_s ? kSelectDraft : value == u"open"_s ? kSubmission : value == u"copy"_s ? kMakeCopy : kDelete;
        QAction *action = menu->addAction(text.text(l10n));
        action->setData(value);
        // Id and value are captured by copy, so the action does not depend on the menu or the row
        // staying as they were.
        connect(action, &QAction::triggered, this, [this, id, value] { detach(menuAction(id, value), draftListLog()); });
    }
    menu->popup(globalPosition);
    Q_EMIT menuShown(menu);
}

// The parameters are taken by value because the coroutine goes on after its caller has returned,
// and references could be dangling after the first wait.
QCoro::Task<> DraftList::menuAction(QString id, QString value)
{
    QPointer<DraftList> self(this);
    const int row = m_model->rowOf(id);
    if (row < 0)
        co_return;
    // A copy, since the model may replace its list.
    const DraftSummary d = m_model->draft(row);
    if (value == u"select"_s) {
        m_selection->start(id);
    } else if (value == u"open"_s) {
        if (d.submissionId)
            go(AppRoutes::submission(*d.submissionId));
    } else if (value == u"copy"_s) {
        go(AppRoutes::copyDraft(id));
    } else if (value == u"delete"_s) {
        const AppLocalizations &l10n = activeL10n();
        auto asking = confirmDialog(this, kCannotUndo.text(l10n), kDelete.text(l10n), kDeleteTitle.text(l10n), true);
        const bool confirmed = co_await asking;
        // The list may be destroyed while the dialog is open, so `self` is tested before the
        // members are used again.
        if (!confirmed || !self)
            co_return;
        auto repository = m_services.container().read(m_services.repositories.draftRepositoryProvider);
        try {
            auto removing = repository->remove(id);
            co_await removing;
        } catch (...) {
            // A failed removal is shown if the list is still there. The model is not touched here
            // in either case; its rows change through refresh() alone.
            if (self)
                showFailureSnackBar(self, std::current_exception());
        }
    }
}

// Handles left presses and releases in place of the view. A press remembers the row and starts the
// hold timer; the release decides between menu, checkbox reason and tap. Other buttons and events
// pass through.
bool DraftList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport())
        return ThemedWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // The id is kept rather than the index, because a refresh during the press may reset the
        // model.
        m_pressedId = rowIdAt(mouse->position().toPoint());
        m_held = false;
        if (!m_pressedId.isEmpty())
            m_holdTimer.start();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_holdTimer.stop();
        const QPoint position = mouse->position().toPoint();
        const QString id = rowIdAt(position);
        // Nothing happens after a hold, outside the rows, or when the release is on another row
        // than the press.
        if (m_held || id.isEmpty() || id != m_pressedId)
            return true;
        const QModelIndex index = m_view->indexAt(position);
        const QRect row = m_view->visualRect(index);
        // In selection mode no menu glyph is painted, so a click at its place counts as a tap on
        // the row.
        if (!m_selection->active() && m_delegate->menuRect(row).contains(position)) {
            openMenu(id, m_view->viewport()->mapToGlobal(position));
        } else if (m_selection->active() && !m_model->ready(index.row()) && m_delegate->leadingRect(row).contains(position)) {
            // The disabled checkbox opens nothing: it tells why, where the draft has problems.
            if (const std::optional<QString> reason = m_delegate->cannotSelectReason(index.row()))
                QToolTip::showText(m_view->viewport()->mapToGlobal(position), *reason, m_view);
        } else {
            tap(id);
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Leaving the pressed row ends the hold for good, but coming back and releasing there
        // still counts as a tap.
        if (m_holdTimer.isActive() && rowIdAt(mouse->position().toPoint()) != m_pressedId)
            m_holdTimer.stop();
        // Not consumed, so the view goes on following the pointer for its hover state.
        break;
    }
    default: break;
    }
    return ThemedWidget::eventFilter(watched, event);
}

void DraftList::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // Only crossing the 720 px limit needs new texts and columns. The refresh is queued because it
    // shows or hides the header and sets the bars' height, which should not happen inside a
    // resize.
    if (m_delegate->wide() != wide()) {
        QPointer<DraftList> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->refresh(); }, Qt::QueuedConnection);
    }
}

void DraftList::refreshTheme()
{
    m_view->setStyleSheet(u"QListView { background: %1; }"_s.arg(tokens().surface.name()));
    // A repaint is enough for the rows: the delegate reads colours and font families from the
    // theme as it paints.
    m_view->viewport()->update();
}

void DraftList::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_newInvoice->setText(kNewInvoice.text(l10n));
    m_empty->setTexts(kNoDrafts.text(l10n), kNoDraftsMessage.text(l10n));
    // The rows need no refresh here, because preparedRow() sees the new language on the next paint
    // and makes their texts again.
    m_view->viewport()->update();
}

} // namespace ravlo
