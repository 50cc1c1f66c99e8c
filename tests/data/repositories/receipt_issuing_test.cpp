/*
 * Issues, corrects and queries receipts in a SQLite store and checks what lands there. The
 * repository hands the facts of an issue to a builder callback, stores the document the callback
 * returns and moves the device's chain on. The chain is the shared state behind these tests:
 * sequence, previous UUID, receipt number and device row have to agree after a success, a failure
 * and a rollback. Single issues and corrections go straight to the repository, while imports go
 * through the use case, one of them compared with a second database filled one receipt at a time.
 * Order matters, because a new receipt points at the one issued before it on its device.
 */
#include "receipt_fixture.h"

#include "core/errors/failure.h"
#include "domain/receipts/receipt_hash.h"
#include "domain/receipts/receipt_reader.h"

#include "support/failure_outcome.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

namespace {

// The helpers call the repository and run the task to its end, so a test line after them sees the
// finished write. Failures come out of them as exceptions.
class ReceiptIssuingTest : public ReceiptRepositoryTest
{
protected:
    // The build step of issuing without the use case's validation.
    static ReceiptBuild builderOf(const ReceiptDraft &draft, const PosProfile &profile)
    {
        // Draft and profile are captured by value because the callback outlives this function's
        // reference parameters. The totals are calculated again at each call, from the captured
        // draft.
        return [draft, profile](const ReceiptIssue &facts) {
            return receiptBuilder().issue(draft, receiptCalculator().calculate(draft), profile, facts);
        };
    }

    // Without `issuedAt` the receipt takes the clock's time, and without `number` it gets one made
    // from the profile and the sequence.
    LocalReceipt issueRaw(const PosProfile &profile, const ReceiptDraft &draft = saleReceipt(),
                          std::optional<DateTime> issuedAt = std::nullopt,
                          std::optional<QString> number = std::nullopt)
    {
        return runTask(repository()->issue(profile, builderOf(draft, profile), issuedAt, number));
    }

    // The corrected content: `quantity` of the sale's line.
    LocalReceipt correctRaw(const LocalReceipt &receipt, const PosProfile &profile, const char *quantity)
    {
        // The draft is made afresh, not read back from `receipt`, so the number, time and chain
        // position of a correction can come from nowhere but the receipt handed to
        // issueCorrection.
        ReceiptDraft draft = saleReceipt();
        draft.lines[0].quantity = dec(quantity);
        return runTask(repository()->issueCorrection(receipt, builderOf(draft, profile)));
    }

    // The state is compared as a pair: the UUID the next receipt will point at, then the sequence
    // it will take. After one issue on a new device it is {first.uuid, 2}. The serial is given
    // trimmed, as it is stored.
    PosChainState chain(const QString &serial = u"POS-1"_s) { return runTask(pos()->chain(serial)); }
};

// A plain TEST is enough here, as receiptNumberFor is called without a repository object or a
// database.
TEST(ReceiptNumberTest, PrefixOrSerialThenTheSequencePaddedAndCutTo50)
{
    struct Case
    {
        QString prefix;
        QString serial;
        std::int64_t sequence;
        QString number;
    };
    // The prefix has 47 + 1 = 48 characters, and six digits make 54. Keeping the right-hand 50
    // drops four letters from the front, so the sequence, the part that tells two receipts apart,
    // survives the cut.
    const QString prefix48 = QString(47, u'P') + u'-';
    // Prefix and serial are trimmed. A blank prefix gives way to the serial plus a dash, so " POS9
    // " with 7 becomes POS9-000007, but a given prefix gets no dash added: " INV" with 3 becomes
    // INV000003. Six digits are a minimum width, not a limit, as 1234567 shows.
    const Case cases[] = {
        {u"R-"_s, u"POS9"_s, 7, u"R-000007"_s},
        {u"  "_s, u" POS9 "_s, 7, u"POS9-000007"_s},
        {u"R-"_s, u"POS9"_s, 1234567, u"R-1234567"_s},
        {u" INV"_s, u"POS9"_s, 3, u"INV000003"_s},
        {prefix48, u"POS9"_s, 12, QString(prefix48 + u"000012"_s).right(50)},
    };
    for (const Case &c : cases) {
        PosProfile profile;
        profile.receiptNumberPrefix = c.prefix;
        profile.serial = c.serial;
        EXPECT_EQ(ReceiptRepositoryImpl::receiptNumberFor(profile, c.sequence), c.number) << c.number.toStdString();
    }
}

// Issuing for an unknown serial makes the device row itself, in the same call that stores the
// receipt. No separate save of the profile is needed first.
TEST_F(ReceiptIssuingTest, TheFirstReceiptCreatesTheDeviceAndHeadsItsChain)
{
    PosProfile profile = receiptProfile(); // serial " POS-1 ", no device row yet
    profile.receiptNumberPrefix = u"R-"_s;
    const LocalReceipt first = issueRaw(profile);

    EXPECT_EQ(first.previousUuid, u""_s);
    EXPECT_EQ(first.sequence, 1);
    EXPECT_EQ(first.receiptNumber, u"R-000001"_s);
    // The profile's serial has spaces around it. Both the receipt and the chain look-up below use
    // the trimmed form, otherwise one device could end up with two chains.
    EXPECT_EQ(first.posSerial, u"POS-1"_s);
    EXPECT_EQ(first.status, LocalReceiptStatus::pending);
    EXPECT_EQ(first.dateTimeIssued, clock.nowUtc());
    EXPECT_EQ(chain(), (PosChainState{first.uuid, 2}));
    // What issuing returns is what a read gives back.
    EXPECT_EQ(stored(first.uuid), first);

    const LocalReceipt second = issueRaw(profile);
    EXPECT_EQ(second.previousUuid, first.uuid);
    EXPECT_EQ(second.receiptNumber, u"R-000002"_s);
}

TEST_F(ReceiptIssuingTest, TheIssueTimeIsUtcInWholeSecondsAndAGivenNumberIsKeptWhole)
{
    // The zone is fixed because DateTime::local depends on the machine's setting. 10:15:30.789 in
    // Cairo becomes 08:15:30 UTC: two hours off for the zone, and the fraction cut, not rounded up
    // to 31.
    ScopedTimeZone zone("Africa/Cairo"); // UTC+2 in winter
    const PosProfile profile = addDevice();
    // Sixty characters is more than the 50 a generated number is cut to, so this shows that the
    // cut does not apply to a number the caller gives.
    const QString longNumber = QString(60, u'N');
    const LocalReceipt r =
        issueRaw(profile, saleReceipt(), DateTime::local(2024, 1, 31, 10, 15, 30, 789'000), longNumber);
    // The time is checked in the returned object, in the JSON document and in the database column,
    // because a difference between them would make the stored row contradict the document it
    // holds.
    EXPECT_EQ(r.dateTimeIssued, DateTime::utc(2024, 1, 31, 8, 15, 30));
    EXPECT_EQ(r.receiptNumber, longNumber);
    EXPECT_EQ(ReceiptReader::parse(r.json).dateTimeIssued, DateTime::utc(2024, 1, 31, 8, 15, 30));
    EXPECT_EQ(text(u"SELECT date_time_issued FROM pos_receipts"_s), u"2024-01-31T08:15:30.000Z"_s);
}

TEST_F(ReceiptIssuingTest, AThousandIssuesFormOneValidChain)
{
    const PosProfile profile = addDevice();
    // A default-constructed QString equals an empty one, so the first pass through the loop needs
    // no special case.
    QString previous;
    for (int i = 1; i <= 1000; ++i) {
        const LocalReceipt r = issueRaw(profile);
        // ASSERT stops at the first broken link. With EXPECT, a single fault would be reported
        // again for the receipts that follow.
        ASSERT_EQ(r.previousUuid, previous) << i;
        ASSERT_EQ(r.sequence, i);
        ASSERT_TRUE(ReceiptHash::isValid(r.json, r.uuid)) << i;
        previous = r.uuid;
    }
    EXPECT_EQ(chain(), (PosChainState{previous, 1001}));
}

TEST_F(ReceiptIssuingTest, IssuesStartedTogetherNeverShareASequenceOrAPreviousUuid)
{
    const PosProfile profile = addDevice();
    // A QCoro task begins running when it is called, so all 30 issues are under way before the
    // first is waited for. Each has to take its sequence and previous UUID as one step, or two of
    // them would read the same head.
    std::vector<QCoro::Task<LocalReceipt>> started;
    for (int i = 0; i < 30; ++i)
        started.push_back(repository()->issue(profile, builderOf(saleReceipt(), profile)));
    QSet<std::int64_t> sequences;
    QSet<QString> previous;
    QSet<QString> uuids;
    for (auto &task : started) {
        // A task can be moved but not copied, hence the reference in the loop and the move here.
        // The checks use sets, so the order in which the issues finished does not matter.
        const LocalReceipt r = runTask(std::move(task));
        sequences.insert(r.sequence);
        previous.insert(r.previousUuid);
        uuids.insert(r.uuid);
    }
    EXPECT_EQ(sequences.size(), 30);
    EXPECT_EQ(previous.size(), 30);
    // Every previous UUID but the empty first one is another receipt of the batch.
    previous.remove(u""_s);
    // This asks whether the whole remaining set of 29 is contained in `uuids`. Together with the
    // 30 distinct values above, it rules out a fork as well as a link to a receipt outside the
    // batch.
    EXPECT_TRUE(uuids.contains(previous));
}

TEST_F(ReceiptIssuingTest, AFailedIssueStoresNothingAndKeepsTheHead)
{
    const PosProfile profile = addDevice();
    const LocalReceipt first = issueRaw(profile);

    // The first failure comes from the builder, before there is a document to insert. Its
    // exception reaches the caller with its own type, whereas the refused insert further down
    // arrives as a StorageFailure.
    const ReceiptBuild throwing = [](const ReceiptIssue &) -> IssuedReceiptDocument {
        throw std::logic_error("Receipt hash does not validate");
    };
    EXPECT_THROW(runTask(repository()->issue(profile, throwing)), std::logic_error);
    // The same document again: its UUID is taken.
    const IssuedReceiptDocument again{first.json, first.uuid, first.dateTimeIssued, first.totalText, std::nullopt};
    // This builder ignores the facts it is given and returns the first receipt's document, so the
    // failure comes at the insert, after a sequence has been chosen for the new receipt.
    const ReceiptBuild duplicate = [again](const ReceiptIssue &) { return again; };
    EXPECT_THROW(runTask(repository()->issue(profile, duplicate)), StorageFailure);

    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_receipts"_s), 1);
    // The counter still says 2, so a failed issue leaves no gap: the next receipt gets the
    // sequence the failed ones would have had.
    EXPECT_EQ(chain(), (PosChainState{first.uuid, 2}));
}

// Makes the insert of the receipt with this number fail as a refused write does.
void refuseReceipt(AppDatabase &database, const QString &number)
{
    // SQLite accepts no bound parameters inside a trigger, so the number is pasted into the text
    // and must not contain a single quote. RAISE(ABORT) undoes the refused statement but leaves an
    // open transaction open, so what was written earlier in it has to be undone by the caller.
    runTask(database.execute(u"CREATE TRIGGER refuse_receipt BEFORE INSERT ON pos_receipts WHEN NEW.receipt_number = '"_s
                             + number + u"' BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
}

// An import's receipts issued in one turn are the receipts, chains and numbers that issuing one
// after the other gave: each failure stays with its own receipt, and a receipt refused after its
// device row was made leaves no device row.
TEST_F(ReceiptIssuingTest, IssuingEachInOneTurnStoresWhatIssuingOneAfterTheOtherStored)
{
    // Declared before the database objects so that it is destroyed after them, since its
    // destructor deletes the folder with the file in it.
    QTemporaryDir otherFolder;
    // The second store shares credentials, environment and clock with the fixture. Rows can
    // therefore be compared cell by cell, times included.
    auto other = std::make_shared<AppDatabase>(QDir(otherFolder.path()).filePath(u"other.sqlite"_s));
    auto otherPos = PosRepositoryImpl::create(other, credentials, environment, clock);
    ReceiptRepositoryImpl::Options options;
    options.clock = &clock;
    auto otherRepository = ReceiptRepositoryImpl::create(
        other, environment, otherPos,
        [](QString) -> QCoro::Task<std::shared_ptr<EtaReceiptApiClient>> {
            // The client look-up gives a null client, which is enough because nothing in this test
            // is sent from the second repository.
            co_return std::shared_ptr<EtaReceiptApiClient>();
        }, options);
    IssueReceiptUseCase oneByOne(invoiceCodeTables(), otherRepository, clock);

    const PosProfile first = addDevice();
    // The first device is saved in both databases, so that both start from the same rows. The
    // second and third are left out of both, to be created by issuing.
    runTask(otherPos->save(first, deviceCredentials()));
    PosProfile second = receiptProfile();
    second.serial = u"POS-2"_s; // no device row yet
    PosProfile blank = receiptProfile();
    blank.serial = u" "_s;
    ReceiptDraft invalid = saleReceipt();
    invalid.lines[0].quantity = dec("-1");
    ReceiptDraft larger = saleReceipt();
    larger.lines[0].quantity = dec("3");
    // This draft differs from the plain sale in buyer type, Arabic text and a large price with
    // decimals, so the comparison also covers values the other requests leave at their simple
    // form.
    ReceiptDraft million = saleReceipt();
    million.buyer.type = PartyType::business;
    million.buyer.id = u"200300400"_s;
    million.buyer.name = u"شركة النيل للتجارة"_s;
    million.lines[0].description = u"جهاز تكييف"_s;
    million.lines[0].unitPrice = dec("1250000.75");
    PosProfile third = receiptProfile();
    third.serial = u"POS-3"_s; // no device row yet; its receipt is refused after the row is made
    // The trigger goes into both databases, so that N-8 is refused in the reference run too.
    for (AppDatabase *database : {&db(), other.get()})
        refuseReceipt(*database, u"N-8"_s);
    const DateTime earlier = clock.nowUtc().addSecs(-600);
    // The fields are draft, profile, original sale, issue time and number. Failing requests (2, 4
    // and 7) stand between good ones, and the devices are mixed. On the first device, requests 0,
    // 3, 5, 6 and 8 succeed and take sequences 1 to 5.
    const QList<ReceiptIssueRequest> requests{
        {saleReceipt(), first, std::nullopt, earlier, std::nullopt},
        {saleReceipt(), second, std::nullopt, std::nullopt, u"N-2"_s},
        {invalid, first, std::nullopt, earlier, u"N-3"_s},
        {larger, first, std::nullopt, earlier.addSecs(60), u"N-4"_s},
        {saleReceipt(), blank, std::nullopt, std::nullopt, std::nullopt},
        {million, first, std::nullopt, earlier.addSecs(90), u"ف-6"_s},
        {saleReceipt(), first, std::nullopt, std::nullopt, std::nullopt},
        {saleReceipt(), third, std::nullopt, std::nullopt, u"N-8"_s},
        {larger, first, std::nullopt, std::nullopt, std::nullopt},
    };

    const QList<ReceiptIssued> outcomes = runTask(useCase().issueEach(requests));
    ASSERT_EQ(outcomes.size(), requests.size());
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const ReceiptIssueRequest &r = requests[i];
        std::optional<LocalReceipt> expected;
        // The exception is dropped on purpose: an empty `expected` stands for a failed issue. The
        // kinds of failure are checked by index after the loop.
        try {
            expected = runTask(oneByOne.issue(r.draft, r.profile, r.originalSale, r.issuedAt, r.receiptNumber));
        } catch (...) {
        }
        EXPECT_EQ(outcomes[i].receipt, expected) << i;
        // An outcome carries a receipt or a failure, not both and not neither.
        EXPECT_EQ(bool(outcomes[i].failure), !expected) << i;
    }
    EXPECT_THROW(std::rethrow_exception(outcomes[2].failure), DraftInvalidFailure);
    EXPECT_THROW(std::rethrow_exception(outcomes[4].failure), InvalidInputFailure);
    EXPECT_THROW(std::rethrow_exception(outcomes[7].failure), StorageFailure);
    ASSERT_TRUE(outcomes[0].receipt && outcomes[3].receipt && outcomes[5].receipt && outcomes[6].receipt
                && outcomes[8].receipt);
    // Request 2 failed between these two on the same device, yet the chain closes over it as if it
    // had not been asked for.
    EXPECT_EQ(outcomes[3].receipt->previousUuid, outcomes[0].receipt->uuid);
    EXPECT_EQ(outcomes[5].receipt->buyerName, u"شركة النيل للتجارة"_s);
    EXPECT_EQ(outcomes[8].receipt->previousUuid, outcomes[6].receipt->uuid);
    EXPECT_EQ(runTask(pos()->chain(u"POS-3"_s)), runTask(otherPos->chain(u"POS-3"_s)));
    // Comparing whole tables catches what the returned receipts would not show, such as a device
    // row left behind for POS-3 or a counter that moved too far.
    for (const QString &table : {u"pos_receipts"_s, u"pos_devices"_s})
        EXPECT_EQ(rowsOf(db(), table), rowsOf(*other, table)) << table.toStdString();
    // Closed explicitly while the folder still exists, as the folder's destructor removes the
    // file.
    runTask(other->close());
}

// The receipts of an import are one transaction: when it cannot be committed, none of them is
// stored and no device's chain moves.
TEST_F(ReceiptIssuingTest, AnImportWhoseCommitFailsStoresNoneOfItsReceipts)
{
    const PosProfile first = addDevice();
    const LocalReceipt before = issueOn(first);
    PosProfile second = receiptProfile();
    second.serial = u"POS-2"_s;
    // The insert of C-3, in the middle of the five, sets up the failure of the commit. The trigger
    // behind it is called `orphan` and has to be dropped by that name before the second attempt.
    refuseCommitsInserting(u"pos_receipts"_s, u"NEW.receipt_number = 'C-3'"_s);
    QList<ReceiptIssueRequest> requests;
    // Odd numbers go to the first device and even ones to the second, so C-1, C-3 and C-5 form one
    // chain and C-2 and C-4 another.
    for (int i = 1; i <= 5; ++i)
        requests.append({saleReceipt(), i % 2 ? first : second, std::nullopt, std::nullopt, u"C-"_s + QString::number(i)});

    // A failed commit concerns the whole import, so it is thrown from issueEach instead of being
    // put into one receipt's outcome.
    EXPECT_THROW(runTask(useCase().issueEach(requests)), StorageFailure);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_receipts"_s), 1);
    EXPECT_EQ(chain(), (PosChainState{before.uuid, 2}));
    // The row for POS-2 was to be made by C-2, in the same transaction, and is rolled back with
    // it.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_devices WHERE serial = 'POS-2'"_s), 0);

    // The file is left as usable as before.
    runTask(db().execute(u"DROP TRIGGER orphan"_s));
    // The same requests with the same numbers go through now, which they could not if the failed
    // run had left any of them behind. The total of 6 is the earlier receipt plus these five.
    const QList<ReceiptIssued> again = runTask(useCase().issueEach(requests));
    ASSERT_EQ(again.size(), 5);
    ASSERT_TRUE(again[0].receipt && again[2].receipt);
    EXPECT_EQ(again[0].receipt->previousUuid, before.uuid);
    EXPECT_EQ(again[2].receipt->previousUuid, again[0].receipt->uuid);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_receipts"_s), 6);
}

TEST_F(ReceiptIssuingTest, ABlankSerialFailsTheIssueAndCreatesNothing)
{
    PosProfile profile = receiptProfile();
    profile.serial = u"  "_s;
    EXPECT_THROW(runTask(repository()->issue(profile, builderOf(saleReceipt(), profile))), InvalidInputFailure);
    // Counts cannot be negative, so a sum of zero means that both tables are empty.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_devices"_s) + count(u"SELECT COUNT(*) FROM pos_receipts"_s), 0);
}

TEST_F(ReceiptIssuingTest, ACorrectionTakesThePlaceOfTheReceiptItCorrects)
{
    const PosProfile profile = addDevice();
    const LocalReceipt first = issueRaw(profile);
    // The hour keeps the two issue times apart, so a correction that took its time from the first
    // receipt would be noticed.
    clock.advance(std::chrono::hours(1));
    const LocalReceipt second = issueRaw(profile);

    const LocalReceipt correction = correctRaw(second, profile, "3");
    // The correction takes over the number, the time and the previous UUID of the receipt it
    // replaces. The sequence is its own: 3, the next free one.
    EXPECT_EQ(correction.receiptNumber, second.receiptNumber);
    EXPECT_EQ(correction.dateTimeIssued, second.dateTimeIssued);
    EXPECT_EQ(correction.previousUuid, first.uuid);
    EXPECT_EQ(correction.referenceOldUuid, second.uuid);
    EXPECT_EQ(correction.originalUuid, second.uuid);
    EXPECT_EQ(correction.sequence, 3);
    EXPECT_EQ(stored(second.uuid).correctedBy, correction.uuid);
    // The counter moves on to 4 but the head stays at the corrected receipt, so the next ordinary
    // receipt points at `second` and not at its correction.
    EXPECT_EQ(chain(), (PosChainState{second.uuid, 4}));

    // A correction of the correction still points at the first receipt of the line.
    const LocalReceipt again = correctRaw(correction, profile, "4");
    // Both references skip the intermediate correction, while correctedBy goes step by step: from
    // `second` to `correction`, and from there to `again`.
    EXPECT_EQ(again.referenceOldUuid, second.uuid);
    EXPECT_EQ(again.originalUuid, second.uuid);
    EXPECT_EQ(stored(correction.uuid).correctedBy, again.uuid);
    EXPECT_EQ(chain(), (PosChainState{second.uuid, 5}));
}

TEST_F(ReceiptIssuingTest, ACorrectionWithoutADeviceProfileIsNotConfigured)
{
    const PosProfile profile = addDevice();
    const LocalReceipt r = issueRaw(profile);
    // Removing the device leaves its receipts in place, so there is still something to correct but
    // no profile to correct it for.
    runTask(pos()->remove(u"POS-1"_s));
    EXPECT_EQ(failureOf(repository()->issueCorrection(r, builderOf(saleReceipt(), profile))).message,
              u"ETA credentials are not configured"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_receipts"_s), 1);
}

TEST_F(ReceiptIssuingTest, ReturnsOfASaleLeaveOutCorrectedOnes)
{
    const PosProfile profile = addDevice();
    const LocalReceipt sale = issueRaw(profile);
    ReceiptDraft draft = returnReceipt();
    draft.referenceUuid = sale.uuid;
    const LocalReceipt kept = issueRaw(profile, draft);
    const LocalReceipt replaced = issueRaw(profile, draft);
    // The correction is built from the same return draft, so it refers to the same sale and takes
    // the place of `replaced` in the result.
    const LocalReceipt correction =
        runTask(repository()->issueCorrection(replaced, builderOf(draft, profile)));

    QStringList found;
    for (const LocalReceipt &r : runTask(repository()->returnsOf(sale.uuid)))
        found.append(r.uuid);
    // Both lists are sorted because the test makes no claim about the order returnsOf uses.
    found.sort();
    QStringList expected{kept.uuid, correction.uuid};
    expected.sort();
    EXPECT_EQ(found, expected);
}

TEST_F(ReceiptIssuingTest, ResubmitPutsAReceiptBackToPendingWithoutErrors)
{
    const PosProfile profile = addDevice();
    const LocalReceipt r = issueRaw(profile);
    EXPECT_TRUE(stored(r.uuid).errors.isEmpty()); // errors_json is null
    // The second array element is a bare number instead of an error object. Reading skips it and
    // keeps the first, so one odd entry does not cost the receipt its other errors.
    runTask(db().execute(u"UPDATE pos_receipts SET status = 'invalid', submission_id = 'sub-1', "
                         "errors_json = '[{\"code\":\"E1\"},7]'"_s));
    EXPECT_EQ(stored(r.uuid).errors, QList<ReceiptError>{ReceiptError{.code = u"E1"_s}});

    runTask(repository()->resubmit(r.uuid));
    const LocalReceipt back = stored(r.uuid);
    EXPECT_EQ(back.status, LocalReceiptStatus::pending);
    EXPECT_TRUE(back.errors.isEmpty());
    // The submission id outlives the reset, unlike the errors.
    EXPECT_EQ(back.submissionId, u"sub-1"_s);
}

TEST_F(ReceiptIssuingTest, OtherSpellingsOfAUuidFindAndChangeNothing)
{
    const PosProfile profile = addDevice();
    const LocalReceipt r = issueRaw(profile);
    // The receipt is made valid first, because a resubmit that wrongly matched it would then show
    // as a change to pending.
    runTask(db().execute(u"UPDATE pos_receipts SET status = 'valid'"_s));
    // A UUID has to match character for character: upper case, 63 of its 64 characters or a
    // leading space all miss. The last entry reads as a condition true of every row if pasted into
    // a statement, and has to be compared as plain text instead.
    const QString others[] = {r.uuid.toUpper(), r.uuid.left(63), u" "_s + r.uuid, u"' OR 1=1 --"_s};
    for (const QString &other : others) {
        EXPECT_FALSE(runTask(repository()->find(other))) << other.toStdString();
        runTask(repository()->resubmit(other));
        EXPECT_TRUE(runTask(repository()->returnsOf(other)).isEmpty());
    }
    EXPECT_EQ(statusOf(r.uuid), LocalReceiptStatus::valid);
}

TEST_F(ReceiptIssuingTest, QueriesSeeOnlyTheirEnvironmentInTheirOrder)
{
    const PosProfile profile = addDevice();
    // The issue times run 1, 3, 2 February, so neither expected order below is simply the order of
    // issuing.
    const LocalReceipt a = issueRaw(profile, saleReceipt(), DateTime::utc(2024, 2, 1, 10, 0, 0));
    const LocalReceipt b = issueRaw(profile, saleReceipt(), DateTime::utc(2024, 2, 3, 10, 0, 0));
    const LocalReceipt c = issueRaw(profile, saleReceipt(), DateTime::utc(2024, 2, 2, 10, 0, 0));
    // Copies each row into another environment, with an x added to UUID and number so that a
    // leaked row shows up in the results. Values are matched to columns by position, so a new
    // column in pos_receipts has to be added here at its place.
    runTask(db().execute(u"INSERT INTO pos_receipts SELECT 'other', uuid || 'x', pos_serial, sequence, "
                         "receipt_number || 'x', type_code, date_time_issued, total_amount, currency, buyer_name, "
                         "payment_method, previous_uuid, reference_uuid, reference_old_uuid, original_uuid, "
                         "corrected_by, json, source, status, submission_id, long_id, errors_json, created_at, "
                         "submitted_at, last_checked_at, from_cloud FROM pos_receipts"_s));

    const auto uuids = [](const QList<LocalReceipt> &list) {
        QStringList out;
        for (const LocalReceipt &r : list)
            out.append(r.uuid);
        return out;
    };
    EXPECT_EQ(uuids(runTask(repository()->latest())), (QStringList{b.uuid, c.uuid, a.uuid}));
    // The range includes both ends: `a` and `c` lie exactly on them. This list runs oldest first,
    // whereas latest() runs newest first.
    EXPECT_EQ(uuids(runTask(repository()->issuedBetween(DateTime::utc(2024, 2, 1, 10, 0, 0),
                                                        DateTime::utc(2024, 2, 2, 10, 0, 0)))),
              (QStringList{a.uuid, c.uuid}));
    EXPECT_EQ(runTask(repository()->receiptNumbers(u"POS-1"_s)),
              (QSet<QString>{a.receiptNumber, b.receiptNumber, c.receiptNumber}));
}

} // namespace
