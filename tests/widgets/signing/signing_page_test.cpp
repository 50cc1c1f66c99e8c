/*
 * Runs the signing page against a container, with token libraries behind it, and checks what it
 * shows, what its working copy holds and what reaches the database. SigningPageTest covers the
 * library modes and the remote signer; one subclass adds a SoftHSM token that really signs,
 * another the fake Cryptoki library for readers and pulled tokens. Settings are saved before
 * open(), so that the page starts from them, and later edits stay in the page until save(). PIN
 * prompts are answered from the script in pins. The last test calls certificateChips() without a
 * page.
 */
#include "signing_fixture.h"

#include "core/crypto/x509.h"
#include "presentation/app/commands/screen_command_registry.h"
#include "presentation/features/signing/view/certificate_tile.h"
#include "presentation/features/signing/view/signing_method_choice.h"
#include "presentation/features/signing/view/signing_page.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/synced_text_field.h"
#include "data/signing/pkcs11/pkcs11_worker.h"
#include "domain/services/cades_bes.h"
#include "support/fake_cryptoki.h"
#include "support/softhsm_token.h"
#include "support/software_signing_key_provider.h"
#include "support/time_scale.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// Only a path: the library may not be installed, so tests look for the file or skip when no token
// can be created.
const QString kSoftHsm = QString::fromLatin1(SoftHsmToken::libraryPath);

class SigningPageTest : public ServicesFixture
{
protected:
    SigningPage *open(int width = 1100)
    {
        auto *page = host(std::make_unique<SigningPage>(*services), width);
        loaded(services->settings.signingSettingsProvider);
        QApplication::processEvents();
        return page;
    }

    // Saves through the provider's holder and not into the table, so that the running container
    // has the new settings too.
    void saveSettings(SigningSettings settings)
    {
        loaded(services->settings.signingSettingsProvider);
        runTask(c().read(services->settings.signingSettingsProvider.holder())->save(settings));
    }

    // Runs the refresh command of the active screen, which for this page reads the token or the
    // signer status. The ASSERT leaves only this helper, so a test goes on after a failure here.
    void refreshKey()
    {
        const auto commands = c().read(services->shell.screenCommandRegistryProvider)->active();
        ASSERT_TRUE(commands && commands->refresh);
        commands->refresh();
    }

    // Rethrows the stored exception to get at its type. Gives null when there is no error or it is
    // of another type. The result points to one static copy, which the next call that finds a
    // failure overwrites.
    static SigningFailure *readFailure(SigningPage *page)
    {
        try {
            if (page->readError())
                std::rethrow_exception(page->readError());
        } catch (SigningFailure &f) {
            static SigningFailure kept(f);
            kept = f;
            return &kept;
        } catch (...) {
        }
        return nullptr;
    }

    // False when the page is still busy after 30 seconds, so callers assert the result before they
    // look at the page.
    bool idle(SigningPage *page) { return test::waitUntil([&] { return !page->busy(); }, 30000); }
};

TEST_F(SigningPageTest, TheLibraryModesAndWhatTheyResolve)
{
    const QString missing = dir.filePath(u"nowhere/libtoken.so"_s);
    // A path of blanks counts as none and puts the page in detect mode, where the installed
    // libraries decide; another path puts it in file mode, even when the file is missing. So "   "
    // with nothing installed gives notConfigured, and the missing file gives libraryNotFound.
    const struct
    {
        const char *name;
        QString stored;
        QList<KnownPkcs11Library> installed;
        bool fileMode;
        bool canRead;
        std::optional<SigningProblem> f5;
    } cases[] = {
        {"blanks, nothing installed", u"   "_s, {}, false, false, SigningProblem::notConfigured},
        {"blanks, SoftHSM2 installed", u"  "_s, {{u"SoftHSM2"_s, u"libsofthsm2.so"_s, {kSoftHsm}}}, false, true, std::nullopt},
        {"a missing file", missing, {}, true, false, SigningProblem::libraryNotFound},
    };
    for (const auto &c : cases) {
        // The list is handed over in start(), so a change needs new services. The page goes first
        // because it was built on the old ones.
        libraries = c.installed;
        hosted.reset();
        services.reset();
        start();
        SigningSettings settings;
        settings.libraryPath = c.stored;
        saveSettings(settings);
        auto *page = open();
        EXPECT_EQ(page->libraryFileMode(), c.fileMode) << c.name;
        // The SoftHSM2 row can read only where that library is installed; elsewhere the same row
        // expects both buttons to be disabled.
        EXPECT_EQ(page->readButton()->isEnabled(), c.canRead && QFile::exists(kSoftHsm)) << c.name;
        EXPECT_EQ(page->testButton()->isEnabled(), page->readButton()->isEnabled()) << c.name;
        if (c.fileMode) {
            EXPECT_TRUE(page->libraryField()->shell()->lineIsError()) << c.name;
        }
        if (c.f5) {
            refreshKey();
            // There is no wait for idle() here: without a usable library the read has to fail
            // before the command returns, and must not leave the page busy.
            ASSERT_TRUE(readFailure(page)) << c.name;
            EXPECT_EQ(readFailure(page)->problem(), *c.f5) << c.name;
            EXPECT_FALSE(page->busy());
        }
        // Saving in detect mode stores an empty path.
        if (!c.fileMode) {
            runTask(page->save());
            // The local variable hides the fixture's stored() even in its own initialiser, hence
            // this->.
            const auto stored = this->stored(u"signing_settings"_s);
            ASSERT_TRUE(stored) << c.name;
            EXPECT_EQ(nlohmann::json::parse(stored->toStdString())["libraryPath"], "") << c.name;
        }
    }
}

TEST_F(SigningPageTest, AChipOrBrowsingSetsTheLibraryFile)
{
    libraries = {{u"SoftHSM2"_s, u"libsofthsm2.so"_s, {kSoftHsm}}};
    hosted.reset();
    services.reset();
    start();
    auto *page = open();
    if (!QFile::exists(kSoftHsm))
        GTEST_SKIP() << "SoftHSM2 is not installed";
    ASSERT_EQ(page->libraryChips().size(), 1);
    EXPECT_FALSE(page->libraryFileMode());
    QTest::mouseClick(page->libraryChips().first(), Qt::LeftButton);
    EXPECT_TRUE(page->libraryFileMode());
    EXPECT_EQ(page->working().libraryPath, kSoftHsm);

    // The prepared answers are static and would outlive this test, so they are reset before use
    // and again at the end.
    NativeDialogs::reset();
    NativeDialogs::preloadOpenFileName(std::nullopt);
    runTask(page->browse());
    EXPECT_EQ(page->working().libraryPath, kSoftHsm) << "a cancelled dialog changes nothing";
    NativeDialogs::preloadOpenFileName(u"/opt/token/libeTPkcs11.so.2"_s);
    runTask(page->browse());
    EXPECT_EQ(page->working().libraryPath, u"/opt/token/libeTPkcs11.so.2"_s);
    // Two patterns are needed because shared libraries often carry a version after the suffix:
    // "so" fits libtoken.so, "so.*" fits a name that ends in .so.2.
    EXPECT_EQ(NativeDialogs::lastOpenGroup().extensions, (QStringList{u"so"_s, u"so.*"_s}));
    EXPECT_EQ(NativeDialogs::lastOpenGroup().label, u"PKCS#11"_s);
    NativeDialogs::reset();
}

TEST_F(SigningPageTest, WithAnAccountThePageIsTheChoiceAlone)
{
    cloud.setSigners(Json::array({Json{{"name", "Station A"}, {"online", true}}}));
    addAccount();
    auto *page = open();
    // With an account and no stored method the remote signer is active, so the token's set-up goes
    // away, and the save command with it.
    EXPECT_TRUE(test::waitUntil([&] { return !page->tokenSetUpShown(); }, 20000));
    const auto commands = c().read(services->shell.screenCommandRegistryProvider)->active();
    ASSERT_TRUE(commands);
    EXPECT_TRUE(commands->refresh);
    EXPECT_FALSE(commands->save);
    // Opening the page may already have asked the service, so the refresh is proved by a count
    // that grows and not by a request being there.
    const auto reads = cloud.server().requests(u"/signing"_s).size();
    commands->refresh();
    EXPECT_TRUE(test::waitUntil([&] { return cloud.server().requests(u"/signing"_s).size() > reads; }, 20000));
    // The pictures show the station once it has been read.
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->signing.cloudSignersProvider).isLoading(); }, 20000));
    EXPECT_TRUE(page->choice()->signers()->texts().join(u'|').contains(u"Station A"_s));
    for (int width : {600, 1100})
        saveScreenshots(u"signing-page-account-%1"_s.arg(width), QSize(width, 800),
                        [&] { return std::unique_ptr<QWidget>(new SigningPage(*services)); });

    QTest::mouseClick(page->choice()->tokenCard(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return page->tokenSetUpShown(); }, 20000));
}

TEST_F(SigningPageTest, WithAnAccountTheSignerBlockShowsTheStationRead)
{
    cloud.setSigners(Json::array({Json{{"name", "Station A"}, {"online", true}, {"state", "ready"}}}));
    const auto showsStation = [](SigningPage *shown) {
        return shown->choice()->signers()->texts().join(u'|').contains(u"Station A"_s);
    };
    // The page opened before the account was set up follows it.
    auto *page = open();
    addAccount();
    EXPECT_TRUE(test::waitUntil([&] { return showsStation(page); }, 20000)) << page->choice()->signers()->texts().join(u'|').toStdString();
    // A page opened later, as a screen is, shows it at once.
    auto later = std::make_unique<SigningPage>(*services);
    later->resize(1100, 800);
    later->show();
    QApplication::processEvents();
    EXPECT_TRUE(showsStation(later.get())) << later->choice()->signers()->texts().join(u'|').toStdString();
    // And so does one opened after a restart, from the stored status while the service is slow
    // to answer.
    later.reset();
    // The pages go before the services they were built on. The database stays, and with it the
    // signer status stored there.
    hosted.reset();
    services.reset();
    // The slow answer lists no station. While it is pending, a Station A on the page can only come
    // from the stored status, and its disappearance later shows that the answer has arrived.
    cloud.server().route(u"GET"_s, u"/signing"_s, [](const RecordedRequest &) {
        return FakeReply::json(200, Json{{"signing", {{"signers", Json::array()}}}}).after(std::chrono::seconds(3));
    });
    start();
    auto *restarted = open();
    EXPECT_TRUE(test::waitUntil([&] { return c().read(services->signing.knownSignerStatus).has_value(); }, 20000));
    QApplication::processEvents();
    // Guards the next check: had the answer come already, the station shown would prove nothing
    // about the stored status.
    EXPECT_TRUE(c().read(services->signing.cloudSignersProvider).isLoading());
    EXPECT_TRUE(showsStation(restarted)) << restarted->choice()->signers()->texts().join(u'|').toStdString();
    // The answer, no station, replaces it.
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->signing.cloudSignersProvider).isLoading(); }, 8000));
    QApplication::processEvents();
    EXPECT_FALSE(showsStation(restarted));
    // Replaces the slow route, so that the refresh gets the station back without a delay.
    cloud.server().route(u"GET"_s, u"/signing"_s, [](const RecordedRequest &) {
        return FakeReply::json(200, Json{{"signing", {{"signers", Json::array({Json{{"name", "Station A"}, {"online", true}}})}}}});
    });
    refreshKey();
    EXPECT_TRUE(test::waitUntil([&] { return showsStation(restarted); }, 20000)) << restarted->choice()->signers()->texts().join(u'|').toStdString();
    // With the token chosen, above the token's set-up.
    QTest::mouseClick(restarted->choice()->tokenCard(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return restarted->tokenSetUpShown(); }, 20000));
    EXPECT_TRUE(showsStation(restarted)) << restarted->choice()->signers()->texts().join(u'|').toStdString();
    // A second restart, now with the token as the stored method: the page has to open with the
    // set-up shown and the signer block still filled.
    hosted.reset();
    services.reset();
    start();
    auto *withToken = open();
    EXPECT_TRUE(test::waitUntil([&] { return withToken->tokenSetUpShown(); }, 20000));
    EXPECT_TRUE(test::waitUntil([&] { return showsStation(withToken); }, 20000)) << withToken->choice()->signers()->texts().join(u'|').toStdString();
}

// The token of the test fixture, read and tested through the page.
class SigningPageTokenTest : public SigningPageTest
{
protected:
    void SetUp() override
    {
        // Created before the base set-up, so a machine without SoftHSM2 skips early. GoogleTest
        // still calls TearDown() after a skip; it copes, since resetting null pointers does
        // nothing and an empty weak pointer counts as expired.
        token = SoftHsmToken::create(&whyNot);
        if (!token)
            GTEST_SKIP() << whyNot.toStdString();
        SigningPageTest::SetUp();
        // Sets the library and no token or certificate, so those found in the working copy later
        // were chosen by the page.
        SigningSettings settings;
        settings.libraryPath = kSoftHsm;
        saveSettings(settings);
    }

    std::unique_ptr<SoftHsmToken> token;
    QString whyNot;
};

// No PIN is scripted, which stands for a cancelled prompt. The read still succeeds, because
// certificates can be listed without a login, but private keys stay hidden on the token until one.
// So the tiles are there, marked as having no key and disabled.
TEST_F(SigningPageTokenTest, AReadAsksForThePinOnceAndACancelLeavesNoCertificateToChoose)
{
    auto *page = open();
    refreshKey();
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(pins.requests().size(), 1);
    EXPECT_FALSE(pins.requests().first().offerRemember);
    EXPECT_FALSE(page->readError());
    const auto tiles = page->tiles();
    ASSERT_FALSE(tiles.isEmpty());
    for (CertificateTile *tile : tiles) {
        EXPECT_TRUE(tile->chipTexts().contains(u"No private key"_s)) << tile->titleText().toStdString();
        EXPECT_FALSE(tile->isEnabled());
    }
    // The saved settings named no token; the read filled in the label.
    EXPECT_EQ(page->working().tokenLabel, QString::fromLatin1(SoftHsmToken::label));
    EXPECT_TRUE(page->forgetButton()->isEnabled());
}

TEST_F(SigningPageTokenTest, ATestSignsWithTheUnsavedChoicesAndAForgottenPinIsAskedAgain)
{
    auto *page = open();
    pins.answer(PinEntry{QString::fromLatin1(SoftHsmToken::pin), false});
    refreshKey();
    ASSERT_TRUE(idle(page));
    ASSERT_FALSE(page->tiles().isEmpty());
    // Seal A, chosen on its tile, remembered, in the unsaved standard form.
    CertificateTile *sealA = nullptr;
    // Looks the seal up by its registration number, so the order of the tiles does not matter.
    for (CertificateTile *tile : page->tiles()) {
        if (tile->certificate().certificate.subject().taxRegistrationNumber() == QString::fromLatin1(SoftHsmToken::rinA))
            sealA = tile;
    }
    ASSERT_TRUE(sealA);
    EXPECT_TRUE(sealA->isEnabled());
    // Serial and title are copied out now, because the click below leaves sealA dangling and both
    // are compared later.
    const QString serial = sealA->certificate().certificate.serialHex();
    const QString sealName = sealA->titleText();
    QTest::mouseClick(sealA, Qt::LeftButton); // the tiles are made again: sealA goes
    EXPECT_EQ(page->working().certificateSerial, serial);
    // Changes the working copy alone. The test that follows has to sign with these values although
    // the database does not hold them yet.
    page->update([](SigningSettings s) {
        s.certificateAttribute = SigningCertificateStyle::rfc5035;
        s.rememberPin = true;
        return s;
    });

    pins.answer(PinEntry{QString::fromLatin1(SoftHsmToken::pin), true});
    // Ends the login left by the read. Otherwise the token could sign without asking, and the PIN
    // to be remembered would not be entered.
    runTask(c().read(services->signing.tokenServiceProvider)->logout());
    runTask(page->test());
    ASSERT_TRUE(page->testMessage());
    EXPECT_TRUE(page->testPassed()) << page->testMessage()->toStdString();
    EXPECT_TRUE(page->testMessage()->startsWith(u"A test signature was created with \""_s));
    EXPECT_TRUE(page->testMessage()->contains(sealName));
    // The later checks count from here: no further prompt while the PIN is remembered, exactly one
    // more once it is forgotten.
    const int asked = int(pins.requests().size());

    // Remembered: the next test asks nothing, after forgetting it asks again.
    runTask(c().read(services->signing.tokenServiceProvider)->logout());
    runTask(page->test());
    EXPECT_TRUE(page->testPassed());
    EXPECT_EQ(pins.requests().size(), asked);
    runTask(page->forgetPin());
    bool anyPinLeft = false;
    // Remembered PINs lie under keys that start with "token:". Other entries of the key store may
    // stay, so only the prefix is checked.
    for (const QString &key : runTask(secrets->readAll()).keys())
        anyPinLeft = anyPinLeft || key.startsWith(u"token:"_s);
    EXPECT_FALSE(anyPinLeft);
    // There is no logout() before this test: forgetting the PIN has to end the login as well, or
    // no prompt would come. The empty answer cancels that prompt, and the test must then not pass.
    pins.answer(std::nullopt);
    runTask(page->test());
    EXPECT_EQ(pins.requests().size(), asked + 1);
    EXPECT_FALSE(page->testPassed());

    // Save stores the effective settings.
    runTask(page->save());
    const auto stored = nlohmann::json::parse(this->stored(u"signing_settings"_s)->toStdString());
    EXPECT_EQ(stored["certificateSerial"], serial.toStdString());
    EXPECT_EQ(stored["certificateAttribute"], "rfc5035");
    EXPECT_EQ(stored["libraryPath"], kSoftHsm.toStdString());

    for (int width : {600, 1100})
        saveScreenshots(u"signing-page-token-%1"_s.arg(width), QSize(width, 1900), [&]() -> std::unique_ptr<QWidget> {
            // A new page starts from the settings just saved. It is read and tested before it is
            // returned, so that the pictures contain the tiles and the result of the test.
            auto shown = std::make_unique<SigningPage>(*services);
            shown->resize(width, 1900);
            pins.answer(PinEntry{QString::fromLatin1(SoftHsmToken::pin), false});
            runTask(shown->read());
            pins.answer(PinEntry{QString::fromLatin1(SoftHsmToken::pin), false});
            runTask(shown->test());
            return shown;
        });
}

// Each tile lays out its title and subtitle in its own height, at the width it is shown in.
TEST_F(SigningPageTokenTest, TheTilesShowTheirTextsAtEveryWidth)
{
    // Two looks and two widths make four pages, each built after the look is applied.
    for (const bool dark : {false, true}) {
        applyLook(Look{false, dark}, nullptr);
        for (int width : {600, 1100}) {
            auto shown = std::make_unique<SigningPage>(*services);
            shown->resize(width, 1900);
            pins.answer(PinEntry{QString::fromLatin1(SoftHsmToken::pin), false});
            runTask(shown->read());
            shown->show();
            // Layout requests are posted events, and handling one can post another, so a single
            // round might measure labels that are not yet in place.
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            ASSERT_FALSE(shown->tiles().isEmpty());
            for (CertificateTile *tile : shown->tiles()) {
                // Direct children only: a label's geometry is in its parent's coordinates, so one
                // nested deeper could not be compared with the tile's rectangle.
                for (QLabel *label : tile->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
                    // Less than one line of height would cut the text off; lying outside the tile
                    // would clip it.
                    EXPECT_GE(label->height(), label->fontMetrics().height()) << width << (dark ? " dark " : " light ")
                                                                              << label->text().toStdString();
                    EXPECT_TRUE(tile->rect().contains(label->geometry())) << width << " " << label->text().toStdString();
                }
            }
        }
    }
    applyLook(Look{false, false}, nullptr);
}

// The real client, recording what it was given to sign; with `corrupt` its raw signatures come
// back with one bit flipped.
class RecordingTokenService final : public TokenService
{
public:
    explicit RecordingTokenService(bool corrupt = false) : m_corrupt(corrupt) {}

    QCoro::Task<QList<TokenInfo>> tokens(QString libraryPath) override { return m_client->tokens(libraryPath); }
    QCoro::Task<QList<TokenCertificate>> certificates(QString libraryPath, quint64 slotId, std::optional<QString> pin) override
    {
        return m_client->certificates(libraryPath, slotId, pin);
    }
    QCoro::Task<QByteArray> sign(QByteArray certificate, QByteArray data, QString libraryPath, std::optional<QString> pin,
                                 quint64 slotId) override
    {
        // Each call overwrites the last, so a test reads these before it signs again.
        signedCertificate = certificate;
        signedData = data;
        // Client and flag are copied into the coroutine, so nothing after the co_await touches
        // this object, and the client stays alive while its call is pending.
        auto client = m_client;
        const bool corrupt = m_corrupt;
        auto signing = client->sign(certificate, data, libraryPath, pin, slotId);
        QByteArray raw = co_await signing;
        // Flips the lowest bit of the middle byte and keeps the length: of 256 bytes, byte 128
        // changes. The result still looks like a signature but no longer fits the data.
        if (corrupt)
            raw[raw.size() / 2] = char(raw[raw.size() / 2] ^ 0x01);
        co_return raw;
    }
    QCoro::Task<bool> isLoggedIn(QString libraryPath, quint64 slotId) override { return m_client->isLoggedIn(libraryPath, slotId); }
    QCoro::Task<> logout() override { return m_client->logout(); }
    QCoro::Task<> dispose() override { return m_client->dispose(); }

    QByteArray signedCertificate;
    QByteArray signedData;

private:
    bool m_corrupt;
    std::shared_ptr<Pkcs11Client> m_client = std::make_shared<Pkcs11Client>();
};

TEST_F(SigningPageTokenTest, TheTestSignsWithTheUnsavedAttributeForm)
{
    hosted.reset();
    services.reset();
    // Kept under its own type beside the fixture's pointer, so that the test can read what was
    // recorded.
    auto recording = std::make_shared<RecordingTokenService>();
    tokenService = recording;
    start();
    auto *page = open();
    // Both forms take a turn as the one used and as the one that must be absent, so a signer that
    // ignored the choice, or wrote both, would fail.
    for (const auto &[used, other] : {std::pair{SigningCertificateStyle::rfc5035, SigningCertificateStyle::etaSdk},
                                      std::pair{SigningCertificateStyle::etaSdk, SigningCertificateStyle::rfc5035}}) {
        page->update([used](SigningSettings s) {
            s.certificateAttribute = used;
            return s;
        });
        pins.answer(PinEntry{QString::fromLatin1(SoftHsmToken::pin), false});
        runTask(page->test());
        EXPECT_TRUE(page->testPassed()) << page->testMessage().value_or(QString()).toStdString();
        ASSERT_FALSE(recording->signedData.isEmpty());
        const X509Certificate signer = X509Certificate::parse(recording->signedCertificate);
        // The data signed is the encoded set of signed attributes, so the bytes of the signing
        // certificate attribute can be searched for in it as they are.
        EXPECT_TRUE(recording->signedData.contains(CadesBes::signingCertificateV2(signer, used))) << valueName(used).toStdString();
        EXPECT_FALSE(recording->signedData.contains(CadesBes::signingCertificateV2(signer, other))) << valueName(used).toStdString();
        // Logs out so that the next round asks for a PIN again and takes the answer scripted for
        // it.
        runTask(c().read(services->signing.tokenServiceProvider)->logout());
    }
    // Nothing of it was saved.
    EXPECT_EQ(nlohmann::json::parse(stored(u"signing_settings"_s)->toStdString())["certificateAttribute"], "etaSdk");
    // The test made this token service and disposes of it itself, after the page and the container
    // that use it are gone.
    hosted.reset();
    services.reset();
    runTask(tokenService->dispose());
}

TEST_F(SigningPageTokenTest, ASignatureThatDoesNotVerifyFailsTheTest)
{
    hosted.reset();
    services.reset();
    // Login and signing work as usual with this service; the flipped bit alone makes the test
    // fail.
    tokenService = std::make_shared<RecordingTokenService>(true);
    start();
    auto *page = open();
    pins.answer(PinEntry{QString::fromLatin1(SoftHsmToken::pin), false});
    runTask(page->test());
    ASSERT_TRUE(page->testMessage());
    EXPECT_FALSE(page->testPassed());
    // The signer checks the raw signature against the certificate before the page verifies it.
    EXPECT_FALSE(page->testMessage()->startsWith(u"A test signature was created"_s)) << page->testMessage()->toStdString();
    EXPECT_TRUE(page->testMessage()->contains(u"private key"_s)) << page->testMessage()->toStdString();
    hosted.reset();
    services.reset();
    runTask(tokenService->dispose());
}

// Readers and pulled tokens, which a software token cannot show: the fake Cryptoki library.
class SigningPageReaderTest : public SigningPageTest
{
protected:
    void SetUp() override
    {
        SigningPageTest::SetUp();
        fake = std::make_unique<FakeCryptoki>(QString::fromUtf8(FAKE_CRYPTOKI_PATH));
    }

    void TearDown() override
    {
        // The base goes first, so page and container are gone before the fake library's settings
        // are reset.
        SigningPageTest::TearDown();
        fake->reset();
    }

    std::unique_ptr<FakeCryptoki> fake;
};

TEST_F(SigningPageReaderTest, AReadChoosesTheStoredReaderElseTheFirstTokenPresent)
{
    fake->set("slotCount", 2);
    SigningSettings settings;
    settings.libraryPath = fake->path();
    // Slot 8 is the second of the two readers; the first has slot 7.
    settings.slotId = 8;
    saveSettings(settings);
    auto *page = open();
    // The rows build on each other, as nothing is plugged in again between them. The first finds
    // the stored slot 8, the second falls back to 7 once 8 is pulled, and the third finds no token
    // while the working copy still names slot 7.
    const struct
    {
        const char *name;
        const char *pull;
        std::optional<qint64> slot;
        QString label;
        QString serial;
    } reads[] = {
        {"both present, the stored one second", nullptr, 8, u"FAKE SEAL 2"_s, u"FAKE0002"_s},
        {"the stored one pulled out", "removed:8", 7, u"FAKE SEAL"_s, u"FAKE0001"_s},
        {"every token pulled out", "tokenRemoved", 7, u"FAKE SEAL"_s, u"FAKE0001"_s},
    };
    for (const auto &read : reads) {
        if (read.pull)
            fake->set(read.pull, 1);
        refreshKey();
        ASSERT_TRUE(idle(page)) << read.name;
        QApplication::processEvents(); // the new parts are shown on the next turn
        EXPECT_FALSE(page->readError()) << read.name;
        // The working copy keeps the last token chosen.
        EXPECT_EQ(page->working().slotId, read.slot) << read.name;
        EXPECT_EQ(page->working().tokenLabel, read.label) << read.name;
        EXPECT_EQ(page->working().tokenSerial, read.serial) << read.name;
        const QString shown = page->shownTexts().join(u'|');
        // True for the last row alone. The page must then hide the label, although the working
        // copy keeps it.
        const bool none = read.pull && QByteArray(read.pull) == "tokenRemoved";
        EXPECT_EQ(shown.contains(u"No token found. Plug the USB token in and read again."_s), none) << read.name << ": " << shown.toStdString();
        EXPECT_EQ(shown.contains(read.label), !none) << read.name << ": " << shown.toStdString();
        EXPECT_TRUE(shown.contains(u"The token holds no certificates."_s)) << read.name << ": " << shown.toStdString();
        EXPECT_EQ(page->forgetButton()->isEnabled(), !none) << read.name;
    }
    // Nothing of it was saved.
    EXPECT_EQ(nlohmann::json::parse(stored(u"signing_settings"_s)->toStdString())["slotId"], 8);
}

TEST(CertificateChips, FollowTheCertificateTimeAndRins)
{
    QString whyNot;
    auto token = SoftHsmToken::create(&whyNot);
    if (!token)
        GTEST_SKIP() << whyNot.toStdString();
    // The key flag is set by the caller and not read from the token, so the same certificate can
    // be tried with and without a key.
    const auto certificate = [&](const char *name, bool key) {
        return TokenCertificate{X509Certificate::parse(token->certificateDer(QString::fromLatin1(name))), std::nullopt, QString(), key};
    };
    const TokenCertificate sealA = certificate("a", true);
    const TokenCertificate root = certificate("root", true);
    // One hour into seal A's validity. The certificate without a RIN takes over the same dates, so
    // this moment fits both.
    const DateTime valid = sealA.certificate.notBefore().addSecs(3600);
    const QString rinA = QString::fromLatin1(SoftHsmToken::rinA);
    const QString rinB = QString::fromLatin1(SoftHsmToken::rinB);
    const auto &en = lookupAppLocalizations(u"en"_s);
    // A seal whose subject carries no RIN.
    const SoftwareRsaKey key = SoftwareRsaKey::generate();
    TestCertificateFields plain;
    plain.notBefore = sealA.certificate.notBefore();
    plain.notAfter = sealA.certificate.notAfter();
    const TokenCertificate noRin{makeTestCertificate(key, plain), std::nullopt, QString(), true};
    // The time is passed in, which lets the rows stand one second outside either end of the
    // validity. The RIN chip needs a RIN on both sides: without one in the issuer profile or in
    // the subject there is none, testing or not. A different RIN is worded as accepted in testing
    // and as a mismatch elsewhere.
    const struct
    {
        const char *name;
        TokenCertificate certificate;
        DateTime now;
        std::optional<QString> issuerRin;
        bool testing;
        QStringList chips;
    } cases[] = {
        {"matching", sealA, valid, rinA, false, {u"Matches the issuer profile"_s}},
        {"expired", sealA, sealA.certificate.notAfter().addSecs(1), rinA, false, {u"Expired"_s, u"Matches the issuer profile"_s}},
        {"not yet valid", sealA, sealA.certificate.notBefore().addSecs(-1), std::nullopt, false, {u"Not yet valid"_s}},
        {"CA", root, valid, rinA, false, {u"CA"_s}},
        {"no key", certificate("a", false), valid, std::nullopt, false, {u"No private key"_s}},
        {"another RIN in testing", sealA, valid, rinB, true, {u"Another RIN: accepted in the testing environment"_s}},
        {"another RIN elsewhere", sealA, valid, rinB, false, {u"Issued to another RIN than the issuer profile"_s}},
        {"no issuer RIN", sealA, valid, std::nullopt, false, {}},
        {"no subject RIN", noRin, valid, rinA, false, {}},
        {"no subject RIN in testing", noRin, valid, rinA, true, {}},
        {"no subject RIN, no key, expired", TokenCertificate{noRin.certificate, std::nullopt, QString(), false},
         noRin.certificate.notAfter().addSecs(1), rinB, false, {u"No private key"_s, u"Expired"_s}},
    };
    for (const auto &c : cases) {
        QStringList shown;
        for (const auto &chip : certificateChips(en, c.certificate, c.now, c.issuerRin, c.testing))
            shown << chip.text;
        // Compares whole lists, so the order counts too: a missing key comes before the expiry,
        // and the expiry before the RIN.
        EXPECT_EQ(shown, c.chips) << c.name;
    }
}

} // namespace
} // namespace ravlo::test
