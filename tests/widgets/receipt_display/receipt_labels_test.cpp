/*
 * Checks the words, tones and layout with which receipts appear in lists, in English and Arabic.
 * The label tests run tables of codes and statuses through the label functions, which take the
 * language as an argument. The tile tests build a receipt with storedReceipt(), turn it into a
 * ReceiptTileLook at a fixed time and, for the layout, pass that look on to receiptTileBoxes().
 * The tile look is given no language, so those tests depend on the look applied to the application
 * beforehand.
 */
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/features/receipts/view/receipt_badges.h"
#include "presentation/features/receipts/view/receipt_tile.h"

#include "widgets/screenshots.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

const AppLocalizations &en()
{
    return appLocalizations(AppLanguage::en);
}
const AppLocalizations &ar()
{
    return appLocalizations(AppLanguage::ar);
}

// One code with its expected label in both languages. The labels are UTF-16 because the Arabic
// ones can't be held in Latin-1, which is enough for the codes.
struct CodeCase
{
    const char *code;
    const char16_t *english;
    const char16_t *arabic;
};

// A return code with an industry gets both parts, so "RR" reads as return and retail. "X9" is no
// known type and comes back unchanged in both languages, so the user still sees what was stored.
TEST(ReceiptLabelsTest, TypeCodesReadWithTheirIndustryAndUnknownCodesStayAsWritten)
{
    const CodeCase cases[] = {
        {"S", u"Sale", u"بيع"},
        {"RR", u"Return · Retail", u"مرتجع · التجزئة"},
        {"RB", u"Return · Banking", u"مرتجع · البنوك"},
        {"RWR", u"Return without reference", u"مرتجع بدون مرجع"},
        {"X9", u"X9", u"X9"},
    };
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(receiptTypeLabel(en(), QString::fromLatin1(c.code)), QString::fromUtf16(c.english));
        EXPECT_EQ(receiptTypeLabel(ar(), QString::fromLatin1(c.code)), QString::fromUtf16(c.arabic));
    }
}

// " vc " finds its label only if the spaces are dropped and the case is ignored. An unknown code
// is shown as it is, and an empty one gives an empty label rather than a placeholder.
TEST(ReceiptLabelsTest, PaymentCodesAreTrimmedAndCaseBlind)
{
    const CodeCase cases[] = {
        {" vc ", u"Card with contractor", u"بطاقة مع متعاقد"},
        {"X9", u"X9", u"X9"},
        {"", u"", u""},
    };
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(paymentMethodLabel(en(), QString::fromLatin1(c.code)), QString::fromUtf16(c.english));
        EXPECT_EQ(paymentMethodLabel(ar(), QString::fromLatin1(c.code)), QString::fromUtf16(c.arabic));
    }
}

TEST(ReceiptLabelsTest, StatusesHaveTheirWordsAndTones)
{
    struct Case
    {
        LocalReceiptStatus status;
        const char16_t *english;
        const char16_t *arabic;
        BadgeTone tone;
    };
    // Some statuses share a tone: submitting and submitted are both pending, while pending and
    // unknown are both warnings. Only the words tell them apart, so each row checks the word and
    // the tone together.
    const Case local[] = {
        {LocalReceiptStatus::pending, u"Not sent yet", u"لم يُرسل بعد", BadgeTone::warning},
        {LocalReceiptStatus::submitting, u"Sending…", u"جارٍ الإرسال…", BadgeTone::pending},
        {LocalReceiptStatus::submitted, u"Awaiting validation", u"بانتظار التحقق", BadgeTone::pending},
        {LocalReceiptStatus::valid, u"Valid", u"صالح", BadgeTone::success},
        {LocalReceiptStatus::invalid, u"Invalid", u"غير صالح", BadgeTone::error},
        {LocalReceiptStatus::cancelled, u"Cancelled", u"ملغي", BadgeTone::neutral},
        {LocalReceiptStatus::unknown, u"Outcome unknown", u"النتيجة غير معروفة", BadgeTone::warning},
    };
    for (const Case &c : local) {
        EXPECT_EQ(label(c.status, en()), QString::fromUtf16(c.english));
        EXPECT_EQ(label(c.status, ar()), QString::fromUtf16(c.arabic));
        EXPECT_EQ(localReceiptTone(c.status), c.tone) << label(c.status, en()).toStdString();
    }
    // The authority's unknown and a package's are neutral, not a warning.
    EXPECT_EQ(label(EtaReceiptStatus::unknown, en()), QStringLiteral("Unknown"));
    // The same word can carry a different tone by enum: a local unknown outcome is a warning,
    // while the authority's is neutral. The overloads of label() are picked by the enum type.
    EXPECT_EQ(etaReceiptTone(EtaReceiptStatus::unknown), BadgeTone::neutral);
    EXPECT_EQ(etaReceiptTone(EtaReceiptStatus::submitted), BadgeTone::pending);
    EXPECT_EQ(etaReceiptTone(EtaReceiptStatus::cancelled), BadgeTone::neutral);
    EXPECT_EQ(label(PackageStatus::inProgress, en()), QStringLiteral("Preparing"));
    EXPECT_EQ(packageTone(PackageStatus::inProgress), BadgeTone::pending);
    EXPECT_EQ(label(PackageStatus::deleted, ar()), QStringLiteral("محذوف"));
    EXPECT_EQ(packageTone(PackageStatus::deleted), BadgeTone::neutral);
    EXPECT_EQ(packageTone(PackageStatus::complete), BadgeTone::success);
    EXPECT_EQ(label(PackageParty::receiver, en()), QStringLiteral("Received"));
    EXPECT_EQ(label(PackageType::full, ar()), QStringLiteral("إيصالات كاملة"));
}

// The age counts back from noon UTC on 2 March 2024, the same instant as "now" in ReceiptTileTest;
// the two have to change together. With 25 hours the receipt is issued at 11:00 on 1 March.
LocalReceipt storedReceipt(LocalReceiptStatus status, const char *type, const char *total, int hoursAgo,
                           bool correction = false)
{
    LocalReceipt r;
    r.uuid = QString(64, QLatin1Char('a'));
    r.receiptNumber = QStringLiteral("R1-000042");
    r.typeCode = QString::fromLatin1(type);
    r.status = status;
    r.totalText = QString::fromLatin1(total);
    r.currency = QStringLiteral("EGP");
    r.paymentMethod = QStringLiteral("C");
    r.dateTimeIssued = DateTime::utc(2024, 3, 2, 12, 0, 0).addSecs(-3600LL * hoursAgo);
    // A reference to an older receipt is what makes this one a correction; nothing else about it
    // differs.
    if (correction)
        r.referenceOldUuid = QString(64, QLatin1Char('b'));
    return r;
}

// Gives each test the English look and puts the default back afterwards, so that a test that
// switches to Arabic doesn't affect the next one.
class ReceiptTileTest : public ::testing::Test
{
protected:
    void SetUp() override { test::applyLook(test::Look{false, false}, nullptr); }
    void TearDown() override { test::applyLook(test::Look{}, nullptr); }
    const DateTime now = DateTime::utc(2024, 3, 2, 12, 0, 0);
};

// Lateness needs more than age. Of two pending receipts 25 hours old, the plain sale is overdue
// and the correction is not, and a valid receipt isn't overdue even after 200 hours. The amount
// always gets two decimals and a minus for a return: "7" becomes "EGP 7.00" and a return of
// "12.50" becomes "EGP -12.50". A total that can't be read as a number shows as zero instead of
// failing.
TEST_F(ReceiptTileTest, RowsShowLatenessSignAndStatus)
{
    struct Case
    {
        const char *name;
        LocalReceipt receipt;
        bool overdue;
        bool isReturn;
        const char *amount;
        const char *badge;
        BadgeTone tone;
    };
    const Case cases[] = {
        {"pending sale 25 h old", storedReceipt(LocalReceiptStatus::pending, "S", "100.00", 25), true, false,
         "EGP 100.00", "Not sent yet", BadgeTone::warning},
        {"pending correction 25 h old", storedReceipt(LocalReceiptStatus::pending, "S", "100.00", 25, true), false, false,
         "EGP 100.00", "Not sent yet", BadgeTone::warning},
        {"valid, old", storedReceipt(LocalReceiptStatus::valid, "S", "7", 200), false, false, "EGP 7.00", "Valid",
         BadgeTone::success},
        {"return", storedReceipt(LocalReceiptStatus::valid, "R", "12.50", 1), false, true, "EGP -12.50", "Valid",
         BadgeTone::success},
        {"total that is no decimal", storedReceipt(LocalReceiptStatus::valid, "S", "twelve", 1), false, false, "EGP 0.00",
         "Valid", BadgeTone::success},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReceiptTileLook look = ReceiptTileLook::of(c.receipt, now);
        EXPECT_EQ(look.overdue, c.overdue);
        EXPECT_EQ(look.isReturn, c.isReturn);
        EXPECT_EQ(look.amount, QString::fromLatin1(c.amount));
        EXPECT_EQ(look.badge, QString::fromLatin1(c.badge));
        EXPECT_EQ(look.tone, c.tone);
        EXPECT_EQ(look.title, QStringLiteral("R1-000042"));
    }
}

// Counts separators to count parts: one dot means two parts, and a buyer's name adds a third part
// with its own dot. An empty name must not leave a dangling dot. Markup in a name has to stay in
// the subtitle as plain characters.
TEST_F(ReceiptTileTest, SubtitleLeavesOutAnEmptyBuyer)
{
    LocalReceipt r = storedReceipt(LocalReceiptStatus::valid, "S", "1", 1);
    const QString without = ReceiptTileLook::of(r, now).subtitle;
    EXPECT_EQ(without.count(QStringLiteral(" \u00B7 ")), 1) << without.toStdString();
    EXPECT_TRUE(without.contains(QStringLiteral("Cash")));
    r.buyerName = QStringLiteral("<b>Amr</b>");
    const QString with = ReceiptTileLook::of(r, now).subtitle;
    EXPECT_EQ(with.count(QStringLiteral(" \u00B7 ")), 2);
    EXPECT_TRUE(with.contains(QStringLiteral("<b>Amr</b>")));
}

TEST_F(ReceiptTileTest, ArabicRowsNegateReturnsWithTheLocalCurrency)
{
    // The look has to be switched before the tile is built, since the language is taken at that
    // moment. The amount is checked piece by piece, which leaves the order of number and currency
    // open.
    test::applyLook(test::Look{true, false}, nullptr);
    const ReceiptTileLook look = ReceiptTileLook::of(storedReceipt(LocalReceiptStatus::pending, "R", "12.50", 25), now);
    EXPECT_TRUE(look.amount.contains(QStringLiteral("-12.50")));
    EXPECT_TRUE(look.amount.contains(QStringLiteral("ج.م")));
    EXPECT_EQ(look.badge, QStringLiteral("لم يُرسل بعد"));
}

TEST_F(ReceiptTileTest, AmountsOfMillionsAreNeverCutAndNothingOverlapsThem)
{
    // The narrowest list pane (280 px) up to a wide one, both languages, a long Arabic buyer and
    // the longest status word.
    LocalReceipt r = storedReceipt(LocalReceiptStatus::unknown, "R", "103456789.12", 1);
    r.buyerName = QStringLiteral("شركة النيل للتجارة والتوريدات العامة والمقاولات");
    // The side insets narrow the usable row: at 280 px, 248 px remain for the avatar, the title
    // and the end column.
    const QMargins insets(16, 0, 16, 0);
    for (const test::Look &look : {test::Look{false, false}, test::Look{true, false}}) {
        test::applyLook(look, nullptr);
        const ReceiptTileLook tile = ReceiptTileLook::of(r, now);
        for (int width : {280, 320, 380, 400, 500, 900}) {
            SCOPED_TRACE(look.suffix().toStdString() + " " + std::to_string(width));
            const QRect row(0, 0, width, receiptTileHeight());
            const ReceiptTileBoxes b = receiptTileBoxes(row, tile, themeFor(nullptr), look.arabic ? Qt::RightToLeft : Qt::LeftToRight,
                                                        insets);
            // Equality with the full amount rules out a shortened text. The remaining checks make
            // the other parts give way: the end column stays inside the insets, and title, avatar
            // and end column don't touch.
            EXPECT_EQ(b.amountText, tile.amount);
            EXPECT_TRUE(row.marginsRemoved(insets).contains(b.endColumn));
            EXPECT_FALSE(b.title.intersects(b.endColumn));
            EXPECT_FALSE(b.avatar.intersects(b.endColumn));
            EXPECT_FALSE(b.title.intersects(b.avatar));
        }
    }
}

} // namespace
} // namespace ravlo
