/*
 * Builds a card of optional invoice fields once, then copies the draft into them on each refresh
 * while the card is open. Edits travel the other way: a widget's signal becomes a small update
 * function passed to change, which applies it to the draft. One table says where each text lives
 * in the draft, and the constructor, the writes and refresh all rely on its order. The payment and
 * delivery parts of the draft may be absent and come into being with the first write to them.
 * Whether the card is open is worked out afresh from the layout, the toggle and the discount's
 * error.
 */
#include "presentation/features/invoice_editor/view/additional_section.h"

#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/display_components.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx additionalTitle{u"Orders, payment and delivery", u"الطلبات والدفع والتسليم"};
constexpr Tx moreFields{u"More fields", u"حقول إضافية"};
constexpr Tx fewerFields{u"Fewer fields", u"حقول أقل"};
constexpr Tx extraDiscountLabel{u"Extra discount", u"خصم إضافي"};
constexpr Tx countryLabel{u"Country of origin", u"بلد المنشأ"};
constexpr Tx grossLabel{u"Gross weight (kg)", u"الوزن الإجمالي (كجم)"};
constexpr Tx netLabel{u"Net weight (kg)", u"الوزن الصافي (كجم)"};

const QString extraDiscountPath = QStringLiteral("extraDiscountAmount");

// Where a text field of the section reads and writes: a text of the draft itself, of its payment
// terms or of its delivery terms (the empty terms when the draft has none).
struct TextRow
{
    Tx label;
    const char16_t *path;
    // Each row sets exactly one of these three pointers. read and write test own, then payment,
    // and otherwise use delivery without a test, so a row with none set would go through a null
    // member pointer.
    QString InvoiceDraft::*own = nullptr;
    QString PaymentDraft::*payment = nullptr;
    QString DeliveryDraft::*delivery = nullptr;

    QString read(const InvoiceDraft &d) const
    {
        if (own)
            return d.*own;
        // The unary star binds tighter than the member pointer operator, so this is the payment
        // terms first and then the text inside them.
        if (payment)
            return d.payment ? *d.payment.*payment : QString();
        return d.delivery ? *d.delivery.*delivery : QString();
    }
    void write(InvoiceDraft &d, const QString &text) const
    {
        if (own) {
            d.*own = text;
        } else if (payment) {
            // The terms are copied, changed and stored back whole, so the other texts in them
            // survive. Writing an empty text to a draft without payment terms still leaves it with
            // terms present.
            PaymentDraft p = d.payment.value_or(PaymentDraft{});
            p.*payment = text;
            d.payment = p;
        } else {
            DeliveryDraft v = d.delivery.value_or(DeliveryDraft{});
            v.*delivery = text;
            d.delivery = v;
        }
    }
};

// The order here is the grid order, and refresh pairs row i with entry i of m_texts. The table has
// static lifetime, so the constructor's lambdas can keep references to its rows.
const TextRow textRows[] = {
    {{u"Purchase order reference", u"مرجع أمر الشراء"}, u"purchaseOrderReference", &InvoiceDraft::purchaseOrderReference},
    {{u"Purchase order description", u"وصف أمر الشراء"}, u"purchaseOrderDescription", &InvoiceDraft::purchaseOrderDescription},
    {{u"Sales order reference", u"مرجع أمر البيع"}, u"salesOrderReference", &InvoiceDraft::salesOrderReference},
    {{u"Sales order description", u"وصف أمر البيع"}, u"salesOrderDescription", &InvoiceDraft::salesOrderDescription},
    {{u"Proforma invoice number", u"رقم الفاتورة المبدئية"}, u"proformaInvoiceNumber", &InvoiceDraft::proformaInvoiceNumber},
    {{u"Bank name", u"اسم البنك"}, u"payment.bankName", nullptr, &PaymentDraft::bankName},
    {{u"Bank account number", u"رقم الحساب البنكي"}, u"payment.bankAccountNo", nullptr, &PaymentDraft::bankAccountNo},
    {{u"IBAN", u"رقم IBAN"}, u"payment.bankAccountIban", nullptr, &PaymentDraft::bankAccountIban},
    {{u"SWIFT code", u"كود SWIFT"}, u"payment.swiftCode", nullptr, &PaymentDraft::swiftCode},
    {{u"Payment terms", u"شروط الدفع"}, u"payment.terms", nullptr, &PaymentDraft::terms},
    {{u"Delivery approach", u"طريقة التسليم"}, u"delivery.approach", nullptr, nullptr, &DeliveryDraft::approach},
    {{u"Packaging", u"التعبئة"}, u"delivery.packaging", nullptr, nullptr, &DeliveryDraft::packaging},
    {{u"Delivery terms", u"شروط التسليم"}, u"delivery.terms", nullptr, nullptr, &DeliveryDraft::terms},
    {{u"Export port", u"ميناء التصدير"}, u"delivery.exportPort", nullptr, nullptr, &DeliveryDraft::exportPort},
};
// Counted from zero: five rows of the draft, five of payment and four of delivery make 14, and the
// export port is the last, at 13. A row inserted before it shifts this number.
constexpr int exportPortRow = 13;

} // namespace

AdditionalSection::AdditionalSection(bool alwaysExpanded, QWidget *parent)
    : HeaderSection(parent), m_alwaysExpanded(alwaysExpanded)
{
    m_extraDiscount = new DecimalField(std::nullopt, QString(), m_gridHost);
    m_grid->addWidget(m_extraDiscount);
    // m_all is filled in step with the grid, which is what lets shownFields answer in grid order.
    m_all << m_extraDiscount;
    for (const TextRow &row : textRows) {
        const QString path = QString::fromUtf16(row.path);
        auto *field = new SyncedTextField(QString(), QString(), m_gridHost);
        m_grid->addWidget(field);
        m_texts << std::pair{path, field};
        m_all << field;
        bindText(field, path, [&row](InvoiceDraft &d, const QString &text) { row.write(d, text); });
    }
    m_exportOnly << m_texts.at(exportPortRow).second;
    // The picker starts without entries because no scope is at hand here to read the code tables
    // from; refresh supplies them.
    m_country = new CodePickerField(QString(), {}, QString(), m_gridHost);
    m_gross = new DecimalField(std::nullopt, QString(), m_gridHost);
    m_net = new DecimalField(std::nullopt, QString(), m_gridHost);
    for (QWidget *w : {static_cast<QWidget *>(m_country), static_cast<QWidget *>(m_gross), static_cast<QWidget *>(m_net)}) {
        m_grid->addWidget(w);
        m_exportOnly << w;
        m_all << w;
    }

    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    m_more = new QPushButton(body);
    m_more->setProperty("variant", QStringLiteral("text"));
    layout->addWidget(m_more, 0, Qt::AlignLeading);
    // Adding the grid host to this layout moves it under body, so the button and the grid form one
    // card body.
    layout->addWidget(m_gridHost);
    // With a fixed open section m_toggle stays null, which is why refresh tests it before use.
    if (!m_alwaysExpanded) {
        m_toggle = new QToolButton(this);
        m_toggle->setAutoRaise(true);
        connect(m_toggle, &QToolButton::clicked, this, &AdditionalSection::toggle);
    }
    setUpCard(IconSubject::moreHoriz, m_toggle, body);
    // Both buttons share one slot, but this one is hidden while the section is open, so a click on
    // it is a request to open.
    connect(m_more, &QPushButton::clicked, this, &AdditionalSection::toggle);

    connect(m_extraDiscount, &DecimalField::changed, this, [this](const std::optional<Decimal> &value) {
        change([&value](InvoiceDraft &d) { d.extraDiscountAmount = value; }, extraDiscountPath);
    });
    connect(m_extraDiscount, &DecimalField::blurred, this, [this] { touch(extraDiscountPath); });
    // The country and the two weights name no path with their edits, and refresh sets no error on
    // them, unlike the discount and the texts.
    connect(m_country, &CodePickerField::changed, this, [this](const QString &code) {
        editDelivery([&code](DeliveryDraft &v) { v.countryOfOrigin = code; }, std::nullopt);
    });
    connect(m_gross, &DecimalField::changed, this, [this](const std::optional<Decimal> &value) {
        editDelivery([&value](DeliveryDraft &v) { v.grossWeight = value; }, std::nullopt);
    });
    connect(m_net, &DecimalField::changed, this, [this](const std::optional<Decimal> &value) {
        editDelivery([&value](DeliveryDraft &v) { v.netWeight = value; }, std::nullopt);
    });
}

// Lets update alter a copy of the delivery terms, or of empty terms when there are none, and
// stores the copy back, so fields it leaves alone keep their values. The inner lambda holds update
// by reference and is therefore valid only while this call runs.
void AdditionalSection::editDelivery(const std::function<void(DeliveryDraft &)> &update, std::optional<QString> path) const
{
    change(
        [&update](InvoiceDraft &d) {
            DeliveryDraft v = d.delivery.value_or(DeliveryDraft{});
            update(v);
            d.delivery = v;
        },
        std::move(path));
}

// Open when fixed open, opened by hand or held by the discount's error. The error counts only
// while the draft has a discount value, and hasScope is tested first so that a section without a
// scope never asks for the draft.
bool AdditionalSection::expanded() const
{
    if (m_alwaysExpanded || m_open)
        return true;
    // A visible problem of the extra discount holds the section open.
    return hasScope() && draft().extraDiscountAmount.has_value() && error(extraDiscountPath).has_value();
}

void AdditionalSection::toggle()
{
    // Negates what is on screen, not m_open itself. If the user had opened the section and an
    // error also holds it, a click sets m_open to false, the section stays open, and it closes at
    // a refresh after the error has gone.
    m_open = !expanded();
    if (hasScope())
        refresh();
}

// Searches only the fields made from the table, so the discount's path, like an unknown one, gives
// null.
SyncedTextField *AdditionalSection::textField(const QString &path) const
{
    for (const auto &[p, field] : m_texts) {
        if (p == path)
            return field;
    }
    return nullptr;
}

QList<QWidget *> AdditionalSection::shownFields() const
{
    QList<QWidget *> shown;
    if (!m_gridHost->isVisibleTo(this))
        return shown;
    for (QWidget *w : m_all) {
        // isVisibleTo asks whether the field would show if the section did, so the answer holds
        // even before the window is on screen.
        if (w->isVisibleTo(this))
            shown << w;
    }
    return shown;
}

void AdditionalSection::refresh()
{
    const AppLocalizations &l10n = scope().l10n;
    const InvoiceDraft &d = draft();
    const J8Tokens &tokens = J8Tokens::of(this);
    card()->setTitle(additionalTitle.text(l10n));
    const bool open = expanded();
    if (m_toggle) {
        m_toggle->setIcon(themedIcon(open ? IconSubject::expandLess : IconSubject::expandMore, tokens.inkSoft));
        m_toggle->setToolTip((open ? fewerFields : moreFields).text(l10n));
    }
    m_more->setText(moreFields.text(l10n));
    m_more->setVisible(!open);
    m_gridHost->setVisible(open);
    // Fields of a closed section keep their old contents. That does no harm to what is seen,
    // because toggle runs refresh again and the opening pass fills them.
    if (!open)
        return;

    m_extraDiscount->setLabel(extraDiscountLabel.text(l10n));
    m_extraDiscount->setValue(d.extraDiscountAmount);
    m_extraDiscount->setError(error(extraDiscountPath));
    for (int i = 0; i < m_texts.size(); ++i) {
        const auto &[path, field] = m_texts.at(i);
        field->setLabel(textRows[i].label.text(l10n));
        field->setValue(textRows[i].read(d));
        field->setError(error(path));
    }
    // This hides the port, country and weights for other types but changes no draft values.
    const bool exportType = isExportType(d.documentType);
    for (QWidget *w : m_exportOnly)
        w->setVisible(exportType);
    // The countries are loaded on the first refresh that finds the section open and are kept from
    // then on.
    if (!m_countriesSet) {
        m_countriesSet = true;
        m_country->setEntries(scope().services.container().read(scope().services.root.codeTablesProvider)->countries());
    }
    // Absent terms are shown as empty ones here without being added to the draft.
    const DeliveryDraft delivery = d.delivery.value_or(DeliveryDraft{});
    m_country->setLabel(countryLabel.text(l10n));
    m_country->setValue(delivery.countryOfOrigin);
    m_gross->setLabel(grossLabel.text(l10n));
    m_gross->setValue(delivery.grossWeight);
    m_net->setLabel(netLabel.text(l10n));
    m_net->setValue(delivery.netWeight);
    // The export fields may just have appeared or gone, so the grid has to work out its geometry
    // again.
    m_grid->invalidate();
}

} // namespace ravlo
