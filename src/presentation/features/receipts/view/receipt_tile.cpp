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

ReceiptTileBoxes receiptTileBoxes(const QRect &rect, const ReceiptTileLook &look, const AppTheme &theme,
                                  Qt::LayoutDirection direction, const QMargins &insets)
{
    ReceiptTileBoxes b;
    const QRect content = rect.marginsRemoved(insets);
    // Laid out left to right, each piece mirrored into place.
    auto place = [&](const QRect &r) { return QStyle::visualRect(direction, content, r); };
    b.avatar = place(QRect(content.left(), content.center().y() - kAvatar / 2 + 1, kAvatar, kAvatar));

    // The end column: as wide as the amount needs, never cut, and the badge up to half the row;
    // the title and subtitle take what is left.
    const QFontMetrics amountMetrics(roleFont(theme, TextRole::bodyMedium));
    const QFontMetrics badgeMetrics(roleFont(theme, TextRole::labelMedium));
    const int amountWidth = amountMetrics.horizontalAdvance(look.amount) + 1;
    const int endWidth = std::min(std::max(0, content.width() - kAvatar - 16),
                                  std::max(amountWidth, std::min(content.width() / 2, badgeWidth(badgeMetrics, look.badge))));
    const int columnHeight = amountMetrics.height() + 2 + 22;
    const int top = content.center().y() - columnHeight / 2;
    b.endColumn = place(QRect(content.right() - endWidth + 1, top, endWidth, columnHeight));
    b.amount = QRect(b.endColumn.left(), top, b.endColumn.width(), amountMetrics.height());
    b.amountText = amountMetrics.elidedText(look.amount, Qt::ElideRight, b.amount.width());
    b.badge = QRect(b.endColumn.left(), b.amount.bottom() + 3, b.endColumn.width(), 22);

    const int textStart = content.left() + kAvatar + 16;
    const int textWidth = std::max(0, content.right() - endWidth - 16 - textStart);
    const QFontMetrics titleMetrics(roleFont(theme, TextRole::titleSmall));
    const QFontMetrics subtitleMetrics(roleFont(theme, TextRole::bodySmall));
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
    const J8Tokens &t = theme.tokens;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (selected)
        p.fillRect(rect, t.accentSoft);
    else if (hovered)
        p.fillRect(rect, t.surfaceAlt);
    const ReceiptTileBoxes b = receiptTileBoxes(rect, look, theme, direction, insets);

    p.setPen(Qt::NoPen);
    p.setBrush(look.overdue ? theme.errorContainer() : t.surfaceSunken);
    p.drawEllipse(b.avatar);
    p.setPen(look.overdue ? theme.onErrorContainer() : t.inkSoft);
    p.setFont(iconFont(20));
    p.drawText(b.avatar, Qt::AlignCenter, QString(iconGlyph(look.isReturn ? IconSubject::assignmentReturn : IconSubject::receiptLong)));

    p.setFont(roleFont(theme, TextRole::bodyMedium));
    p.setPen(t.ink);
    p.drawText(b.amount, Qt::AlignVCenter | Qt::AlignTrailing | Qt::TextSingleLine, b.amountText);
    paintBadge(p, b.badge, look.badge, look.tone, theme, direction);

    p.setFont(roleFont(theme, TextRole::titleSmall));
    p.setPen(t.ink);
    p.drawText(b.title, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, b.titleText);
    p.setFont(roleFont(theme, TextRole::bodySmall));
    p.setPen(t.inkSoft);
    p.drawText(b.subtitle, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, b.subtitleText);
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

bool ReceiptTileDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    const QVariant value = index.data(receiptRole);
    if (event->type() == QEvent::ToolTip && value.canConvert<LocalReceipt>()) {
        const ReceiptTileLook look = ReceiptTileLook::of(value.value<LocalReceipt>(), m_now);
        const ReceiptTileBoxes b = receiptTileBoxes(option.rect, look, themeFor(option.widget), option.direction,
                                                    m_insets.value_or(kDefaultInsets));
        if (b.amountText != look.amount && b.amount.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), look.amount, view->viewport(), b.amount);
            return true;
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
