#include "domain/entities/settings.h"

#include "core/json/strict_json.h"

#include <QHash>

#include <concepts>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Each type lists its fields once, in declaration order, as (JSON key, member) pairs; writing,
// reading, the log text and the hash all walk that one list.
template<typename S, typename T>
concept Is = std::same_as<std::remove_const_t<S>, T>;

template<typename S, typename V>
    requires Is<S, AppSettings>
void visit(S &s, V &&v)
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

template<typename S, typename V>
    requires Is<S, IssuerBranch>
void visit(S &b, V &&v)
{
    v("branchId", b.branchId);
    v("label", b.label);
    v("address", b.address);
}

template<typename S, typename V>
    requires Is<S, IssuerProfile>
void visit(S &p, V &&v)
{
    v("rin", p.rin);
    v("name", p.name);
    v("branches", p.branches);
    v("activityCodes", p.activityCodes);
    v("defaultBranchId", p.defaultBranchId);
    v("defaultActivityCode", p.defaultActivityCode);
}

template<typename S, typename V>
    requires Is<S, SigningSettings>
void visit(S &s, V &&v)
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

template<typename T>
concept JsonValue = requires(const T &t) {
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
OrderedJson jsonValue(bool b)
{
    return OrderedJson(b);
}
OrderedJson jsonValue(std::int64_t i)
{
    return OrderedJson(i);
}
template<NamedEnum E>
OrderedJson jsonValue(E e)
{
    return toJsonText(valueName(e));
}
template<JsonValue T>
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

// Optional fields are written only when present.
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

// ---- reading: a missing or null key keeps the default already in place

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
void readField(const OrderedJson &o, const char *key, bool &out)
{
    out = strict::boolOr(o, key, out);
}
void readField(const OrderedJson &o, const char *key, std::int64_t &out)
{
    out = strict::integerOr(o, key, out);
}
void readField(const OrderedJson &o, const char *key, std::optional<std::int64_t> &out)
{
    out = strict::optionalInteger(o, key);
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
template<JsonValue T>
void readField(const OrderedJson &o, const char *key, T &out)
{
    if (const OrderedJson *v = strict::optionalObject(o, key))
        out = strict::within(QString::fromUtf8(key), [v] { return T::fromJson(*v); });
}
template<JsonValue T>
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

template<typename T>
T readObject(const OrderedJson &json, const char *typeName)
{
    strict::requireObject(json, QString::fromLatin1(typeName));
    T value;
    visit(value, [&json](const char *key, auto &field) { readField(json, key, field); });
    return value;
}

// ---- log text

QString describe(const QString &s)
{
    return s;
}
QString describe(const Decimal &d)
{
    return d.toString();
}
QString describe(bool b)
{
    return b ? u"true"_s : u"false"_s;
}
QString describe(std::int64_t i)
{
    return QString::number(i);
}
template<NamedEnum E>
QString describe(E e)
{
    return ravlo::toString(e);
}
template<JsonValue T>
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

// ---- hash, consistent with the defaulted equality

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
std::size_t hashOf(bool b)
{
    return b ? 1 : 2;
}
std::size_t hashOf(std::int64_t i)
{
    return std::hash<std::int64_t>()(i);
}
template<NamedEnum E>
std::size_t hashOf(E e)
{
    return static_cast<std::size_t>(e);
}
template<JsonValue T>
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

// ---- AppSettings

const AppSettings &AppSettings::defaults()
{
    static const AppSettings value;
    return value;
}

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
    return readObject<AppSettings>(json, "AppSettings");
}

OrderedJson AppSettings::toJson() const
{
    return writeObject(*this);
}

QString AppSettings::toString() const
{
    return describeObject(*this, "AppSettings");
}

// ---- IssuerBranch

IssuerBranch IssuerBranch::fromJson(const OrderedJson &json)
{
    IssuerBranch branch = readObject<IssuerBranch>(json, "IssuerBranch");
    branch.branchId = strict::requireString(json, "branchId");
    return branch;
}

OrderedJson IssuerBranch::toJson() const
{
    return writeObject(*this);
}

QString IssuerBranch::toString() const
{
    return describeObject(*this, "IssuerBranch");
}

// ---- IssuerProfile

bool IssuerProfile::isComplete() const
{
    return !rin.trimmed().isEmpty() && !name.trimmed().isEmpty() && !branches.isEmpty();
}

std::optional<IssuerBranch> IssuerProfile::defaultBranch() const
{
    if (branches.isEmpty())
        return std::nullopt;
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
    return readObject<IssuerProfile>(json, "IssuerProfile");
}

OrderedJson IssuerProfile::toJson() const
{
    return writeObject(*this);
}

QString IssuerProfile::toString() const
{
    return describeObject(*this, "IssuerProfile");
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
    strict::requireObject(json, u"SigningSettings"_s);
    SigningSettings settings;
    visit(settings, [&json]<typename F>(const char *key, F &field) {
        if constexpr (std::is_same_v<F, SigningCertificateStyle>) {
            const std::optional<QString> name = strict::optionalString(json, key);
            field = (name ? enumByName<SigningCertificateStyle>(*name) : std::nullopt)
                        .value_or(SigningCertificateStyle::etaSdk);
        } else {
            readField(json, key, field);
        }
    });
    return settings;
}

OrderedJson SigningSettings::toJson() const
{
    return writeObject(*this);
}

QString SigningSettings::toString() const
{
    return describeObject(*this, "SigningSettings");
}

} // namespace ravlo

#define RAVLO_DEFINE_SETTINGS_HASH(Type)                                                                          \
    std::size_t std::hash<ravlo::Type>::operator()(const ravlo::Type &value) const noexcept                       \
    {                                                                                                             \
        return ravlo::hashObject(value, #Type);                                                                   \
    }

RAVLO_DEFINE_SETTINGS_HASH(AppSettings)
RAVLO_DEFINE_SETTINGS_HASH(IssuerBranch)
RAVLO_DEFINE_SETTINGS_HASH(IssuerProfile)
RAVLO_DEFINE_SETTINGS_HASH(SigningSettings)
