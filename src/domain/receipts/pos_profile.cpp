#include "domain/receipts/pos_profile.h"

#include "core/json/strict_json.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

bool isBlank(const QString &s)
{
    return s.trimmed().isEmpty();
}

// A receipt enumeration stored by value name. Any other text fails with the names it could
// have been.
template<NamedEnum E>
std::optional<E> optionalName(const OrderedJson &object, const char *key)
{
    const std::optional<QString> text = strict::optionalString(object, key);
    if (!text)
        return std::nullopt;
    if (const std::optional<E> value = enumByName<E>(*text))
        return value;
    QStringList names;
    for (const E value : enumValues<E>())
        names.append(valueName(value));
    throw JsonFormatError(QString::fromUtf8(key),
                          u'`' + *text + u"` is not one of the supported values: "_s + names.join(u", "_s));
}

void combine(std::size_t &seed, std::size_t h)
{
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

// ---- PosCredentials

bool PosCredentials::isComplete() const
{
    return !isBlank(clientId) && !isBlank(clientSecret) && !isBlank(presharedKey);
}

QString PosCredentials::toString() const
{
    return u"PosCredentials(clientId: "_s + clientId + u", clientSecret: ***, presharedKey: ***)"_s;
}

// ---- PosProfile

PosProfile PosProfile::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, u"PosProfile"_s);
    PosProfile p;
    p.serial = strict::requireString(json, "serial");
    p.label = strict::stringOr(json, "label", {});
    p.osVersion = strict::stringOr(json, "osVersion", {});
    p.modelFramework = strict::stringOr(json, "modelFramework", {});
    p.rin = strict::stringOr(json, "rin", {});
    p.companyTradeName = strict::stringOr(json, "companyTradeName", {});
    p.branchCode = strict::stringOr(json, "branchCode", p.branchCode);
    if (const OrderedJson *address = strict::optionalObject(json, "branchAddress"))
        p.branchAddress = strict::within(u"branchAddress"_s, [address] { return AddressDraft::fromJson(*address); });
    p.activityCode = strict::stringOr(json, "activityCode", {});
    p.industry = optionalName<ReceiptIndustry>(json, "industry").value_or(p.industry);
    p.syndicateLicenseNumber = strict::stringOr(json, "syndicateLicenseNumber", {});
    p.receiptNumberPrefix = strict::stringOr(json, "receiptNumberPrefix", {});
    p.defaultPaymentMethod = optionalName<PaymentMethod>(json, "defaultPaymentMethod").value_or(p.defaultPaymentMethod);
    p.defaultDeliveryMode = optionalName<DeliveryMode>(json, "defaultDeliveryMode");
    p.thisDevice = strict::boolOr(json, "thisDevice", false);
    return p;
}

OrderedJson PosProfile::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o["serial"] = toJsonText(serial);
    o["label"] = toJsonText(label);
    o["osVersion"] = toJsonText(osVersion);
    o["modelFramework"] = toJsonText(modelFramework);
    o["rin"] = toJsonText(rin);
    o["companyTradeName"] = toJsonText(companyTradeName);
    o["branchCode"] = toJsonText(branchCode);
    o["branchAddress"] = branchAddress.toJson();
    o["activityCode"] = toJsonText(activityCode);
    o["industry"] = toJsonText(valueName(industry));
    o["syndicateLicenseNumber"] = toJsonText(syndicateLicenseNumber);
    o["receiptNumberPrefix"] = toJsonText(receiptNumberPrefix);
    o["defaultPaymentMethod"] = toJsonText(valueName(defaultPaymentMethod));
    if (defaultDeliveryMode)
        o["defaultDeliveryMode"] = toJsonText(valueName(*defaultDeliveryMode));
    o["thisDevice"] = thisDevice;
    return o;
}

QString PosProfile::toString() const
{
    return u"PosProfile(serial: "_s + serial + u", label: " + label + u", osVersion: " + osVersion
           + u", modelFramework: " + modelFramework + u", rin: " + rin + u", companyTradeName: " + companyTradeName
           + u", branchCode: " + branchCode + u", branchAddress: " + branchAddress.toString()
           + u", activityCode: " + activityCode + u", industry: " + ravlo::toString(industry)
           + u", syndicateLicenseNumber: " + syndicateLicenseNumber + u", receiptNumberPrefix: "
           + receiptNumberPrefix + u", defaultPaymentMethod: " + ravlo::toString(defaultPaymentMethod)
           + u", defaultDeliveryMode: " + (defaultDeliveryMode ? ravlo::toString(*defaultDeliveryMode) : u"null"_s)
           + u", thisDevice: " + (thisDevice ? u"true"_s : u"false"_s) + u')';
}

// ---- PosChainState

QString PosChainState::toString() const
{
    return u"PosChainState(lastUuid: "_s + lastUuid + u", nextSequence: " + QString::number(nextSequence) + u')';
}

} // namespace ravlo

std::size_t std::hash<ravlo::PosCredentials>::operator()(const ravlo::PosCredentials &value) const noexcept
{
    std::size_t seed = qHash(u"PosCredentials"_s);
    for (const QString *part : {&value.clientId, &value.clientSecret, &value.presharedKey})
        ravlo::combine(seed, qHash(*part));
    return seed;
}

std::size_t std::hash<ravlo::PosProfile>::operator()(const ravlo::PosProfile &p) const noexcept
{
    std::size_t seed = qHash(u"PosProfile"_s);
    for (const QString *part : {&p.serial, &p.label, &p.osVersion, &p.modelFramework, &p.rin, &p.companyTradeName,
                                &p.branchCode})
        ravlo::combine(seed, qHash(*part));
    ravlo::combine(seed, std::hash<ravlo::AddressDraft>()(p.branchAddress));
    ravlo::combine(seed, qHash(p.activityCode));
    ravlo::combine(seed, static_cast<std::size_t>(p.industry));
    ravlo::combine(seed, qHash(p.syndicateLicenseNumber));
    ravlo::combine(seed, qHash(p.receiptNumberPrefix));
    ravlo::combine(seed, static_cast<std::size_t>(p.defaultPaymentMethod));
    ravlo::combine(seed, p.defaultDeliveryMode ? static_cast<std::size_t>(*p.defaultDeliveryMode) + 1 : 0);
    ravlo::combine(seed, p.thisDevice ? 1 : 2);
    return seed;
}

std::size_t std::hash<ravlo::PosChainState>::operator()(const ravlo::PosChainState &value) const noexcept
{
    std::size_t seed = qHash(value.lastUuid);
    ravlo::combine(seed, std::hash<std::int64_t>()(value.nextSequence));
    return seed;
}
