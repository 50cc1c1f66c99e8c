/*
 * Builds detached CMS signatures with a software RSA key and checks them three ways: against known
 * DER bytes, by reading them back through CadesBesInfo, and by running the openssl tool. Data
 * flows from a content hash to the signed attributes, from their SET encoding to the signature,
 * and from there through assemble to the finished CMS. The fixture holds one signer and one CA for
 * the whole suite, while the free helpers take a CMS apart and rebuild it with one piece changed.
 * Tests that need a defective but validly signed message call these steps one by one instead of
 * CadesBes::sign.
 */
#include "domain/services/cades_bes.h"

#include "core/crypto/der.h"
#include "core/crypto/sha256.h"
#include "core/errors/argument_error.h"
#include "support/openssl_cli.h"
#include "support/run_task.h"
#include "support/software_signing_key_provider.h"
#include "support/source_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ravlo::test::sourcePath;
using ravlo::CadesBes;
using ravlo::CadesBesInfo;
using ravlo::DateTime;
using ravlo::Der;
using ravlo::DerFormatError;
using ravlo::DerNode;
using ravlo::SigningCertificateStyle;
using ravlo::X509Certificate;
using ravlo::test::SoftwareRsaKey;

namespace {

// fromHex skips characters that are not hex digits, so the expected bytes can be written in spaced
// pairs. A mistyped character is dropped silently and shifts the bytes after it.
QByteArray h(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Gives spaced upper-case hex, the same shape as the literals in the tests, so a failed comparison
// prints readable bytes instead of raw binary.
std::string hexOf(QByteArrayView bytes)
{
    return bytes.toByteArray().toHex(' ').toUpper().toStdString();
}

// Written as the UTCTime 240131090507Z. The expected attribute bytes, the search for the time in
// an altered signature and the committed signature fixtures all depend on this exact value, so
// changing it means changing them too.
const DateTime kSigningTime = DateTime::utc(2024, 1, 31, 9, 5, 7);

// A signer made by the openssl tool (serial 0x8F1234, so that its DER serial starts with 00), and
// a CA made by OpenSSL's library; both live for the whole suite.
class CadesBesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        const auto files = ravlo::test::makeSelfSignedIdentity(
            s_dir->path(), u"seal"_s, u"/C=EG/O=Company/organizationIdentifier=EG-100200300/CN=Seal"_s,
            {u"-set_serial"_s, u"0x8F1234"_s});
        s_key = new SoftwareRsaKey(SoftwareRsaKey::fromPemFile(files.keyPem));
        s_certificate = new X509Certificate(X509Certificate::parse(files.certificateDer));
        s_caKey = new SoftwareRsaKey(SoftwareRsaKey::generate());
        ravlo::test::TestCertificateFields ca;
        ca.subject = {{u"CN"_s, u"Test CA"_s}};
        ca.isCa = true;
        s_ca = new X509Certificate(ravlo::test::makeTestCertificate(*s_caKey, ca));
    }
    static void TearDownTestSuite()
    {
        // The directory goes last, and deleting it removes the key and certificate files along
        // with the scratch files of opensslAccepts.
        delete s_ca;
        delete s_caKey;
        delete s_certificate;
        delete s_key;
        delete s_dir;
    }

    // Runs the whole signing path to completion with the suite's key, certificate and fixed time.
    // The chain is empty unless given, and a non-null calls counts how often the signature
    // callback ran.
    static QByteArray sign(const QByteArray &content, SigningCertificateStyle style,
                           QList<X509Certificate> chain = {}, int *calls = nullptr)
    {
        // The lambda is no coroutine itself; it hands its capture to signNow as an argument.
        // Captures of a coroutine lambda live in the closure object and would dangle if that
        // object went away before the coroutine resumed, whereas arguments are kept in the
        // coroutine's own frame.
        ravlo::RawSigner signer = [calls](QByteArray toBeSigned) -> QCoro::Task<QByteArray> {
            return signNow(std::move(toBeSigned), calls);
        };
        return ravlo::test::runTask(CadesBes::sign(chain, content, signer, *s_certificate, kSigningTime, style));
    }

    // Takes the bytes by value so that the coroutine frame owns them. The counter is a bare
    // pointer and has to outlive the task; null means that nobody counts.
    static QCoro::Task<QByteArray> signNow(QByteArray toBeSigned, int *calls)
    {
        if (calls)
            ++*calls;
        co_return s_key->sign(toBeSigned);
    }

    // Writes the files and runs "openssl cms -verify" on them; true when it accepts.
    static bool opensslAccepts(const QByteArray &cms, const QByteArray &content, const QStringList &extra = {})
    {
        // The file names are fixed, so each call overwrites the files of the one before. Calls
        // must therefore run one after another.
        const QString sig = QDir(s_dir->path()).filePath(u"sig.der"_s);
        const QString data = QDir(s_dir->path()).filePath(u"content.bin"_s);
        // Each QFile closes at the end of its turn, which flushes it before openssl starts. A
        // short write throws, so it cannot pass for a refused signature.
        for (const auto &[path, bytes] : {std::pair{sig, cms}, std::pair{data, content}}) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
                throw std::runtime_error("cannot write test file");
        }
        // The CMS carries no content of its own, so the signed bytes are passed with -content.
        // With -binary they are hashed as they stand, without line-ending conversion.
        QStringList arguments = {u"cms"_s,  u"-verify"_s, u"-binary"_s, u"-inform"_s,  u"DER"_s,
                                 u"-in"_s,  sig,          u"-content"_s, data,          u"-out"_s,
                                 QDir(s_dir->path()).filePath(u"out.bin"_s)};
        // Without extra options -noverify skips the check of the signer's certificate chain, while
        // the digest and the signature are still checked. Callers that pass options get the chain
        // check too and must name a trusted certificate.
        arguments += extra.isEmpty() ? QStringList{u"-noverify"_s} : extra;
        const auto run = ravlo::test::runOpenssl(arguments, s_dir->path());
        return run.exitCode == 0;
    }

    static QTemporaryDir *s_dir;
    static SoftwareRsaKey *s_key;
    static X509Certificate *s_certificate;
    static SoftwareRsaKey *s_caKey;
    static X509Certificate *s_ca;
};

QTemporaryDir *CadesBesTest::s_dir = nullptr;
SoftwareRsaKey *CadesBesTest::s_key = nullptr;
X509Certificate *CadesBesTest::s_certificate = nullptr;
SoftwareRsaKey *CadesBesTest::s_caKey = nullptr;
X509Certificate *CadesBesTest::s_ca = nullptr;

QString fixturePath(const QString &name)
{
    return sourcePath(u"tests/fixtures/signing/"_s + name);
}

// Throws on a missing file, so a test cannot go on with empty bytes as its expected value.
QByteArray readFixture(const QString &name)
{
    QFile f(fixturePath(name));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return f.readAll();
}

// Returns the message of the DerFormatError, or a null string when parsing succeeds; as the tests
// expect non-empty messages, an accepted input fails them. Exceptions of other types pass through
// to the test.
QString formatErrorOf(const QByteArray &der)
{
    try {
        CadesBesInfo::parse(der);
    } catch (const DerFormatError &e) {
        return e.message();
    }
    return {};
}

// The ContentInfo with the SignerInfo's children replaced by `mutate`.
QByteArray withSignerInfo(const QByteArray &cms, const std::function<QList<QByteArray>(QList<QByteArray>)> &mutate)
{
    // In the ContentInfo child(0) is the OID and child(1) the [0] wrapper, whose single child is
    // the SignedData. Its last field is the SET of SignerInfos.
    const auto signedData = DerNode::parse(cms).child(1).child(0).children();
    QList<QByteArray> parts;
    for (const auto &n : signedData)
        parts.append(n.encoded().toByteArray());
    QList<QByteArray> signerInfo;
    for (const auto &n : signedData.last().child(0).children())
        signerInfo.append(n.encoded().toByteArray());
    // The other SignedData fields are copied byte for byte, and the new SET holds just the mutated
    // SignerInfo. Lengths are encoded afresh, but the signature is not recomputed, so this serves
    // tests of parsing and not of verification.
    parts.last() = Der::tlv(0x31, Der::sequence(mutate(signerInfo)));
    return Der::sequence({Der::oid(u"1.2.840.113549.1.7.2"), Der::tlv(0xA0, Der::sequence(parts))});
}

} // namespace

TEST_F(CadesBesTest, SignedAttributesOverAbcHaveTheKnownBytesAndOrder)
{
    // The order checked below is that of a DER SET OF, where encodings are sorted by their bytes.
    // All four start with 30, so the length byte decides: 18, 1C, 2F, 46.
    const auto attributes =
        CadesBes::signedAttributes(ravlo::sha256("abc"), *s_certificate, kSigningTime, SigningCertificateStyle::etaSdk);
    ASSERT_EQ(attributes.size(), 4);
    EXPECT_EQ(hexOf(attributes[0]), hexOf(h("30 18 06 09 2A 86 48 86 F7 0D 01 09 03 31 0B 06 09 2A 86 48 86 F7 0D 01 07 05")));
    EXPECT_EQ(hexOf(attributes[1]),
              hexOf(QByteArray(h("30 1C 06 09 2A 86 48 86 F7 0D 01 09 05 31 0F 17 0D") + "240131090507Z")));
    EXPECT_EQ(hexOf(attributes[2]),
              hexOf(h("30 2F 06 09 2A 86 48 86 F7 0D 01 09 04 31 22 04 20 BA 78 16 BF 8F 01 CF EA 41 41 40 DE 5D AE 22 23 "
                      "B0 03 61 A3 96 17 7A 9C B4 10 FF 61 F2 00 15 AD")));
    // In this style the algorithm identifier before the hash holds the OID of the attribute
    // itself, ending in 2F, and not that of SHA-256. Lengths add up from the inside: 15 bytes of
    // identifier and 34 of octet string give 49, or 0x31, and each wrapper adds two up to 0x37.
    EXPECT_EQ(hexOf(attributes[3]),
              hexOf(QByteArray(h("30 46 06 0B 2A 86 48 86 F7 0D 01 09 10 02 2F 31 37 30 35 30 33 30 31 30 0D 06 0B 2A 86 "
                                 "48 86 F7 0D 01 09 10 02 2F 04 20")
                               + s_certificate->sha256Fingerprint())));
    // What gets signed is the attributes as a SET with tag 31. They take 26 + 30 + 49 + 72 = 177
    // bytes, or 0xB1; that is above 127, so the length needs the long form 81 B1, and the three
    // header bytes make 180.
    const QByteArray toBeSigned = CadesBes::signedAttributesToSign(attributes);
    EXPECT_EQ(toBeSigned.size(), 180);
    EXPECT_EQ(hexOf(toBeSigned.left(5)), "31 81 B1 30 18");
}

TEST_F(CadesBesTest, Rfc5035FormNamesIssuerAndSerialAsEncoded)
{
    // The top bit of 8F is set, so the DER INTEGER needs a leading 00 to stay positive. That byte
    // has to survive into the issuer and serial pair below, or the reference would no longer match
    // the certificate.
    EXPECT_EQ(s_certificate->serialBytes(), h("00 8F 12 34"));
    const QByteArray value = CadesBes::signingCertificateV2(*s_certificate, SigningCertificateStyle::rfc5035);
    // No hash algorithm appears, because SHA-256 is the default there and DER leaves default
    // values out. The issuer is wrapped as a directoryName, the [4] choice of GeneralName, hence
    // tag A4.
    const QByteArray expected = Der::sequence({Der::sequence({Der::sequence(
        {Der::octetString(s_certificate->sha256Fingerprint()),
         Der::sequence({Der::sequence({Der::tlv(0xA4, s_certificate->issuerDer())}), h("02 04 00 8F 12 34")})})})});
    EXPECT_EQ(hexOf(value), hexOf(expected));
    const auto attributes =
        CadesBes::signedAttributes(ravlo::sha256("abc"), *s_certificate, kSigningTime, SigningCertificateStyle::rfc5035);
    // With the hash, issuer and serial inside, this attribute is the longest of the four, so the
    // DER sort puts it last.
    EXPECT_EQ(attributes.last(), CadesBes::attribute(u"1.2.840.113549.1.9.16.2.47", value));
}

TEST_F(CadesBesTest, AssemblesTheSignedDataLayout)
{
    const auto attributes =
        CadesBes::signedAttributes(ravlo::sha256("abc"), *s_certificate, kSigningTime, SigningCertificateStyle::etaSdk);
    // Filler of the length of an RSA-2048 signature. Assembling only places the bytes and does not
    // check them, so the layout can be tested without a key.
    const QByteArray signature(256, '\x5A');
    const QByteArray cms = CadesBes::assemble({*s_ca}, signature, attributes, *s_certificate);
    const DerNode root = DerNode::parse(cms);
    // The outer SEQUENCE must end exactly where the buffer does, which rules out trailing bytes.
    EXPECT_EQ(root.end(), cms.size());
    EXPECT_EQ(hexOf(root.child(0).encoded()), "06 09 2A 86 48 86 F7 0D 01 07 02");
    const auto signedData = root.child(1).child(0).children();
    ASSERT_EQ(signedData.size(), 5);
    EXPECT_EQ(hexOf(signedData[0].encoded()), "02 01 03");
    EXPECT_EQ(hexOf(signedData[1].encoded()), "31 0D 30 0B 06 09 60 86 48 01 65 03 04 02 01");
    // The content type stands alone, with no content after it, which makes the signature detached.
    // It is the same OID as in the content-type attribute, and CMS requires the two to agree.
    EXPECT_EQ(hexOf(signedData[2].encoded()), "30 0B 06 09 2A 86 48 86 F7 0D 01 07 05");
    EXPECT_EQ(signedData[3].content().toByteArray(), s_certificate->der() + s_ca->der());
    const auto signerInfo = signedData[4].child(0).children();
    // Six fields mean that no unsigned attributes follow the signature.
    ASSERT_EQ(signerInfo.size(), 6);
    EXPECT_EQ(hexOf(signerInfo[0].encoded()), "02 01 01");
    EXPECT_EQ(signerInfo[1].encoded().toByteArray(),
              Der::sequence({s_certificate->issuerDer(), Der::integerOctets(s_certificate->serialBytes())}));
    EXPECT_EQ(hexOf(signerInfo[2].encoded()), "30 0B 06 09 60 86 48 01 65 03 04 02 01");
    EXPECT_EQ(signerInfo[3].tag(), 0xA0);
    // Inside the SignerInfo the attributes carry the implicit tag A0 instead of the SET tag 31
    // that was signed. Dropping the three header bytes 31 81 B1 leaves the part that must be
    // identical in both.
    EXPECT_EQ(signerInfo[3].content().toByteArray(), CadesBes::signedAttributesToSign(attributes).mid(3));
    EXPECT_EQ(hexOf(signerInfo[4].encoded()), "30 0B 06 09 2A 86 48 86 F7 0D 01 01 01");
    EXPECT_EQ(signerInfo[5].content().toByteArray(), signature);
}

TEST_F(CadesBesTest, EmbedsEachCertificateOnceSignerFirst)
{
    const auto attributes =
        CadesBes::signedAttributes(ravlo::sha256("abc"), *s_certificate, kSigningTime, SigningCertificateStyle::etaSdk);
    // The signer's certificate is embedded even when the chain lacks it, moves to the front when
    // the chain lists it later, and repeated entries collapse into one.
    const struct {
        QList<X509Certificate> chain;
        QList<X509Certificate> embedded;
    } cases[] = {
        {{}, {*s_certificate}},
        {{*s_ca}, {*s_certificate, *s_ca}},
        {{*s_certificate, *s_ca, *s_ca}, {*s_certificate, *s_ca}},
        {{*s_ca, *s_certificate}, {*s_certificate, *s_ca}},
    };
    for (const auto &c : cases) {
        const auto info = CadesBesInfo::parse(CadesBes::assemble(c.chain, QByteArray(256, '\1'), attributes, *s_certificate));
        EXPECT_EQ(info.certificates(), c.embedded);
    }
}

TEST_F(CadesBesTest, ReadsEveryEmbeddedCertificateAsAFreshReadingWhileManyTakeTurns)
{
    // More certificates than signatures usually carry, read back in an order that keeps
    // returning to earlier ones.
    QList<X509Certificate> certificates;
    // The seven certificates share one key and differ in name and serial, 0x3000 to 0x3006.
    for (int i = 0; i < 7; ++i) {
        ravlo::test::TestCertificateFields fields;
        fields.subject = {{u"CN"_s, u"Issuer "_s + QString::number(i)}};
        fields.serial = 0x3000 + i;
        fields.isCa = true;
        certificates.append(ravlo::test::makeTestCertificate(*s_caKey, fields));
    }
    const auto attributes =
        CadesBes::signedAttributes(ravlo::sha256("abc"), *s_certificate, kSigningTime, SigningCertificateStyle::etaSdk);
    for (int round = 0; round < 40; ++round) {
        // The two indexes advance at different speeds. Round 0 picks certificates 0 and 0, round 1
        // picks 3 and 0, round 7 picks 0 and 3.
        const QList<X509Certificate> chain = {certificates[(round * 3) % 7], certificates[(round / 2) % 7]};
        const auto info = CadesBesInfo::parse(CadesBes::assemble(chain, QByteArray(256, '\1'), attributes, *s_certificate));
        // Two is the least possible, the signer and one other: in round 0 both chain entries are
        // the same certificate and are embedded once.
        ASSERT_GE(info.certificates().size(), 2) << round;
        // Comparing field by field with a separate parse of the same DER would expose a value
        // mixed up between certificates that were read together or in earlier rounds.
        for (const X509Certificate &read : info.certificates()) {
            const X509Certificate fresh = X509Certificate::parse(read.der());
            EXPECT_EQ(read.subject().display(), fresh.subject().display()) << round;
            EXPECT_EQ(read.serialHex(), fresh.serialHex()) << round;
            EXPECT_EQ(read.issuerDer(), fresh.issuerDer()) << round;
            EXPECT_EQ(read.modulus(), fresh.modulus()) << round;
            EXPECT_EQ(read.sha256Fingerprint(), fresh.sha256Fingerprint()) << round;
        }
        EXPECT_EQ(info.certificates().first(), *s_certificate) << round;
        EXPECT_TRUE(info.certificates().contains(chain.first())) << round;
        EXPECT_TRUE(info.certificates().contains(chain.last())) << round;
    }
}

TEST_F(CadesBesTest, SigningTimeOutsideUtcTimeFailsBeforeTheSigner)
{
    int calls = 0;
    ravlo::RawSigner signer = [&calls](QByteArray toBeSigned) { return signNow(std::move(toBeSigned), &calls); };
    try {
        // UTCTime has two year digits, which CMS reads as 1950 to 2049, so the first moment of
        // 2050 is the earliest one past the range.
        ravlo::test::runTask(CadesBes::sign({}, "abc", signer, *s_certificate, DateTime::utc(2050, 1, 1),
                                            SigningCertificateStyle::etaSdk));
        FAIL();
    } catch (const ravlo::ArgumentError &e) {
        EXPECT_EQ(e.message(), u"Outside the UTCTime range"_s);
    }
    // The time must be refused while the attributes are being built; a failure after the callback
    // would already have used the signing key.
    EXPECT_EQ(calls, 0);
}

TEST_F(CadesBesTest, SignaturesReadBackAndVerifyForBothStyles)
{
    for (const auto style : {SigningCertificateStyle::etaSdk, SigningCertificateStyle::rfc5035}) {
        int calls = 0;
        const QByteArray content = u"{\"DOCUMENTTYPE\":\"I\",\"NAME\":\"شركة\"}"_s.toUtf8();
        const QByteArray cms = sign(content, style, {*s_ca}, &calls);
        // One signature must cost one call of the key.
        EXPECT_EQ(calls, 1);
        const auto info = CadesBesInfo::parse(cms);
        EXPECT_EQ(info.signerCertificate(), *s_certificate);
        EXPECT_EQ(info.certificateHash(), s_certificate->sha256Fingerprint());
        EXPECT_EQ(info.messageDigest(), ravlo::sha256(content));
        EXPECT_TRUE(info.verify(content)) << ravlo::toString(style).toStdString();
        // A single added space changes the content hash, so the signed message digest no longer
        // matches.
        EXPECT_FALSE(info.verify(QByteArray(content + ' ')));
    }
}

TEST_F(CadesBesTest, OpensslAcceptsBothStylesAndRefusesChangedContent)
{
    const QByteArray content = "{\"a\":\"1\"}";
    for (const auto style : {SigningCertificateStyle::etaSdk, SigningCertificateStyle::rfc5035}) {
        const QByteArray cms = sign(content, style, {*s_ca});
        EXPECT_TRUE(opensslAccepts(cms, content)) << ravlo::toString(style).toStdString();
        QByteArray changed = content;
        // Index 2 is the letter a in {"a":"1"}. The length stays the same, so the refusal comes
        // from the digest alone.
        changed[2] = 'b';
        EXPECT_FALSE(opensslAccepts(cms, changed));
        EXPECT_FALSE(CadesBesInfo::parse(cms).verify(changed));
    }
}

TEST_F(CadesBesTest, AgreesWithOpensslOnAlteredSignedAttributes)
{
    const QByteArray content = "abc";
    const QByteArray cms = sign(content, SigningCertificateStyle::rfc5035);
    const qsizetype timeAt = cms.indexOf("240131090507Z");
    ASSERT_GT(timeAt, 0);
    QByteArray altered = cms;
    // Offset 11 is the last digit of the seconds in 240131090507Z, turning 07 into 08. The edit
    // keeps all lengths, so the CMS still parses and the failure has to come from the signature.
    altered[timeAt + 11] = '8'; // one second later
    EXPECT_FALSE(opensslAccepts(altered, content));
    const auto info = CadesBesInfo::parse(altered);
    // The message-digest attribute was not touched, so it still matches the content. This shows
    // why digestMatches alone is not enough and verify needs the signature check as well.
    EXPECT_TRUE(info.digestMatches(content));
    EXPECT_FALSE(info.signatureVerifies());
    EXPECT_FALSE(info.verify(content));

    // The certificate hash inside the signed attributes, changed after signing.
    QByteArray hashChanged = cms;
    // A certificate cannot contain its own hash, so the match found is the one inside the
    // signing-certificate attribute.
    const qsizetype hashAt = cms.indexOf(s_certificate->sha256Fingerprint());
    ASSERT_GT(hashAt, 0);
    hashChanged[hashAt] = static_cast<char>(hashChanged[hashAt] ^ 0x01);
    EXPECT_FALSE(opensslAccepts(hashChanged, content));
    EXPECT_FALSE(CadesBesInfo::parse(hashChanged).verify(content));
}

TEST_F(CadesBesTest, RefusesACertificateHashOfAnotherCertificate)
{
    // Validly signed attributes that name the CA's hash instead of the signer's.
    const QByteArray content = "abc";
    const auto attributes =
        CadesBes::signedAttributes(ravlo::sha256(content), *s_ca, kSigningTime, SigningCertificateStyle::rfc5035);
    // Signs outside CadesBes::sign, which takes one certificate for both purposes; here the
    // attributes name the CA while assemble embeds the real signer.
    const QByteArray signature = s_key->sign(CadesBes::signedAttributesToSign(attributes));
    const QByteArray cms = CadesBes::assemble({}, signature, attributes, *s_certificate);
    const auto info = CadesBesInfo::parse(cms);
    EXPECT_TRUE(info.digestMatches(content));
    EXPECT_TRUE(info.signatureVerifies());
    // Digest and signature are both good, so this comparison is the one that makes verify refuse.
    EXPECT_FALSE(info.certificateHashMatches());
    EXPECT_FALSE(info.verify(content));
    // OpenSSL checks the signing-certificate attribute only in its CAdES mode.
    const QString trust = QDir(s_dir->path()).filePath(u"seal.pem"_s);
    // Here the chain is checked, and the self-signed signer certificate serves as its own trust
    // anchor. The any purpose keeps openssl from refusing the certificate for lacking e-mail
    // signing usage.
    EXPECT_FALSE(opensslAccepts(cms, content, {u"-cades"_s, u"-CAfile"_s, trust, u"-purpose"_s, u"any"_s}));
    // The counterpart with the right hash passes under the same options, so the refusal above is
    // not caused by the trust settings.
    const QByteArray good = sign(content, SigningCertificateStyle::rfc5035);
    EXPECT_TRUE(opensslAccepts(good, content, {u"-cades"_s, u"-CAfile"_s, trust, u"-purpose"_s, u"any"_s}));
}

TEST_F(CadesBesTest, MatchesTheCommittedSignatureByteForByte)
{
    // Byte equality needs all inputs fixed: key, certificate, content, empty chain and signing
    // time, as well as a signature without any random part. A deliberate change of the encoding
    // means new fixture files.
    const auto key = SoftwareRsaKey::fromPem(readFixture(u"seal.key"_s));
    const auto certificate = X509Certificate::parse(readFixture(u"seal.der"_s));
    const QByteArray content = readFixture(u"document.txt"_s);
    for (const auto &[style, file] : {std::pair{SigningCertificateStyle::etaSdk, u"document.etaSdk.p7s"_s},
                                      std::pair{SigningCertificateStyle::rfc5035, u"document.rfc5035.p7s"_s}}) {
        // The inner lambda is the coroutine and captures nothing; key and bytes reach it as
        // by-value parameters and so live in its frame.
        ravlo::RawSigner signer = [key](QByteArray toBeSigned) -> QCoro::Task<QByteArray> {
            return [](SoftwareRsaKey k, QByteArray octets) -> QCoro::Task<QByteArray> { co_return k.sign(octets); }(
                key, std::move(toBeSigned));
        };
        const QByteArray cms = ravlo::test::runTask(CadesBes::sign({}, content, signer, certificate, kSigningTime, style));
        EXPECT_EQ(cms.toHex().toStdString(), readFixture(file).toHex().toStdString()) << file.toStdString();
        EXPECT_TRUE(CadesBesInfo::parse(cms).verify(content));
    }
}

TEST_F(CadesBesTest, ReaderRefusesWhatIsNoUsableSignedData)
{
    const QByteArray cms = sign("abc", SigningCertificateStyle::etaSdk);
    // The wrapper is well formed but names the plain data type, ending in 7.1, where signed data
    // ends in 7.2.
    EXPECT_EQ(formatErrorOf(Der::sequence({Der::oid(u"1.2.840.113549.1.7.1"), Der::tlv(0xA0, Der::sequence({}))})),
              u"Not a CMS SignedData"_s);
    EXPECT_EQ(formatErrorOf(withSignerInfo(cms,
                                           [](QList<QByteArray> parts) {
                                               // Field 1 says who signed. Tag 80 is the key
                                               // identifier choice, which the reader refuses, in
                                               // place of the issuer and serial SEQUENCE.
                                               parts[1] = Der::tlv(0x80, QByteArray(20, '\x01'));
                                               return parts;
                                           })),
              u"Signer identified by key identifier"_s);
    EXPECT_EQ(formatErrorOf(withSignerInfo(cms,
                                           [](QList<QByteArray> parts) {
                                               // Field 3 is the A0 block of signed attributes. Once
                                               // it is gone the signature algorithm moves into its
                                               // place, so the reader has to look at the tag and
                                               // not just the position.
                                               parts.removeAt(3);
                                               return parts;
                                           })),
              u"No signed attributes"_s);
    QList<QByteArray> parts;
    for (const auto &n : DerNode::parse(cms).child(1).child(0).children())
        parts.append(n.encoded().toByteArray());
    // 31 00 is a valid but empty SET of SignerInfos.
    parts.last() = h("31 00");
    EXPECT_EQ(formatErrorOf(Der::sequence({Der::oid(u"1.2.840.113549.1.7.2"), Der::tlv(0xA0, Der::sequence(parts))})),
              u"No SignerInfo"_s);
}

TEST_F(CadesBesTest, ReadsAStandardEssCertIdWithSha256Named)
{
    const QByteArray content = "abc";
    QList<QByteArray> attributes =
        CadesBes::signedAttributes(ravlo::sha256(content), *s_certificate, kSigningTime, SigningCertificateStyle::etaSdk);
    // Names SHA-256 explicitly in the algorithm identifier, a form that neither signing style
    // writes but that the reader must accept.
    attributes.last() = CadesBes::attribute(
        u"1.2.840.113549.1.9.16.2.47",
        Der::sequence({Der::sequence({Der::sequence({Der::sequence({Der::oid(u"2.16.840.1.101.3.4.2.1")}),
                                                     Der::octetString(s_certificate->sha256Fingerprint())})})}));
    // The replaced attribute starts with 30 44 instead of 30 46, so it still belongs last after 30
    // 2F. Sorting again keeps the SET in DER order without relying on that, and it must come
    // before signing because the signature covers the sorted bytes.
    attributes = Der::sortEncodings(attributes);
    const QByteArray signature = s_key->sign(CadesBes::signedAttributesToSign(attributes));
    EXPECT_TRUE(CadesBesInfo::parse(CadesBes::assemble({}, signature, attributes, *s_certificate)).verify(content));
}
