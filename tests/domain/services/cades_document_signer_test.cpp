/*
 * Drives CadesBesDocumentSigner with an in-memory key provider and a hand-set clock. A text and an
 * issuer RIN go in; the signer asks the provider for an identity, checks the certificate's RIN and
 * validity, has the provider sign, and returns the CMS as Base64. Tests steer it by setting
 * errors, keys or flags on the provider they share with the signer, and read the provider's record
 * of calls to see how far it got. Refusals are expected as SigningFailure, with a problem code, a
 * message and a token detail.
 */
#include "domain/services/cades_document_signer.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "domain/services/cades_bes.h"
#include "domain/services/canonical_serializer.h"
#include "support/openssl_cli.h"
#include "support/run_task.h"
#include "support/software_signing_key_provider.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using ravlo::CadesBesDocumentSigner;
using ravlo::CadesBesInfo;
using ravlo::DateTime;
using ravlo::DerNode;
using ravlo::DocumentSignature;
using ravlo::ManualClock;
using ravlo::SigningCertificateStyle;
using ravlo::SigningFailure;
using ravlo::SigningIdentity;
using ravlo::SigningProblem;
using ravlo::X509Certificate;
using ravlo::test::SoftwareRsaKey;
using ravlo::test::SoftwareSigningKeyProvider;
using ravlo::test::TestCertificateFields;

namespace {

// Two keys generated once: the signer's and a CA's (also used as "another key").
struct Keys
{
    SoftwareRsaKey signer = SoftwareRsaKey::generate();
    SoftwareRsaKey ca = SoftwareRsaKey::generate();
};

const Keys &keys()
{
    // Built on the first call and kept until the program ends, so key generation runs once and
    // pointers to these keys, such as the issuer key in sealCertificate, stay valid.
    static const Keys k;
    return k;
}

X509Certificate caCertificate()
{
    TestCertificateFields wanted;
    wanted.subject = {{u"C"_s, u"EG"_s}, {u"CN"_s, u"Test CA"_s}};
    wanted.isCa = true;
    wanted.serial = 1;
    return ravlo::test::makeTestCertificate(keys().ca, wanted);
}

// Issues a certificate for the signer's key under the test CA. Tests compare a fresh result with
// the one a rig was given, so equal arguments have to yield equal certificates; the fixed keys and
// dates serve that.
X509Certificate sealCertificate(QList<QPair<QString, QString>> subject = {{u"C"_s, u"EG"_s},
                                                                          {u"organizationIdentifier"_s, u"EG-100200300"_s},
                                                                          {u"CN"_s, u"Seal"_s}},
                                DateTime notAfter = DateTime::utc(2026, 12, 31, 23, 59, 59))
{
    // Static because the wanted fields keep only a pointer to the issuer.
    static const X509Certificate ca = caCertificate();
    TestCertificateFields wanted;
    wanted.subject = std::move(subject);
    wanted.notBefore = DateTime::utc(2024, 1, 1);
    wanted.notAfter = notAfter;
    wanted.issuerKey = &keys().ca;
    wanted.issuer = &ca;
    return ravlo::test::makeTestCertificate(keys().signer, wanted);
}

// Bundles what a signer needs. The provider is shared, so a test can change it after the signer
// was made and the signer sees the change on its next call.
struct SignerRig
{
    std::shared_ptr<SoftwareSigningKeyProvider> provider;
    // Lies inside the default validity of 2024 to 2026, and one second after the end of the
    // certificate used in the expiry test.
    ManualClock clock{DateTime::utc(2025, 3, 1, 10, 30, 15)};

    explicit SignerRig(X509Certificate certificate = sealCertificate())
        : provider(std::make_shared<SoftwareSigningKeyProvider>(keys().signer,
                                                                SigningIdentity{certificate, {caCertificate()}}))
    {
    }

    // The parameters are in a different order than in the constructor, which takes style, chain
    // flag and RIN check. The two flags are both bool, so swapping them would compile without
    // complaint.
    CadesBesDocumentSigner signer(bool checkRin = true, bool includeCaChain = true,
                                  SigningCertificateStyle style = SigningCertificateStyle::etaSdk) const
    {
        return CadesBesDocumentSigner(provider, style, includeCaChain, checkRin, clock);
    }
};

// Hands back the failure so that a test can check its parts. A signature that succeeds turns into
// a runtime_error, and exceptions of other types pass through, so both fail the test.
SigningFailure signingFailureOf(CadesBesDocumentSigner &signer, const QByteArray &text, const QString &rin)
{
    try {
        ravlo::test::runTask(signer.sign(text, rin));
    } catch (const SigningFailure &f) {
        return f;
    }
    throw std::runtime_error("no SigningFailure");
}

} // namespace

TEST(CadesBesDocumentSigner, ReturnsOneTypeISignatureThatVerifiesForTheUtf8Text)
{
    SignerRig rig;
    for (const auto style : {SigningCertificateStyle::etaSdk, SigningCertificateStyle::rfc5035}) {
        auto signer = rig.signer(true, true, style);
        const QByteArray text = u"\"ISSUER\"\"NAME\"\"شركة النيل\""_s.toUtf8();
        const auto signatures = ravlo::test::runTask(signer.sign(text, u"100200300"_s));
        ASSERT_EQ(signatures.size(), 1);
        EXPECT_EQ(signatures[0].signatureType, u"I"_s);
        const QByteArray cms = QByteArray::fromBase64(signatures[0].value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Encoding the decoded bytes again must give the same string, which rules out line breaks,
        // missing padding and the URL alphabet.
        EXPECT_EQ(QString::fromLatin1(cms.toBase64()), signatures[0].value);
        const auto info = CadesBesInfo::parse(cms);
        EXPECT_TRUE(info.verify(text));
        EXPECT_EQ(info.signerCertificate(), sealCertificate());
        // The signer's certificate and the one CA certificate from the rig's identity.
        EXPECT_EQ(info.certificates().size(), 2);
    }
    // The RIN of the document also reaches the provider, as the key for choosing an identity.
    EXPECT_EQ(rig.provider->identityRequests.first(), u"100200300"_s);
}

TEST(CadesBesDocumentSigner, SignsTheSerializedBytesOfALoneSurrogateAsOpensslVerifiesThem)
{
    // The serializer writes the lone surrogate as EF BF BD; re-encoding its text would write "?".
    const ravlo::JsonObject document{{u"description"_s, QString(u"pen "_s + QChar(0xD800) + u" blue"_s)}};
    const QByteArray canonical = ravlo::CanonicalSerializer::serializeDocumentUtf8(document);
    ASSERT_TRUE(canonical.contains("\xef\xbf\xbd"));

    SignerRig rig;
    auto signer = rig.signer();
    const auto signatures = ravlo::test::runTask(signer.sign(canonical, QString()));
    ASSERT_EQ(signatures.size(), 1);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An ASSERT inside the lambda leaves only the lambda, not the test. The file closes when the
    // lambda returns, so its bytes are on disk before openssl reads them.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(u"document.p7s"_s, QByteArray::fromBase64(signatures[0].value.toLatin1()));
    write(u"document.txt"_s, canonical);
    // The file names are relative, so openssl has to run in the temporary directory. The chain
    // check is off because the test CA is not among the trusted ones.
    const ravlo::test::OpensslRun run = ravlo::test::runOpenssl(
        {u"cms"_s, u"-verify"_s, u"-noverify"_s, u"-binary"_s, u"-inform"_s, u"DER"_s, u"-in"_s, u"document.p7s"_s,
         u"-content"_s, u"document.txt"_s, u"-out"_s, u"verified.txt"_s},
        dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST(CadesBesDocumentSigner, LogsEachSignatureOnItsNamedLogger)
{
    ravlo::Logger &logger = ravlo::Logger::get(u"CadesBesDocumentSigner");
    logger.setLevel(ravlo::LogLevel::fine);
    QList<ravlo::LogRecord> records;
    logger.addListener([&](const ravlo::LogRecord &record) { records.append(record); });
    // The logger is shared by name across the program, so its level and listeners must be reset
    // even when an ASSERT leaves early. The guard is declared after records and therefore runs
    // before that list is destroyed, so no listener is left with a dangling reference.
    const auto restore = qScopeGuard([&] {
        logger.clearListeners();
        logger.setLevel(std::nullopt);
    });

    SignerRig rig;
    auto signer = rig.signer();
    // Eight UTF-16 code units in eleven bytes.
    const auto signatures = ravlo::test::runTask(signer.sign(u"\"A\"\"ب😀\""_s.toUtf8(), QString()));
    // The log gives the size of the decoded CMS, not the length of its Base64 text.
    const qsizetype cmsBytes = QByteArray::fromBase64(signatures[0].value.toLatin1()).size();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].level, ravlo::LogLevel::fine);
    // The count is in UTF-16 units, where the emoji takes two, not in UTF-8 bytes, which would
    // give 11. The subject is shown in reverse, with CN first although the certificate starts with
    // C.
    EXPECT_EQ(records[0].message, u"Signed 8 chars with CN=Seal, organizationIdentifier=EG-100200300, C=EG ("_s
                                      + QString::number(cmsBytes) + u" bytes)"_s);
}

TEST(CadesBesDocumentSigner, SignsWithTheClockReadingAsSigningTime)
{
    SignerRig rig;
    auto signer = rig.signer();
    const auto signatures = ravlo::test::runTask(signer.sign("x"_ba, QString()));
    const auto info = CadesBesInfo::parse(QByteArray::fromBase64(signatures[0].value.toLatin1()));
    // The signed attributes are in DER order, and the signing time comes second, after the shorter
    // content type. Within it child(0) is the OID and child(1) the SET that holds the time.
    const DerNode signingTime = DerNode::parse(info.signedAttributes()).child(1);
    EXPECT_EQ(signingTime.child(0).oid(), u"1.2.840.113549.1.9.5"_s);
    EXPECT_EQ(signingTime.child(1).child(0).time(), DateTime::utc(2025, 3, 1, 10, 30, 15));
}

TEST(CadesBesDocumentSigner, RefusesACertificateOfAnotherRinOnlyWhenChecking)
{
    SignerRig rig;
    auto checking = rig.signer(true);
    // The certificate's organizationIdentifier EG-100200300 yields the RIN 100200300, which
    // differs from the 999888777 passed here.
    const auto failure = signingFailureOf(checking, "x"_ba, u"999888777"_s);
    EXPECT_EQ(failure.problem(), SigningProblem::certificateMismatch);
    EXPECT_EQ(failure.message(),
              u"The eSeal certificate was issued to RIN 100200300, but the document issuer is 999888777"_s);
    EXPECT_EQ(failure.tokenDetail(), u"CN=Seal, organizationIdentifier=EG-100200300, C=EG"_s);
    // The refusal has to come before the key is used, so the provider must have no signature on
    // record.
    EXPECT_TRUE(rig.provider->signedFor.isEmpty());

    auto notChecking = rig.signer(false);
    EXPECT_EQ(ravlo::test::runTask(notChecking.sign("x"_ba, u"999888777"_s)).size(), 1);
    // An empty RIN passes even with the check on, as there is nothing to compare. The provider
    // then gets nullopt and not an empty string.
    EXPECT_EQ(ravlo::test::runTask(checking.sign("x"_ba, QString())).size(), 1);
    EXPECT_EQ(rig.provider->identityRequests.last(), std::nullopt);
}

TEST(CadesBesDocumentSigner, SignsWithACertificateWithoutRin)
{
    // VATEG-1234 does not give a RIN, so even a checking signer has nothing to hold against the
    // document's 999888777 and signs.
    SignerRig rig(sealCertificate({{u"C"_s, u"EG"_s}, {u"organizationIdentifier"_s, u"VATEG-1234"_s}, {u"CN"_s, u"Seal"_s}}));
    auto signer = rig.signer(true);
    EXPECT_EQ(ravlo::test::runTask(signer.sign("x"_ba, u"999888777"_s)).size(), 1);
}

TEST(CadesBesDocumentSigner, RefusesAnExpiredCertificateBeforeSigning)
{
    // Ends at 10:30:14, one second before the rig's clock of 10:30:15, which tests the upper bound
    // closely.
    SignerRig rig(sealCertificate({{u"CN"_s, u"Old Seal"_s}}, DateTime::utc(2025, 3, 1, 10, 30, 14)));
    auto signer = rig.signer();
    const auto failure = signingFailureOf(signer, "x"_ba, QString());
    EXPECT_EQ(failure.problem(), SigningProblem::certificateExpired);
    EXPECT_EQ(failure.message(),
              u"The eSeal certificate is not valid now (2024-01-01 00:00:00.000Z \u2013 2025-03-01 10:30:14.000Z)"_s);
    EXPECT_EQ(failure.tokenDetail(), u"CN=Old Seal"_s);
    EXPECT_TRUE(rig.provider->signedFor.isEmpty());
}

TEST(CadesBesDocumentSigner, LeavesTheChainOutWhenAsked)
{
    SignerRig rig;
    // The identity still contains the CA certificate; the second flag alone keeps it out of the
    // CMS.
    auto signer = rig.signer(true, false);
    const auto signatures = ravlo::test::runTask(signer.sign("x"_ba, QString()));
    const auto info = CadesBesInfo::parse(QByteArray::fromBase64(signatures[0].value.toLatin1()));
    EXPECT_EQ(info.certificates(), QList<X509Certificate>{sealCertificate()});
}

TEST(CadesBesDocumentSigner, WrapsIdentityErrorsThatAreNoSigningFailure)
{
    SignerRig rig;
    rig.provider->identityError = std::make_exception_ptr(ravlo::StorageFailure(u"keyring locked"_s));
    auto signer = rig.signer();
    const auto failure = signingFailureOf(signer, "x"_ba, QString());
    EXPECT_EQ(failure.problem(), SigningProblem::tokenError);
    // An error of the application's own kind is quoted with its type name, while the plain
    // standard exception further down contributes just its text.
    EXPECT_EQ(failure.message(), u"Could not read the eSeal certificate: StorageFailure(keyring locked)"_s);
    // Must stop the test when there is no cause, since rethrowing a null exception_ptr is
    // undefined behaviour.
    ASSERT_TRUE(failure.cause());
    EXPECT_THROW(std::rethrow_exception(failure.cause()), ravlo::StorageFailure);

    rig.provider->identityError = std::make_exception_ptr(std::runtime_error("worker died"));
    EXPECT_EQ(signingFailureOf(signer, "x"_ba, QString()).message(),
              u"Could not read the eSeal certificate: worker died"_s);

    // A SigningFailure already says what went wrong, so it comes through with its own problem and
    // message instead of being wrapped as tokenError.
    rig.provider->identityError =
        std::make_exception_ptr(SigningFailure(SigningProblem::pinRequired, u"The PIN prompt was cancelled"_s));
    const auto passed = signingFailureOf(signer, "x"_ba, QString());
    EXPECT_EQ(passed.problem(), SigningProblem::pinRequired);
    EXPECT_EQ(passed.message(), u"The PIN prompt was cancelled"_s);
}

TEST(CadesBesDocumentSigner, PassesFailuresOfTheTokenSignatureThrough)
{
    SignerRig rig;
    // This error arises in the signing step, after the identity was read and accepted. Problem and
    // token detail must arrive unchanged.
    rig.provider->signError =
        std::make_exception_ptr(SigningFailure(SigningProblem::pinLocked, u"locked"_s, u"CKR_PIN_LOCKED"_s));
    auto signer = rig.signer();
    const auto failure = signingFailureOf(signer, "x"_ba, QString());
    EXPECT_EQ(failure.problem(), SigningProblem::pinLocked);
    EXPECT_EQ(failure.tokenDetail(), u"CKR_PIN_LOCKED"_s);
}

TEST(CadesBesDocumentSigner, SignsForTheIdentityCertificateAndRefusesASignatureByAnotherKey)
{
    SignerRig rig;
    auto signer = rig.signer();
    ravlo::test::runTask(signer.sign("x"_ba, QString()));
    // The provider is told which certificate to sign for, and it must be the one from the identity
    // it supplied.
    ASSERT_EQ(rig.provider->signedFor.size(), 1);
    EXPECT_EQ(rig.provider->signedFor.first(), sealCertificate());

    // The provider now signs with the CA's key without reporting an error, while the identity
    // still names the seal certificate. The mismatch can only show when the finished signature is
    // checked against that certificate, so the signer must do this before returning.
    rig.provider->signWithKey = keys().ca;
    const auto failure = signingFailureOf(signer, "x"_ba, QString());
    EXPECT_EQ(failure.problem(), SigningProblem::privateKeyNotFound);
    EXPECT_EQ(failure.message(), u"No private key for the certificate was found on the token"_s);
    EXPECT_EQ(failure.tokenDetail(), u"CN=Seal, organizationIdentifier=EG-100200300, C=EG"_s);
}

TEST(CadesBesDocumentSigner, TakesDescriptionAndAvailabilityFromTheKeyProvider)
{
    SignerRig rig;
    rig.provider->m_description = u"Egypt Trust \u2014 Watchdata token \u00B7 SEAL 1"_s;
    rig.provider->m_available = false;
    // Both values are set on the provider, and the signer is const, so asking for them needs
    // neither a signature nor a change of state.
    const auto signer = rig.signer();
    EXPECT_EQ(signer.description(), u"Egypt Trust \u2014 Watchdata token \u00B7 SEAL 1"_s);
    EXPECT_FALSE(signer.isAvailable());
}

TEST(UnavailableDocumentSigner, RefusesEveryDocument)
{
    ravlo::UnavailableDocumentSigner signer;
    EXPECT_FALSE(signer.isAvailable());
    EXPECT_EQ(signer.description(), u"Not configured"_s);
    // The second pair is an empty text with an empty RIN, so empty input gets the same refusal and
    // not an early empty result.
    for (const auto &[text, rin] : {std::pair{"x"_ba, u"100200300"_s}, std::pair{QByteArray(), QString()}}) {
        try {
            ravlo::test::runTask(signer.sign(text, rin));
            FAIL();
        } catch (const SigningFailure &f) {
            EXPECT_EQ(f.problem(), SigningProblem::notConfigured);
            EXPECT_EQ(f.message(), u"Version 1.0 documents must be signed with an eSeal certificate, and no document "
                                   u"signer is configured."_s);
        }
    }
}
