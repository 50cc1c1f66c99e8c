// Token signing end to end on a SoftHSM2 token made by the test.
#include "core/crypto/x509.h"
#include "core/errors/failure.h"
#include "data/signing/pkcs11/pkcs11_module.h"
#include "data/signing/pkcs11/pkcs11_worker.h"
#include "data/signing/pkcs11_signing_key_provider.h"
#include "domain/services/cades_document_signer.h"
#include "support/run_task.h"
#include "support/scripted_pin.h"
#include "support/softhsm_token.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::InMemoryPinStore;
using ravlo::test::runTask;
using ravlo::test::ScriptedPinPrompt;
using ravlo::test::SoftHsmToken;

// OpenSC's call logger never frees what it allocates when it is loaded, and once unloaded its
// frames have no name: the leak is told by the loading frame that called into it.
extern "C" const char *__lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by name and reads one suppression per line. Each
    // pattern is matched as a substring against the function and module names in a leak's stack,
    // so one matching frame is enough. Renaming Pkcs11Worker::load or its namespace would quietly
    // disarm the first entry.
    return "leak:ravlo::Pkcs11Worker::load\nleak:pkcs11-spy.so\n";
}

namespace {

// The token is made once and shared by the suite, while the client, the PIN store and the prompt
// are members and so new for each test. Remembered PINs and scripted answers therefore never carry
// over from one test to the next.
class SoftHsmSigning : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // release() hands the token over to the raw static pointer, which TearDownTestSuite
        // deletes. A null result is no failure here: SetUp then skips each test with the text left
        // in s_whyNot.
        s_token = SoftHsmToken::create(&s_whyNot).release();
    }
    static void TearDownTestSuite()
    {
        delete s_token;
        s_token = nullptr;
    }

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but GoogleTest still calls TearDown,
        // so TearDown must not touch s_token.
        if (!s_token)
            GTEST_SKIP() << s_whyNot.toStdString();
    }
    // The spy test disposes the client itself before this runs, so dispose has to bear a second
    // call.
    void TearDown() override { runTask(client->dispose()); }

    static QString library() { return QString::fromUtf8(SoftHsmToken::libraryPath); }

    // Finds the token by its label because the slot id is only known from the listing. ADD_FAILURE
    // is used since a fatal assertion cannot return from a function with a result; the caller goes
    // on with an empty TokenInfo and the test is already marked as failed.
    TokenInfo sealToken()
    {
        const QList<TokenInfo> tokens = runTask(client->tokens(library()));
        for (const TokenInfo &token : tokens) {
            if (token.label == QString::fromUtf8(SoftHsmToken::label))
                return token;
        }
        ADD_FAILURE() << "no token labelled SEAL 1";
        return {};
    }

    // Each provider works on the fixture's own prompt, PIN store and client. That is how a test
    // can see which PINs were asked for or kept, and can ask the client about a login the provider
    // made.
    std::shared_ptr<Pkcs11SigningKeyProvider> provider(const QString &path = library())
    {
        SigningSettings settings;
        settings.libraryPath = path;
        return std::make_shared<Pkcs11SigningKeyProvider>(prompt.prompt(), pins, settings, client);
    }

    X509Certificate certificate(const QString &name) const
    {
        return X509Certificate::parse(s_token->certificateDer(name));
    }

    // Boils each certificate down to its common name, with "+key" added when a private key goes
    // with it. Sorting makes comparisons independent of the order in which the token returns its
    // objects.
    static QStringList subjects(const QList<TokenCertificate> &certificates)
    {
        QStringList names;
        for (const TokenCertificate &c : certificates)
            names << c.certificate.subject().commonName().value_or(QString()) + (c.hasPrivateKey ? u"+key"_s : u""_s);
        names.sort();
        return names;
    }

    static inline SoftHsmToken *s_token = nullptr;
    static inline QString s_whyNot;

    std::shared_ptr<Pkcs11Client> client = std::make_shared<Pkcs11Client>();
    std::shared_ptr<InMemoryPinStore> pins = std::make_shared<InMemoryPinStore>();
    ScriptedPinPrompt prompt;
};

#ifdef Q_OS_UNIX
// Whether the platform has the library loaded, asked without loading it.
bool isLoaded(const QString &path)
{
    // With RTLD_NOLOAD a handle comes back only if the library is already resident, yet it still
    // counts as one more reference. Without the dlclose this check would itself keep the library
    // loaded and falsify later answers.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

TEST_F(SoftHsmSigning, ModuleLetGoLeavesTheLibraryLoadedAndInitializedForItsOtherUser)
{
    // Two modules of one library, as a worker left behind and its successor have.
    std::unique_ptr<Pkcs11Module> first = Pkcs11Module::load(library());
    first->initialize();
    // The second module is loaded and initialized before the first closes. The order is the point:
    // the close must happen while another user still relies on the library.
    std::unique_ptr<Pkcs11Module> second = Pkcs11Module::load(library());
    second->initialize();
    first->close();
    first.reset();
    // Fatal on purpose, since the next line would call into unmapped code if the library were
    // gone.
    ASSERT_TRUE(isLoaded(library()));
    // One C_Finalize ends Cryptoki for the whole process, after which listing slots fails. An
    // answer here shows that closing the first module did not finalize the library under the
    // second.
    EXPECT_FALSE(second->slotIds(true).isEmpty());
}
#endif

TEST_F(SoftHsmSigning, ListsTheSlotsWithTheInitialisedToken)
{
    const QList<TokenInfo> tokens = runTask(client->tokens(library()));
    ASSERT_FALSE(tokens.isEmpty());
    const TokenInfo seal = sealToken();
    EXPECT_TRUE(seal.present);
    // PKCS#11 pads these fields with blanks to a fixed width, 32 characters for the manufacturer
    // and 16 for the model. Exact equality therefore also checks that the padding is removed.
    EXPECT_EQ(seal.manufacturer, u"SoftHSM project"_s);
    EXPECT_EQ(seal.model, u"SoftHSM v2"_s);
    EXPECT_FALSE(seal.serialNumber.isEmpty());
    EXPECT_EQ(seal.displayName(), u"SEAL 1"_s);
    // Listing opens no session and needs no PIN.
    EXPECT_FALSE(runTask(client->isLoggedIn(library(), seal.slotId)));
}

TEST_F(SoftHsmSigning, WithoutPinOnlyPublicCertificatesShowAndThePinFlowRevealsAll)
{
    const TokenInfo seal = sealToken();
    // Private keys are private objects: before the login no certificate has one.
    const QStringList before = subjects(runTask(client->certificates(library(), seal.slotId)));
    EXPECT_TRUE(before.contains(u"Seal A"_s));
    EXPECT_TRUE(before.contains(u"Test Root CA"_s));
    // filter keeps the entries containing "+key", so an empty result means no certificate is
    // paired with a key yet. The names are printed if it fails.
    EXPECT_TRUE(before.filter(u"+key"_s).isEmpty()) << before.join(u", "_s).toStdString();

    // The second value of the entry says whether to remember the PIN. With false the store stays
    // empty below; the next test passes true and finds the PIN stored.
    prompt.answer(PinEntry{QString::fromUtf8(SoftHsmToken::pin), false});
    const auto keys = provider();
    // Called only for its effect, the login; the identity it returns is not needed.
    runTask(keys->identity(std::nullopt));
    ASSERT_EQ(prompt.requests().size(), 1);
    EXPECT_EQ(prompt.requests().first(), (PinRequest{u"SEAL 1"_s, false, true, false}));
    EXPECT_TRUE(pins->pins.isEmpty()); // not asked to remember

    // The login lasts in the worker: a listing without PIN now sees everything.
    EXPECT_TRUE(runTask(client->isLoggedIn(library(), seal.slotId)));
    // The expected names stand in sorted order, as subjects returns them. Only the two seals gain
    // a key; the CA certificates stay without one even after the login.
    EXPECT_EQ(subjects(runTask(client->certificates(library(), seal.slotId))),
              (QStringList{u"Seal A+key"_s, u"Seal B+key"_s, u"Test Issuing CA"_s, u"Test Root CA"_s}));
}

TEST_F(SoftHsmSigning, PicksTheCertificateByScoreAndCollectsItsChain)
{
    // One answer is scripted for two identity calls. The request count further down proves that
    // the second call did not prompt again.
    prompt.answer(PinEntry{QString::fromUtf8(SoftHsmToken::pin), true});
    const auto keys = provider();

    // Without a RIN the non-repudiation seal scores higher.
    const SigningIdentity best = runTask(keys->identity(std::nullopt));
    EXPECT_EQ(best.certificate, certificate(u"b"_s));
    // The chain starts with the issuer of the chosen certificate and ends at the root; the
    // certificate itself is not part of it.
    EXPECT_EQ(best.chain, (QList<X509Certificate>{certificate(u"inter"_s), certificate(u"root"_s)}));

    // The issuer's RIN outweighs it.
    const SigningIdentity forA = runTask(keys->identity(QString::fromUtf8(SoftHsmToken::rinA)));
    EXPECT_EQ(forA.certificate, certificate(u"a"_s));
    EXPECT_EQ(forA.chain, (QList<X509Certificate>{certificate(u"inter"_s), certificate(u"root"_s)}));

    // The PIN was asked once and, accepted, remembered under the token's key.
    EXPECT_EQ(prompt.requests().size(), 1);
    const TokenInfo seal = sealToken();
    // The serial number is read from the live token, while the library part of the key is spelled
    // out. A change in how keys are built shows up here, and would also leave PINs stored under
    // the former key unfound.
    EXPECT_EQ(pins->pins.value(u"libsofthsm2.so:"_s + seal.serialNumber), QString::fromUtf8(SoftHsmToken::pin));
}

TEST_F(SoftHsmSigning, CadesSignatureOfTheCanonicalTextVerifiesWithOpenssl)
{
    prompt.answer(PinEntry{QString::fromUtf8(SoftHsmToken::pin), false});
    CadesBesDocumentSigner signer(provider(), SigningCertificateStyle::etaSdk, true, true);
    // The signature covers bytes, not characters: each Arabic letter takes two bytes in UTF-8. The
    // same array is signed and later written as the content file, so both sides digest identical
    // input.
    const QByteArray canonical = u"\"ISSUER\"\"TYPE\"\"B\"\"ID\"\"100200300\"\"NAME\"\"شركة أ\""_s.toUtf8();
    const QList<DocumentSignature> signatures = runTask(signer.sign(canonical, QString::fromUtf8(SoftHsmToken::rinA)));
    ASSERT_EQ(signatures.size(), 1);
    EXPECT_EQ(signatures.first().signatureType, u"I"_s);

    QFile cms(s_token->path(u"document.p7s"_s));
    ASSERT_TRUE(cms.open(QIODevice::WriteOnly));
    // The signature value is Base64 text around a DER structure, and openssl is told to read DER,
    // so it is decoded first.
    cms.write(QByteArray::fromBase64(signatures.first().value.toLatin1()));
    cms.close();
    QFile content(s_token->path(u"document.txt"_s));
    ASSERT_TRUE(content.open(QIODevice::WriteOnly));
    content.write(canonical);
    // Closing flushes QFile's buffer; openssl, a separate process, could otherwise read a short
    // file.
    content.close();

    QByteArray output;
    // The content is passed separately because the signature is detached. -binary prevents line
    // ending conversion, which would change the digest, and -noverify skips only the check of the
    // signer's certificate chain, not that of the signature.
    const int exit = ravlo::test::runTool(u"openssl"_s,
                                          {u"cms"_s, u"-verify"_s, u"-noverify"_s, u"-binary"_s, u"-inform"_s,
                                           u"DER"_s, u"-in"_s, cms.fileName(), u"-content"_s, content.fileName(),
                                           u"-out"_s, s_token->path(u"verified.txt"_s)},
                                          s_token->dir(), &output);
    EXPECT_EQ(exit, 0) << output.toStdString();
}

TEST_F(SoftHsmSigning, SecondSignatureOpensNoSessionAndLogsInNoSecondTime)
{
    if (!QFileInfo::exists(QString::fromUtf8(SoftHsmToken::spyPath)))
        GTEST_SKIP() << "OpenSC's pkcs11-spy is not installed";
    // Kept loaded for good, so that the leak checker can still name the spy's frames at exit. A
    // static object, not a pointer an optimiser may drop, so nothing of it looks leaked.
    static QLibrary keepSpyLoaded(QString::fromUtf8(SoftHsmToken::spyPath));
    static const bool spyLoaded = [] {
        // The hint has to be set before load, because it takes effect when the library is loaded.
        keepSpyLoaded.setLoadHints(QLibrary::PreventUnloadHint);
        return keepSpyLoaded.load();
    }();
    Q_UNUSED(spyLoaded);
    const QString log = s_token->path(u"spy.log"_s);
    // The log is routed before the signer first uses the spy, so that the calls counted below land
    // in this file.
    SoftHsmToken::routeSpy(log);
    prompt.answer(PinEntry{QString::fromUtf8(SoftHsmToken::pin), false});
    CadesBesDocumentSigner signer(provider(QString::fromUtf8(SoftHsmToken::spyPath)), SigningCertificateStyle::etaSdk,
                                  true, true);
    runTask(signer.sign("first"_ba, QString::fromUtf8(SoftHsmToken::rinA)));
    runTask(signer.sign("second"_ba, QString::fromUtf8(SoftHsmToken::rinA)));
    // Disposed before the log is read, so that the worker is finished with the library by then.
    runTask(client->dispose());

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray calls = file.readAll();
    // The newline ends the match at the full function name. Without it "C_Sign" would also be
    // found in "C_SignInit" and the count of two would be wrong.
    const auto count = [&](const char *function) { return calls.count(QByteArray(QByteArray(function) + '\n')); };
    EXPECT_EQ(count("C_Initialize"), 1);
    EXPECT_EQ(count("C_OpenSession"), 1);
    EXPECT_EQ(count("C_Login"), 1);
    EXPECT_EQ(count("C_Sign"), 2);
    EXPECT_EQ(prompt.requests().size(), 1);
}

} // namespace

namespace {

TEST(OpenScSigning, WithoutAReaderTheProviderSaysTheLibraryReportsNoSlots)
{
    const QString openSc = u"/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so"_s;
    if (!QFileInfo::exists(openSc))
        GTEST_SKIP() << "OpenSC is not installed";
    const auto client = std::make_shared<Pkcs11Client>();
    if (!runTask(client->tokens(openSc)).isEmpty()) {
        // This test has no fixture and so no TearDown: the client must be disposed by hand before
        // GTEST_SKIP returns.
        runTask(client->dispose());
        GTEST_SKIP() << "a smart card reader is attached";
    }
    SigningSettings settings;
    settings.libraryPath = openSc;
    ScriptedPinPrompt prompt;
    Pkcs11SigningKeyProvider keys(prompt.prompt(), std::make_shared<InMemoryPinStore>(), settings, client);
    try {
        runTask(keys.identity(std::nullopt));
        // Not FAIL, which would return at once and miss the dispose at the end.
        ADD_FAILURE() << "no SigningFailure";
    } catch (const SigningFailure &failure) {
        EXPECT_EQ(failure.problem(), SigningProblem::tokenNotPresent);
        EXPECT_EQ(failure.message(), u"The PKCS#11 library reports no slots: is the token plugged in?"_s);
    }
    // With no token present the provider must give up before it asks the user for a PIN.
    EXPECT_TRUE(prompt.requests().isEmpty());
    runTask(client->dispose());
}

} // namespace
