/*
 * Runs the device repository against a fresh database for each test and checks what save, remove,
 * setChainHead and the reads leave behind. The fixture's pos() creates the repository on first
 * use, and runTask waits for each of its coroutines, so the steps of a test happen in the written
 * order. A device's chain is the uuid of its last receipt plus the next sequence number. Where a
 * test needs rows the repository would not write itself, it puts them in with SQL and then reads
 * them back through the repository.
 */
#include "receipt_fixture.h"

#include "core/errors/failure.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

namespace {

class PosRepositoryTest : public ReceiptRepositoryTest
{
protected:
    PosProfile device(const QString &serial, bool thisDevice = false)
    {
        PosProfile p = receiptProfile();
        p.serial = serial;
        p.thisDevice = thisDevice;
        return p;
    }

    // Returns a list, not one serial, so that a second flagged device or a missing flag shows in
    // the comparison.
    QStringList flagged()
    {
        QStringList serials;
        for (const PosProfile &p : runTask(pos()->profiles())) {
            if (p.thisDevice)
                serials.append(p.serial);
        }
        return serials;
    }

    // A stored receipt row of the environment, as issuing or import leave them.
    void storeReceipt(const QString &serial, int sequence, const QString &uuid, bool correction = false,
                      const DateTime &issued = DateTime::utc(2024, 1, 1))
    {
        // Inserting the row directly leaves the device's chain alone, so a test picks sequence and
        // issue time freely. A non-null original_uuid is what makes the row a correction. The
        // device need not exist yet.
        runTask(db().run([&](SqlSession &s) {
            s.insert(AppDatabase::posReceipts(),
                     {{u"env"_s, environment.storageKey()}, {u"uuid"_s, uuid}, {u"pos_serial"_s, serial},
                      {u"sequence"_s, sequence}, {u"receipt_number"_s, u"R-"_s + QString::number(sequence)},
                      {u"type_code"_s, u"s"_s}, {u"date_time_issued"_s, issued},
                      {u"total_amount"_s, u"1"_s}, {u"currency"_s, u"EGP"_s},
                      {u"original_uuid"_s, correction ? SqlValue(u"first"_s) : SqlValue()}, {u"json"_s, u"{}"_s},
                      {u"source"_s, u"issued"_s}, {u"status"_s, u"pending"_s},
                      {u"created_at"_s, DateTime::utc(2024, 1, 1)}});
        }));
    }
};

TEST_F(PosRepositoryTest, SavesUnderTheTrimmedSerialWithItsCredentials)
{
    runTask(pos()->save(device(u"  POS-7 "_s), deviceCredentials()));

    const std::optional<PosProfile> saved = runTask(pos()->profile(u"POS-7"_s));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->serial, u"POS-7"_s);
    EXPECT_EQ(runTask(pos()->credentials(u"POS-7"_s)), deviceCredentials());
    // With no stored receipts to continue from, numbering starts at 1.
    EXPECT_EQ(runTask(pos()->chain(u"POS-7"_s)), (PosChainState{u""_s, 1}));
    // Reading the column itself shows that the stored serial is trimmed, not just the one used in
    // lookups.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_devices WHERE serial = 'POS-7'"_s), 1);
}

TEST_F(PosRepositoryTest, OnlyTheLastDeviceSavedAsThisDeviceKeepsTheFlag)
{
    runTask(pos()->save(device(u"A"_s, true)));
    runTask(pos()->save(device(u"B"_s, true)));
    EXPECT_EQ(flagged(), QStringList{u"B"_s});
    // Saving A without the flag must not take it from B; only a save that sets the flag moves it.
    runTask(pos()->save(device(u"A"_s, false)));
    EXPECT_EQ(flagged(), QStringList{u"B"_s});
    // This device comes first, then by serial.
    QStringList order;
    for (const PosProfile &p : runTask(pos()->profiles()))
        order.append(p.serial);
    // By serial alone A would come first, so this order proves that the flag is sorted on before
    // the serial.
    EXPECT_EQ(order, (QStringList{u"B"_s, u"A"_s}));
}

TEST_F(PosRepositoryTest, TheRowsFlagPrevailsOverTheProfileJson)
{
    runTask(pos()->save(device(u"A"_s, false)));
    PosProfile claimed = device(u"A"_s, true);
    // Changes the JSON but not the row's own flag, so the two now disagree.
    runTask(db().execute(u"UPDATE pos_devices SET profile_json = ?"_s,
                         {QString::fromStdString(claimed.toJson().dump())}));
    EXPECT_FALSE(runTask(pos()->profile(u"A"_s))->thisDevice);
}

TEST_F(PosRepositoryTest, ANewDeviceContinuesTheChainOfItsStoredReceipts)
{
    // The receipts must be there before the device is saved, because its first save works out the
    // chain from them.
    for (int sequence = 1; sequence <= 5; ++sequence)
        storeReceipt(u"POS-2"_s, sequence, u"uuid-"_s + QString::number(sequence), sequence == 5);
    runTask(pos()->save(device(u"POS-2"_s)));
    // Receipt 5 is a correction and cannot be the head, so uuid-4 is, yet it still uses up its
    // number: the next is 5 + 1 = 6.
    EXPECT_EQ(runTask(pos()->chain(u"POS-2"_s)), (PosChainState{u"uuid-4"_s, 6}));

    // Saving again keeps a head moved since.
    runTask(pos()->setChainHead(u"POS-2"_s, u"  uuid-9 "_s, 10));
    // Working the chain out again here would put it back to uuid-4 and 6.
    runTask(pos()->save(device(u"POS-2"_s)));
    EXPECT_EQ(runTask(pos()->chain(u"POS-2"_s)), (PosChainState{u"uuid-9"_s, 10}));
    // Without a sequence argument the head moves and the next number stays at 10.
    runTask(pos()->setChainHead(u"POS-2"_s, u"uuid-10"_s));
    EXPECT_EQ(runTask(pos()->chain(u"POS-2"_s)), (PosChainState{u"uuid-10"_s, 10}));
}

// Receipts imported after the device's own take later sequences although they were issued before:
// the head is the newest by issue time.
TEST_F(PosRepositoryTest, ANewDeviceContinuesFromItsNewestReceiptNotFromOlderOnesImportedLater)
{
    storeReceipt(u"POS-3"_s, 1, u"own-1"_s, false, DateTime::utc(2024, 3, 1, 9, 0, 0));
    storeReceipt(u"POS-3"_s, 2, u"own-2"_s, false, DateTime::utc(2024, 3, 1, 10, 0, 0));
    storeReceipt(u"POS-3"_s, 3, u"own-2-fix"_s, true, DateTime::utc(2024, 3, 1, 11, 0, 0));
    storeReceipt(u"POS-3"_s, 4, u"imported-1"_s, false, DateTime::utc(2024, 2, 1, 9, 0, 0));
    storeReceipt(u"POS-3"_s, 5, u"imported-2"_s, false, DateTime::utc(2024, 2, 2, 9, 0, 0));
    runTask(pos()->save(device(u"POS-3"_s)));
    // own-2-fix is newer but a correction, which leaves own-2 from 10:00 as the newest. The next
    // number still follows the highest stored sequence, 5, whatever its issue time.
    EXPECT_EQ(runTask(pos()->chain(u"POS-3"_s)), (PosChainState{u"own-2"_s, 6}));
}

TEST_F(PosRepositoryTest, AnUnknownDeviceHasAnEmptyChainThatNoHeadCreates)
{
    EXPECT_EQ(runTask(pos()->chain(u"nope"_s)), PosChainState{});
    // Setting a head on an unknown serial is no error, but it must not insert a device row either.
    runTask(pos()->setChainHead(u"nope"_s, u"x"_s, 3));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_devices"_s), 0);
}

TEST_F(PosRepositoryTest, RemovingADeviceKeepsItsReceipts)
{
    runTask(pos()->save(device(u"POS-3"_s), deviceCredentials()));
    storeReceipt(u"POS-3"_s, 1, u"u1"_s);
    runTask(pos()->remove(u"POS-3"_s));
    EXPECT_FALSE(runTask(pos()->profile(u"POS-3"_s)));
    EXPECT_FALSE(runTask(pos()->credentials(u"POS-3"_s)));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_receipts"_s), 1);
}

TEST_F(PosRepositoryTest, ABlankSerialIsRefusedBeforeAnythingIsWritten)
{
    // A holds the flag first, so a save that cleared other flags before checking the serial would
    // be caught by flagged() below.
    runTask(pos()->save(device(u"A"_s, true)));
    try {
        runTask(pos()->save(device(u"   "_s, true), deviceCredentials()));
        FAIL() << "a blank serial was saved";
    } catch (const InvalidInputFailure &failure) {
        EXPECT_EQ(failure.message(), u"A POS needs a serial number"_s);
    }
    EXPECT_EQ(flagged(), QStringList{u"A"_s});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_devices"_s), 1);
}

TEST_F(PosRepositoryTest, AnUnreadableProfileFailsTheListInsteadOfVanishing)
{
    runTask(pos()->save(device(u"A"_s)));
    runTask(db().execute(u"UPDATE pos_devices SET profile_json = 'not json'"_s));
    EXPECT_ANY_THROW(runTask(pos()->profiles()));
    EXPECT_ANY_THROW(runTask(pos()->profile(u"A"_s)));
}

TEST_F(PosRepositoryTest, TheWatchedListFollowsEverySave)
{
    // Declared before the subscription, so it outlives the callback that appends to it.
    QList<QList<PosProfile>> seen;
    auto subscription = pos()->watchProfiles().listen([&](const QList<PosProfile> &list) { seen.append(list); });
    // The first, empty list has to arrive before the save, or the two lists could not be told
    // apart.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    runTask(pos()->save(device(u"A"_s)));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_TRUE(seen[0].isEmpty());
    ASSERT_EQ(seen[1].size(), 1);
    EXPECT_EQ(seen[1][0].serial, u"A"_s);
}

} // namespace
