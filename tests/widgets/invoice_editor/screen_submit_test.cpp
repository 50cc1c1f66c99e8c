/*
 * Drives the editor's submission from the command to the authority's answer: stopped by problems,
 * cancelled, accepted, rejected, failed on the way, and sent again after an unknown outcome. The
 * submitting tests run the submit command, answer the confirmation dialog through submitAndPress,
 * and wait for a change of location, state or request count, since the answer arrives later. The
 * requests recorded by the fake authority show whether anything was really sent. Texts are
 * compared in English, so those tests apply that look first. The signer's progress texts and the
 * screenshots are covered at the end.
 */
#include "screen_fixture.h"

#include "support/fake_invoicing_api.h"
#include "widgets/pending_task.h"
#include "presentation/features/invoice_editor/view/professional_page.h"
#include "presentation/features/invoice_editor/view/submit_button.h"
#include "presentation/widgets/checks_card.h"
#include "presentation/widgets/staged_form.h"
#include "presentation/widgets/staged_form_footer.h"
#include "presentation/widgets/status_badge.h"
#include "support/time_scale.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// The editor's submit flow against the fake authority, whose submission endpoint accepts or
// rejects every document.
class ScreenSubmitTest : public ScreenTest
{
protected:
    // The handler reads `accept` at each request, so a test can change the verdict after SetUp.
    // The route is a pattern with its dot escaped, whereas sent() asks for the plain path.
    void SetUp() override
    {
        ScreenTest::SetUp();
        authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s, [this](const RecordedRequest &request) {
            return FakeInvoicingApi::submissionVerdict(request, accept);
        });
    }

    // Counts every request that reached the endpoint in this test, including those answered with
    // an error, so the expected sizes grow as a test goes on.
    QList<RecordedRequest> sent() const { return authority.requests(u"/api/v1.0/documentsubmissions"_s); }

    // Waits up to five seconds for the confirmation and returns null if none appears. The result
    // of waitUntil is dropped because `found` already tells the outcome. The visibility check
    // passes over a dialog that was answered earlier but still hangs under the window.
    QDialog *confirmation()
    {
        QDialog *found = nullptr;
        (void)test::waitUntil([&] {
            for (QDialog *d : window.findChildren<QDialog *>())
                if (d->objectName() == u"confirmDialog" && d->isVisible())
                    found = d;
            return found != nullptr;
        }, 5000);
        return found;
    }

    // Starts the submit flow as Ctrl+Enter does and answers the confirmation.
    void submitAndAnswer(bool confirm) { submitAndPress(confirm ? u"action"_s : u"cancel"_s); }

    // The same, pressing the confirmation's button of that name ("other" when it offers one).
    void submitAndPress(const QString &button)
    {
        // The ASSERT macros return without a value, so this helper has to be void and hands over
        // what it read through lastQuestion and lastButtons.
        const auto active = commands();
        ASSERT_TRUE(active && active->submit);
        active->submit();
        QDialog *dialog = confirmation();
        ASSERT_NE(dialog, nullptr);
        // The texts are read before the button is pressed, because the dialog may be gone
        // afterwards. Both lists are emptied first, so they describe the latest confirmation only.
        lastQuestion.clear();
        for (QLabel *label : dialog->findChildren<QLabel *>())
            lastQuestion << label->text();
        lastButtons.clear();
        // Each entry joins object name and text, as in "action=Submit again", so a test can check
        // which button carries which words.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            lastButtons << b->objectName() + u'=' + b->text();
        QPushButton *pressed = dialog->findChild<QPushButton *>(button);
        ASSERT_NE(pressed, nullptr) << lastButtons.join(u'|').toStdString();
        QTest::mouseClick(pressed, Qt::LeftButton);
    }

    bool accept = true;
    QStringList lastQuestion;
    QStringList lastButtons;
};

TEST_F(ScreenSubmitTest, ProblemsStopTheSubmissionAndAreShown)
{
    applyLook(Look{false, false}, &window);
    openScreen(AppRoutes::newDocument());
    // Called directly and not through submitAndAnswer: with problems in the draft the flow must
    // stop before anything is sent, and no confirmation is answered here.
    screen->submit();
    settle();
    EXPECT_TRUE(current().showAll);
    // Only the end of the message is compared, which leaves the number of problems in an empty
    // document open.
    EXPECT_TRUE(messages->currentText() && messages->currentText()->endsWith(u"to fix"_s)) << messages->currentText().value_or(QString()).toStdString();
    EXPECT_NE(screen->formController()->current(), u"document"_s);
    EXPECT_TRUE(sent().isEmpty());
    // The running total counts the problems now shown.
    EXPECT_TRUE(screen->footerTotal()->total()->label().endsWith(u"problems · Total"_s) ||
                screen->footerTotal()->total()->label().endsWith(u"problem · Total"_s));
}

TEST_F(ScreenSubmitTest, AnAcceptedDocumentTurnsReadOnlyAndMovesToItsSubmission)
{
    applyLook(Look{false, false}, &window);
    const QString id = storeDraft();
    openScreen(AppRoutes::draft(id));

    // Cancelling the confirmation sends nothing.
    submitAndAnswer(false);
    settle();
    // Checked before the accepted run, so that the single request counted later can only come from
    // the confirmed submission.
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(router().location(), AppRoutes::draft(id));
    EXPECT_TRUE(lastQuestion.contains(u"Submit to ETA?"_s)) << lastQuestion.join(u'|').toStdString();

    submitAndAnswer(true);
    // Leaving the draft's location is the sign that the answer was handled; the state is read only
    // after that.
    ASSERT_TRUE(test::waitUntil([this, &id] { return router().location() != AppRoutes::draft(id); }, 10000));
    EXPECT_EQ(router().location(), AppRoutes::submission(current().outcome->submission.id));
    EXPECT_EQ(sent().size(), 1);
    EXPECT_EQ(messages->currentText(), u"Accepted by ETA — validating now"_s);
    EXPECT_TRUE(current().readOnly);
    settle();
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_FALSE(screen->sideColumn()->submitButton()->isEnabled());
    // The shortcuts must be dead too, not just the buttons: either no commands are registered or
    // both save and submit are empty.
    const auto active = commands();
    EXPECT_TRUE(!active || (!active->save && !active->submit));
}

TEST_F(ScreenSubmitTest, ARejectedDocumentStaysEditableAndAFailureIsShown)
{
    applyLook(Look{false, false}, &window);
    accept = false;
    const QString id = storeDraft();
    openScreen(AppRoutes::draft(id), EditorMode::professional);
    submitAndAnswer(true);
    // A rejected document leaves the draft's page as well, so the same wait serves here; what
    // differs is the message and that the draft stays editable.
    ASSERT_TRUE(test::waitUntil([this, &id] { return router().location() != AppRoutes::draft(id); }, 10000));
    EXPECT_EQ(messages->currentText(), u"ETA did not accept the document"_s);
    EXPECT_FALSE(current().readOnly);
    EXPECT_TRUE(screen->professionalPage()->side()->submitButton()->isEnabled());

    // A submission that fails on the way shows its error as a notice.
    router().go(AppRoutes::draft(id));
    // Registered for the same pattern as in SetUp, this later route has to take over from the
    // earlier one.
    authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s,
                    [](const RecordedRequest &) { return FakeReply::json(500, Json::object()); });
    submitAndAnswer(true);
    // A failure does not change the location, so the wait is for the error in the state, and the
    // location is checked at the end.
    ASSERT_TRUE(test::waitUntil([this] { return current().submitError != nullptr; }, 15000));
    settle();
    EXPECT_FALSE(current().readOnly);
    const QList<QWidget *> notices = screen->notices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_FALSE(qobject_cast<InfoBanner *>(notices.first())->text().isEmpty());
    EXPECT_EQ(router().location(), AppRoutes::draft(id));
}

// A draft whose last sending got no answer may be at ETA already: the confirmation names it and
// offers to look for it first, which sends nothing; sending it again stays possible.
TEST_F(ScreenSubmitTest, ADraftOfUnknownOutcomeIsNamedAndCanBeCheckedBeforeItGoesAgain)
{
    applyLook(Look{false, false}, &window);
    const QString id = storeDraft();
    openScreen(AppRoutes::draft(id));
    // A first look at the confirmation of a draft that was never sent: it must not offer the third
    // button. Cancelling leaves the draft as it was for the steps below.
    submitAndAnswer(false);
    settle();
    EXPECT_FALSE(lastButtons.join(u'|').contains(u"other="_s)) << lastButtons.join(u'|').toStdString();

    // The first sending times out on the server's side: its outcome is unknown.
    authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s,
                    [](const RecordedRequest &) { return FakeReply::json(500, Json::object()); });
    submitAndAnswer(true);
    ASSERT_TRUE(test::waitUntil([this] { return current().submitError != nullptr; }, 15000));
    // The request arrived and was answered with a 500, so it counts as sent while the stored draft
    // becomes unknown, neither rejected nor submitted.
    ASSERT_EQ(stored(id)->status, DraftStatus::unknown);
    EXPECT_EQ(sent().size(), 1);

    submitAndPress(u"other"_s);
    const QString question = lastQuestion.join(u'|');
    EXPECT_TRUE(question.contains(u"The last sending of INV-20240131-001 got no answer, so ETA may have it already."_s))
        << question.toStdString();
    EXPECT_TRUE(lastButtons.contains(u"other=Check its status"_s)) << lastButtons.join(u'|').toStdString();
    EXPECT_TRUE(lastButtons.contains(u"action=Submit again"_s)) << lastButtons.join(u'|').toStdString();
    ASSERT_TRUE(test::waitUntil([this] { return router().location().startsWith(u"/documents"_s); }, 5000));
    // The documents page is opened with the invoice's internal number as its argument, not with
    // the id of the draft.
    EXPECT_EQ(router().activePage().argument(u"internalId"_s), u"INV-20240131-001"_s);
    // Still the one request from the failed sending: checking the status must not submit.
    EXPECT_EQ(sent().size(), 1);

    // Cancelling sends nothing either; "Submit again" sends it.
    router().go(AppRoutes::draft(id));
    submitAndAnswer(false);
    settle();
    EXPECT_EQ(sent().size(), 1);
    // Puts the accepting answer back in place of the 500, so that the second sending can succeed.
    authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s, [this](const RecordedRequest &request) {
        return FakeInvoicingApi::submissionVerdict(request, accept);
    });
    submitAndAnswer(true);
    // Two requests in all: the one that failed and this one. The cancelled confirmation and the
    // status check added none.
    ASSERT_TRUE(test::waitUntil([this] { return sent().size() == 2; }, 15000));
}

TEST(SubmitButtonTest, ProgressTextsOfTheRemoteSigner)
{
    applyLook(Look{false, false}, nullptr);
    using P = CloudSigningProgress;
    // Without any progress from the signer the text is the general one.
    EXPECT_EQ(SubmitButton::progressText(std::nullopt), u"Submitting…"_s);
    EXPECT_EQ(SubmitButton::progressText(P{CloudSigningStage::waiting, 1, 0, u"Desk 2"_s}), u"Waiting for \u2068Desk 2\u2069…"_s);
    // With no device name a general name takes its place, isolated by the same direction marks as
    // a real one.
    EXPECT_EQ(SubmitButton::progressText(P{CloudSigningStage::signing, 1, 0, std::nullopt}),
              u"\u2068The cloud signer\u2069 is signing…"_s);
    EXPECT_EQ(SubmitButton::progressText(P{CloudSigningStage::answered, 1, 1, u"Desk 2"_s}),
              u"\u2068Desk 2\u2069 is sending it to ETA…"_s);
    applyLook(Look{}, nullptr);
}

// Both layouts at the three widths with a draft of several lines whose problems are shown.
TEST_F(ScreenSubmitTest, Screenshots)
{
    const QString id = storeDraft();
    InvoiceDraft d = stored(id)->draft;
    // Makes four lines: the stored one, "Item 2", one without a description (i = 1) and "Item 4".
    // Each copy gets its own id, since it would otherwise share that of the first line.
    for (int i = 0; i < 3; ++i) {
        LineDraft line = d.lines.first();
        line.id = u"L%1"_s.arg(i);
        line.description = i == 1 ? QString() : u"Item %1"_s.arg(i + 2);
        d.lines.append(line);
    }
    d.receiver.address.floor = QString(120, u'9');
    store(d);
    openScreen(AppRoutes::draft(id));
    // The screens built below do not validate by themselves, so the problems in the pictures rest
    // on this call.
    editor()->validateAll();
    settle();
    for (EditorMode mode : {EditorMode::simple, EditorMode::professional}) {
        for (int width : {500, 900, 1280}) {
            // Gives six names, from invoice-editor-simple-500 to invoice-editor-pro-1280.
            const QString name = u"invoice-editor-%1-%2"_s.arg(mode == EditorMode::simple ? u"simple"_s : u"pro"_s).arg(width);
            saveScreenshots(name, QSize(width, 800), [&]() -> std::unique_ptr<QWidget> {
                auto frame = std::make_unique<QWidget>();
                frame->setLayout(new QVBoxLayout);
                frame->layout()->setContentsMargins(0, 0, 0, 0);
                // The size and the mode are set before the screen is built, so it starts out in
                // the layout to be pictured.
                frame->resize(width, 800);
                setMode(mode);
                // The frame is the parent and deletes the screen with it, so returning the frame
                // hands over both.
                auto *made = new InvoiceEditorScreen(*services, router().activePage(), EditorSections::defaults(), frame.get());
                frame->layout()->addWidget(made);
                // An EXPECT, since ASSERT cannot be used in a function that returns a value.
                EXPECT_TRUE(test::waitUntil([made] { return made->loaded(); }, 20000));
                if (mode == EditorMode::simple) {
                    made->formController()->goTo(u"receiver"_s);
                    QTest::qWait(300); // the page's transition
                }
                return frame;
            });
        }
    }
}

} // namespace
} // namespace ravlo::test
