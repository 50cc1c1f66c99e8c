#pragma once

#include "core/utils/date_time.h"
#include "domain/receipts/local_receipt.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/themed_widget.h"

#include <QMargins>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace ravlo {

class AppServices;
class Router;

// What a receipt's row shows, judged at `now` in the active language.
struct ReceiptTileLook
{
    QString title;    // the receipt number
    QString subtitle; // relative time · buyer · payment method
    QString amount;   // the total, negated for a return; 0 when the stored total is no decimal
    QString badge;
    BadgeTone tone = BadgeTone::neutral;
    bool isReturn = false;
    bool overdue = false;

    static ReceiptTileLook of(const LocalReceipt &receipt, const DateTime &now);
};

// Where a row's pieces go and the texts they show (title and subtitle cut to their boxes).
struct ReceiptTileBoxes
{
    QRect avatar, endColumn, amount, badge, title, subtitle;
    QString amountText, titleText, subtitleText;
};
ReceiptTileBoxes receiptTileBoxes(const QRect &rect, const ReceiptTileLook &look, const AppTheme &theme,
                                  Qt::LayoutDirection direction, const QMargins &insets);

// Paints a row: avatar, title and subtitle at the start, amount over badge at the end.
void paintReceiptTile(QPainter &painter, const QRect &rect, const ReceiptTileLook &look, const AppTheme &theme,
                      bool selected, bool hovered, Qt::LayoutDirection direction, const QMargins &insets);
int receiptTileHeight();

// The row of a receipt in list views: the model gives the receipt under `receiptRole`.
class ReceiptTileDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int receiptRole = Qt::UserRole + 1;

    explicit ReceiptTileDelegate(QObject *parent = nullptr);
    // All rows of one pass are judged against the same time.
    void setNow(const DateTime &now) { m_now = now; }
    void setContentInsets(std::optional<QMargins> insets) { m_insets = insets; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // An amount cut by a narrow row shows whole in its tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    DateTime m_now;
    std::optional<QMargins> m_insets;
};

// The same row as a widget (the dashboard's recent receipts): a click opens the receipt's details.
class ReceiptTile final : public ThemedWidget
{
    Q_OBJECT
public:
    ReceiptTile(AppServices &services, LocalReceipt receipt, DateTime now, bool selected = false,
                std::optional<QMargins> contentInsets = std::nullopt, QWidget *parent = nullptr);

    const ReceiptTileLook &look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void retranslate() override;

private:
    std::shared_ptr<Router> m_router;
    LocalReceipt m_receipt;
    DateTime m_now;
    bool m_selected;
    bool m_hovered = false;
    std::optional<QMargins> m_insets;
    ReceiptTileLook m_look;
};

} // namespace ravlo

Q_DECLARE_METATYPE(ravlo::LocalReceipt)
