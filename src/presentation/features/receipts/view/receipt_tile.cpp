#include "presentation/features/receipts/view/receipt_tile.h"

#include "l10n/formats.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/features/receipts/view/receipt_badges.h"
#include "presentation/theme/icons.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace ravlo {

namespace {

constexpr int kHeight = 64;
constexpr int kAvatar = 40;
const QMargins kDefaultInsets(16, 0, 16, 0);

// Start inset, dot, gap, the label (with a little room for rounding) and the end inset.
int badgeWidth(const QFontMetrics &metrics, const QString &text)
{
    return 8 + 6 + 6 + metrics.horizontalAdvance(text) + 4 + 10;
}

QFont roleFont(const AppTheme &theme, TextRole role)
{
    return theme.font(role);
}

// The badge as StatusBadge draws it, at its natural size.
void paintBadge(QPainter &p, const QRect &area, const QString &text, BadgeTone tone, const AppTheme &theme,
                Qt::LayoutDirection direction)
{
    const auto [background, foreground] = StatusBadge::colors(theme.tokens, tone);
    QFont font = roleFont(theme, TextRole::labelMedium);
    const QFontMetrics metrics(font);
    const int height = 22;
    const int width = std::min(area.width(), badgeWidth(metrics, text));
    QRect pill(0, 0, width, height);
    if (direction == Qt::RightToLeft)
        pill.moveTopLeft(QPoint(area.left(), area.top()));
    else
        pill.moveTopRight(QPoint(area.right(), area.top()));
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(pill), height / 2.0, height / 2.0);
    const QRect inner = pill.adjusted(8, 0, -10, 0);
    const QRect marker = QStyle::visualRect(direction, pill, QRect(pill.left() + 8, pill.top() + 8, 6, 6));
    p.setBrush(foreground);
    p.drawEllipse(marker);
    const QRect textRect = QStyle::visualRect(direction, pill, QRect(inner.left() + 12, pill.top(), inner.width() - 12, height));
    p.setFont(font);
    p.setPen(foreground);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
               metrics.elidedText(text, Qt::ElideRight, textRect.width()));
}

} // namespace

ReceiptTileLook ReceiptTileLook::of(const LocalReceipt &receipt, const DateTime &now)
{
    const AppLocalizations &l10n = activeL10n();
    ReceiptTileLook look;
    look.title = receipt.receiptNumber;
    QStringList parts{Formats::relative(receipt.dateTimeIssued, now)};
    if (!receipt.buyerName.isEmpty())
        parts << receipt.buyerName;
    parts << paymentMethodLabel(l10n, receipt.paymentMethod);
    look.subtitle = Formats::join(parts);
    look.isReturn = receipt.isReturn();
    const Decimal total = receipt.totalAmount();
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

void paintReceiptTile(QPainter &p, const QRect &rect, const ReceiptTileLook &look, const AppTheme &theme,
                      bool selected, bool hovered, Qt::LayoutDirection direction, const QMargins &insets)
{
    const J8Tokens &t = theme.tokens;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (selected)
        p.fillRect(rect, t.accentSoft);
    else if (hovered)
        p.fillRect(rect, t.surfaceAlt);
    const QRect content = rect.marginsRemoved(insets);
    // Laid out left to right, each piece mirrored into place.
    auto place = [&](const QRect &r) { return QStyle::visualRect(direction, content, r); };

    const QRect avatar = place(QRect(content.left(), content.center().y() - kAvatar / 2 + 1, kAvatar, kAvatar));
    p.setPen(Qt::NoPen);
    p.setBrush(look.overdue ? theme.errorContainer() : t.surfaceSunken);
    p.drawEllipse(avatar);
    p.setPen(look.overdue ? theme.onErrorContainer() : t.inkSoft);
    p.setFont(iconFont(20));
    p.drawText(avatar, Qt::AlignCenter, QString(iconGlyph(look.isReturn ? IconSubject::assignmentReturn : IconSubject::receiptLong)));

    // The end column: as wide as the amount or the badge needs.
    const QFont amountFont = roleFont(theme, TextRole::bodyMedium);
    const QFont badgeFont = roleFont(theme, TextRole::labelMedium);
    const int endWidth = std::min(content.width() / 2,
                                  std::max(QFontMetrics(amountFont).horizontalAdvance(look.amount),
                                           badgeWidth(QFontMetrics(badgeFont), look.badge)));
    const int columnHeight = QFontMetrics(amountFont).height() + 2 + 22;
    const int top = content.center().y() - columnHeight / 2;
    const QRect endColumn = place(QRect(content.right() - endWidth + 1, top, endWidth, columnHeight));
    p.setFont(amountFont);
    p.setPen(t.ink);
    const QRect amountRect(endColumn.left(), top, endColumn.width(), QFontMetrics(amountFont).height());
    p.drawText(amountRect, Qt::AlignVCenter | Qt::AlignTrailing | Qt::TextSingleLine,
               QFontMetrics(amountFont).elidedText(look.amount, Qt::ElideRight, amountRect.width()));
    paintBadge(p, QRect(endColumn.left(), amountRect.bottom() + 3, endColumn.width(), 22), look.badge, look.tone, theme,
               direction);

    const int textStart = content.left() + kAvatar + 16;
    const int textWidth = std::max(0, content.right() - endWidth - 16 - textStart);
    const QFont titleFont = roleFont(theme, TextRole::titleSmall);
    const QFont subtitleFont = roleFont(theme, TextRole::bodySmall);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    const int textTop = content.center().y() - (titleHeight + subtitleHeight + 2) / 2;
    const QRect titleRect = place(QRect(textStart, textTop, textWidth, titleHeight));
    const QRect subtitleRect = place(QRect(textStart, textTop + titleHeight + 2, textWidth, subtitleHeight));
    p.setFont(titleFont);
    p.setPen(t.ink);
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
               QFontMetrics(titleFont).elidedText(look.title, Qt::ElideRight, titleRect.width()));
    p.setFont(subtitleFont);
    p.setPen(t.inkSoft);
    p.drawText(subtitleRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
               QFontMetrics(subtitleFont).elidedText(look.subtitle, Qt::ElideRight, subtitleRect.width()));
    p.restore();
}

ReceiptTileDelegate::ReceiptTileDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void ReceiptTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant value = index.data(receiptRole);
    if (!value.canConvert<LocalReceipt>())
        return;
    const LocalReceipt receipt = value.value<LocalReceipt>();
    const AppTheme theme = themeFor(option.widget);
    paintReceiptTile(*painter, option.rect, ReceiptTileLook::of(receipt, m_now), theme,
                     option.state.testFlag(QStyle::State_Selected), option.state.testFlag(QStyle::State_MouseOver),
                     option.direction, m_insets.value_or(kDefaultInsets));
}

QSize ReceiptTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {320, kHeight};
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
    m_look = ReceiptTileLook::of(m_receipt, m_now);
    setAccessibleName(m_look.title);
    update();
}

} // namespace ravlo
