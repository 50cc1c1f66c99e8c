#pragma once

#include "domain/receipts/catalog.h"
#include "presentation/features/receipts/receipt_editor_controller.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class CodePickerField;
class DecimalField;
class FormModal;
class QuantityStepper;
class SegmentedChoice;
class SelectField;
class SyncedTextField;
class TaxesEditor;

// The percent-or-amount toggle of a line's discount.
class RateOrAmount final : public ThemedWidget
{
    Q_OBJECT
public:
    RateOrAmount(QWidget *parent = nullptr);
    void setChoice(bool byRate, const QString &amountLabel);
    QToolButton *rateButton() const { return m_rate; }
    QToolButton *amountButton() const { return m_amount; }

Q_SIGNALS:
    void chosen(bool byRate);

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    QToolButton *m_rate;
    QToolButton *m_amount;
};

// The figures of one calculated line: sales, discounts when not zero, taxes and the line total.
class ReceiptLineSummary final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ReceiptLineSummary(QWidget *parent = nullptr);
    void setLine(const std::optional<CalculatedReceiptLine> &line, const QString &currency);
    // "Sales: 10.00", … in order, for the shown figures.
    QStringList figures() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    std::optional<CalculatedReceiptLine> m_line;
    QString m_currency;
    QList<QPair<QLabel *, QLabel *>> m_cells;
    QLabel *m_totalLabel;
    QLabel *m_total;
};

// The body of the line editor: a working copy of one line, checked through the controller's
// preview on every change; nothing reaches the receipt until save().
class ReceiptItemEditor final : public ThemedWidget
{
    Q_OBJECT
public:
    ReceiptItemEditor(AppServices &services, ReceiptEditorArgs args, ReceiptLineDraft line, bool isNew,
                      QWidget *parent = nullptr);

    const ReceiptLineDraft &line() const { return m_line; }
    const QStringList &touched() const { return m_touched; }
    QString title() const;
    bool returnMode() const { return m_returning; }
    bool canRemove() const;
    void save();
    void remove();
    void setCompactWindow(bool compact);

    // The error shown at a field of the line (its own path below the line's).
    std::optional<QString> shownError(const QString &field) const;
    QStringList bannerTexts() const;
    QStringList chipTexts() const;
    std::optional<QString> quantityHelp() const;
    QStringList variantLabels() const;
    bool variantsAsDropDown() const;
    bool taxesSummaryShown() const;

    SyncedTextField *descriptionField() const { return m_description; }
    CodePickerField *itemCodeField() const { return m_itemCode; }
    QuantityStepper *quantityField() const { return m_quantity; }
    DecimalField *unitPriceField() const { return m_unitPrice; }
    DecimalField *discountField() const { return m_discount; }
    RateOrAmount *discountToggle() const { return m_toggle; }
    TaxesEditor *taxesEditor() const { return m_taxes; }
    QPushButton *taxesSummaryButton() const { return m_taxesSummary; }
    SelectField *variantDropDown() const { return m_variantSelect; }
    SegmentedChoice *variantSegments() const { return m_variantSegments; }
    ReceiptLineSummary *summary() const { return m_summary; }
    QWidget *header() const { return m_header; }

Q_SIGNALS:
    // The line was saved or removed: the modal may close.
    void done();
    void titleChanged(const QString &title);

protected:
    void retranslate() override;

private:
    std::shared_ptr<ReceiptEditorController> controller() const;
    void edit(const std::function<ReceiptLineDraft(ReceiptLineDraft)> &change, const QString &path);
    void render();
    void renderHeader();
    QString path(const QString &field) const;
    bool visible(const QString &fullPath) const;

    AppServices &m_services;
    ReceiptEditorArgs m_args;
    ReceiptLineDraft m_line;
    bool m_isNew;
    bool m_returning = false;
    bool m_compact = false;
    bool m_taxesExpanded = false;
    QStringList m_touched;
    std::optional<ReceiptEditorState> m_preview;
    std::optional<Product> m_product;
    QList<std::optional<ProductVariant>> m_choices;
    QList<CodeEntry> m_codeOptions;

    QWidget *m_header;
    QVBoxLayout *m_headerLayout;
    QLabel *m_variantLabel = nullptr;
    SelectField *m_variantSelect = nullptr;
    SegmentedChoice *m_variantSegments = nullptr;
    SyncedTextField *m_description = nullptr;
    CodePickerField *m_itemCode = nullptr;
    QLabel *m_quantityLabel;
    QuantityStepper *m_quantity;
    QLabel *m_quantityNote;
    CodePickerField *m_unit = nullptr;
    DecimalField *m_unitPrice = nullptr;
    DecimalField *m_discount = nullptr;
    RateOrAmount *m_toggle = nullptr;
    QWidget *m_readOnly = nullptr;
    TaxesEditor *m_taxes;
    QPushButton *m_taxesSummary;
    SyncedTextField *m_internalCode = nullptr;
    QWidget *m_banners;
    ReceiptLineSummary *m_summary;
};

// Opens the line editor for a line of the receipt (or a new one) and completes when it closes.
QCoro::Task<> editReceiptItem(QWidget *context, AppServices &services, ReceiptEditorArgs args, ReceiptLineDraft line,
                              bool isNew);

} // namespace ravlo
