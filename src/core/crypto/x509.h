#pragma once

#include "core/crypto/big_int.h"
#include "core/crypto/der.h"
#include "core/utils/date_time.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace ravlo {

// The first octet of a keyUsage BIT STRING.
struct KeyUsage
{
    quint8 bits = 0;

    bool digitalSignature() const { return (bits & 0x80) != 0; }
    bool nonRepudiation() const { return (bits & 0x40) != 0; }
    friend bool operator==(const KeyUsage &, const KeyUsage &) = default;
};

// An X.501 name as its attributes (dotted OID, value) in encoding order.
class DistinguishedName
{
public:
    DistinguishedName() = default;
    explicit DistinguishedName(QList<QPair<QString, QString>> attributes) : m_attributes(std::move(attributes)) {}

    // Reads a Name element; a value that is no readable string becomes the hex of its octets.
    static DistinguishedName parse(const DerNode &name);

    const QList<QPair<QString, QString>> &attributes() const { return m_attributes; }
    // The value of the first attribute of that OID.
    std::optional<QString> operator[](QStringView oid) const;
    std::optional<QString> commonName() const;
    std::optional<QString> organizationIdentifier() const;
    // The first nine-digit run of organizationIdentifier, else of SERIALNUMBER.
    std::optional<QString> taxRegistrationNumber() const;
    // Most specific attribute first: "CN=Seal, organizationIdentifier=EG-123456789, O=Company, C=EG".
    QString display() const;

    friend bool operator==(const DistinguishedName &a, const DistinguishedName &b) { return a.display() == b.display(); }

private:
    QList<QPair<QString, QString>> m_attributes;
};

// The facts of a certificate that signing needs. Nothing here checks its signature or chain.
class X509Certificate
{
public:
    // Throws DerFormatError ("Not a DER certificate" and the reader's structural errors).
    static X509Certificate parse(const QByteArray &der);

    const QByteArray &der() const { return m_der; }
    const QByteArray &serialBytes() const { return m_serialBytes; }
    const BigInt &serialNumber() const { return m_serialNumber; }
    const QByteArray &issuerDer() const { return m_issuerDer; }
    const QByteArray &subjectDer() const { return m_subjectDer; }
    const DistinguishedName &issuer() const { return m_issuer; }
    const DistinguishedName &subject() const { return m_subject; }
    const DateTime &notBefore() const { return m_notBefore; }
    const DateTime &notAfter() const { return m_notAfter; }
    const std::optional<BigInt> &modulus() const { return m_modulus; }
    const std::optional<BigInt> &publicExponent() const { return m_publicExponent; }
    bool isCa() const { return m_isCa; }
    const std::optional<KeyUsage> &keyUsage() const { return m_keyUsage; }

    // Upper-case hex of |serial|, minimal octets, "00" for zero.
    QString serialHex() const;
    const QByteArray &sha256Fingerprint() const { return m_fingerprint; }
    // Both bounds inclusive.
    bool isValidAt(const DateTime &instant) const;

    // X509Certificate(CN=Seal, ..., 1A2B)
    QString toString() const;

    friend bool operator==(const X509Certificate &a, const X509Certificate &b) { return a.m_der == b.m_der; }

private:
    X509Certificate() = default;

    QByteArray m_der;
    QByteArray m_serialBytes;
    BigInt m_serialNumber;
    QByteArray m_issuerDer;
    QByteArray m_subjectDer;
    DistinguishedName m_issuer;
    DistinguishedName m_subject;
    DateTime m_notBefore;
    DateTime m_notAfter;
    std::optional<BigInt> m_modulus;
    std::optional<BigInt> m_publicExponent;
    bool m_isCa = false;
    std::optional<KeyUsage> m_keyUsage;
    QByteArray m_fingerprint;
};

size_t qHash(const X509Certificate &certificate, size_t seed = 0) noexcept;

} // namespace ravlo
