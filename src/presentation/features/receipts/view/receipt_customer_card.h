#pragma once

#include "presentation/features/receipts/view/receipt_card.h"
#include "domain/entities/saved_receiver.h"
#include "presentation/app/container/container.h"

class QLabel;

namespace ravlo {

class DashedOutline;
class FormGridLayout;
class SavedReceiverField;
class SegmentedChoice;
class SyncedTextField;

// The buyer: a one-line walk-in row for an anonymous individual, opened into the type and the
// four fields on a tap or as soon as the buyer needs them. Buyer names are plain text.
class ReceiptCustomerCard final : public ReceiptCard
{
    Q_OBJECT
public:
    ReceiptCustomerCard(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);

    bool walkInShown() const;
    void openDetails();
    SegmentedChoice *typeChoice() const { return m_type; }
    SavedReceiverField *idField() const { return m_id; }
    SavedReceiverField *nameField() const { return m_name; }
    SyncedTextField *mobileField() const { return m_mobile; }
    SyncedTextField *paymentField() const { return m_payment; }
    QLabel *badge() const { return m_badge; }

protected:
    void refresh() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideBadge();
    void editBuyer(const std::function<void(ReceiptBuyerDraft &)> &change, const QString &path) const;
    void pick(const SavedReceiver &saved);

    bool m_opened = false;
    QLabel *m_title;
    QLabel *m_badge;
    QWidget *m_walkIn;
    DashedOutline *m_outline;
    QLabel *m_walkInIcon;
    QLabel *m_walkInText;
    QLabel *m_walkInAction;
    QWidget *m_form;
    SegmentedChoice *m_type;
    FormGridLayout *m_grid;
    SavedReceiverField *m_id;
    SavedReceiverField *m_name;
    SyncedTextField *m_mobile;
    SyncedTextField *m_payment;
    QList<SavedReceiver> m_saved;
    Subscription m_savedWatch;
};

} // namespace ravlo
