/*
 * Turns the choice of an authority environment, its credentials and a cached token into addresses,
 * storage keys and JSON, and reads the JSON back. User-entered addresses take one path, from
 * testing(), custom() or fromJson() into withOwnUrls(), which validates both before it normalises
 * them; the built-in environments come from fixed constants and skip that check. storageKey()
 * feeds tokenKey(), so a change to its text also changes where tokens are looked up. Token times
 * are read by a small strict cursor that refuses a text as soon as one piece does not match.
 * Malformed stored data surfaces as ArgumentError, except an unusable environment kind, which
 * falls back to pre-production.
 */
#include "core/config/eta_environment.h"

#include "core/errors/argument_error.h"
#include "core/utils/date_time.h"

#include <QHash>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Json = nlohmann::ordered_json;

// Fixed settings of the build: the authority's services.
constexpr auto kProductionIdentity = u"https://id.eta.gov.eg";
constexpr auto kProductionApi = u"https://api.invoicing.eta.gov.eg";
constexpr auto kProductionPortal = u"https://invoicing.eta.gov.eg";
constexpr auto kPreprodIdentity = u"https://id.preprod.eta.gov.eg";
constexpr auto kPreprodApi = u"https://api.preprod.invoicing.eta.gov.eg";
constexpr auto kPreprodPortal = u"https://preprod.invoicing.eta.gov.eg";

// Indexed by the numeric value of EtaEnvironmentKind, so the order must match the enum. These
// names are also written to JSON and storage keys, so renaming one makes data stored under the old
// name unreadable.
constexpr std::array<const char16_t *, 4> kKindNames = {u"testing", u"preprod", u"production", u"custom"};

QUrl fixedUrl(const char16_t *text)
{
    return QUrl(QString::fromUtf16(text), QUrl::StrictMode);
}

// 127.0.0.0/8 written as four decimal parts.
bool isIpv4Loopback(QStringView host)
{
    // split() keeps empty parts, so "127..0.1" still yields four parts and is refused below for
    // the empty one, while the short form "127.1" fails the count.
    const auto parts = host.split(u'.');
    if (parts.size() != 4 || parts.front() != u"127")
        return false;
    for (const auto part : parts) {
        // At most three digits per part keeps the value at 999 or below, so the int cannot
        // overflow before the check against 255.
        if (part.isEmpty() || part.size() > 3)
            return false;
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255)
            return false;
    }
    return true;
}

bool isLoopbackHost(const QString &host)
{
    // QUrl::host() gives an IPv6 address without its brackets, which is why the bare form is
    // compared. The match is on the text alone; no name is resolved.
    return host == u"localhost" || host == u"::1" || isIpv4Loopback(host);
}

// --- A strict reader of the ISO 8601 forms that AccessToken::toJson writes, with offsets:
// YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM).

class IsoReader
{
public:
    explicit IsoReader(QStringView text) : m_text(text) {}

    // Reads exactly `count` ASCII digits. On failure neither the position nor `out` changes, so
    // the caller can try something else at the same place.
    bool digits(int count, int &out)
    {
        if (m_pos + count > m_text.size())
            return false;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = m_text[m_pos + i];
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        m_pos += count;
        out = value;
        return true;
    }
    // Consumes the character only when it matches, which lets callers use it both for required
    // separators and to probe for optional parts.
    bool literal(char16_t c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool atEnd() const { return m_pos == m_text.size(); }
    std::optional<QChar> peek() const
    {
        return m_pos < m_text.size() ? std::optional<QChar>(m_text[m_pos]) : std::nullopt;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// Gives nothing for any deviation in form or range; the caller turns that into its own error.
std::optional<DateTime> parseIsoDateTime(QStringView text)
{
    IsoReader r(text);
    int year, month, day, hour, minute, second;
    // The chain stops at the first mismatch, so the six fields are all set once this check has
    // passed.
    if (!r.digits(4, year) || !r.literal(u'-') || !r.digits(2, month) || !r.literal(u'-') || !r.digits(2, day)
        || !r.literal(u'T') || !r.digits(2, hour) || !r.literal(u':') || !r.digits(2, minute)
        || !r.literal(u':') || !r.digits(2, second))
        return std::nullopt;
    // The month is checked first because daysInMonth() is only asked about a month from 1 to 12. A
    // leap second (60) is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;

    std::int64_t micros = 0;
    if (r.literal(u'.')) {
        // One to nine digits; what lies below a microsecond is dropped.
        int count = 0;
        int digit = 0;
        // isDigit() also accepts digits of other scripts; digits() refuses those, which ends the
        // loop and leaves the character to fail the offset check.
        while (r.peek() && r.peek()->isDigit() && r.digits(1, digit)) {
            if (++count > 9)
                return std::nullopt;
            if (count <= 6)
                micros = micros * 10 + digit;
        }
        if (count == 0)
            return std::nullopt;
        // Scales a short fraction up to microseconds: ".5" gives 5 after one digit and is
        // multiplied by ten five times to 500000. For ".1234567" the seventh digit was already
        // skipped, leaving 123456.
        for (int i = count; i < 6; ++i)
            micros *= 10;
    }

    int offsetMinutes = 0;
    // An offset is mandatory: a time with neither Z nor a signed offset is refused, since its
    // instant would be ambiguous.
    if (!r.literal(u'Z')) {
        int sign = 0;
        if (r.literal(u'+'))
            sign = 1;
        else if (r.literal(u'-'))
            sign = -1;
        else
            return std::nullopt;
        int offHours, offMinutes;
        if (!r.digits(2, offHours) || !r.literal(u':') || !r.digits(2, offMinutes) || offHours > 23
            || offMinutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together, so "-05:30" gives -330.
        offsetMinutes = sign * (offHours * 60 + offMinutes);
    }
    // Trailing characters make the whole text invalid.
    if (!r.atEnd())
        return std::nullopt;

    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The written time is local to its offset, so the offset is subtracted to reach UTC:
    // 12:00:00+02:00 has an offset of 120 minutes, 7200 seconds come off, and the result is
    // 10:00:00 UTC.
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    return DateTime::fromMicrosSinceEpoch(seconds * 1'000'000 + micros, true);
}

// The returned pointer refers into `json`, so it must not be used after that object is gone or
// changed. Null means that the key is absent or that `json` is no object.
const Json *member(const Json &json, const char *key)
{
    if (!json.is_object())
        return nullptr;
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

// The key doubles as the argument name in the error, so the message tells which field of the
// stored object was wrong.
QString requiredText(const Json &json, const char *key)
{
    const Json *value = member(json, key);
    if (!value)
        throw ArgumentError(QString::fromLatin1(key), u"is missing"_s);
    if (!value->is_string())
        throw ArgumentError(QString::fromLatin1(key), u"is not a text"_s, QString::fromStdString(value->dump()));
    return QString::fromStdString(value->get_ref<const std::string &>());
}

} // namespace

QString valueName(EtaEnvironmentKind kind)
{
    // A value outside the enum, for instance from a cast, yields an empty text instead of reading
    // past the table.
    const auto i = static_cast<std::size_t>(kind);
    return i < kKindNames.size() ? QString::fromUtf16(kKindNames[i]) : QString();
}

std::optional<EtaEnvironmentKind> etaEnvironmentKindByName(QStringView name)
{
    // The comparison is exact and case-sensitive; "Production" is not found.
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        if (name == QStringView(kKindNames[i]))
            return static_cast<EtaEnvironmentKind>(i);
    }
    return std::nullopt;
}

QString toString(EtaEnvironmentKind kind)
{
    return u"EtaEnvironmentKind."_s + valueName(kind);
}

const EtaEnvironment &EtaEnvironment::production()
{
    // A local static is built on the first call, even with several threads calling, and the
    // returned reference stays valid until the program ends.
    static const EtaEnvironment value(EtaEnvironmentKind::production, fixedUrl(kProductionIdentity),
                                      fixedUrl(kProductionApi));
    return value;
}

const EtaEnvironment &EtaEnvironment::preprod()
{
    static const EtaEnvironment value(EtaEnvironmentKind::preprod, fixedUrl(kPreprodIdentity),
                                      fixedUrl(kPreprodApi));
    return value;
}

EtaEnvironment EtaEnvironment::testing(const QUrl &identityBaseUrl, const QUrl &apiBaseUrl)
{
    return withOwnUrls(EtaEnvironmentKind::testing, identityBaseUrl, apiBaseUrl);
}

EtaEnvironment EtaEnvironment::custom(const QUrl &identityBaseUrl, const QUrl &apiBaseUrl)
{
    return withOwnUrls(EtaEnvironmentKind::custom, identityBaseUrl, apiBaseUrl);
}

// The only way in this code to build an environment from given addresses; both must pass before
// anything is constructed, so no half-checked environment exists.
EtaEnvironment EtaEnvironment::withOwnUrls(EtaEnvironmentKind kind, const QUrl &identityBaseUrl,
                                           const QUrl &apiBaseUrl)
{
    for (const QUrl *url : {&identityBaseUrl, &apiBaseUrl}) {
        const QString text = url->toString();
        if (auto message = validateBaseUrl(text))
            throw ArgumentError(u"url"_s, *message, text);
    }
    return EtaEnvironment(kind, normalize(identityBaseUrl), normalize(apiBaseUrl));
}

std::optional<QString> EtaEnvironment::validateBaseUrl(const QString &text)
{
    // Surrounding blanks are ignored for the check only; the caller's text is not altered.
    const QUrl url(text.trimmed());
    // An address typed without a scheme is caught here: "localhost:8080" parses as scheme
    // "localhost" with an empty host.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return u"Enter a full URL, e.g. "_s + QString::fromUtf16(kProductionApi);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return std::nullopt;
    if (scheme == u"http" && isLoopbackHost(url.host()))
        return std::nullopt;
    return u"Use HTTPS (plain HTTP is only allowed for localhost)"_s;
}

QUrl EtaEnvironment::normalize(const QUrl &url)
{
    // Works on the encoded path and sets it back in tolerant mode, so percent escapes survive;
    // decoded mode would encode their "%" again. "/v1/" becomes "/v1", "/" becomes empty, and
    // "/v1//" keeps one slash.
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        return url;
    QUrl result = url;
    result.setPath(path.chopped(1), QUrl::TolerantMode);
    return result;
}

QString EtaEnvironment::storageKey() const
{
    if (m_kind != EtaEnvironmentKind::custom)
        return valueName(m_kind);
    // Filling in the scheme's default port gives an address with an explicit 443 and the same
    // https address without a port one common key.
    const int defaultPort = m_apiBaseUrl.scheme().toLower() == u"http" ? 80 : 443;
    return u"custom:"_s + m_apiBaseUrl.host() + u':' + QString::number(m_apiBaseUrl.port(defaultPort));
}

QUrl EtaEnvironment::portalBaseUrl() const
{
    switch (m_kind) {
    case EtaEnvironmentKind::production:
        return fixedUrl(kProductionPortal);
    case EtaEnvironmentKind::preprod:
        return fixedUrl(kPreprodPortal);
    case EtaEnvironmentKind::testing:
    case EtaEnvironmentKind::custom:
        break;
    }
    // Kinds with their own addresses have no known portal. The switch has no default, so compilers
    // can warn when a new kind is not handled.
    return m_apiBaseUrl;
}

nlohmann::ordered_json EtaEnvironment::toJson() const
{
    Json json = Json::object();
    json["kind"] = valueName(m_kind).toStdString();
    // Built-in environments store only their kind, so a later change of the fixed addresses also
    // reaches configurations saved earlier.
    if (hasOwnUrls()) {
        json["identityBaseUrl"] = m_identityBaseUrl.toString(QUrl::FullyEncoded).toStdString();
        json["apiBaseUrl"] = m_apiBaseUrl.toString(QUrl::FullyEncoded).toStdString();
    }
    return json;
}

EtaEnvironment EtaEnvironment::fromJson(const nlohmann::ordered_json &json)
{
    std::optional<EtaEnvironmentKind> kind;
    // A missing kind, one that is not a text and an unknown name all leave `kind` empty.
    if (const Json *value = member(json, "kind"); value && value->is_string())
        kind = etaEnvironmentKindByName(QString::fromStdString(value->get_ref<const std::string &>()));

    switch (kind.value_or(EtaEnvironmentKind::preprod)) {
    case EtaEnvironmentKind::testing:
    case EtaEnvironmentKind::custom: {
        const QString identity = requiredText(json, "identityBaseUrl");
        const QString api = requiredText(json, "apiBaseUrl");
        // `kind` holds a value here, because the fallback for an empty one is preprod, which takes
        // another case.
        return withOwnUrls(*kind, QUrl(identity), QUrl(api));
    }
    case EtaEnvironmentKind::production:
        return production();
    case EtaEnvironmentKind::preprod:
        break;
    }
    return preprod();
}

QString EtaEnvironment::toString() const
{
    return u"EtaEnvironment("_s + valueName(m_kind) + u", " + m_apiBaseUrl.toString() + u')';
}

bool EtaCredentials::isComplete() const
{
    // Trimming serves the test only; the stored texts keep their blanks.
    return !clientId.trimmed().isEmpty() && !clientSecret.trimmed().isEmpty();
}

QString EtaCredentials::toString() const
{
    return u"EtaCredentials(clientId: "_s + clientId + u", clientSecret: ***)";
}

QString ConnectionConfig::tokenKey() const
{
    // "-" fills the place of an absent taxpayer, so the key keeps the same number of parts.
    return u"token:"_s + environment.storageKey() + u':' + credentials.clientId + u':'
           + (onBehalfOf ? *onBehalfOf : u"-"_s);
}

nlohmann::ordered_json AccessToken::toJson() const
{
    Json json = Json::object();
    json["value"] = value.toStdString();
    // Converted to UTC first, so that the stored text does not depend on the zone the time was
    // held in.
    json["expiresAt"] = expiresAt.toUtc().toIso8601().toStdString();
    if (scope)
        json["scope"] = scope->toStdString();
    return json;
}

AccessToken AccessToken::fromJson(const nlohmann::ordered_json &json)
{
    AccessToken token;
    token.value = requiredText(json, "value");
    const QString expiresAt = requiredText(json, "expiresAt");
    const auto time = parseIsoDateTime(expiresAt);
    if (!time)
        throw ArgumentError(u"expiresAt"_s, u"is not an ISO 8601 date-time"_s, expiresAt);
    token.expiresAt = *time;
    // A null scope counts as absent, while any other non-text value is an error.
    if (const Json *scope = member(json, "scope"); scope && !scope->is_null()) {
        if (!scope->is_string())
            throw ArgumentError(u"scope"_s, u"is not a text"_s, QString::fromStdString(scope->dump()));
        token.scope = QString::fromStdString(scope->get_ref<const std::string &>());
    }
    return token;
}

bool AccessToken::isValidAt(const DateTime &time, std::chrono::microseconds skew) const
{
    // With an expiry of 10:00:00 and a skew of 30 seconds, the token already counts as expired at
    // 09:59:30.
    return expiresAt.isAfter(time.add(skew));
}

QString AccessToken::toString() const
{
    return u"AccessToken(expiresAt: "_s + expiresAt.toIso8601() + u')';
}

} // namespace ravlo

// Combines the same three fields that operator== compares, so equal environments hash equally. The
// factor 31 makes the result depend on the order of the two addresses.
std::size_t std::hash<ravlo::EtaEnvironment>::operator()(const ravlo::EtaEnvironment &e) const noexcept
{
    std::size_t h = static_cast<std::size_t>(e.kind());
    h = h * 31 + qHash(e.identityBaseUrl());
    h = h * 31 + qHash(e.apiBaseUrl());
    return h;
}
