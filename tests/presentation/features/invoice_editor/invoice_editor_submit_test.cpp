/*
 * Submits a valid draft from the editor to a fake authority, then checks the published state, the
 * requests the authority recorded and, where it matters, the stored draft. The fixture's route
 * calls `answer` for each request, so a test chooses the reply by reassigning it before it
 * submits. A submission that reaches a verdict yields an outcome, even a rejection. One that stops
 * earlier or fails yields nullopt, and the state then carries the reason as issues or as
 * `submitError`.
 */
#include "editor_fixture.h"

#include "support/fake_invoicing_api.h"
#include "support/log_capture.h"
#include "support/time_scale.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace ravlo::test {
namespace {

// Plain path used to look up recorded requests. The route in SetUp spells the same path as a
// pattern, with its dot escaped, so the two must change together.
constexpr auto kEditorSubmitPath = u"/api/v1.0/documentsubmissions";

// A valid draft open in an editor over a saved connection to the fake authority, whose submission
// endpoint answers as `answer` says.
class EditorSubmitTest : public EditorTest
{
protected:
    void SetUp() override
    {
        connect();
        saveProfile();
        // The lambda captures the fixture, not the current `answer`, so a reply assigned after
        // SetUp still takes effect.
        authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s,
                        [this](const RecordedRequest &request) { return answer(request); });
        editor = open(args);
        // edit() takes a function from the old draft to the new one. This gives every test a draft
        // without errors, which it can then spoil in one place.
        editor->edit([](InvoiceDraft d) { return completed(d); });
    }

    // Every document accepted, or every one rejected.
    static FakeReply verdict(const RecordedRequest &request, bool accept)
    {
        return FakeInvoicingApi::submissionVerdict(request, accept);
    }

    QList<RecordedRequest> sent() const { return authority.requests(QString::fromUtf16(kEditorSubmitPath)); }
    // Needs a stored record for the draft; the tests call it only after a submission has reached
    // the authority.
    QString storedStatus() { return valueName(stored(state(editor).draft.id)->status); }

    std::function<FakeReply(const RecordedRequest &)> answer = [](const RecordedRequest &r) { return verdict(r, true); };
    const EditorArgs args = EditorArgs::create();
    std::shared_ptr<InvoiceEditorController> editor;
};

TEST_F(EditorSubmitTest, ErrorsStopItBeforeAnythingIsSentAndAreAllShown)
{
    editor->edit([](InvoiceDraft d) {
        d.receiver.name.clear();
        return d;
    });
    EXPECT_EQ(runTask(editor->submit()), std::nullopt);
    // Turning `showAll` on reveals errors in fields the user has not touched, so the refusal is
    // never without a visible cause.
    EXPECT_TRUE(state(editor).showAll);
    EXPECT_FALSE(state(editor).submitting);
    ASSERT_TRUE(state(editor).visibleIssue(u"receiver.name"_s));
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(EditorSubmitTest, AnAcceptedDocumentTurnsTheEditorReadOnlyAndIsTracked)
{
    const auto outcome = runTask(editor->submit());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result.accepted.size(), 1);
    const EditorState &s = state(editor);
    EXPECT_TRUE(s.readOnly);
    EXPECT_FALSE(s.submitting);
    EXPECT_EQ(s.saveState, SaveState::saved);
    EXPECT_EQ(s.outcome->submission.id, outcome->submission.id);
    EXPECT_EQ(sent().size(), 1);
    EXPECT_EQ(storedStatus(), u"submitted"_s);
    // The tracker's first poll comes after its first back-off step.
    EXPECT_TRUE(test::waitUntil([&] { return !authority.requestsUnder(u"/api/v1.0/documentsubmissions/SUB-1"_s).isEmpty(); },
                                6000));

    // Read-only for good: no edit, no second submission.
    editor->edit([](InvoiceDraft d) {
        d.internalId = u"X"_s;
        return d;
    });
    EXPECT_NE(state(editor).draft.internalId, u"X"_s);
    EXPECT_EQ(runTask(editor->submit()), std::nullopt);
    // Still the one request from the first submission: the read-only editor answered nullopt
    // without contacting the authority.
    EXPECT_EQ(sent().size(), 1);
}

TEST_F(EditorSubmitTest, ARejectedDocumentLeavesTheEditorEditableWithItsOutcome)
{
    answer = [](const RecordedRequest &r) { return verdict(r, false); };
    const auto outcome = runTask(editor->submit());
    // A rejection is a completed submission, so there is an outcome to read, unlike the 403 case
    // below, which gives nullopt.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result.rejected.size(), 1);
    EXPECT_FALSE(state(editor).readOnly);
    EXPECT_TRUE(state(editor).outcome);
    EXPECT_EQ(storedStatus(), u"rejected"_s);
    editor->edit([](InvoiceDraft d) {
        d.internalId = u"FIXED-1"_s;
        return d;
    });
    EXPECT_EQ(state(editor).draft.internalId, u"FIXED-1"_s);
}

TEST_F(EditorSubmitTest, SchemaProblemsJoinTheIssuesOnceAndTheDraftSurvivesClosing)
{
    // The schema is cached before the draft is opened again, so that its hints are in force from
    // the start. The same rule twice gives the same problem twice; the editor lists it once.
    runTask(editor->save());
    // The id is taken while the first editor is still open, because the second one finds the saved
    // draft by it.
    const EditorArgs reopened = EditorArgs::existing(state(editor).draft.id);
    close(args);
    cacheSchema(u"i"_s, u"0.9"_s,
                uR"({"properties": {"receiver": {"properties": {"name": {"allOf": [{"pattern": "^[0-9]+$"}, {"pattern": "^[0-9]+$"}]}}}}})"_s);
    editor = open(reopened);
    // Guards the rest of the test: without the cached schema in force, the submission would not
    // stop at the pattern.
    ASSERT_EQ(state(editor).schemaLabel, u"i 0.9"_s);
    editor->edit([](InvoiceDraft d) {
        d.purchaseOrderReference = u"PO-1"_s;
        return d;
    });
    // Counted before submitting, so that `local + 1` below shows the two equal schema problems
    // became one entry beside the local issues.
    const qsizetype local = state(editor).issues.size();
    EXPECT_EQ(runTask(editor->submit()), std::nullopt);
    QTest::qWait(50); // the schema refresh of the reopened editor has landed too
    const EditorState &s = state(editor);
    EXPECT_FALSE(s.submitting);
    EXPECT_TRUE(s.showAll);
    // Schema problems are reported as issues to correct, not as a failed submission.
    EXPECT_FALSE(s.submitError);
    const qsizetype schemaIssues = std::count_if(s.issues.begin(), s.issues.end(), [](const ValidationIssue &i) {
        return i.code == IssueCode::schemaViolation && i.path == u"receiver.name";
    });
    EXPECT_EQ(schemaIssues, 1);
    EXPECT_EQ(s.issues.size(), local + 1);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(s.saveState, SaveState::dirty);

    // The use case stopped before storing the draft: closing stores it.
    close(reopened);
    EXPECT_TRUE(test::waitUntil([&] {
        const auto record = stored(s.draft.id);
        return record && record->draft.purchaseOrderReference == u"PO-1"_s;
    }, 5000));
}

TEST_F(EditorSubmitTest, AnotherFailureIsKeptToShowAndTheNextEditClearsIt)
{
    answer = [](const RecordedRequest &) { return FakeReply::json(403, Json::object()); };
    EXPECT_EQ(runTask(editor->submit()), std::nullopt);
    ASSERT_TRUE(state(editor).submitError);
    EXPECT_EQ(state(editor).submitError->kind(), Failure::Kind::forbidden);
    EXPECT_FALSE(state(editor).submitting);
    EXPECT_FALSE(state(editor).readOnly);

    // The edited field has nothing to do with the failure; making an edit is enough to clear it.
    editor->edit([](InvoiceDraft d) {
        d.proformaInvoiceNumber = u"P-1"_s;
        return d;
    });
    EXPECT_FALSE(state(editor).submitError);
}

TEST_F(EditorSubmitTest, AnErrorThatIsNoFailureNeverLeavesTheEditorLocked)
{
    // Created before the submission so that it catches the single severe line the unexpected error
    // must log.
    LogCapture log(u"Editor");
    cacheSchema(u"i"_s, u"0.9"_s, u"{not json"_s); // the use case cannot read it
    editor->edit([](InvoiceDraft d) {
        d.salesOrderReference = u"SO-9"_s;
        return d;
    });
    EXPECT_EQ(runTask(editor->submit()), std::nullopt);
    ASSERT_TRUE(state(editor).submitError);
    // An error that is not a Failure is wrapped as one of kind unexpected, so the state can show
    // it like the others.
    EXPECT_EQ(state(editor).submitError->kind(), Failure::Kind::unexpected);
    EXPECT_FALSE(state(editor).submitting);
    EXPECT_EQ(log.lines(LogLevel::severe).size(), 1);
    EXPECT_TRUE(sent().isEmpty());

    // The dropped autosave runs again.
    EXPECT_TRUE(test::waitUntil([&] { return state(editor).saveState == SaveState::saved; }, 5000));
    EXPECT_EQ(stored(state(editor).draft.id)->draft.salesOrderReference, u"SO-9"_s);
}

TEST_F(EditorSubmitTest, AnEditorClosedWhileSendingPublishesNothing)
{
    // The delay keeps the request in flight while the test edits, submits again and closes the
    // editor.
    answer = [](const RecordedRequest &r) { return verdict(r, true).after(400ms); };
    auto submitting = editor->submit();
    // The flag is set by the time submit() returns, before the task is run to its end, which is
    // what blocks the edit and the second submission below.
    ASSERT_TRUE(state(editor).submitting);
    editor->edit([](InvoiceDraft d) { // ignored while submitting
        d.internalId = u"X"_s;
        return d;
    });
    EXPECT_NE(state(editor).draft.internalId, u"X"_s);
    EXPECT_EQ(runTask(editor->submit()), std::nullopt); // a second one answers at once

    int published = 0;
    // Connected only now, so the count covers what happens from closing onwards.
    QObject::connect(editor.get(), &StateHolderSignals::changed, editor.get(), [&published] { ++published; });
    close(args);
    const auto outcome = runTask(std::move(submitting));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(published, 0);
    EXPECT_TRUE(state(editor).submitting); // the last state it published
    // Closing silences the editor but does not abandon the submission: the verdict is still
    // written to the stored draft.
    EXPECT_EQ(storedStatus(), u"submitted"_s);
}

} // namespace
} // namespace ravlo::test
