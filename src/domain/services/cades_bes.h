#pragma once

#include "core/crypto/x509.h"
#include "core/utils/date_time.h"
#include "domain/entities/signing_certificate_style.h"

#include <QByteArray>
#include <QList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace ravlo {

// Receives the octets to be signed and returns their raw RSASSA-PKCS1-v1_5 SHA-256 signature.
using RawSigner = std::function<QCoro::Task<QByteArray>(QByteArray toBeSigned)>;

// The detached CAdES-BES signature the authority requires, byte for byte: content type
// 1.2.840.113549.1.7.5, SignedData version 3, algorithm identifiers without parameters, the
// signer certificate first and the chain unsorted after it.
class CadesBes
{
public:
    // The DER ContentInfo. The content itself is never embedded. Failures of `signer` pass
    // through; a signing time outside 1950..2049 fails before `signer` is called.
    static QCoro::Task<QByteArray> sign(QList<X509Certificate> chain, QByteArray content, RawSigner signer,
                                        X509Certificate certificate, DateTime signingTime,
                                        SigningCertificateStyle style);

    // contentType, signingTime, messageDigest and signingCertificateV2, encoded and in SET OF order.
    static QList<QByteArray> signedAttributes(QByteArrayView digest, const X509Certificate &certificate,
                                              const DateTime &signingTime, SigningCertificateStyle style);
    // 0x31, the length and the attributes in list order: the octets that are signed.
    static QByteArray signedAttributesToSign(const QList<QByteArray> &attributes);
    static QByteArray signingCertificateV2(const X509Certificate &certificate, SigningCertificateStyle style);
    static QByteArray assemble(const QList<X509Certificate> &chain, QByteArrayView signature,
                               const QList<QByteArray> &attributes, const X509Certificate &certificate);
    // SEQUENCE { OID, SET { value } }
    static QByteArray attribute(QStringView oid, QByteArrayView value);
    // SEQUENCE { OID } without parameters.
    static QByteArray algorithm(QStringView oid);
};

// A signature read back, and its checks (content digest, certificate hash, RSA signature).
class CadesBesInfo
{
public:
    // Throws DerFormatError for malformed input.
    static CadesBesInfo parse(const QByteArray &der);

    const QList<X509Certificate> &certificates() const { return m_certificates; }
    const QByteArray &signerIssuer() const { return m_signerIssuer; }
    const QByteArray &signerSerial() const { return m_signerSerial; }
    const QByteArray &signedAttributes() const { return m_signedAttributes; }
    const std::optional<QByteArray> &messageDigest() const { return m_messageDigest; }
    const std::optional<QByteArray> &certificateHash() const { return m_certificateHash; }
    const QByteArray &signature() const { return m_signature; }

    // The embedded certificate named by the SignerInfo's issuer and serial.
    std::optional<X509Certificate> signerCertificate() const;

    bool digestMatches(QByteArrayView content) const;
    bool certificateHashMatches() const;
    bool signatureVerifies() const;
    // All three, in that order. Never throws.
    bool verify(QByteArrayView content) const;

private:
    QList<X509Certificate> m_certificates;
    QByteArray m_signerIssuer;
    QByteArray m_signerSerial;
    QByteArray m_signedAttributes;
    std::optional<QByteArray> m_messageDigest;
    std::optional<QByteArray> m_certificateHash;
    QByteArray m_signature;
};

} // namespace ravlo
