#pragma once

#include "presentation/app/container/node.h"
#include "presentation/features/invoice_editor/editor_scope.h"
#include "presentation/widgets/themed_widget.h"

#include <QPointer>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace ravlo {

class CodePickerField;
class InvoiceEditorController;
class CodeTables;
class DecimalField;
class FieldShell;
class FormDetail;
class FormGridLayout;
class LineDiscountField;
class LineTaxesEditor;
class QuantityStepper;
class SegmentedChoice;
class SyncedTextField;

// The inputs of one invoice line, inline in an expanded table row or in the line sheet. Every
// input calls the controller with an update of this line and the field's path.
class LineEditor final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LineEditor(bool inSheet, QWidget *parent = nullptr);
    ~LineEditor() override;
    void setLine(const EditorScope &scope, const LineDraft &line, const std::optional<CalculatedLine> &calculated);

    bool inSheet() const { return m_inSheet; }
    SyncedTextField *description() const { return m_description; }
    CodePickerField *itemCode() const { return m_itemCode; }
    SegmentedChoice *itemType() const { return m_itemType; }
    SyncedTextField *internalCode() const { return m_internalCode; }
    DecimalField *quantityField() const { return m_quantity; }
    QuantityStepper *quantityStepper() const { return m_stepper; }
    CodePickerField *unitType() const { return m_unitType; }
    DecimalField *unitPrice() const { return m_unitPrice; }
    LineDiscountField *discount() const { return m_discount; }
    CodePickerField *currency() const { return m_currency; }
    DecimalField *exchangeRate() const { return m_exchangeRate; }
    DecimalField *itemsDiscount() const { return m_itemsDiscount; }
    DecimalField *valueDifference() const { return m_valueDifference; }
    CodePickerField *weightUnit() const { return m_weightUnit; }
    DecimalField *weight() const { return m_weight; }
    LineTaxesEditor *taxes() const { return m_taxes; }

protected:
    void showEvent(QShowEvent *event) override;
    void retranslate() override;

private:
    void edit(const QString &field, std::function<LineDraft(LineDraft)> update, bool touch = true);
    void touch(const QString &field);
    void refresh();
    void watchFormDetail();

    bool m_inSheet;
    std::optional<EditorScope> m_scope;
    std::shared_ptr<const CodeTables> m_tables;
    LineDraft m_line;
    std::optional<CalculatedLine> m_calculated;
    QList<CodeEntry> m_itemOptions;
    QPointer<FormDetail> m_detail;
    FormGridLayout *m_grid = nullptr;
    SyncedTextField *m_description = nullptr;
    CodePickerField *m_itemCode = nullptr;
    SegmentedChoice *m_itemType = nullptr;
    FieldShell *m_itemTypeShell = nullptr;
    SyncedTextField *m_internalCode = nullptr;
    DecimalField *m_quantity = nullptr;
    QuantityStepper *m_stepper = nullptr;
    FieldShell *m_stepperShell = nullptr;
    CodePickerField *m_unitType = nullptr;
    DecimalField *m_unitPrice = nullptr;
    LineDiscountField *m_discount = nullptr;
    CodePickerField *m_currency = nullptr;
    DecimalField *m_exchangeRate = nullptr;
    DecimalField *m_itemsDiscount = nullptr;
    DecimalField *m_valueDifference = nullptr;
    CodePickerField *m_weightUnit = nullptr;
    DecimalField *m_weight = nullptr;
    LineTaxesEditor *m_taxes = nullptr;
};

// The bottom sheet of one line: position and title with duplicate and remove, the line editor,
// and the line total with Done. It follows the editor's state itself while it is open.
class LineSheet final : public ThemedWidget
{
    Q_OBJECT
public:
    LineSheet(AppServices &services, EditorArgs args, QString lineId, QWidget *parent = nullptr);
    ~LineSheet() override;
    LineEditor *editor() const { return m_editor; }
    QString positionText() const;
    QToolButton *duplicateButton() const { return m_duplicate; }
    QToolButton *removeButton() const { return m_remove; }
    QPushButton *doneButton() const { return m_done; }
    QString totalText() const;
    // Whether the line is shown (false: the empty area).
    bool lineShown() const;

Q_SIGNALS:
    void closeRequested();

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    void refresh();

    AppServices &m_services;
    EditorArgs m_args;
    QString m_lineId;
    // The buttons act on the editor the sheet was opened over; not on one the container makes
    // later, nor on a container that is gone.
    std::weak_ptr<InvoiceEditorController> m_controller;
    Subscription m_watch;
    QWidget *m_content = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_duplicate = nullptr;
    QToolButton *m_remove = nullptr;
    QWidget *m_body = nullptr;
    LineEditor *m_editor = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLabel *m_total = nullptr;
    QPushButton *m_done = nullptr;
    int m_index = -1, m_count = 0;
};

} // namespace ravlo
