/*
 * Covers receipts kept on the device: reading their stored status, source, type and total, working
 * out when they must be sent, and deciding which device handles them. pendingReceipt() gives a
 * receipt with a fixed issue time, and the deadline tests pass in the current time themselves, so
 * no result depends on the real clock. The last tests check the reports that add up the outcome of
 * submitting receipts and collect unknown serials during an import.
 */
#include "domain/receipts/local_receipt.h"
#include "domain/receipts/receipt_records.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// A pending receipt issued on 2024-05-10 at 10:00:00 UTC.
LocalReceipt pendingReceipt()
{
    LocalReceipt r;
    r.uuid = u"u-1"_s;
    r.posSerial = u"POS-1"_s;
    r.typeCode = u"S"_s;
    r.dateTimeIssued = DateTime::utc(2024, 5, 10, 10, 0, 0);
    r.totalText = u"100"_s;
    return r;
}

// Keeps to May 2024, the month of the sample receipt, so that test times differ from the issue
// time only in the parts given.
DateTime at(int day, int hour, int minute, int second)
{
    return DateTime::utc(2024, 5, day, hour, minute, second);
}

} // namespace

TEST(LocalReceiptStatus, ExactNamesReadAsThemselvesAndAnyOtherTextAsUnknown)
{
    for (const LocalReceiptStatus status : enumValues<LocalReceiptStatus>())
        EXPECT_EQ(parseLocalReceiptStatus(valueName(status)), status) << valueName(status).toStdString();
    // Unknown, not pending: a status this version cannot read must not send the receipt again.
    for (const QString &text : {u"Valid"_s, u"PENDING"_s, u" pending"_s, u""_s, u"accepted"_s, QString()})
        EXPECT_EQ(parseLocalReceiptStatus(text), LocalReceiptStatus::unknown) << text.toStdString();
    EXPECT_EQ(toString(LocalReceiptStatus::pending), u"LocalReceiptStatus.pending"_s);
}

TEST(ReceiptSource, OnlyImportedReadsAsImported)
{
    EXPECT_EQ(parseReceiptSource(u"imported"), ReceiptSource::imported);
    // The fallback is issued, and the match is exact: "Imported" with a capital letter does not
    // count as imported.
    for (const QString &text : {u"issued"_s, u"Imported"_s, u""_s, u"cloud"_s})
        EXPECT_EQ(parseReceiptSource(text), ReceiptSource::issued) << text.toStdString();
    EXPECT_EQ(toString(ReceiptSource::imported), u"ReceiptSource.imported"_s);
}

TEST(LocalReceipt, TypeAndReturnComeFromTheTypeCode)
{
    // An unfamiliar code gives no type and is not treated as a return.
    const struct
    {
        QString code;
        std::optional<ReceiptType> type;
        bool isReturn;
    } cases[] = {
        {u"S"_s, ReceiptType::sale, false},
        {u"RC"_s, ReceiptType::coffeeRestaurantReturn, true},
        {u"RWR"_s, ReceiptType::returnWithoutReference, true},
        {u"XX"_s, std::nullopt, false},
        {u""_s, std::nullopt, false},
    };
    for (const auto &c : cases) {
        LocalReceipt r = pendingReceipt();
        r.typeCode = c.code;
        EXPECT_EQ(r.type(), c.type) << c.code.toStdString();
        EXPECT_EQ(r.isReturn(), c.isReturn) << c.code.toStdString();
    }
}

TEST(LocalReceipt, TotalAmountParsesTheStoredTextOrIsZero)
{
    // Text that is not a plain decimal gives zero instead of failing. That includes "1,000", as
    // the comma is not taken for a thousands separator. Extra zeros go, so "12.50000" comes out as
    // "12.5".
    const std::pair<QString, const char *> cases[] = {
        {u"12.50000"_s, "12.5"}, {u"-3"_s, "-3"}, {u"abc"_s, "0"}, {u""_s, "0"}, {u"1,000"_s, "0"}};
    for (const auto &[stored, amount] : cases) {
        LocalReceipt r = pendingReceipt();
        r.totalText = stored;
        EXPECT_EQ(r.totalAmount().toPlainString(), amount) << stored.toStdString();
    }
}

TEST(LocalReceipt, DeadlineIsADayAfterIssueAndDueSoonInItsLastFourHours)
{
    const LocalReceipt r = pendingReceipt();
    EXPECT_EQ(r.window(), std::chrono::hours(24));
    EXPECT_EQ(r.submitBy(), at(11, 10, 0, 0));

    // The receipt is due soon after 06:00:00 on the 11th, up to and including 10:00:00, and
    // overdue from the next moment on. The two flags are never both true.
    const struct
    {
        DateTime now;
        bool dueSoon, overdue;
    } cases[] = {
        {at(10, 10, 0, 0), false, false},
        {at(11, 6, 0, 0), false, false}, // exactly four hours before is not inside
        {at(11, 6, 0, 1), true, false},
        {at(11, 10, 0, 0), true, false}, // the deadline itself is still in time
        {at(11, 10, 0, 1), false, true},
        {at(20, 0, 0, 0), false, true},
    };
    // A receipt whose status cannot be read keeps its deadline just as a pending one does, so it
    // still shows up as due.
    for (const LocalReceiptStatus status : {LocalReceiptStatus::pending, LocalReceiptStatus::unknown}) {
        LocalReceipt receipt = r;
        receipt.status = status;
        for (const auto &c : cases) {
            EXPECT_EQ(receipt.dueSoonAt(c.now), c.dueSoon) << c.now.toIso8601().toStdString();
            EXPECT_EQ(receipt.overdueAt(c.now), c.overdue) << c.now.toIso8601().toStdString();
        }
    }
}

TEST(LocalReceipt, CorrectionHasFourDaysToBeSent)
{
    LocalReceipt r = pendingReceipt();
    // Setting the uuid of the older receipt is what makes this a correction. The window grows from
    // 24 to 96 hours, moving the deadline from the 11th to the 14th at the same time of day.
    r.referenceOldUuid = u"old"_s;
    EXPECT_EQ(r.window(), std::chrono::hours(96));
    EXPECT_EQ(r.submitBy(), at(14, 10, 0, 0));
    // More than a day after issue, this moment would already be overdue for an ordinary receipt.
    EXPECT_FALSE(r.overdueAt(at(12, 10, 0, 1)));
    EXPECT_TRUE(r.dueSoonAt(at(14, 6, 0, 1)));
    EXPECT_TRUE(r.overdueAt(at(14, 10, 0, 1)));
}

TEST(LocalReceipt, ReceiptsOnTheirWayOrSettledAreNeverDue)
{
    for (const LocalReceiptStatus status :
         {LocalReceiptStatus::submitting, LocalReceiptStatus::submitted, LocalReceiptStatus::valid,
          LocalReceiptStatus::invalid, LocalReceiptStatus::cancelled}) {
        LocalReceipt r = pendingReceipt();
        r.status = status;
        // The times fall inside the last four hours, one second past the deadline and long after
        // it, so the flags stay false because of the status and not the clock.
        for (const DateTime &now : {at(11, 8, 0, 0), at(11, 10, 0, 1), at(30, 0, 0, 0)}) {
            EXPECT_FALSE(r.dueSoonAt(now)) << valueName(status).toStdString();
            EXPECT_FALSE(r.overdueAt(now)) << valueName(status).toStdString();
        }
    }
}

TEST(LocalReceipt, SyncedReceiptsAreHandledOnlyByTheirOwnDevice)
{
    // Receipts made on this device are handled whatever serial it has, even with none set. A
    // synced one needs a serial equal to its own, character for character: other letter case, a
    // leading space, an empty text or no serial each rule it out.
    const struct
    {
        bool fromCloud;
        std::optional<QString> serial;
        bool handled;
    } cases[] = {
        {false, u"POS-2"_s, true},  {false, std::nullopt, true}, {true, u"POS-2"_s, true},
        {true, u"POS-1"_s, false},  {true, u"pos-2"_s, false},   {true, u" POS-2"_s, false},
        {true, std::nullopt, false}, {true, u""_s, false},
    };
    for (const auto &c : cases) {
        LocalReceipt r = pendingReceipt();
        r.posSerial = u"POS-2"_s;
        r.fromCloud = c.fromCloud;
        EXPECT_EQ(r.handledHere(c.serial), c.handled)
            << c.fromCloud << " " << (c.serial ? c.serial->toStdString() : "none");
    }
}

TEST(ReceiptSubmitReport, AddsCountsJoinsSerialsAndKeepsTheFirstFailure)
{
    // Exception pointers are equal only when they refer to the same exception object, so the sums
    // can be checked for which failure they kept.
    const auto x = std::make_exception_ptr(std::runtime_error("x"));
    const auto y = std::make_exception_ptr(std::runtime_error("y"));
    const ReceiptSubmitReport a{1, 2, 3, {u"A"_s}, x};
    const ReceiptSubmitReport b{10, 20, 30, {u"B"_s, u"C"_s}, y};
    const ReceiptSubmitReport c{100, 0, 0, {u"A"_s}, nullptr};
    const ReceiptSubmitReport empty;

    const ReceiptSubmitReport sum = a + b;
    EXPECT_EQ(sum.accepted, 11);
    EXPECT_EQ(sum.rejected, 22);
    EXPECT_EQ(sum.unknown, 33);
    EXPECT_EQ(sum.missingCredentials, (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(sum.failure, x);
    // c has no failure of its own, so the one from b is taken over. In a + b the left side already
    // has one and it stays.
    EXPECT_EQ((c + b).failure, y);

    for (const ReceiptSubmitReport &r : {a, b, c}) {
        // An empty report changes nothing on either side, so it can serve as the starting value
        // when reports are added up.
        EXPECT_EQ(r + empty, r);
        EXPECT_EQ(empty + r, r);
    }
    // Grouping must not matter, so partial sums can be combined in steps as long as their order is
    // kept. Order does matter, because the first failure wins.
    EXPECT_EQ((a + b) + c, a + (b + c));
    EXPECT_EQ((c + a) + b, c + (a + b));
}

TEST(ReceiptImportReport, UnknownSerialsAreKeptOnceInTheOrderMet)
{
    ReceiptImportReport report;
    // The second "P2" is skipped and the first keeps its place. "p1" is added beside "P1" because
    // serials are compared with their letter case.
    for (const QString &serial : {u"P2"_s, u"P1"_s, u"P2"_s, u"p1"_s})
        report.addUnknownPos(serial);
    EXPECT_EQ(report.unknownPos, (QStringList{u"P2"_s, u"P1"_s, u"p1"_s}));
}
