/*
 * Edits the discount and the taxes of one invoice line. Data comes in through setLine(), which
 * stores the scope and shows the line; edits go out as controller calls with the line's id, and
 * the shown draft changes only when setLine() runs again. Until the first setLine() there is no
 * scope, and input is ignored. The taxes editor keeps a chip, a row and a watched input for each
 * tax position: the chip sums the tax up and reports taps, the row holds the inputs, and refresh()
 * brings them all in step with the line.
 */
#include "presentation/features/invoice_editor/view/line_taxes.h"

#include "core/errors/field_paths.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/invoice_editor_controller.h"
#include "presentation/features/invoice_editor/view/line_flow_layout.h"
#include "presentation/features/invoice_editor/view/line_summary.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/taxes_editor.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace ravlo {

namespace {

constexpr Tx discountLabel{u"Discount", u"الخصم"};
constexpr Tx percentTip{u"Percent", u"نسبة"};
constexpr Tx amountTip{u"Amount", u"قيمة"};
constexpr Tx headingText{u"Taxes", u"الضرائب"};
constexpr Tx noTaxesText{u"No taxes on this line", u"لا توجد ضرائب على هذا البند"};
constexpr Tx addTaxText{u"Add tax", u"إضافة ضريبة"};
constexpr Tx removeTip{u"Remove", u"إزالة"};

// The keys under which a tax can hold an error. hasErrors() tries each of them, so one match is
// enough to mark the chip and open its row.
const QStringList taxFields{QStringLiteral("taxType"), QStringLiteral("subType"), QStringLiteral("rate"),
                            QStringLiteral("amount")};

} // namespace

LineDiscountField::LineDiscountField(QWidget *parent) : ThemedWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Made once and moved from field to field by makeField(), so the buttons and their connections
    // outlive the inputs.
    m_switch = new QWidget(this);
    auto *row = new QHBoxLayout(m_switch);
    setEdgeMargins(row, 0, 0, 4, 0);
    row->setSpacing(2);
    auto *group = new QButtonGroup(m_switch);
    group->setExclusive(true);
    m_percent = new QToolButton(m_switch);
    m_percent->setText(QStringLiteral("%"));
    m_amount = new QToolButton(m_switch);
    m_amount->setText(QStringLiteral("EGP"));
    for (QToolButton *b : {m_percent, m_amount}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFixedHeight(28);
        b->setCursor(Qt::PointingHandCursor);
        group->addButton(b);
        row->addWidget(b);
    }
    // clicked comes only from a real click, not from setChecked(), so setLine() can set the
    // buttons without starting an edit.
    connect(m_percent, &QToolButton::clicked, this, [this] { choose(false); });
    connect(m_amount, &QToolButton::clicked, this, [this] { choose(true); });
    // Must come after the switch is filled, as its width is measured here, and before
    // retranslate(), which labels the field.
    makeField();
    refreshTheme();
    retranslate();
}

void LineDiscountField::makeField()
{
    // Keyed by the mode: switching gives a fresh input.
    if (m_field) {
        // The switch is a child of the old field's line edit. Without this move it would be
        // destroyed together with that field.
        m_switch->setParent(this);
        m_field->hide();
        // The delete waits for the event loop, since a signal of the old field may still be
        // running; hiding it keeps two inputs from showing until then.
        m_field->deleteLater();
    }
    m_field = new DecimalField(std::nullopt, discountLabel.text(activeL10n()) + optionalSuffix(activeL10n()), this);
    layout()->addWidget(m_field);
    m_field->lineEdit()->setTextMargins(0, 0, 0, 0);
    auto *inner = new QHBoxLayout(m_field->lineEdit());
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addStretch(1);
    inner->addWidget(m_switch);
    // setParent() hides a widget, so after a move the switch has to be shown again.
    m_switch->show();
    // Keeps typed text from running under the switch: a switch 70 px wide reserves 74 px at the
    // right.
    m_field->lineEdit()->setTextMargins(0, 0, m_switch->sizeHint().width() + 4, 0);
    connect(m_field, &DecimalField::changed, this, [this](const std::optional<Decimal> &value) {
        if (!m_scope)
            return;
        // The mode is copied, so the edit does not depend on what m_amountMode becomes later.
        const bool amount = m_amountMode;
        m_scope->controller()->editLine(
            m_lineId,
            [amount, value](LineDraft line) {
                // Writes one kind and clears the other, so an edit leaves at most one of them set.
                // Typing 5 in percent mode gives rate 5 and no amount.
                line.discountRate = amount ? std::nullopt : value;
                line.discountAmount = amount ? value : std::nullopt;
                return line;
            },
            FieldPaths::line(m_lineId, amount ? u"discountAmount" : u"discountRate"));
    });
    connect(m_field, &DecimalField::blurred, this, [this] {
        if (m_scope)
            m_scope->touch(FieldPaths::line(m_lineId, m_amountMode ? u"discountAmount" : u"discountRate"));
    });
}

void LineDiscountField::setLine(const EditorScope &scope, const LineDraft &line)
{
    // Rebuilt by copy construction, which needs no assignment operator on EditorScope. The old
    // copy is gone before the new one is made, so the argument must not refer to m_scope itself.
    m_scope.reset();
    m_scope.emplace(scope);
    // The mode is read from the line, not stored in it: an amount without a rate means amount
    // mode. A line with neither, or with both, shows as percent.
    const bool amountMode = line.discountAmount.has_value() && !line.discountRate.has_value();
    const bool fresh = line.id != m_lineId || amountMode != m_amountMode;
    m_lineId = line.id;
    if (fresh && amountMode != m_amountMode) {
        m_amountMode = amountMode;
        // Comes before the value and error are set below, so that they land in the new input.
        makeField();
    }
    // An exclusive group refuses to uncheck its checked button; checking the other one does that.
    // Setting both therefore works in either direction.
    m_percent->setChecked(!m_amountMode);
    m_amount->setChecked(m_amountMode);
    m_field->setValue(m_amountMode ? line.discountAmount : line.discountRate);
    m_field->setError(scope.error(FieldPaths::line(line.id, m_amountMode ? u"discountAmount" : u"discountRate")));
    m_percent->setEnabled(!scope.state.readOnly);
    m_amount->setEnabled(!scope.state.readOnly);
}

void LineDiscountField::choose(bool amount)
{
    // The click has already checked the pressed button. This puts the old mode back, and the
    // switch moves only once setLine() brings a line in the new mode.
    m_percent->setChecked(!m_amountMode);
    m_amount->setChecked(m_amountMode);
    // Pressing the current mode again must stop here, or the edit below would wipe the typed
    // value.
    if (!m_scope || amount == m_amountMode)
        return;
    m_scope->controller()->editLine(m_lineId, [amount](LineDraft line) {
        line.discountRate.reset();
        // Amount mode exists only while an amount is set, so it starts at 0 rather than empty.
        // From rate 10, choosing the amount gives no rate and amount 0; choosing percent clears
        // both.
        line.discountAmount = amount ? std::optional<Decimal>(Decimal(0)) : std::nullopt;
        return line;
    });
}

void LineDiscountField::refreshTheme()
{
    const J8Tokens &t = tokens();
    m_switch->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 0 6px; color: %1; }"
                                           "QToolButton:checked { background: %2; color: %3; }")
                                .arg(t.inkMuted.name(), t.accentSoft.name(), t.accentInk.name()));
}

void LineDiscountField::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    // makeField() builds the same label, so an input made later also starts with the right text.
    m_field->setLabel(discountLabel.text(l10n) + optionalSuffix(l10n));
    m_percent->setToolTip(percentTip.text(l10n));
    m_percent->setAccessibleName(percentTip.text(l10n));
    m_amount->setToolTip(amountTip.text(l10n));
    m_amount->setAccessibleName(amountTip.text(l10n));
}

LineTaxChip::LineTaxChip(QWidget *parent) : ThemedWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 10, 2, 4, 2);
    row->setSpacing(8);
    m_codes = new QLabel(this);
    // Plain text keeps QLabel from detecting markup in the codes and rendering it.
    m_codes->setTextFormat(Qt::PlainText);
    // Keeps the type before the subtype when the interface runs right to left.
    m_codes->setLayoutDirection(Qt::LeftToRight);
    m_rate = new QLabel(this);
    m_rate->setTextFormat(Qt::PlainText);
    m_value = new QLabel(this);
    m_value->setTextFormat(Qt::PlainText);
    m_remove = new QToolButton(this);
    m_remove->setAutoRaise(true);
    m_remove->setFixedSize(26, 26);
    // The theme's touch-size minimum would push the button out of the 48 px chip and over the value.
    m_remove->setStyleSheet(QStringLiteral("QToolButton { min-width: 0; min-height: 0; }"));
    m_remove->setIconSize({16, 16});
    connect(m_remove, &QToolButton::clicked, this, &LineTaxChip::removeRequested);
    row->addWidget(m_codes);
    row->addWidget(m_rate);
    row->addWidget(m_value);
    row->addWidget(m_remove);
    refreshTheme();
    retranslate();
}

// Puts the tax into the labels and keeps only the two flags. A missing rate or amount hides its
// label.
void LineTaxChip::setTax(const TaxDraft &tax, const std::optional<Decimal> &amount, bool error, bool open,
                         bool readOnly)
{
    const QString codes = Formats::join({tax.taxType, tax.subType});
    m_codes->setText(codes);
    m_rate->setVisible(tax.rate.has_value());
    m_rate->setText(tax.rate ? percentText(*tax.rate) : QString());
    m_value->setVisible(amount.has_value());
    m_value->setText(amount ? Formats::moneyAmount(*amount) : QString());
    m_remove->setEnabled(!readOnly);
    // The flags decide the ink and the border, so restyling and repainting are needed only when
    // one of them changes.
    if (error != m_error || open != m_open) {
        m_error = error;
        m_open = open;
        refreshTheme();
        update();
    }
}

QString LineTaxChip::text() const
{
    QStringList parts{m_codes->text()};
    // isVisibleTo() asks whether the label was hidden by setTax(), so the text is also right while
    // the chip itself is not on screen.
    if (m_rate->isVisibleTo(this))
        parts << m_rate->text();
    if (m_value->isVisibleTo(this))
        parts << m_value->text();
    return parts.join(QLatin1Char(' '));
}

void LineTaxChip::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_error ? t.dangerSoft : t.surfaceAlt;
    // An error wins over open for the colour, while open alone decides the width: an open chip
    // with an error gets a thick danger border.
    const QColor border = m_error ? t.dangerInk : m_open ? t.primary : t.line;
    p.setPen(QPen(border, m_open ? 1.5 : 1));
    p.setBrush(fill);
    // The inset of 0.75 is half the widest pen of 1.5, so the border is not cut off at the
    // widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
}

void LineTaxChip::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the chip and released outside does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void LineTaxChip::refreshTheme()
{
    const J8Tokens &t = tokens();
    const QColor ink = m_error ? t.dangerInk : t.ink;
    styleLabel(m_codes, AppTheme::mono(12), ink);
    QFont font = m_rate->font();
    styleLabel(m_rate, font, ink);
    styleLabel(m_value, font, m_error ? t.dangerInk : t.inkMuted);
    m_remove->setIcon(themedIcon(IconSubject::close, ink));
}

void LineTaxChip::retranslate()
{
    m_remove->setToolTip(removeTip.text(activeL10n()));
    m_remove->setAccessibleName(removeTip.text(activeL10n()));
}

LineTaxesEditor::LineTaxesEditor(QWidget *parent) : ThemedWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *wrap = new QWidget(this);
    m_flow = new LineFlowLayout(wrap, 8, 8);
    m_heading = new QLabel(wrap);
    m_heading->setTextFormat(Qt::PlainText);
    m_empty = new QLabel(wrap);
    m_empty->setTextFormat(Qt::PlainText);
    m_add = new QPushButton;
    m_add->setProperty("variant", QStringLiteral("text"));
    m_add->setIconSize({18, 18});
    m_addOutline = new DashedOutline(m_add, 8, 1, false, wrap);
    m_flow->addWidget(m_heading);
    m_flow->addWidget(m_empty);
    m_flow->addWidget(m_addOutline);
    layout->addWidget(wrap);
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    layout->addLayout(m_rowsLayout);
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (!m_scope)
            return;
        const qsizetype before = m_line.taxes.size();
        // The new tax will take the index equal to the present count: with two taxes it is 2. Set
        // before addTax(), so that a refresh caused by that call already opens the new row.
        m_open = before;
        m_scope->controller()->addTax(m_line.id);
        refresh();
    });
    refreshTheme();
    retranslate();
}

void LineTaxesEditor::setLine(const EditorScope &scope, const LineDraft &line,
                              const std::optional<CalculatedLine> &calculated)
{
    m_scope.reset();
    m_scope.emplace(scope);
    // Read on the first call and kept. refresh() needs the tables to make rows, so this has to
    // come first.
    if (!m_tables)
        m_tables = scope.services.container().read(scope.services.root.codeTablesProvider);
    m_line = line;
    m_calculated = calculated;
    refresh();
}

// Reads m_scope unchecked, so setLine() must have run.
bool LineTaxesEditor::hasErrors(int index) const
{
    for (const QString &field : taxFields) {
        if (m_scope->error(FieldPaths::tax(m_line.id, index, field)))
            return true;
    }
    return false;
}

// Can hold more than one index, as rows with errors are open besides the one the user chose.
QList<int> LineTaxesEditor::openRows() const
{
    QList<int> open;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->isVisibleTo(this))
            open << i;
    }
    return open;
}

// Gives null for a closed row as well as for an index out of range.
TaxRow *LineTaxesEditor::row(int index) const
{
    return index >= 0 && index < m_rows.size() && m_rows.at(index)->isVisibleTo(this) ? m_rows.at(index) : nullptr;
}

void LineTaxesEditor::refresh()
{
    if (!m_scope)
        return;
    const EditorScope &scope = *m_scope;
    const bool readOnly = scope.state.readOnly;
    const qsizetype count = m_line.taxes.size();
    // An index past the end counts as nothing open, but m_open keeps it. That lets a tax being
    // added open as soon as the line contains it.
    const std::optional<qsizetype> open = m_open && *m_open < count ? m_open : std::nullopt;

    // Chips and rows are kept per position; only the surplus is made or dropped.
    while (m_chips.size() > count) {
        // Later: the chip may be the one whose button removed its tax.
        for (QWidget *w : {static_cast<QWidget *>(m_chips.takeLast()), static_cast<QWidget *>(m_rows.takeLast())}) {
            // The surplus is taken from the end whichever tax was removed. After removing the
            // first of three, the last pair goes and the other two are filled with the remaining
            // taxes below. Each widget is in one of the two layouts, so the other call finds
            // nothing.
            m_flow->removeWidget(w);
            m_rowsLayout->removeWidget(w);
            w->hide();
            w->deleteLater();
        }
        m_rowValueFields.removeLast();
    }
    while (m_chips.size() < count) {
        // The handlers can capture the position because the lists grow and shrink only at the end,
        // so a chip or row never changes its index.
        const int index = int(m_chips.size());
        auto *chip = new LineTaxChip(m_flow->parentWidget());
        // Inserted before the outline, so the add button stays last in the flow.
        m_flow->insertWidget(m_flow->indexOf(m_addOutline), chip);
        connect(chip, &LineTaxChip::tapped, this, [this, index] {
            m_open = m_open == index ? std::nullopt : std::optional<qsizetype>(index);
            refresh();
        });
        connect(chip, &LineTaxChip::removeRequested, this, [this, index] {
            // Removal shifts the later taxes down by one, so a kept index could open a different
            // tax.
            m_open.reset();
            if (m_scope)
                m_scope->controller()->removeTax(m_line.id, index);
        });
        m_chips << chip;
        auto *row = new TaxRow(*m_tables, QStringLiteral("EGP"), this);
        // Removing is done from the chip, which stays visible when the row is closed.
        row->removeButton()->hide();
        connect(row, &TaxRow::changed, this, [this, index](const TaxDraft &tax, const QString &key) {
            // The row hands over the whole tax, so the edit ignores the old draft and returns this
            // one; the key only names the field that changed.
            if (m_scope)
                m_scope->controller()->editTax(
                    m_line.id, index, [tax](TaxDraft) { return tax; }, FieldPaths::tax(m_line.id, index, key));
        });
        m_rowsLayout->addWidget(row);
        m_rows << row;
        // Starts null, so the loop below sees the row's first value input as new and connects it.
        // A QPointer also turns null when its input is deleted.
        m_rowValueFields << QPointer<DecimalField>();
    }

    m_empty->setVisible(count == 0);
    m_add->setEnabled(!readOnly);
    const std::optional<QString> listError = scope.error(FieldPaths::line(m_line.id, u"taxes"));
    m_error->setVisible(listError.has_value());
    m_error->setText(listError.value_or(QString()));

    for (int i = 0; i < count; ++i) {
        const TaxDraft &tax = m_line.taxes.at(i);
        // The calculation may be absent or cover fewer taxes than the line. With three taxes and
        // two results, the third shows no amount.
        const std::optional<Decimal> amount = m_calculated && i < m_calculated->taxes.size()
                                                  ? std::optional<Decimal>(m_calculated->taxes.at(i).amount)
                                                  : std::nullopt;
        const bool errors = hasErrors(i);
        // An error keeps the row open even when the user taps its chip to close it.
        const bool isOpen = open == i || errors;
        m_chips.at(i)->setTax(tax, amount, errors, isOpen, readOnly);
        TaxRow *row = m_rows.at(i);
        row->setVisible(isOpen);
        // A closed row keeps its old contents; the refresh that opens it fills it again.
        if (!isOpen)
            continue;
        const bool fixed = m_tables->isFixedAmount(tax.taxType, tax.subType);
        row->setTax(tax, amount,
                    {scope.error(FieldPaths::tax(m_line.id, i, u"taxType")),
                     scope.error(FieldPaths::tax(m_line.id, i, u"subType")),
                     scope.error(FieldPaths::tax(m_line.id, i, fixed ? u"amount" : u"rate"))});
        // Fetched after setTax(), which may have replaced the input.
        DecimalField *value = row->valueField();
        // A rate needs the resulting money beside it; for a fixed tax the input already is the
        // amount.
        value->setHint(!fixed && amount ? std::optional<QString>(Formats::money(*amount)) : std::nullopt);
        value->setEnabled(!readOnly);
        row->typeField()->setFieldEnabled(!readOnly);
        row->subtypeField()->setFieldEnabled(!readOnly);
        // The value input is made anew when the kind of the tax changes: watch each one once.
        if (m_rowValueFields.at(i) != value) {
            m_rowValueFields[i] = value;
            connect(value, &DecimalField::blurred, this, [this, i] {
                // The blur can arrive late, for instance when a focused row is hidden because its
                // tax is gone. The index is then past the end and there is no field to touch.
                if (!m_scope || i >= m_line.taxes.size())
                    return;
                const TaxDraft &t = m_line.taxes.at(i);
                const bool isFixed = m_tables->isFixedAmount(t.taxType, t.subType);
                m_scope->touch(FieldPaths::tax(m_line.id, i, isFixed ? u"amount" : u"rate"));
            });
        }
    }
}

void LineTaxesEditor::refreshTheme()
{
    const J8Tokens &t = tokens();
    const AppTheme theme = themeFor(this);
    styleLabel(m_heading, theme.font(TextRole::titleSmall), t.ink);
    styleLabel(m_empty, theme.font(TextRole::bodySmall), t.inkMuted);
    styleLabel(m_error, theme.font(TextRole::bodySmall), t.dangerInk);
    // The icon gets its colour when it is made, so a theme change needs a new one.
    m_add->setIcon(themedIcon(IconSubject::add, t.primary));
}

// The error text is not set here: it comes from the scope and is written by refresh(). The chips
// have their own retranslate().
void LineTaxesEditor::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_heading->setText(headingText.text(l10n));
    m_empty->setText(noTaxesText.text(l10n));
    m_add->setText(addTaxText.text(l10n));
}

} // namespace ravlo
