#pragma once

#include "core/utils/date_time.h"
#include "domain/receipts/local_receipt.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/themed_widget.h"

#include <QHash>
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

// The fonts of a row in a theme.
struct ReceiptTileFonts
{
    QFont amount, badge, title, subtitle, icon;
    static ReceiptTileFonts of(const AppTheme &theme);
};

// Where a row's pieces go and the texts they show (title and subtitle cut to their boxes; the
// badge's pill as wide as its label, which is cut to the pill).
struct ReceiptTileBoxes
{
    QRect avatar, endColumn, amount, badge, title, subtitle;
    QString amountText, titleText, subtitleText;
    int pillWidth = 0;
    QString badgeText;

    ReceiptTileBoxes translated(const QPoint &by) const;
};
ReceiptTileBoxes receiptTileBoxes(const QRect &rect, const ReceiptTileLook &look, const AppTheme &theme,
                                  Qt::LayoutDirection direction, const QMargins &insets);
ReceiptTileBoxes receiptTileBoxes(const QRect &rect, const ReceiptTileLook &look, const ReceiptTileFonts &fonts,
                                  Qt::LayoutDirection direction, const QMargins &insets);

// Paints a row: avatar, title and subtitle at the start, amount over badge at the end.
void paintReceiptTile(QPainter &painter, const QRect &rect, const ReceiptTileLook &look, const AppTheme &theme,
                      bool selected, bool hovered, Qt::LayoutDirection direction, const QMargins &insets);
int receiptTileHeight();

// The row of a receipt in list views: the model gives the receipt under `receiptRole`. Each row's
// texts and boxes are made once and again only when the model's rows, the time, the language, the
// theme's fonts, the direction or the row's size change: a scrolled frame formats nothing.
class ReceiptTileDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int receiptRole = Qt::UserRole + 1;

    explicit ReceiptTileDelegate(QObject *parent = nullptr);
    // All rows of one pass are judged against the same time.
    void setNow(const DateTime &now);
    void setContentInsets(std::optional<QMargins> insets);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // An amount cut by a narrow row shows whole in its tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    // A row's look and its boxes in a row placed at the origin.
    struct Prepared
    {
        ReceiptTileLook look;
        ReceiptTileBoxes boxes;
    };
    struct PreparedFor
    {
        QSize size;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool english = false;
        bool arabicFormats = false;
        bool arabicTheme = false;
        bool touch = false;
        friend bool operator==(const PreparedFor &, const PreparedFor &) = default;
    };
    // None when the row gives no receipt.
    const Prepared *prepared(const QStyleOptionViewItem &option, const QModelIndex &index, const AppTheme &theme) const;
    void watch(const QAbstractItemModel *model) const;
    void forget() const;

    DateTime m_now;
    std::optional<QMargins> m_insets;
    mutable QHash<int, Prepared> m_prepared; // by row
    mutable PreparedFor m_preparedFor;
    mutable std::optional<ReceiptTileFonts> m_fonts;
    mutable const QAbstractItemModel *m_watched = nullptr;
    mutable QList<QMetaObject::Connection> m_watching;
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
