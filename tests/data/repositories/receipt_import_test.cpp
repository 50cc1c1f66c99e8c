/*
 * Checks importing receipts issued by other programs, and which device's client is used for
 * receipt lookups. The import tests build receipts with the real builder and parser, pass them to
 * the repository in one call, then compare the report, the stored rows and the device's chain.
 * Receipts are put in issue order, checked against their uuid, device and seller, and numbered on
 * from the device's own sequence. The lookup tests read the serial from the token requests that
 * reach the fake authority, which shows the device that was chosen.
 */
#include "receipt_fixture.h"

#include "core/errors/failure.h"
#include "domain/receipts/receipt_reader.h"

#include "support/failure_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

namespace {

class ReceiptImportTest : public ReceiptRepositoryTest
{
protected:
    // A receipt that another program issued on `profile`'s device at 09:00 plus `minute`.
    static ParsedReceipt foreign(const PosProfile &profile, int minute, const QString &previousUuid = {})
    {
        // The minute fixes both time and number: minute 2 gives EXT-2, issued at 09:02. All of
        // these lie a month before the fixture's clock, so they are older than a receipt issued
        // during a test.
        const ReceiptIssue facts{DateTime::utc(2024, 2, 1, 9, 0, 0).add(std::chrono::minutes(minute)),
                                 u"EXT-"_s + QString::number(minute), previousUuid, QString()};
        const ReceiptDraft draft = saleReceipt();
        const IssuedReceiptDocument document =
            receiptBuilder().issue(draft, receiptCalculator().calculate(draft), profile, facts);
        // Going through the builder gives the receipt a uuid that matches its JSON. Tests for
        // refused receipts then break one thing at a time.
        return ReceiptReader::parse(document.json);
    }

    // Only builds a profile and saves nothing, unlike addDevice, so a receipt can name a device
    // the database does not know.
    PosProfile device(const QString &serial = u"POS-1"_s)
    {
        PosProfile profile = receiptProfile();
        profile.serial = serial;
        return profile;
    }

    ReceiptImportReport import(QList<ParsedReceipt> receipts)
    {
        return runTask(repository()->import(std::move(receipts)));
    }

    PosChainState chainOf(const QString &serial = u"POS-1"_s) { return runTask(pos()->chain(serial)); }

    QStringList storedNumbers()
    {
        // The range is wide enough for all dates used here. Each entry joins receipt number and
        // sequence, so EXT-2#1 would be the receipt of minute 2 stored as the device's first.
        const QList<LocalReceipt> all = runTask(repository()->issuedBetween(DateTime::utc(2000, 1, 1, 0, 0, 0),
                                                                            DateTime::utc(2100, 1, 1, 0, 0, 0)));
        QStringList numbers;
        for (const LocalReceipt &r : all)
            numbers.append(r.receiptNumber + u'#' + QString::number(r.sequence));
        return numbers;
    }
};

TEST_F(ReceiptImportTest, StoresReceiptsInIssueOrderAndHeadsAnEmptyChainWithTheNewest)
{
    addDevice();
    const ParsedReceipt first = foreign(device(), 1);
    const ParsedReceipt second = foreign(device(), 2, first.uuid);
    const ParsedReceipt third = foreign(device(), 3, second.uuid);

    // Given out of order on purpose: the sequences below must follow issue time, not position in
    // the list.
    const ReceiptImportReport report = import({third, first, second});

    // Three added and none skipped as already stored.
    EXPECT_EQ(report, (ReceiptImportReport{3, 0, {}, {}, {}}));
    EXPECT_EQ(storedNumbers(), (QStringList{u"EXT-1#1"_s, u"EXT-2#2"_s, u"EXT-3#3"_s}));
    EXPECT_EQ(chainOf(), (PosChainState{third.uuid, 4}));
    const LocalReceipt stored = this->stored(third.uuid);
    EXPECT_EQ(stored.json, third.json);
    EXPECT_EQ(stored.source, ReceiptSource::imported);
    EXPECT_EQ(stored.status, LocalReceiptStatus::pending);
    EXPECT_EQ(stored.previousUuid, second.uuid);
    // The creation time is that of the import, not the issue time in the receipt.
    EXPECT_EQ(stored.createdAt, clock.nowUtc());
}

TEST_F(ReceiptImportTest, ImportingTheSameFileTwiceStoresItOnce)
{
    addDevice();
    const QList<ParsedReceipt> file{foreign(device(), 1), foreign(device(), 2)};
    import(file);

    EXPECT_EQ(import(file), (ReceiptImportReport{0, 2, {}, {}, {}}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_receipts"_s), 2);
    // Skipped duplicates use up no numbers: two receipts are stored, so the next is still 3.
    EXPECT_EQ(chainOf().nextSequence, 3);
}

TEST_F(ReceiptImportTest, AReceiptTwiceInOneFileIsStoredOnce)
{
    addDevice();
    const ParsedReceipt receipt = foreign(device(), 1);

    // The repeat is not in the database when the import begins, so it has to be found within the
    // file itself.
    EXPECT_EQ(import({receipt, foreign(device(), 2), receipt}), (ReceiptImportReport{2, 1, {}, {}, {}}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_receipts"_s), 2);
    EXPECT_EQ(chainOf().nextSequence, 3);
}

// Large files are checked in parts while earlier parts are stored: the outcome is the one of a
// single pass in issue order.
TEST_F(ReceiptImportTest, ALargeFileKeepsIssueOrderAcrossItsParts)
{
    addDevice();
    QList<ParsedReceipt> file;
    QString previous;
    for (int minute = 0; minute < 700; ++minute) {
        // Each receipt names the one before it. Some of those are refused below, and their
        // successors are imported all the same.
        file.append(foreign(device(), minute, previous));
        previous = file.last().uuid;
    }
    QStringList tampered;
    for (int minute : {0, 255, 256, 511, 699}) {
        // Changing the JSON and keeping the uuid makes the hash differ. The numbers are collected
        // in issue order, the order the report must have although the file is reversed.
        file[minute].json.replace(u"Nile Shop"_s, u"Nile Shops"_s);
        tampered.append(file[minute].receiptNumber);
    }
    // Receipt 699 is tampered with, so 698 is the newest that can be stored. Its uuid must be read
    // before the reversal, which changes what each index refers to.
    const QString newest = file[698].uuid;
    std::reverse(file.begin(), file.end());

    const ReceiptImportReport report = import(file);

    // 700 receipts less the 5 tampered ones.
    EXPECT_EQ(report.added, 695);
    EXPECT_EQ(report.badUuid, tampered);
    const QStringList numbers = storedNumbers();
    ASSERT_EQ(numbers.size(), 695);
    EXPECT_EQ(numbers.first(), u"EXT-1#1"_s);
    // Minutes 0 to 257 are 258 receipts; without 0, 255 and 256, EXT-257 is the 255th stored, at
    // index 254.
    EXPECT_EQ(numbers[254], u"EXT-257#255"_s);
    EXPECT_EQ(numbers.last(), u"EXT-698#695"_s);
    EXPECT_EQ(chainOf(), (PosChainState{newest, 696}));
}

TEST_F(ReceiptImportTest, KeepsTheChainOfADeviceThatIssuedHere)
{
    const PosProfile profile = addDevice();
    const LocalReceipt issued = issueOn(profile);

    EXPECT_EQ(import({foreign(device(), 1)}).added, 1);
    // The receipt issued here took sequence 1 and the imported one 2, so the next is 3. The head
    // stays on the receipt issued here, as the imported one is older.
    EXPECT_EQ(chainOf(), (PosChainState{issued.uuid, 3}));
}

TEST_F(ReceiptImportTest, EachDeviceNumbersItsReceiptsOnFromItsOwnSequence)
{
    const PosProfile here = addDevice();
    const LocalReceipt issued = issueOn(here);
    addDevice(u"POS-2"_s);
    const ParsedReceipt a1 = foreign(device(u"POS-2"_s), 1);
    const ParsedReceipt b2 = foreign(device(), 2);
    const ParsedReceipt a3 = foreign(device(u"POS-2"_s), 3, a1.uuid);
    const ParsedReceipt b4 = foreign(device(), 4, b2.uuid);

    // The two devices are mixed and the newest comes first, so numbering must be kept per serial.
    EXPECT_EQ(import({b4, a3, b2, a1}).added, 4);

    // Leaves out receipts issued here and lists the imported ones by sequence, so a gap or swap
    // shows in the text.
    const auto numbered = [this](const QString &serial) {
        return text(u"SELECT group_concat(receipt_number || '#' || sequence) FROM "
                    "(SELECT * FROM pos_receipts WHERE pos_serial = ? AND source = 'imported' ORDER BY sequence)"_s,
                    {serial});
    };
    // Sequence 1 belongs to the receipt issued here, so the imported ones begin at 2.
    EXPECT_EQ(numbered(u"POS-1"_s), u"EXT-2#2,EXT-4#3"_s);
    EXPECT_EQ(numbered(u"POS-2"_s), u"EXT-1#1,EXT-3#2"_s);
    EXPECT_EQ(chainOf(), (PosChainState{issued.uuid, 4}));
    EXPECT_EQ(chainOf(u"POS-2"_s), (PosChainState{a3.uuid, 3}));
}

TEST_F(ReceiptImportTest, CountsEachRefusedReceiptAndImportsTheOthers)
{
    addDevice();
    const ParsedReceipt good = foreign(device(), 1);

    ParsedReceipt changed = foreign(device(), 2);
    changed.json.replace(u"Nile Shop"_s, u"Nile Shops"_s);
    ParsedReceipt untimed = foreign(device(), 3);
    untimed.dateTimeIssued.reset();
    // The hash cannot read a raw control character in a member name.
    ParsedReceipt control = foreign(device(), 4);
    // The escape takes exactly four hex digits, so the name holds the control character itself
    // followed by "Number".
    control.json.replace(u"\"receiptNumber\""_s, u"\"receipt\u0001Number\""_s);
    ParsedReceipt upper = foreign(device(), 5);
    // The JSON has to be changed first, while the uuid still has the old spelling to search for.
    // Both then agree in upper case, and the receipt is refused even so.
    upper.json.replace(upper.uuid, upper.uuid.toUpper());
    upper.uuid = upper.uuid.toUpper();
    const ParsedReceipt unknown1 = foreign(device(u"POS-9"_s), 6);
    const ParsedReceipt unknown2 = foreign(device(u"POS-9"_s), 7);
    PosProfile otherTaxpayer = device();
    // The serial is that of a registered device; the differing rin alone makes it another seller's
    // receipt.
    otherTaxpayer.rin = u"999888777"_s;
    const ParsedReceipt other = foreign(otherTaxpayer, 8);

    const ReceiptImportReport report = import({good, changed, untimed, control, upper, unknown1, unknown2, other});

    // The receipt without a time sorts first.
    EXPECT_EQ(report.badUuid, (QStringList{u"EXT-3"_s, u"EXT-2"_s, u"EXT-4"_s, u"EXT-5"_s}));
    // Two receipts name POS-9, but the report lists the serial once.
    EXPECT_EQ(report.unknownPos, QStringList{u"POS-9"_s});
    EXPECT_EQ(report.otherSeller, QStringList{u"EXT-8"_s});
    EXPECT_EQ(report.added, 1);
    EXPECT_EQ(storedNumbers(), QStringList{u"EXT-1#1"_s});
    // Importing must not register a device for a serial it does not know.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_devices WHERE serial = 'POS-9'"_s), 0);
}

TEST_F(ReceiptImportTest, AFailingInsertStoresNothing)
{
    addDevice();
    addDevice(u"POS-2"_s);
    // EXT-3 is the last in issue order, so the other two are inserted before the trigger aborts,
    // and they belong to two devices. A partly kept import would show in the counts and chains
    // below.
    runTask(db().execute(u"CREATE TEMP TRIGGER refuse BEFORE INSERT ON pos_receipts WHEN NEW.receipt_number = 'EXT-3' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));

    EXPECT_THROW(import({foreign(device(u"POS-2"_s), 1), foreign(device(), 2), foreign(device(), 3)}), Failure);

    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_receipts"_s), 0);
    // The chains must be rolled back with the rows, or a device would go on from a receipt that is
    // not stored.
    EXPECT_EQ(chainOf(), (PosChainState{QString(), 1}));
    EXPECT_EQ(chainOf(u"POS-2"_s), (PosChainState{QString(), 1}));
}

class ReceiptLookupTest : public ReceiptRepositoryTest
{
protected:
    // The serial named by the device headers of the token requests made so far.
    QStringList tokenSerials() const
    {
        // A request without the header adds an empty entry instead of being skipped, so the list
        // has one entry for each token request.
        QStringList serials;
        for (const RecordedRequest &r : authority.requests(u"/connect/token"_s))
            serials.append(QString::fromUtf8(r.header("posserial").value_or(QByteArray())));
        return serials;
    }
};

TEST_F(ReceiptLookupTest, UsesThisDeviceWhenItHasCredentials)
{
    // POS-1 sorts first and has credentials too, so choosing POS-2 can only come from its flag.
    addDevice(u"POS-1"_s);
    PosProfile here = receiptProfile();
    here.serial = u"POS-2"_s;
    here.thisDevice = true;
    runTask(pos()->save(here, deviceCredentials()));

    runTask(repository()->recent(1));
    runTask(repository()->search(ReceiptQuery{u"tea"_s, 2, 50}));
    runTask(repository()->packages());

    // Three calls and one token request: they share the client the fixture keeps for the serial,
    // and its token.
    EXPECT_EQ(tokenSerials(), QStringList{u"POS-2"_s});
    EXPECT_EQ(authority.requests(u"/api/v1/receipts/recent"_s).size(), 1);
    EXPECT_EQ(authority.requests(u"/api/v1/receipts/search"_s).size(), 1);
}

TEST_F(ReceiptLookupTest, FallsBackToTheFirstOtherDeviceBySerial)
{
    PosProfile here = receiptProfile();
    here.serial = u"POS-0"_s;
    here.thisDevice = true;
    // Saved without credentials, so the flagged device has no client although it also sorts first.
    runTask(pos()->save(here));
    // Added before POS-2, so that picking the first one saved would give the wrong device.
    addDevice(u"POS-3"_s);
    addDevice(u"POS-2"_s);

    const QString uuid = QString(64, u'a');
    // The fake has to know the receipt before its details are asked for.
    api.markReceived(uuid);
    runTask(repository()->details(uuid));

    EXPECT_EQ(tokenSerials(), QStringList{u"POS-2"_s});
    EXPECT_EQ(authority.requests(u"/api/v1/receipts/"_s + uuid + u"/raw"_s).size(), 1);
}

TEST_F(ReceiptLookupTest, FailsNotConfiguredWithoutAnyClientAndSendsNothing)
{
    // The device exists but has no credentials, so the fixture's clientFor gives a null client for
    // it.
    addDevice(u"POS-1"_s, false);

    const FailureOutcome notConfigured = outcomeOf(NotConfiguredFailure::instance());
    EXPECT_EQ(failureOf(repository()->recent(1)), notConfigured);
    EXPECT_EQ(failureOf(repository()->downloadPackage(u"p1"_s)), notConfigured);
    // The failure has to come before any attempt to sign in.
    EXPECT_TRUE(authority.requests(u"/connect/token"_s).isEmpty());
}

} // namespace
