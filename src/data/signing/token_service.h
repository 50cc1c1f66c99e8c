#pragma once

#include "core/crypto/x509.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace ravlo {

// One slot of a PKCS#11 library and the token in it, if any.
struct TokenInfo
{
    quint64 slotId = 0;
    bool present = false; // the token's information could be read
    QString slotDescription;
    QString label;
    QString manufacturer;
    QString model;
    QString serialNumber;

    // The label, else the slot description, else "Slot <id>".
    QString displayName() const;
    // TokenInfo(slot 3, "SEAL 1", Maker Model, 2048A1B2)
    QString toString() const;
    // From the worker's token map; throws std::invalid_argument when a value has the wrong type.
    static TokenInfo fromMap(const QVariantMap &map);

    friend bool operator==(const TokenInfo &, const TokenInfo &) = default;
};

// A certificate object of a token.
struct TokenCertificate
{
    X509Certificate certificate;
    std::optional<QByteArray> id; // CKA_ID
    QString label;
    bool hasPrivateKey = false;

    // TokenCertificate(CN=Seal, ..., key: true)
    QString toString() const;

    friend bool operator==(const TokenCertificate &, const TokenCertificate &) = default;
};

// The eSeal tokens of this computer, reached through a PKCS#11 library. Every failure is a
// SigningFailure.
class TokenService
{
public:
    virtual ~TokenService() = default;

    // Every slot the library reports, in its order, also the empty ones. Opens no session.
    virtual QCoro::Task<QList<TokenInfo>> tokens(QString libraryPath) = 0;
    // The certificates visible in the session on that slot; with a PIN, after logging in (unless the
    // session is logged in already), so that private keys count.
    virtual QCoro::Task<QList<TokenCertificate>> certificates(QString libraryPath, quint64 slotId,
                                                              std::optional<QString> pin = {}) = 0;
    // The raw RSASSA-PKCS1-v1_5 SHA-256 signature of `data` by the private key of `certificate`.
    virtual QCoro::Task<QByteArray> sign(QByteArray certificate, QByteArray data, QString libraryPath,
                                         std::optional<QString> pin, quint64 slotId) = 0;
    virtual QCoro::Task<bool> isLoggedIn(QString libraryPath, quint64 slotId) = 0;
    virtual QCoro::Task<> logout() = 0;
    virtual QCoro::Task<> dispose() = 0;
};

} // namespace ravlo
