/*
 * Exercises reading receipts from CSV text and writing stored receipts back out. Most tests go
 * through the fixture: readOne builds a one-line file around the cells under test, and read parses
 * it and runs the import with a fixed clock, known devices and predictable ids. The assertions
 * then look at the resulting draft, its issue time, its device and its list of problems. The last
 * test runs the other way, exporting a built receipt and importing that text again to see what
 * survives the round trip.
 */
#include "domain/transfer/receipt_csv.h"

#include "../receipts/receipt_fixtures.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::dec;

namespace {

// Wednesday 23 September 2026, 12:00 in Cairo.
const DateTime kReceiptCsvNow = DateTime::local(2026, 9, 23, 12, 0);

// Both defaults matter to the expectations below: a blank payment cell must come back as visa, and
// a blank delivery cell as fromCompany where the receipt needs one. Cases that expect cash
// therefore prove the cell was read.
PosProfile pos(const QString &serial, ReceiptIndustry industry = ReceiptIndustry::general)
{
    PosProfile p;
    p.serial = serial;
    p.industry = industry;
    p.defaultPaymentMethod = PaymentMethod::visa;
    p.defaultDeliveryMode = DeliveryMode::fromCompany;
    return p;
}

class ReceiptCsvTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so m_zone exists before m_clock and before the test
    // body makes its own local times.
    ReceiptCsvTest() : m_zone("Africa/Cairo"), m_clock(kReceiptCsvNow) {}

    // Passing std::nullopt for thisPos imports with no current device; leaving it out uses HERE.
    ReceiptCsvImport read(const QString &text, std::optional<PosProfile> thisPos = pos(u"HERE"_s)) const
    {
        // The count lives behind a shared pointer so that copies of the id callable continue one
        // sequence, and so that the non-mutable lambda can advance it. Each call to read starts
        // again at id1.
        auto counter = std::make_shared<int>(0);
        return ReceiptCsv::read(Csv::parse(text), test::invoiceCodeTables(), m_profiles, thisPos, m_clock,
                                [counter]() -> QString { return u"id"_s + QString::number(++*counter); });
    }

    // One receipt with the required columns and the extra ones given.
    ImportedReceipt readOne(const QString &extraHeaders, const QString &extraCells) const
    {
        // The extra text is appended directly, so both arguments must begin with a comma and hold
        // the same number of cells. For example, ",payment_method" with ",cheque" gives the row
        // R1,d,EG-100000001-ABC,1,10,cheque.
        const auto result = read(u"receipt_number,description,item_code,quantity,unit_price"_s + extraHeaders
                                 + u"\nR1,d,EG-100000001-ABC,1,10"_s + extraCells + u"\n"_s);
        EXPECT_EQ(result.receipts.size(), 1);
        // value(0) returns a default receipt when the list is empty, so a failed size check above
        // does not turn into an out-of-range access.
        return result.receipts.value(0);
    }

    // One device per industry, because the default receipt type and the need for a delivery mode
    // both follow the device.
    QList<PosProfile> m_profiles = {pos(u"HERE"_s), pos(u"RETAIL"_s, ReceiptIndustry::retail),
                                    pos(u"SHIP"_s, ReceiptIndustry::shipping)};

private:
    test::ScopedTimeZone m_zone;
    ManualClock m_clock;
};

} // namespace

TEST_F(ReceiptCsvTest, TemplatesInBothLanguagesReadBackAsTheirSamples)
{
    for (const CsvHeaders headers : {CsvHeaders::en, CsvHeaders::ar}) {
        // Encoding to UTF-8 and decoding again takes the template through bytes, as a saved file
        // would be.
        const auto result = read(Csv::decode(ReceiptCsv::csvTemplate(headers).toUtf8()));
        ASSERT_TRUE(result.problems.isEmpty());
        // A fatal assertion leaves the whole test, which protects the indexing below but also
        // skips the remaining language.
        ASSERT_EQ(result.receipts.size(), 3);
        const ImportedReceipt &sale = result.receipts[0];
        EXPECT_EQ(sale.receiptNumber, u"R-000101"_s);
        EXPECT_EQ(sale.draft.lines.size(), 2);
        EXPECT_TRUE(sale.ready());
        EXPECT_EQ(sale.draft.paymentMethod, PaymentMethod::cash);
        // The discount fields are description, rate and amount, so this is a rate of 10 with no
        // amount.
        EXPECT_EQ(sale.draft.lines[0].commercialDiscounts, (QList<ReceiptDiscountDraft>{{u"Discount"_s, dec("10"), std::nullopt}}));
        EXPECT_EQ(sale.draft.lines[1].unitPrice, dec("12.5"));
        EXPECT_TRUE(sale.issuedAt->isAtSameMomentAs(DateTime::local(2026, 9, 23, 10, 15)));
        const ImportedReceipt &card = result.receipts[1];
        EXPECT_EQ(card.receiptNumber, u"R-000102"_s);
        EXPECT_EQ(card.draft.paymentMethod, PaymentMethod::visa);
        EXPECT_EQ(card.draft.buyer.paymentNumber, u"482913"_s);
        const ImportedReceipt &back = result.receipts[2];
        EXPECT_EQ(back.receiptNumber, u"R-000103"_s);
        EXPECT_EQ(back.draft.type, ReceiptType::returnWithoutReference);
        EXPECT_EQ(back.draft.returnReason, ReturnReason::beforeAdoption);
        EXPECT_TRUE(back.draft.salesIssuedDateTime->isAtSameMomentAs(DateTime::local(2026, 6, 30, 12, 0)));
    }
}

TEST_F(ReceiptCsvTest, BindsEachReceiptToItsDevice)
{
    EXPECT_EQ(readOne(u""_s, u""_s).pos->serial, u"HERE"_s);
    // Serials match by exact case: "here" does not find HERE, and the receipt stays without a
    // device instead of falling back to the current one.
    const auto unknown = readOne(u",pos_serial"_s, u",here"_s);
    EXPECT_FALSE(unknown.pos);
    EXPECT_FALSE(unknown.ready());
    ASSERT_EQ(unknown.problems.size(), 1);
    EXPECT_EQ(unknown.problems[0].kind, CsvProblemKind::unknownPos);
    EXPECT_EQ(unknown.problems[0].value, u"here"_s);
    // With neither a serial column nor a current device, the problem is the same kind but carries
    // an empty value.
    const auto none = read(u"receipt_number,description,item_code,quantity,unit_price\nR1,d,X,1,1\n"_s, std::nullopt);
    EXPECT_EQ(none.receipts[0].problems[0].kind, CsvProblemKind::unknownPos);
    EXPECT_EQ(none.receipts[0].problems[0].value, u""_s);
}

TEST_F(ReceiptCsvTest, ReadsReceiptChoicesWithTheirDefaults)
{
    struct Case
    {
        const char *name;
        QString serial;
        QString type;
        QString payment;
        QString delivery;
        ReceiptType expectedType;
        PaymentMethod expectedPayment;
        std::optional<DeliveryMode> expectedDelivery;
    };
    // A blank serial means HERE. Blank delivery shows the industry rule: RETAIL takes fromCompany
    // from its profile, while HERE and SHIP leave it unset although their profiles hold the same
    // default.
    const Case cases[] = {
        {"retail default type, delivery required", u"RETAIL"_s, u""_s, u"cash"_s, u""_s, ReceiptType::retail,
         PaymentMethod::cash, DeliveryMode::fromCompany},
        {"lower-case code", u""_s, u"s"_s, u"Cash"_s, u""_s, ReceiptType::sale, PaymentMethod::cash, std::nullopt},
        {"arabic cash", u""_s, u""_s, u"نقدًا"_s, u""_s, ReceiptType::sale, PaymentMethod::cash, std::nullopt},
        {"upper-case word", u""_s, u""_s, u"VISA"_s, u""_s, ReceiptType::sale, PaymentMethod::visa, std::nullopt},
        {"device payment default", u""_s, u""_s, u""_s, u""_s, ReceiptType::sale, PaymentMethod::visa, std::nullopt},
        {"delivery given", u"RETAIL"_s, u""_s, u""_s, u"TC"_s, ReceiptType::retail, PaymentMethod::visa,
         DeliveryMode::transportedByCompany},
        {"delivery optional stays empty", u"SHIP"_s, u""_s, u""_s, u""_s, ReceiptType::shipping, PaymentMethod::visa,
         std::nullopt},
    };
    for (const Case &c : cases) {
        const auto r = readOne(u",pos_serial,receipt_type,payment_method,delivery_mode"_s,
                               u","_s + c.serial + u","_s + c.type + u","_s + c.payment + u","_s + c.delivery);
        EXPECT_EQ(r.draft.type, c.expectedType) << c.name;
        EXPECT_EQ(r.draft.paymentMethod, c.expectedPayment) << c.name;
        EXPECT_EQ(r.draft.deliveryMode, c.expectedDelivery) << c.name;
        // An unrecognised cell would add a problem, so an empty list shows the value was accepted.
        EXPECT_TRUE(r.problems.isEmpty()) << c.name;
    }
    const auto bad = readOne(u",payment_method"_s, u",cheque"_s);
    ASSERT_EQ(bad.problems.size(), 1);
    // The hints offer the accepted codes, and the comparison fixes their order too.
    EXPECT_EQ(bad.problems[0].hints,
              (QStringList{u"C"_s, u"V"_s, u"CC"_s, u"VC"_s, u"VO"_s, u"PR"_s, u"GC"_s, u"P"_s, u"O"_s}));
}

TEST_F(ReceiptCsvTest, ReadsLineDiscountsCodesAndExtraDiscount)
{
    struct Case
    {
        const char *name;
        QString cells;
        QList<ReceiptDiscountDraft> discounts;
    };
    // A positive rate hides the amount, so 10,20 keeps only the rate 10. A rate of 0 counts as
    // absent, so 0,20 falls through to the amount 20.
    const Case cases[] = {
        {"rate wins", u",10,20"_s, {{u"Discount"_s, dec("10"), std::nullopt}}},
        {"zero rate gives the amount", u",0,20"_s, {{u"Discount"_s, std::nullopt, dec("20")}}},
        {"neither", u",,"_s, {}},
        {"negative counts as none", u",-5,"_s, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readOne(u",discount_rate,discount_amount"_s, c.cells).draft.lines[0].commercialDiscounts, c.discounts)
            << c.name;

    const auto line = readOne(u""_s, u""_s).draft.lines[0];
    // EG-100000001-ABC yields its last part as the internal code, while the plain number below has
    // no such part and is used whole.
    EXPECT_EQ(line.internalCode, u"ABC"_s);
    EXPECT_EQ(line.itemType, ItemType::egs);
    const auto gtin = read(u"receipt_number,description,item_code,quantity,unit_price\nR1,d,6221234567890,1,1\n"_s);
    EXPECT_EQ(gtin.receipts[0].draft.lines[0].itemType, ItemType::gs1);
    EXPECT_EQ(gtin.receipts[0].draft.lines[0].internalCode, u"6221234567890"_s);

    // A zero extra discount creates no entry. A non-zero one is an amount, and a blank description
    // becomes "Discount".
    EXPECT_EQ(readOne(u",extra_discount"_s, u",0"_s).draft.extraDiscounts.size(), 0);
    EXPECT_EQ(readOne(u",extra_discount,extra_discount_description"_s, u",5,"_s).draft.extraDiscounts,
              (QList<ReceiptDiscountDraft>{{u"Discount"_s, std::nullopt, dec("5")}}));
}

TEST_F(ReceiptCsvTest, BareDatesAreNowOrNoonAndTimesAreKept)
{
    // The clock stands on this same day, so a bare date leaves issuedAt empty; an earlier bare
    // date becomes noon of that day.
    EXPECT_FALSE(readOne(u",date_time_issued"_s, u",2026-09-23"_s).issuedAt);
    EXPECT_TRUE(readOne(u",date_time_issued"_s, u",2026-09-21"_s).issuedAt->isAtSameMomentAs(DateTime::local(2026, 9, 21, 12)));
    // An explicit time is kept as written, even three minutes past the clock's noon.
    EXPECT_TRUE(readOne(u",date_time_issued"_s, u",2026-09-23 12:03"_s)
                    .issuedAt->isAtSameMomentAs(DateTime::local(2026, 9, 23, 12, 3)));
    const auto bad = readOne(u",date_time_issued"_s, u",soon"_s);
    // issuedAt is empty here as it is for today's bare date, so the problem entry is what tells
    // the two apart.
    EXPECT_FALSE(bad.issuedAt);
    EXPECT_EQ(bad.problems[0].kind, CsvProblemKind::invalidDate);
}

TEST_F(ReceiptCsvTest, ExportReadsBackAndCountsUnreadableReceipts)
{
    ReceiptDraft draft = test::saleReceipt();
    // A leading equals sign would read as a formula in a spreadsheet; the name must still come
    // back unchanged.
    draft.buyer.name = u"=cmd"_s;
    draft.lines[0].internalCode = u"l1"_s;
    draft.lines[0].commercialDiscounts = {{u"Discount"_s, std::nullopt, dec("3")}};
    draft.extraDiscounts = {{u"First"_s, std::nullopt, dec("1")}, {u"Second"_s, std::nullopt, dec("2")}};
    const PosProfile profile = test::receiptProfile();
    const auto issued = test::receiptBuilder().issue(draft, test::receiptCalculator().calculate(draft), profile,
                                                     test::receiptIssue());
    LocalReceipt stored;
    stored.uuid = issued.uuid;
    stored.posSerial = u"HERE"_s;
    stored.receiptNumber = u"R1-000001"_s;
    stored.typeCode = u"s"_s;
    stored.dateTimeIssued = issued.dateTimeIssued;
    stored.totalText = issued.totalAmount;
    stored.json = issued.json;
    stored.status = LocalReceiptStatus::invalid;
    // The expected cell is built from the nested details: code and message are joined by a space
    // and entries by " | ", giving "E2 bad | worse". The outer E1 does not appear.
    stored.errors = {ReceiptError{.code = u"E1"_s, .details = {ReceiptError{.code = u"E2"_s, .message = u"bad"_s},
                                                               ReceiptError{.message = u"worse"_s}}}};
    LocalReceipt broken = stored;
    // Unparsable JSON makes this receipt count as unreadable and add no row, while the good one is
    // still written.
    broken.json = u"not json"_s;

    const ReceiptCsvExport exported = ReceiptCsv::write({stored, broken}, CsvHeaders::ar);
    EXPECT_EQ(exported.unreadable, 1);
    const CsvTable table = Csv::parse(exported.text);
    ASSERT_EQ(table.rows.size(), 1);
    // Equal sizes mean every exported header was bound to a column the reader knows.
    EXPECT_EQ(CsvReader(table, ReceiptCsv::columns(9, true)).binding.columnIndex.size(), table.headers.size());
    const int errorsColumn = int(table.headers.indexOf(u"أخطاء المصلحة"_s));
    EXPECT_EQ(table.rows[0].cells()[errorsColumn], u"E2 bad | worse"_s);

    // No current device is passed, so HERE can only come from the serial in the file.
    const auto back = ReceiptCsv::read(table, test::invoiceCodeTables(), m_profiles, std::nullopt, ManualClock(kReceiptCsvNow));
    ASSERT_EQ(back.receipts.size(), 1);
    const ImportedReceipt &r = back.receipts[0];
    EXPECT_EQ(r.receiptNumber, stored.receiptNumber);
    EXPECT_EQ(r.pos->serial, u"HERE"_s);
    EXPECT_TRUE(r.issuedAt->isAtSameMomentAs(stored.dateTimeIssued));
    EXPECT_EQ(r.draft.buyer.name, u"=cmd"_s);
    // Only the first extra discount survives the round trip; "Second" is not carried over.
    EXPECT_EQ(r.draft.extraDiscounts, (QList<ReceiptDiscountDraft>{{u"First"_s, std::nullopt, dec("1")}}));
    ReceiptLineDraft expectedLine = draft.lines[0];
    // Line ids are made anew on import, so the id is copied across before the whole-line
    // comparison. The internal code l1 is left alone because it keeps its lower case.
    expectedLine.id = r.draft.lines[0].id;
    expectedLine.itemCode = expectedLine.itemCode.toUpper(); // codes are read upper-cased
    EXPECT_EQ(r.draft.lines[0], expectedLine);
    EXPECT_EQ(r.draft.type, draft.type);
    EXPECT_EQ(r.draft.paymentMethod, draft.paymentMethod);
}
