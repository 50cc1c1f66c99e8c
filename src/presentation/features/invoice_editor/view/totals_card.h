#pragma once

#include "domain/entities/calculated_invoice.h"
#include "domain/entities/code_tables.h"
#include "presentation/widgets/themed_widget.h"

#include <memory>

class QVBoxLayout;

namespace ravlo {

class AmountRow;

// The totals of a calculated invoice in a panel: sales, discounts, net, one row per tax type
// (withholding ones as deductions), the items and extra discounts, then the total in pounds.
class TotalsCard final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit TotalsCard(std::shared_ptr<const CodeTables> tables, QWidget *parent = nullptr);

    // Rebuilds the rows only when the totals or the currency changed.
    void setTotals(const CalculatedInvoice &calc, const QString &currency);

    // The label and value text of each row, in order (the total last).
    QList<QPair<QString, QString>> rows() const;
    QString subtitle() const;

protected:
    void retranslate() override;

private:
    void rebuild();

    std::shared_ptr<const CodeTables> m_tables;
    CalculatedInvoice m_calc;
    QString m_currency = QStringLiteral("EGP");
    QString m_subtitle;
    QList<QPair<QString, QString>> m_rows;
    QVBoxLayout *m_layout;
    QWidget *m_panel = nullptr;
};

} // namespace ravlo
