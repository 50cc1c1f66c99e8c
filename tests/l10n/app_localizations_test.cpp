/*
 * Pins down the message catalogue: which plural form a count picks in Arabic and English, how
 * values go into the texts, and how a locale name leads to its texts. The plural rules are tested
 * alone first, then through finished sentences. One sweep then reads the raw forms by message,
 * language and category, to catch a missing text or misspelt hole that no sentence test touches.
 * The last tests cover the lookup and the error it throws for an unsupported language.
 */
#include "l10n/app_localizations.h"

#include "core/errors/argument_error.h"
#include "l10n/message_forms.h"

#include <QLocale>

#include "languages.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

TEST(PluralRules, ArabicAndEnglishCategoriesFollowCldr)
{
    using enum PluralCategory;
    // Past 2, Arabic goes by the last two digits: 3 to 10 are few, 11 to 99 many. So 103 is few
    // like 3 and 111 many like 11, while 100, 101 and 102 are other, not zero, one and two.
    const std::pair<std::int64_t, PluralCategory> arabic[] = {
        {0, zero}, {1, one},    {2, two},    {3, few},    {10, few},  {11, many},
        {99, many}, {100, other}, {101, other}, {102, other}, {103, few}, {111, many},
    };
    for (const auto &[n, category] : arabic)
        EXPECT_EQ(pluralCategory(AppLanguage::ar, n), category) << n;
    EXPECT_EQ(pluralCategory(AppLanguage::en, 0), other);
    EXPECT_EQ(pluralCategory(AppLanguage::en, 1), one);
    EXPECT_EQ(pluralCategory(AppLanguage::en, 2), other);
}

TEST(MessageCatalogue, GivenZeroFormIsUsedForZeroInEnglishToo)
{
    EXPECT_EQ(en.productsAdded(0), u"No products to add");
    EXPECT_EQ(ar.productsAdded(0), u"لا توجد منتجات لإضافتها");
    // Without a zero form English falls back to other, with the digit.
    EXPECT_EQ(en.problemsShort(0), u"0 problems");
    EXPECT_EQ(ar.problemsShort(0), u"لا مشكلات");
    EXPECT_EQ(en.problemsShort(1), u"1 problem");
}

TEST(MessageCatalogue, ArabicCountsPickFewManyAndOther)
{
    EXPECT_EQ(ar.itemsCount(3), u"3 أصناف");
    EXPECT_EQ(ar.itemsCount(11), u"11 صنفًا");
    EXPECT_EQ(ar.itemsCount(100), u"100 صنف");
    EXPECT_EQ(ar.itemsCount(103), u"103 أصناف");
    EXPECT_EQ(ar.itemsCount(2), u"صنفان");
    // No many form: 15 falls back to other.
    EXPECT_EQ(ar.selectionPhoneSummary(15, 40), u"15 فاتورة · 40");
    EXPECT_EQ(en.selectionPhoneSummary(1, 40), u"1 invoice · 40");
}

TEST(MessageCatalogue, InsertsValuesAndUngroupedLatinDigits)
{
    EXPECT_EQ(en.bulkMovedTo(1234, QStringLiteral("Drinks")), u"1234 products moved to Drinks");
    EXPECT_EQ(ar.bulkCodeDone(2, QStringLiteral("EG-1-2")), u"منتجان يستخدمان الآن EG-1-2");
    EXPECT_EQ(en.cancellingDocuments(3, 10), u"Requesting cancellations: 3 of 10");
    EXPECT_EQ(ar.rejectingDocuments(3, 10), u"جارٍ إرسال الرفض: 3 من 10");
    EXPECT_EQ(ar.deleteCategoryWithSubsBody(5), u"تُحذف فئاتها الفرعية الـ5 معها، وتبقى المنتجات تحت «بدون فئة».");
    // An inserted text that looks like a hole stays as it is.
    EXPECT_EQ(en.bulkMovedTo(2, QStringLiteral("{count}")), u"2 products moved to {count}");
}

TEST(MessageCatalogue, EveryMessageHasTextsInBothLanguagesWithKnownHoles)
{
    // Fails when a message is added or removed, so this number must change along with the
    // catalogue.
    ASSERT_EQ(messageCount(), 63);
    const QStringList known = {QStringLiteral("count"), QStringLiteral("code"), QStringLiteral("category"),
                               QStringLiteral("done"), QStringLiteral("total")};
    for (int m = 0; m < messageCount(); ++m) {
        for (AppLanguage language : {AppLanguage::ar, AppLanguage::en}) {
            // The fallback form may not be empty. The remaining forms may be, and an empty one
            // passes the checks below.
            EXPECT_FALSE(messageForm(m, language, PluralCategory::other).empty()) << m;
            for (int c = 0; c <= static_cast<int>(PluralCategory::other); ++c) {
                const QString form = QStringView(messageForm(m, language, static_cast<PluralCategory>(c))).toString();
                EXPECT_EQ(form, form.trimmed()) << m;
                for (qsizetype at = form.indexOf(u'{'); at >= 0; at = form.indexOf(u'{', at + 1)) {
                    // An unclosed brace gives -1 here, and the ASSERT stops before mid() gets a
                    // bad length. For {count} at 0, close is 6 and mid(1, 5) is count.
                    const qsizetype close = form.indexOf(u'}', at);
                    ASSERT_GT(close, at) << m;
                    EXPECT_TRUE(known.contains(form.mid(at + 1, close - at - 1))) << m << " " << form.toStdString();
                }
            }
        }
    }
}

TEST(MessageCatalogue, LookupUsesOnlyTheLanguageCode)
{
    // Addresses are compared: the lookup must return the shared object, not an equal copy.
    EXPECT_EQ(&lookupAppLocalizations(u"ar_EG"), &ar);
    EXPECT_EQ(&lookupAppLocalizations(u"en-US"), &en);
    EXPECT_EQ(&lookupAppLocalizations(QLocale(QLocale::Arabic, QLocale::SaudiArabia)), &ar);
    EXPECT_EQ(ar.localeName(), u"ar");
    EXPECT_EQ(en.localeName(), u"en");
    EXPECT_TRUE(en.isEnglish());
    EXPECT_FALSE(ar.isEnglish());
}

TEST(MessageCatalogue, UnsupportedLanguageFailsNamingTheLocale)
{
    // iw is refused even though languageCodeOf turns iw_IL into he, and the error carries the name
    // as passed, iw and not he.
    for (const char16_t *name : {u"fr_FR", u"iw", u""}) {
        try {
            lookupAppLocalizations(QStringView(name));
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.value(), QStringView(name));
            EXPECT_TRUE(e.message().contains(u'"' + QStringView(name).toString() + u'"'));
        }
    }
    EXPECT_EQ(languageCodeOf(u"iw_IL"), u"he");
}

} // namespace
} // namespace ravlo
