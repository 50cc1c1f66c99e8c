/*
 * Turns a receipt into a painted row in steps: ReceiptTileLook::of makes the texts and flags,
 * receiptTileBoxes measures them and places the pieces, and paintTile draws the result. The list
 * delegate and the standalone widget share this path, so both look alike. The delegate keeps look
 * and boxes per row, laid out at the origin, and moves them to where the row is painted;
 * prepared() decides when they are stale and has to run before m_fonts is used. The widget keeps
 * only its look and lays it out on each paint.
 */
#include "presentation/features/receipts/view/receipt_tile.h"

#include "l10n/formats.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/features/receipts/view/receipt_badges.h"
#include "presentation/theme/icons.h"

#include <QAbstractItemView>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace ravlo {

namespace {

constexpr int kHeight = 64;
constexpr int kAvatar = 40;
constexpr int kNarrowest = 240;
// Used wherever no insets were set. They are horizontal only, so the pieces are centred over the
// full row height.
const QMargins kDefaultInsets(16, 0, 16, 0);

// Start inset, dot, gap, the label (with a little room for rounding) and the end inset.
int badgeWidth(const QFontMetrics &metrics, const QString &text)
{
    // The same numbers return in paintBadge and in the label's cut in receiptTileBoxes, so they
    // change together. A label 50 px wide gives a pill of 84 px; taking off 8, 10 and 12 leaves 54
    // px, the label plus its 4 px of slack.
    return 8 + 6 + 6 + metrics.horizontalAdvance(text) + 4 + 10;
}

// The badge as StatusBadge draws it, at its natural size.
void paintBadge(QPainter &p, const QRect &area, int width, const QString &text, BadgeTone tone, const AppTheme &theme,
                const QFont &font, Qt::LayoutDirection direction)
{
    const auto [background, foreground] = StatusBadge::colors(theme.tokens, tone);
    const int height = 22;
    QRect pill(0, 0, width, height);
    // The area is the whole end column and the pill may be narrower, so it is pushed to the
    // column's outer edge: left in right-to-left, right otherwise.
    if (direction == Qt::RightToLeft)
        pill.moveTopLeft(QPoint(area.left(), area.top()));
    else
        pill.moveTopRight(QPoint(area.right(), area.top()));
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(pill), height / 2.0, height / 2.0);
    const QRect inner = pill.adjusted(8, 0, -10, 0);
    // Dot and label are placed as if left to right, then mirrored inside the pill, which keeps the
    // dot on the start side. 8 px above and below centre the 6 px dot in the 22 px height.
    const QRect marker = QStyle::visualRect(direction, pill, QRect(pill.left() + 8, pill.top() + 8, 6, 6));
    p.setBrush(foreground);
    p.drawEllipse(marker);
    const QRect textRect = QStyle::visualRect(direction, pill, QRect(inner.left() + 12, pill.top(), inner.width() - 12, height));
    p.setFont(font);
    p.setPen(foreground);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, text);
}

// Measures nothing: the fonts must be the ones the boxes were made with, or the cut texts no
// longer fit. Leading and trailing are resolved by the painter's own layout direction while the
// boxes were mirrored by `direction`, so the two have to agree.
void paintTile(QPainter &p, const QRect &rect, const ReceiptTileLook &look, const ReceiptTileBoxes &b,
               const AppTheme &theme, const ReceiptTileFonts &fonts, bool selected, bool hovered,
               Qt::LayoutDirection direction)
{
    const J8Tokens &t = theme.tokens;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Selection wins over hover; with neither, nothing is filled and the background behind the row
    // stays.
    if (selected)
        p.fillRect(rect, t.accentSoft);
    else if (hovered)
        p.fillRect(rect, t.surfaceAlt);

    p.setPen(Qt::NoPen);
    p.setBrush(look.overdue ? theme.errorContainer() : t.surfaceSunken);
    p.drawEllipse(b.avatar);
    p.setPen(look.overdue ? theme.onErrorContainer() : t.inkSoft);
    p.setFont(fonts.icon);
    // The icon is a character of the icon font, so the pen gives it its colour.
    p.drawText(b.avatar, Qt::AlignCenter, QString(iconGlyph(look.isReturn ? IconSubject::assignmentReturn : IconSubject::receiptLong)));

    p.setFont(fonts.amount);
    p.setPen(t.ink);
    p.drawText(b.amount, Qt::AlignVCenter | Qt::AlignTrailing | Qt::TextSingleLine, b.amountText);
    paintBadge(p, b.badge, b.pillWidth, b.badgeText, look.tone, theme, fonts.badge, direction);

    p.setFont(fonts.title);
    p.setPen(t.ink);
    p.drawText(b.title, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, b.titleText);
    p.setFont(fonts.subtitle);
    p.setPen(t.inkSoft);
    p.drawText(b.subtitle, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, b.subtitleText);
    p.restore();
}

} // namespace

// The result is a snapshot in the language active now. Nothing updates it later: whoever keeps one
// has to call this again.
ReceiptTileLook ReceiptTileLook::of(const LocalReceipt &receipt, const DateTime &now)
{
    const AppLocalizations &l10n = activeL10n();
    ReceiptTileLook look;
    look.title = receipt.receiptNumber;
    QStringList parts{Formats::relative(receipt.dateTimeIssued, now)};
    // Without a buyer's name the part is left out, so the joined line has two parts and no empty
    // one in the middle.
    if (!receipt.buyerName.isEmpty())
        parts << receipt.buyerName;
    parts << paymentMethodLabel(l10n, receipt.paymentMethod);
    look.subtitle = Formats::join(parts);
    look.isReturn = receipt.isReturn();
    const Decimal total = receipt.totalAmount();
    // Only the shown amount is negated: a return with a total of 150 shows as -150, and the
    // receipt keeps 150.
    look.amount = Formats::money(look.isReturn ? -total : total, receipt.currency);
    look.badge = label(receipt.status, l10n);
    look.tone = localReceiptTone(receipt.status);
    look.overdue = receipt.overdueAt(now);
    return look;
}

int receiptTileHeight()
{
    return kHeight;
}

ReceiptTileFonts ReceiptTileFonts::of(const AppTheme &theme)
{
    // Matched to the fields by position: amount, badge, title, subtitle, icon. Reordering the
    // struct means reordering this list.
    return {theme.font(TextRole::bodyMedium), theme.font(TextRole::labelMedium), theme.font(TextRole::titleSmall),
            theme.font(TextRole::bodySmall), iconFont(20)};
}

ReceiptTileBoxes ReceiptTileBoxes::translated(const QPoint &by) const
{
    ReceiptTileBoxes b = *this;
    // The cut texts and the pill's width don't depend on the position. A rectangle added to the
    // struct has to be added here too, or it stays at the origin when a prepared row is painted.
    for (QRect *r : {&b.avatar, &b.endColumn, &b.amount, &b.badge, &b.title, &b.subtitle})
        r->translate(by);
    return b;
}

ReceiptTileBoxes receiptTileBoxes(const QRect &rect, const ReceiptTileLook &look, const AppTheme &theme,
                                  Qt::LayoutDirection direction, const QMargins &insets)
{
    // Makes the fonts for this one call; the delegate passes the ones it keeps to the other
    // overload.
    return receiptTileBoxes(rect, look, ReceiptTileFonts::of(theme), direction, insets);
}

ReceiptTileBoxes receiptTileBoxes(const QRect &rect, const ReceiptTileLook &look, const ReceiptTileFonts &fonts,
                                  Qt::LayoutDirection direction, const QMargins &insets)
{
    ReceiptTileBoxes b;
    const QRect content = rect.marginsRemoved(insets);
    // Laid out left to right, each piece mirrored into place.
    auto place = [&](const QRect &r) { return QStyle::visualRect(direction, content, r); };
    // The +1 makes up for QRect::center() rounding down on an even height: for a row from 0 to 63
    // the centre is 31, so the avatar starts at 12 and leaves 12 px above and below.
    b.avatar = place(QRect(content.left(), content.center().y() - kAvatar / 2 + 1, kAvatar, kAvatar));

    // The end column: as wide as the amount needs, never cut, and the badge up to half the row;
    // the title and subtitle take what is left.
    const QFontMetrics amountMetrics(fonts.amount);
    const QFontMetrics badgeMetrics(fonts.badge);
    const int amountWidth = amountMetrics.horizontalAdvance(look.amount) + 1;
    const int naturalBadge = badgeWidth(badgeMetrics, look.badge);
    // The outer minimum keeps the avatar and its gap free, so in a very narrow row it wins over
    // the amount's width. With 328 px of content, an amount of 90 and a badge of 84, the cap is
    // 272, the inner maximum is 90, and the column is 90 px wide.
    const int endWidth = std::min(std::max(0, content.width() - kAvatar - 16),
                                  std::max(amountWidth, std::min(content.width() / 2, naturalBadge)));
    const int columnHeight = amountMetrics.height() + 2 + 22;
    const int top = content.center().y() - columnHeight / 2;
    b.endColumn = place(QRect(content.right() - endWidth + 1, top, endWidth, columnHeight));
    b.amount = QRect(b.endColumn.left(), top, b.endColumn.width(), amountMetrics.height());
    b.amountText = amountMetrics.elidedText(look.amount, Qt::ElideRight, b.amount.width());
    // QRect::bottom() is the last row of pixels inside, so +3 leaves the 2 px gap counted in
    // columnHeight.
    b.badge = QRect(b.endColumn.left(), b.amount.bottom() + 3, b.endColumn.width(), 22);
    b.pillWidth = std::min(b.badge.width(), naturalBadge);
    // The label's room: the pill less its insets, the dot and the gap.
    b.badgeText = badgeMetrics.elidedText(look.badge, Qt::ElideRight, b.pillWidth - 8 - 10 - 12);

    const int textStart = content.left() + kAvatar + 16;
    // Zero when the avatar and the end column use up the row; the texts are then cut to nothing.
    // With content from 16 to 343 and an end column of 90, the text starts at 72 and gets 165 px.
    const int textWidth = std::max(0, content.right() - endWidth - 16 - textStart);
    const QFontMetrics titleMetrics(fonts.title);
    const QFontMetrics subtitleMetrics(fonts.subtitle);
    const int textTop = content.center().y() - (titleMetrics.height() + subtitleMetrics.height() + 2) / 2;
    b.title = place(QRect(textStart, textTop, textWidth, titleMetrics.height()));
    b.subtitle = place(QRect(textStart, textTop + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()));
    b.titleText = titleMetrics.elidedText(look.title, Qt::ElideRight, b.title.width());
    b.subtitleText = subtitleMetrics.elidedText(look.subtitle, Qt::ElideRight, b.subtitle.width());
    return b;
}

void paintReceiptTile(QPainter &p, const QRect &rect, const ReceiptTileLook &look, const AppTheme &theme,
                      bool selected, bool hovered, Qt::LayoutDirection direction, const QMargins &insets)
{
    // One set of fonts serves both the measuring and the drawing, so the texts fit the boxes they
    // were cut for.
    const ReceiptTileFonts fonts = ReceiptTileFonts::of(theme);
    paintTile(p, rect, look, receiptTileBoxes(rect, look, fonts, direction, insets), theme, fonts, selected, hovered,
              direction);
}

ReceiptTileDelegate::ReceiptTileDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void ReceiptTileDelegate::setNow(const DateTime &now)
{
    // An equal time keeps the prepared rows. Another one drops them, as the relative times and
    // overdue marks were judged by the old time. No repaint is asked for here; that is left to the
    // caller.
    if (now != m_now)
        forget();
    m_now = now;
}

void ReceiptTileDelegate::setContentInsets(std::optional<QMargins> insets)
{
    // The insets aren't part of PreparedFor, so prepared() wouldn't notice the change by itself.
    if (insets != m_insets)
        forget();
    m_insets = insets;
}

void ReceiptTileDelegate::forget() const
{
    // Drops the rows but not the fonts, which prepared() makes again only when its key changes.
    m_prepared.clear();
}

// Follows the model whose rows are being kept; prepared() calls this before each lookup. The rows
// are keyed by number alone, so those of one model must not outlive a switch to another.
void ReceiptTileDelegate::watch(const QAbstractItemModel *model) const
{
    if (model == m_watched)
        return;
    // Without this the former model's signals would go on emptying the rows kept for the new one.
    for (const QMetaObject::Connection &c : std::as_const(m_watching))
        disconnect(c);
    m_watching.clear();
    forget();
    m_watched = model;
    if (!model)
        return;
    // Any change to the rows: they are made again as they are painted.
    const auto drop = [this] { forget(); };
    m_watching << connect(model, &QAbstractItemModel::modelReset, this, drop)
               << connect(model, &QAbstractItemModel::layoutChanged, this, drop)
               << connect(model, &QAbstractItemModel::rowsInserted, this, drop)
               << connect(model, &QAbstractItemModel::rowsRemoved, this, drop)
               << connect(model, &QAbstractItemModel::rowsMoved, this, drop)
               << connect(model, &QAbstractItemModel::dataChanged, this, drop)
               << connect(model, &QObject::destroyed, this, [this] {
                      // The pointer is only compared, but a later model could get the same address
                      // and pass for this one, without any connections.
                      m_watched = nullptr;
                      m_watching.clear();
                      forget();
                  });
}

// Gives the kept row, or makes it at the origin so that one layout serves every scroll position.
// The pointer leads into the hash and holds only until the next insert or forget(), so callers use
// it at once and don't store it.
const ReceiptTileDelegate::Prepared *ReceiptTileDelegate::prepared(const QStyleOptionViewItem &option,
                                                                   const QModelIndex &index, const AppTheme &theme) const
{
    watch(index.model());
    const PreparedFor now{option.rect.size(), option.direction, activeL10n().isEnglish(), Formats::isArabic(),
                          theme.arabic, theme.touch};
    // The key holds what the layout depends on besides the receipt, the time and the insets, which
    // empty the rows on their own. There is one key for all rows: a view giving them different
    // sizes would empty the cache again and again.
    if (now != m_preparedFor || !m_fonts) {
        forget();
        m_fonts = ReceiptTileFonts::of(theme);
        m_preparedFor = now;
    }
    auto it = m_prepared.find(index.row());
    if (it == m_prepared.end()) {
        const QVariant value = index.data(receiptRole);
        // Nothing is kept for such a row; it is asked again next time, and paint() then draws
        // nothing.
        if (!value.canConvert<LocalReceipt>())
            return nullptr;
        const ReceiptTileLook look = ReceiptTileLook::of(value.value<LocalReceipt>(), m_now);
        it = m_prepared.insert(index.row(), Prepared{look, receiptTileBoxes(QRect(QPoint(0, 0), option.rect.size()), look, *m_fonts,
                                                                            option.direction, m_insets.value_or(kDefaultInsets))});
    }
    return &*it;
}

void ReceiptTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AppTheme theme = themeFor(option.widget);
    const Prepared *row = prepared(option, index, theme);
    if (!row)
        return;
    // Boxes are centred with whole-pixel halves, which round the other way above the origin: a
    // row scrolled that far up is laid out where it is.
    const QMargins insets = m_insets.value_or(kDefaultInsets);
    // QRect::center() rounds towards zero. A 64 px row at -40 spans -40 to 23 and has its centre
    // at -8, while the one prepared at the origin has 31, which moved by -40 gives -9: one pixel
    // off.
    const QRect content = option.rect.marginsRemoved(insets);
    const ReceiptTileBoxes boxes = content.top() + content.bottom() < 0
                                       ? receiptTileBoxes(option.rect, row->look, *m_fonts, option.direction, insets)
                                       : row->boxes.translated(option.rect.topLeft());
    paintTile(*painter, option.rect, row->look, boxes, theme, *m_fonts, option.state.testFlag(QStyle::State_Selected),
              option.state.testFlag(QStyle::State_MouseOver), option.direction);
}

bool ReceiptTileDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        if (const Prepared *row = prepared(option, index, themeFor(option.widget))) {
            // Laid out at the row's real place, since the event's position is in the view's
            // coordinates and has to be compared with the amount's box there.
            const ReceiptTileBoxes boxes = receiptTileBoxes(option.rect, row->look, *m_fonts, option.direction,
                                                            m_insets.value_or(kDefaultInsets));
            // The cut text differs from the full one only when it was elided. In any other case
            // the base class answers, so a tooltip of the model still works.
            if (boxes.amountText != row->look.amount && boxes.amount.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), row->look.amount, view->viewport(), boxes.amount);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize ReceiptTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Rows take the list's width down to the narrowest pane: a wider hint would push the amount
    // past the list's edge.
    return {kNarrowest, kHeight};
}

ReceiptTile::ReceiptTile(AppServices &services, LocalReceipt receipt, DateTime now, bool selected,
                         std::optional<QMargins> contentInsets, QWidget *parent)
    : ThemedWidget(parent),
      m_router(services.container().read(services.shell.routerProvider)),
      m_receipt(std::move(receipt)),
      m_now(now),
      m_selected(selected),
      m_insets(contentInsets)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Fills m_look before the first paint. Called from the constructor, this reaches this class's
    // own version.
    retranslate();
}

QSize ReceiptTile::sizeHint() const
{
    return {360, kHeight};
}

void ReceiptTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintReceiptTile(p, rect(), m_look, themeFor(this), m_selected, m_hovered, layoutDirection(),
                     m_insets.value_or(kDefaultInsets));
}

void ReceiptTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the tile and let go outside opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_router)
        m_router->go(AppRoutes::receipt(m_receipt.uuid));
    ThemedWidget::mouseReleaseEvent(event);
}

void ReceiptTile::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    ThemedWidget::enterEvent(event);
}

void ReceiptTile::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    ThemedWidget::leaveEvent(event);
}

void ReceiptTile::retranslate()
{
    // Judged against the time given at construction, so a change of language doesn't move the
    // relative time on.
    m_look = ReceiptTileLook::of(m_receipt, m_now);
    setAccessibleName(m_look.title);
    update();
}

} // namespace ravlo
