#pragma once

#include "presentation/features/receipts/view/receipt_card.h"

#include <QAbstractButton>

class QGridLayout;
class QLabel;
class QMenu;

namespace ravlo {

class DecimalField;
class FormGridLayout;
class SyncedTextField;

// One selectable payment-method tile: a stronger outline and a soft glow when selected.
class MethodTile final : public QAbstractButton
{
    Q_OBJECT
public:
    MethodTile(int height, QWidget *parent = nullptr);

    void setTrailingArrow(bool on);
    void setTileHeight(int height);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_height;
    bool m_arrow = false;
};

// Tiles for the usual methods, a menu tile for the others and, for a method with a contractor,
// the contractor's and the customer's amounts and shares.
class ReceiptPaymentCard final : public ReceiptCard
{
    Q_OBJECT
public:
    ReceiptPaymentCard(AppServices &services, ReceiptEditorArgs args, bool compact, QWidget *parent = nullptr);

    // Cash and Card, and Vouchers in the full form.
    QList<PaymentMethod> shownMethods() const;
    QList<MethodTile *> tiles() const { return m_tiles; }
    MethodTile *menuTile() const { return m_menuTile; }
    // The menu's methods, in order.
    QList<PaymentMethod> menuMethods() const;
    QMenu *menu() const { return m_menu; }
    bool contractorShown() const;
    SyncedTextField *contractorName() const { return m_name; }
    QList<DecimalField *> amountFields() const { return {m_amount, m_rate, m_customerAmount, m_customerRate}; }

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void choose(PaymentMethod method);
    void editContractor(const std::function<void(ContractorDraft &)> &change, const QString &path) const;
    void editBeneficiary(const std::function<void(BeneficiaryDraft &)> &change, const QString &path) const;
    void place();

    bool m_compact;
    QLabel *m_title;
    QWidget *m_tileHost;
    QGridLayout *m_tileGrid;
    QList<MethodTile *> m_tiles;
    MethodTile *m_menuTile;
    QMenu *m_menu;
    QWidget *m_contractorHost;
    FormGridLayout *m_contractorGrid;
    SyncedTextField *m_name;
    DecimalField *m_amount;
    DecimalField *m_rate;
    DecimalField *m_customerAmount;
    DecimalField *m_customerRate;
};

// The phone footer's one scrolling row: Cash, Card and a menu tile for the others.
class ReceiptPaymentMethods final : public ReceiptCard
{
    Q_OBJECT
public:
    ReceiptPaymentMethods(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);

    MethodTile *menuTile() const { return m_menuTile; }
    QList<PaymentMethod> menuMethods() const;
    QMenu *menu() const { return m_menu; }

protected:
    void refresh() override;

private:
    QList<MethodTile *> m_tiles;
    MethodTile *m_menuTile;
    QMenu *m_menu;
};

} // namespace ravlo
