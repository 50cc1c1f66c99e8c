#pragma once

#include "presentation/features/receipts/view/receipt_card.h"

#include <QCoro/QCoroTask>

class QLabel;
class QVBoxLayout;

namespace ravlo {

class DateField;
class DecimalField;
class FormGridLayout;
class SectionCard;
class SelectField;
class SyncedTextField;

// The order and return details of a receipt: the receipt returned, why a return has no reference
// and when its goods were sold, the order or table, the delivery and the weights, each only where
// the type and its industry use it.
class ReceiptOrderCard final : public ReceiptCard
{
    Q_OBJECT
public:
    ReceiptOrderCard(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);

    // Whether the card has any field to show for the state.
    static bool hasFields(const ReceiptEditorState &state);

    SectionCard *card() const { return m_card; }
    SelectField *reasonField() const { return m_reason; }
    DateField *dateField() const { return m_date; }
    SyncedTextField *orderField() const { return m_order; }
    SelectField *deliveryField() const { return m_delivery; }
    DecimalField *grossField() const { return m_gross; }
    DecimalField *netField() const { return m_net; }
    // The reference row's value, empty when it is hidden.
    QString referenceText() const;
    QList<QWidget *> shownFields() const;

protected:
    void refresh() override;

private:
    SectionCard *m_card;
    QWidget *m_gridHost;
    FormGridLayout *m_grid;
    QWidget *m_reference;
    QLabel *m_referenceLabel;
    QLabel *m_referenceValue;
    SelectField *m_reason;
    DateField *m_date;
    SyncedTextField *m_order;
    SelectField *m_delivery;
    DecimalField *m_gross;
    DecimalField *m_net;
};

// The till's one-line stand-in for the order card: its title and a summary; a tap opens the
// order details.
class ReceiptOrderRow final : public ReceiptCard
{
    Q_OBJECT
public:
    ReceiptOrderRow(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);

    QString summary() const;
    // Whether a problem on an order path shows (the row is drawn in the error colour).
    bool warned() const { return m_warned; }

Q_SIGNALS:
    void tapped();

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_summary;
    bool m_warned = false;
};

// Shows the editor's card made by `body` in a form modal titled by `title`, following the editor's
// state while it is open; edits made in it stay however it closes.
QCoro::Task<> openReceiptFieldsModal(QWidget *context, AppServices &services, ReceiptEditorArgs args,
                                     std::function<QString(const ReceiptEditorState &)> title,
                                     std::function<ReceiptCard *(QWidget *parent)> body);
QCoro::Task<> openOrderDetails(QWidget *context, AppServices &services, ReceiptEditorArgs args);

} // namespace ravlo
