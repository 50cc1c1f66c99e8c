// What a software token cannot be made to do on demand, shown with the fake Cryptoki library.
#include "core/crypto/rsa.h"
#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "data/signing/pkcs11/pkcs11_worker.h"
#include "data/signing/pkcs11_signing_key_provider.h"
#include "domain/services/cades_bes.h"
#include "domain/services/cades_document_signer.h"
#include "support/fake_cryptoki.h"
#include "support/run_task.h"
#include "support/scripted_pin.h"
#include "support/software_signing_key_provider.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <mutex>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::FakeCryptoki;
using ravlo::test::InMemoryPinStore;
using ravlo::test::runTask;
using ravlo::test::ScriptedPinPrompt;
using ravlo::test::SoftwareRsaKey;

namespace {

// Two independent key pairs: seal belongs to the certificate under test, other to a different
// certificate that must not be served by mistake.
struct Keys
{
    SoftwareRsaKey seal = SoftwareRsaKey::generate();
    SoftwareRsaKey other = SoftwareRsaKey::generate();
};

const Keys &keys()
{
    // Generating RSA keys is slow, so the pair is made once, on first use, and shared by all tests
    // of the process.
    static const Keys k;
    return k;
}

QByteArray privateKeyDer(const SoftwareRsaKey &key)
{
    // With a null pointer passed in, OpenSSL allocates the buffer itself. It is copied into the
    // QByteArray and has to be released with OPENSSL_free.
    unsigned char *out = nullptr;
    const int length = i2d_PrivateKey(key.key(), &out);
    QByteArray der(reinterpret_cast<const char *>(out), length);
    OPENSSL_free(out);
    return der;
}

X509Certificate sealCertificate()
{
    // Made once, so that the certificate on the token, the one asked for and the one compared with
    // are the same. The digits of organizationIdentifier are the RIN that tests pass to identity
    // and to the document signer.
    static const X509Certificate certificate = [] {
        ravlo::test::TestCertificateFields wanted;
        wanted.subject = {{u"C"_s, u"EG"_s}, {u"organizationIdentifier"_s, u"EG-100200300"_s}, {u"CN"_s, u"Seal"_s}};
        wanted.notAfter = DateTime::utc(2099, 1, 1);
        return ravlo::test::makeTestCertificate(keys().seal, wanted);
    }();
    return certificate;
}

constexpr quint64 fakeSlot = 7;
const QByteArray data = "the signed attributes";

// Runs a task that has to fail with a SigningFailure and hands that failure to the caller. If the
// task succeeds, the test is marked as failed and a placeholder is returned, because a function
// with a result cannot use FAIL. Other exceptions pass through.
template<typename T>
SigningFailure failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const SigningFailure &failure) {
        return failure;
    }
    ADD_FAILURE() << "no SigningFailure";
    return SigningFailure(SigningProblem::tokenError, u"none"_s);
}

// Lets a worker thread left behind at dispose end, then waits until its thread object is gone,
// however loaded the machine.
bool waitForWorkerEnd(const QPointer<QThread> &worker)
{
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (worker && !deadline.hasExpired()) {
        // processEvents alone does not carry out deleteLater here, as no event loop is running, so
        // the deferred deletions are sent explicitly. The QPointer turns null once the thread
        // object is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return !worker;
}

// Gives each test a token with one certificate and its key, and a client of its own. Tests either
// call the client directly through sign or go through provider, which adds the PIN prompt and the
// PIN store.
class FakeToken : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests compare call counts with fixed numbers, so objects, switches and counters of the
        // previous test have to go first.
        fake.reset();
        fake.addObject(FakeCryptoki::certificateClass, sealCertificate().der(), "\x01", "Seal");
        // The same id as the certificate, which is how a certificate and its private key are
        // paired on a token.
        fake.addObject(FakeCryptoki::privateKeyClass, privateKeyDer(keys().seal), "\x01", "Seal key");
    }
    void TearDown() override
    {
        runTask(client->dispose());
        Logger::get(u"Pkcs11").clearListeners();
    }

    // Each call makes a new provider, which has resolved nothing yet, while the prompt, the PIN
    // store and the client are shared with the earlier ones.
    std::shared_ptr<Pkcs11SigningKeyProvider> provider()
    {
        SigningSettings settings;
        settings.libraryPath = fake.path();
        return std::make_shared<Pkcs11SigningKeyProvider>(prompt.prompt(), pins, settings, client);
    }
    QString pinKey() const { return u"libfake_cryptoki.so:FAKE0001"_s; }
    // Goes past the provider, so no prompt and no remembered PIN take part. Without a PIN it can
    // only succeed on a session that is already logged in.
    QCoro::Task<QByteArray> sign(std::optional<QString> pin)
    {
        return client->sign(sealCertificate().der(), data, fake.path(), std::move(pin), fakeSlot);
    }
    bool verifies(const QByteArray &signature) const
    {
        const X509Certificate c = sealCertificate();
        return RsaPkcs1v15::verifySha256(data, *c.modulus(), *c.publicExponent(), signature);
    }

    FakeCryptoki fake{QStringLiteral(FAKE_CRYPTOKI_PATH)};
    std::shared_ptr<Pkcs11Client> client = std::make_shared<Pkcs11Client>();
    std::shared_ptr<InMemoryPinStore> pins = std::make_shared<InMemoryPinStore>();
    ScriptedPinPrompt prompt;
};

TEST_F(FakeToken, RefusedRememberedPinIsForgottenAndThePromptAsksAgain)
{
    // The wrong remembered PIN costs the first C_Login. It is then removed, the prompt supplies
    // 1234 and the second C_Login succeeds, which makes two calls in all.
    pins->pins.insert(pinKey(), u"0000"_s);
    prompt.answer(PinEntry{u"1234"_s, true});
    const SigningIdentity identity = runTask(provider()->identity(std::nullopt));
    EXPECT_EQ(identity.certificate, sealCertificate());
    EXPECT_EQ(pins->removed, QList<QString>{pinKey()});
    ASSERT_EQ(prompt.requests().size(), 1);
    EXPECT_EQ(prompt.requests().first(), (PinRequest{u"FAKE SEAL"_s, true, true, false}));
    // Written only after the token took it.
    EXPECT_EQ(pins->pins.value(pinKey()), u"1234"_s);
    EXPECT_EQ(fake.calls("C_Login"), 2);
}

TEST_F(FakeToken, LockedPinEndsTheFlowWithoutAskingAgain)
{
    fake.set("pinLocked", 1);
    prompt.answer(PinEntry{u"1234"_s, true});
    // A second answer is ready, so a second prompt would be answered and show up in the count
    // instead of failing for lack of an answer.
    prompt.answer(PinEntry{u"1234"_s, true});
    const SigningFailure failure = failureOf(provider()->identity(std::nullopt));
    EXPECT_EQ(failure.problem(), SigningProblem::pinLocked);
    EXPECT_EQ(failure.detail(), u"CKR_PIN_LOCKED"_s);
    EXPECT_EQ(prompt.requests().size(), 1);
    // The entry asked for the PIN to be remembered, but a PIN the token did not accept is not
    // stored.
    EXPECT_TRUE(pins->pins.isEmpty());
}

TEST_F(FakeToken, CancelledOrEmptyPinFailsAsCancelled)
{
    // An entry without text is treated like a cancelled prompt and never reaches the token as a
    // PIN.
    prompt.answer(PinEntry{QString(), true});
    const SigningFailure failure = failureOf(provider()->identity(std::nullopt));
    EXPECT_EQ(failure.problem(), SigningProblem::pinRequired);
    EXPECT_EQ(failure.message(), u"The PIN prompt was cancelled"_s);
}

TEST_F(FakeToken, TokenPulledOutAndBackIsSignedOnAFreshSessionWhenThePinIsGiven)
{
    EXPECT_TRUE(verifies(runTask(sign(u"1234"_s))));
    // Pulling the token out ends its session, and putting it back does not revive it. The client
    // still holds the old handle and finds out only when it next signs; the PIN given with that
    // call lets it open a second session and log in again.
    fake.set("tokenRemoved", 1);
    fake.set("tokenRemoved", 0);
    EXPECT_TRUE(verifies(runTask(sign(u"1234"_s))));
    EXPECT_EQ(fake.calls("C_OpenSession"), 2);
    EXPECT_EQ(fake.calls("C_Login"), 2);
}

TEST_F(FakeToken, TokenPulledOutFailsAsNotPresentWithoutPinOrWhileStillMissing)
{
    runTask(sign(u"1234"_s));
    fake.set("tokenRemoved", 1);
    fake.set("tokenRemoved", 0);
    // Without a PIN no new login is possible, so the lost session is reported as a missing token.
    // The client then knows that the session is gone, which is why the last request of this test
    // is answered with pinRequired instead.
    const SigningFailure withoutPin = failureOf(sign(std::nullopt));
    EXPECT_EQ(withoutPin.problem(), SigningProblem::tokenNotPresent);
    EXPECT_EQ(withoutPin.message(), u"No eSeal token is available (CKR_SESSION_HANDLE_INVALID)"_s);

    fake.set("tokenRemoved", 1);
    EXPECT_EQ(failureOf(sign(u"1234"_s)).problem(), SigningProblem::tokenNotPresent);
    // The next request after plugging it back in needs the PIN again.
    fake.set("tokenRemoved", 0);
    EXPECT_EQ(failureOf(sign(std::nullopt)).problem(), SigningProblem::pinRequired);
}

TEST_F(FakeToken, LaterSignaturesOfASessionSearchNeitherTheKeyNorTheMechanismsAgain)
{
    EXPECT_TRUE(verifies(runTask(sign(u"1234"_s))));
    const long long searches = fake.calls("C_FindObjectsInit");
    const long long mechanismCalls = fake.calls("C_GetMechanismList");
    // Guards the comparisons below: with a count of zero, both the equal and the doubled value
    // would hold without showing anything.
    ASSERT_GT(mechanismCalls, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(verifies(runTask(sign(std::nullopt))));
    EXPECT_EQ(fake.calls("C_FindObjectsInit"), searches);
    EXPECT_EQ(fake.calls("C_GetMechanismList"), mechanismCalls);

    // A new session (the token was pulled out and is back) looks both up again.
    fake.set("tokenRemoved", 1);
    fake.set("tokenRemoved", 0);
    EXPECT_TRUE(verifies(runTask(sign(u"1234"_s))));
    // Compared with the count of the first signature and not with a fixed number, so the test does
    // not depend on how many searches one lookup takes.
    EXPECT_EQ(fake.calls("C_FindObjectsInit"), 2 * searches);
    EXPECT_EQ(fake.calls("C_GetMechanismList"), 2 * mechanismCalls);
}

TEST_F(FakeToken, KeyHandleThatNamesAnotherObjectByNowIsLookedUpAgain)
{
    EXPECT_TRUE(verifies(runTask(sign(u"1234"_s))));
    // The session stays open, but the remembered handle now stands for another object. The client
    // has to notice this before relying on the handle, and it does so without a new session, as
    // the count below shows.
    fake.set("reverseObjects", 1);
    EXPECT_TRUE(verifies(runTask(sign(std::nullopt))));
    EXPECT_EQ(fake.calls("C_OpenSession"), 1);
}

TEST_F(FakeToken, ArgumentsBadOnInitializeIsRetriedWithOsLocking)
{
    fake.set("initNeedsArgs", 1);
    const QList<TokenInfo> tokens = runTask(client->tokens(fake.path()));
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens.first().slotId, fakeSlot);
    EXPECT_EQ(tokens.first().serialNumber, u"FAKE0001"_s);
    // The first C_Initialize passes no arguments and is refused; the second passes the locking
    // flag.
    EXPECT_EQ(fake.calls("C_Initialize"), 2);
    EXPECT_EQ(fake.get("initFlags"), 0x2); // CKF_OS_LOCKING_OK
}

TEST_F(FakeToken, RefusedSha256MechanismFallsBackToRsaOverTheDigestInfo)
{
    // The listener may be called on the worker thread while the test reads the lines on its own,
    // so both sides take the lock.
    std::mutex mutex;
    QStringList lines;
    Logger::get(u"Pkcs11").addListener([&](const LogRecord &record) {
        std::lock_guard lock(mutex);
        lines << record.message;
    });
    fake.set("refuseSha256", 1);
    EXPECT_TRUE(verifies(runTask(sign(u"1234"_s))));
    // This mechanism only pads and does not hash. The signature still verifies as SHA-256 because
    // the digest is wrapped in a DigestInfo before it is handed over.
    EXPECT_EQ(fake.get("lastMechanism"), 0x1); // CKM_RSA_PKCS
    std::lock_guard lock(mutex);
    EXPECT_TRUE(lines.contains(u"CKM_SHA256_RSA_PKCS refused; falling back to CKM_RSA_PKCS"_s));
}

TEST_F(FakeToken, SignatureLongerThanTheFirstBufferComesThroughTheSecondCall)
{
    // Larger than the 1024 bytes offered at first. The library then reports the length it needs,
    // and the second call comes with a buffer of exactly 1500.
    fake.set("signatureLength", 1500);
    const QByteArray signature = runTask(sign(u"1234"_s));
    ASSERT_EQ(signature.size(), 1500);
    EXPECT_EQ(quint8(signature.at(1)), 7);
    EXPECT_EQ(fake.get("firstSignBuffer"), 1024);
    EXPECT_EQ(fake.get("lastSignBuffer"), 1500);
}

TEST_F(FakeToken, OnlyKeyOfAnotherCertificateIsNotUsed)
{
    // The certificate's id matches no key; the token's only key belongs to another certificate.
    fake.reset();
    fake.addObject(FakeCryptoki::certificateClass, sealCertificate().der(), "\x01", "Seal");
    fake.addObject(FakeCryptoki::privateKeyClass, privateKeyDer(keys().other), "\x02", "Other key");
    // Being the only key on the token is not enough. It has to fit the certificate, as otherwise
    // the result would be a signature that does not verify.
    const SigningFailure failure = failureOf(sign(u"1234"_s));
    EXPECT_EQ(failure.problem(), SigningProblem::privateKeyNotFound);
    EXPECT_EQ(failure.message(), u"No private key for the certificate was found on the token"_s);
}

TEST_F(FakeToken, OnlyKeyWithAnotherIdIsUsedWhenItIsTheCertificatesKey)
{
    fake.reset();
    fake.addObject(FakeCryptoki::certificateClass, sealCertificate().der(), "\x01", "Seal");
    fake.addObject(FakeCryptoki::privateKeyClass, privateKeyDer(keys().seal), "\x02", "Seal key");
    // The ids differ, yet the key fits the certificate, so it is used. Together with the test
    // above this shows that the key material decides and not the id.
    EXPECT_TRUE(verifies(runTask(sign(u"1234"_s))));
}

TEST_F(FakeToken, SignUsesTheKeyOfTheCertificateChosenByIdentityAfterTheCacheExpired)
{
    // A second seal with its own key, for another RIN.
    ravlo::test::TestCertificateFields wanted;
    wanted.subject = {{u"C"_s, u"EG"_s}, {u"organizationIdentifier"_s, u"EG-999888777"_s}, {u"CN"_s, u"Other"_s}};
    wanted.notAfter = DateTime::utc(2099, 1, 1);
    wanted.serial = 0x2002;
    const X509Certificate other = ravlo::test::makeTestCertificate(keys().other, wanted);
    fake.addObject(FakeCryptoki::certificateClass, other.der(), "\x02", "Other");
    fake.addObject(FakeCryptoki::privateKeyClass, privateKeyDer(keys().other), "\x02", "Other key");

    ManualClock clock(DateTime::utc(2025, 3, 1, 10, 0, 0));
    SigningSettings settings;
    settings.libraryPath = fake.path();
    // From here on this name hides the function keys(), so everything that needs the generated
    // keys is prepared above.
    Pkcs11SigningKeyProvider keys(prompt.prompt(), pins, settings, client, clock);
    prompt.answer(PinEntry{u"1234"_s, false});
    const SigningIdentity identity = runTask(keys.identity(u"100200300"_s));
    ASSERT_EQ(identity.certificate, sealCertificate());

    // After the cache expired, each signature still belongs to the certificate it is asked for.
    clock.advance(std::chrono::seconds(121));
    EXPECT_TRUE(verifies(runTask(keys.sign(identity.certificate, data))));
    const QByteArray byOther = runTask(keys.sign(other, data));
    // Checked against the other certificate's public key, since verifies only knows the seal
    // certificate.
    EXPECT_TRUE(RsaPkcs1v15::verifySha256(data, *other.modulus(), *other.publicExponent(), byOther));
    EXPECT_EQ(prompt.requests().size(), 1);
}

TEST_F(FakeToken, PendingSignFailsWhenTheWorkerIsDisposedInsideABlockedCall)
{
    fake.set("blockSign", 1);
    // The task starts at once, so the request is under way before dispose is called.
    QCoro::Task<QByteArray> pending = sign(u"1234"_s);
    // Taken before dispose, after which the client no longer leads to the abandoned thread.
    const QPointer<QThread> worker = client->workerThread();
    ASSERT_TRUE(worker);
    runTask(client->dispose()); // gives up on the stuck worker after its wait
    const SigningFailure failure = failureOf(std::move(pending));
    EXPECT_EQ(failure.problem(), SigningProblem::tokenError);
    EXPECT_EQ(failure.message(), u"The signer was shut down"_s);
    EXPECT_FALSE(client->isRunning());
    // Let the abandoned worker finish: it answers nobody, closes its session, lets go of the library
    // (which may unload it, so the test does not call into it any more) and ends; its thread
    // object is then deleted on this thread.
    fake.releaseSign();
    EXPECT_TRUE(waitForWorkerEnd(worker));
}

// Notes whether the client was already gone when the call failed.
QCoro::Task<> noteFailure(QCoro::Task<QByteArray> call, const bool *clientGone, std::optional<bool> *goneAtFailure)
{
    try {
        co_await std::move(call);
    } catch (const SigningFailure &failure) {
        // Other messages leave the optional empty, so a failure for a different reason does not
        // pass for the expected one.
        if (failure.message() == u"The signer was shut down"_s)
            *goneAtFailure = *clientGone;
    }
}

TEST_F(FakeToken, CallWaitingWhenItsClientIsDestroyedFailsOnlyAfterTheDestructor)
{
    // Resuming the caller inside the destructor would run its code on a half-destroyed client.
    fake.set("blockSign", 1);
    bool clientGone = false;
    std::optional<bool> goneAtFailure;
    QCoro::Task<> watching = noteFailure(sign(u"1234"_s), &clientGone, &goneAtFailure);
    const QPointer<QThread> worker = client->workerThread();
    ASSERT_TRUE(worker);
    // The request is with the worker, inside C_Sign.
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    // The worker must be inside the blocked call before the client goes, as otherwise the test
    // would cover only a request that had not begun.
    while (fake.calls("C_Sign") == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    ASSERT_EQ(fake.calls("C_Sign"), 1);
    // The fixture holds the client here, so the destructor runs within this line. The flag is set
    // only afterwards: a caller resumed inside the destructor would still read false.
    client.reset();
    clientGone = true;
    runTask(std::move(watching));
    EXPECT_EQ(goneAtFailure, std::optional(true));
    fake.releaseSign();
    EXPECT_TRUE(waitForWorkerEnd(worker));
    // TearDown disposes the client and needs one to be there.
    client = std::make_shared<Pkcs11Client>();
}

TEST_F(FakeToken, AbandonedWorkerNeitherLogsOutNorFinalizesUnderItsSuccessor)
{
    // A short wait before dispose gives up on the stuck worker, so the test is not held up.
    client = std::make_shared<Pkcs11Client>(std::chrono::milliseconds(200));
    fake.set("blockSign", 1);
    QCoro::Task<QByteArray> pending = sign(u"1234"_s);
    const QPointer<QThread> abandoned = client->workerThread();
    ASSERT_TRUE(abandoned);
    runTask(client->dispose());
    EXPECT_EQ(failureOf(std::move(pending)).message(), u"The signer was shut down"_s);

    // The successor signs while the first worker is still inside C_Sign; then that call returns.
    fake.set("blockSign", 0);
    EXPECT_TRUE(verifies(runTask(sign(u"1234"_s))));
    fake.releaseSign();
    ASSERT_TRUE(waitForWorkerEnd(abandoned));

    // Still initialized and logged in: the next signature needs no PIN.
    EXPECT_TRUE(verifies(runTask(sign(std::nullopt))));
    // The successor took over the library as it was, already initialized. A C_Finalize or C_Logout
    // from the abandoned worker would have ended the login the successor relies on, since a login
    // holds for all sessions of the application with the token.
    EXPECT_EQ(fake.calls("C_Initialize"), 1);
    EXPECT_EQ(fake.calls("C_Finalize"), 0);
    EXPECT_EQ(fake.calls("C_Logout"), 0);
    runTask(client->dispose());
    EXPECT_EQ(fake.calls("C_Finalize"), 1);
}

TEST_F(FakeToken, CertificateIsListedWithTheTokensOnlyKeyWhenNoKeyHasAnId)
{
    struct Case
    {
        const char *name;
        QByteArray certificateId;
        QByteArray keyId;
        bool hasKey;
    };
    const Case cases[] = {
        {"certificate with an id, key without", "\x01", {}, true},
        {"neither with an id", {}, {}, true},
        {"matching ids", "\x01", "\x01", true},
        {"key of another id", "\x01", "\x02", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset();
        fake.addObject(FakeCryptoki::certificateClass, sealCertificate().der(), c.certificateId, "Seal");
        fake.addObject(FakeCryptoki::privateKeyClass, privateKeyDer(keys().seal), c.keyId, "Seal key");
        const QList<TokenCertificate> listed = runTask(client->certificates(fake.path(), fakeSlot, u"1234"_s));
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed.first().hasPrivateKey, c.hasKey);
        // Ends the login, so the next case starts afresh on the objects it has put on the token.
        runTask(client->logout());
    }
}

TEST_F(FakeToken, SecondIdentityAndSignaturesWithin120SecondsUseTheCachedResolution)
{
    ManualClock clock(DateTime::utc(2025, 3, 1, 10, 0, 0));
    SigningSettings settings;
    settings.libraryPath = fake.path();
    settings.certificateSerial = sealCertificate().serialHex();
    const auto keys = std::make_shared<Pkcs11SigningKeyProvider>(prompt.prompt(), pins, settings, client, clock);
    prompt.answer(PinEntry{u"1234"_s, false});
    EXPECT_EQ(runTask(keys->identity(std::nullopt)).certificate, sealCertificate());
    const long long walks = fake.calls("C_FindObjects");
    const long long listings = fake.calls("C_GetSlotList");

    // Still within the 120 seconds, so the identity comes from the cache and no object is searched
    // for.
    clock.advance(std::chrono::seconds(119));
    EXPECT_EQ(runTask(keys->identity(std::nullopt)).certificate, sealCertificate());
    EXPECT_EQ(fake.calls("C_FindObjects"), walks);

    // Two documents signed within the lifetime of the cache: no token listing, no prompt.
    CadesBesDocumentSigner signer(keys, SigningCertificateStyle::etaSdk, true, true, clock);
    for (const QByteArray &text : {"\"A\"\"1\""_ba, "\"A\"\"2\""_ba}) {
        const QList<DocumentSignature> signatures = runTask(signer.sign(text, u"100200300"_s));
        ASSERT_EQ(signatures.size(), 1);
        // The text is given to verify separately, so each signature is checked against the
        // document it was made for.
        EXPECT_TRUE(CadesBesInfo::parse(QByteArray::fromBase64(signatures.first().value.toLatin1())).verify(text));
    }
    EXPECT_EQ(fake.calls("C_GetSlotList"), listings);
    EXPECT_EQ(prompt.requests().size(), 1);
}

} // namespace
