#pragma once

#include "domain/entities/code_tables.h"
#include "domain/entities/invoice_draft.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"

#include <QPointer>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

// One editable tax: type, subtype, the rate (or the amount of a fixed-amount tax), remove.
class TaxRow final : public ThemedWidget
{
    Q_OBJECT
public:
    struct Errors
    {
        std::optional<QString> taxType, subType, value;
    };

    TaxRow(const CodeTables &tables, QString currency, QWidget *parent = nullptr);

    void setTax(const TaxDraft &tax, const std::optional<Decimal> &amount, const Errors &errors);

    SelectField *typeField() const { return m_type; }
    SelectField *subtypeField() const { return m_subtype; }
    DecimalField *valueField() const { return m_value; }
    QToolButton *removeButton() const { return m_remove; }
    bool fixedAmount() const { return m_fixed; }
    // One line from 480 px of width on where its fields fit, three below.
    bool oneLine() const { return m_oneLine; }

Q_SIGNALS:
    void changed(const TaxDraft &tax, const QString &key);
    void removeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void retranslate() override;

private:
    void makeValueField();
    void arrange();

    const CodeTables &m_tables;
    QString m_currency;
    TaxDraft m_tax;
    std::optional<Decimal> m_amount;
    Errors m_errors;
    bool m_fixed = false;
    bool m_oneLine = true;
    bool m_arranged = false;
    SelectField *m_type = nullptr;
    SelectField *m_subtype = nullptr;
    DecimalField *m_value = nullptr;
    QToolButton *m_remove = nullptr;
    QGridLayout *m_layout = nullptr;
};

// The taxes of a receipt line or a product: a heading with "Add tax", the rows (or, read-only,
// each tax with its computed amount), and a note when there are none. Keeps no list of its own.
class TaxesEditor final : public ThemedWidget
{
    Q_OBJECT
public:
    using IssueFor = std::function<std::optional<QString>(int index, const QString &key)>;

    TaxesEditor(const CodeTables &tables, QString currency, bool readOnly = false, QWidget *parent = nullptr);

    void setTaxes(const QList<TaxDraft> &taxes, const QList<Decimal> &amounts = {});
    void setIssueFor(IssueFor issueFor);

    QPushButton *addButton() const { return m_add; }
    QLabel *emptyLabel() const { return m_empty; }
    TaxRow *row(int index) const;
    // Read-only rows: the label and the amount text of each.
    QList<QPair<QString, QString>> readOnlyRows() const;

Q_SIGNALS:
    void addRequested();
    void changed(int index, const TaxDraft &tax, const QString &key);
    void removeRequested(int index);

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    void rebuild();

    const CodeTables &m_tables;
    QString m_currency;
    bool m_readOnly;
    QList<TaxDraft> m_taxes;
    QList<Decimal> m_amounts;
    IssueFor m_issueFor;
    QLabel *m_heading = nullptr;
    QPushButton *m_add = nullptr;
    QLabel *m_empty = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<QWidget *> m_rowWidgets;
};

} // namespace ravlo
