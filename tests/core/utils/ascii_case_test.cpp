#include "core/utils/ascii_case.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// The fast casing must give exactly what Qt's own casing gives, ASCII or not.
TEST(AsciiCase, GivesWhatQtsCasingGives)
{
    const QString cases[] = {
        QString(),
        u""_s,
        u"EG-123456789-ABC"_s,
        u"eg-123456789-abc"_s,
        u"Mixed Case 12 @[`{"_s, // the neighbours of the letter ranges stay
        u"tax1_TYPE"_s,
        u"Stra\u00DFe"_s,          // sharp s grows under upper-casing
        u"\u0130stanbul"_s,        // dotted capital I grows under lower-casing
        u"\u03A3\u039F\u03A6\u0399\u0391 \u03C3\u03BF\u03C6\u03B9\u03B1"_s,
        u"\u0645\u0646\u062A\u062C a"_s,
        u"\U00010400 \U00010428"_s, // a letter outside the basic plane, both cases
        u"\u00E9t\u00C9"_s,
    };
    for (const QString &text : cases) {
        EXPECT_EQ(ravlo::upperCased(text), text.toUpper()) << text.toStdString();
        EXPECT_EQ(ravlo::lowerCased(text), text.toLower()) << text.toStdString();
        EXPECT_EQ(ravlo::upperCased(text).isNull(), text.isNull());
    }
    // The argument is never changed, even where the answer shares its text.
    const QString code = u"ab"_s;
    const QString copy = code;
    EXPECT_EQ(ravlo::upperCased(copy), u"AB"_s);
    EXPECT_EQ(code, u"ab"_s);
    EXPECT_EQ(copy, u"ab"_s);
}
