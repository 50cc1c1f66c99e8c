/*
 * Edits one line of a receipt in a modal dialog. ReceiptItemEditor works on its own copy of the
 * line: a field's signal goes through edit(), which changes the copy, notes the path as touched
 * and calls render(). render() asks the controller for a preview of the receipt with this line and
 * writes values, errors, taxes, banners, summary, header and title back to the widgets. The
 * receipt gets the result through save() or remove(), which then emit done so that editReceiptItem
 * closes the dialog. The constructor chooses the fields once, by return, one-off item or product,
 * so the field pointers may be null.
 */
#include "presentation/features/receipts/view/receipt_item_editor.h"

#include "core/errors/field_paths.h"
#include "core/logging/logger.h"
#include "domain/receipts/catalog.h"
#include "l10n/formats.h"
#include "l10n/issue_sentences.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/item_code_options.h"
#include "presentation/features/products/view/product_editor.h"
#include "presentation/features/receipts/receipt_line_rules.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/code_settling.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"
#include "presentation/widgets/taxes_editor.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx percentTip{u"Percent", u"نسبة"};
constexpr Tx amountTip{u"Amount", u"قيمة"};
constexpr Tx salesText{u"Sales", u"المبيعات"};
constexpr Tx discountsText{u"Discounts", u"الخصومات"};
constexpr Tx taxesText{u"Taxes", u"الضرائب"};
constexpr Tx lineTotalText{u"Line total", u"إجمالي البند"};
constexpr Tx variantLabelText{u"Size or variant", u"الحجم أو النوع"};
constexpr Tx regular{u"Regular", u"عادي"};
constexpr Tx descriptionLabel{u"Description on the receipt", u"الوصف على الإيصال"};
constexpr Tx itemCodeLabel{u"Item code", u"كود الصنف"};
constexpr Tx oneOffCodeHint{u"Start typing to pick one of your approved EGS codes",
                            u"ابدأ الكتابة لاختيار أحد أكواد EGS المعتمدة لديك"};
constexpr Tx productCodeHint{u"This product has no item code yet: pick the one ETA sees for this sale",
                             u"هذا المنتج بلا كود صنف بعد: اختر الكود الذي تراه المصلحة في هذا البيع"};
constexpr Tx quantityLabel{u"Quantity", u"الكمية"};
constexpr Tx unitLabel{u"Unit", u"الوحدة"};
constexpr Tx unitPriceLabel{u"Unit price before tax", u"سعر الوحدة قبل الضريبة"};
constexpr Tx discountLabel{u"Discount", u"الخصم"};
constexpr Tx discountWord{u"Discount", u"خصم"};
constexpr Tx internalCodeLabel{u"Internal code", u"الكود الداخلي"};
// The sentence is cut in two around the number, because English and Arabic place different words
// before and after it: "Up to ", then 3, then " can be returned".
constexpr Tx upTo{u"Up to ", u"يمكن إرجاع "};
constexpr Tx canBeReturned{u" can be returned", u" كحد أقصى"};
constexpr Tx changeText{u"Change", u"تغيير"};
constexpr Tx oneOffTitle{u"One-off item", u"صنف لمرة واحدة"};
constexpr Tx newLineTitle{u"New line", u"بند جديد"};
constexpr Tx oneOffNote{u"For this sale only. To sell it again, add it in Products & categories.",
                        u"لهذا البيع فقط. لبيعه مرة أخرى أضفه من المنتجات والفئات."};
constexpr Tx notCategorized{u"Not categorized", u"بدون فئة"};
constexpr Tx editProduct{u"Edit the product…", u"تعديل المنتج…"};
constexpr Tx addToSale{u"Add to sale", u"إضافة للبيع"};
constexpr Tx saveText{u"Save", u"حفظ"};
constexpr Tx notReturned{u"Not returned", u"لن يُرجع"};
constexpr Tx removeFromSale{u"Remove from sale", u"حذف من البيع"};

// The editor's own fields; an error elsewhere under the line shows as a banner.
const QStringList editorFields{u"description"_s, u"itemCode"_s,  u"internalCode"_s,        u"unitType"_s,
                               u"quantity"_s,    u"unitPrice"_s, u"commercialDiscounts"_s, u"taxes"_s};

// Descriptions and issue sentences can contain characters that look like markup, so the label is
// kept from reading them as HTML.
QLabel *plainLabel(QWidget *parent = nullptr, bool wrap = true)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// The dot keeps a longer name from counting as a child: "taxes.0.rate" lies under "taxes", while
// "a.10" does not lie under "a.1".
bool atOrUnder(const QString &path, const QString &base)
{
    return path == base || path.startsWith(base + u'.');
}

} // namespace

// The buttons exclude each other because they are auto-exclusive children of the same parent. The
// amount button has no text until setChoice() gives it one, for instance the currency.
RateOrAmount::RateOrAmount(QWidget *parent) : ThemedWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    m_rate = new QToolButton(this);
    m_amount = new QToolButton(this);
    for (QToolButton *b : {m_rate, m_amount}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        row->addWidget(b);
    }
    m_rate->setText(u"%"_s);
    // clicked comes from the user and not from setChecked(), so setChoice() can set the buttons
    // without emitting chosen. It also fires for the button that is already on, which the receiver
    // has to ignore.
    connect(m_rate, &QToolButton::clicked, this, [this] { Q_EMIT chosen(true); });
    connect(m_amount, &QToolButton::clicked, this, [this] { Q_EMIT chosen(false); });
    retranslate();
    refreshTheme();
}

// The theme is applied again because the weight of the font depends on which button is checked.
void RateOrAmount::setChoice(bool byRate, const QString &amountLabel)
{
    m_amount->setText(amountLabel);
    m_rate->setChecked(byRate);
    m_amount->setChecked(!byRate);
    refreshTheme();
}

void RateOrAmount::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    for (QToolButton *b : {m_rate, m_amount}) {
        QFont font = theme.font(TextRole::labelSmall);
        font.setPixelSize(12);
        font.setWeight(b->isChecked() ? QFont::DemiBold : QFont::Medium);
        b->setFont(font);
        // The arguments are, in order, the ink of the unchecked button, the background of the
        // checked one and its ink.
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 3px 8px; color: %1; }"
                                        "QToolButton:checked { background: %2; color: %3; }")
                             .arg(t.inkMuted.name(), t.surface.name(), t.ink.name()));
    }
    update();
}

void RateOrAmount::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().surfaceSunken);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void RateOrAmount::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_rate->setToolTip(percentTip.text(l10n));
    m_rate->setAccessibleName(percentTip.text(l10n));
    m_amount->setToolTip(amountTip.text(l10n));
    m_amount->setAccessibleName(amountTip.text(l10n));
}

ReceiptLineSummary::ReceiptLineSummary(QWidget *parent) : ThemedWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(20);
    // The position in m_cells carries the meaning: 0 is sales, 1 discounts and 2 taxes.
    // retranslate() and refreshTheme() address the cells by these numbers.
    for (int i = 0; i < 3; ++i) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(2);
        auto *label = plainLabel(this, false);
        auto *value = plainLabel(this, false);
        cell->addWidget(label);
        cell->addWidget(value);
        row->addLayout(cell);
        m_cells << qMakePair(label, value);
    }
    row->addStretch();
    auto *end = new QVBoxLayout;
    end->setSpacing(2);
    m_totalLabel = plainLabel(this, false);
    m_total = plainLabel(this, false);
    m_totalLabel->setAlignment(Qt::AlignTrailing);
    m_total->setAlignment(Qt::AlignTrailing);
    end->addWidget(m_totalLabel);
    end->addWidget(m_total);
    row->addLayout(end);
    retranslate();
}

// An empty `line` means that the line could not be calculated; the summary then shows a total of 0
// rather than the figures of an earlier line.
void ReceiptLineSummary::setLine(const std::optional<CalculatedReceiptLine> &line, const QString &currency)
{
    m_line = line;
    m_currency = currency;
    retranslate();
}

QStringList ReceiptLineSummary::figures() const
{
    QStringList out;
    for (const auto &[label, value] : m_cells) {
        // isVisibleTo(this) ignores whether the summary itself is on screen, so a discount cell is
        // left out just when it was hidden on purpose.
        if (label->isVisibleTo(this))
            out << label->text() + u": "_s + value->text();
    }
    out << m_totalLabel->text() + u": "_s + m_total->text();
    return out;
}

void ReceiptLineSummary::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().surfaceAlt);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

void ReceiptLineSummary::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    QFont figure = theme.font(TextRole::bodyMedium);
    for (int i = 0; i < m_cells.size(); ++i) {
        styleLabel(m_cells[i].first, theme.font(TextRole::labelSmall), t.inkMuted);
        styleLabel(m_cells[i].second, figure, i == 1 ? t.dangerInk : t.ink);
    }
    styleLabel(m_totalLabel, theme.font(TextRole::labelSmall), t.inkMuted);
    QFont total = theme.font(TextRole::titleLarge);
    total.setPixelSize(22);
    total.setWeight(QFont::DemiBold);
    styleLabel(m_total, total, t.ink);
}

// Sets figures as well as words, since both depend on the language, and setLine() uses it for that
// reason. It ends in refreshTheme(), so callers need not restyle.
void ReceiptLineSummary::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    Decimal discounts, taxes;
    if (m_line) {
        // Both kinds of discount share one cell: 10 off the price and 5 off the item show as a
        // discount of 15. The taxes are likewise added into one figure.
        discounts = m_line->commercialDiscountTotal() + m_line->itemDiscountTotal();
        for (const Decimal &tax : m_line->taxAmounts)
            taxes = taxes + tax;
    }
    m_cells[0].first->setText(salesText.text(l10n));
    m_cells[0].second->setText(m_line ? Formats::moneyAmount(m_line->totalSale) : Formats::moneyAmount(std::nullopt));
    m_cells[1].first->setText(discountsText.text(l10n));
    m_cells[1].second->setText(u"\u2212"_s + Formats::moneyAmount(discounts));
    // Label and value are separate widgets, so both have to be hidden for the cell to disappear
    // when there is no discount.
    m_cells[1].first->setVisible(!discounts.isZero());
    m_cells[1].second->setVisible(!discounts.isZero());
    m_cells[2].first->setText(taxesText.text(l10n));
    m_cells[2].second->setText(Formats::moneyAmount(taxes));
    m_totalLabel->setText(lineTotalText.text(l10n));
    m_total->setText(Formats::money(m_line ? m_line->total : Decimal(0), m_currency));
    refreshTheme();
}

// Builds the fields that suit the kind of line and connects them to edit(). Values, labels and
// errors follow in the retranslate() at the end, which calls render().
ReceiptItemEditor::ReceiptItemEditor(AppServices &services, ReceiptEditorArgs args, ReceiptLineDraft line, bool isNew,
                                     QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_args(std::move(args)), m_line(std::move(line)), m_isNew(isNew)
{
    Container &c = services.container();
    const ReceiptEditorState *state = controller()->current();
    // Decided once, because it determines which fields exist; later code tests m_returning or the
    // field pointers.
    m_returning = state && state->mode == ReceiptEditorMode::returnOf;
    if (m_line.productId) {
        const auto products = c.read(services.receipts.productsProvider).value.value_or(QList<Product>());
        // If the product is not in the list, m_product stays empty while the line still counts as
        // a product line: it gets no variants, no code field and no product link.
        for (const Product &p : products) {
            if (p.id == *m_line.productId) {
                m_product = p;
                break;
            }
        }
    }
    m_codeOptions = itemCodeOptions(c.read(services.repositories.myCodesProvider));
    const CodeTables &tables = *c.read(services.root.codeTablesProvider);
    const QString currency = state ? state->draft.currency : u"EGP"_s;
    const bool oneOff = !m_line.productId;
    // Taken from the product and not from the line, so the code field does not depend on what is
    // typed into it.
    const bool productWithoutCode = m_product && m_product->itemCode.trimmed().isEmpty();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Left out of this layout because the header belongs to the modal, which editReceiptItem hands
    // editor->header().
    m_header = new QWidget;
    m_headerLayout = new QVBoxLayout(m_header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);

    m_quantityLabel = plainLabel(this);
    m_quantity = new QuantityStepper(m_line.quantity, 48, this);
    m_quantityNote = plainLabel(this);
    auto *quantityBox = new QWidget(this);
    auto *quantityLayout = new QVBoxLayout(quantityBox);
    quantityLayout->setContentsMargins(0, 0, 0, 0);
    quantityLayout->setSpacing(4);
    m_quantityLabel->setParent(quantityBox);
    m_quantity->setParent(quantityBox);
    m_quantityNote->setParent(quantityBox);
    quantityLayout->addWidget(m_quantityLabel);
    quantityLayout->addWidget(m_quantity);
    quantityLayout->addWidget(m_quantityNote);
    connect(m_quantity, &QuantityStepper::changed, this, [this](const std::optional<Decimal> &q) {
        // In a return the controller's returnedAt() gives back the whole line for the new
        // quantity; in a sale the quantity alone is replaced.
        if (m_returning) {
            auto editor = controller();
            edit([editor, q](ReceiptLineDraft l) { return editor->returnedAt(l, q); }, u"quantity"_s);
        } else {
            edit(
                [q](ReceiptLineDraft l) {
                    l.quantity = q;
                    return l;
                },
                u"quantity"_s);
        }
    });

    if (!m_returning && m_product && !m_product->variants.isEmpty()) {
        // An empty choice stands for "Regular". It is put first when the product's default variant
        // exists and the line either has no variant or names one the product does not have; a line
        // with a known variant gets just the product's choices().
        const bool unknownVariant = !m_product->variant(m_line.variantId);
        if (unknownVariant && m_line.variantId && m_product->variant(m_product->defaultVariant))
            m_choices << std::nullopt;
        else if (!m_line.variantId && m_product->variant(m_product->defaultVariant))
            m_choices << std::nullopt;
        m_choices << m_product->choices();
        m_variantLabel = plainLabel(this);
        layout->addWidget(m_variantLabel);
        // Up to four choices are shown side by side. Four from choices() with "Regular" in front
        // make five, which is enough for the drop-down.
        if (m_choices.size() > 4) {
            m_variantSelect = new SelectField(QString(), this);
            layout->addWidget(m_variantSelect);
            connect(m_variantSelect, &SelectField::changed, this, [this](const QString &value) {
                for (const auto &choice : std::as_const(m_choices)) {
                    // "Regular" has no id, so an empty string stands for it here and in
                    // retranslate(); the two must agree or its selection would be lost.
                    if ((choice ? choice->id : QString()) == value) {
                        const auto picked = choice;
                        const Product product = *m_product;
                        const QString language = Formats::language();
                        edit(
                            [picked, product, language](ReceiptLineDraft l) {
                                l.variantId = picked ? std::optional(picked->id) : std::nullopt;
                                l.description = product.nameWith(picked, language);
                                // A variant without a price of its own takes the product's: with a
                                // product at 50, a variant priced 60 gives 60 and an unpriced one
                                // 50. Picking a variant replaces both the description and the
                                // price that were on the line.
                                l.unitPrice = picked && picked->unitPrice ? picked->unitPrice : product.unitPrice;
                                return l;
                            },
                            u"unitPrice"_s);
                    }
                }
            });
        } else {
            m_variantSegments = new SegmentedChoice({}, this);
            layout->addWidget(m_variantSegments);
            connect(m_variantSegments, &SegmentedChoice::changed, this, [this](const QVariant &v) {
                const QString value = v.toString();
                for (const auto &choice : std::as_const(m_choices)) {
                    if ((choice ? choice->id : QString()) == value) {
                        // The same change as in the drop-down above. The choice, product and
                        // language are copied into the function, so it does not depend on the
                        // loop's reference.
                        const auto picked = choice;
                        const Product product = *m_product;
                        const QString language = Formats::language();
                        edit(
                            [picked, product, language](ReceiptLineDraft l) {
                                l.variantId = picked ? std::optional(picked->id) : std::nullopt;
                                l.description = product.nameWith(picked, language);
                                l.unitPrice = picked && picked->unitPrice ? picked->unitPrice : product.unitPrice;
                                return l;
                            },
                            u"unitPrice"_s);
                    }
                }
            });
        }
    }

    auto *gridHost = new QWidget(this);
    auto *grid = new FormGridLayout(gridHost, 220, 14, 14);
    grid->setMaxColumns(4);
    layout->addWidget(gridHost);
    if (m_returning) {
        grid->addWidget(quantityBox, FormGridLayout::Span::fullRow);
        // A return may change how much comes back but not what was sold, so these values are shown
        // as text without input fields.
        m_readOnly = new QWidget(this);
        auto *ro = new FormGridLayout(m_readOnly, 150, 14, 10);
        ro->setMaxColumns(4);
        const CodeEntry *unit = tables.unit(m_line.unitType);
        ro->addWidget(new KeyValue(unitPriceLabel.text(activeL10n()), Formats::money(m_line.unitPrice.value_or(Decimal(0)), currency)));
        // A unit code that is not in the tables is shown as the bare code.
        ro->addWidget(new KeyValue(unitLabel.text(activeL10n()), unit ? unit->description(Formats::language()) : m_line.unitType));
        ro->addWidget(new KeyValue(itemCodeLabel.text(activeL10n()), Formats::ltr(m_line.itemCode)));
        if (!m_line.internalCode.isEmpty())
            ro->addWidget(new KeyValue(internalCodeLabel.text(activeL10n()), Formats::ltr(m_line.internalCode)));
        layout->addWidget(m_readOnly);
    } else {
        // The description of a one-off item comes first, since nothing else names it. For a
        // product it is created further down, beside the internal code.
        if (oneOff) {
            m_description = new SyncedTextField(m_line.description, QString(), gridHost);
            grid->addWidget(m_description);
        }
        if (oneOff || productWithoutCode) {
            m_itemCode = new CodePickerField(m_line.itemCode, m_codeOptions, QString(), gridHost);
            grid->addWidget(m_itemCode);
            // While typed, only the code and the type its shape shows; what it fills in once settled.
            connect(m_itemCode, &CodePickerField::changed, this, [this](const QString &code) {
                // Codes are compared and stored trimmed and in upper case: " eg-1 " becomes
                // "EG-1".
                const QString text = code.trimmed().toUpper();
                edit(
                    [text](ReceiptLineDraft l) {
                        // While the text does not yet have the shape of a known type, the line
                        // keeps the type it had.
                        l.itemType = itemTypeOf(text).value_or(l.itemType);
                        l.itemCode = text;
                        return l;
                    },
                    u"itemCode"_s);
            });
            // Runs when the typing has come to rest. Filling in other fields from a half-typed
            // code would overwrite them with every key.
            onCodeSettled(m_itemCode, this, [this](const QString &code) {
                const QString text = code.trimmed().toUpper();
                const QList<CodeEntry> options = m_codeOptions;
                const QString language = Formats::language();
                edit([text, options, language](ReceiptLineDraft l) { return receipt_lines::withItemCode(l, text, options, language); },
                     u"itemCode"_s);
            });
        }
        grid->addWidget(quantityBox);
        m_unit = new CodePickerField(m_line.unitType, tables.unitTypes(), QString(), gridHost);
        grid->addWidget(m_unit);
        connect(m_unit, &CodePickerField::changed, this, [this](const QString &code) {
            edit(
                [code](ReceiptLineDraft l) {
                    l.unitType = code;
                    return l;
                },
                u"unitType"_s);
        });
        m_unitPrice = new DecimalField(m_line.unitPrice, QString(), gridHost);
        m_unitPrice->setAllowNegative(false);
        m_unitPrice->setSuffixText(currency);
        grid->addWidget(m_unitPrice);
        connect(m_unitPrice, &DecimalField::changed, this, [this](const std::optional<Decimal> &value) {
            // While the text is not a valid number the line keeps its last valid price, and
            // render() leaves the text alone so that the user can finish typing.
            if (m_unitPrice->invalid())
                return;
            edit(
                [value](ReceiptLineDraft l) {
                    l.unitPrice = value;
                    return l;
                },
                u"unitPrice"_s);
        });
        auto *discountBox = new QWidget(gridHost);
        auto *discountRow = new QHBoxLayout(discountBox);
        discountRow->setContentsMargins(0, 0, 0, 0);
        discountRow->setSpacing(6);
        m_discount = new DecimalField(std::nullopt, QString(), discountBox);
        m_discount->setAllowNegative(false);
        m_toggle = new RateOrAmount(discountBox);
        discountRow->addWidget(m_discount, 1);
        discountRow->addWidget(m_toggle, 0, Qt::AlignVCenter);
        grid->addWidget(discountBox);
        connect(m_discount, &DecimalField::changed, this, [this](const std::optional<Decimal> &value) {
            if (m_discount->invalid())
                return;
            // The mode is read from the line when the value arrives, so the number goes to the
            // rate or to the amount and the same path is marked as touched. Otherwise an error
            // could stay hidden at the path that was not marked.
            const bool byRate = receipt_lines::discountByRate(m_line);
            const QString description = discountWord.text(activeL10n());
            edit([value, byRate, description](ReceiptLineDraft l) {
                return receipt_lines::withDiscountValue(l, value, byRate, description);
            },
                 byRate ? u"commercialDiscounts.0.rate"_s : u"commercialDiscounts.0.amount"_s);
        });
        connect(m_toggle, &RateOrAmount::chosen, this, [this](bool byRate) {
            // A click on the mode already in use is dropped here; it would otherwise rewrite the
            // discount and mark it as touched.
            if (byRate == receipt_lines::discountByRate(m_line))
                return;
            const QString description = discountWord.text(activeL10n());
            edit([byRate, description](ReceiptLineDraft l) { return receipt_lines::withDiscountMode(l, byRate, description); },
                 u"commercialDiscounts"_s);
        });
    }

    m_taxesSummary = new QPushButton(this);
    m_taxesSummary->setObjectName(QStringLiteral("text"));
    layout->addWidget(m_taxesSummary);
    connect(m_taxesSummary, &QPushButton::clicked, this, [this] {
        // Nothing in this file sets it back, so the full tax editor stays open for as long as the
        // dialog does.
        m_taxesExpanded = true;
        render();
    });
    m_taxes = new TaxesEditor(tables, currency, m_returning, this);
    layout->addWidget(m_taxes);
    connect(m_taxes, &TaxesEditor::addRequested, this, [this] {
        // Read at the moment of the click, so a default changed in the settings meanwhile is used.
        // If the settings have no value, AppSettings() supplies its own default.
        const QString type = m_services.container().read(m_services.settings.appSettingsProvider).value.value_or(AppSettings()).defaultTaxType;
        edit([type](ReceiptLineDraft l) { return receipt_lines::withNewTax(l, type); }, u"taxes"_s);
    });
    connect(m_taxes, &TaxesEditor::changed, this, [this](int index, const TaxDraft &tax, const QString &key) {
        edit(
            [index, tax](ReceiptLineDraft l) {
                // An index outside the list leaves the taxes unchanged instead of reaching past
                // the end.
                if (index >= 0 && index < l.taxes.size())
                    l.taxes[index] = tax;
                return l;
            },
            u"taxes.%1.%2"_s.arg(index).arg(key));
    });
    connect(m_taxes, &TaxesEditor::removeRequested, this, [this](int index) {
        edit(
            [index](ReceiptLineDraft l) {
                if (index >= 0 && index < l.taxes.size())
                    l.taxes.removeAt(index);
                return l;
            },
            u"taxes"_s);
    });

    // A product line shows description and internal code here. A one-off line already has its
    // description above and adds just the internal code; a return shows neither as a field.
    if (!m_returning && !oneOff) {
        auto *second = new QWidget(this);
        auto *secondGrid = new FormGridLayout(second, 150, 14, 14);
        m_description = new SyncedTextField(m_line.description, QString(), second);
        secondGrid->addWidget(m_description, FormGridLayout::Span::two);
        m_internalCode = new SyncedTextField(m_line.internalCode, QString(), second);
        m_internalCode->setMono(true);
        secondGrid->addWidget(m_internalCode);
        layout->addWidget(second);
    } else if (!m_returning) {
        auto *second = new QWidget(this);
        auto *secondGrid = new FormGridLayout(second, 150, 14, 14);
        m_internalCode = new SyncedTextField(m_line.internalCode, QString(), second);
        m_internalCode->setMono(true);
        secondGrid->addWidget(m_internalCode);
        layout->addWidget(second);
    }
    // Connected here once, because the field was created in one of two places or, for a return,
    // not at all.
    if (m_description) {
        connect(m_description, &SyncedTextField::changed, this, [this](const QString &text) {
            edit(
                [text](ReceiptLineDraft l) {
                    l.description = text;
                    return l;
                },
                u"description"_s);
        });
    }
    if (m_internalCode) {
        connect(m_internalCode, &SyncedTextField::changed, this, [this](const QString &text) {
            edit(
                [text](ReceiptLineDraft l) {
                    l.internalCode = text;
                    return l;
                },
                u"internalCode"_s);
        });
    }

    m_banners = new QWidget(this);
    auto *banners = new QVBoxLayout(m_banners);
    banners->setContentsMargins(0, 0, 0, 0);
    banners->setSpacing(8);
    layout->addWidget(m_banners);
    m_summary = new ReceiptLineSummary(this);
    layout->addWidget(m_summary);

    // A new one-off item has no name yet, so the cursor starts where it is needed.
    if (m_isNew && oneOff && m_description && m_line.description.trimmed().isEmpty())
        m_description->setFocus();
    // Has to stay last: it ends in render(), which uses the quantity, taxes, banner and summary
    // widgets without checking for null.
    retranslate();
}

std::shared_ptr<ReceiptEditorController> ReceiptItemEditor::controller() const
{
    return m_services.container().read(m_services.editors.receiptEditorProvider(m_args).holder());
}

// Built from the line's id and not its position, so the path still fits when the lines change
// order.
QString ReceiptItemEditor::path(const QString &field) const { return FieldPaths::line(m_line.id) + u'.' + field; }

// An error is held back until its field was touched. That may have been in this dialog, or earlier
// in the editor, or showAll may be on; m_touched keeps the dialog's own touches apart until save()
// passes them on.
bool ReceiptItemEditor::visible(const QString &fullPath) const
{
    const ReceiptEditorState *state = controller()->current();
    return (state && (state->showAll || state->touched.contains(fullPath))) || m_touched.contains(fullPath);
}

// The one way a field changes the line. `change` receives a copy and returns the new line, and the
// path is noted before render(), so that an error caused by this change shows right away.
void ReceiptItemEditor::edit(const std::function<ReceiptLineDraft(ReceiptLineDraft)> &change, const QString &field)
{
    m_line = change(m_line);
    const QString touched = path(field);
    if (!m_touched.contains(touched))
        m_touched << touched;
    render();
}

// The description wins once it is more than blanks. An existing line without a description is
// titled "New line" too, because the one-off title is reserved for new lines without a product.
QString ReceiptItemEditor::title() const
{
    const QString description = m_line.description.trimmed();
    if (!description.isEmpty())
        return description;
    return (m_isNew && !m_line.productId ? oneOffTitle : newLineTitle).text(activeL10n());
}

// A new line is not on the receipt yet, so there is nothing to remove. A return has to keep one
// line: with two lines either can go, with one it cannot.
bool ReceiptItemEditor::canRemove() const
{
    if (m_isNew)
        return false;
    const ReceiptEditorState *state = controller()->current();
    return !m_returning || (state && state->draft.lines.size() > 1);
}

// Passes the touched paths along with the line, then emits done, on which editReceiptItem closes
// the dialog. The line is handed over as it stands; shown errors do not hold it back here.
void ReceiptItemEditor::save()
{
    controller()->saveLine(m_line, m_touched);
    Q_EMIT done();
}

void ReceiptItemEditor::remove()
{
    controller()->removeLine(m_line.id);
    Q_EMIT done();
}

void ReceiptItemEditor::setCompactWindow(bool compact)
{
    m_compact = compact;
    render();
}

// Gives the first error whose path is exactly this field's. Warnings, errors deeper under the
// field and errors of untouched fields give nothing.
std::optional<QString> ReceiptItemEditor::shownError(const QString &field) const
{
    if (!m_preview)
        return std::nullopt;
    const QString wanted = path(field);
    if (!visible(wanted))
        return std::nullopt;
    for (const ValidationIssue &issue : m_preview->issues) {
        if (issue.severity == IssueSeverity::error && issue.path == wanted)
            return describeIssue(activeL10n(), issue);
    }
    return std::nullopt;
}

// Replaced banners remain children until they are deleted, so hidden ones are skipped; chipTexts()
// does the same for the header.
QStringList ReceiptItemEditor::bannerTexts() const
{
    QStringList out;
    for (InfoBanner *banner : m_banners->findChildren<InfoBanner *>()) {
        if (!banner->isHidden())
            out << banner->text();
    }
    return out;
}

QStringList ReceiptItemEditor::chipTexts() const
{
    QStringList out;
    for (ModalChip *chip : m_header->findChildren<ModalChip *>()) {
        if (!chip->isHidden())
            out << chip->label();
    }
    for (QPushButton *link : m_header->findChildren<QPushButton *>()) {
        if (!link->isHidden())
            out << link->text();
    }
    return out;
}

std::optional<QString> ReceiptItemEditor::quantityHelp() const
{
    if (m_quantityNote->isHidden() || m_quantityNote->text().isEmpty())
        return std::nullopt;
    return m_quantityNote->text();
}

// Keeps the order of m_choices, because retranslate() pairs the labels with the ids by index.
QStringList ReceiptItemEditor::variantLabels() const
{
    QStringList out;
    for (const auto &choice : m_choices)
        out << (choice ? choice->name(Formats::language()) : regular.text(activeL10n()));
    return out;
}

bool ReceiptItemEditor::variantsAsDropDown() const { return m_variantSelect != nullptr; }
bool ReceiptItemEditor::taxesSummaryShown() const { return !m_taxesSummary->isHidden(); }

void ReceiptItemEditor::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    if (m_variantLabel)
        m_variantLabel->setText(variantLabelText.text(l10n));
    const QString current = m_line.variantId.value_or(QString());
    if (m_variantSelect) {
        QList<SelectField::Item> items;
        for (int i = 0; i < m_choices.size(); ++i)
            items << SelectField::Item{m_choices[i] ? m_choices[i]->id : QString(), variantLabels().at(i)};
        m_variantSelect->setLabel(variantLabelText.text(l10n));
        // Without the blocker a change signal from this refill would run the picker's handler,
        // which puts the variant's name and price over what the user had typed. The segments below
        // are blocked for the same reason.
        const QSignalBlocker block(m_variantSelect);
        m_variantSelect->setItems(items);
        m_variantSelect->setValue(current);
    }
    if (m_variantSegments) {
        QList<ChoiceSegment> segments;
        for (int i = 0; i < m_choices.size(); ++i)
            segments << ChoiceSegment{QVariant(m_choices[i] ? m_choices[i]->id : QString()), variantLabels().at(i)};
        const QSignalBlocker block(m_variantSegments);
        m_variantSegments->setSegments(segments);
        m_variantSegments->select(current);
    }
    if (m_description)
        m_description->setLabel(descriptionLabel.text(l10n));
    if (m_itemCode) {
        m_itemCode->setLabel(itemCodeLabel.text(l10n));
        // Two hints for the same field: for a product the missing code is explained, for a one-off
        // item the user is told to start typing.
        m_itemCode->setHint((m_line.productId ? productCodeHint : oneOffCodeHint).text(l10n));
    }
    m_quantityLabel->setText(quantityLabel.text(l10n));
    if (m_unit)
        m_unit->setLabel(unitLabel.text(l10n));
    if (m_unitPrice)
        m_unitPrice->setLabel(unitPriceLabel.text(l10n));
    if (m_discount)
        m_discount->setLabel(discountLabel.text(l10n));
    if (m_internalCode)
        m_internalCode->setLabel(internalCodeLabel.text(l10n));
    // The errors, banners, header and title are translated texts too, and render() is what makes
    // them.
    render();
}

// Builds the header anew with each render(), since the code chip follows what is typed. A new
// one-off item gets a note instead of chips; a line with neither code nor category leaves the
// header empty.
void ReceiptItemEditor::renderHeader()
{
    const AppLocalizations &l10n = activeL10n();
    while (QLayoutItem *item = m_headerLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_isNew && !m_line.productId) {
        auto *note = plainLabel();
        note->setText(oneOffNote.text(l10n));
        styleLabel(note, themeFor(this).font(TextRole::bodySmall), tokens().inkMuted);
        m_headerLayout->addWidget(note);
        return;
    }
    std::optional<ProductCategory> category;
    QString categoryPath;
    if (m_product && m_product->categoryId) {
        const CategoryTree tree(m_services.container()
                                    .read(m_services.receipts.productCategoriesProvider)
                                    .value.value_or(QList<ProductCategory>()));
        category = tree[m_product->categoryId];
        if (category)
            categoryPath = tree.pathOf(*category, Formats::language());
    }
    if (m_line.itemCode.isEmpty() && !category)
        return;
    auto *row = new QWidget;
    auto *chips = new QHBoxLayout(row);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    if (!m_line.itemCode.isEmpty())
        chips->addWidget(new ModalChip(m_line.itemCode + u" · "_s + valueName(m_line.itemType).toUpper(), std::nullopt, true));
    if (m_product) {
        // A product whose category is missing or not found in the tree still gets a chip, in a
        // fixed colour and with the words "Not categorized".
        chips->addWidget(category ? new ModalChip(categoryPath, QColor::fromRgba(category->color))
                                  : new ModalChip(notCategorized.text(l10n), argb(0xFF94A3B8)));
        auto *link = new QPushButton(editProduct.text(l10n));
        link->setObjectName(QStringLiteral("text"));
        const Product product = *m_product;
        connect(link, &QPushButton::clicked, this, [this, product] {
            detach(showProductEditor(this, m_services, product), Logger::get(u"Receipt editor"_s), u"Edit product"_s);
        });
        chips->addWidget(link);
    }
    chips->addStretch();
    m_headerLayout->addWidget(row);
}

// The preview comes first because shownError() reads m_preview; after that each field receives its
// value and then its error. It may run before the title signal is connected, so the modal takes
// its first title from title().
void ReceiptItemEditor::render()
{
    const AppLocalizations &l10n = activeL10n();
    auto editor = controller();
    m_preview = editor->preview(m_line);
    const ReceiptEditorState *state = editor->current();
    std::optional<CalculatedReceiptLine> computed;
    if (m_preview) {
        for (int i = 0; i < m_preview->draft.lines.size(); ++i) {
            // The calculated lines match the draft's lines by position, so the id is looked up in
            // the draft and its index used in the calculation. The second test covers a
            // calculation with fewer lines; `computed` then stays empty.
            if (m_preview->draft.lines.at(i).id == m_line.id && i < m_preview->calc.lines.size())
                computed = m_preview->calc.lines.at(i);
        }
    }
    const QString currency = state ? state->draft.currency : u"EGP"_s;

    m_quantity->setValue(m_line.quantity);
    const auto quantityError = shownError(u"quantity"_s);
    m_quantity->setInvalid(quantityError.has_value());
    if (m_returning) {
        std::optional<QString> help;
        // The maximum is looked up by item code, in the trimmed upper-case form. A code that was
        // not part of the sale gives no help text.
        if (state && state->returnableSale) {
            if (const ReturnableLine *sold = state->returnableSale->line(m_line.itemCode.trimmed().toUpper()))
                help = upTo.text(l10n) + Formats::amount(sold->maxQuantity) + canBeReturned.text(l10n);
        }
        // An error takes the place of the help, so the note shows one text at a time. An empty
        // note is hidden and takes up no space.
        m_quantityNote->setText(quantityError.value_or(help.value_or(QString())));
    } else {
        m_quantityNote->setText(quantityError.value_or(QString()));
    }
    m_quantityNote->setVisible(!m_quantityNote->text().isEmpty());
    styleLabel(m_quantityNote, themeFor(this).font(TextRole::bodySmall), quantityError ? tokens().dangerInk : tokens().inkMuted);
    styleLabel(m_quantityLabel, themeFor(this).font(TextRole::labelMedium), tokens().inkSoft);

    if (m_description) {
        m_description->setValue(m_line.description);
        m_description->setError(shownError(u"description"_s));
    }
    if (m_itemCode) {
        m_itemCode->setValue(m_line.itemCode);
        m_itemCode->setError(shownError(u"itemCode"_s));
    }
    if (m_unit) {
        m_unit->setValue(m_line.unitType);
        m_unit->setError(shownError(u"unitType"_s));
    }
    if (m_unitPrice) {
        // Text that is not yet a number is left alone, because writing the line's last valid price
        // back would wipe out what the user is typing.
        if (!m_unitPrice->invalid())
            m_unitPrice->setValue(m_line.unitPrice);
        m_unitPrice->setError(shownError(u"unitPrice"_s));
    }
    if (m_internalCode) {
        m_internalCode->setValue(m_line.internalCode);
        m_internalCode->setError(shownError(u"internalCode"_s));
    }
    if (m_discount) {
        const bool byRate = receipt_lines::discountByRate(m_line);
        // The editor deals with the first commercial discount; its rate or its amount is shown,
        // depending on the mode.
        const auto first = m_line.commercialDiscounts.isEmpty() ? std::nullopt
                                                                : std::optional(m_line.commercialDiscounts.first());
        if (!m_discount->invalid())
            m_discount->setValue(first ? (byRate ? first->rate : first->amount) : std::nullopt);
        // The error may belong to the rate or to the amount, and one field stands for both, so the
        // rate is tried first and the amount after it.
        m_discount->setError(shownError(u"commercialDiscounts.0.rate"_s).has_value()
                                 ? shownError(u"commercialDiscounts.0.rate"_s)
                                 : shownError(u"commercialDiscounts.0.amount"_s));
        m_toggle->setChoice(byRate, currency);
    }

    // Taxes: the full editor, or the one-tap summary in a compact window.
    bool taxError = false;
    if (m_preview) {
        // A visible error anywhere under the taxes keeps the full editor open; behind the summary
        // it could not be seen.
        for (const ValidationIssue &issue : m_preview->issues)
            taxError = taxError || (issue.severity == IssueSeverity::error && atOrUnder(issue.path, path(u"taxes"_s)) &&
                                    visible(issue.path));
    }
    // Needs a compact window, a sale, at least one tax and no visible tax error, and ends once the
    // user has expanded it. Two valid taxes in a compact window give the summary; if one of them
    // gets a bad rate that was touched, the editor opens.
    const bool summary = m_compact && !m_taxesExpanded && !m_returning && !taxError && !m_line.taxes.isEmpty();
    m_taxesSummary->setVisible(summary);
    m_taxes->setVisible(!summary);
    m_taxesSummary->setText(taxesText.text(l10n) + u" · "_s + receipt_lines::taxesSummary(m_line.taxes) + u"   "_s +
                            changeText.text(l10n));
    // Without a calculated line there are no amounts, and the taxes are shown with an empty list
    // instead of old figures.
    QList<Decimal> amounts = computed ? computed->taxAmounts : QList<Decimal>();
    m_taxes->setTaxes(m_line.taxes, amounts);
    m_taxes->setIssueFor([this](int index, const QString &key) {
        return shownError(u"taxes.%1.%2"_s.arg(index).arg(key));
    });

    // Errors of the line that no field shows.
    while (QLayoutItem *item = m_banners->layout()->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once because deleteLater() waits for the event loop and bannerTexts() must
            // not report the old banner until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_preview) {
        const QString base = FieldPaths::line(m_line.id);
        for (const ValidationIssue &issue : m_preview->issues) {
            // Errors of other lines and of the receipt as a whole do not concern this dialog, and
            // warnings get no banner.
            if (issue.severity != IssueSeverity::error || !atOrUnder(issue.path, base))
                continue;
            bool atField = false;
            // An error at or under one of the editor's fields is left to that field. The others do
            // not wait for visible(), since no field could be touched to reveal them.
            for (const QString &field : editorFields)
                atField = atField || atOrUnder(issue.path, path(field));
            if (!atField)
                m_banners->layout()->addWidget(
                    new InfoBanner(describeIssue(l10n, issue), IconSubject::errorOutline, BannerTone::error));
        }
    }
    m_summary->setLine(computed, currency);
    renderHeader();
    Q_EMIT titleChanged(title());
}

// Shows the dialog and finishes when it has closed. Closing it without saving drops the editor's
// copy of the line, because the changes are handed over in save().
QCoro::Task<> editReceiptItem(QWidget *context, AppServices &services, ReceiptEditorArgs args, ReceiptLineDraft line,
                              bool isNew)
{
    auto *editor = new ReceiptItemEditor(services, args, line, isNew);
    const AppLocalizations &l10n = activeL10n();
    QPushButton *remove = nullptr;
    const bool compact = WindowSize::of(context->window()) == WindowSize::compact;
    if (editor->canRemove()) {
        // In a return, taking the line out means that the item is not given back, hence the other
        // wording; the action behind the button is the same.
        const QString text = (editor->returnMode() ? notReturned : removeFromSale).text(l10n);
        remove = new QPushButton;
        remove->setObjectName(QStringLiteral("removeLine"));
        remove->setIcon(themedIcon(IconSubject::deleteOutline, J8Tokens::of(context).dangerInk));
        if (compact) {
            // An outlined square beside the primary button; the text becomes its tooltip.
            remove->setToolTip(text);
            remove->setAccessibleName(text);
            remove->setIconSize({22, 22});
            remove->setFixedSize(52, 52);
            // The theme's sizes count the content box: 50 and a 1 px border on each side.
            remove->setStyleSheet(QStringLiteral("QPushButton { min-width: 50px; max-width: 50px; min-height: 50px;"
                                                 " max-height: 50px; padding: 0; border-radius: 14px; }"));
        } else {
            remove->setText(text);
            remove->setProperty("variant", QStringLiteral("text"));
        }
    }
    // The callbacks can be called after the dialog has begun to go away, so they hold guarded
    // pointers to the editor and the modal and test them first.
    QPointer<ReceiptItemEditor> body(editor);
    auto *modal = new FormModal(editor->title(), editor, (isNew ? addToSale : saveText).text(l10n),
                                [body] {
                                    if (body)
                                        body->save();
                                },
                                editor->header(), remove, 640);
    QPointer<FormModal> shown(modal);
    // The title follows the description as it is typed, because render() emits titleChanged after
    // each change.
    QObject::connect(editor, &ReceiptItemEditor::titleChanged, modal, [shown](const QString &title) {
        if (shown)
            shown->titleLabel()->setText(title);
    });
    QObject::connect(editor, &ReceiptItemEditor::done, modal, [shown] {
        if (shown)
            closeFormModal(shown);
    });
    if (remove)
        QObject::connect(remove, &QPushButton::clicked, editor, [body] {
            if (body)
                body->remove();
        });
    // Comes after the connections, so the title sent by this render() already reaches the modal.
    editor->setCompactWindow(compact);
    auto running = runFormModal(context, modal);
    co_await running;
}

} // namespace ravlo
