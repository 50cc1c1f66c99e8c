/*
 * Follows invoices from CSV text to stored drafts, submission and export. read() returns the
 * checked records and, in `toSave`, those to store; save() stores them and returns the drafts that
 * are ready, which submit() sends and has tracked. Every transfer() call builds a new
 * InvoiceTransfer, but the sender and the tracker are made once per test and shared, so separate
 * calls act on the same state. The tracker's waits run on `trackerTime`, and TearDown has to run
 * them out before the base fixture is torn down.
 */
#include "data/usecases/submission_fixture.h"

#include "domain/transfer/csv_transfer.h"
#include "domain/transfer/invoice_transfer.h"

#include "support/scoped_time_zone.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// invoiceRow fills these twelve columns in this order, so a column added or moved here must change
// there too, and in the rows that a test writes out by hand.
const QString kInvoiceHeader = u"internal_id,document_version,date_issued,receiver_type,receiver_name,description,"
                        "item_code,quantity,unit_price,tax1_type,tax1_subtype,tax1_rate\n"_s;

// A one-line invoice to a person; the clock's day is 1 March 2024 (14:00 in Cairo).
QString invoiceRow(const QString &internalId, const QString &quantity = u"1"_s, const QString &date = u"2024-03-01 13:00"_s)
{
    // With the default quantity, one unit at 100 and 14 percent tax come to 114, the total the
    // tests expect.
    return internalId + u",0.9,"_s + date + u",P,Buyer,Widget,EG-100200300-1,"_s + quantity + u",100,T1,V009,14\n"_s;
}

DraftRecord record(const InvoiceDraft &draft, DraftStatus status = DraftStatus::draft)
{
    DraftRecord r;
    r.draft = draft;
    r.status = status;
    return r;
}

// The real draft and submission repositories on a database file, the fake authority, and a tracker
// whose loops wait on a virtual time.
class InvoiceTransferTest : public SubmissionTest
{
protected:
    void TearDown() override
    {
        // The tracker exists only if the test called transfer(). It is disposed first, then the
        // waits are released one after the other, with events processed in between so that its
        // loops can end. The base fixture comes last because the tracker was built on the base's
        // objects.
        if (tracker) {
            tracker->dispose();
            while (trackerTime->runNext())
                QCoreApplication::processEvents();
            tracker.reset();
        }
        SubmissionTest::TearDown();
    }

    static IssuerProfile profile()
    {
        AddressDraft address;
        address.branchId = u"0"_s;
        address.country = u"EG"_s;
        address.governate = u"Cairo"_s;
        address.regionCity = u"Nasr City"_s;
        address.street = u"Abbas El Akkad"_s;
        address.buildingNumber = u"12"_s;
        IssuerProfile p;
        p.rin = u"100200300"_s;
        p.name = u"Seller Co"_s;
        p.activityCodes = {u"4620"_s};
        p.branches = {IssuerBranch{u"0"_s, u"Main"_s, address}};
        return p;
    }

    InvoiceTransfer transfer()
    {
        if (!tracker) {
            // The lambdas copy the shared pointer instead of capturing the fixture, so the time
            // source lives at least as long as the tracker that calls it.
            auto time = trackerTime;
            tracker = std::make_shared<SubmissionTracker>(
                env, notifications, submissions, clock,
                SubmissionTracker::Timing{[time](std::chrono::milliseconds d) { return time->sleepFor(d); },
                                          [time] { return time->now(); }});
        }
        if (!sender)
            sender = std::make_shared<SubmitDraftUseCase>(InvoiceCalculator(invoiceCodeTables()), InvoiceValidator(),
                                                          EtaDocumentBuilder(), signer, submissions, drafts,
                                                          documentTypes, notifications, claims, clock);
        // The inputs are given by position, so a field inserted in the middle of that struct
        // shifts all the values after it.
        return InvoiceTransfer({env, AppSettings{}, profile(), invoiceCodeTables(), drafts, true, sender, tracker},
                               clock);
    }

    InvoiceImportCheck read(const QString &rows) { return runTask(transfer().read(Csv::parse(QString(kInvoiceHeader + rows)))); }

    // Pins the local zone, so that the 13:00 in the rows and the clock's 14:00 are compared in
    // Cairo time on every machine.
    ScopedTimeZone zone{"Africa/Cairo"};
    std::shared_ptr<SubmitDraftUseCase> sender;
    std::shared_ptr<ManualTimeSource> trackerTime = std::make_shared<ManualTimeSource>();
    std::shared_ptr<SubmissionTracker> tracker;
};

TEST_F(InvoiceTransferTest, ThreeInvoicesWithAnErrorAndAWarningAreAllSavedAndTwoAreReady)
{
    const InvoiceImportCheck check =
        read(invoiceRow(u"INV-1"_s) + invoiceRow(u"INV-2"_s, u"-1"_s) + invoiceRow(u"INV-3"_s, u"1"_s, u"2024-02-27 10:00"_s));
    // The three rows cover the three outcomes. INV-1 has no problems, the negative quantity of
    // INV-2 is an error, and the date of INV-3, three days before the clock's day, is a mere
    // warning: it has problems and is still ready().
    ASSERT_EQ(check.toSave.size(), 3);
    EXPECT_TRUE(check.records[0].invoice.problems.isEmpty());
    EXPECT_FALSE(check.records[1].invoice.ready());
    EXPECT_FALSE(check.records[2].invoice.problems.isEmpty());
    EXPECT_TRUE(check.records[2].invoice.ready());
    EXPECT_EQ(check.records[0].total, Decimal(114));

    // An error does not keep a draft from being stored, it only keeps it out of `ready`; hence
    // three saved, two ready and one with problems.
    const InvoiceSaveOutcome saved = runTask(transfer().save(check.toSave));
    EXPECT_EQ(saved.saved, 3);
    EXPECT_FALSE(saved.failure);
    ASSERT_EQ(saved.ready.size(), 2);
    EXPECT_EQ(saved.ready[0].internalId, u"INV-1"_s);
    EXPECT_EQ(saved.ready[1].internalId, u"INV-3"_s);
    EXPECT_EQ(saved.withProblems, 1);
    EXPECT_EQ(runTask(drafts->usedInternalIds(env)), (QSet<QString>{u"INV-1"_s, u"INV-2"_s, u"INV-3"_s}));
    EXPECT_EQ(runTask(drafts->find(saved.ready[0].id))->totalAmount, u"114"_s);
}

// The import's drafts, written together, are the rows that one save after the other in file order
// wrote: drafts with errors, Arabic names and amounts over a million alike.
TEST_F(InvoiceTransferTest, ImportedDraftsAreTheRowsOfOneSaveAfterTheOther)
{
    const InvoiceImportCheck check =
        read(invoiceRow(u"INV-1"_s) + invoiceRow(u"INV-2"_s, u"-1"_s)
             + u"INV-3,0.9,2024-03-01 13:00,P,محمد عبد الله,ثلاجة,EG-100200300-1,2,1500000.50,T1,V009,14\n"_s
             + u"INV-4,1.0,2024-03-01 13:00,B,شركة الأمل,غسالة,EG-100200300-1,1,999999.99,T1,V009,14\n"_s
             + invoiceRow(u"INV-5"_s, u"1"_s, u"2024-02-27 10:00"_s));
    // INV-3 is the amount over a million: 2 times 1,500,000.50 plus 14 percent is 3,420,001.14.
    // INV-2 and INV-4 are not ready and are stored all the same.
    ASSERT_EQ(check.toSave.size(), 5);
    EXPECT_FALSE(check.toSave[1].invoice.ready());
    EXPECT_FALSE(check.toSave[3].invoice.ready());

    // Declared before the database, so the folder is removed only after the database object in it
    // is gone.
    QTemporaryDir otherFolder;
    AppDatabase other(QDir(otherFolder.path()).filePath(u"other.sqlite"_s));
    // Uses the same clock as the test, and the loop below saves the very drafts of the import, ids
    // included; otherwise the two tables could not be compared row by row.
    DraftRepositoryImpl oneByOne{other, clock};
    for (const InvoicePreviewRecord &record : check.toSave)
        runTask(oneByOne.save(env, record.invoice.draft, record.total.toString()));

    EXPECT_EQ(runTask(transfer().save(check.toSave)).saved, 5);
    const QStringList rows = rowsOf(db(), u"drafts"_s);
    EXPECT_EQ(rows, rowsOf(other, u"drafts"_s));
    EXPECT_EQ(runTask(drafts->find(check.toSave[2].invoice.draft.id))->draft.receiver.name, u"محمد عبد الله"_s);
}

TEST_F(InvoiceTransferTest, AFileOfStoredInternalIdsSavesNothingAndOffersNothing)
{
    // This stored draft takes INV-1 before the file is read, so the row still shows up in
    // `records`, marked as skipped, but not in `toSave`.
    runTask(drafts->save(env, draft(u"d1"_s, u"INV-1"_s)));
    const InvoiceImportCheck check = read(invoiceRow(u"INV-1"_s));
    ASSERT_EQ(check.records.size(), 1);
    EXPECT_TRUE(check.records[0].skipped);
    EXPECT_TRUE(check.toSave.isEmpty());
    EXPECT_EQ(runTask(transfer().save(check.toSave)).saved, 0);
}

TEST_F(InvoiceTransferTest, OnlyDraftsInDraftStatusWithoutErrorsAreReadyToSubmit)
{
    QList<DraftRecord> records;
    for (int i = 1; i <= 4; ++i) {
        InvoiceDraft failing = draft(u"d"_s + QString::number(i), u"INV-"_s + QString::number(i));
        // The negative quantity is an error, while the record's status stays draft: it counts as a
        // draft but not as ready.
        failing.lines[0].quantity = Decimal(-1);
        records.append(record(failing));
    }
    records.append(record(draft(u"sent"_s, u"INV-9"_s), DraftStatus::submitted));
    // The submitted record is left out of the count, so five records give four drafts.
    const ReadyDraftSelection none = transfer().selectReady(records);
    EXPECT_EQ(none.drafts, 4);
    EXPECT_TRUE(none.ready.isEmpty());

    records.append(record(draft(u"ok"_s, u"INV-5"_s)));
    const ReadyDraftSelection one = transfer().selectReady(records);
    // Now six records hold five drafts, one of them ready, which leaves four with problems.
    EXPECT_EQ(one.drafts, 5);
    ASSERT_EQ(one.ready.size(), 1);
    EXPECT_EQ(one.ready[0].id, u"ok"_s);
    EXPECT_EQ(one.withProblems(), 4);
}

TEST_F(InvoiceTransferTest, TwelveDraftsFailingARuleReportTheirCountAndTheFirstTenIds)
{
    QList<InvoiceDraft> list;
    for (int i = 1; i <= 12; ++i) {
        InvoiceDraft d = draft(u"d"_s + QString::number(i), u"INV-"_s + QString::number(i));
        // Without an issuer name none of the twelve is sent. `notSent` counts them all, but the
        // ids stop at the tenth in list order, INV-10.
        d.issuer.name.clear();
        list.append(d);
    }
    const SubmissionRunReport report = runTask(transfer().submit(list));
    EXPECT_EQ(report.notSent, 12);
    ASSERT_EQ(report.notSentIds.size(), 10);
    EXPECT_EQ(report.notSentIds.first(), u"INV-1"_s);
    EXPECT_EQ(report.notSentIds.last(), u"INV-10"_s);
    EXPECT_FALSE(report.submitted);
    EXPECT_EQ(report.accepted, 0);
}

TEST_F(InvoiceTransferTest, ImportedDraftsAreSentEndToEndAndTracked)
{
    const InvoiceImportCheck check = read(invoiceRow(u"INV-1"_s) + invoiceRow(u"INV-2"_s) + invoiceRow(u"INV-3"_s, u"-1"_s));
    const InvoiceSaveOutcome saved = runTask(transfer().save(check.toSave));
    ASSERT_EQ(saved.ready.size(), 2);

    const SubmissionRunReport report = runTask(transfer().submit(saved.ready));
    EXPECT_EQ(report.accepted, 2);
    EXPECT_EQ(report.rejected, 0);
    EXPECT_FALSE(report.failure);
    EXPECT_TRUE(report.submitted);
    // Tracking goes by submission, not by invoice: the two accepted drafts went out together and
    // count as one.
    EXPECT_EQ(report.tracked, 1);
    EXPECT_EQ(draftStatus(saved.ready[0].id), u"submitted"_s);
    // The draft with the error was never offered for sending and keeps its status.
    EXPECT_EQ(draftStatus(check.toSave[2].invoice.draft.id), u"draft"_s);
}

TEST_F(InvoiceTransferTest, ARunStoppedByANetworkFailureReportsWhatWasAcceptedAndTracksOnlyKnownSubmissions)
{
    // A shared counter lets the lambda raise it without being mutable, and copies of the lambda
    // count on together.
    auto calls = std::make_shared<int>(0);
    submitAnswer = [calls](const RecordedRequest &request) {
        return ++*calls == 2 ? FakeReply::dropped() : acceptAll(request);
    };
    QList<InvoiceDraft> list;
    // One submission takes 50 of these, so the 51st draft goes out in a second request, the one
    // that is dropped. The 50 accepted before it must still be reported beside the failure.
    for (int i = 1; i <= 51; ++i)
        list.append(draft(u"d"_s + QString::number(i), u"INV-"_s + QString::number(i)));

    const SubmissionRunReport report = runTask(transfer().submit(list));
    EXPECT_EQ(report.accepted, 50);
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->typeName(), u"NetworkFailure"_s);
    EXPECT_TRUE(report.submitted);
    // The second submission's outcome is unknown: it has no id to follow.
    EXPECT_EQ(report.tracked, 1);
}

TEST_F(InvoiceTransferTest, EveryStoredDraftIsExportedUnderAStampedName)
{
    // No records give no file instead of one with only a header.
    EXPECT_FALSE(transfer().exportAll({}, CsvHeaders::en));
    const QList<DraftRecord> records = {record(draft(u"a"_s, u"INV-1"_s)),
                                        record(draft(u"b"_s, u"INV-2"_s), DraftStatus::rejected)};
    // Status plays no part in the export: the rejected record is written like the draft.
    const auto file = transfer().exportAll(records, CsvHeaders::en);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->baseName, u"invoices-"_s + csvStamp(clock));
    EXPECT_EQ(Csv::parse(file->text).rows.size(), 2);
    EXPECT_EQ(file->leftOutNote(AppLanguage::en), u""_s);

    // A copy not yet given an internal id would read back as lines of the draft above it.
    const auto withCopy = transfer().exportAll(records + QList<DraftRecord>{record(draft(u"c"_s, u""_s))}, CsvHeaders::en);
    ASSERT_TRUE(withCopy);
    // The copy leaves no trace in the text and shows only in the count and in the note built from
    // it.
    EXPECT_EQ(withCopy->text, file->text);
    EXPECT_EQ(withCopy->withoutInternalId, 1);
    EXPECT_EQ(withCopy->leftOutNote(AppLanguage::en), u"Left out, without an internal id: 1"_s);
    EXPECT_EQ(withCopy->leftOutNote(AppLanguage::ar), u"لم تُصدَّر لأنها بلا رقم داخلي: 1"_s);
}

} // namespace
} // namespace ravlo::test
