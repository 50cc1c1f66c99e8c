/*
 * Checks how stored receipts are counted into a backlog, which ETA environment applies with and
 * without a connection, and how a new receipt line is filled from the settings. A small builder
 * makes local receipts with a fixed issue time, and the backlog tests pass in the current time, so
 * the real clock plays no part. The parameterized cases move that time across the limits of one
 * receipt; a later test holds it still and varies status, serial and origin.
 */
#include "presentation/features/receipts/receipt_providers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

LocalReceipt receipt(LocalReceiptStatus status, const QString &serial = u"POS-1"_s, bool fromCloud = false)
{
    LocalReceipt r;
    r.uuid = serial + QString::number(int(status));
    r.posSerial = serial;
    r.status = status;
    r.fromCloud = fromCloud;
    r.dateTimeIssued = DateTime::utc(2024, 3, 1, 10, 0, 0);
    return r;
}

struct BacklogCase
{
    const char *name;
    DateTime at;
    ReceiptBacklog expected;

    friend void PrintTo(const BacklogCase &c, std::ostream *os) { *os << c.name; }
};

class BacklogAt : public ::testing::TestWithParam<BacklogCase>
{
};

// One pending receipt issued at 10:00 the day before, due by 10:00.
TEST_P(BacklogAt, CountsThePendingReceiptAgainstItsDeadline)
{
    const QList<LocalReceipt> receipts{receipt(LocalReceiptStatus::pending)};
    EXPECT_EQ(ReceiptBacklog::of(receipts, std::nullopt, GetParam().at), GetParam().expected);
}

// The deadline is 2 March 10:00. Exactly 4 hours before it the receipt is still merely pending;
// one second later the third number becomes 1. At 10:00:00 it is still in time, and at 10:00:01
// the count moves from the third number to the second.
INSTANTIATE_TEST_SUITE_P(Receipts, BacklogAt,
                         ::testing::Values(BacklogCase{"at_06_00_00", DateTime::utc(2024, 3, 2, 6, 0, 0), {1, 0, 0, 0}},
                                           BacklogCase{"at_06_00_01", DateTime::utc(2024, 3, 2, 6, 0, 1), {1, 0, 1, 0}},
                                           BacklogCase{"at_10_00_00", DateTime::utc(2024, 3, 2, 10, 0, 0), {1, 0, 1, 0}},
                                           BacklogCase{"at_10_00_01", DateTime::utc(2024, 3, 2, 10, 0, 1), {1, 1, 0, 0}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReceiptBacklog, CountsOnlyWhatThisDeviceHandles)
{
    LocalReceipt corrected = receipt(LocalReceiptStatus::invalid);
    corrected.correctedBy = u"next"_s;
    const QList<LocalReceipt> receipts{
        receipt(LocalReceiptStatus::unknown),
        receipt(LocalReceiptStatus::submitting, u"POS-7"_s),          // issued here on another serial
        receipt(LocalReceiptStatus::pending, u"POS-2"_s, true),       // synced from another device
        receipt(LocalReceiptStatus::pending, u"POS-1"_s, true),       // synced, but this device's own
        receipt(LocalReceiptStatus::invalid),
        corrected,
        receipt(LocalReceiptStatus::valid),
    };
    const ReceiptBacklog backlog =
        ReceiptBacklog::of(receipts, u"POS-1"_s, DateTime::utc(2024, 3, 1, 11, 0, 0));
    // The 3 are the unknown, the submitting and the synced POS-1 receipt; the 1 is the invalid
    // receipt without a correction. One hour after issue both deadline counts are still 0.
    EXPECT_EQ(backlog, (ReceiptBacklog{3, 0, 0, 1}));
}

TEST(ReceiptEnvironment, IsPreproductionWithoutAConnection)
{
    EXPECT_EQ(receiptEnvironment(std::nullopt), EtaEnvironment::preprod());
    const ConnectionConfig connection{EtaEnvironment::production(), {}, std::nullopt};
    EXPECT_EQ(receiptEnvironment(connection), EtaEnvironment::production());
}

TEST(DefaultReceiptLine, TakesTheDefaultsAndTheEffectiveRate)
{
    AppSettings settings;
    settings.defaultUnitType = u"KGM"_s;
    settings.defaultTaxType = u"T2"_s;
    settings.defaultTaxSubtype = u"Tbl01"_s;
    // With no rate in the settings the line must still get one, the 14 expected below.
    settings.defaultTaxRate.reset();

    ReceiptLineDraft expected;
    expected.id = u"l7"_s;
    expected.unitType = u"KGM"_s;
    expected.quantity = Decimal(1);
    expected.taxes = {TaxDraft{u"T2"_s, u"Tbl01"_s, Decimal(14), std::nullopt}};
    EXPECT_EQ(defaultReceiptLine(settings, u"l7"_s), expected);
    EXPECT_EQ(defaultReceiptLine(settings).id, QString());
}

} // namespace
