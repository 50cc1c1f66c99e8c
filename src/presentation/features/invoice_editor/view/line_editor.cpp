/*
 * Edits one invoice line, either inline or inside a sheet. LineEditor turns each field signal into
 * a small function that changes a LineDraft and hands it to the controller with the line's id;
 * setLine brings the resulting line back and refresh writes it to the fields. Until setLine has
 * supplied a scope, edits and touches are dropped. LineSheet wraps a LineEditor with a header and
 * a total, follows the editor's state and looks its line up by id on each change, so it keeps to
 * its line when positions shift.
 */
#include "presentation/features/invoice_editor/view/line_editor.h"

#include "core/errors/field_paths.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/invoice_editor_controller.h"
#include "presentation/features/invoice_editor/item_code_options.h"
#include "presentation/features/invoice_editor/view/line_taxes.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/form_detail.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/synced_text_field.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace ravlo {

namespace {

constexpr Tx descriptionLabel{u"Description", u"الوصف"};
constexpr Tx itemCodeLabel{u"Item code", u"كود الصنف"};
constexpr Tx itemCodeHint{u"Start typing to pick one of your approved EGS codes",
                          u"ابدأ الكتابة لاختيار أحد أكواد EGS المعتمدة لديك"};
constexpr Tx codeTypeLabel{u"Code type", u"نوع الكود"};
constexpr Tx internalCodeLabel{u"Internal code", u"الكود الداخلي"};
constexpr Tx quantityLabel{u"Quantity", u"الكمية"};
constexpr Tx unitLabel{u"Unit", u"الوحدة"};
constexpr Tx unitPriceLabel{u"Unit price", u"سعر الوحدة"};
constexpr Tx currencyLabel{u"Currency", u"العملة"};
constexpr Tx exchangeRateLabel{u"Exchange rate (EGP)", u"سعر الصرف (ج.م)"};
constexpr Tx itemsDiscountLabel{u"Items discount", u"خصم الأصناف"};
constexpr Tx valueDifferenceLabel{u"Value difference", u"فرق القيمة"};
constexpr Tx weightUnitLabel{u"Weight unit", u"وحدة الوزن"};
constexpr Tx weightLabel{u"Weight", u"الوزن"};
constexpr Tx positionStart{u"Line ", u"البند "};
constexpr Tx positionOf{u" of ", u" من "};
constexpr Tx sheetTitle{u"Edit line", u"تعديل البند"};
constexpr Tx duplicateText{u"Duplicate", u"تكرار"};
constexpr Tx removeText{u"Remove line", u"حذف البند"};
constexpr Tx lineTotalText{u"Line total", u"إجمالي البند"};
constexpr Tx doneText{u"Done", u"تم"};

// The test is case-sensitive: "EG-100" counts as an EGS code, "eg-100" does not.
bool isEgsCode(const QString &code) { return code.startsWith(QStringLiteral("EG-")); }

} // namespace

// Builds the fields and connects them. The sheet variant uses full-width rows and a stepper for
// the quantity, the inline one a decimal field; exactly one of m_stepper and m_quantity is made,
// and the rest of the class tells the variants apart by testing m_quantity.
LineEditor::LineEditor(bool inSheet, QWidget *parent) : ThemedWidget(parent), m_inSheet(inSheet)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);
    auto *gridHost = new QWidget(this);
    m_grid = new FormGridLayout(gridHost, inSheet ? 140 : 180, 12, 14);
    m_grid->setMaxColumns(4);
    outer->addWidget(gridHost);

    const auto wide = inSheet ? FormGridLayout::Span::fullRow : FormGridLayout::Span::two;
    m_description = new SyncedTextField(QString(), QString(), gridHost);
    m_grid->addWidget(m_description, wide);
    m_itemCode = new CodePickerField(QString(), {}, QString(), gridHost);
    m_grid->addWidget(m_itemCode, wide);
    m_itemType = new SegmentedChoice({ChoiceSegment::of(ItemType::egs, QStringLiteral("EGS")),
                                      ChoiceSegment::of(ItemType::gs1, QStringLiteral("GS1"))});
    m_itemTypeShell = new FieldShell(m_itemType, QString(), gridHost);
    m_grid->addWidget(m_itemTypeShell);
    m_internalCode = new SyncedTextField(QString(), QString(), gridHost);
    m_grid->addWidget(m_internalCode);
    if (inSheet) {
        m_stepper = new QuantityStepper(std::nullopt, 48);
        m_stepperShell = new FieldShell(m_stepper, QString(), gridHost);
        m_grid->addWidget(m_stepperShell);
    } else {
        m_quantity = new DecimalField(std::nullopt, QString(), gridHost);
        m_grid->addWidget(m_quantity);
    }
    m_unitType = new CodePickerField(QString(), {}, QString(), gridHost);
    m_grid->addWidget(m_unitType);
    m_unitPrice = new DecimalField(std::nullopt, QString(), gridHost);
    m_grid->addWidget(m_unitPrice);
    m_discount = new LineDiscountField(gridHost);
    m_grid->addWidget(m_discount);
    m_currency = new CodePickerField(QString(), {}, QString(), gridHost);
    m_grid->addWidget(m_currency);
    m_exchangeRate = new DecimalField(std::nullopt, QString(), gridHost);
    m_grid->addWidget(m_exchangeRate);
    m_itemsDiscount = new DecimalField(std::nullopt, QString(), gridHost);
    m_grid->addWidget(m_itemsDiscount);
    m_valueDifference = new DecimalField(std::nullopt, QString(), gridHost);
    // A value difference may go either way, so this field accepts a minus sign; the other decimal
    // fields are left at their default.
    m_valueDifference->setAllowNegative(true);
    m_grid->addWidget(m_valueDifference);
    m_weightUnit = new CodePickerField(QString(), {}, QString(), gridHost);
    m_grid->addWidget(m_weightUnit);
    m_weight = new DecimalField(std::nullopt, QString(), gridHost);
    m_grid->addWidget(m_weight);
    // The taxes editor is a child of this widget and not of the grid host, which keeps it out of
    // the loop in refresh that enables and disables the grid's fields.
    m_taxes = new LineTaxesEditor(this);
    outer->addWidget(m_taxes);

    connect(m_description, &SyncedTextField::changed, this, [this](const QString &text) {
        edit(QStringLiteral("description"), [text](LineDraft l) {
            l.description = text;
            return l;
        });
    });
    connect(m_description, &SyncedTextField::blurred, this, [this] { touch(QStringLiteral("description")); });
    connect(m_itemCode, &CodePickerField::changed, this, [this](const QString &code) {
        // A picked code can also fill the description, but only when that is blank. If the text
        // matches none of the options, as with a half-typed code, described stays empty and just
        // the code is stored.
        std::optional<QString> described;
        if (m_line.description.trimmed().isEmpty()) {
            for (const CodeEntry &option : std::as_const(m_itemOptions)) {
                if (option.code == code) {
                    described = option.description(Formats::language());
                    break;
                }
            }
        }
        edit(QStringLiteral("itemCode"), [code, described](LineDraft l) {
            l.itemCode = code;
            // An EGS prefix switches the type to EGS. Any other code leaves the type alone, so a
            // GS1 choice made earlier survives typing.
            if (isEgsCode(code))
                l.itemType = ItemType::egs;
            // Checked again on the line the controller passes in, because that one is the line
            // being changed and m_line is this widget's copy. A description already present there
            // is kept.
            if (described && l.description.trimmed().isEmpty())
                l.description = *described;
            return l;
        });
    });
    connect(m_itemCode, &CodePickerField::blurred, this, [this] { touch(QStringLiteral("itemCode")); });
    connect(m_itemType, &SegmentedChoice::changed, this, [this](const QVariant &value) {
        const auto type = value.value<ItemType>();
        // The type is reported under the item code's path, so changing it counts as an edit of the
        // code, and the error for the pair appears at the code field.
        edit(QStringLiteral("itemCode"), [type](LineDraft l) {
            l.itemType = type;
            return l;
        });
    });
    connect(m_internalCode, &SyncedTextField::changed, this, [this](const QString &text) {
        edit(QStringLiteral("internalCode"), [text](LineDraft l) {
            l.internalCode = text;
            return l;
        });
    });
    // Shared by both quantity widgets, which emit the same optional decimal; an empty value clears
    // the quantity in the draft.
    const auto quantityChanged = [this](const std::optional<Decimal> &value) {
        edit(QStringLiteral("quantity"), [value](LineDraft l) {
            l.quantity = value;
            return l;
        });
    };
    if (m_quantity) {
        connect(m_quantity, &DecimalField::changed, this, quantityChanged);
        connect(m_quantity, &DecimalField::blurred, this, [this] { touch(QStringLiteral("quantity")); });
    } else {
        // The stepper reports changes only; no blur is connected for it, unlike the decimal field
        // above.
        connect(m_stepper, &QuantityStepper::changed, this, quantityChanged);
    }
    connect(m_unitType, &CodePickerField::changed, this, [this](const QString &code) {
        edit(QStringLiteral("unitType"), [code](LineDraft l) {
            l.unitType = code;
            return l;
        });
    });
    connect(m_unitType, &CodePickerField::blurred, this, [this] { touch(QStringLiteral("unitType")); });
    // Connects one decimal field to one LineDraft member through a member pointer. For the weight,
    // a change to 2.5 calls edit with "weightQuantity" and a function that sets weightQuantity to
    // 2.5. The last argument decides whether leaving the field also marks it as touched.
    const auto decimal = [this](DecimalField *field, const QString &name, std::optional<Decimal> LineDraft::*member,
                                bool touches) {
        connect(field, &DecimalField::changed, this, [this, name, member](const std::optional<Decimal> &value) {
            edit(name, [member, value](LineDraft l) {
                l.*member = value;
                return l;
            });
        });
        if (touches)
            connect(field, &DecimalField::blurred, this, [this, name] { touch(name); });
    };
    decimal(m_unitPrice, QStringLiteral("unitPrice"), &LineDraft::unitPrice, true);
    decimal(m_exchangeRate, QStringLiteral("exchangeRate"), &LineDraft::exchangeRate, true);
    decimal(m_itemsDiscount, QStringLiteral("itemsDiscount"), &LineDraft::itemsDiscount, false);
    decimal(m_valueDifference, QStringLiteral("valueDifference"), &LineDraft::valueDifference, false);
    decimal(m_weight, QStringLiteral("weightQuantity"), &LineDraft::weightQuantity, true);
    connect(m_currency, &CodePickerField::changed, this, [this](const QString &code) {
        edit(QStringLiteral("currencySold"), [code](LineDraft l) {
            l.currencySold = code;
            return l;
        });
    });
    connect(m_weightUnit, &CodePickerField::changed, this, [this](const QString &code) {
        edit(QStringLiteral("weightUnitType"), [code](LineDraft l) {
            l.weightUnitType = code;
            return l;
        });
    });
    connect(m_weightUnit, &CodePickerField::blurred, this, [this] { touch(QStringLiteral("weightUnitType")); });
    // No scope exists yet, so the refresh at the end of retranslate returns at once and just the
    // labels are set.
    retranslate();
}

LineEditor::~LineEditor() = default;

// Passes the update to the controller instead of changing m_line, which stays as it is until the
// next setLine. The function receives a line and returns the changed one, so it should set its own
// field and leave the others. With touch set, the field's full path goes along; otherwise the
// controller gets no path.
void LineEditor::edit(const QString &field, std::function<LineDraft(LineDraft)> update, bool touch)
{
    if (!m_scope)
        return;
    m_scope->controller()->editLine(m_line.id, update,
                                    touch ? std::optional<QString>(FieldPaths::line(m_line.id, field)) : std::nullopt);
}

// Marks a field as visited without changing its value. The path contains the line's id, so the
// same field on two lines is tracked separately.
void LineEditor::touch(const QString &field)
{
    if (m_scope)
        m_scope->touch(FieldPaths::line(m_line.id, field));
}

// Takes over the line to show, its calculated amounts if there are any, and the scope that edits
// and error lookups need. All three are stored before refresh, which reads them together.
void LineEditor::setLine(const EditorScope &scope, const LineDraft &line, const std::optional<CalculatedLine> &calculated)
{
    m_scope.reset();
    // emplace builds a new scope in place, so EditorScope needs to be copyable but not assignable.
    m_scope.emplace(scope);
    m_line = line;
    m_calculated = calculated;
    // The code tables are read once and kept, so these three pickers get their entries on the
    // first call alone.
    if (!m_tables) {
        m_tables = scope.services.container().read(scope.services.root.codeTablesProvider);
        m_unitType->setEntries(m_tables->unitTypes());
        m_currency->setEntries(m_tables->currencies());
        m_weightUnit->setEntries(m_tables->weightUnitTypes());
    }
    QList<CodeEntry> options = itemCodeOptions(scope.services.container().read(scope.services.repositories.myCodesProvider));
    // The user's item codes can change between calls, so they are read each time; the picker gets
    // a new list only when the content differs, which avoids resetting it on each keystroke that
    // comes back as a new state.
    if (options != m_itemOptions) {
        m_itemOptions = std::move(options);
        m_itemCode->setEntries(m_itemOptions);
    }
    refresh();
}

// Writes the stored line to the fields and decides which of them are visible. It also runs without
// a new line, after a language change or a switch of the optional fields, so it relies on the
// members alone.
void LineEditor::refresh()
{
    if (!m_scope)
        return;
    const EditorScope &scope = *m_scope;
    const LineDraft &line = m_line;
    const auto error = [&](QStringView field) { return scope.error(FieldPaths::line(line.id, field)); };
    watchFormDetail();
    // In the sheet the optional fields are always shown; inline they follow the form's detail
    // setting.
    const bool optional = m_inSheet || FormDetail::optionalShown(this);
    // The comparison ignores case, so "egp" hides the exchange rate while "usd" shows it. An empty
    // currency also differs from EGP and shows the field.
    const bool foreign = line.currencySold.toUpper() != QStringLiteral("EGP");
    const bool exportDocument = isExportType(scope.state.draft.documentType);

    m_description->setValue(line.description);
    m_description->setError(error(u"description"));
    m_itemCode->setValue(line.itemCode);
    m_itemCode->setError(error(u"itemCode"));
    m_itemType->select(line.itemType);
    m_internalCode->setValue(line.internalCode);
    m_internalCode->setVisible(optional);
    if (m_quantity) {
        m_quantity->setValue(line.quantity);
        m_quantity->setError(error(u"quantity"));
    } else {
        const std::optional<QString> quantityError = error(u"quantity");
        m_stepper->setValue(line.quantity);
        // The stepper takes just an invalid flag, so the message itself goes to the shell around
        // it.
        m_stepper->setInvalid(quantityError.has_value());
        m_stepperShell->setError(quantityError);
    }
    m_unitType->setValue(line.unitType);
    m_unitType->setError(error(u"unitType"));
    m_unitPrice->setValue(line.unitPrice);
    m_unitPrice->setSuffixText(line.currencySold.toUpper());
    m_unitPrice->setError(error(u"unitPrice"));
    m_discount->setVisible(optional);
    // A hidden discount field is not updated. It gets the current line on the first refresh that
    // shows it.
    if (optional)
        m_discount->setLine(scope, line);
    m_currency->setValue(line.currencySold);
    m_currency->setError(error(u"currencySold"));
    m_exchangeRate->setVisible(foreign);
    if (foreign) {
        m_exchangeRate->setValue(line.exchangeRate);
        m_exchangeRate->setError(error(u"exchangeRate"));
        // The hint shows the calculated EGP amount under the unit price label. Without a
        // calculation it is cleared, so an amount from an earlier line does not linger.
        m_exchangeRate->setHint(m_calculated ? std::optional<QString>(unitPriceLabel.text(scope.l10n) + QStringLiteral(": ") +
                                                                      Formats::money(m_calculated->amountEGP))
                                             : std::nullopt);
    }
    m_itemsDiscount->setVisible(optional);
    m_itemsDiscount->setValue(line.itemsDiscount);
    m_itemsDiscount->setError(error(u"itemsDiscount"));
    m_valueDifference->setVisible(optional);
    m_valueDifference->setValue(line.valueDifference);
    m_valueDifference->setError(error(u"valueDifference"));
    // The weight fields belong to export documents. On other types they are hidden and left
    // unfilled, but what the draft holds for them is not erased.
    m_weightUnit->setVisible(exportDocument);
    m_weight->setVisible(exportDocument);
    if (exportDocument) {
        m_weightUnit->setValue(line.weightUnitType.value_or(QString()));
        m_weightUnit->setError(error(u"weightUnitType"));
        m_weight->setValue(line.weightQuantity);
        m_weight->setError(error(u"weightQuantity"));
    }
    m_taxes->setLine(scope, line, m_calculated);
    // Read-only: the inputs take nothing (the controller would ignore it anyway).
    for (QWidget *w : m_grid->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->setEnabled(!scope.state.readOnly);
}

// Keeps one connection to the FormDetail that applies to this widget. It is called on each
// refresh, so it returns early when nothing changed; otherwise the connections would pile up and
// one switch would trigger several refreshes.
void LineEditor::watchFormDetail()
{
    FormDetail *detail = FormDetail::of(this);
    if (detail == m_detail)
        return;
    // The null signal and slot cut all connections from the old object to this widget, so it can
    // no longer trigger a refresh here.
    if (m_detail)
        disconnect(m_detail, nullptr, this, nullptr);
    m_detail = detail;
    if (detail)
        connect(detail, &FormDetail::optionalShownChanged, this, [this] { refresh(); });
}


// The lookup can give another FormDetail once the widget sits in its final place, so it is
// repeated on show. A refresh follows only if the result differs, and that also moves the
// connection.
void LineEditor::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    if (FormDetail::of(this) != m_detail)
        refresh();
}

void LineEditor::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    const QString optional = optionalSuffix(l10n);
    m_description->setLabel(descriptionLabel.text(l10n));
    m_itemCode->setLabel(itemCodeLabel.text(l10n));
    m_itemCode->setHint(itemCodeHint.text(l10n));
    m_itemTypeShell->setLabel(codeTypeLabel.text(l10n));
    m_itemType->setSemanticLabel(codeTypeLabel.text(l10n));
    m_internalCode->setLabel(internalCodeLabel.text(l10n) + optional);
    if (m_quantity)
        m_quantity->setLabel(quantityLabel.text(l10n));
    else
        m_stepperShell->setLabel(quantityLabel.text(l10n));
    m_unitType->setLabel(unitLabel.text(l10n));
    m_unitPrice->setLabel(unitPriceLabel.text(l10n));
    m_currency->setLabel(currencyLabel.text(l10n));
    m_exchangeRate->setLabel(exchangeRateLabel.text(l10n));
    m_itemsDiscount->setLabel(itemsDiscountLabel.text(l10n) + optional);
    m_valueDifference->setLabel(valueDifferenceLabel.text(l10n) + optional);
    m_weightUnit->setLabel(weightUnitLabel.text(l10n));
    m_weight->setLabel(weightLabel.text(l10n));
    // The exchange rate hint contains a translated label and is built in refresh, so a language
    // change has to run it too.
    refresh();
}

// Builds the sheet for one line, identified by its id. Two widgets take turns: an empty one of
// fixed height for when the line cannot be found, and the content with header, scrolling editor
// and footer. The first fill comes from retranslate at the end, so all widgets must exist by then.
LineSheet::LineSheet(AppServices &services, EditorArgs args, QString lineId, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_args(std::move(args)), m_lineId(std::move(lineId))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_empty = new QWidget(this);
    m_empty->setFixedHeight(120);
    layout->addWidget(m_empty);
    m_content = new QWidget(this);
    layout->addWidget(m_content);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    auto *header = new QHBoxLayout;
    setEdgeMargins(header, 20, 8, 12, 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_position = new QLabel(m_content);
    m_position->setTextFormat(Qt::PlainText);
    m_title = new QLabel(m_content);
    m_title->setTextFormat(Qt::PlainText);
    titles->addWidget(m_position);
    titles->addWidget(m_title);
    header->addLayout(titles, 1);
    m_duplicate = new QToolButton(m_content);
    m_remove = new QToolButton(m_content);
    for (QToolButton *b : {m_duplicate, m_remove}) {
        b->setAutoRaise(true);
        b->setMinimumSize(44, 44);
        b->setIconSize({22, 22});
        header->addWidget(b);
    }
    content->addLayout(header);

    auto *scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(20, 4, 20, 16);
    m_editor = new LineEditor(true, m_body);
    body->addWidget(m_editor);
    scroll->setWidget(m_body);
    content->addWidget(scroll, 1);

    auto *footer = new QWidget(m_content);
    footer->setObjectName(QStringLiteral("lineSheetFooter"));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 12, 20, 12);
    auto *totals = new QVBoxLayout;
    m_totalLabel = new QLabel(footer);
    m_totalLabel->setTextFormat(Qt::PlainText);
    m_total = new QLabel(footer);
    m_total->setTextFormat(Qt::PlainText);
    totals->addWidget(m_totalLabel);
    totals->addWidget(m_total);
    footerRow->addLayout(totals, 1);
    m_done = new QPushButton(footer);
    m_done->setProperty("variant", QStringLiteral("filled"));
    m_done->setMinimumSize(120, 52);
    footerRow->addWidget(m_done);
    content->addWidget(footer);

    connect(m_done, &QPushButton::clicked, this, &LineSheet::closeRequested);
    m_controller = m_services.container().read(m_services.editors.invoiceEditorProvider(m_args).holder());
    connect(m_duplicate, &QToolButton::clicked, this, [this] {
        // The controller is held weakly and may be gone by the time of the click. The sheet then
        // closes without duplicating anything.
        if (const auto controller = m_controller.lock())
            controller->duplicateLine(m_lineId);
        Q_EMIT closeRequested();
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        // Closed before the line goes, so the sheet never shows a vanished line.
        const auto controller = m_controller.lock();
        // The id is copied and the controller locked before the signal, because its receiver may
        // destroy the sheet. After the emit just these locals are used.
        const QString id = m_lineId;
        Q_EMIT closeRequested();
        if (controller)
            controller->removeLine(id);
    });
    m_watch = m_services.container().listen<AsyncValue<EditorState>>(
        m_services.editors.invoiceEditorProvider(m_args), [this](const AsyncValue<EditorState> &) { refresh(); });
    refreshTheme();
    retranslate();
}

LineSheet::~LineSheet() = default;

void LineSheet::refresh()
{
    const auto &entry = m_services.editors.invoiceEditorProvider(m_args);
    const AsyncValue<EditorState> value = m_services.container().read(entry);
    int index = -1;
    if (value.value) {
        const QList<LineDraft> &lines = value.value->draft.lines;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).id == m_lineId) {
                index = i;
                break;
            }
        }
    }
    m_empty->setVisible(index < 0);
    m_content->setVisible(index >= 0);
    // Nothing below may run with index -1, since it indexes the list of lines and dereferences the
    // state.
    if (index < 0)
        return;
    const EditorState &state = *value.value;
    m_index = index;
    m_count = int(state.draft.lines.size());
    const EditorScope scope{activeL10n(), m_services, m_args, state, WindowSize::of(this) == WindowSize::compact};
    const std::optional<CalculatedLine> calculated = state.calc.line(m_lineId);
    m_editor->setLine(scope, state.draft.lines.at(index), calculated);
    // When read-only, the body also lets mouse events pass through, on top of the fields that the
    // editor disables itself. Duplicate and remove sit in the header outside the body, so they are
    // disabled one by one.
    m_body->setAttribute(Qt::WA_TransparentForMouseEvents, state.readOnly);
    m_duplicate->setEnabled(!state.readOnly);
    m_remove->setEnabled(!state.readOnly);
    // A line without a calculation shows the placeholder for no value instead of a zero amount.
    m_total->setText(calculated ? Formats::moneyAmount(calculated->total) : Formats::none());
    const AppLocalizations &l10n = activeL10n();
    m_position->setText(positionStart.text(l10n) + Formats::ltr(QString::number(index + 1)) + positionOf.text(l10n) +
                        Formats::ltr(QString::number(m_count)));
}

bool LineSheet::lineShown() const
{
    // Asks whether the content would be visible if the sheet were, so the answer is right even
    // while the sheet itself is not on screen.
    return m_content->isVisibleTo(this);
}

QString LineSheet::positionText() const
{
    return m_position->text();
}

QString LineSheet::totalText() const
{
    return m_total->text();
}

void LineSheet::refreshTheme()
{
    const J8Tokens &t = tokens();
    const AppTheme theme = themeFor(this);
    styleLabel(m_position, theme.font(TextRole::bodySmall), t.inkMuted);
    QFont title = theme.font(TextRole::titleMedium);
    title.setPixelSize(17);
    styleLabel(m_title, title, t.ink);
    styleLabel(m_totalLabel, theme.font(TextRole::bodySmall), t.inkMuted);
    styleLabel(m_total, theme.font(TextRole::titleMedium), t.ink);
    m_duplicate->setIcon(themedIcon(IconSubject::copy, t.inkSoft));
    m_remove->setIcon(themedIcon(IconSubject::deleteOutline, t.dangerInk));
    // The footer is not kept as a member, so it is found by its object name. The style uses the
    // same name as its selector, which keeps the top border off the labels and the button inside;
    // renaming one requires renaming the other.
    if (QWidget *footer = findChild<QWidget *>(QStringLiteral("lineSheetFooter")))
        footer->setStyleSheet(QStringLiteral("#lineSheetFooter { border-top: 1px solid %1; }").arg(t.line.name()));
}

void LineSheet::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_title->setText(sheetTitle.text(l10n));
    m_duplicate->setToolTip(duplicateText.text(l10n));
    m_duplicate->setAccessibleName(duplicateText.text(l10n));
    m_remove->setToolTip(removeText.text(l10n));
    m_remove->setAccessibleName(removeText.text(l10n));
    m_totalLabel->setText(lineTotalText.text(l10n));
    m_done->setText(doneText.text(l10n));
    // The position text is put together from translated pieces in refresh, so it must be rebuilt
    // when the language changes.
    refresh();
}

} // namespace ravlo
