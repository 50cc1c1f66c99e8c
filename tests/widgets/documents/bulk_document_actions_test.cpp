/*
 * Runs cancelling, rejecting and copying links for several documents at once, then checks the
 * requests that reached the fake authority and the message left in the window. An action that asks
 * for a reason stops at a dialog, so such tests start it in the background, answer the dialog and
 * then wait for a flag that marks its end. Documents are described once as the fixture's own
 * records and turned into the summaries that the actions take.
 */
#include "documents_fixture.h"

#include "presentation/features/documents/view/bulk_document_actions.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QDialog>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ravlo::test {
namespace {

// The bulk actions over the booted window's documents screen and the fake authority.
class BulkDocumentActionsTest : public DocumentsFixture
{
protected:
    void SetUp() override
    {
        DocumentsFixture::SetUp();
        screen = show();
        ASSERT_NE(screen, nullptr);
        waitIdle();
    }

    // Answers the next reason dialog with the first preset (or dismisses it).
    void answerReason(bool give)
    {
        // The dialog opens while the action is still running, so the action must come from
        // start(); running it to its end first would block before this point. The label texts are
        // collected now because tests read them after the dialog has closed.
        ASSERT_TRUE(test::waitUntil([&] { return visibleNamed<QDialog>(u"reasonDialog"_s) != nullptr; }, 5000));
        auto *dialog = visibleNamed<QDialog>(u"reasonDialog"_s);
        noteText.clear();
        for (QLabel *l : dialog->findChildren<QLabel *>())
            noteText += l->text() + u"\n"_s;
        if (!give) {
            dialog->reject();
            return;
        }
        dialog->findChild<QPushButton *>(u"preset"_s)->click();
        dialog->findChild<QPushButton *>(u"action"_s)->click();
    }

    // Searches by visible text in both languages, and gives null while no bulk action shows such a
    // button.
    QPushButton *stopButton()
    {
        for (QPushButton *b : window->findChildren<QPushButton *>()) {
            if (b->isVisible() && (b->text() == u"Stop"_s || b->text() == u"إيقاف"_s))
                return b;
        }
        return nullptr;
    }

    // Gives the same direction for whichever document is asked about; an empty value stands for a
    // direction that is not known.
    static DirectionOf all(std::optional<DocumentDirection> d)
    {
        return [d](const DocumentSummary &) { return d; };
    }

    // Any status other than "Valid" becomes invalid. The cancel date and the public link stay
    // unset unless the record has them, as the actions choose documents by their presence.
    static QList<DocumentSummary> summaries(const QList<Doc> &list)
    {
        QList<DocumentSummary> out;
        for (const Doc &d : list) {
            DocumentSummary s;
            s.uuid = d.uuid;
            s.internalId = d.internalId;
            s.status = d.status == u"Valid"_s ? DocumentStatus::valid : DocumentStatus::invalid;
            if (d.cancelRequested)
                s.cancelRequestDate = DateTime::utc(2024, 3, 2);
            if (!d.publicUrl.isEmpty())
                s.publicUrl = d.publicUrl;
            out.append(s);
        }
        return out;
    }

    // Starts the action; the flag turns true when it has ended.
    std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing on purpose. Its parameters are kept in the coroutine's
        // frame, whereas captures would live in the temporary lambda, which is gone before the
        // task resumes. The shared flag likewise outlives whichever side finishes first.
        running.push_back([](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await std::move(t);
            *d = true;
        }(std::move(task), done));
        return done;
    }

    DocumentsScreen *screen = nullptr;
    QString noteText;
    std::vector<QCoro::Task<>> running;
};

TEST_F(BulkDocumentActionsTest, ThreeOfFiveCanBeCancelledAndEachGetsItsRequest)
{
    // Document 1 is invalid and document 3 already has a cancel request, which leaves 0, 2 and 4.
    // The requests must arrive in that order, one for each.
    QList<Doc> list = docs(5);
    list[1].status = u"Invalid"_s;
    list[3].cancelRequested = true;
    const int searchesBefore = int(searches().size());
    QList<QString> order;
    const auto done = start(cancelDocuments(screen, services(), summaries(list), all(DocumentDirection::sent)));
    answerReason(true);
    EXPECT_TRUE(noteText.contains(u"3 من 5 محددة"_s)) << noteText.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return *done; }, kBootMs)) << statePuts().size() << " " << message().toStdString();
    const auto puts = statePuts();
    ASSERT_EQ(puts.size(), 3);
    for (int i = 0; i < 3; ++i)
        order << puts.at(i).path;
    EXPECT_TRUE(order.at(0).contains(u"/A0/"_s));
    EXPECT_TRUE(order.at(1).contains(u"/A2/"_s));
    EXPECT_TRUE(order.at(2).contains(u"/A4/"_s));
    EXPECT_TRUE(QString::fromUtf8(puts.at(0).body).contains(u"cancelled"_s));
    EXPECT_EQ(message(), u"تم طلب الإلغاء: 3"_s);
    EXPECT_GT(searches().size(), searchesBefore); // the list reloads
}

TEST_F(BulkDocumentActionsTest, NothingIsSentWhenNoneQualifiesOrTheReasonIsDismissed)
{
    // Sent documents cannot be rejected, so no dialog opens and the task can be run straight to
    // its end. With an unknown direction both documents qualify, the dialog appears, and
    // dismissing it must send nothing.
    runTask(rejectDocuments(screen, services(), summaries(docs(2)), all(DocumentDirection::sent)));
    EXPECT_EQ(message(), u"لا يمكن رفض أي من المستندات المحددة"_s);
    const auto done = start(rejectDocuments(screen, services(), summaries(docs(2)), all(std::nullopt)));
    answerReason(false);
    ASSERT_TRUE(test::waitUntil([&] { return *done; }, 5000));
    // Five of five: only the sentence on the issuer's right.
    EXPECT_FALSE(noteText.contains(u" من 2"_s)) << noteText.toStdString();
    EXPECT_EQ(statePuts().size(), 0);
}

TEST_F(BulkDocumentActionsTest, StopDuringTheSecondOfFourSendsTwo)
{
    useLook(Look{false, false});
    // The slow reply keeps the second request open long enough to press the stop button while it
    // is under way.
    api.setReply(FakeInvoicingApi::Endpoint::documentState, FakeReply::empty(200).after(std::chrono::milliseconds(400)));
    const auto done = start(cancelDocuments(screen, services(), summaries(docs(4)), all(DocumentDirection::sent)));
    answerReason(true);
    ASSERT_TRUE(test::waitUntil([&] { return statePuts().size() == 2; }, kBootMs));
    ASSERT_NE(stopButton(), nullptr);
    save(u"documents-bulk-progress-en-light"_s);
    stopButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return *done; }, kBootMs));
    // Longer than the reply delay of 400 ms, so a third request would have arrived by now. The
    // second one is not broken off and counts as done.
    QTest::qWait(500);
    EXPECT_EQ(statePuts().size(), 2);
    EXPECT_EQ(message(), u"Stopped: 2 of 4 done"_s);
}

TEST_F(BulkDocumentActionsTest, FailuresAreListedAndNoDoneMessageWhenAllFail)
{
    useLook(Look{false, false});
    api.setReply(FakeInvoicingApi::Endpoint::documentState,
                 FakeReply::json(400, Json{{"error", {{"code", "BadRequest"}, {"message", "Not allowed"}}}}));
    const auto done = start(cancelDocuments(screen, services(), summaries(docs(2)), all(std::nullopt)));
    answerReason(true);
    ASSERT_TRUE(test::waitUntil([&] { return *done; }, kBootMs));
    EXPECT_EQ(statePuts().size(), 2);
    // The action has already ended while this dialog is open, so it does not wait for the dialog
    // to be closed. Both documents were tried: the first failure did not end the run.
    auto *dialog = visibleNamed<QDialog>(u"notDoneDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"notDoneTitle"_s)->text(), u"Not done for 2"_s);
    EXPECT_EQ(dialog->findChildren<QLabel *>(u"notDoneSentence"_s).size(), 2);
    EXPECT_EQ(message(), QString());
    save(u"documents-not-done-en-light"_s);
    dialog->findChild<QPushButton *>(u"notDoneClose"_s)->click();
}

TEST_F(BulkDocumentActionsTest, PublicLinksAreCopiedOnePerLine)
{
    // The middle document has no link and must leave no blank line; the message counts the two
    // links, not the three documents.
    QList<Doc> list = docs(3);
    list[0].publicUrl = u"https://eta/a"_s;
    list[2].publicUrl = u"https://eta/c"_s;
    copyPublicLinks(screen, summaries(list));
    EXPECT_EQ(QApplication::clipboard()->text(), u"https://eta/a\nhttps://eta/c"_s);
    EXPECT_EQ(message(), u"تم نسخ الروابط العامة: 2"_s);
    // Clears the first message, so the next check can only see the one from the second call.
    window->messages()->dismiss();
    copyPublicLinks(screen, summaries(docs(1)));
    EXPECT_EQ(message(), u"لا يوجد رابط عام لأي من المستندات المحددة بعد"_s);
}

} // namespace
} // namespace ravlo::test
