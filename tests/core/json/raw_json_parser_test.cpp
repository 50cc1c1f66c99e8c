/*
 * Pins down what the parser accepts, what it returns and how it reports errors. Numbers must come
 * back as the text that was written, strings decoded, and object members in order. A failure
 * throws RawJsonFormatError with a message, a position and the source text, and the tests check
 * these exactly, so changing a message or the place where an error is raised breaks them.
 * Positions are zero-based indexes into the text without a leading byte order mark.
 */
#include "core/json/raw_json_parser.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// Wraps the text unchecked, as an expected value that has not gone through the parser.
RawJsonNumber num(const char16_t *text)
{
    return RawJsonNumber{QString::fromUtf16(text)};
}

} // namespace

TEST(RawJsonParser, ReportsEachErrorWithItsMessageAndPosition)
{
    struct Case
    {
        QString text;
        QString message;
        qsizetype position;
    };
    // A position marks where the faulty part starts or, if the text ends too soon, its length. A
    // misspelt literal is reported at its first letter, a bad escape at the character after the
    // backslash. In "[1 2]" the 2 at index 3 stands where a comma or bracket is due. A number ends
    // at the last character that fits, so "01" is 0 followed by trailing data at 1, and "1." is 1
    // followed by a stray dot.
    const Case cases[] = {
        {u""_s, u"Unexpected end of input"_s, 0},
        {u"   "_s, u"Unexpected end of input"_s, 3},
        {u"[1, "_s, u"Unexpected end of input"_s, 4},
        {u"{\"a\":"_s, u"Unexpected end of input"_s, 5},
        {u"[tru]"_s, u"Expected true"_s, 1},
        {u"fals"_s, u"Expected false"_s, 0},
        {u" {\"a\": nul}"_s, u"Expected null"_s, 7},
        {u"+1"_s, u"Invalid value"_s, 0},
        {u".5"_s, u"Invalid value"_s, 0},
        {u"-"_s, u"Invalid value"_s, 0},
        {u"[1,]"_s, u"Invalid value"_s, 3},
        {u"[1, -x]"_s, u"Invalid value"_s, 4},
        {u"\"abc"_s, u"Unterminated string"_s, 4},
        {u"\"ab\\\"c"_s, u"Unterminated string"_s, 6},
        {u"\"a\\x\""_s, u"Bad escape"_s, 3},
        {u"\"a\\"_s, u"Bad escape"_s, 3},
        {u"\"\\u12\""_s, u"Bad unicode escape"_s, 2},
        {u"\"\\u12g4\""_s, u"Bad unicode escape"_s, 2},
        {u"\"\\u123"_s, u"Bad unicode escape"_s, 2},
        {u"[1"_s, u"Unterminated array"_s, 2},
        {u"[1 2]"_s, u"Expected \",\" or \"]\""_s, 3},
        {u"[1}"_s, u"Expected \",\" or \"]\""_s, 2},
        {u"{1:2}"_s, u"Expected property name"_s, 1},
        {u"{\"a\":1,}"_s, u"Expected property name"_s, 7},
        {u"{\"a\":1, "_s, u"Expected property name"_s, 8},
        {u"{"_s, u"Expected property name"_s, 1},
        {u"{\"a\" 1}"_s, u"Expected \":\""_s, 5},
        {u"{\"a\""_s, u"Expected \":\""_s, 4},
        {u"{\"a\":1"_s, u"Unterminated object"_s, 6},
        {u"{\"a\":1 ]"_s, u"Expected \",\" or \"}\""_s, 7},
        {u"{} {}"_s, u"Unexpected trailing data"_s, 3},
        {u"01"_s, u"Unexpected trailing data"_s, 1},
        {u"1."_s, u"Unexpected trailing data"_s, 1},
        {u"1e"_s, u"Unexpected trailing data"_s, 1},
        {u"truex"_s, u"Unexpected trailing data"_s, 4},
        {u"1\u00a0"_s, u"Unexpected trailing data"_s, 1}, // no-break space is not white space
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        try {
            // Reaching the next line means that the text was accepted, which is a failure for
            // these cases.
            RawJsonParser::parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const RawJsonFormatError &e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.position(), c.position);
            EXPECT_EQ(e.source(), c.text);
        }
    }
}

TEST(RawJsonParser, KeepsNumbersAsWritten)
{
    // Sign of zero, trailing zeros, the case of the exponent letter and long digit strings would
    // be lost if a number went through a double.
    const QString texts[] = {u"0"_s, u"-0"_s, u"1.50"_s, u"1E2"_s, u"1.0e+3"_s, u"-12.000e-07"_s,
                             u"123456789012345678901234567890.000000000000000000001"_s};
    for (const QString &text : texts)
        EXPECT_EQ(RawJsonParser::parse(text), JsonValue(RawJsonNumber{text})) << text.toStdString();
}

TEST(RawJsonParser, KeepsKeyOrderAndReplacesARepeatedKeyInPlace)
{
    // The second "z" takes over the place of the first with its own value, so "z" stays in front
    // of "a".
    const JsonValue parsed = RawJsonParser::parse(u"{\"z\": 1, \"a\": [true, false, null], \"z\": \"late\", \"m\": {}}"_s);
    const JsonObject expected{{u"z"_s, u"late"_s}, {u"a"_s, JsonArray{true, false, nullptr}}, {u"m"_s, JsonObject{}}};
    ASSERT_EQ(parsed, JsonValue(expected));
    const auto &object = std::get<JsonObject>(parsed.storage());
    // The keys are collected in iteration order, so the check of the order does not rest on how
    // JsonObject compares.
    QStringList keys;
    for (const auto &member : object)
        keys << member.first;
    EXPECT_EQ(keys, (QStringList{u"z"_s, u"a"_s, u"m"_s}));
}

TEST(RawJsonParser, IgnoresOneLeadingByteOrderMarkAndCountsPositionsWithoutIt)
{
    const QString text = u"{\"a\": [1, 2.50]}"_s;
    EXPECT_EQ(RawJsonParser::parse(QChar(0xfeff) + text), RawJsonParser::parse(text));
    try {
        // The 2 has index 4 with the mark and index 3 without it. The source in the exception
        // lacks the mark too, so position and source fit together.
        RawJsonParser::parse(u"\ufeff[1 2]"_s);
        ADD_FAILURE() << "parsed";
    } catch (const RawJsonFormatError &e) {
        EXPECT_EQ(e.position(), 3);
        EXPECT_EQ(e.source(), u"[1 2]"_s);
    }
    // A second mark is not white space.
    EXPECT_THROW(RawJsonParser::parse(u"\ufeff\ufeff{}"_s), RawJsonFormatError);
}

TEST(RawJsonParser, DecodesEscapesAndTakesOtherCharactersUnchanged)
{
    // Covers the short escapes, hex digits in both cases, a surrogate pair that joins to U+1F600,
    // and a lone surrogate that is kept as it is. A tab and U+0001 written raw inside a string are
    // accepted too.
    const JsonValue parsed = RawJsonParser::parse(
        u"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\", \"\\u0041\\u00e9\\uD83D\\ude00\\ud800x\", \"tab\there\u0001\", \"عربي\"]"_s);
    QString loneSurrogate = u"A\u00e9\U0001F600"_s;
    loneSurrogate.append(QChar(0xd800));
    loneSurrogate.append(u'x');
    const JsonArray expected{u"\"\\/\b\f\n\r\t"_s, loneSurrogate, u"tab\there\u0001"_s, u"عربي"_s};
    EXPECT_EQ(parsed, JsonValue(expected));
}

TEST(RawJsonParser, AcceptsOnlyJsonWhiteSpace)
{
    EXPECT_EQ(RawJsonParser::parse(u" \t\r\n[ 1 ,\n2 ] \n"_s), JsonValue(JsonArray{num(u"1"), num(u"2")}));
    try {
        // U+000B is a vertical tab, which many white space tests accept but JSON does not, so it
        // is read as the start of a value.
        RawJsonParser::parse(u"\u000b1"_s);
        ADD_FAILURE() << "parsed";
    } catch (const RawJsonFormatError &e) {
        EXPECT_EQ(e.message(), u"Invalid value"_s);
        EXPECT_EQ(e.position(), 0);
    }
}

TEST(RawJsonParser, RefusesNestingBeyondTheLimitAtTheOpeningBracket)
{
    const int limit = RawJsonParser::kMaxDepth;
    const QString deepest = QString(limit, u'[') + QString(limit, u']');
    EXPECT_NO_THROW(RawJsonParser::parse(deepest));

    // The object is level limit + 1, inside as many arrays as are allowed. Arrays and objects
    // therefore share one count, and the error points at the opening brace, whose index equals
    // limit.
    const QString tooDeep = QString(limit, u'[') + u"{\"a\":1}"_s + QString(limit, u']');
    try {
        RawJsonParser::parse(tooDeep);
        ADD_FAILURE() << "parsed";
    } catch (const RawJsonFormatError &e) {
        EXPECT_EQ(e.message(), u"Nesting too deep"_s);
        EXPECT_EQ(e.position(), limit);
    }
}
