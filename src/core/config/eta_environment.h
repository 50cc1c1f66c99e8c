#pragma once

#include "core/utils/date_time.h"

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace ravlo {

// Stored by value name; never reorder.
enum class EtaEnvironmentKind { testing, preprod, production, custom };

// "testing", ... and back; nothing for an unknown name.
QString valueName(EtaEnvironmentKind kind);
std::optional<EtaEnvironmentKind> etaEnvironmentKindByName(QStringView name);
// "EtaEnvironmentKind.testing"
QString toString(EtaEnvironmentKind kind);

// One environment of the authority: its kind and the base addresses of the identity service and
// of the e-invoicing API. Its storage key partitions all local data.
class EtaEnvironment
{
public:
    // The built-in environments, created once and shared.
    static const EtaEnvironment &production();
    static const EtaEnvironment &preprod();

    // Environments with user-entered addresses: both are validated (identity first) and
    // normalised. Throws ArgumentError("url", message, address) for the first refused one.
    static EtaEnvironment testing(const QUrl &identityBaseUrl, const QUrl &apiBaseUrl);
    static EtaEnvironment custom(const QUrl &identityBaseUrl, const QUrl &apiBaseUrl);

    // Nothing when the address is acceptable, otherwise the message to show. Plain HTTP is
    // accepted only for loopback hosts ("localhost", 127.0.0.0/8, "::1"), so that client secrets
    // and bearer tokens never cross a network in clear text.
    static std::optional<QString> validateBaseUrl(const QString &text);
    // Removes exactly one trailing "/" from the path; nothing else changes.
    static QUrl normalize(const QUrl &url);

    EtaEnvironmentKind kind() const { return m_kind; }
    const QUrl &identityBaseUrl() const { return m_identityBaseUrl; }
    const QUrl &apiBaseUrl() const { return m_apiBaseUrl; }

    // "testing", "preprod", "production", or "custom:<api host>:<api port>".
    QString storageKey() const;
    bool hasOwnUrls() const { return m_kind == EtaEnvironmentKind::testing || m_kind == EtaEnvironmentKind::custom; }
    bool isCustom() const { return m_kind == EtaEnvironmentKind::custom; }
    // The authority's web portal; the API address for environments with their own addresses.
    QUrl portalBaseUrl() const;

    // {"kind"} and, for environments with their own addresses, "identityBaseUrl" and "apiBaseUrl".
    nlohmann::ordered_json toJson() const;
    // Pre-production for "preprod", an unknown or a missing kind. Throws ArgumentError when the
    // addresses of a testing or custom environment are missing, not texts or refused.
    static EtaEnvironment fromJson(const nlohmann::ordered_json &json);

    // EtaEnvironment(production, https://api...)
    QString toString() const;

    friend bool operator==(const EtaEnvironment &, const EtaEnvironment &) = default;

private:
    EtaEnvironment(EtaEnvironmentKind kind, QUrl identityBaseUrl, QUrl apiBaseUrl)
        : m_kind(kind), m_identityBaseUrl(std::move(identityBaseUrl)), m_apiBaseUrl(std::move(apiBaseUrl))
    {
    }
    static EtaEnvironment withOwnUrls(EtaEnvironmentKind kind, const QUrl &identityBaseUrl, const QUrl &apiBaseUrl);

    EtaEnvironmentKind m_kind;
    QUrl m_identityBaseUrl;
    QUrl m_apiBaseUrl;
};

// The client id and client secret of the taxpayer's registered system.
struct EtaCredentials
{
    QString clientId;
    QString clientSecret;

    // Both texts non-empty after trimming.
    bool isComplete() const;
    // The secret is never shown: EtaCredentials(clientId: abc, clientSecret: ***)
    QString toString() const;

    friend bool operator==(const EtaCredentials &, const EtaCredentials &) = default;
};

// A connection: environment, credentials and an optional taxpayer to act on behalf of.
struct ConnectionConfig
{
    EtaEnvironment environment;
    EtaCredentials credentials;
    std::optional<QString> onBehalfOf;

    // The key-store key of this connection's cached access token: token:production:abc:-
    QString tokenKey() const;

    friend bool operator==(const ConnectionConfig &, const ConnectionConfig &) = default;
};

// A cached access token of the identity service.
struct AccessToken
{
    QString value;
    DateTime expiresAt;
    std::optional<QString> scope;

    // {"value", "expiresAt" (UTC, ISO 8601 with milliseconds and Z), "scope" when present}.
    nlohmann::ordered_json toJson() const;
    // Throws ArgumentError for a missing or mistyped key or an unreadable time.
    static AccessToken fromJson(const nlohmann::ordered_json &json);

    // True when the token expires strictly later than `time` plus `skew`.
    bool isValidAt(const DateTime &time, std::chrono::microseconds skew = std::chrono::microseconds::zero()) const;
    // The token value is never shown: AccessToken(expiresAt: 2024-01-31T09:05:00.000Z)
    QString toString() const;

    friend bool operator==(const AccessToken &, const AccessToken &) = default;
};

} // namespace ravlo

template<>
struct std::hash<ravlo::EtaEnvironment>
{
    std::size_t operator()(const ravlo::EtaEnvironment &e) const noexcept;
};
