/*
 * Gives the point-of-sale types their JSON, text and hash forms from one list of fields per type.
 * Each FieldList specialisation hands pairs of key and member to a visitor, and the field_list
 * helpers and hash macros work from that. PosCredentials builds its own text instead.
 */
#include "domain/receipts/pos_profile.h"

#include "domain/entities/blank_text.h"
#include "domain/entities/field_list.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// For the hash only: credentials are never written out as JSON or text here.
template<>
struct field_list::FieldList<PosCredentials>
{
    template<typename S, typename V>
    static void visit(S &c, V &&v)
    {
        v("clientId", c.clientId);
        v("clientSecret", c.clientSecret);
        v("presharedKey", c.presharedKey);
    }
};

template<>
struct field_list::FieldList<PosProfile>
{
    // The wording the stored receipt formats give for an unknown enumeration name.
    static constexpr strict::UnknownName unknownName = strict::UnknownName::notSupported;

    // S deduces to a const or a plain type, so one list serves both writing a const profile and
    // filling in a new one. A member added to PosProfile but not listed here would still count in
    // ==, yet be lost on a round trip through JSON.
    template<typename S, typename V>
    static void visit(S &p, V &&v)
    {
        v("serial", p.serial);
        v("label", p.label);
        v("osVersion", p.osVersion);
        v("modelFramework", p.modelFramework);
        v("rin", p.rin);
        v("companyTradeName", p.companyTradeName);
        v("branchCode", p.branchCode);
        v("branchAddress", p.branchAddress);
        v("activityCode", p.activityCode);
        v("industry", p.industry);
        v("syndicateLicenseNumber", p.syndicateLicenseNumber);
        v("receiptNumberPrefix", p.receiptNumberPrefix);
        v("defaultPaymentMethod", p.defaultPaymentMethod);
        v("defaultDeliveryMode", p.defaultDeliveryMode);
        v("thisDevice", p.thisDevice);
    }
};

template<>
struct field_list::FieldList<PosChainState>
{
    template<typename S, typename V>
    static void visit(S &c, V &&v)
    {
        v("lastUuid", c.lastUuid);
        v("nextSequence", c.nextSequence);
    }
};

// ---- PosCredentials

bool PosCredentials::isComplete() const
{
    return !isBlankText(clientId) && !isBlankText(clientSecret) && !isBlankText(presharedKey);
}

QString PosCredentials::toString() const
{
    // The last two parts are fixed asterisks, so not even the length of the secret or the key
    // shows.
    return u"PosCredentials("_s + clientId + u", ***, ***)"_s;
}

// ---- PosProfile

PosProfile PosProfile::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, u"PosProfile"_s);
    // Checked separately because readObject() lets a missing or null member take its default;
    // without this a profile lacking a serial would load with an empty one.
    strict::requireString(json, "serial");
    return field_list::readObject<PosProfile>(json, "PosProfile");
}

OrderedJson PosProfile::toJson() const
{
    return field_list::writeObject(*this);
}

QString PosProfile::toString() const
{
    return field_list::describeObject(*this, "PosProfile");
}

// ---- PosChainState

QString PosChainState::toString() const
{
    return field_list::describeObject(*this, "PosChainState");
}

} // namespace ravlo

// Placed after the namespace closes, because members of a std::hash specialisation cannot be
// defined inside ravlo.
RAVLO_DEFINE_FIELD_LIST_HASH(PosCredentials)
RAVLO_DEFINE_FIELD_LIST_HASH(PosProfile)
RAVLO_DEFINE_FIELD_LIST_HASH(PosChainState)
