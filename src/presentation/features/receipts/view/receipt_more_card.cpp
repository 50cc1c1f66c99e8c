/*
 * Edits the currency, exchange rate and receipt-wide discount, either folded away in the form
 * behind a toggle or permanently open in a modal. Data runs in a loop: a field's changed signal
 * becomes an edit() of the draft, and refresh() writes the card's current draft and its errors
 * back into the fields. refresh() does nothing until the card has a state. Whether the fields show
 * is answered by expanded(), from the state at first and from m_open once that is set.
 */
#include "presentation/features/receipts/view/receipt_more_card.h"

#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_card_rules.h"
#include "presentation/features/receipts/view/receipt_order_card.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/display_components.h"

#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx moreTitle{u"More fields", u"حقول إضافية"};
constexpr Tx modalTitle{u"Currency and receipt discount", u"العملة وخصم الإيصال"};
constexpr Tx currencyLabel{u"Currency", u"العملة"};
constexpr Tx exchangeRateLabel{u"Exchange rate (EGP)", u"سعر الصرف (ج.م)"};
constexpr Tx extraDiscountLabel{u"Extra discount", u"خصم إضافي"};
constexpr Tx discountDescription{u"Discount", u"خصم"};
constexpr Tx fewer{u"Fewer fields", u"حقول أقل"};

// Index 0 because the card handles just the first discount. The edit and the error lookup both use
// this path, so an error on the amount appears at the field that caused it.
const QString discountPath = u"extraDiscounts.0.amount"_s;

} // namespace

ReceiptMoreCard::ReceiptMoreCard(AppServices &services, ReceiptEditorArgs args, bool inModal, QWidget *parent)
    : ReceiptCard(services, std::move(args), parent), m_inModal(inModal)
{
    m_gridHost = new QWidget(this);
    m_grid = new FormGridLayout(m_gridHost, 150, 16, 16);
    m_grid->setMaxColumns(4);
    m_currency = new CodePickerField(QString(), {}, QString(), m_gridHost);
    m_rate = new DecimalField(std::nullopt, QString(), m_gridHost);
    m_discount = new DecimalField(std::nullopt, QString(), m_gridHost);
    m_rate->setAllowNegative(false);
    m_discount->setAllowNegative(false);
    m_grid->addWidget(m_currency);
    m_grid->addWidget(m_rate);
    m_grid->addWidget(m_discount);
    if (!m_inModal) {
        m_toggle = new QToolButton(this);
        m_toggle->setAutoRaise(true);
        connect(m_toggle, &QToolButton::clicked, this, [this] {
            // Inverts what is on display, not m_open, which may still be empty: on a folded card
            // expanded() is false, so the first click stores true. A click changes no draft, hence
            // the direct refresh().
            m_open = !expanded();
            refresh();
        });
    }
    m_card = new SectionCard(QString(), std::nullopt, m_toggle, m_gridHost, m_inModal ? 18 : 16, IconSubject::moreHoriz,
                             this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);

    connect(m_currency, &CodePickerField::changed, this, [this](const QString &code) {
        edit([code](ReceiptDraft d) { return receipt_cards::withCurrency(std::move(d), code); }, u"currency"_s);
    });
    connect(m_rate, &DecimalField::changed, this, [this](const std::optional<Decimal> &value) {
        edit(
            [value](ReceiptDraft d) {
                d.exchangeRate = value;
                return d;
            },
            u"exchangeRate"_s);
    });
    connect(m_discount, &DecimalField::changed, this, [this](const std::optional<Decimal> &value) {
        // Resolved here so that the closure carries plain text in the language in use when the
        // amount is edited.
        const QString description = discountDescription.text(l10n());
        edit([value, description](ReceiptDraft d) { return receipt_cards::withExtraDiscount(std::move(d), value, description); },
             discountPath);
    });
    retranslate();
    refreshTheme();
}

bool ReceiptMoreCard::isMorePath(const QString &path)
{
    return receipt_cards::isMorePath(path);
}

// The order of the checks matters: a modal has no toggle and must never fold, and a stored choice
// outranks the state, so a card the user folded stays folded even in a foreign currency.
bool ReceiptMoreCard::expanded() const
{
    if (m_inModal)
        return true;
    if (m_open)
        return *m_open;
    if (!hasState())
        return false;
    // The code is compared trimmed and in upper case: " egp " keeps the card folded, while "USD"
    // or a blank code unfolds it.
    return draft().currency.trimmed().toUpper() != u"EGP"_s || !draft().extraDiscounts.isEmpty()
           || error(u"currency"_s) || error(u"exchangeRate"_s);
}

void ReceiptMoreCard::refresh()
{
    if (!hasState())
        return;
    const AppLocalizations &t = l10n();
    const ReceiptDraft &d = draft();
    m_card->setTitle(moreTitle.text(t));
    const bool open = expanded();
    // Once decided by the state, the fold stays where it is until the user changes it.
    if (!m_inModal && !m_open && open)
        m_open = true;
    m_gridHost->setVisible(open);
    if (m_toggle) {
        m_toggle->setIcon(themedIcon(open ? IconSubject::expandLess : IconSubject::expandMore, tokens().inkSoft));
        m_toggle->setToolTip((open ? fewer : moreTitle).text(t));
    }
    // refresh() runs again and again, so the currency list is loaded just the first time.
    if (!m_entriesSet) {
        m_entriesSet = true;
        m_currency->setEntries(services().container().read(services().root.codeTablesProvider)->currencies());
    }
    m_currency->setLabel(currencyLabel.text(t));
    m_currency->setValue(d.currency);
    m_currency->setError(error(u"currency"_s));
    const QString code = d.currency.trimmed().toUpper();
    // Hidden for EGP, shown for a blank code. The value and error are still set while hidden, so
    // the field is current when it reappears.
    m_rate->setVisible(code != u"EGP"_s);
    m_rate->setLabel(exchangeRateLabel.text(t));
    m_rate->setValue(d.exchangeRate);
    m_rate->setError(error(u"exchangeRate"_s));
    m_discount->setLabel(optionalLabel(extraDiscountLabel.text(t), true));
    m_discount->setSuffixText(code);
    m_discount->setValue(d.extraDiscounts.isEmpty() ? std::nullopt : d.extraDiscounts.first().amount);
    m_discount->setError(error(discountPath));
    m_grid->invalidate();
}

// Passes inModal as true, so the card has no toggle. The services are captured by reference and
// must outlive the modal; args is copied.
QCoro::Task<> openMoreFields(QWidget *context, AppServices &services, ReceiptEditorArgs args)
{
    auto opening = openReceiptFieldsModal(
        context, services, args, [](const ReceiptEditorState &) { return modalTitle.text(activeL10n()); },
        [&services, args](QWidget *parent) -> ReceiptCard * {
            return new ReceiptMoreCard(services, args, true, parent);
        });
    co_await opening;
}

} // namespace ravlo
