/*
 * Gives the parts of an invoice draft their JSON form, debug text and hash, plus a few queries on
 * their content. Each type lists its fields once in a FieldList, and the helpers of field_list
 * walk that list for all four jobs. Nested parts recurse: reading an InvoiceDraft calls
 * LineDraft::fromJson for each line, which calls TaxDraft::fromJson for each tax. A field missing
 * from its list is neither saved, read, shown nor hashed, so a new member needs an entry here too.
 */
#include "domain/entities/invoice_draft.h"

#include "domain/entities/blank_text.h"
#include "domain/entities/currency.h"
#include "domain/entities/field_list.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// These specialisations stand before the member functions because each must be declared before the
// first code that would instantiate it. The keys are the stored names, so renaming one makes older
// drafts read that field as its default.
template<>
struct field_list::FieldList<AddressDraft>
{
    template<typename S, typename V>
    static void visit(S &a, V &&v)
    {
        v("branchId", a.branchId);
        v("country", a.country);
        v("governate", a.governate);
        v("regionCity", a.regionCity);
        v("street", a.street);
        v("buildingNumber", a.buildingNumber);
        v("postalCode", a.postalCode);
        v("floor", a.floor);
        v("room", a.room);
        v("landmark", a.landmark);
        v("additionalInformation", a.additionalInformation);
    }
};

template<>
struct field_list::FieldList<PartyDraft>
{
    template<typename S, typename V>
    static void visit(S &p, V &&v)
    {
        // Written as a value name such as "business", not as the code "B".
        v("type", p.type);
        v("id", p.id);
        v("name", p.name);
        v("address", p.address);
    }
};

template<>
struct field_list::FieldList<TaxDraft>
{
    template<typename S, typename V>
    static void visit(S &t, V &&v)
    {
        v("taxType", t.taxType);
        v("subType", t.subType);
        v("rate", t.rate);
        v("amount", t.amount);
    }
};

template<>
struct field_list::FieldList<LineDraft>
{
    template<typename S, typename V>
    static void visit(S &l, V &&v)
    {
        v("id", l.id);
        v("description", l.description);
        v("itemType", l.itemType);
        v("itemCode", l.itemCode);
        v("internalCode", l.internalCode);
        v("unitType", l.unitType);
        v("quantity", l.quantity);
        v("currencySold", l.currencySold);
        v("unitPrice", l.unitPrice);
        v("exchangeRate", l.exchangeRate);
        v("discountRate", l.discountRate);
        v("discountAmount", l.discountAmount);
        v("itemsDiscount", l.itemsDiscount);
        v("valueDifference", l.valueDifference);
        // Elements are read one by one under a path such as "taxes[0]", which gives the position
        // of the tax within its line.
        v("taxes", l.taxes);
        v("weightUnitType", l.weightUnitType);
        v("weightQuantity", l.weightQuantity);
    }
};

template<>
struct field_list::FieldList<DeliveryDraft>
{
    template<typename S, typename V>
    static void visit(S &d, V &&v)
    {
        v("approach", d.approach);
        v("packaging", d.packaging);
        v("dateValidity", d.dateValidity);
        v("exportPort", d.exportPort);
        v("countryOfOrigin", d.countryOfOrigin);
        v("grossWeight", d.grossWeight);
        v("netWeight", d.netWeight);
        v("terms", d.terms);
    }
};

template<>
struct field_list::FieldList<PaymentDraft>
{
    template<typename S, typename V>
    static void visit(S &p, V &&v)
    {
        v("bankName", p.bankName);
        v("bankAddress", p.bankAddress);
        v("bankAccountNo", p.bankAccountNo);
        v("bankAccountIban", p.bankAccountIban);
        v("swiftCode", p.swiftCode);
        v("terms", p.terms);
    }
};

template<>
struct field_list::FieldList<InvoiceDraft>
{
    template<typename S, typename V>
    static void visit(S &d, V &&v)
    {
        v("id", d.id);
        // Stored as the value name, for example "exportInvoice"; the code "ei" is not used in this
        // form.
        v("documentType", d.documentType);
        v("documentVersion", d.documentVersion);
        v("internalId", d.internalId);
        v("dateTimeIssued", d.dateTimeIssued);
        v("activityCode", d.activityCode);
        v("issuer", d.issuer);
        v("receiver", d.receiver);
        v("references", d.references);
        v("purchaseOrderReference", d.purchaseOrderReference);
        v("purchaseOrderDescription", d.purchaseOrderDescription);
        v("salesOrderReference", d.salesOrderReference);
        v("salesOrderDescription", d.salesOrderDescription);
        v("proformaInvoiceNumber", d.proformaInvoiceNumber);
        v("payment", d.payment);
        v("delivery", d.delivery);
        v("serviceDeliveryDate", d.serviceDeliveryDate);
        // The order of the lines matters beyond display, since soldCurrency looks at the first
        // one.
        v("lines", d.lines);
        v("extraDiscountAmount", d.extraDiscountAmount);
    }
};

// ---- AddressDraft

bool AddressDraft::hasContent() const
{
    // branchId and country are left out of the test, so an address holding nothing but a country
    // counts as having no content.
    for (const QString *part : {&governate, &regionCity, &street, &buildingNumber, &postalCode, &floor, &room,
                                &landmark, &additionalInformation}) {
        if (!isBlankText(*part))
            return true;
    }
    return false;
}

AddressDraft AddressDraft::fromJson(const OrderedJson &json)
{
    // No key is required: an empty object gives a default address.
    return field_list::readObject<AddressDraft>(json, "AddressDraft");
}

OrderedJson AddressDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString AddressDraft::toString() const
{
    return field_list::describeObject(*this, "AddressDraft");
}

// ---- PartyDraft

PartyDraft PartyDraft::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, u"PartyDraft"_s);
    // readObject would quietly keep the default for a missing type, so the key is checked
    // beforehand. The result is dropped here, and readObject reads the value again.
    strict::requireEnum<PartyType>(json, "type");
    return field_list::readObject<PartyDraft>(json, "PartyDraft");
}

OrderedJson PartyDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString PartyDraft::toString() const
{
    return field_list::describeObject(*this, "PartyDraft");
}

// ---- TaxDraft

TaxDraft TaxDraft::fromJson(const OrderedJson &json)
{
    // The object check comes first because the key checks below look inside the value.
    strict::requireObject(json, u"TaxDraft"_s);
    // Both keys are required, while rate and amount may be missing and then keep their defaults.
    strict::requireString(json, "taxType");
    strict::requireString(json, "subType");
    return field_list::readObject<TaxDraft>(json, "TaxDraft");
}

OrderedJson TaxDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString TaxDraft::toString() const
{
    return field_list::describeObject(*this, "TaxDraft");
}

// ---- LineDraft

LineDraft LineDraft::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, u"LineDraft"_s);
    // Lines are looked up by id, so one without this key must not slip through with the default
    // id.
    strict::requireString(json, "id");
    return field_list::readObject<LineDraft>(json, "LineDraft");
}

OrderedJson LineDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString LineDraft::toString() const
{
    return field_list::describeObject(*this, "LineDraft");
}

// ---- DeliveryDraft

bool DeliveryDraft::isEmpty() const
{
    // Blank texts do not count as content, but a date or a weight that is set makes the delivery
    // non-empty even when every text is blank.
    return isBlankText(approach) && isBlankText(packaging) && isBlankText(exportPort) && isBlankText(countryOfOrigin)
           && isBlankText(terms) && !dateValidity && !grossWeight && !netWeight;
}

DeliveryDraft DeliveryDraft::fromJson(const OrderedJson &json)
{
    return field_list::readObject<DeliveryDraft>(json, "DeliveryDraft");
}

OrderedJson DeliveryDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString DeliveryDraft::toString() const
{
    return field_list::describeObject(*this, "DeliveryDraft");
}

// ---- PaymentDraft

bool PaymentDraft::isEmpty() const
{
    // Covers every field in the payment list; a field added there needs a test here, or a payment
    // holding only that field would pass as empty.
    return isBlankText(bankName) && isBlankText(bankAddress) && isBlankText(bankAccountNo)
           && isBlankText(bankAccountIban) && isBlankText(swiftCode) && isBlankText(terms);
}

PaymentDraft PaymentDraft::fromJson(const OrderedJson &json)
{
    return field_list::readObject<PaymentDraft>(json, "PaymentDraft");
}

OrderedJson PaymentDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString PaymentDraft::toString() const
{
    return field_list::describeObject(*this, "PaymentDraft");
}

// ---- InvoiceDraft

std::optional<LineDraft> InvoiceDraft::lineById(QStringView lineId) const
{
    // Ids are compared exactly and the first match wins if two lines share one. The result is a
    // copy, so changing it leaves the draft untouched.
    for (const LineDraft &line : lines) {
        if (line.id == lineId)
            return line;
    }
    return std::nullopt;
}

QString InvoiceDraft::soldCurrency() const
{
    // The first line speaks for the whole draft: with one line in USD and a second in EUR, the
    // second is ignored. The empty check must come first, because first() needs a non-empty list;
    // "EGP" is the answer for a draft without lines.
    return lines.isEmpty() ? u"EGP"_s : normalizeCurrency(lines.first().currencySold);
}

InvoiceDraft InvoiceDraft::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, u"InvoiceDraft"_s);
    // Only the id is required at this level, so an unfinished draft can be read back with its
    // other keys missing. Parts that are present still apply their own required keys.
    strict::requireString(json, "id");
    return field_list::readObject<InvoiceDraft>(json, "InvoiceDraft");
}

OrderedJson InvoiceDraft::toJson() const
{
    return field_list::writeObject(*this);
}

QString InvoiceDraft::toString() const
{
    return field_list::describeObject(*this, "InvoiceDraft");
}

} // namespace ravlo

// The macro defines members of std::hash, so it must stay outside the ravlo namespace. Each hash
// starts from the type's name and mixes in the fields in list order. Hashes nest as the types do:
// an InvoiceDraft's hash takes in those of its lines, and theirs the hashes of their taxes.
RAVLO_DEFINE_FIELD_LIST_HASH(AddressDraft)
RAVLO_DEFINE_FIELD_LIST_HASH(PartyDraft)
RAVLO_DEFINE_FIELD_LIST_HASH(TaxDraft)
RAVLO_DEFINE_FIELD_LIST_HASH(LineDraft)
RAVLO_DEFINE_FIELD_LIST_HASH(DeliveryDraft)
RAVLO_DEFINE_FIELD_LIST_HASH(PaymentDraft)
RAVLO_DEFINE_FIELD_LIST_HASH(InvoiceDraft)
