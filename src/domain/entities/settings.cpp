/*
 * Gives the settings types their JSON form, text form, hash and fallback values. Each type has one
 * field list that pairs every key with its member, and the reading, writing and describing methods
 * hand their work to the field_list helpers that walk it. Two types add rules of their own when
 * read: a branch must carry its id, and the signing options accept an unknown certificate style.
 * The lists stand before the methods because a template specialisation must be declared before the
 * first use that would instantiate it.
 */
#include "domain/entities/settings.h"

#include "domain/entities/field_list.h"

#include <type_traits>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// The strings are stored keys and their order is the stored order, so renaming or moving an entry
// changes the format, while renaming a member does not. S is deduced as const or non-const, which
// lets the same list serve both writing and reading.
template<>
struct field_list::FieldList<AppSettings>
{
    template<typename S, typename V>
    static void visit(S &s, V &&v)
    {
        v("language", s.language);
        v("themeMode", s.themeMode);
        v("defaultDocumentVersion", s.defaultDocumentVersion);
        v("receiverIdThreshold", s.receiverIdThreshold);
        v("defaultTaxType", s.defaultTaxType);
        v("defaultTaxSubtype", s.defaultTaxSubtype);
        v("defaultTaxRate", s.defaultTaxRate);
        v("defaultUnitType", s.defaultUnitType);
        v("internalIdPrefix", s.internalIdPrefix);
        v("defaultParentCode", s.defaultParentCode);
        v("notificationPollMinutes", s.notificationPollMinutes);
    }
};

template<>
struct field_list::FieldList<IssuerBranch>
{
    template<typename S, typename V>
    static void visit(S &b, V &&v)
    {
        v("branchId", b.branchId);
        v("label", b.label);
        v("address", b.address);
    }
};

template<>
struct field_list::FieldList<IssuerProfile>
{
    template<typename S, typename V>
    static void visit(S &p, V &&v)
    {
        v("rin", p.rin);
        v("name", p.name);
        v("branches", p.branches);
        v("activityCodes", p.activityCodes);
        v("defaultBranchId", p.defaultBranchId);
        v("defaultActivityCode", p.defaultActivityCode);
    }
};

template<>
struct field_list::FieldList<SigningSettings>
{
    template<typename S, typename V>
    static void visit(S &s, V &&v)
    {
        v("libraryPath", s.libraryPath);
        v("slotId", s.slotId);
        v("tokenLabel", s.tokenLabel);
        v("tokenSerial", s.tokenSerial);
        v("certificateSerial", s.certificateSerial);
        v("rememberPin", s.rememberPin);
        v("includeCaChain", s.includeCaChain);
        v("certificateAttribute", s.certificateAttribute);
    }
};

// ---- AppSettings

const AppSettings &AppSettings::defaults()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const AppSettings value;
    return value;
}

// The fallback applies only when no rate is stored: a stored 0 stays 0. The field itself is left
// absent, so toJson does not turn the fallback into a stored choice.
Decimal AppSettings::effectiveTaxRate() const
{
    return defaultTaxRate.value_or(Decimal(14));
}

Decimal AppSettings::effectiveReceiverIdThreshold() const
{
    return receiverIdThreshold.value_or(Decimal(25000));
}

AppSettings AppSettings::fromJson(const OrderedJson &json)
{
    return field_list::readObject<AppSettings>(json, "AppSettings");
}

OrderedJson AppSettings::toJson() const
{
    return field_list::writeObject(*this);
}

QString AppSettings::toString() const
{
    return field_list::describeObject(*this, "AppSettings");
}

// ---- IssuerBranch

IssuerBranch IssuerBranch::fromJson(const OrderedJson &json)
{
    IssuerBranch branch = field_list::readObject<IssuerBranch>(json, "IssuerBranch");
    // Read again through requireString because defaultBranch finds a branch by this id, so the key
    // may not be left to its default.
    branch.branchId = strict::requireString(json, "branchId");
    return branch;
}

OrderedJson IssuerBranch::toJson() const
{
    return field_list::writeObject(*this);
}

QString IssuerBranch::toString() const
{
    return field_list::describeObject(*this, "IssuerBranch");
}

// ---- IssuerProfile

bool IssuerProfile::isComplete() const
{
    // Branches are only counted here; their own fields are not looked at.
    return !rin.trimmed().isEmpty() && !name.trimmed().isEmpty() && !branches.isEmpty();
}

std::optional<IssuerBranch> IssuerProfile::defaultBranch() const
{
    if (branches.isEmpty())
        return std::nullopt;
    // An id that matches no branch is tolerated: with branches "0" and "1" and a default of "7",
    // the loop finds nothing and branch "0" is returned. The comparison is exact, without
    // trimming.
    if (defaultBranchId) {
        for (const IssuerBranch &branch : branches) {
            if (branch.branchId == *defaultBranchId)
                return branch;
        }
    }
    return branches.first();
}

IssuerProfile IssuerProfile::fromJson(const OrderedJson &json)
{
    return field_list::readObject<IssuerProfile>(json, "IssuerProfile");
}

OrderedJson IssuerProfile::toJson() const
{
    return field_list::writeObject(*this);
}

QString IssuerProfile::toString() const
{
    return field_list::describeObject(*this, "IssuerProfile");
}

// ---- SigningSettings

const SigningSettings &SigningSettings::defaults()
{
    static const SigningSettings value;
    return value;
}

bool SigningSettings::hasExplicitLibrary() const
{
    return !libraryPath.trimmed().isEmpty();
}

SigningSettings SigningSettings::fromJson(const OrderedJson &json)
{
    // Checked here because this method walks the fields itself instead of calling readObject.
    strict::requireObject(json, u"SigningSettings"_s);
    SigningSettings settings;
    field_list::forEachField(settings, [&json]<typename F>(const char *key, F &field) {
        // The type of each field picks the branch at compile time, so only the certificate style
        // gets the lenient reading and the other fields keep the common one.
        if constexpr (std::is_same_v<F, SigningCertificateStyle>) {
            const std::optional<QString> name = strict::optionalString(json, key);
            // An absent name and an unknown one both end up as nullopt here and so share the
            // etaSdk fallback.
            field = (name ? enumByName<SigningCertificateStyle>(*name) : std::nullopt)
                        .value_or(SigningCertificateStyle::etaSdk);
        } else {
            field_list::readField(json, key, field);
        }
    });
    return settings;
}

OrderedJson SigningSettings::toJson() const
{
    return field_list::writeObject(*this);
}

QString SigningSettings::toString() const
{
    return field_list::describeObject(*this, "SigningSettings");
}

} // namespace ravlo

RAVLO_DEFINE_FIELD_LIST_HASH(AppSettings)
RAVLO_DEFINE_FIELD_LIST_HASH(IssuerBranch)
RAVLO_DEFINE_FIELD_LIST_HASH(IssuerProfile)
RAVLO_DEFINE_FIELD_LIST_HASH(SigningSettings)
