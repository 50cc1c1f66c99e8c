/*
 * Checks the export of document summaries by parsing the written text and looking at raw cells.
 * Because no import reader is involved, the apostrophe that guards formula-like texts stays
 * visible. Times are written in local time and amounts with at least two decimals.
 */
#include "domain/transfer/document_csv.h"

#include "support/test_values.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::dec;

namespace {

// The cells of the first data row, by key.
QHash<QString, QString> firstRow(const QString &text)
{
    // A missing row or a short one gives empty texts instead of an access out of range.
    const CsvTable table = Csv::parse(text);
    QHash<QString, QString> cells;
    for (qsizetype i = 0; i < table.headers.size(); ++i)
        cells.insert(table.headers[i], table.rows.value(0).cells().value(i));
    return cells;
}

} // namespace

TEST(DocumentCsvTest, WritesEachSummaryWithAmountsDatesAndGuardedTexts)
{
    DocumentSummary s;
    s.uuid = u"=1+1"_s;
    s.internalId = u"-15"_s;
    s.typeName = u"i"_s;
    s.typeVersionName = u"1.0"_s;
    // Stored in UTC and expected as 14:30 again, so the check holds in whatever zone the test
    // runs.
    s.dateTimeIssued = DateTime::local(2026, 9, 23, 14, 30).toUtc();
    s.issuerName = u"=HYPERLINK(\"x\")"_s;
    s.totalSales = dec("100");
    s.totalDiscount = dec("12.5");
    s.netAmount = dec("12.3400");
    s.total = dec("12.345");
    s.status = DocumentStatus::cancelled;
    s.publicUrl = u"@evil"_s;
    const auto cells = firstRow(DocumentCsv::write({s}, CsvHeaders::en));
    EXPECT_EQ(cells[u"uuid"_s], u"'=1+1"_s);
    // A plain negative number is left alone, although a text starting with "=" or "@" gets an
    // apostrophe.
    EXPECT_EQ(cells[u"internal_id"_s], u"-15"_s);
    EXPECT_EQ(cells[u"document_type"_s], u"I"_s);
    EXPECT_EQ(cells[u"date_issued"_s], u"2026-09-23 14:30:00"_s);
    EXPECT_EQ(cells[u"date_received"_s], u""_s);
    EXPECT_EQ(cells[u"issuer_name"_s], u"'=HYPERLINK(\"x\")"_s);
    EXPECT_EQ(cells[u"receiver_id"_s], u""_s);
    EXPECT_EQ(cells[u"receiver_name"_s], u""_s);
    EXPECT_EQ(cells[u"total_sales"_s], u"100.00"_s);
    EXPECT_EQ(cells[u"total_discount"_s], u"12.50"_s);
    // Trailing zeros go, but not below two decimals: 12.3400 gives 12.34, 100 gives 100.00, and
    // 12.345 keeps its third decimal.
    EXPECT_EQ(cells[u"net_amount"_s], u"12.34"_s);
    EXPECT_EQ(cells[u"total"_s], u"12.345"_s);
    EXPECT_EQ(cells[u"status"_s], u"cancelled"_s);
    EXPECT_EQ(cells[u"public_url"_s], u"'@evil"_s);
    EXPECT_EQ(csvAmount(std::nullopt), u""_s);
    EXPECT_EQ(csvAmount(dec("-0.5")), u"-0.50"_s);
}

TEST(DocumentCsvTest, ArabicHeadersFollowTheColumnOrder)
{
    const CsvTable table = Csv::parse(DocumentCsv::write({DocumentSummary{}}, CsvHeaders::ar));
    ASSERT_EQ(table.headers.size(), 19);
    EXPECT_EQ(table.headers.first(), u"معرّف المستند (UUID)"_s);
    EXPECT_EQ(table.headers[13], u"الإجمالي"_s);
    EXPECT_EQ(table.headers.last(), u"الرابط العام"_s);
    EXPECT_EQ(table.rows.size(), 1);
}
