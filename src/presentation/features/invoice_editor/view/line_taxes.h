#pragma once

#include "presentation/features/invoice_editor/editor_scope.h"
#include "presentation/widgets/themed_widget.h"

#include <QPointer>

#include <memory>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class CodeTables;
class DecimalField;
class LineFlowLayout;
class TaxRow;

// A line's discount, as a rate or as an amount, with the switch between the two. The mode
// follows the line: amount only while it has an amount and no rate.
class LineDiscountField final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LineDiscountField(QWidget *parent = nullptr);
    void setLine(const EditorScope &scope, const LineDraft &line);
    bool amountMode() const { return m_amountMode; }
    DecimalField *field() const { return m_field; }
    QToolButton *percentOption() const { return m_percent; }
    QToolButton *amountOption() const { return m_amount; }

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    void makeField();
    void choose(bool amount);

    std::optional<EditorScope> m_scope;
    QString m_lineId;
    bool m_amountMode = false;
    DecimalField *m_field = nullptr;
    QWidget *m_switch = nullptr;
    QToolButton *m_percent = nullptr;
    QToolButton *m_amount = nullptr;
};

// One tax of a line as a chip: codes, rate, calculated amount and a remove button.
class LineTaxChip final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LineTaxChip(QWidget *parent = nullptr);
    void setTax(const TaxDraft &tax, const std::optional<Decimal> &amount, bool error, bool open, bool readOnly);
    QString text() const;
    bool error() const { return m_error; }
    bool open() const { return m_open; }
    QToolButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void tapped();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    bool m_error = false;
    bool m_open = false;
    QLabel *m_codes = nullptr;
    QLabel *m_rate = nullptr;
    QLabel *m_value = nullptr;
    QToolButton *m_remove = nullptr;
};

// The taxes of an invoice line: chips in a wrap with "Add tax", and a row of inputs under them
// for the tax that is open and for every tax with a visible issue.
class LineTaxesEditor final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LineTaxesEditor(QWidget *parent = nullptr);
    void setLine(const EditorScope &scope, const LineDraft &line, const std::optional<CalculatedLine> &calculated);
    std::optional<qsizetype> openIndex() const { return m_open; }
    QList<LineTaxChip *> chips() const { return m_chips; }
    // The rows shown, by tax index.
    QList<int> openRows() const;
    TaxRow *row(int index) const;
    QPushButton *addButton() const { return m_add; }
    QLabel *emptyLabel() const { return m_empty; }

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    bool hasErrors(int index) const;
    void refresh();

    std::optional<EditorScope> m_scope;
    std::shared_ptr<const CodeTables> m_tables;
    LineDraft m_line;
    std::optional<CalculatedLine> m_calculated;
    std::optional<qsizetype> m_open;
    LineFlowLayout *m_flow = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_add = nullptr;
    QWidget *m_addOutline = nullptr;
    QLabel *m_error = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<LineTaxChip *> m_chips;
    QList<TaxRow *> m_rows; // one per tax, shown when open
    QList<QPointer<DecimalField>> m_rowValueFields;
};

} // namespace ravlo
