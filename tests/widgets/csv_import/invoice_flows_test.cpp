/*
 * Runs the invoice CSV import, the submission of ready drafts and the export from start to end,
 * with a fake authority behind the network and dialogs answered by clicks. A test puts a file on
 * offer, starts a flow as a task, answers the preview and then the question or report, and waits
 * for finish() before it checks the outcome. A flow waits while a dialog is open, so its answer
 * has to be clicked before finish() is called. Saved drafts carry over from one import to the next
 * inside a test, and so do messages until they are cleared.
 */
#include "flow_fixture.h"

#include "presentation/app/router/router.h"
#include "presentation/features/csv_import/view/flow_support.h"
#include "presentation/features/csv_import/view/invoice_flows.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// Cells are matched to these twelve columns by position, so a change of order here needs the same
// change in invoiceRow.
const QString kInvoiceHeader = u"internal_id,document_version,date_issued,receiver_type,receiver_name,description,"
                        "item_code,quantity,unit_price,tax1_type,tax1_subtype,tax1_rate\n"_s;

// A one-line invoice to a person, issued `hoursAgo` before now.
QString invoiceRow(const QString &internalId, const QString &quantity = u"1"_s, int hoursAgo = 1)
{
    // The date is counted back from the real clock so that an invoice keeps its age whenever the
    // suite runs: the default is an hour old, and 76 hours is old enough to draw a warning. A
    // fixed date would turn every row into an old one with time.
    const QString date = QDateTime::currentDateTime().addSecs(-3600 * hoursAgo).toString(u"yyyy-MM-dd HH:mm"_s);
    return internalId + u",0.9,"_s + date + u",P,Buyer,Widget,EG-100200300-1,"_s + quantity + u",100,T1,V009,14\n"_s;
}

class InvoiceFlowsTest : public FlowTest
{
protected:
    void SetUp() override
    {
        connect();
        saveProfile();
        FlowTest::SetUp();
        // The handler reads `accept` when a request arrives, not when the route is set. `posts`
        // counts requests, not documents: two invoices sent together add one.
        authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s, [this](const RecordedRequest &request) {
            ++posts;
            return FakeInvoicingApi::submissionVerdict(request, accept);
        });
    }

    QList<DraftRecord> drafts()
    {
        // Takes only the first value of the watch, a snapshot of the store; call it again after a
        // change.
        return runTask(firstValue(c().read(services->repositories.draftRepositoryProvider)->watchDrafts(env())));
    }

    // Imports the file through its preview; answers the preview with confirm when it offers it.
    ImportPreviewPage *importFile(const QString &text)
    {
        // The file has to be on offer before the flow starts and asks for one.
        offer(u"invoices.csv"_s, kInvoiceHeader + text);
        start(importInvoicesCsv(&window, *services));
        // ASSERT macros can't be used in a function that returns a value, so callers check the
        // pointer for null themselves.
        return waitForPreview();
    }

    bool accept = true;
    int posts = 0;
};

TEST_F(InvoiceFlowsTest, ThreeInvoicesWithAnErrorAndAWarningAreSavedThenTheReadyOnesAreOffered)
{
    ImportPreviewPage *preview = importFile(invoiceRow(u"INV-1"_s) + invoiceRow(u"INV-2"_s, u"-1"_s) + invoiceRow(u"INV-3"_s, u"1"_s, 76));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->content().title, u"Import invoices"_s);
    EXPECT_EQ(preview->chipTexts(), (QStringList{u"Ready: 2"_s, u"With problems: 1"_s}));
    // The button counts the invoice with problems too, because it is saved as a draft like the
    // others.
    EXPECT_EQ(preview->confirmButton()->text(), u"Import 3 invoices"_s);
    ASSERT_EQ(preview->cards()->count(), 3);
    EXPECT_EQ(preview->cards()->entry(0).item.title, u"INV-1"_s);
    // Quantity 1 at 100 plus 14% tax gives 114.00.
    EXPECT_TRUE(preview->cards()->entry(0).item.subtitle.contains(u"EGP 114.00"_s))
        << preview->cards()->entry(0).item.subtitle.toStdString();
    EXPECT_EQ(preview->cards()->entry(1).item.line, 3);
    EXPECT_TRUE(drafts().isEmpty()); // nothing is saved before the confirm

    QTest::mouseClick(preview->confirmButton(), Qt::LeftButton);
    QDialog *question = waitForDialog(u"confirmDialog"_s);
    ASSERT_NE(question, nullptr);
    // The drafts are already stored when the question appears, so cancelling it declines the
    // submission and not the import.
    EXPECT_EQ(drafts().size(), 3);
    const QStringList shown = texts(question);
    EXPECT_TRUE(shown.contains(u"3 invoices imported as drafts"_s)) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(u"Ready to submit: 2. With problems (kept as drafts): 1."_s)) << shown.join(u'|').toStdString();
    EXPECT_EQ(question->findChild<QPushButton *>(u"action"_s)->text(), u"Submit 2 to ETA"_s);
    QTest::mouseClick(question->findChild<QPushButton *>(u"cancel"_s), Qt::LeftButton);
    ASSERT_TRUE(finish());
    EXPECT_EQ(posts, 0);
}

TEST_F(InvoiceFlowsTest, AFileOfStoredIdsIsAllSkippedAndAFileOfErrorsEndsWithTheCount)
{
    // All duplicates: skipped, no confirm.
    ImportPreviewPage *preview = importFile(invoiceRow(u"INV-1"_s) + invoiceRow(u"INV-2"_s));
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview->confirmButton(), Qt::LeftButton);
    ASSERT_NE(waitForDialog(u"confirmDialog"_s), nullptr);
    // Cancel leaves both drafts in the store, which is what makes the second import of the same
    // ids a file of duplicates.
    QTest::mouseClick(waitForDialog(u"confirmDialog"_s)->findChild<QPushButton *>(u"cancel"_s), Qt::LeftButton);
    ASSERT_TRUE(finish());
    preview = importFile(invoiceRow(u"INV-1"_s) + invoiceRow(u"INV-2"_s));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->chipTexts(), (QStringList{u"Ready: 0"_s, u"Skipped: 2"_s}));
    // isVisibleTo tells whether the button itself is hidden within its page, whatever the state of
    // the window around it.
    EXPECT_FALSE(preview->confirmButton()->isVisibleTo(FullWindowPage::top(&window)));
    // With no confirm on offer, going back is how the flow gets its answer and ends.
    FullWindowPage::top(&window)->requestBack();
    ASSERT_TRUE(finish());
    EXPECT_EQ(drafts().size(), 2);

    // Every saved invoice has an error: the count alone, no question.
    clearMessages();
    // Quantities of -1 and 0 are both errors, so neither invoice is ready.
    preview = importFile(invoiceRow(u"INV-5"_s, u"-1"_s) + invoiceRow(u"INV-6"_s, u"0"_s));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->confirmButton()->text(), u"Import 2 invoices"_s);
    QTest::mouseClick(preview->confirmButton(), Qt::LeftButton);
    // No dialog is answered between the click and this wait, so the flow would time out here if it
    // asked a question.
    ASSERT_TRUE(finish());
    EXPECT_EQ(message(), u"2 invoices imported as drafts"_s);
    // The 2 drafts of the first import plus these 2; the skipped file added none.
    EXPECT_EQ(drafts().size(), 4);
}

TEST_F(InvoiceFlowsTest, ReadyDraftsAreCountedBeforeAnythingIsAsked)
{
    // The store is still empty here, which gives a different message from drafts that exist but
    // aren't ready.
    start(submitReadyDrafts(&window, *services));
    ASSERT_TRUE(finish());
    EXPECT_EQ(message(), u"No drafts to submit"_s);

    clearMessages();
    // Four quantities below 1 make four drafts with errors, the 4 of the message checked at the
    // end.
    ImportPreviewPage *preview = importFile(invoiceRow(u"A-1"_s, u"-1"_s) + invoiceRow(u"A-2"_s, u"-1"_s) + invoiceRow(u"A-3"_s, u"-2"_s) + invoiceRow(u"A-4"_s, u"0"_s));
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(finish());
    clearMessages();
    start(submitReadyDrafts(&window, *services));
    ASSERT_TRUE(finish());
    EXPECT_EQ(message(), u"None of the 4 drafts is ready: open them to fix the problems"_s);
}

TEST_F(InvoiceFlowsTest, AcceptedDraftsAreReportedAndTheSubmissionsAreOneClickAway)
{
    ImportPreviewPage *preview = importFile(invoiceRow(u"INV-1"_s) + invoiceRow(u"INV-2"_s));
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview->confirmButton(), Qt::LeftButton);
    QDialog *question = waitForDialog(u"confirmDialog"_s);
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->findChild<QPushButton *>(u"action"_s), Qt::LeftButton);
    QDialog *report = waitForDialog(u"transferReport"_s, 15000);
    ASSERT_NE(report, nullptr);
    // Both drafts travel in one request.
    EXPECT_EQ(posts, 1);
    // Comparing the whole list also proves that the report has no further line, such as one for a
    // refusal.
    EXPECT_EQ(texts(report, u"reportLine"_s), QStringList{u"Accepted by ETA: 2 (validation follows)"_s});
    EXPECT_EQ(texts(report, u"reportTitle"_s), QStringList{u"Submission to ETA"_s});
    QPushButton *view = report->findChild<QPushButton *>(u"reportAction"_s);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(), u"View submissions"_s);
    QTest::mouseClick(view, Qt::LeftButton);
    ASSERT_TRUE(finish());
    EXPECT_EQ(c().read(services->shell.routerProvider)->location(), u"/invoices?tab=submissions"_s);
}

TEST_F(InvoiceFlowsTest, ANetworkFailureStopsTheRunAndIsTheLastLine)
{
    // The drafts N-1 and N-2 are built from the factory and stored directly, without a file. The
    // issuer profile is dereferenced here, so it relies on the one saved in SetUp.
    for (int i = 1; i <= 2; ++i)
        store(completed([&] {
            auto factory = c().read(services->signing.draftFactoryProvider);
            InvoiceDraft d = factory->blank(Clock::system().nowUtc(), *loaded(services->settings.issuerProfileProvider).value,
                                            *loaded(services->settings.appSettingsProvider).value, DocumentTypeCode::invoice);
            d.internalId = u"N-%1"_s.arg(i);
            return d;
        }()));
    // Takes over the path that SetUp routed, and has to be in place before the flow sends. The
    // connection is dropped, so the run sees a network failure and not a refusal by the authority.
    authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s,
                    [](const RecordedRequest &) { return FakeReply::dropped(); });
    start(submitReadyDrafts(&window, *services));
    QDialog *question = waitForDialog(u"confirmDialog"_s);
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(texts(question).contains(u"Submit drafts to ETA?"_s));
    QTest::mouseClick(question->findChild<QPushButton *>(u"action"_s), Qt::LeftButton);
    QDialog *report = waitForDialog(u"transferReport"_s, 20000);
    ASSERT_NE(report, nullptr);
    const QStringList lines = texts(report, u"reportLine"_s);
    // The count of accepted drafts is reported even at zero, and the reason for stopping comes
    // after it. The size is asserted first because the checks below read both ends of the list.
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.first(), u"Accepted by ETA: 0 (validation follows)"_s);
    // Only the start and the end of the line are fixed; the text of the failure between them is
    // left open.
    EXPECT_TRUE(lines.last().startsWith(u"Stopped: "_s));
    EXPECT_TRUE(lines.last().endsWith(u" The remaining drafts were not sent."_s));
    QTest::mouseClick(report->findChild<QPushButton *>(u"done"_s), Qt::LeftButton);
    ASSERT_TRUE(finish());
}

TEST_F(InvoiceFlowsTest, ExportsNameTheirFileByTheTimeAndSayWhenThereIsNothing)
{
    start(exportInvoicesCsv(&window, *services));
    ASSERT_TRUE(finish());
    EXPECT_EQ(message(), u"Nothing to export"_s);
    // Zero shows that the empty store was noticed before a file name was asked for.
    EXPECT_EQ(NativeDialogs::asked(), 0);

    // INV-2 is saved with an error on purpose: the export has to hold drafts that aren't ready as
    // well.
    ImportPreviewPage *preview = importFile(invoiceRow(u"INV-1"_s) + invoiceRow(u"INV-2"_s, u"-1"_s));
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview->confirmButton(), Qt::LeftButton);
    QTest::mouseClick(waitForDialog(u"confirmDialog"_s)->findChild<QPushButton *>(u"cancel"_s), Qt::LeftButton);
    ASSERT_TRUE(finish());
    // The preloaded answer decides where the file goes, while lastSaveName() gives the name the
    // flow proposed. That is why the content is read from out.csv and the name checked apart from
    // it.
    NativeDialogs::preloadSaveFileName(dir.filePath(u"out.csv"_s));
    start(exportInvoicesCsv(&window, *services));
    ASSERT_TRUE(finish());
    // The part between prefix and suffix depends on the time of the run, so it isn't compared.
    EXPECT_TRUE(NativeDialogs::lastSaveName().startsWith(u"invoices-"_s));
    EXPECT_TRUE(NativeDialogs::lastSaveName().endsWith(u".csv"_s));
    const QString written = QString::fromUtf8(read(u"out.csv"_s));
    EXPECT_TRUE(written.contains(u"INV-1"_s));
    EXPECT_TRUE(written.contains(u"INV-2"_s));
}

} // namespace
} // namespace ravlo::test
