#include "domain/receipts/receipt_draft.h"

#include "core/json/strict_json.h"
#include "domain/entities/currency.h"

#include <QHash>

#include <concepts>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Each type lists its fields once, in declaration order, as (JSON key, member) pairs; writing,
// reading, the text form and the hash all walk that one list, so they cannot disagree on names
// or order.
template<typename S, typename T>
concept Is = std::same_as<std::remove_const_t<S>, T>;

template<typename S, typename V>
    requires Is<S, ReceiptBuyerDraft>
void visit(S &b, V &&v)
{
    v("type", b.type);
    v("id", b.id);
    v("name", b.name);
    v("mobileNumber", b.mobileNumber);
    v("paymentNumber", b.paymentNumber);
}

template<typename S, typename V>
    requires Is<S, ReceiptDiscountDraft>
void visit(S &d, V &&v)
{
    v("description", d.description);
    v("rate", d.rate);
    v("amount", d.amount);
}

template<typename S, typename V>
    requires Is<S, ContractorDraft>
void visit(S &c, V &&v)
{
    v("name", c.name);
    v("amount", c.amount);
    v("rate", c.rate);
}

template<typename S, typename V>
    requires Is<S, BeneficiaryDraft>
void visit(S &b, V &&v)
{
    v("amount", b.amount);
    v("rate", b.rate);
}

template<typename S, typename V>
    requires Is<S, ReceiptLineDraft>
void visit(S &l, V &&v)
{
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
    v("taxes", l.taxes);
}

template<typename S, typename V>
    requires Is<S, ReceiptDraft>
void visit(S &d, V &&v)
{
    v("id", d.id);
    v("type", d.type);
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

// An enumeration stored by value name. The message is the one the stored receipt formats have
// always given for a name they do not know.
template<NamedEnum E>
std::optional<E> optionalName(const OrderedJson &object, const char *key)
{
    const std::optional<QString> text = strict::optionalString(object, key);
    if (!text)
        return std::nullopt;
    if (const std::optional<E> value = enumByName<E>(*text))
        return value;
    QString names;
    for (const E value : enumValues<E>()) {
        if (!names.isEmpty())
            names += u", ";
        names += valueName(value);
    }
    throw JsonFormatError(QString::fromUtf8(key),
                          u'`' + *text + u"` is not one of the supported values: "_s + names);
}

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
template<NamedEnum E>
void readField(const OrderedJson &o, const char *key, E &out)
{
    if (const std::optional<E> value = optionalName<E>(o, key))
        out = *value;
}
template<NamedEnum E>
void readField(const OrderedJson &o, const char *key, std::optional<E> &out)
{
    out = optionalName<E>(o, key);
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

// ---- text form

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
    return static_cast<std::size_t>(e) + 1;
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

} // namespace

// ---- ReceiptBuyerDraft

ReceiptBuyerDraft ReceiptBuyerDraft::fromJson(const OrderedJson &json)
{
    return readObject<ReceiptBuyerDraft>(json, "ReceiptBuyerDraft");
}

OrderedJson ReceiptBuyerDraft::toJson() const
{
    return writeObject(*this);
}

QString ReceiptBuyerDraft::toString() const
{
    return describeObject(*this, "ReceiptBuyerDraft");
}

// ---- ReceiptDiscountDraft

bool ReceiptDiscountDraft::byRate() const
{
    return rate && rate->signum() > 0;
}

ReceiptDiscountDraft ReceiptDiscountDraft::fromJson(const OrderedJson &json)
{
    return readObject<ReceiptDiscountDraft>(json, "ReceiptDiscountDraft");
}

OrderedJson ReceiptDiscountDraft::toJson() const
{
    return writeObject(*this);
}

QString ReceiptDiscountDraft::toString() const
{
    return describeObject(*this, "ReceiptDiscountDraft");
}

// ---- ContractorDraft

ContractorDraft ContractorDraft::fromJson(const OrderedJson &json)
{
    return readObject<ContractorDraft>(json, "ContractorDraft");
}

OrderedJson ContractorDraft::toJson() const
{
    return writeObject(*this);
}

QString ContractorDraft::toString() const
{
    return describeObject(*this, "ContractorDraft");
}

// ---- BeneficiaryDraft

BeneficiaryDraft BeneficiaryDraft::fromJson(const OrderedJson &json)
{
    return readObject<BeneficiaryDraft>(json, "BeneficiaryDraft");
}

OrderedJson BeneficiaryDraft::toJson() const
{
    return writeObject(*this);
}

QString BeneficiaryDraft::toString() const
{
    return describeObject(*this, "BeneficiaryDraft");
}

// ---- ReceiptLineDraft

ReceiptLineDraft ReceiptLineDraft::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, u"ReceiptLineDraft"_s);
    strict::requireString(json, "id");
    return readObject<ReceiptLineDraft>(json, "ReceiptLineDraft");
}

OrderedJson ReceiptLineDraft::toJson() const
{
    return writeObject(*this);
}

QString ReceiptLineDraft::toString() const
{
    return describeObject(*this, "ReceiptLineDraft");
}

// ---- ReceiptDraft

QString ReceiptDraft::currencyCode() const
{
    return normalizeCurrency(currency);
}

ReceiptDraft ReceiptDraft::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, u"ReceiptDraft"_s);
    strict::requireString(json, "id");
    return readObject<ReceiptDraft>(json, "ReceiptDraft");
}

OrderedJson ReceiptDraft::toJson() const
{
    return writeObject(*this);
}

QString ReceiptDraft::toString() const
{
    return describeObject(*this, "ReceiptDraft");
}

} // namespace ravlo

#define RAVLO_DEFINE_RECEIPT_DRAFT_HASH(Type)                                                                     \
    std::size_t std::hash<ravlo::Type>::operator()(const ravlo::Type &value) const noexcept                        \
    {                                                                                                             \
        return ravlo::hashObject(value, #Type);                                               \
    }

RAVLO_DEFINE_RECEIPT_DRAFT_HASH(ReceiptBuyerDraft)
RAVLO_DEFINE_RECEIPT_DRAFT_HASH(ReceiptDiscountDraft)
RAVLO_DEFINE_RECEIPT_DRAFT_HASH(ContractorDraft)
RAVLO_DEFINE_RECEIPT_DRAFT_HASH(BeneficiaryDraft)
RAVLO_DEFINE_RECEIPT_DRAFT_HASH(ReceiptLineDraft)
RAVLO_DEFINE_RECEIPT_DRAFT_HASH(ReceiptDraft)
