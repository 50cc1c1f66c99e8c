/*
 * Shows the amounts of a calculated invoice as labelled rows in a panel. Any change of totals,
 * currency or language goes through rebuild(), which throws the old panel away and makes a new
 * one. The same pass records each row as text in m_rows and the currency note in m_subtitle, so
 * rows() and subtitle() describe what is on screen.
 */
#include "presentation/features/invoice_editor/view/totals_card.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/widgets/display_components.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kTitle{u"Totals", u"الإجماليات"};
constexpr Tx kSales{u"Sales total", u"إجمالي المبيعات"};
constexpr Tx kDiscounts{u"Discounts", u"الخصومات"};
constexpr Tx kNet{u"Net amount", u"الصافي"};
constexpr Tx kItemsDiscount{u"Items discount", u"خصم الأصناف"};
constexpr Tx kExtraDiscount{u"Extra discount", u"خصم إضافي"};
constexpr Tx kCardTotal{u"Total", u"الإجمالي"};

const QString kDeduction = u"\u2212 "_s;

} // namespace

TotalsCard::TotalsCard(std::shared_ptr<const CodeTables> tables, QWidget *parent)
    : ThemedWidget(parent), m_tables(std::move(tables))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Builds a panel from the default totals, so the card has its rows before the first
    // setTotals(), and setting equal values later changes nothing.
    rebuild();
}

void TotalsCard::setTotals(const CalculatedInvoice &calc, const QString &currency)
{
    if (calc == m_calc && currency == m_currency)
        return;
    m_calc = calc;
    m_currency = currency;
    rebuild();
}

QList<QPair<QString, QString>> TotalsCard::rows() const { return m_rows; }

QString TotalsCard::subtitle() const { return m_subtitle; }

void TotalsCard::retranslate() { rebuild(); }

void TotalsCard::rebuild()
{
    const AppLocalizations &l10n = activeL10n();
    const CalculatedInvoice &c = m_calc;
    m_rows.clear();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Adds the visible row and its text record together, which keeps the two in the same order.
    // AmountRow gets the bare amount and the deduction flag, while the record carries the minus
    // sign in its text.
    const auto add = [&](const QString &label, const Decimal &amount, bool deduction) {
        const QString value = Formats::amount(amount);
        column->addWidget(new AmountRow(label, value, false, deduction));
        m_rows.append({label, deduction ? kDeduction + value : value});
    };

    add(kSales.text(l10n), c.totalSalesAmount, false);
    // Sales, net and tax rows appear even at zero; the three discount rows appear only when there
    // is something to deduct.
    if (!c.totalDiscountAmount.isZero())
        add(kDiscounts.text(l10n), c.totalDiscountAmount, true);
    add(kNet.text(l10n), c.netAmount, false);
    const QString lang = l10n.isEnglish() ? u"en"_s : u"ar"_s;
    for (const TaxTotal &tax : c.taxTotals) {
        // The code is looked up in upper case, but the label keeps its original spelling. Without
        // tables or a known code the description is empty and the tax counts as an addition, since
        // only a known withholding type is shown as a deduction.
        const TaxTypeInfo *info = m_tables ? m_tables->taxType(tax.taxType.toUpper()) : nullptr;
        const QString description = info ? info->description(lang) : QString();
        add(Formats::join({tax.taxType, description}), tax.amount, info && info->group == TaxGroup::withholding);
    }
    if (!c.totalItemsDiscountAmount.isZero())
        add(kItemsDiscount.text(l10n), c.totalItemsDiscountAmount, true);
    if (!c.extraDiscountAmount.isZero())
        add(kExtraDiscount.text(l10n), c.extraDiscountAmount, true);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1; border: none;"_s.arg(tokens().line.name(QColor::HexArgb)));
    column->addSpacing(8);
    column->addWidget(divider);
    column->addSpacing(8);
    auto *totalRow = new QHBoxLayout;
    auto *totalLabel = new QLabel(kCardTotal.text(l10n));
    totalLabel->setTextFormat(Qt::PlainText);
    // The total is in EGP whatever the document currency is; the subtitle tells the reader about
    // the conversion.
    auto *money = new MoneyText(c.totalAmount, u"EGP"_s, 22);
    totalRow->addWidget(totalLabel, 1, Qt::AlignBaseline);
    totalRow->addWidget(money, 0, Qt::AlignBaseline);
    column->addLayout(totalRow);
    m_rows.append({kCardTotal.text(l10n), money->amountText()});

    // For a document in USD this gives "EGP (USD → EGP)"; for one in EGP it stays empty and the
    // panel gets no subtitle.
    m_subtitle = m_currency == u"EGP" ? QString() : u"EGP ("_s + m_currency + u" → EGP)"_s;
    // Deleting a widget also takes it out of its parent's layout, so the new panel does not end up
    // below the old one. On the first run the pointer is null and the delete does nothing.
    delete m_panel;
    m_panel = new PanelCard(kTitle.text(l10n), m_subtitle.isEmpty() ? std::nullopt : std::optional(m_subtitle), body);
    m_layout->addWidget(m_panel);
}

} // namespace ravlo
