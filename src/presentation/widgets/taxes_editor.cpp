/*
 * Shows the taxes of one line as rows that can be edited, or as plain text rows when read-only.
 * The editor keeps the list it was last given and rebuild() turns it into rows. A row never
 * changes its stored tax on an edit: it emits a whole replacement draft with the key of the field
 * touched, and the editor passes that on with the row's index. The owner is expected to answer
 * through setTaxes(), which refills the rows, so what the row remembers follows the owner's data.
 */
#include "presentation/widgets/taxes_editor.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/widgets/display_components.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace ravlo {

namespace {

constexpr Tx headingText{u"Taxes", u"الضرائب"};
constexpr Tx addText{u"Add tax", u"إضافة ضريبة"};
constexpr Tx emptyText{u"No taxes on this line", u"لا توجد ضرائب على هذا البند"};
constexpr Tx taxTypeLabel{u"Tax type", u"نوع الضريبة"};
constexpr Tx subtypeLabel{u"Subtype", u"النوع الفرعي"};
// One of these two labels the value field, depending on the kind of tax.
constexpr Tx rateLabel{u"Rate %", u"النسبة %"};
constexpr Tx amountLabel{u"Amount", u"القيمة"};
constexpr Tx removeTip{u"Remove", u"إزالة"};

const QString key(const char16_t *k) { return QString::fromUtf16(k); }

// A tax draft with the rate or the amount kept, as the kind of its tax asks.
TaxDraft keepingValue(TaxDraft tax, bool fixed)
{
    // Only one of the two values survives: a draft with rate 14 moved to a fixed-amount subtype
    // loses the 14, and its amount stays as it was.
    if (fixed)
        tax.rate.reset();
    else
        tax.amount.reset();
    return tax;
}

} // namespace

// The tables are held by reference and must outlive the row. The value field is not made here,
// since its kind is known only once setTax() has a tax; until then arrange() does nothing.
TaxRow::TaxRow(const CodeTables &tables, QString currency, QWidget *parent)
    : ThemedWidget(parent), m_tables(tables), m_currency(std::move(currency))
{
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setHorizontalSpacing(8);
    m_layout->setVerticalSpacing(8);
    m_type = new SelectField(QString(), this);
    m_subtype = new SelectField(QString(), this);
    // Tax descriptions are long: the boxes elide them rather than take their width from them.
    for (SelectField *field : {m_type, m_subtype}) {
        field->comboBox()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        field->comboBox()->setMinimumContentsLength(6);
    }
    m_remove = new QToolButton(this);
    m_remove->setIconSize({20, 20});
    connect(m_remove, &QToolButton::clicked, this, &TaxRow::removeRequested);
    connect(m_type, &SelectField::changed, this, [this](const QString &code) {
        TaxDraft next = m_tax;
        next.taxType = code;
        const QList<TaxSubtypeInfo> subtypes = m_tables.subtypesOf(code);
        // The old subtype belongs to the old type, so the first one of the new type takes its
        // place, or an empty code when the type has none.
        next.subType = subtypes.isEmpty() ? QString() : subtypes.first().code;
        // Worked out from the new subtype, because m_fixed still describes the tax shown before
        // this edit. A type without subtypes counts as a rate.
        const bool fixed = !subtypes.isEmpty() && subtypes.first().calculation == TaxCalculation::fixedAmount;
        Q_EMIT changed(keepingValue(next, fixed), key(u"taxType"));
    });
    connect(m_subtype, &SelectField::changed, this, [this](const QString &code) {
        TaxDraft next = m_tax;
        next.subType = code;
        const TaxSubtypeInfo *subtype = m_tables.subtype(code);
        const bool fixed = subtype && subtype->calculation == TaxCalculation::fixedAmount;
        Q_EMIT changed(keepingValue(next, fixed), key(u"subType"));
    });
    m_remove->setIcon(themedIcon(IconSubject::deleteOutline, tokens().inkSoft));
    retranslate();
}

// Fills the fields from a tax and remembers all three arguments, so that retranslate() can run
// this again. That call passes the members themselves, so nothing may be cleared here before the
// arguments are read.
void TaxRow::setTax(const TaxDraft &tax, const std::optional<Decimal> &amount, const Errors &errors)
{
    m_tax = tax;
    m_amount = amount;
    m_errors = errors;
    const QString language = Formats::language();
    QList<SelectField::Item> types;
    for (const TaxTypeInfo &t : m_tables.taxTypes())
        types << SelectField::Item{t.code, Formats::join({t.code, t.description(language)})};
    m_type->setItems(types);
    const TaxTypeInfo *type = m_tables.taxType(tax.taxType);
    // A code the tables do not know shows as no choice, but m_tax still holds it, so editing
    // another field does not lose it.
    m_type->setValue(type ? std::optional<QString>(type->code) : std::nullopt);
    m_type->setError(errors.taxType);
    QList<SelectField::Item> subtypes;
    for (const TaxSubtypeInfo &s : m_tables.subtypesOf(tax.taxType))
        subtypes << SelectField::Item{s.code, Formats::join({s.code, s.description(language)})};
    m_subtype->setItems(subtypes);
    const TaxSubtypeInfo *subtype = m_tables.subtype(tax.subType);
    m_subtype->setValue(subtype ? std::optional<QString>(subtype->code) : std::nullopt);
    m_subtype->setError(errors.subType);
    const bool fixed = m_tables.isFixedAmount(tax.taxType, tax.subType);
    // The field is made on the first call and when the kind changes; otherwise the same one stays,
    // so typing is not interrupted by the owner's answer.
    if (!m_value || fixed != m_fixed) {
        m_fixed = fixed;
        makeValueField();
    }
    const AppLocalizations &l10n = activeL10n();
    m_value->setLabel((m_fixed ? amountLabel : rateLabel).text(l10n));
    m_value->setSuffixText(m_fixed ? m_currency : QStringLiteral("%"));
    m_value->setValue(m_fixed ? tax.amount : tax.rate);
    // Under a rate the hint tells the computed amount; a fixed-amount tax already has its amount
    // in the field.
    m_value->setHint(!m_fixed && amount ? std::optional<QString>(Formats::amount(*amount)) : std::nullopt);
    m_value->setError(errors.value);
}

void TaxRow::makeValueField()
{
    // The two kinds are different fields: switching creates a fresh one.
    if (m_value) {
        // Deletion waits for the event loop, so the old field leaves the layout and the screen
        // now, or it would show together with the new one.
        m_layout->removeWidget(m_value);
        m_value->hide();
        m_value->deleteLater();
    }
    m_value = new DecimalField(std::nullopt, QString(), this);
    // A rate is a few digits: the box may take the two parts of the line it is given at 480 px.
    m_value->lineEdit()->setMinimumWidth(64);
    connect(m_value, &DecimalField::changed, this, [this](const std::optional<Decimal> &value) {
        TaxDraft next = m_tax;
        (m_fixed ? next.amount : next.rate) = value;
        Q_EMIT changed(next, m_fixed ? key(u"amount") : key(u"rate"));
    });
    // The width may not have changed, and arrange() would then return early and leave the new
    // field out of the grid.
    m_arranged = false;
    arrange();
}

void TaxRow::arrange()
{
    if (!m_value)
        return;
    // One line only where its fields fit: a row wider than its parent pushes the whole form out.
    int fields = 3 * m_layout->horizontalSpacing() + m_remove->sizeHint().width();
    for (QWidget *w : {static_cast<QWidget *>(m_type), static_cast<QWidget *>(m_subtype), static_cast<QWidget *>(m_value)})
        fields += w->minimumSizeHint().width();
    // The gaps, the button and the smallest field widths can raise the limit above 480: three gaps
    // of 8, a button of 28 and fields of 200, 200 and 120 need 572 px.
    const bool oneLine = width() >= std::max(480, fields);
    // Resizes that stay on the same side of the limit leave the grid alone.
    if (m_arranged && oneLine == m_oneLine)
        return;
    m_arranged = true;
    m_oneLine = oneLine;
    for (QWidget *w : {static_cast<QWidget *>(m_type), static_cast<QWidget *>(m_subtype), static_cast<QWidget *>(m_value),
                       static_cast<QWidget *>(m_remove)})
        m_layout->removeWidget(w);
    // A grid keeps its stretch factors when its widgets go: the 3 of column 1 would otherwise
    // widen the button's column in the stacked form.
    for (int c = 0; c < 4; ++c)
        m_layout->setColumnStretch(c, 0);
    if (oneLine) {
        // Top-aligned: a hint or an error under one field must not shift the others.
        m_layout->addWidget(m_type, 0, 0, Qt::AlignTop);
        m_layout->addWidget(m_subtype, 0, 1, Qt::AlignTop);
        m_layout->addWidget(m_value, 0, 2, Qt::AlignTop);
        m_layout->addWidget(m_remove, 0, 3, Qt::AlignTop);

        // The button's column has no stretch and keeps its own width. Where the minimum widths
        // allow, 400 px left for the fields are shared as 150, 150 and 100.
        m_layout->setColumnStretch(0, 3);
        m_layout->setColumnStretch(1, 3);
        m_layout->setColumnStretch(2, 2);
    } else {
        m_layout->addWidget(m_type, 0, 0, 1, 2);
        m_layout->addWidget(m_subtype, 1, 0, 1, 2);
        m_layout->addWidget(m_value, 2, 0);
        m_layout->addWidget(m_remove, 2, 1, Qt::AlignBottom);
        // The top margin set by resizeEvent() is meant for one line only. It is dropped here too
        // because arrange() also runs from makeValueField(), without a resize.
        m_remove->setStyleSheet(QString());
        m_layout->setColumnStretch(0, 1);
    }
}

void TaxRow::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    arrange();
    // On one line the button stands level with the boxes, below their label lines.
    const QRect box = m_type->shell()->controlRect();
    const int top = m_oneLine && box.top() > 0 ? box.top() + (box.height() - m_remove->sizeHint().height()) / 2 : 0;
    const QString sheet = top > 0 ? QStringLiteral("QToolButton { margin-top: %1px; }").arg(top) : QString();
    // Setting a style sheet polishes the button again, so it is done only when the text differs.
    if (m_remove->styleSheet() != sheet)
        m_remove->setStyleSheet(sheet);
}

void TaxRow::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_type->setLabel(taxTypeLabel.text(l10n));
    m_subtype->setLabel(subtypeLabel.text(l10n));
    m_remove->setToolTip(removeTip.text(l10n));
    m_remove->setAccessibleName(removeTip.text(l10n));
    // The item descriptions and the value label are also in the language, so the last tax is shown
    // again. Before the first setTax() there is nothing to repeat.
    if (m_value)
        setTax(m_tax, m_amount, m_errors);
}

// Holds the tables by reference, as the rows do. When read-only, m_add stays null, which is why
// later uses test it.
TaxesEditor::TaxesEditor(const CodeTables &tables, QString currency, bool readOnly, QWidget *parent)
    : ThemedWidget(parent), m_tables(tables), m_currency(std::move(currency)), m_readOnly(readOnly)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *heading = new QHBoxLayout;
    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    heading->addWidget(m_heading, 1);
    if (!readOnly) {
        m_add = new QPushButton(this);
        m_add->setProperty("variant", QStringLiteral("text"));
        m_add->setIconSize({18, 18});
        connect(m_add, &QPushButton::clicked, this, &TaxesEditor::addRequested);
        heading->addWidget(m_add);
    }
    layout->addLayout(heading);
    m_empty = new QLabel(this);
    m_empty->setTextFormat(Qt::PlainText);
    layout->addWidget(m_empty);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);
    refreshTheme();
    retranslate();
}

// Amounts are matched to taxes by index, and the list may be shorter: a tax past its end has no
// computed amount.
void TaxesEditor::setTaxes(const QList<TaxDraft> &taxes, const QList<Decimal> &amounts)
{
    m_taxes = taxes;
    m_amounts = amounts;
    rebuild();
}

// Rebuilds at once, so the rows show the new issues without another setTaxes(). An empty function
// means no errors.
void TaxesEditor::setIssueFor(IssueFor issueFor)
{
    m_issueFor = std::move(issueFor);
    rebuild();
}

// Null for an index out of range and for read-only rows, which are of another class.
TaxRow *TaxesEditor::row(int index) const { return qobject_cast<TaxRow *>(m_rowWidgets.value(index)); }

// Empty for an editable list, whose rows fail the cast. The label is read from the first QLabel
// found in the row.
QList<QPair<QString, QString>> TaxesEditor::readOnlyRows() const
{
    QList<QPair<QString, QString>> rows;
    for (QWidget *w : m_rowWidgets) {
        if (auto *row = qobject_cast<AmountRow *>(w))
            rows << qMakePair(row->findChild<QLabel *>()->text(), row->valueText());
    }
    return rows;
}

void TaxesEditor::rebuild()
{
    m_empty->setVisible(m_taxes.isEmpty());
    const auto issue = [this](int i, const QString &k) { return m_issueFor ? m_issueFor(i, k) : std::nullopt; };
    // Editable rows are kept while their count stays, so that a focused value keeps its text.
    const bool reuse = !m_readOnly && m_rowWidgets.size() == m_taxes.size();
    // Reuse goes by count alone, so row i simply takes tax i, whichever tax it showed before.
    // Read-only rows are made anew each time.
    if (!reuse) {
        // Later: the caller may rebuild from a row's own remove button.
        for (QWidget *w : std::as_const(m_rowWidgets)) {
            m_rows->removeWidget(w);
            w->hide();
            w->deleteLater();
        }
        m_rowWidgets.clear();
    }
    const QString language = Formats::language();
    for (int i = 0; i < m_taxes.size(); ++i) {
        const TaxDraft &tax = m_taxes[i];
        const std::optional<Decimal> amount = i < m_amounts.size() ? std::optional<Decimal>(m_amounts[i]) : std::nullopt;
        if (m_readOnly) {
            const TaxTypeInfo *type = m_tables.taxType(tax.taxType.toUpper());
            QString label = type ? type->description(language) : tax.taxType;
            // A tax described as "Sales tax" with rate 14 reads "Sales tax 14%"; one without a
            // rate shows its name alone.
            if (tax.rate)
                label += QStringLiteral(" ") + Formats::ltr(tax.rate->toString()) + QStringLiteral("%");
            auto *row = new AmountRow(label, Formats::amount(amount), false, false, this);
            m_rows->addWidget(row);
            m_rowWidgets << row;
            continue;
        }
        TaxRow *row = reuse ? this->row(i) : new TaxRow(m_tables, m_currency, this);
        if (!reuse) {
            connect(row, &TaxRow::changed, this, [this, row](const TaxDraft &t, const QString &k) {
                // The index is looked up when the signal fires, so it is the row's place in
                // m_rowWidgets at that moment; a row no longer listed gives -1.
                Q_EMIT changed(int(m_rowWidgets.indexOf(row)), t, k);
            });
            connect(row, &TaxRow::removeRequested, this, [this, row] { Q_EMIT removeRequested(int(m_rowWidgets.indexOf(row))); });
            m_rows->addWidget(row);
            m_rowWidgets << row;
        }
        // The rate and the amount share one field, so they share one error place: the rate's issue
        // comes first, the amount's only when there is none.
        const auto rate = issue(i, QStringLiteral("rate"));
        row->setTax(tax, amount, {issue(i, QStringLiteral("taxType")), issue(i, QStringLiteral("subType")),
                                  rate ? rate : issue(i, QStringLiteral("amount"))});
    }
}

void TaxesEditor::refreshTheme()
{
    if (!m_heading)
        return;
    const AppTheme theme = themeFor(this);
    QFont heading = theme.font(TextRole::labelMedium);
    heading.setWeight(QFont::DemiBold);
    styleLabel(m_heading, heading, theme.tokens.ink);
    styleLabel(m_empty, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    if (m_add)
        m_add->setIcon(themedIcon(IconSubject::add, theme.tokens.inkSoft));
}

void TaxesEditor::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_heading->setText(headingText.text(l10n));
    m_empty->setText(emptyText.text(l10n));
    if (m_add)
        m_add->setText(addText.text(l10n));
    // Read-only rows hold finished text and must be made again. Editable rows get the language
    // event themselves and run their own retranslate().
    if (m_readOnly)
        rebuild();
}

} // namespace ravlo
