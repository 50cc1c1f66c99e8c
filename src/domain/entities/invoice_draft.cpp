#include "domain/entities/invoice_draft.h"

#include "domain/entities/currency.h"

#include "core/json/strict_json.h"

#include <QHash>

#include <concepts>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Each type lists its fields once, in declaration order, as (JSON key, member) pairs; writing,
// reading, the debug text and the hash all walk that one list, so they cannot disagree on names
// or order.
template<typename S, typename T>
concept Is = std::same_as<std::remove_const_t<S>, T>;

template<typename S, typename V>
    requires Is<S, AddressDraft>
void visit(S &a, V &&v)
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

template<typename S, typename V>
    requires Is<S, PartyDraft>
void visit(S &p, V &&v)
{
    v("type", p.type);
    v("id", p.id);
    v("name", p.name);
    v("address", p.address);
}

template<typename S, typename V>
    requires Is<S, TaxDraft>
void visit(S &t, V &&v)
{
    v("taxType", t.taxType);
    v("subType", t.subType);
    v("rate", t.rate);
    v("amount", t.amount);
}

template<typename S, typename V>
    requires Is<S, LineDraft>
void visit(S &l, V &&v)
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
    v("taxes", l.taxes);
    v("weightUnitType", l.weightUnitType);
    v("weightQuantity", l.weightQuantity);
}

template<typename S, typename V>
    requires Is<S, DeliveryDraft>
void visit(S &d, V &&v)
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

template<typename S, typename V>
    requires Is<S, PaymentDraft>
void visit(S &p, V &&v)
{
    v("bankName", p.bankName);
    v("bankAddress", p.bankAddress);
    v("bankAccountNo", p.bankAccountNo);
    v("bankAccountIban", p.bankAccountIban);
    v("swiftCode", p.swiftCode);
    v("terms", p.terms);
}

template<typename S, typename V>
    requires Is<S, InvoiceDraft>
void visit(S &d, V &&v)
{
    v("id", d.id);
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
    v("lines", d.lines);
    v("extraDiscountAmount", d.extraDiscountAmount);
}

template<typename T>
concept Draft = requires(const T &t) {
    { t.toJson() } -> std::same_as<OrderedJson>;
    T::fromJson(OrderedJson());
};

// ---- writing

OrderedJson jsonValue(const QString &s)
{
    return toJsonText(s);
}
OrderedJson jsonValue(const Decimal &d)
{
    return OrderedJson(d.toPlainString());
}
OrderedJson jsonValue(const DateTime &t)
{
    return toJsonText(t.toIso8601());
}
template<NamedEnum E>
OrderedJson jsonValue(E e)
{
    return toJsonText(valueName(e));
}
template<Draft T>
OrderedJson jsonValue(const T &t)
{
    return t.toJson();
}
template<typename T>
OrderedJson jsonValue(const QList<T> &list)
{
    OrderedJson array = OrderedJson::array();
    for (const T &element : list)
        array.push_back(jsonValue(element));
    return array;
}

template<typename T>
OrderedJson writeObject(const T &value)
{
    OrderedJson object = OrderedJson::object();
    visit(value, [&object]<typename F>(const char *key, const F &field) {
        if constexpr (requires { field.has_value(); }) {
            if (field)
                object[key] = jsonValue(*field);
        } else {
            object[key] = jsonValue(field);
        }
    });
    return object;
}

// ---- reading

void readField(const OrderedJson &o, const char *key, QString &out)
{
    if (auto s = strict::optionalString(o, key))
        out = std::move(*s);
}
void readField(const OrderedJson &o, const char *key, std::optional<QString> &out)
{
    out = strict::optionalString(o, key);
}
void readField(const OrderedJson &o, const char *key, std::optional<Decimal> &out)
{
    out = strict::optionalDecimal(o, key);
}
void readField(const OrderedJson &o, const char *key, std::optional<DateTime> &out)
{
    out = strict::optionalDateTime(o, key);
}
void readField(const OrderedJson &o, const char *key, QStringList &out)
{
    out = strict::stringList(o, key);
}
template<NamedEnum E>
void readField(const OrderedJson &o, const char *key, E &out)
{
    out = strict::enumOr(o, key, out);
}
template<Draft T>
void readField(const OrderedJson &o, const char *key, T &out)
{
    if (const OrderedJson *v = strict::optionalObject(o, key))
        out = strict::within(QString::fromUtf8(key), [v] { return T::fromJson(*v); });
}
template<Draft T>
void readField(const OrderedJson &o, const char *key, std::optional<T> &out)
{
    out.reset();
    if (const OrderedJson *v = strict::optionalObject(o, key))
        out = strict::within(QString::fromUtf8(key), [v] { return T::fromJson(*v); });
}
template<Draft T>
void readField(const OrderedJson &o, const char *key, QList<T> &out)
{
    out.clear();
    const OrderedJson *array = strict::optionalArray(o, key);
    if (!array)
        return;
    out.reserve(static_cast<qsizetype>(array->size()));
    for (std::size_t i = 0; i < array->size(); ++i) {
        const QString path = QString::fromUtf8(key) + u'[' + QString::number(i) + u']';
        const OrderedJson &element = strict::requireObject((*array)[i], path);
        out.append(strict::within(path, [&element] { return T::fromJson(element); }));
    }
}

// Starts from the default value, so a missing or null key leaves the default in place.
template<typename T>
T readObject(const OrderedJson &json, const char *typeName)
{
    strict::requireObject(json, QString::fromLatin1(typeName));
    T value;
    visit(value, [&json](const char *key, auto &field) { readField(json, key, field); });
    return value;
}

// ---- debug text

QString describe(const QString &s)
{
    return s;
}
QString describe(const Decimal &d)
{
    return d.toString();
}
QString describe(const DateTime &t)
{
    return t.toIso8601();
}
template<NamedEnum E>
QString describe(E e)
{
    return toString(e);
}
template<Draft T>
QString describe(const T &t)
{
    return t.toString();
}
template<typename T>
QString describe(const std::optional<T> &o)
{
    return o ? describe(*o) : u"null"_s;
}
template<typename T>
QString describe(const QList<T> &list)
{
    QString text = u"["_s;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += u", ";
        text += describe(list[i]);
    }
    return text + u']';
}

template<typename T>
QString describeObject(const T &value, const char *typeName)
{
    QString text = QString::fromLatin1(typeName) + u'(';
    bool first = true;
    visit(value, [&](const char *key, const auto &field) {
        if (!first)
            text += u", ";
        first = false;
        text += QString::fromLatin1(key) + u": " + describe(field);
    });
    return text + u')';
}

// ---- hash

void combine(std::size_t &seed, std::size_t h)
{
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashOf(const QString &s)
{
    return qHash(s);
}
std::size_t hashOf(const Decimal &d)
{
    return d.hash();
}
std::size_t hashOf(const DateTime &t)
{
    return std::hash<DateTime>()(t);
}
template<NamedEnum E>
std::size_t hashOf(E e)
{
    return static_cast<std::size_t>(e);
}
template<Draft T>
std::size_t hashOf(const T &t)
{
    return std::hash<T>()(t);
}
template<typename T>
std::size_t hashOf(const std::optional<T> &o)
{
    if (!o)
        return 0x5bd1e995u;
    std::size_t seed = 1;
    combine(seed, hashOf(*o));
    return seed;
}
template<typename T>
std::size_t hashOf(const QList<T> &list)
{
    std::size_t seed = static_cast<std::size_t>(list.size());
    for (const T &element : list)
        combine(seed, hashOf(element));
    return seed;
}

template<typename T>
std::size_t hashObject(const T &value, const char *typeName)
{
    std::size_t seed = qHash(QLatin1StringView(typeName));
    visit(value, [&seed](const char *, const auto &field) { combine(seed, hashOf(field)); });
    return seed;
}

bool isBlank(const QString &s)
{
    return s.trimmed().isEmpty();
}

} // namespace

// ---- AddressDraft

bool AddressDraft::hasContent() const
{
    for (const QString *part : {&governate, &regionCity, &street, &buildingNumber, &postalCode, &floor, &room,
                                &landmark, &additionalInformation}) {
        if (!isBlank(*part))
            return true;
    }
    return false;
}

AddressDraft AddressDraft::fromJson(const OrderedJson &json)
{
    return readObject<AddressDraft>(json, "AddressDraft");
}

OrderedJson AddressDraft::toJson() const
{
    return writeObject(*this);
}

QString AddressDraft::toString() const
{
    return describeObject(*this, "AddressDraft");
}

// ---- PartyDraft

PartyDraft PartyDraft::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, u"PartyDraft"_s);
    strict::requireEnum<PartyType>(json, "type");
    return readObject<PartyDraft>(json, "PartyDraft");
}

OrderedJson PartyDraft::toJson() const
{
    return writeObject(*this);
}

QString PartyDraft::toString() const
{
    return describeObject(*this, "PartyDraft");
}

// ---- TaxDraft

TaxDraft TaxDraft::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, u"TaxDraft"_s);
    strict::requireString(json, "taxType");
    strict::requireString(json, "subType");
    return readObject<TaxDraft>(json, "TaxDraft");
}

OrderedJson TaxDraft::toJson() const
{
    return writeObject(*this);
}

QString TaxDraft::toString() const
{
    return describeObject(*this, "TaxDraft");
}

// ---- LineDraft

LineDraft LineDraft::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, u"LineDraft"_s);
    strict::requireString(json, "id");
    return readObject<LineDraft>(json, "LineDraft");
}

OrderedJson LineDraft::toJson() const
{
    return writeObject(*this);
}

QString LineDraft::toString() const
{
    return describeObject(*this, "LineDraft");
}

// ---- DeliveryDraft

bool DeliveryDraft::isEmpty() const
{
    return isBlank(approach) && isBlank(packaging) && isBlank(exportPort) && isBlank(countryOfOrigin)
           && isBlank(terms) && !dateValidity && !grossWeight && !netWeight;
}

DeliveryDraft DeliveryDraft::fromJson(const OrderedJson &json)
{
    return readObject<DeliveryDraft>(json, "DeliveryDraft");
}

OrderedJson DeliveryDraft::toJson() const
{
    return writeObject(*this);
}

QString DeliveryDraft::toString() const
{
    return describeObject(*this, "DeliveryDraft");
}

// ---- PaymentDraft

bool PaymentDraft::isEmpty() const
{
    return isBlank(bankName) && isBlank(bankAddress) && isBlank(bankAccountNo) && isBlank(bankAccountIban)
           && isBlank(swiftCode) && isBlank(terms);
}

PaymentDraft PaymentDraft::fromJson(const OrderedJson &json)
{
    return readObject<PaymentDraft>(json, "PaymentDraft");
}

OrderedJson PaymentDraft::toJson() const
{
    return writeObject(*this);
}

QString PaymentDraft::toString() const
{
    return describeObject(*this, "PaymentDraft");
}

// ---- InvoiceDraft

std::optional<LineDraft> InvoiceDraft::lineById(QStringView lineId) const
{
    for (const LineDraft &line : lines) {
        if (line.id == lineId)
            return line;
    }
    return std::nullopt;
}

QString InvoiceDraft::soldCurrency() const
{
    return lines.isEmpty() ? u"EGP"_s : normalizeCurrency(lines.first().currencySold);
}

InvoiceDraft InvoiceDraft::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, u"InvoiceDraft"_s);
    strict::requireString(json, "id");
    return readObject<InvoiceDraft>(json, "InvoiceDraft");
}

OrderedJson InvoiceDraft::toJson() const
{
    return writeObject(*this);
}

QString InvoiceDraft::toString() const
{
    return describeObject(*this, "InvoiceDraft");
}

} // namespace ravlo

#define RAVLO_DEFINE_DRAFT_HASH(Type)                                                                             \
    std::size_t std::hash<ravlo::Type>::operator()(const ravlo::Type &value) const noexcept                      \
    {                                                                                                             \
        return ravlo::hashObject(value, #Type);                                                                   \
    }

RAVLO_DEFINE_DRAFT_HASH(AddressDraft)
RAVLO_DEFINE_DRAFT_HASH(PartyDraft)
RAVLO_DEFINE_DRAFT_HASH(TaxDraft)
RAVLO_DEFINE_DRAFT_HASH(LineDraft)
RAVLO_DEFINE_DRAFT_HASH(DeliveryDraft)
RAVLO_DEFINE_DRAFT_HASH(PaymentDraft)
RAVLO_DEFINE_DRAFT_HASH(InvoiceDraft)
