// The token PIN dialog end to end: a SoftHSM2 token made by the test fixture, the real PKCS#11
// worker and key provider, the dialog answered by typing, and the signature checked by openssl.
#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "core/logging/logging_setup.h"
#include "data/signing/pkcs11/pkcs11_worker.h"
#include "data/signing/pkcs11_signing_key_provider.h"
#include "domain/services/cades_document_signer.h"
#include "pending_task.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/pin_dialog.h"
#include "presentation/widgets/status_badge.h"
#include "screenshots.h"
#include "support/run_task.h"
#include "support/scripted_pin.h"
#include "support/softhsm_token.h"
#include "support/time_scale.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {
namespace {

using test::collect;
using test::Pending;
using test::SoftHsmToken;

// Limit in milliseconds for waits that may include token work, such as the next dialog appearing
// or a signature arriving. Steps that only close a dialog use 2000 instead.
constexpr int kTokenMs = 30000;

// Drives one dialog at a time over a visible, active window. ask() starts the prompt as a
// coroutine kept in driver, awaitDialog() finds the widget, and the test answers it with simulated
// keys and clicks, then reads the result from the Pending it got back.
class PinDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The flags are Arabic and dark, so this is the light English look; the exact English
        // sentences compared below depend on it.
        test::applyLook(test::Look{false, false}, &window);
        window.resize(900, 600);
        window.show();
        window.activateWindow();
        // Simulated typing and focus changes need an active window. A fatal failure in SetUp makes
        // gtest skip the test body, though TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::scaled(5000)));
    }
    void TearDown() override
    {
        // A test that stopped early may leave its dialog open with the coroutine still waiting on
        // it. Rejecting it and then processing events lets that coroutine end while the window
        // still exists.
        for (auto *dialog : window.findChildren<QDialog *>())
            dialog->reject();
        QApplication::processEvents();
        // The look reaches beyond this window, so the default one is put back for the tests that
        // follow in the same process.
        test::applyLook(test::Look{}, nullptr);
    }

    // Waits for the next PIN dialog (one that is still open).
    ModalDialog *awaitDialog()
    {
        ModalDialog *found = nullptr;
        (void)test::waitUntil([&] {
            // A closed dialog can remain a child of the window until its deletion is processed, so
            // being found by name is not enough: only a visible one counts.
            for (auto *d : window.findChildren<ModalDialog *>(u"pinDialog"_s)) {
                if (d->isVisible())
                    found = d;
            }
            return found != nullptr;
        }, kTokenMs);
        // Null when no dialog became visible within the limit, which is why callers assert on it
        // before use.
        return found;
    }
    // Starts showPinDialog and returns without waiting for the answer; collect writes the outcome
    // into the shared Pending. Assigning driver destroys the previous task, so an earlier prompt
    // must have been answered before ask() is called again.
    std::shared_ptr<Pending<std::optional<PinEntry>>> ask(PinRequest request)
    {
        auto pending = std::make_shared<Pending<std::optional<PinEntry>>>();
        driver = std::make_unique<QCoro::Task<>>(collect(showPinDialog(&window, std::move(request)), pending));
        QApplication::processEvents();
        return pending;
    }

    // Members are destroyed in reverse order, so driver goes before the window its dialog is shown
    // over.
    QWidget window;
    std::unique_ptr<QCoro::Task<>> driver;
};

// Runs each case through a fresh dialog over the same window, and checks both what the dialog
// offers and the entry it gives back.
TEST_F(PinDialogTest, AnswersTheTypedPinExactlyAndTheRememberChoice)
{
    // tick says whether the test presses the remember box, and box whether that box should exist
    // at all. entry is the full expected answer, PIN and remember flag together.
    struct Case { const char *name; PinRequest request; QString typed; bool tick; std::optional<PinEntry> entry; bool box; };
    // The request's last two flags are whether remembering is offered and its default. In the
    // third case they are false and true: there is no box to change, so the entry still comes back
    // with remember set to true. The first case types two spaces and expects both back, so the PIN
    // must not be trimmed.
    const Case cases[] = {
        {"spaces are a PIN", {u"SEAL"_s, false, true, false}, u"  "_s, false, PinEntry{u"  "_s, false}, true},
        {"remember ticked", {u"SEAL"_s, false, true, false}, u"1234"_s, true, PinEntry{u"1234"_s, true}, true},
        {"no offer keeps the default", {u"SEAL"_s, false, false, true}, u"1234"_s, false, PinEntry{u"1234"_s, true}, false},
    };
    for (const Case &c : cases) {
        auto pending = ask(c.request);
        ModalDialog *dialog = awaitDialog();
        ASSERT_NE(dialog, nullptr) << c.name;
        EXPECT_EQ(dialog->findChild<QCheckBox *>(u"remember"_s) != nullptr, c.box) << c.name;
        EXPECT_EQ(dialog->findChild<InfoBanner *>(u"refusedBanner"_s), nullptr) << c.name;
        // Closing the dialog may delete the field. QPointer turns null in that case, which lets
        // the check at the end of the loop look at the field without touching freed memory.
        QPointer<QLineEdit> field = dialog->findChild<QLineEdit *>(u"pin"_s);
        QTest::keyClicks(field, c.typed);
        if (c.tick) {
            auto *box = dialog->findChild<QCheckBox *>(u"remember"_s);
            // Space toggles a check box that has the focus, so this ticks it by keyboard.
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"sign"_s), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 2000)) << c.name;
        // The Pending holds an optional whose content is itself an optional PinEntry; one
        // dereference gives the dialog's own answer, compared here as a whole.
        EXPECT_EQ(*pending->value, c.entry) << c.name;
        // The field holds nothing once closed.
        EXPECT_TRUE(!field || field->text().isEmpty()) << c.name;
    }
}

TEST_F(PinDialogTest, EmptyPinCannotBeSubmittedAndShowingItKeepsTheText)
{
    // The second flag marks a PIN that was refused before, which is what makes the banner appear.
    auto pending = ask({u"SEAL 1"_s, true, true, false});
    ModalDialog *dialog = awaitDialog();
    ASSERT_NE(dialog, nullptr);
    auto *banner = dialog->findChild<InfoBanner *>(u"refusedBanner"_s);
    ASSERT_NE(banner, nullptr);
    // The refusal is shown whole at the dialog's fixed width.
    QApplication::processEvents();
    // Counts the labels examined, so that the loop cannot pass merely because the banner held no
    // wrapping label.
    int wrapped = 0;
    for (QLabel *text : banner->findChildren<QLabel *>()) {
        if (text->wordWrap()) {
            ++wrapped;
            // heightForWidth is the height the wrapped text needs at its present width; a smaller
            // label would cut off lines.
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        }
    }
    EXPECT_GT(wrapped, 0);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"sentence"_s)->text(), u"Enter the PIN of the eSeal token \"SEAL 1\" to sign."_s);
    auto *field = dialog->findChild<QLineEdit *>(u"pin"_s);
    auto *sign = dialog->findChild<QPushButton *>(u"sign"_s);
    EXPECT_FALSE(sign->isEnabled());
    // Enter is tried as well as the button state, because it is a separate way to submit.
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(pending->done);
    EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight);

    QTest::keyClicks(field, u"98 76"_s);
    auto *show = dialog->findChild<QAction *>(u"showPin"_s);
    EXPECT_EQ(show->toolTip(), u"Show secret"_s);
    // The tool tip names what the next trigger will do, so it changes together with the echo mode.
    // Triggering twice must end in the masked mode with the text, inner space included, unchanged.
    show->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(show->toolTip(), u"Hide secret"_s);
    show->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->text(), u"98 76"_s);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 2000));
    EXPECT_EQ(pending->value->value().pin, u"98 76"_s);
}

TEST_F(PinDialogTest, DismissingAndAMissingWindowAnswerNone)
{
    auto escaped = ask({u"SEAL"_s});
    ModalDialog *dialog = awaitDialog();
    ASSERT_NE(dialog, nullptr);
    // The key goes to the field, where a user's focus would be; a line edit leaves Escape to its
    // parent, so the dialog gets it.
    QTest::keyClick(dialog->findChild<QLineEdit *>(u"pin"_s), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return escaped->done; }, 2000));
    // The outer optional is filled and the inner one is empty: the prompt did finish, and its
    // answer was none.
    EXPECT_EQ(*escaped->value, std::nullopt);

    // No window to show it over: none at once, nothing shown.
    const PinPrompt prompt = dialogPinPrompt([] { return nullptr; });
    EXPECT_EQ(test::runTask(prompt(PinRequest{u"SEAL"_s})), std::nullopt);
    // This widget exists but is never shown, and it must be treated like having no window.
    QWidget hidden;
    const PinPrompt overHidden = dialogPinPrompt([&hidden] { return &hidden; });
    EXPECT_EQ(test::runTask(overHidden(PinRequest{u"SEAL"_s})), std::nullopt);
}

// The whole road: the key provider asks through the installed prompt, the worker signs.
class PinDialogTokenTest : public PinDialogTest
{
protected:
    // One token serves the whole suite. release() hands ownership to the static pointer, and a
    // null result leaves the reason in s_whyNot for the skip message.
    static void SetUpTestSuite() { s_token = SoftHsmToken::create(&s_whyNot).release(); }
    static void TearDownTestSuite()
    {
        delete s_token;
        s_token = nullptr;
    }
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once, so without a token neither the window nor the
        // logging is prepared. TearDown repeats the check for the same reason.
        if (!s_token)
            GTEST_SKIP() << s_whyNot.toStdString();
        PinDialogTest::SetUp();
        configureLogging(ring, {});
        // The lowest level is let through so that the later search for PINs also covers the most
        // detailed messages.
        Logger::root().setLevel(LogLevel::all);
    }
    void TearDown() override
    {
        if (!s_token)
            return;
        // Waits for the client to shut down before the base fixture closes dialogs and resets the
        // look.
        test::runTask(client->dispose());
        Logger::root().setLevel(LogLevel::info);
        PinDialogTest::TearDown();
    }

    // Wires the real provider to the real dialog and starts signing without waiting. The PIN store
    // is new on each call, so no remembered PIN can answer in place of the dialog.
    std::shared_ptr<Pending<QList<DocumentSignature>>> startSigning(const QByteArray &canonical)
    {
        SigningSettings settings;
        settings.libraryPath = QString::fromUtf8(SoftHsmToken::libraryPath);
        auto keys = std::make_shared<Pkcs11SigningKeyProvider>(dialogPinPrompt([this] { return &window; }),
                                                               std::make_shared<test::InMemoryPinStore>(), settings, client);
        // The signer is a member because the signing coroutine goes on using it after this method
        // returns. It is declared before signing, so it is also destroyed after it.
        signer = std::make_unique<CadesBesDocumentSigner>(keys, SigningCertificateStyle::etaSdk, true, true);
        auto pending = std::make_shared<Pending<QList<DocumentSignature>>>();
        signing = std::make_unique<QCoro::Task<>>(collect(signer->sign(canonical, QString::fromUtf8(SoftHsmToken::rinA)), pending));
        return pending;
    }
    // Types after whatever the field already holds, so it expects a newly opened dialog.
    void answer(ModalDialog *dialog, const QString &pin)
    {
        auto *field = dialog->findChild<QLineEdit *>(u"pin"_s);
        QTest::keyClicks(field, pin);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"sign"_s), Qt::LeftButton);
    }

    static inline SoftHsmToken *s_token = nullptr;
    static inline QString s_whyNot;
    std::shared_ptr<LogBuffer> ring = std::make_shared<LogBuffer>(500);
    std::shared_ptr<Pkcs11Client> client = std::make_shared<Pkcs11Client>();
    std::unique_ptr<CadesBesDocumentSigner> signer;
    std::unique_ptr<QCoro::Task<>> signing;
};

TEST_F(PinDialogTokenTest, WrongPinBringsTheBannerThenTheSignatureVerifiesWithOpenssl)
{
    // The Arabic name makes the UTF-8 form longer than the character count, so the signature has
    // to cover the exact bytes and not the text.
    const QByteArray canonical = u"\"ISSUER\"\"ID\"\"100200300\"\"NAME\"\"شركة أ\""_s.toUtf8();
    auto pending = startSigning(canonical);
    ModalDialog *first = awaitDialog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->findChild<InfoBanner *>(u"refusedBanner"_s), nullptr);
    answer(first, u"000000"_s);
    // Carries out deletions already posted for the first dialog, so that it does not linger beside
    // the second.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ModalDialog *second = awaitDialog();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->findChild<InfoBanner *>(u"refusedBanner"_s), nullptr);
    answer(second, QString::fromUtf8(SoftHsmToken::pin));
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, kTokenMs));
    // Rethrowing makes gtest report the actual signing error; otherwise the next line would read a
    // value that was never set.
    if (pending->error)
        std::rethrow_exception(pending->error);
    ASSERT_EQ(pending->value->size(), 1);

    QFile cms(s_token->path(u"dialog.p7s"_s));
    ASSERT_TRUE(cms.open(QIODevice::WriteOnly));
    // The signature value is Base64 text, while openssl is told below to expect DER, so the
    // decoded bytes are written.
    cms.write(QByteArray::fromBase64(pending->value->first().value.toLatin1()));
    // Closing flushes the data to disk before another process reads the file.
    cms.close();
    QFile content(s_token->path(u"dialog.txt"_s));
    ASSERT_TRUE(content.open(QIODevice::WriteOnly));
    content.write(canonical);
    content.close();
    QByteArray output;
    // The signed content is passed separately through -content. -noverify skips checking the
    // signer's certificate chain, and -binary keeps the content's bytes from being converted, so
    // exit code 0 means that the signature matches these bytes.
    const int exit = test::runTool(u"openssl"_s,
                                   {u"cms"_s, u"-verify"_s, u"-noverify"_s, u"-binary"_s, u"-inform"_s, u"DER"_s, u"-in"_s,
                                    cms.fileName(), u"-content"_s, content.fileName(), u"-out"_s,
                                    s_token->path(u"dialog-verified.txt"_s)},
                                   s_token->dir(), &output);
    EXPECT_EQ(exit, 0) << output.toStdString();

    // Neither PIN reached the log ring.
    const QString lines = ring->lines().join(u'\n');
    EXPECT_FALSE(lines.contains(QString::fromUtf8(SoftHsmToken::pin)));
    EXPECT_FALSE(lines.contains(u"000000"_s));
    // Shows that the ring did record this signing; without it the two searches above would also
    // pass on an empty log.
    EXPECT_TRUE(lines.contains(u"refused the PIN"_s)) << lines.toStdString();
}

TEST_F(PinDialogTokenTest, CancelAndAnEmptyPinNeverSign)
{
    auto pending = startSigning("cancelled"_ba);
    ModalDialog *dialog = awaitDialog();
    ASSERT_NE(dialog, nullptr);
    auto *field = dialog->findChild<QLineEdit *>(u"pin"_s);
    // An empty field: neither Sign nor Enter answers.
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"sign"_s), Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_Return);
    // Gives queued events time to run, so a wrongly accepted empty PIN would have a chance to show
    // up before the check.
    QTest::qWait(50);
    EXPECT_FALSE(pending->done);
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"cancel"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, kTokenMs));
    ASSERT_TRUE(pending->error);
    // Only a SigningFailure is caught. An exception of another type leaves the test body and fails
    // the test.
    try {
        std::rethrow_exception(pending->error);
    } catch (const SigningFailure &failure) {
        EXPECT_EQ(failure.message(), u"The PIN prompt was cancelled"_s);
    }
    EXPECT_FALSE(pending->value.has_value());
}

// Writes four pictures, one for each mix of language and colour scheme, and does nothing unless
// the environment variable names a folder.
TEST(PinDialogScreens, Screenshots)
{
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    for (bool arabic : {true, false}) {
        for (bool dark : {false, true}) {
            const test::Look look{arabic, dark};
            QWidget window;
            test::applyLook(look, &window);
            window.resize(700, 500);
            window.show();
            auto pending = std::make_shared<Pending<std::optional<PinEntry>>>();
            // The task is a local declared after the window, so it is destroyed first at the end
            // of each round.
            auto task = collect(showPinDialog(&window, PinRequest{u"SEAL 1"_s, true, true, false}), pending);
            QApplication::processEvents();
            auto *dialog = window.findChild<ModalDialog *>(u"pinDialog"_s);
            ASSERT_NE(dialog, nullptr);
            QTest::keyClicks(dialog->findChild<QLineEdit *>(u"pin"_s), u"1234"_s);
            dialog->adjustSize();
            QApplication::processEvents();
            dialog->grab().save(folder + u"/pin-dialog-"_s + look.suffix() + u".png"_s);
            // Ends the prompt before the window and the task of this round go out of scope.
            dialog->reject();
            QApplication::processEvents();
        }
    }
    test::applyLook(test::Look{}, nullptr);
}

} // namespace
} // namespace ravlo
