#pragma once

#include "core/utils/date_time.h"
#include "domain/services/signing_key_provider.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

using evp_pkey_st = struct evp_pkey_st;

namespace ravlo::test {

// An RSA private key held in memory by OpenSSL, signing RSASSA-PKCS1-v1_5 SHA-256.
class SoftwareRsaKey
{
public:
    static SoftwareRsaKey generate(int bits = 2048);
    static SoftwareRsaKey fromPem(const QByteArray &pem);
    static SoftwareRsaKey fromPemFile(const QString &path);

    QByteArray sign(QByteArrayView data) const;
    evp_pkey_st *key() const { return m_key.get(); }

private:
    std::shared_ptr<evp_pkey_st> m_key;
};

// A certificate made with OpenSSL's own X.509 code, signed by `issuerKey` (self-signed when no
// issuer is given).
struct TestCertificateFields
{
    QList<QPair<QString, QString>> subject = {{QStringLiteral("C"), QStringLiteral("EG")},
                                              {QStringLiteral("CN"), QStringLiteral("Test Seal")}};
    DateTime notBefore = DateTime::utc(2024, 1, 1);
    DateTime notAfter = DateTime::utc(2026, 12, 31, 23, 59, 59);
    long long serial = 0x1001;
    bool isCa = false;
    const SoftwareRsaKey *issuerKey = nullptr;
    const X509Certificate *issuer = nullptr;
};
X509Certificate makeTestCertificate(const SoftwareRsaKey &subjectKey, const TestCertificateFields &wanted);

// A SigningKeyProvider over a software key, recording what it was asked.
class SoftwareSigningKeyProvider final : public SigningKeyProvider
{
public:
    SoftwareSigningKeyProvider(SoftwareRsaKey key, SigningIdentity identity)
        : m_key(std::move(key)), m_identity(std::move(identity))
    {
    }

    QString description() const override { return m_description; }
    bool isAvailable() const override { return m_available; }
    QCoro::Task<SigningIdentity> identity(std::optional<QString> preferredRin) override;
    QCoro::Task<QByteArray> sign(X509Certificate certificate, QByteArray octets) override;

    // Knobs and records for tests.
    QString m_description = QStringLiteral("Software key");
    bool m_available = true;
    std::exception_ptr identityError;
    std::exception_ptr signError;
    std::optional<SoftwareRsaKey> signWithKey; // sign with another key than the certificate's
    QList<std::optional<QString>> identityRequests;
    QList<X509Certificate> signedFor;

private:
    SoftwareRsaKey m_key;
    SigningIdentity m_identity;
};

} // namespace ravlo::test
