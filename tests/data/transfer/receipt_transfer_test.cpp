/*
 * Takes receipts through ReceiptTransfer on a real database: CSV rows are read into checked
 * records, the ready ones are issued on their device's chain, and a callback starts the queue that
 * sends them. The last test goes the other way and exports stored receipts to CSV. The tests share
 * the fixture's clock and time zone, against which issue times without a zone are read, and the
 * device marked as this one, which takes rows that name no serial. The queue's task is held by the
 * fixture and has to be finished before the fixture goes.
 */
#include "data/repositories/receipt_fixture.h"

#include "core/errors/failure.h"
#include "domain/transfer/receipt_transfer.h"

#include "support/scoped_time_zone.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// The column order has to match receiptRow, which fills the fields by position.
const QString kReceiptHeader = u"receipt_number,date_time_issued,pos_serial,receipt_type,reference_uuid,description,"
                        "item_code,quantity,unit_price,tax1_type,tax1_subtype,tax1_rate\n"_s;

// One sale line of the fixtures' item at 50 with VAT.
QString receiptRow(const QString &number, const QString &issued = {}, const QString &serial = {},
            const QString &type = {}, const QString &reference = {}, const QString &quantity = u"2"_s)
{
    // An argument left out becomes an empty field, so the row keeps its twelve columns and the
    // reader applies its own default for the serial or the time.
    return number + u","_s + issued + u","_s + serial + u","_s + type + u","_s + reference
           + u",Item,EG-100200300-l1,"_s + quantity + u",50,T1,V009,14\n"_s;
}

bool has(const ImportedReceipt &receipt, CsvProblemKind kind)
{
    return std::any_of(receipt.problems.cbegin(), receipt.problems.cend(),
                       [kind](const CsvProblem &p) { return p.kind == kind; });
}

// Two devices, POS-1 marked as this one, on a real database; the clock at 23 September 2026, 12:00
// in Cairo. Starting the queue sends what is pending to the fake authority.
class ReceiptTransferTest : public ReceiptRepositoryTest
{
protected:
    ReceiptTransferTest()
    {
        // The zone member is set up before this body runs, so local noon is already noon in Cairo
        // here.
        clock.set(DateTime::local(2026, 9, 23, 12, 0));
        device(u"POS-1"_s, true);
        device(u"POS-2"_s, false);
    }

    ~ReceiptTransferTest() override
    {
        // A pass the import started ends before the repositories go.
        if (queuePass)
            runTask(std::move(*queuePass));
    }

    PosProfile device(const QString &serial, bool thisDevice)
    {
        // Saving a serial again changes the stored device, which lets a test take the mark of this
        // device away later.
        PosProfile profile = receiptProfile();
        profile.serial = serial;
        profile.thisDevice = thisDevice;
        runTask(pos()->save(profile, deviceCredentials()));
        return runTask(pos()->profile(serial)).value();
    }

    ReceiptTransfer transfer()
    {
        // A new object each time over the same repositories, so what one call stored is seen by
        // the next. The callback captures the fixture and keeps the started task in queuePass,
        // where a test or the destructor can wait for its end.
        return ReceiptTransfer({pos(), repository(),
                                std::make_shared<IssueReceiptUseCase>(invoiceCodeTables(), repository(), clock),
                                invoiceCodeTables(),
                                [this] { queuePass.emplace(repository()->submitPending()); }},
                               clock);
    }

    ReceiptImportCheck read(const QString &rows) { return runTask(transfer().read(Csv::parse(QString(kReceiptHeader + rows)))); }

    LocalReceipt issueAt(const QString &serial, const QString &number, const DateTime &at)
    {
        // Issues directly through the use case, without any CSV, to put a receipt in the database
        // before a file is checked against it.
        return runTask(useCase().issue(saleReceipt(), runTask(pos()->profile(serial)).value(), std::nullopt, at,
                                       number));
    }

    ScopedTimeZone zone{"Africa/Cairo"};
    // Empty until an import starts the queue; a test that finishes the task itself has to reset
    // this, or the destructor would run a moved-from task.
    std::optional<QCoro::Task<ReceiptSubmitReport>> queuePass;
};

TEST_F(ReceiptTransferTest, AFileWithoutASerialIsIssuedOnThisDeviceAndWithoutOneNoReceiptHasADevice)
{
    const ReceiptImportCheck here = read(receiptRow(u"R1"_s) + receiptRow(u"R2"_s));
    ASSERT_EQ(here.records.size(), 2);
    EXPECT_EQ(here.records[0].receipt.pos->serial, u"POS-1"_s);
    EXPECT_EQ(here.ready.size(), 2);
    // Two at 50 make 100, and 14 percent tax adds 14.
    EXPECT_EQ(here.records[0].total, Decimal(114));

    // Now neither device is marked as this one, so a row without a serial has nowhere to go and
    // nothing is ready.
    device(u"POS-1"_s, false);
    const ReceiptImportCheck nowhere = read(receiptRow(u"R1"_s) + receiptRow(u"R2"_s));
    for (const ReceiptPreviewRecord &record : nowhere.records)
        EXPECT_TRUE(has(record.receipt, CsvProblemKind::unknownPos));
    EXPECT_TRUE(nowhere.ready.isEmpty());
}

TEST_F(ReceiptTransferTest, AStoredNumberIsADuplicateOnItsOwnDeviceOnly)
{
    issueAt(u"POS-1"_s, u"R-7"_s, DateTime::local(2026, 9, 23, 9, 0));

    const ReceiptImportCheck check = read(receiptRow(u"R-7"_s, {}, u"POS-1"_s) + receiptRow(u"R-8"_s, {}, u"POS-2"_s));
    EXPECT_TRUE(has(check.records[0].receipt, CsvProblemKind::duplicate));
    EXPECT_TRUE(check.records[0].skipped);
    EXPECT_FALSE(check.records[1].skipped);

    // The number stored on POS-1 is free on POS-2, so the check goes by device and number
    // together.
    const ReceiptImportCheck other = read(receiptRow(u"R-7"_s, {}, u"POS-2"_s));
    EXPECT_FALSE(has(other.records[0].receipt, CsvProblemKind::duplicate));
    EXPECT_EQ(other.ready.size(), 1);
}

TEST_F(ReceiptTransferTest, IssueTimesAreJudgedAgainstTheClockWithTheirLimitsIncluded)
{
    struct Case
    {
        const char *name;
        QString issued;
        std::optional<CsvProblemKind> problem;
        bool ready;
    };
    // Each limit is tried on its last accepted second and one second past it: 12:02:00 against
    // 12:02:01 ahead, and 12:00:00 against 11:59:59 the day before. Too early only warns, so that
    // receipt stays ready, while one in the future does not.
    const QList<Case> cases = {
        {"two minutes ahead", u"2026-09-23 12:02:00"_s, std::nullopt, true},
        {"two minutes and a second ahead", u"2026-09-23 12:02:01"_s, CsvProblemKind::futureDate, false},
        {"a day behind", u"2026-09-22 12:00:00"_s, std::nullopt, true},
        {"a day and a second behind", u"2026-09-22 11:59:59"_s, CsvProblemKind::lateReceipt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ImportedReceipt receipt = read(receiptRow(u"R1"_s, c.issued)).records.value(0).receipt;
        // Both kinds are checked for each case. An empty expected problem equals neither, so the
        // cases within the limits must show neither.
        for (const CsvProblemKind kind : {CsvProblemKind::futureDate, CsvProblemKind::lateReceipt})
            EXPECT_EQ(has(receipt, kind), c.problem == kind);
        EXPECT_EQ(receipt.ready(), c.ready);
        for (const CsvProblem &p : receipt.problems)
            if (p.kind == CsvProblemKind::futureDate) {
                // The problem carries the time as the file wrote it, not a converted one.
                EXPECT_EQ(p.value, c.issued);
            }
    }
}

TEST_F(ReceiptTransferTest, AReturnOfAStoredSaleWaitsForItsValidationThenIsCheckedAgainstWhatRemains)
{
    const LocalReceipt sale = issueAt(u"POS-1"_s, u"S-1"_s, DateTime::local(2026, 9, 20, 10, 0));
    // Three is more than the sale has left to return, while the single one tried at the end is
    // not.
    const QString tooMany = receiptRow(u"RET-1"_s, {}, {}, u"R"_s, sale.uuid, u"3"_s);

    const ImportedReceipt waiting = read(tooMany).records.value(0).receipt;
    ASSERT_TRUE(has(waiting, CsvProblemKind::saleNotValidated));
    for (const CsvProblem &p : waiting.problems)
        if (p.kind == CsvProblemKind::saleNotValidated) {
            EXPECT_EQ(p.value, u"S-1"_s);
        }
    // The sale is attached only once it is valid; until then the problem just names it by its
    // receipt number.
    EXPECT_FALSE(waiting.originalSale);

    // Changes the status in the table directly, in place of an answer from the authority. There is
    // no condition because the sale is the only receipt stored.
    runTask(db().execute(u"UPDATE pos_receipts SET status = 'valid'"_s));
    const ImportedReceipt checked = read(tooMany).records.value(0).receipt;
    EXPECT_FALSE(has(checked, CsvProblemKind::saleNotValidated));
    ASSERT_TRUE(checked.originalSale);
    // This problem is found by the code of the issue it wraps and not by its own kind, and the
    // issue may be absent, hence the test before the access.
    const bool exceeded = std::any_of(checked.problems.cbegin(), checked.problems.cend(), [](const CsvProblem &p) {
        return p.issue && p.issue->code == IssueCode::returnQuantityExceeded;
    });
    EXPECT_TRUE(exceeded);
    EXPECT_TRUE(read(receiptRow(u"RET-1"_s, {}, {}, u"R"_s, sale.uuid, u"1"_s)).ready.size() == 1);
}

TEST_F(ReceiptTransferTest, ReadyReceiptsAreIssuedOldestFirstOnOneChainAndTheQueueSendsThem)
{
    // Remembered instead of assumed, so the test does not depend on where a chain starts.
    const std::int64_t firstSequence = runTask(pos()->chain(u"POS-1"_s)).nextSequence;
    // The file order is 10:40, no time, 10:15. The row without a time gets the clock's noon, so
    // the issue order has to be 10:15, 10:40, then R-NOW.
    const ReceiptImportCheck check = read(receiptRow(u"R-1040"_s, u"2026-09-23 10:40:00"_s) + receiptRow(u"R-NOW"_s)
                                          + receiptRow(u"R-1015"_s, u"2026-09-23 10:15:00"_s));
    ASSERT_EQ(check.ready.size(), 3);

    const ReceiptImportOutcome outcome = runTask(transfer().issue(check.ready));
    QStringList order;
    for (const LocalReceipt &receipt : outcome.report.issued)
        order.append(receipt.receiptNumber);
    EXPECT_EQ(order, (QStringList{u"R-1015"_s, u"R-1040"_s, u"R-NOW"_s}));
    EXPECT_TRUE(outcome.report.failed.isEmpty());
    // Each receipt points to the one before it, which is why they have to be issued in time order
    // and not in file order.
    EXPECT_EQ(outcome.report.issued[1].previousUuid, outcome.report.issued[0].uuid);
    EXPECT_EQ(outcome.report.issued[2].previousUuid, outcome.report.issued[1].uuid);
    EXPECT_EQ(outcome.report.issued[0].dateTimeIssued, DateTime::local(2026, 9, 23, 10, 15).toUtc());
    EXPECT_EQ(outcome.report.issued[2].dateTimeIssued, clock.nowUtc());
    EXPECT_EQ(runTask(pos()->chain(u"POS-1"_s)).nextSequence, firstSequence + 3);
    // The chain ends at the last receipt issued, ready for the next one to link to.
    EXPECT_EQ(runTask(pos()->chain(u"POS-1"_s)).lastUuid, outcome.report.issued[2].uuid);

    // The pass the import started sends what it issued.
    ASSERT_TRUE(outcome.queueStarted && queuePass);
    // Moving the task out leaves the optional filled, so the reset after it keeps the destructor
    // from running the task again.
    runTask(std::move(*queuePass));
    queuePass.reset();
    EXPECT_FALSE(submissions().isEmpty());
}

TEST_F(ReceiptTransferTest, AReceiptThatFailsAtIssueIsReportedUnderItsNumberAndTheOthersAreIssued)
{
    // Kept changeable because the first ready receipt, A-1040, is given a negative quantity after
    // passing the check.
    ReceiptImportCheck check = read(receiptRow(u"A-1040"_s, u"2026-09-23 10:40:00"_s) + receiptRow(u"A-NOW"_s)
                                    + receiptRow(u"A-1015"_s, u"2026-09-23 10:15:00"_s));
    ASSERT_EQ(check.ready.size(), 3);
    // Changed after its check, as a rule that only issuing sees would.
    check.ready[0].draft.lines[0].quantity = Decimal(-1);

    const ReceiptImportOutcome outcome = runTask(transfer().issue(check.ready));
    ASSERT_EQ(outcome.report.issued.size(), 2);
    EXPECT_EQ(outcome.report.issued[0].receiptNumber, u"A-1015"_s);
    EXPECT_EQ(outcome.report.issued[1].receiptNumber, u"A-NOW"_s);
    // A-1040 would have stood between these two; the link goes straight past it, so a failed
    // receipt leaves no gap in the chain.
    EXPECT_EQ(outcome.report.issued[1].previousUuid, outcome.report.issued[0].uuid);
    ASSERT_EQ(outcome.report.failed.size(), 1);
    EXPECT_EQ(outcome.report.failed[0].first, u"A-1040"_s);
    EXPECT_THROW(std::rethrow_exception(outcome.report.failed[0].second), DraftInvalidFailure);
    // One failure does not hold back the queue for the receipts that were issued.
    EXPECT_TRUE(outcome.queueStarted);
}

// A full disk fails every further receipt alike: the import stops at the first such failure
// and says how far it got, instead of trying each remaining row.
TEST_F(ReceiptTransferTest, AFullDiskStopsTheImportAndTellsHowManyWereIssued)
{
    QString rows;
    // Gives F-100 at 09:10 up to F-139 at 09:49. Numbers and times rise together, so a receipt's
    // number also tells its place in the issue order.
    for (int i = 0; i < 40; ++i)
        rows += receiptRow(u"F-"_s + QString::number(100 + i), u"2026-09-23 09:"_s + QString::number(10 + i) + u":00"_s);
    const ReceiptImportCheck check = read(rows);
    ASSERT_EQ(check.ready.size(), 40);
    // The connection may not grow the file any more: a full disk as SQLite reports it.
    runTask(db().selectInteger(u"PRAGMA max_page_count = "_s
                               + QString::number(*runTask(db().selectInteger(u"PRAGMA page_count"_s)))));

    const ReceiptImportOutcome outcome = runTask(transfer().issue(check.ready));
    const ReceiptCsvReport &report = outcome.report;
    ASSERT_TRUE(report.stoppedBy);
    ASSERT_EQ(report.failed.size(), 1);
    // Both places hold the same exception object, so the stop and the failed receipt cannot
    // disagree on the cause.
    EXPECT_EQ(report.failed[0].second, report.stoppedBy);
    try {
        std::rethrow_exception(report.stoppedBy);
    } catch (const StorageFailure &failure) {
        EXPECT_EQ(failure.problem(), StorageProblem::diskFull);
    }
    // With 7 issued, for example, F-100 to F-106 are stored, F-107 is the failed one and the other
    // 32 were not tried: 7 + 1 + 32 = 40.
    EXPECT_EQ(report.failed[0].first, u"F-"_s + QString::number(100 + report.issued.size()));
    EXPECT_EQ(report.issued.size() + 1 + report.notTried.size(), 40);
    EXPECT_FALSE(report.notTried.isEmpty());
    EXPECT_EQ(report.notTried.last(), u"F-139"_s);
    // The table holds as many rows as were reported issued, so the failed receipt left none
    // behind.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_receipts WHERE receipt_number LIKE 'F-%'"_s), report.issued.size());
}

TEST_F(ReceiptTransferTest, ARangeOfDaysExportsEveryReceiptOfItsLastDayUnderItsDates)
{
    const auto [from, to] = ReceiptTransfer::range(QDate(2026, 9, 1), QDate(2026, 9, 23));
    EXPECT_EQ(from, DateTime::local(2026, 9, 1));
    // The end is the last microsecond of the day, since midnight at its start would drop the
    // receipts of the last day.
    EXPECT_EQ(to, DateTime::local(2026, 9, 23, 23, 59, 59, 999'999));

    // The first and the last of these four lie one second outside the range, the middle two on its
    // first and last second.
    issueAt(u"POS-1"_s, u"before"_s, DateTime::local(2026, 8, 31, 23, 59, 59));
    issueAt(u"POS-1"_s, u"first"_s, DateTime::local(2026, 9, 1, 0, 0, 0));
    issueAt(u"POS-1"_s, u"last"_s, DateTime::local(2026, 9, 23, 23, 59, 59));
    issueAt(u"POS-1"_s, u"after"_s, DateTime::local(2026, 9, 24, 0, 0, 0));

    const auto file = runTask(transfer().exportRange(QDate(2026, 9, 1), QDate(2026, 9, 23), CsvHeaders::en));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->baseName, u"receipts-2026-09-01-2026-09-23"_s);
    EXPECT_EQ(file->count, 2);
    EXPECT_EQ(file->unreadable, 0);
    const CsvTable table = Csv::parse(file->text);
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_EQ(table.rows[0].cells()[0], u"first"_s);
    EXPECT_EQ(table.rows[1].cells()[0], u"last"_s);

    // A range without receipts gives no file at all, rather than one with just a header.
    EXPECT_FALSE(runTask(transfer().exportRange(QDate(2026, 9, 25), QDate(2026, 9, 30), CsvHeaders::en)));
}

} // namespace
} // namespace ravlo::test
