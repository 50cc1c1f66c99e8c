#pragma once

#include "presentation/features/receipts/view/receipt_card.h"

#include <QCoro/QCoroTask>

class QToolButton;

namespace ravlo {

class CodePickerField;
class DecimalField;
class FormGridLayout;
class SectionCard;

// The currency, its exchange rate and one extra discount on the whole receipt. Inline it folds
// away until the receipt is in another currency, has a discount or shows a problem of these.
class ReceiptMoreCard final : public ReceiptCard
{
    Q_OBJECT
public:
    ReceiptMoreCard(AppServices &services, ReceiptEditorArgs args, bool inModal, QWidget *parent = nullptr);

    // Whether an issue path belongs to this card.
    static bool isMorePath(const QString &path);

    bool expanded() const;
    QToolButton *toggle() const { return m_toggle; }
    CodePickerField *currencyField() const { return m_currency; }
    DecimalField *rateField() const { return m_rate; }
    DecimalField *discountField() const { return m_discount; }

protected:
    void refresh() override;

private:
    bool m_inModal;
    std::optional<bool> m_open; // the user's choice, once made
    SectionCard *m_card;
    QToolButton *m_toggle = nullptr;
    QWidget *m_gridHost;
    FormGridLayout *m_grid;
    CodePickerField *m_currency;
    DecimalField *m_rate;
    DecimalField *m_discount;
    bool m_entriesSet = false;
};

QCoro::Task<> openMoreFields(QWidget *context, AppServices &services, ReceiptEditorArgs args);

} // namespace ravlo
