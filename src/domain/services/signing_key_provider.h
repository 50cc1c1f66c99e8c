#pragma once

#include "core/crypto/x509.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace ravlo {

// The signer's certificate and the CA certificates found for it, nearest issuer first.
struct SigningIdentity
{
    X509Certificate certificate;
    QList<X509Certificate> chain;

    friend bool operator==(const SigningIdentity &, const SigningIdentity &) = default;
};

// Where the signing key and its certificate come from (the eSeal token in the running system).
class SigningKeyProvider
{
public:
    virtual ~SigningKeyProvider() = default;

    // One line for the settings and signing screens.
    virtual QString description() const = 0;
    // Whether signing can be attempted at all (for a token: a PKCS#11 library was found).
    virtual bool isAvailable() const = 0;
    // The certificate to sign with, chosen for the preferred RIN when one is given.
    virtual QCoro::Task<SigningIdentity> identity(std::optional<QString> preferredRin) = 0;
    // The raw RSASSA-PKCS1-v1_5 SHA-256 signature of `octets` by the private key of `certificate`,
    // the certificate that identity() returned. The provider must not choose a certificate anew
    // here: the signature has to belong to the certificate that the CMS names.
    virtual QCoro::Task<QByteArray> sign(X509Certificate certificate, QByteArray octets) = 0;
};

} // namespace ravlo
