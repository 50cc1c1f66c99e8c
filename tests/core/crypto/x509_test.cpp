/*
 * Checks the X.509 certificate and distinguished name parsers against DER built by hand and
 * against one certificate made by OpenSSL. Small helpers assemble attributes, names and
 * extensions, and a struct of ready-encoded fields joins them into a certificate, so a test
 * replaces one field and parses the result. Malformed input is judged by the text of the format
 * error. The last test reads the same bytes with OpenSSL and compares serial, modulus and
 * validity, so that agreement does not rest on the encoder used by the other tests.
 */
#include "core/crypto/x509.h"

#include "core/crypto/sha256.h"
#include "support/openssl_cli.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/x509.h>

using namespace Qt::Literals::StringLiterals;
using ravlo::BigInt;
using ravlo::DateTime;
using ravlo::Der;
using ravlo::DerFormatError;
using ravlo::DerNode;
using ravlo::DistinguishedName;
using ravlo::X509Certificate;

namespace {

QByteArray derHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Builds a complete one-attribute RDN: a SET (0x31) around the SEQUENCE of type and value. The
// string tag is left to the caller, so a test can pick UTF8String (0x0C), PrintableString (0x13)
// or a type the parser cannot decode.
QByteArray attribute(const char16_t *oid, quint8 stringTag, const QByteArray &value)
{
    return Der::tlv(0x31, Der::sequence({Der::oid(QString::fromUtf16(oid)), Der::tlv(stringTag, value)}));
}

QByteArray name(const QList<QByteArray> &rdns)
{
    return Der::sequence(rdns);
}

// DER leaves out a flag that has its default value, so the critical BOOLEAN is written only when
// true. The value is then the second or the third element, and the parser has to cope with both
// positions.
QByteArray extension(const char16_t *oid, const QByteArray &value, bool critical = false)
{
    QList<QByteArray> parts = {Der::oid(QString::fromUtf16(oid))};
    if (critical)
        parts.append(derHex("01 01 FF"));
    parts.append(Der::octetString(value));
    return Der::sequence(parts);
}

// A certificate assembled field by field; the outer signature is filler, since nothing reads it.
struct CertificateParts
{
    bool withVersion = true;
    // Fields hold whole elements, tag and length included, so a test can put in one with the wrong
    // tag.
    QByteArray serial = derHex("02 02 1A 2B");
    QByteArray issuer = name({attribute(u"2.5.4.3", 0x0C, "Test CA")});
    // One bound is a UTCTime (0x17) with a two-digit year and the other a GeneralizedTime (0x18)
    // with four digits, so both forms are read by every test that keeps the default.
    QByteArray validity = Der::sequence({Der::tlv(0x17, "240101000000Z"), Der::tlv(0x18, "20251231235959Z")});
    QByteArray subject = name({attribute(u"2.5.4.6", 0x13, "EG"), attribute(u"2.5.4.3", 0x0C, "Seal")});
    // The 00 before the inner SEQUENCE is the BIT STRING's count of unused bits; the modulus and
    // exponent follow it.
    QByteArray publicKey = Der::sequence(
        {Der::sequence({Der::oid(u"1.2.840.113549.1.1.1"), derHex("05 00")}),
         Der::tlv(0x03, QByteArray(derHex("00") + Der::sequence({Der::integer(BigInt(0xC5)), Der::integer(BigInt(65537))})))});
    QList<QByteArray> extensions;
    QList<QByteArray> trailing; // elements after the public key other than [3]

    // Joins the fields in the order X.509 gives them. The version sits in an explicit [0], where
    // the value 2 stands for version 3, and the extensions in an explicit [3] that is left out
    // when there are none. The algorithm appears twice, inside the signed part and beside it.
    QByteArray encode() const
    {
        QList<QByteArray> tbs;
        if (withVersion)
            tbs.append(Der::tlv(0xA0, Der::integer(BigInt(2))));
        const QByteArray algorithm = Der::sequence({Der::oid(u"1.2.840.113549.1.1.11"), derHex("05 00")});
        tbs += {serial, algorithm, issuer, validity, subject, publicKey};
        tbs += trailing;
        if (!extensions.isEmpty())
            tbs.append(Der::tlv(0xA3, Der::sequence(extensions)));
        return Der::sequence({Der::sequence(tbs), algorithm, Der::tlv(0x03, derHex("00 01 02 03"))});
    }
};

// Returns an empty string when parsing succeeds, so comparing with a message also fails if nothing
// was thrown. Exceptions of other types pass through and fail the test.
QString formatErrorOf(const QByteArray &der)
{
    try {
        X509Certificate::parse(der);
    } catch (const DerFormatError &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(X509Certificate, ReadsTheFieldsOfAVersion3Certificate)
{
    const auto c = X509Certificate::parse(CertificateParts().encode());
    EXPECT_EQ(c.serialNumber(), BigInt(0x1A2B));
    EXPECT_EQ(c.serialBytes(), derHex("1A 2B"));
    EXPECT_EQ(c.serialHex(), u"1A2B"_s);
    EXPECT_EQ(c.issuer().display(), u"CN=Test CA"_s);
    EXPECT_EQ(c.subject().display(), u"CN=Seal, C=EG"_s);
    // A second default CertificateParts encodes to the same octets, so it can serve as the
    // expected value.
    EXPECT_EQ(c.subjectDer(), CertificateParts().subject);
    EXPECT_EQ(c.issuerDer(), CertificateParts().issuer);
    EXPECT_EQ(c.notBefore(), DateTime::utc(2024, 1, 1));
    EXPECT_EQ(c.notAfter(), DateTime::utc(2025, 12, 31, 23, 59, 59));
    EXPECT_EQ(c.modulus(), BigInt(0xC5));
    EXPECT_EQ(c.publicExponent(), BigInt(65537));
    EXPECT_FALSE(c.isCa());
    EXPECT_FALSE(c.keyUsage().has_value());
    EXPECT_EQ(c.sha256Fingerprint(), ravlo::sha256(c.der()));
    EXPECT_EQ(c.toString(), u"X509Certificate(CN=Seal, C=EG, 1A2B)"_s);
}

TEST(X509Certificate, ReadsAVersion1CertificateWithShiftedFields)
{
    CertificateParts parts;
    // Without the [0] element the serial moves from index 1 to 0 and the fields after it move
    // along, the subject from 5 to 4.
    parts.withVersion = false;
    const auto c = X509Certificate::parse(parts.encode());
    EXPECT_EQ(c.serialHex(), u"1A2B"_s);
    EXPECT_EQ(c.subject().display(), u"CN=Seal, C=EG"_s);
    EXPECT_EQ(c.modulus(), BigInt(0xC5));
}

TEST(X509Certificate, RefusesTrailingOctetsAndNonSequences)
{
    EXPECT_EQ(formatErrorOf(CertificateParts().encode() + derHex("00")), u"Not a DER certificate"_s);
    EXPECT_EQ(formatErrorOf(derHex("04 02 00 00")), u"Not a DER certificate"_s);
    // An empty SEQUENCE is well-formed DER, so it gets past the outer check and fails on its first
    // element.
    EXPECT_EQ(formatErrorOf(derHex("30 00")), u"Element 0 missing"_s);
    CertificateParts badSerial;
    badSerial.serial = derHex("04 01 01");
    EXPECT_EQ(formatErrorOf(badSerial.encode()), u"Expected tag 0x2, found 0x4"_s);
}

TEST(X509Certificate, ReadsANonRsaKeyWithoutModulus)
{
    CertificateParts parts;
    // An elliptic curve key: its BIT STRING holds a point and no SEQUENCE of two integers. The
    // certificate must still parse, with both RSA values absent.
    parts.publicKey = Der::sequence({Der::sequence({Der::oid(u"1.2.840.10045.2.1"), Der::oid(u"1.2.840.10045.3.1.7")}),
                                     Der::tlv(0x03, derHex("00 04 01 02"))});
    const auto c = X509Certificate::parse(parts.encode());
    EXPECT_FALSE(c.modulus().has_value());
    EXPECT_FALSE(c.publicExponent().has_value());
}

TEST(X509Certificate, ReadsBasicConstraintsAndKeyUsage)
{
    // Basic constraints without the flag, or with just a path length (02 01 01), mean no CA. When
    // the extension occurs twice the later one counts, so a CA flag followed by 30 00 gives false.
    // For key usage the first content octet is the number of unused bits: 03 02 07 80 gives 0x80.
    // With no bits at all (03 01 00) the usage is present and zero, and of two octets C0 80 the
    // first is kept.
    const struct {
        QList<QByteArray> extensions;
        bool isCa;
        std::optional<quint8> keyUsage;
    } cases[] = {
        {{extension(u"2.5.29.19", derHex("30 00"))}, false, {}},
        {{extension(u"2.5.29.19", derHex("30 03 01 01 FF"), true)}, true, {}},
        {{extension(u"2.5.29.19", derHex("30 03 01 01 00"))}, false, {}},
        {{extension(u"2.5.29.19", derHex("30 03 02 01 01"))}, false, {}},
        {{extension(u"2.5.29.19", derHex("30 03 01 01 FF")), extension(u"2.5.29.19", derHex("30 00"))}, false, {}},
        {{extension(u"2.5.29.15", derHex("03 02 07 80"), true)}, false, 0x80},
        {{extension(u"2.5.29.15", derHex("03 02 06 40"))}, false, 0x40},
        {{extension(u"2.5.29.15", derHex("03 01 00"))}, false, 0x00},
        {{extension(u"2.5.29.14", derHex("04 02 AA BB")), extension(u"2.5.29.15", derHex("03 03 05 C0 80"))}, false, 0xC0},
    };
    for (const auto &c : cases) {
        CertificateParts parts;
        parts.extensions = c.extensions;
        parts.trailing = {Der::tlv(0x81, derHex("00 AA"))}; // an issuerUniqueID is passed over
        const auto certificate = X509Certificate::parse(parts.encode());
        EXPECT_EQ(certificate.isCa(), c.isCa);
        // This has to stop the test on a mismatch, since the next step dereferences the optional.
        ASSERT_EQ(certificate.keyUsage().has_value(), c.keyUsage.has_value());
        if (c.keyUsage) {
            EXPECT_EQ(certificate.keyUsage()->bits, *c.keyUsage);
        }
    }
    CertificateParts badUsage;
    badUsage.extensions = {extension(u"2.5.29.15", derHex("04 01 80"))};
    EXPECT_EQ(formatErrorOf(badUsage.encode()), u"Expected tag 0x3, found 0x4"_s);
}

TEST(X509Certificate, SerialTextIsTheMinimalMagnitude)
{
    // The text drops the sign octet, so 00 FF reads as FF, and the negative serial FF, which is
    // -1, shows its magnitude 01. Zero keeps two digits.
    const struct {
        const char *serial;
        const char16_t *hex;
    } cases[] = {{"02 01 00", u"00"}, {"02 02 00 FF", u"FF"}, {"02 01 FF", u"01"}, {"02 03 00 8F 12", u"8F12"}};
    for (const auto &c : cases) {
        CertificateParts parts;
        parts.serial = derHex(c.serial);
        const auto certificate = X509Certificate::parse(parts.encode());
        EXPECT_EQ(certificate.serialHex(), QString::fromUtf16(c.hex));
        // Unlike the text, the bytes are the content as encoded, with a leading 00 kept.
        EXPECT_EQ(certificate.serialBytes(), DerNode::parse(derHex(c.serial)).content().toByteArray());
    }
}

TEST(X509Certificate, ValidityBoundsAreInclusive)
{
    const auto c = X509Certificate::parse(CertificateParts().encode());
    EXPECT_TRUE(c.isValidAt(DateTime::utc(2024, 1, 1)));
    EXPECT_TRUE(c.isValidAt(DateTime::utc(2025, 12, 31, 23, 59, 59)));
    // One second before the first valid instant; the check after it is one second past the last.
    EXPECT_FALSE(c.isValidAt(DateTime::utc(2023, 12, 31, 23, 59, 59)));
    EXPECT_FALSE(c.isValidAt(DateTime::utc(2026, 1, 1)));
    // Local values compare as the instants they are.
    EXPECT_FALSE(c.isValidAt(DateTime::utc(2023, 12, 31, 23, 59, 59).toLocal()));
    EXPECT_TRUE(c.isValidAt(DateTime::utc(2024, 1, 1).toLocal()));
}

TEST(DistinguishedName, DisplaysMostSpecificFirstAndFindsTheRin)
{
    const QByteArray der = name({attribute(u"2.5.4.6", 0x13, "EG"), attribute(u"2.5.4.10", 0x0C, "Company"),
                                 attribute(u"2.5.4.97", 0x0C, "EG-123456789"), attribute(u"2.5.4.3", 0x0C, "Seal")});
    const auto dn = DistinguishedName::parse(DerNode::parse(der));
    // The display runs from the last RDN back to the first, so the country, encoded first, ends up
    // last.
    EXPECT_EQ(dn.display(), u"CN=Seal, organizationIdentifier=EG-123456789, O=Company, C=EG"_s);
    EXPECT_EQ(dn.taxRegistrationNumber(), u"123456789"_s);
    EXPECT_EQ(dn.commonName(), u"Seal"_s);
    EXPECT_EQ(dn.organizationIdentifier(), u"EG-123456789"_s);
    EXPECT_EQ(dn[u"2.5.4.10"], u"Company"_s);
    EXPECT_FALSE(dn[u"2.5.4.7"].has_value());
}

TEST(DistinguishedName, LooksForTheRinInOrganizationIdentifierThenSerialNumber)
{
    // An organizationIdentifier with too few digits does not end the search: VATEG-12345 falls
    // through to the serial number, whose ten digits yield the first nine. When both qualify the
    // organizationIdentifier wins, and eight digits in each give nothing.
    const struct {
        std::optional<QByteArray> organizationIdentifier;
        std::optional<QByteArray> serialNumber;
        std::optional<QString> rin;
    } cases[] = {
        {"VATEG-12345", "1234567890", u"123456789"_s},
        {"EG-111111111", "222222222", u"111111111"_s},
        {{}, "ID 987654321", u"987654321"_s},
        {"EG-12345678", "12345678", {}},
        {{}, {}, {}},
    };
    for (const auto &c : cases) {
        // An absent value adds no RDN, so the last case parses an empty name.
        QList<QByteArray> rdns;
        if (c.organizationIdentifier)
            rdns.append(attribute(u"2.5.4.97", 0x0C, *c.organizationIdentifier));
        if (c.serialNumber)
            rdns.append(attribute(u"2.5.4.5", 0x13, *c.serialNumber));
        EXPECT_EQ(DistinguishedName::parse(DerNode::parse(name(rdns))).taxRegistrationNumber(), c.rin);
    }
}

TEST(DistinguishedName, KeepsMultiValuedRdnOrderAndShowsUnknownTypesAsOids)
{
    // Two attributes share one SET here. In the display the reversal reaches inside the RDN as
    // well, so the title, encoded second, comes before the unit.
    const QByteArray multi =
        Der::tlv(0x31, QByteArray(Der::sequence({Der::oid(u"2.5.4.11"), Der::tlv(0x0C, "Unit")})
                                  + Der::sequence({Der::oid(u"2.5.4.12"), Der::tlv(0x0C, "Manager")})));
    const auto dn = DistinguishedName::parse(
        DerNode::parse(name({attribute(u"1.2.840.113549.1.9.1", 0x16, "a@b.eg"), multi})));
    EXPECT_EQ(dn.display(), u"2.5.4.12=Manager, OU=Unit, E=a@b.eg"_s);
}

TEST(DistinguishedName, ShowsUndecodableValuesAsHex)
{
    // Tag 0x1C is UniversalString, four octets to a character; the value is shown as the hex of
    // its raw content. An attribute that has a type but no value is an error instead.
    const auto dn = DistinguishedName::parse(DerNode::parse(name({attribute(u"2.5.4.3", 0x1C, derHex("00 00 00 41"))})));
    EXPECT_EQ(dn.commonName(), u"00000041"_s);
    EXPECT_THROW(DistinguishedName::parse(DerNode::parse(name({Der::tlv(0x31, Der::sequence({Der::oid(u"2.5.4.3")}))}))),
                 DerFormatError);
}

TEST(X509Certificate, AgreesWithOpensslOnACertificateItMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto files = ravlo::test::makeSelfSignedIdentity(
        dir.path(), u"seal"_s, u"/C=EG/O=Company/organizationIdentifier=EG-100200300/CN=Seal"_s,
        {u"-addext"_s, u"keyUsage=critical,nonRepudiation"_s, u"-addext"_s, u"basicConstraints=critical,CA:FALSE"_s});
    const auto c = X509Certificate::parse(files.certificateDer);

    // d2i_X509 moves the pointer it is given past what it read, so it gets a separate variable.
    const auto *p = reinterpret_cast<const unsigned char *>(files.certificateDer.constData());
    X509 *x = d2i_X509(nullptr, &p, files.certificateDer.size());
    ASSERT_NE(x, nullptr);
    const ASN1_INTEGER *serial = X509_get0_serialNumber(x);
    EXPECT_EQ(c.serialBytes(), QByteArray(reinterpret_cast<const char *>(serial->data), serial->length).right(c.serialBytes().size()));
    BIGNUM *n = nullptr;
    // A get0 function lends its result: the key belongs to x and must not be freed here, while n
    // is a new number that must be.
    EVP_PKEY *key = X509_get0_pubkey(x);
    ASSERT_EQ(EVP_PKEY_get_bn_param(key, "n", &n), 1);
    QByteArray modulus(BN_num_bytes(n), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char *>(modulus.data()));
    BN_free(n);
    EXPECT_EQ(c.modulus()->magnitude(), modulus);
    EXPECT_EQ(c.publicExponent(), BigInt(65537));
    // ASN1_TIME_cmp_time_t returns 0 for equal times and takes seconds, hence the division of the
    // microseconds.
    ASSERT_EQ(ASN1_TIME_cmp_time_t(X509_get0_notBefore(x), c.notBefore().microsSinceEpoch() / 1000000), 0);
    ASSERT_EQ(ASN1_TIME_cmp_time_t(X509_get0_notAfter(x), c.notAfter().microsSinceEpoch() / 1000000), 0);
    X509_free(x);

    EXPECT_EQ(c.subject().display(), u"CN=Seal, organizationIdentifier=EG-100200300, O=Company, C=EG"_s);
    EXPECT_EQ(c.subject().taxRegistrationNumber(), u"100200300"_s);
    // 0x40 is the second bit of key usage, nonRepudiation, as requested when the certificate was
    // made.
    EXPECT_EQ(c.keyUsage()->bits, 0x40);
    EXPECT_FALSE(c.isCa());
    // A self-signed certificate names itself as issuer, so the two encodings match octet for
    // octet.
    EXPECT_EQ(c.issuerDer(), c.subjectDer());
}
