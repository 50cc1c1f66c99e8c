/*
 * Checks the helpers shared by the CSV kinds: time stamps and template names for files, the byte
 * form of a text, and the binding of columns to headers. Several tests send text through csvBytes
 * and back through csvTableOf, the path a saved file takes.
 */
#include "domain/transfer/csv_transfer.h"

#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

TEST(CsvTransfer, StampsWithLeadingZerosInLocalTime)
{
    // The zone is set before the local time is made and stamped, so both steps use Cairo's clock.
    test::ScopedTimeZone zone("Africa/Cairo");
    const ManualClock clock(DateTime::local(2027, 2, 1, 9, 5));
    EXPECT_EQ(csvStamp(clock), u"20270201-0905"_s);
}

TEST(CsvTransfer, TemplatesAreNamedAndHeadedInTheInterfaceLanguage)
{
    EXPECT_EQ(csvHeadersOf(AppLanguage::ar), CsvHeaders::ar);
    EXPECT_EQ(csvHeadersOf(AppLanguage::en), CsvHeaders::en);
    EXPECT_EQ(csvTemplateName(CsvKind::invoices, CsvHeaders::ar), u"invoices-template-ar"_s);
    EXPECT_EQ(csvTemplateName(CsvKind::codes, CsvHeaders::en), u"item-codes-template"_s);
    EXPECT_EQ(csvTemplateName(CsvKind::products, CsvHeaders::ar), u"products-template-ar"_s);
    const QByteArray bytes = csvBytes(csvTemplateText(CsvKind::receipts, CsvHeaders::ar));
    // The file begins with the UTF-8 mark, and the next check shows that the mark does not stick
    // to the first header.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(csvTableOf(bytes).headers.first(), u"رقم الإيصال"_s);
    EXPECT_EQ(csvTableOf(csvBytes(csvTemplateText(CsvKind::invoices, CsvHeaders::en))).headers.first(), u"internal_id"_s);
}

TEST(CsvTransfer, ALaterColumnWithTheSameKeyWins)
{
    const auto byKey = columnsByKey({{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}, {u"a"_s, u"3"_s}});
    // Three columns share two keys; the second "a" replaces the first, header included.
    EXPECT_EQ(byKey.size(), 2);
    EXPECT_EQ(byKey[u"a"_s].arabicHeader, u"3"_s);
}

TEST(CsvTransfer, AWindows1256FileWithArabicHeadersBinds)
{
    // "الرقم الداخلي,الكمية" then "A,1" in the Arabic Windows code page.
    const QByteArray bytes("\xC7\xE1\xD1\xDE\xE3 \xC7\xE1\xCF\xC7\xCE\xE1\xED,\xC7\xE1\xDF\xE3\xED\xC9\r\nA,1\r\n");
    const CsvTable table = csvTableOf(bytes);
    const CsvReader reader(table, {{u"internal_id"_s, u"الرقم الداخلي"_s, true}, {u"quantity"_s, u"الكمية"_s, true}});
    EXPECT_TRUE(reader.problems.isEmpty());
    EXPECT_EQ(reader.text(table.rows[0], u"quantity"_s), u"1"_s);
}
