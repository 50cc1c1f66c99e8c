/*
 * Builds detached CMS signatures with CAdES-BES signed attributes and reads them back. Signing
 * puts the content's hash, the time and the certificate's hash into sorted attributes, has the
 * caller's signer sign their encoding and assembles the structure around the result. Reading
 * extracts the fields the checks need and throws on a shape it does not accept. The checks build
 * on each other: the content must match the digest, the certificate its hash, and the signature
 * must cover the attributes holding both.
 */
#include "domain/services/cades_bes.h"

#include "core/crypto/der.h"
#include "core/crypto/rsa.h"
#include "core/crypto/sha256.h"
#include "core/errors/argument_error.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr QStringView kSignedData = u"1.2.840.113549.1.7.2";
constexpr QStringView kContentType = u"1.2.840.113549.1.7.5";
constexpr QStringView kSha256 = u"2.16.840.1.101.3.4.2.1";
constexpr QStringView kRsaEncryption = u"1.2.840.113549.1.1.1";
constexpr QStringView kContentTypeAttribute = u"1.2.840.113549.1.9.3";
constexpr QStringView kMessageDigestAttribute = u"1.2.840.113549.1.9.4";
constexpr QStringView kSigningTimeAttribute = u"1.2.840.113549.1.9.5";
constexpr QStringView kSigningCertificateV2Attribute = u"1.2.840.113549.1.9.16.2.47";

// Encoded once: these never change.
struct Constants
{
    // These initialisers may call attribute and algorithm because neither uses constants(); if one
    // did, the static there would be entered again while still being built.
    QByteArray signedDataOid = Der::oid(kSignedData);
    QByteArray contentTypeAttribute = CadesBes::attribute(kContentTypeAttribute, Der::oid(kContentType));
    QByteArray sha256Algorithm = CadesBes::algorithm(kSha256);
    QByteArray rsaAlgorithm = CadesBes::algorithm(kRsaEncryption);
    QByteArray digestAlgorithms = Der::tlv(0x31, CadesBes::algorithm(kSha256));
    QByteArray encapContentInfo = Der::sequence({Der::oid(kContentType)});
    QByteArray etaSdkHashAlgorithm = CadesBes::algorithm(kSigningCertificateV2Attribute);
    QByteArray signingTimeOid = Der::oid(kSigningTimeAttribute);
    QByteArray messageDigestOid = Der::oid(kMessageDigestAttribute);
    QByteArray signingCertificateV2Oid = Der::oid(kSigningCertificateV2Attribute);
    QByteArray version1 = Der::integer(BigInt(1));
    QByteArray version3 = Der::integer(BigInt(3));
};

const Constants &constants()
{
    static const Constants c;
    return c;
}

// SEQUENCE { OID, SET { value } } from an encoded OID.
QByteArray encodedAttribute(const QByteArray &oid, const QByteArray &value)
{
    return Der::sequence({oid, Der::tlv(0x31, value)});
}

} // namespace

// ---- building ----

QByteArray CadesBes::attribute(QStringView oid, QByteArrayView value)
{
    return Der::sequence({Der::oid(oid), Der::tlv(0x31, value)});
}

QByteArray CadesBes::algorithm(QStringView oid)
{
    return Der::sequence({Der::oid(oid)});
}

QByteArray CadesBes::signingCertificateV2(const X509Certificate &certificate, SigningCertificateStyle style)
{
    const QByteArray hash = Der::octetString(certificate.sha256Fingerprint());
    QByteArray certId;
    if (style == SigningCertificateStyle::etaSdk) {
        // The authority's own form: the attribute's OID where the hash algorithm would stand,
        // and no issuerSerial.
        certId = Der::sequence({constants().etaSdkHashAlgorithm, hash});
    } else {
        // A GeneralNames holding one directoryName, tag [4], then the serial. No hash algorithm
        // precedes the hash, because SHA-256 is the default there and DER leaves defaults out.
        const QByteArray issuerSerial = Der::sequence({Der::sequence({Der::tlv(0xA4, certificate.issuerDer())}),
                                                       Der::integerOctets(certificate.serialBytes())});
        certId = Der::sequence({hash, issuerSerial});
    }
    return Der::sequence({Der::sequence({certId})});
}

QList<QByteArray> CadesBes::signedAttributes(QByteArrayView digest, const X509Certificate &certificate,
                                             const DateTime &signingTime, SigningCertificateStyle style)
{
    const Constants &k = constants();
    // DER wants the members of a SET OF in the order of their encodings. signedAttributesToSign
    // and assemble both take the list as it is returned, so the signed and the embedded bytes
    // agree.
    return Der::sortEncodings({
        k.contentTypeAttribute,
        encodedAttribute(k.signingTimeOid, Der::utcTime(signingTime)),
        encodedAttribute(k.messageDigestOid, Der::octetString(digest)),
        encodedAttribute(k.signingCertificateV2Oid, signingCertificateV2(certificate, style)),
    });
}

// CMS signs the attributes under the plain SET tag 0x31, though assemble embeds the same bytes
// under an implicit context tag. Signing the embedded form would give a signature that does not
// verify.
QByteArray CadesBes::signedAttributesToSign(const QList<QByteArray> &attributes)
{
    return Der::tlv(0x31, Der::concat(attributes));
}

QByteArray CadesBes::assemble(const QList<X509Certificate> &chain, QByteArrayView signature,
                              const QList<QByteArray> &attributes, const X509Certificate &certificate)
{
    const Constants &k = constants();
    // The signer comes first and is not added twice: with a chain of signer, CA, CA the list
    // becomes signer, CA.
    QList<QByteArray> certificates = {certificate.der()};
    for (const auto &ca : chain) {
        if (!certificates.contains(ca.der()))
            certificates.append(ca.der());
    }
    const QByteArray signerInfo = Der::sequence({
        k.version1,
        Der::sequence({certificate.issuerDer(), Der::integerOctets(certificate.serialBytes())}),
        k.sha256Algorithm,
        Der::implicitConstructed(attributes),
        k.rsaAlgorithm,
        Der::octetString(signature),
    });
    // Version 3 because the content type is not plain data; the signer info has version 1 because
    // it names the certificate by issuer and serial.
    const QByteArray signedData = Der::sequence({
        k.version3,
        k.digestAlgorithms,
        k.encapContentInfo,
        Der::implicitConstructed(certificates),
        Der::tlv(0x31, signerInfo),
    });
    return Der::sequence({k.signedDataOid, Der::tlv(0xA0, signedData)});
}

// The signer receives the encoded attributes, not the content, which is bound in only through its
// digest. One attribute list serves both signing and assembly, because any difference between the
// two would break the signature.
QCoro::Task<QByteArray> CadesBes::sign(QList<X509Certificate> chain, QByteArray content, RawSigner signer,
                                       X509Certificate certificate, DateTime signingTime,
                                       SigningCertificateStyle style)
{
    const QList<QByteArray> attributes = signedAttributes(sha256(content), certificate, signingTime, style);
    const QByteArray signature = co_await signer(signedAttributesToSign(attributes));
    co_return assemble(chain, signature, attributes, certificate);
}

// ---- reading ----

namespace {

// Signatures read back one after another nearly always carry the same few certificates, and
// reading a certificate costs more than reading the rest of the signature.
X509Certificate embeddedCertificate(QByteArrayView der)
{
    // The most recently used stands first: with A, B, C kept, a hit on C gives C, A, B, and a
    // fifth certificate pushes out the last. Each thread has its own list, so no lock is needed.
    constexpr qsizetype kept = 4;
    thread_local QList<X509Certificate> recent;
    for (qsizetype i = 0; i < recent.size(); ++i) {
        if (Der::bytesEqual(recent[i].der(), der)) {
            if (i > 0)
                recent.move(i, 0);
            return recent.first();
        }
    }
    X509Certificate certificate = X509Certificate::parse(der.toByteArray());
    recent.prepend(certificate);
    if (recent.size() > kept)
        recent.removeLast();
    return certificate;
}

} // namespace

CadesBesInfo CadesBesInfo::parse(const QByteArray &der)
{
    const DerNode contentInfo = DerNode::parse(der);
    const DerNode type = contentInfo.child(0);
    if (type.tag() != 0x06 || type.oid() != kSignedData)
        throw DerFormatError(u"Not a CMS SignedData"_s, der, contentInfo.offset());

    const auto signedData = contentInfo.child(1).child(0).children();
    const auto element = [&](qsizetype i) -> const DerNode & {
        if (i >= signedData.size())
            throw DerFormatError(u"Element %1 missing"_s.arg(i), der, contentInfo.child(1).child(0).offset());
        return signedData[i];
    };
    element(0).integer();
    for (const auto &digestAlgorithm : element(1).children())
        digestAlgorithm.child(0).oid();
    element(2).child(0).oid();

    CadesBesInfo info;
    // Certificates [0] and revocation lists [1] are both optional, so the signer infos stand at
    // index 3, 4 or 5.
    qsizetype position = 3;
    if (signedData.size() > 3 && signedData[3].tag() == 0xA0) {
        for (const auto &c : signedData[3].children()) {
            if (c.tag() == 0x30)
                info.m_certificates.append(embeddedCertificate(c.encoded()));
        }
        position = 4;
    }
    if (position < signedData.size() && signedData[position].tag() == 0xA1)
        ++position;

    const auto signerInfos = element(position).children();
    if (signerInfos.isEmpty())
        throw DerFormatError(u"No SignerInfo"_s, der, element(position).offset());
    const DerNode &signerInfoNode = signerInfos.first();
    const auto signerInfo = signerInfoNode.children();
    const auto field = [&](qsizetype i) -> const DerNode & {
        if (i >= signerInfo.size())
            throw DerFormatError(u"Element %1 missing"_s.arg(i), der, signerInfoNode.offset());
        return signerInfo[i];
    };
    // signerCertificate looks the certificate up by issuer and serial, so a signer named by key
    // identifier is refused.
    const DerNode &identifier = field(1);
    if (identifier.tag() != 0x30)
        throw DerFormatError(u"Signer identified by key identifier"_s, der, identifier.offset());
    // Optional in CMS but required here, which also fixes the signature algorithm at index 4 and
    // the signature at 5.
    const DerNode &attributes = field(3);
    if (attributes.tag() != 0xA0)
        throw DerFormatError(u"No signed attributes"_s, der, attributes.offset());

    QHash<QString, DerNode> values;
    for (const auto &a : attributes.children()) {
        const QString oid = a.child(0).oid();
        // Only the first value of each attribute is kept, and a repeated attribute replaces the
        // earlier one.
        values.insert(oid, a.child(1).child(0));
    }

    const auto issuerAndSerial = identifier.children();
    if (issuerAndSerial.size() < 2)
        throw DerFormatError(u"Element %1 missing"_s.arg(issuerAndSerial.size()), der, identifier.offset());
    info.m_signerIssuer = issuerAndSerial[0].encoded().toByteArray();
    info.m_signerSerial = issuerAndSerial[1].content().toByteArray();
    field(0).integer();
    field(2).child(0).oid();
    field(4).child(0).oid();

    // Puts the SET tag back over the octets exactly as they came, without sorting, since the
    // signature covers the signer's own encoding.
    info.m_signedAttributes = Der::tlv(0x31, attributes.content());

    if (const auto it = values.constFind(kContentTypeAttribute.toString()); it != values.cend())
        it->oid();
    if (const auto it = values.constFind(kSigningTimeAttribute.toString()); it != values.cend())
        it->time();
    // An absent attribute leaves its field empty, and the check that needs it then answers false.
    if (const auto it = values.constFind(kMessageDigestAttribute.toString()); it != values.cend())
        info.m_messageDigest = it->content().toByteArray();
    if (const auto it = values.constFind(kSigningCertificateV2Attribute.toString()); it != values.cend()) {
        const auto certId = it->child(0).child(0).children();
        if (certId.isEmpty())
            throw DerFormatError(u"Element 0 missing"_s, der, it->offset());
        // A leading SEQUENCE is a hash algorithm, as the etaSdk style writes, and the hash follows
        // at index 1; otherwise the default algorithm was left out and the hash itself is at 0.
        if (certId[0].tag() == 0x30) {
            certId[0].child(0).oid();
            if (certId.size() < 2)
                throw DerFormatError(u"Element 1 missing"_s, der, it->offset());
            info.m_certificateHash = certId[1].content().toByteArray();
        } else {
            info.m_certificateHash = certId[0].content().toByteArray();
        }
    }
    info.m_signature = field(5).content().toByteArray();
    return info;
}

// None when the signature does not embed the certificate it names; certificateHashMatches and
// signatureVerifies are then false.
std::optional<X509Certificate> CadesBesInfo::signerCertificate() const
{
    for (const auto &c : m_certificates) {
        if (Der::bytesEqual(c.issuerDer(), m_signerIssuer) && Der::bytesEqual(c.serialBytes(), m_signerSerial))
            return c;
    }
    return std::nullopt;
}

bool CadesBesInfo::digestMatches(QByteArrayView content) const
{
    return m_messageDigest && Der::bytesEqual(*m_messageDigest, sha256(content));
}

// The issuer and serial in the signer info lie outside the signed attributes, so this hash is what
// ties the certificate found by them to the signature.
bool CadesBesInfo::certificateHashMatches() const
{
    const auto signer = signerCertificate();
    return signer && m_certificateHash && Der::bytesEqual(*m_certificateHash, signer->sha256Fingerprint());
}

bool CadesBesInfo::signatureVerifies() const
{
    const auto signer = signerCertificate();
    if (!signer || !signer->modulus() || !signer->publicExponent())
        return false;
    try {
        return RsaPkcs1v15::verifySha256(m_signedAttributes, *signer->modulus(), *signer->publicExponent(), m_signature);
    } catch (const ArgumentError &) {
        return false; // a modulus too short to hold a SHA-256 DigestInfo
    }
}

// Stops at the first check that fails, so the RSA work is done only when both hashes match. The
// other embedded certificates play no part in the result.
bool CadesBesInfo::verify(QByteArrayView content) const
{
    return digestMatches(content) && certificateHashMatches() && signatureVerifies();
}

} // namespace ravlo
