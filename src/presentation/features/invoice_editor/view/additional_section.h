#pragma once

#include "presentation/features/invoice_editor/view/header_section.h"

class QPushButton;
class QToolButton;

namespace ravlo {

class CodePickerField;
class DecimalField;

// The optional fields of a document: extra discount, order and proforma references, payment and
// delivery terms, and for export documents the port, origin and weights. In the one-page layout
// it starts collapsed behind "More fields"; a visible extra-discount problem keeps it open.
class AdditionalSection final : public HeaderSection
{
    Q_OBJECT
public:
    explicit AdditionalSection(bool alwaysExpanded, QWidget *parent = nullptr);

    bool expanded() const;
    QToolButton *toggleButton() const { return m_toggle; }
    QPushButton *moreButton() const { return m_more; }
    DecimalField *extraDiscountField() const { return m_extraDiscount; }
    // A text field by its path ("payment.bankName").
    SyncedTextField *textField(const QString &path) const;
    CodePickerField *countryField() const { return m_country; }
    DecimalField *grossWeightField() const { return m_gross; }
    DecimalField *netWeightField() const { return m_net; }
    // The fields on screen, in grid order.
    QList<QWidget *> shownFields() const;

protected:
    void refresh() override;

private:
    void toggle();
    void editDelivery(const std::function<void(DeliveryDraft &)> &update, std::optional<QString> path) const;

    bool m_alwaysExpanded;
    bool m_open = false;
    QToolButton *m_toggle = nullptr;
    QPushButton *m_more;
    DecimalField *m_extraDiscount;
    QList<std::pair<QString, SyncedTextField *>> m_texts;
    CodePickerField *m_country;
    DecimalField *m_gross;
    DecimalField *m_net;
    QList<QWidget *> m_exportOnly;
    QList<QWidget *> m_all;
    bool m_countriesSet = false;
};

} // namespace ravlo
