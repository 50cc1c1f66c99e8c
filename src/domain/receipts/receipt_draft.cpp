/*
 * Gives the receipt draft types their JSON form, text form and hash from one field list per type.
 * Each FieldList specialisation names the JSON keys and pairs them with members; fromJson, toJson
 * and toString hand the object to the field_list helpers, which work from that list. Lines and
 * whole drafts also have their id checked before the fields are read. The lists stand ahead of the
 * methods because an explicit specialisation must be declared before the first use that would
 * instantiate it.
 */
#include "domain/receipts/receipt_draft.h"

#include "domain/entities/currency.h"
#include "domain/entities/field_list.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// The stored receipt formats have always worded an unknown enumeration name their own way.

template<>
struct field_list::FieldList<ReceiptBuyerDraft>
{
    static constexpr strict::UnknownName unknownName = strict::UnknownName::notSupported;

    // S is deduced, so one list serves both the const object that toJson passes and the mutable
    // one that reading has to fill.
    template<typename S, typename V>
    static void visit(S &b, V &&v)
    {
        v("type", b.type);
        v("id", b.id);
        v("name", b.name);
        v("mobileNumber", b.mobileNumber);
        v("paymentNumber", b.paymentNumber);
    }
};

template<>
struct field_list::FieldList<ReceiptDiscountDraft>
{
    static constexpr strict::UnknownName unknownName = strict::UnknownName::notSupported;

    template<typename S, typename V>
    static void visit(S &d, V &&v)
    {
        // Both values are stored when both are present, so a draft keeps an amount that byRate()
        // currently passes over.
        v("description", d.description);
        v("rate", d.rate);
        v("amount", d.amount);
    }
};

template<>
struct field_list::FieldList<ContractorDraft>
{
    static constexpr strict::UnknownName unknownName = strict::UnknownName::notSupported;

    template<typename S, typename V>
    static void visit(S &c, V &&v)
    {
        // Here the amount comes before the rate, the reverse of a discount; the order is part of
        // the stored format, so the two lists must not be aligned.
        v("name", c.name);
        v("amount", c.amount);
        v("rate", c.rate);
    }
};

template<>
struct field_list::FieldList<BeneficiaryDraft>
{
    static constexpr strict::UnknownName unknownName = strict::UnknownName::notSupported;

    template<typename S, typename V>
    static void visit(S &b, V &&v)
    {
        v("amount", b.amount);
        v("rate", b.rate);
    }
};

template<>
struct field_list::FieldList<ReceiptLineDraft>
{
    static constexpr strict::UnknownName unknownName = strict::UnknownName::notSupported;

    template<typename S, typename V>
    static void visit(S &l, V &&v)
    {
        // A member added to the struct needs an entry here as well: the defaulted operator== would
        // compare it, but a saved and reloaded line would have lost it.
        v("id", l.id);
        v("productId", l.productId);
        v("variantId", l.variantId);
        v("internalCode", l.internalCode);
        v("description", l.description);
        v("itemType", l.itemType);
        v("itemCode", l.itemCode);
        v("unitType", l.unitType);
        v("quantity", l.quantity);
        v("unitPrice", l.unitPrice);
        v("commercialDiscounts", l.commercialDiscounts);
        v("itemDiscounts", l.itemDiscounts);
        v("additionalCommercialDiscount", l.additionalCommercialDiscount);
        v("additionalItemDiscount", l.additionalItemDiscount);
        v("valueDifference", l.valueDifference);
        // The tax entries are TaxDraft, a type shared with invoices, so their keys are not set in
        // this list.
        v("taxes", l.taxes);
    }
};

template<>
struct field_list::FieldList<ReceiptDraft>
{
    static constexpr strict::UnknownName unknownName = strict::UnknownName::notSupported;

    template<typename S, typename V>
    static void visit(S &d, V &&v)
    {
        v("id", d.id);
        v("type", d.type);
        // Stores the currency as typed, not the form currencyCode() gives, so " egp" is written
        // back with its space and lower case.
        v("currency", d.currency);
        v("exchangeRate", d.exchangeRate);
        v("orderNameCode", d.orderNameCode);
        v("deliveryMode", d.deliveryMode);
        v("grossWeight", d.grossWeight);
        v("netWeight", d.netWeight);
        v("referenceUuid", d.referenceUuid);
        v("returnReason", d.returnReason);
        v("salesIssuedDateTime", d.salesIssuedDateTime);
        v("buyer", d.buyer);
        v("lines", d.lines);
        v("extraDiscounts", d.extraDiscounts);
        v("paymentMethod", d.paymentMethod);
        v("contractor", d.contractor);
        v("beneficiary", d.beneficiary);
    }
};

// ---- ReceiptBuyerDraft

ReceiptBuyerDraft ReceiptBuyerDraft::fromJson(const OrderedJson &json)
{
    return field_list::readObject<ReceiptBuyerDraft>(json, "ReceiptBuyerDraft");
}

OrderedJson ReceiptBuyerDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString ReceiptBuyerDraft::toString() const
{
    return field_list::describeObject(*this, "ReceiptBuyerDraft");
}

// ---- ReceiptDiscountDraft

bool ReceiptDiscountDraft::byRate() const
{
    // An absent, zero or negative rate gives false. With rate 10 and amount 5 the rate decides;
    // with rate 0 and amount 5 the amount does.
    return rate && rate->signum() > 0;
}

ReceiptDiscountDraft ReceiptDiscountDraft::fromJson(const OrderedJson &json)
{
    return field_list::readObject<ReceiptDiscountDraft>(json, "ReceiptDiscountDraft");
}

OrderedJson ReceiptDiscountDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString ReceiptDiscountDraft::toString() const
{
    return field_list::describeObject(*this, "ReceiptDiscountDraft");
}

// ---- ContractorDraft

ContractorDraft ContractorDraft::fromJson(const OrderedJson &json)
{
    return field_list::readObject<ContractorDraft>(json, "ContractorDraft");
}

OrderedJson ContractorDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString ContractorDraft::toString() const
{
    return field_list::describeObject(*this, "ContractorDraft");
}

// ---- BeneficiaryDraft

BeneficiaryDraft BeneficiaryDraft::fromJson(const OrderedJson &json)
{
    return field_list::readObject<BeneficiaryDraft>(json, "BeneficiaryDraft");
}

OrderedJson BeneficiaryDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString BeneficiaryDraft::toString() const
{
    return field_list::describeObject(*this, "BeneficiaryDraft");
}

// ---- ReceiptLineDraft

ReceiptLineDraft ReceiptLineDraft::fromJson(const OrderedJson &json)
{
    // These checks run before the general read, which would take a missing id for a default and
    // return a line with an empty one. The object check comes first because looking up a key only
    // makes sense on an object.
    strict::requireObject(json, u"ReceiptLineDraft"_s);
    strict::requireString(json, "id");
    return field_list::readObject<ReceiptLineDraft>(json, "ReceiptLineDraft");
}

OrderedJson ReceiptLineDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString ReceiptLineDraft::toString() const
{
    return field_list::describeObject(*this, "ReceiptLineDraft");
}

// ---- ReceiptDraft

QString ReceiptDraft::currencyCode() const
{
    // Computed on each call and never written back, so the member keeps what the user typed.
    return normalizeCurrency(currency);
}

ReceiptDraft ReceiptDraft::fromJson(const OrderedJson &json)
{
    // The same order as for a line: without the id check a draft lacking its key would load with
    // an empty id.
    strict::requireObject(json, u"ReceiptDraft"_s);
    strict::requireString(json, "id");
    return field_list::readObject<ReceiptDraft>(json, "ReceiptDraft");
}

OrderedJson ReceiptDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString ReceiptDraft::toString() const
{
    return field_list::describeObject(*this, "ReceiptDraft");
}

} // namespace ravlo

// These stand outside the namespace because they define members of std::hash specialisations,
// which the header declares at global scope. Equal drafts must hash equally, so the hash may not
// depend on anything operator== ignores.
RAVLO_DEFINE_FIELD_LIST_HASH(ReceiptBuyerDraft)
RAVLO_DEFINE_FIELD_LIST_HASH(ReceiptDiscountDraft)
RAVLO_DEFINE_FIELD_LIST_HASH(ContractorDraft)
RAVLO_DEFINE_FIELD_LIST_HASH(BeneficiaryDraft)
RAVLO_DEFINE_FIELD_LIST_HASH(ReceiptLineDraft)
RAVLO_DEFINE_FIELD_LIST_HASH(ReceiptDraft)
