/*
 * Builds receipt PDFs and checks them from the outside, by reading back their information fields,
 * text, word positions, fonts and QR codes. The JSON comes either from the issuing engine or from
 * handReceipt(); pdfOf() turns it into PDF bytes and PdfFile opens those for the external tools.
 * Most expectations are therefore about what a reader of the finished document would find, on the
 * roll, on A4 or on both. The fixture fixes the font folder and the time zone, as the pages depend
 * on both.
 */
#include "presentation/features/receipts/receipt_pdf.h"
#include "presentation/features/receipts/receipt_qr.h"

#include "../../domain/receipts/receipt_fixtures.h"
#include "core/errors/failure.h"
#include "presentation/theme/fonts.h"
#include "pdf_tools.h"
#include "support/run_task.h"
#include "support/scoped_time_zone.h"
#include "support/source_tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

QStringList pdfTexts(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list << QString::fromUtf8(t);
    return list;
}

using test::PdfFile;

// Fixed addresses, so the verification link in the QR code can be compared as text.
const EtaEnvironment kTesting = EtaEnvironment::testing(QUrl(QStringLiteral("https://api.example.test/")),
                                                        QUrl(QStringLiteral("https://id.example.test/")));

// Reads the JSON into an input first and then runs the build to its end. A failure in either step
// leaves here as an exception, which the missing-font test relies on.
QByteArray pdfOf(const QString &json, ReceiptPaper paper, AppLanguage language = AppLanguage::en)
{
    return test::runTask(buildReceiptPdf(receiptPdfInput(json, language, kTesting, test::invoiceCodeTables()), paper));
}

// Numbers its lines l1, l2 and so on, so that a test can look for one particular line in the
// extracted text. Each line also carries a tax.
ReceiptDraft withLines(int count)
{
    ReceiptDraft d;
    d.buyer.name = QStringLiteral("Amr");
    for (int i = 1; i <= count; ++i) {
        // The Latin-1 bytes are temporary and live only until the end of this statement, so the
        // pointer is good for this call alone.
        ReceiptLineDraft l = test::receiptLine(QStringLiteral("l%1").arg(i).toLatin1().constData(), "1", "10");
        l.taxes.append(TaxDraft{QStringLiteral("T1"), QStringLiteral("V009"), test::dec("14"), std::nullopt});
        d.lines.append(l);
    }
    return d;
}

// Index 0 is the width and 2 the height, because the "x" between them is a part of its own. A
// missing field or part gives 0, which then fails the comparison.
qreal pageDimension(const PdfFile &pdf, int index)
{
    // "Page size:      227 x 412 pts"
    const QStringList parts = pdf.infoField(QStringLiteral("Page size")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return parts.value(index).toDouble();
}

// A receipt written by hand, for what the engine never writes (amounts with more decimals, odd
// currencies, a missing issue time).
QString handReceipt(const QString &header, const QString &lines, const QString &totals = {})
{
    // The arguments are pasted in as raw JSON: the header without its braces, the lines without
    // their brackets, and the totals with a leading comma, as they follow the payment method
    // directly. Empty arguments give an empty header object and an empty list of lines. One arg()
    // call fills the three places at once, so a percent sign in one argument isn't taken for a
    // placeholder.
    return QStringLiteral(R"({"header":{%1},"documentType":{"receiptType":"S"},
        "seller":{"rin":"100200300","companyTradeName":"Nile Shop","branchCode":"0","deviceSerialNumber":"POS-1"},
        "buyer":{"type":"P"},"itemData":[%2],"totalSales":"1","netAmount":"1","totalAmount":"1.005","paymentMethod":"C"%3})")
        .arg(header, lines, totals);
}

// Holds the zone at Cairo for the length of a test, so printed times don't depend on the machine.
// The font folder is set again before each test because the missing-font test points it elsewhere.
class ReceiptPdfTest : public ::testing::Test
{
protected:
    void SetUp() override { ReceiptPdfFonts::setFolder(shippedFonts()); }
    static QString shippedFonts() { return AppFonts::assetsFolder() + QStringLiteral("/fonts/pdf"); }
    test::ScopedTimeZone cairo{"Africa/Cairo"};
};

TEST_F(ReceiptPdfTest, InformationNamesTheReceiptTheSellerAndTheProgram)
{
    const IssuedReceiptDocument doc = test::issueReceipt(test::saleReceipt());
    for (ReceiptPaper paper : {ReceiptPaper::roll80, ReceiptPaper::a4}) {
        // Both papers are checked, since the information must not depend on the layout: the title
        // is the receipt number and the author the seller's trade name.
        const PdfFile pdf(pdfOf(doc.json, paper));
        EXPECT_EQ(pdf.infoField(QStringLiteral("Title")), QStringLiteral("R1-000001"));
        EXPECT_EQ(pdf.infoField(QStringLiteral("Author")), QStringLiteral("Nile Shop"));
        EXPECT_EQ(pdf.infoField(QStringLiteral("Creator")), QStringLiteral("J8 E-Invoicing"));
    }
}

TEST_F(ReceiptPdfTest, RollIsOnePageThatGrowsWithItsLines)
{
    const PdfFile ten(pdfOf(test::issueReceipt(withLines(10)).json, ReceiptPaper::roll80));
    const PdfFile fifty(pdfOf(test::issueReceipt(withLines(50)).json, ReceiptPaper::roll80));
    for (const PdfFile *pdf : {&ten, &fifty}) {
        EXPECT_EQ(pdf->infoField(QStringLiteral("Pages")), QStringLiteral("1"));
        // 80 mm are 80 / 25.4 * 72 = 226.77 points. The width stays the same however many lines
        // there are; only the height follows the content.
        EXPECT_NEAR(pageDimension(*pdf, 0), 226.77, 0.5);
    }
    // The second receipt has 40 more lines, and each has to add more than 20 points on average, so
    // at least 800 points in total. A page of fixed height would fail here.
    EXPECT_GT(pageDimension(fifty, 2), pageDimension(ten, 2) + 40 * 20);
    // The whole content fits: the last line, the QR caption and the UUID are on the page.
    EXPECT_TRUE(fifty.text().contains(QStringLiteral("Item l50")));
    EXPECT_TRUE(fifty.text().contains(QStringLiteral("Scan to verify this receipt on the ETA portal")));
}

TEST_F(ReceiptPdfTest, A4FlowsOntoPagesWithoutSplittingALine)
{
    const PdfFile pdf(pdfOf(test::issueReceipt(withLines(80)).json, ReceiptPaper::a4));
    // A4 is 595.28 by 841.89 points; the tolerance covers the rounding in the reported size.
    EXPECT_NEAR(pageDimension(pdf, 0), 595, 0.5);
    EXPECT_NEAR(pageDimension(pdf, 2), 842, 0.5);
    const int pages = pdf.infoField(QStringLiteral("Pages")).toInt();
    // With a single page the check for split lines would prove nothing, so the test stops here if
    // 80 lines don't fill more than one.
    ASSERT_GE(pages, 2);
    // Each line's row and its codes under it stand on the same page.
    int found = 0;
    for (int page = 1; page <= pages; ++page) {
        // Extracts one page at a time by giving the same number as first and last page; the final
        // dash sends the text to standard output.
        const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page),
                                                                         QStringLiteral("-l"), QString::number(page),
                                                                         pdf.path(), QStringLiteral("-")});
        for (int i = 1; i <= 80; ++i) {
            // The character after the number keeps "Item l1" from also matching "Item l10". It may
            // be a space or a line end, depending on what follows in the extracted text.
            const bool row = text.contains(QStringLiteral("Item l%1\n").arg(i)) || text.contains(QStringLiteral("Item l%1 ").arg(i));
            const bool codes = text.contains(QStringLiteral("EG-100200300-l%1 ").arg(i)) ||
                               text.contains(QStringLiteral("EG-100200300-l%1\n").arg(i));
            // A line split by a page break would show its row without its codes on one page and
            // the reverse on the next. Pages without the line pass, as both sides are false.
            EXPECT_EQ(row, codes) << "line " << i << " on page " << page;
            found += row ? 1 : 0;
        }
    }
    // The comparison above would also accept a line that appears nowhere, so the rows are counted
    // as well.
    EXPECT_EQ(found, 80);
}

TEST_F(ReceiptPdfTest, EmbedsOnlyTheShippedNotoFonts)
{
    for (AppLanguage language : {AppLanguage::ar, AppLanguage::en}) {
        const PdfFile pdf(pdfOf(test::issueReceipt(test::discountReceipt()).json, ReceiptPaper::a4, language));
        // The first two rows of the font listing are its column titles and a rule, not fonts.
        const QStringList rows = pdf.fonts().split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(rows.isEmpty());
        for (const QString &row : rows) {
            EXPECT_TRUE(row.contains(QStringLiteral("NotoSans"))) << row.toStdString();
            EXPECT_TRUE(row.contains(QStringLiteral(" yes "))) << row.toStdString();
        }
    }
}

// Each case lists the rows that have to follow one another and those that must be missing because
// the receipt has no such amount. A plain sale, for instance, has no net amount row, while a
// discounted one has it between the discounts and VAT.
TEST_F(ReceiptPdfTest, TotalsComeInTheirOrderEachOptionalRowOnlyWithItsAmount)
{
    struct Case
    {
        const char *name;
        ReceiptDraft draft;
        QStringList rows;
        QStringList absent;
    };
    const Case cases[] = {
        {"plain sale", test::saleReceipt(),
         pdfTexts({"Sales total", "VAT", "Total", "EGP", "Payment method", "Cash"}),
         pdfTexts({"Discounts", "Net amount", "Items discount", "Exchange rate"})},
        {"every discount", test::discountReceipt(),
         pdfTexts({"Sales total", "Discounts", "Net amount", "VAT", "Items discount", "round", "Total", "Payment method",
                "Cash with contractor"}),
         pdfTexts({"Exchange rate"})},
        {"dollars", test::foreignReceipt(), pdfTexts({"Sales total", "Total", "USD", "Exchange rate (EGP)", "48.5", "Card"}), pdfTexts({"Discounts"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString json = test::issueReceipt(c.draft).json;
        for (ReceiptPaper paper : {ReceiptPaper::roll80, ReceiptPaper::a4}) {
            const QString text = PdfFile(pdfOf(json, paper)).text(true);
            // Starts at the last "Sales total", so the same words higher up on the page, in the
            // lines or their headings, can't satisfy or break the checks.
            const qsizetype start = text.lastIndexOf(QStringLiteral("Sales total"));
            ASSERT_GE(start, 0) << text.toStdString();
            qsizetype at = start;
            for (const QString &row : c.rows) {
                // Searches from the previous row's position, which is what proves the order. The
                // search heeds case, so "Total" isn't found inside "Sales total".
                const qsizetype next = text.indexOf(row, at);
                EXPECT_GE(next, at) << row.toStdString() << " in\n" << text.mid(start).toStdString();
                // A missing row gives -1; keeping the larger position lets the remaining rows
                // still be checked from the last one found.
                at = std::max(at, next);
            }
            for (const QString &row : c.absent)
                EXPECT_FALSE(text.mid(start).contains(row)) << row.toStdString();
        }
    }
}

// Prices and totals get two decimals with halves rounded up: 0.125 becomes 0.13 and 1.005 becomes
// 1.01, where rounding through a binary double would give 1.00. Quantities keep their decimals
// without padding, so 1.5 stays 1.5 and 1234.125 only gains its comma. A quantity of 0.000001 has
// more decimals than are shown.
TEST_F(ReceiptPdfTest, NumbersAreRoundedAndGroupedWithLatinDigits)
{
    const QString lines = QStringLiteral(
        R"({"description":"q1","itemCode":"C1","unitType":"EA","quantity":"2","unitPrice":"0.125","totalSale":"1","total":"1.005"},
           {"description":"q2","itemCode":"C2","unitType":"EA","quantity":"1.5","unitPrice":"1234.5","totalSale":"1","total":"1"},
           {"description":"q3","itemCode":"C3","unitType":"EA","quantity":"1234.125","unitPrice":"1","totalSale":"1","total":"1"},
           {"description":"q4","itemCode":"C4","unitType":"EA","quantity":"0.000001","unitPrice":"1","totalSale":"1","total":"1"})");
    const QString json = handReceipt(QStringLiteral(R"("receiptNumber":"N-1","uuid":"u","currency":"EGP")"), lines);
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        const QString text = PdfFile(pdfOf(json, ReceiptPaper::a4, language)).text(true);
        for (const char *expected : {"q1", "0.13", "1.01", "1,234.50", "1.5", "1,234.125"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("0.000001")));
        EXPECT_FALSE(text.contains(QStringLiteral("0.125")));
        // These are the Arabic-Indic digits. Numbers must be in Latin digits on the Arabic page
        // too.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[\\x{0660}-\\x{0669}]"))));
    }
}

// The currency code is read without regard to case: "egp" shows as the local sign in Arabic and as
// EGP in English, while "usd" stays a code in both. The rate row appears for a foreign currency
// with a rate, and a rate of 0 counts as none.
TEST_F(ReceiptPdfTest, CurrencyAndExchangeRateRows)
{
    struct Case
    {
        const char *name;
        const char *header;
        AppLanguage language;
        const char16_t *shown;
        bool rateRow;
    };
    const Case cases[] = {
        {"egp in Arabic", R"("currency":"egp")", AppLanguage::ar, u"ج.م", false},
        {"egp in English", R"("currency":"egp")", AppLanguage::en, u"EGP", false},
        {"usd with a rate", R"("currency":"usd","exchangeRate":"48.5")", AppLanguage::ar, u"USD", true},
        {"usd with rate 0", R"("currency":"usd","exchangeRate":"0")", AppLanguage::en, u"USD", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString json = handReceipt(QString::fromLatin1(c.header), {});
        const QString text = PdfFile(pdfOf(json, ReceiptPaper::roll80, c.language)).text();
        QString shown = QString::fromUtf16(c.shown);
        // Text extraction can return the letters of the Arabic sign in reading order or in drawn
        // order, so either is accepted.
        if (c.language == AppLanguage::ar && shown == u"ج.م")
            EXPECT_TRUE(text.contains(shown) || text.contains(QStringLiteral("م.ج"))) << text.toStdString();
        else
            EXPECT_TRUE(text.contains(shown)) << text.toStdString();
        // The label is searched in English only. On the Arabic page the row is recognised by its
        // value, 48.5.
        const bool rate = text.contains(QStringLiteral("Exchange rate")) || text.contains(QStringLiteral("48.5"));
        EXPECT_EQ(rate, c.rateRow);
    }
}

// A code that doesn't parse, such as X9, falls back to the sales title. Returns share one title
// whatever their industry, except the return without a reference, which says so.
TEST_F(ReceiptPdfTest, TitleFollowsTheType)
{
    const AppLocalizations &en = appLocalizations(AppLanguage::en);
    EXPECT_EQ(receiptTitle(en, tryParseReceiptType(u"S")), QStringLiteral("Sales receipt"));
    EXPECT_EQ(receiptTitle(en, tryParseReceiptType(u"X9")), QStringLiteral("Sales receipt"));
    EXPECT_EQ(receiptTitle(en, tryParseReceiptType(u"R")), QStringLiteral("Return receipt"));
    EXPECT_EQ(receiptTitle(en, tryParseReceiptType(u"RR")), QStringLiteral("Return receipt"));
    EXPECT_EQ(receiptTitle(en, tryParseReceiptType(u"RWR")), QStringLiteral("Return receipt (no reference)"));
    const QString text = PdfFile(pdfOf(test::issueReceipt(test::returnReceipt()).json, ReceiptPaper::a4)).text();
    EXPECT_TRUE(text.contains(QStringLiteral("Return receipt")));
    EXPECT_TRUE(text.contains(QStringLiteral("Registration number (RIN)")));
    // Matching the 64 characters as one string also means that the A4 page doesn't break the
    // identifier across lines.
    EXPECT_TRUE(text.contains(QStringLiteral("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789")));
}

TEST_F(ReceiptPdfTest, DateIsTheLocalTimeOfIssue)
{
    // Issued at 09:05 UTC on 31 January 2024: 11:05 in Cairo.
    const QString text = PdfFile(pdfOf(test::issueReceipt(test::saleReceipt()).json, ReceiptPaper::roll80)).text();
    EXPECT_TRUE(text.contains(QStringLiteral("2024-01-31 11:05"))) << text.toStdString();
}

// The link carries the issue time in UTC, 09:05:00Z, although the page prints the local time.
// Without an issue time no link can be made, and the code holds the bare UUID instead.
TEST_F(ReceiptPdfTest, QrCodeCarriesTheVerificationLinkElseTheUuid)
{
    const IssuedReceiptDocument doc = test::issueReceipt(test::saleReceipt());
    const auto link = receiptQrFor(kTesting, ReceiptContent::fromJson(doc.json));
    ASSERT_TRUE(link.has_value());
    EXPECT_TRUE(link->contains(QStringLiteral(".example.test/receipts/search/") + doc.uuid + QStringLiteral("/share/2024-01-31T09:05:00Z#Total:")))
        << link->toStdString();
    for (ReceiptPaper paper : {ReceiptPaper::roll80, ReceiptPaper::a4})
        EXPECT_EQ(PdfFile(pdfOf(doc.json, paper)).qrCodes(), QStringList{*link});

    const QString noTime = handReceipt(QStringLiteral(R"("uuid":"%1")").arg(doc.uuid), {});
    EXPECT_FALSE(receiptQrFor(kTesting, ReceiptContent::fromJson(noTime)).has_value());
    EXPECT_EQ(PdfFile(pdfOf(noTime, ReceiptPaper::roll80)).qrCodes(), QStringList{doc.uuid});

    // Neither time nor UUID: the code of the empty text still stands on both papers.
    const QString bare = handReceipt(QString(), {});
    // An empty payload can't be told from an absent code by its text, so the raw symbol line is
    // compared: the type prefix with nothing after it.
    for (ReceiptPaper paper : {ReceiptPaper::roll80, ReceiptPaper::a4})
        EXPECT_EQ(PdfFile(pdfOf(bare, paper)).qrSymbols(), QStringList{QStringLiteral("QR-Code:")}) << int(paper);
}

TEST_F(ReceiptPdfTest, TextOfTheOtherScriptStandsOnThePagesStartSide)
{
    // A Latin trade name on an Arabic page stands at the right; an Arabic description on an
    // English page at the left of its cell.
    ReceiptDraft draft = test::saleReceipt();
    draft.lines.first().description = QStringLiteral("قهوة تركي");
    const QString json = test::issueReceipt(draft).json;
    // Finds a word in the bounding box output and returns its left and right edges. If the word is
    // missing, both are 0 and the position check fails.
    auto wordBox = [](const QString &bbox, const QString &word) {
        const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>") +
                                    QRegularExpression::escape(word) + QStringLiteral("</word>"));
        const auto m = re.match(bbox);
        return std::pair<qreal, qreal>(m.captured(1).toDouble(), m.captured(2).toDouble());
    };
    const QString arabicPage = PdfFile(pdfOf(json, ReceiptPaper::a4, AppLanguage::ar)).bbox();
    const auto shop = wordBox(arabicPage, QStringLiteral("Shop"));
    // The page is 595.28 points wide with a margin of 45.35 (16 mm), so the right edge of the
    // content is at 549.93. "Shop" is measured because the name itself still runs left to right,
    // which makes its last word the rightmost.
    EXPECT_NEAR(shop.second, 595.28 - 45.35, 3.0) << arabicPage.left(3000).toStdString();
    const QString englishPage = PdfFile(pdfOf(json, ReceiptPaper::a4, AppLanguage::en)).bbox();
    // Takes the left edge of the first line whose first word has an Arabic letter. The second
    // range covers the shaped letter forms that extraction can return in place of the plain ones,
    // so the word itself isn't searched for.
    const QRegularExpression firstWordOfLine(QStringLiteral("<line xMin=\"([0-9.]+)\"[^>]*>\\s*<word[^>]*>[^<]*[\\x{0600}-\\x{06FF}\\x{FE70}-\\x{FEFF}]"));
    const auto line = firstWordOfLine.match(englishPage);
    ASSERT_TRUE(line.hasMatch()) << englishPage.toStdString();
    EXPECT_NEAR(line.captured(1).toDouble(), 45.35, 2.0);
}

// Copies the shipped fonts to a folder of its own and takes one away, so the real folder is never
// touched.
TEST_F(ReceiptPdfTest, MissingFontFailsAndTheNextBuildReadsThemAgain)
{
    QTemporaryDir folder;
    const QString shipped = test::sourcePath(QStringLiteral("assets/fonts/pdf"));
    for (const QString &name : QDir(shipped).entryList({QStringLiteral("*.ttf")}))
        ASSERT_TRUE(QFile::copy(QDir(shipped).filePath(name), folder.filePath(name)));
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("NotoSansArabic-Bold.ttf"))));
    // Fonts loaded by an earlier test would hide the missing file, so they are dropped before the
    // folder changes.
    ReceiptPdfFonts::forgetLoaded();
    ReceiptPdfFonts::setFolder(folder.path());
    const QString json = test::issueReceipt(test::saleReceipt()).json;
    // The page is English and the missing face is Arabic, yet the build still fails: the fonts are
    // needed as a set.
    EXPECT_THROW(pdfOf(json, ReceiptPaper::roll80), StorageFailure);
    ASSERT_TRUE(QFile::copy(QDir(shipped).filePath(QStringLiteral("NotoSansArabic-Bold.ttf")),
                            folder.filePath(QStringLiteral("NotoSansArabic-Bold.ttf"))));
    // forgetLoaded() isn't called again before this build, which shows that a failed load isn't
    // remembered.
    EXPECT_TRUE(pdfOf(json, ReceiptPaper::roll80).startsWith("%PDF"));
    // The temporary folder is deleted when the test ends, so the setting must not go on pointing
    // to it.
    ReceiptPdfFonts::setFolder(shippedFonts());
}

TEST_F(ReceiptPdfTest, TextThatIsNoObjectFailsToRead)
{
    // An empty array is valid JSON but no receipt object. The error already comes from reading the
    // input, before any build starts.
    EXPECT_ANY_THROW(receiptPdfInput(QStringLiteral("[]"), AppLanguage::en, kTesting, test::invoiceCodeTables()));
}

} // namespace
} // namespace ravlo

namespace ravlo {
namespace {

// The first page of each PDF as a PNG in RAVLO_SCREENSHOTS, to be looked at.
TEST_F(ReceiptPdfTest, PagesAsPictures)
{
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS is not set";
    // An Arabic buyer and item beside the Latin trade name put both scripts on every picture.
    ReceiptDraft draft = test::discountReceipt();
    draft.buyer.name = QStringLiteral("عمرو");
    draft.lines.first().description = QStringLiteral("قهوة تركي");
    const QString json = test::issueReceipt(draft).json;
    for (ReceiptPaper paper : {ReceiptPaper::roll80, ReceiptPaper::a4}) {
        for (AppLanguage language : {AppLanguage::ar, AppLanguage::en}) {
            const PdfFile pdf(pdfOf(json, paper, language));
            // Gives four names, from receipt-pdf-roll-ar to receipt-pdf-a4-en, so no picture
            // overwrites another.
            const QString name = QStringLiteral("receipt-pdf-%1-%2")
                                     .arg(paper == ReceiptPaper::a4 ? QStringLiteral("a4") : QStringLiteral("roll"),
                                          language == AppLanguage::ar ? QStringLiteral("ar") : QStringLiteral("en"));
            // At 100 dots per inch an A4 page becomes about 827 by 1169 pixels. The single-file
            // option keeps a page number out of the name; without it the check below would look
            // for the wrong file.
            test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"),
                                                       QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                                       QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf.path(),
                                                       QDir(folder).filePath(name)});
            EXPECT_TRUE(QFile::exists(QDir(folder).filePath(name + QStringLiteral(".png"))));
        }
    }
}

} // namespace
} // namespace ravlo
