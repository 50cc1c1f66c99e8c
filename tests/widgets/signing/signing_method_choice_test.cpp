/*
 * Drives the signing method choice by mouse and keyboard and compares its two cards and set-up
 * button with the value stored under signing_method. Tests give the fake cloud its stations and
 * add an account first, then call open(), which hosts a new widget and waits in settle() for its
 * asynchronous reads. The last test needs no services: it feeds a Signers block directly and
 * checks its layout.
 */
#include "signing_fixture.h"

#include "presentation/features/signing/view/signing_method_choice.h"
#include "support/time_scale.h"

#include <QAccessible>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class SigningMethodChoiceTest : public ServicesFixture
{
protected:
    SigningMethodChoice *open(int width = 900)
    {
        auto *choice = host(std::make_unique<SigningMethodChoice>(*services), width);
        settle();
        return choice;
    }

    // Until the signer status has been read and the cards follow the stored method.
    void settle()
    {
        loaded(services->settings.signingMethodProvider);
        // Lets the event loop run, so that work the new widget has queued gets its turn before the
        // signer status is checked for loading.
        QTest::qWait(50);
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->signing.cloudSignersProvider).isLoading(); }, 20000));
        QApplication::processEvents();
    }

    std::optional<QString> method() { return stored(u"signing_method"_s); }

    // An optional field that is not given is left out of the object, not written as null.
    static Json station(const char *name, bool online, std::optional<const char *> state = std::nullopt,
                        std::optional<const char *> lastSeen = std::nullopt)
    {
        Json s{{"name", name}, {"online", online}};
        if (state)
            s["state"] = *state;
        if (lastSeen)
            s["lastSeenAt"] = *lastSeen;
        return s;
    }
};

TEST_F(SigningMethodChoiceTest, TappingTheCardsSavesTheMethodAndTheCardsFollowIt)
{
    cloud.setSigners(Json::array({station("Station A", true, "ready")}));
    addAccount();
    auto *choice = open();
    // Nothing saved: the remote signer is active, the token card offers its set-up.
    EXPECT_TRUE(choice->remoteCard()->isChecked());
    EXPECT_FALSE(choice->tokenCard()->isChecked());
    EXPECT_TRUE(choice->setUpButton()->isVisible());
    // Showing the default choice must not store it.
    EXPECT_EQ(method(), std::nullopt);

    // The steps run in order on one widget, each from the state the last one left: token, cloud,
    // token, cloud. The set-up button is visible only while the remote signer is active, so its
    // step has to follow one that chose the remote card.
    const struct
    {
        const char *name;
        std::function<void()> tap;
        const char *saved;
        bool remote;
    } steps[] = {
        {"token card", [&] { QTest::mouseClick(choice->tokenCard(), Qt::LeftButton); }, "token", false},
        {"remote card", [&] { QTest::mouseClick(choice->remoteCard(), Qt::LeftButton); }, "cloud", true},
        {"set up", [&] { QTest::mouseClick(choice->setUpButton(), Qt::LeftButton); }, "token", false},
        {"remote by key", [&] {
             choice->remoteCard()->setFocus();
             QTest::keyClick(choice->remoteCard(), Qt::Key_Space);
         }, "cloud", true},
    };
    for (const auto &step : steps) {
        step.tap();
        // Saving and the cards' update are both asynchronous, so each is polled. The token card
        // and the button are then checked without a wait, as they must change together with the
        // remote card.
        EXPECT_TRUE(test::waitUntil([&] { return method() == QString::fromLatin1(step.saved); }, 20000)) << step.name;
        EXPECT_TRUE(test::waitUntil([&] { return choice->remoteCard()->isChecked() == step.remote; }, 20000)) << step.name;
        EXPECT_EQ(choice->tokenCard()->isChecked(), !step.remote) << step.name;
        EXPECT_EQ(choice->setUpButton()->isVisible(), step.remote) << step.name;
    }
    // Both cards are options of one exclusive group for assistive technology.
    auto *card = QAccessible::queryAccessibleInterface(choice->tokenCard());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->role(), QAccessible::RadioButton);
    EXPECT_TRUE(card->state().checkable);
}

TEST_F(SigningMethodChoiceTest, TheBlockShowsThePrimaryStationOrNone)
{
    // An online station wins over an earlier offline one: of "Off" and "On" the second is shown.
    // With two offline ones the first is shown. In the "last seen" row only the words before the
    // time are compared.
    const struct
    {
        const char *name;
        Json stations;
        QStringList shown;
    } cases[] = {
        {"no station", Json::array(), {u"No signer yet: your provider pairs one with your company."_s}},
        {"the ready one", Json::array({station("Off", false), station("On", true, "ready")}), {u"On"_s, u"Online"_s}},
        {"the first offline", Json::array({station("First", false), station("Second", false)}), {u"First"_s, u"Offline"_s}},
        {"last seen", Json::array({station("Seen", false, std::nullopt, "2026-01-02T10:00:00Z"), station("Other", false)}),
         {u"Seen"_s, u"Last seen "_s}},
        {"token unplugged", Json::array({station("Busy", true, "token_missing")}), {u"Busy"_s, u"Token unplugged"_s}},
    };
    addAccount();
    for (const auto &c : cases) {
        cloud.setSigners(c.stations);
        // The loop variable c hides the fixture's c(), hence this->. Without the invalidation the
        // new widget could show the stations of the previous row.
        this->c().invalidate(services->signing.cloudSignersProvider);
        auto *choice = open();
        const QString texts = choice->signers()->texts().join(u'|');
        for (const QString &part : c.shown)
            EXPECT_TRUE(texts.contains(part)) << c.name << ": " << texts.toStdString();
        // Without a station the remote signer can still be chosen.
        EXPECT_TRUE(choice->remoteCard()->isEnabled()) << c.name;
    }
}

TEST_F(SigningMethodChoiceTest, WithoutAnAccountTheRemoteCardIsDisabledAndTheTokenChosen)
{
    auto *choice = open();
    EXPECT_FALSE(choice->remoteCard()->isEnabled());
    EXPECT_FALSE(choice->remoteCard()->isChecked());
    EXPECT_TRUE(choice->tokenCard()->isChecked());
    EXPECT_FALSE(choice->setUpButton()->isVisible());
    EXPECT_EQ(choice->signers()->texts(), QStringList{u"No signer yet: your provider pairs one with your company."_s});
    QTest::mouseClick(choice->remoteCard(), Qt::LeftButton);
    // Nothing is expected to happen, so there is no condition to poll; a short pause gives a wrong
    // save the time to show up.
    QTest::qWait(50);
    EXPECT_EQ(method(), std::nullopt);
}

TEST_F(SigningMethodChoiceTest, TheCellsStandSideBySideFrom560Pixels)
{
    CloudSigner signer;
    signer.name = u"Station A"_s;
    signer.online = true;
    signer.certificateSubject = u"Seller Co"_s;
    signer.certificateRin = u"100200300"_s;
    // A fixed instant keeps the date in the pictures from moving with the clock.
    signer.certificateNotAfter = DateTime::fromMillisSinceEpoch(1'800'000'000'000);
    signer.lastSignedBy = u"Mona"_s;
    const auto make = [&](int width) {
        auto block = std::make_unique<Signers>();
        block->setStatus(CloudSigningStatus{{signer}});
        block->resize(width, 200);
        return block;
    };
    // The two widths sit on either side of the limit: 559 is the last stacked one, 560 the first
    // side by side. Stacked cells get the taller picture, 260 instead of 120.
    for (const auto &[width, side] : {std::pair{559, false}, std::pair{560, true}}) {
        auto block = make(width);
        block->show();
        QApplication::processEvents();
        EXPECT_EQ(block->sideBySide(), side) << width;
        saveScreenshots(u"signer-block-%1"_s.arg(width), QSize(width, side ? 120 : 260),
                        [&] { return std::unique_ptr<QWidget>(make(width).release()); });
    }
}

} // namespace
} // namespace ravlo::test
