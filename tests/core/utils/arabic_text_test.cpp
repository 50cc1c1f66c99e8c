#include "core/utils/arabic_text.h"

#include <QLocale>

#include <iterator>

#include "support/printers.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(ArabicText, NormalisesLettersAndMarksForSearch)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {u"\u0623\u062D\u0645\u062F"_s, u"\u0627\u062D\u0645\u062F"_s},                 // alef with hamza above
        {u"\u0625\u0633\u0645\u0627\u0639\u064A\u0644"_s, u"\u0627\u0633\u0645\u0627\u0639\u064A\u0644"_s}, // hamza below
        {u"\u0622\u0645\u0646\u0629"_s, u"\u0627\u0645\u0646\u0647"_s},                 // madda, ta marbuta
        {u"\u0671\u0644\u0644\u0647"_s, u"\u0627\u0644\u0644\u0647"_s},                 // alef wasla
        {u"\u0645\u0635\u0637\u0641\u0649"_s, u"\u0645\u0635\u0637\u0641\u064A"_s},     // alef maqsura
        {u"\u0645\u0640\u0640\u062D\u0645\u062F"_s, u"\u0645\u062D\u0645\u062F"_s},     // tatweel
        {u"\u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F\u064C"_s, u"\u0645\u062D\u0645\u062F"_s}, // harakat, shadda, tanween
        {u"\u0647\u0670\u0630\u0627"_s, u"\u0647\u0630\u0627"_s},                       // superscript alef
        {u"\u0628\u0655\u0656\u065F"_s, u"\u0628"_s},                                   // the further marks of the range
        {u"ACME \u0634\u0631\u0643\u0629 Ltd"_s, u"acme \u0634\u0631\u0643\u0647 ltd"_s},
        {u"INVOICE"_s, u"invoice"_s},
        {u"\u0660\u0661 12"_s, u"\u0660\u0661 12"_s}, // digits untouched
        {u""_s, u""_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ravlo::normalizeArabic(c.text), c.expected) << c.text.toStdString();
}

TEST(ArabicText, TypedWithOrWithoutDiacriticsTheNamesMatch)
{
    const QString stored = ravlo::normalizeArabic(u"\u0634\u064E\u0631\u0650\u0643\u064E\u0629 \u0627\u0644\u0623\u064E\u0645\u0644"_s);
    const QString query = ravlo::normalizeArabic(u"\u0634\u0631\u0643\u0647 \u0627\u0644\u0627\u0645\u0644"_s);
    EXPECT_TRUE(stored.contains(query));
}

TEST(ArabicText, LowerCasingDoesNotFollowTheProcessLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString normalised = ravlo::normalizeArabic(u"ITEM"_s);
    QLocale::setDefault(previous);
    EXPECT_EQ(normalised, u"item"_s);
}

namespace {

// The form as it was first written (a character appended at a time, then lower-cased), kept to
// check the one-pass form against.
QString referenceNormalizeArabic(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640)
            continue;
        switch (u) {
        case 0x0622:
        case 0x0623:
        case 0x0625:
        case 0x0671: out.append(QChar(0x0627)); break;
        case 0x0629: out.append(QChar(0x0647)); break;
        case 0x0649: out.append(QChar(0x064A)); break;
        default: out.append(c);
        }
    }
    return out.toLower();
}

} // namespace

TEST(ArabicText, OnePassNormalisingMatchesTheReference)
{
    // Every character the form treats specially, its neighbours, and letters that change length
    // or case; texts are drawn from them with a fixed seed.
    const char16_t alphabet[] = {u'A', u'z', u' ', u'\t', 0x00A0, 0x00DF, 0x0130, 0x03A3, 0x0621, 0x0622, 0x0623,
                                 0x0625, 0x0627, 0x0629, 0x0640, 0x064A, 0x064B, 0x065F, 0x0660, 0x0649, 0x0670,
                                 0x0671, 0x0672, 0x064A, 0x0628, 0xD801, 0xDC00};
    quint32 seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        QString text;
        seed = seed * 1664525u + 1013904223u;
        const int length = int(seed >> 28);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            text.append(QChar(alphabet[(seed >> 16) % std::size(alphabet)]));
        }
        ASSERT_EQ(ravlo::normalizeArabic(text), referenceNormalizeArabic(text)) << text.toStdString();
    }
}
