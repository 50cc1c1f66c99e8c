/*
 * Compares two ways of reading a record's JSON text: a quick scan that may decline a text, and the
 * full parser behind it. Random records are put together from small pieces, each marked with
 * whether the scan must take it, and the marks add up to one flag for the whole text. Both results
 * are then turned into the same plain listing and compared as strings. Fixed cases cover what the
 * scan declines, where read() has to fall back on the full parser or throw.
 */
#include "core/errors/failure.h"
#include "core/json/outside_json.h"
#include "data/sync/record_fields.h"
#include "support/dice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// JSON texts as written inside a record, each with whether the quick reading must take it.
struct Piece
{
    const char16_t *text;
    // True obliges the quick reading to take the piece. False allows either outcome, but a text
    // that is taken must still agree with the full parser.
    bool plain;
};

// The pieces carry their own quotes, so a fault such as the missing closing quote can spoil the
// text after it as well.
const Piece kStrings[] = {
    {u"\"\"", true},
    {u"\"R1024\"", true},
    {u"\"2024-01-31T09:05:00.000Z\"", true},
    {u"\"\u0641\u0627\u062a\u0648\u0631\u0629 \u0631\u0642\u0645 \u0663\"", true},
    {u"\"\U0001F600 smile\"", true},
    {u"\"line\\nbreak\\ttab\\rret\\bback\\fform\"", true},
    {u"\"quote \\\" slash \\/ back \\\\\"", true},
    {u"\"\\u0041\\u00e9\\u0637\\u0000end\"", true},
    {u"\"\\ud83d\\ude00 pair\"", true},
    {u"\"{\\\"header\\\":{\\\"receiptNumber\\\":\\\"R7\\\",\\\"total\\\":1.5e3}}\"", true},
    {u"\"\uFFFE\uFFFF\u007F\"", true},
    {u"\"\\uD83D\"", false},        // a high surrogate escaped alone
    {u"\"\\uDE00x\"", false},       // a low surrogate escaped alone
    {u"\"\\ud83d\\u0041\"", false}, // a high surrogate followed by no low one
    {u"\"\\x41\"", false},
    {u"\"\\u12G4\"", false},
    {u"\"tab\tinside\"", false},
    {u"\"unterminated", false},
};

// Any integer of 18 digits fits in 64 bits, whose signed limit has 19, so up to that length no
// overflow check is needed. A fraction may have more digits, since it is read as a double anyway.
// Exponents are left to the full parser.
const Piece kNumbers[] = {
    {u"0", true},
    {u"-0", true},
    {u"7", true},
    {u"-42", true},
    {u"999999999999999999", true},
    {u"-999999999999999999", true},
    {u"1.5", true},
    {u"-0.0", true},
    {u"10.00", true},
    {u"3.9", true},
    {u"0.1000000000000000055511151231257827", true},
    {u"123456789012345678.5", true},
    {u"9000000000000000001.0", true},
    {u"18446744073709551616.25", true},
    {u"1234567890123456789", false},   // past 18 digits
    {u"18446744073709551615", false},
    {u"99999999999999999999", false},  // past 64 bits: a double for the full parser
    {u"-9999999999999999999", false},
    {u"99999999999999999999999", false},
    {u"1e5", false},
    {u"2.5E-3", false},
    {u"-1e400", false},                // too large for a double: the full parser refuses it
    {u"01", false},
    {u"1.", false},
    {u".5", false},
    {u"+1", false},
    {u"-", false},
};

const Piece kLiterals[] = {
    {u"true", true}, {u"false", true}, {u"null", true}, {u"tru", false}, {u"nul", false}, {u"False", false},
};

// The escaped form of "sequence" has to decode to the same name as the plain one, so the two count
// as a repeated member when both are drawn.
const Piece kNames[] = {
    {u"\"uuid\"", true},
    {u"\"sequence\"", true},
    {u"\"receiptNumber\"", true},
    {u"\"json\"", true},
    {u"\"status\"", true},
    {u"\"createdAt\"", true},
    {u"\"\u0627\u0633\u0645\"", true},
    {u"\"\"", true},
    {u"\"seq\\u0075ence\"", true}, // "sequence" with an escape
    {u"\"st\\\"at\"", true},
};

// The empty string is listed twice, so that having no space comes up more often than any one kind
// of space.
const char16_t *const kSpaces[] = {u"", u"", u" ", u"\n\t ", u"\r\n"};

// Declared ahead because addValue and addNested call each other.
void addValue(Dice &dice, QString &out, bool &plain, int depth);

// The flag can fall but never rise again here: one piece that is not plain makes the whole record
// not plain, however deep it sits.
void addPiece(const Piece &piece, QString &out, bool &plain)
{
    out += QString::fromUtf16(piece.text);
    plain = plain && piece.plain;
}

void addNested(Dice &dice, QString &out, bool &plain, int depth)
{
    const bool object = dice.chance(50);
    out += object ? u'{' : u'[';
    const int count = int(dice.below(4));
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += u',';
        out += QString::fromUtf16(dice.pick(kSpaces));
        if (object) {
            addPiece(dice.pick(kNames), out, plain);
            out += u':';
        }
        addValue(dice, out, plain, depth + 1);
    }
    out += object ? u'}' : u']';
}

void addValue(Dice &dice, QString &out, bool &plain, int depth)
{
    // Of ten outcomes, 0 to 3 give a string, 4 to 6 a number, 7 a literal, and 8 and 9 a nested
    // value. Nesting starts at depth 1 and stops at depth 4, where an empty object is written
    // instead, so the recursion ends.
    const auto kind = dice.below(10);
    if (kind < 4)
        addPiece(dice.pick(kStrings), out, plain);
    else if (kind < 7)
        addPiece(dice.pick(kNumbers), out, plain);
    else if (kind < 8)
        addPiece(dice.pick(kLiterals), out, plain);
    else if (depth < 4)
        addNested(dice, out, plain, depth);
    else
        out += u"{}"_s;
}

// A record: mostly well formed, with now and then a fault of its structure.
QString record(Dice &dice, bool &plain)
{
    plain = true;
    QString out = QString::fromUtf16(dice.pick(kSpaces)) + u'{';
    const int members = int(dice.below(14));
    for (int i = 0; i < members; ++i) {
        // A wrong separator, like the stray letter after the closing brace below, breaks the
        // structure itself, so the flag has to be cleared by hand: no piece does it.
        if (i > 0 && dice.chance(1)) {
            out += u';';
            plain = false;
        } else if (i > 0) {
            out += u',';
        }
        out += QString::fromUtf16(dice.pick(kSpaces));
        addPiece(dice.pick(kNames), out, plain);
        out += QString::fromUtf16(dice.pick(kSpaces)) + u':' + QString::fromUtf16(dice.pick(kSpaces));
        addValue(dice, out, plain, 1);
    }
    out += QString::fromUtf16(dice.pick(kSpaces)) + u'}' + QString::fromUtf16(dice.pick(kSpaces));
    if (dice.chance(1)) {
        out += u"x"_s;
        plain = false;
    }
    return out;
}

// What the adapters can see of a record: each name once with its last value.
std::string seen(const RecordFields &fields)
{
    // The scan can list a repeated name several times, while a parsed object holds it once. The
    // map keeps the last value and sorts the names, so neither repeats nor order make a
    // difference.
    std::map<QString, std::string> last;
    for (const RecordFields::Field &f : fields.fields()) {
        std::string value;
        switch (f.kind) {
        case RecordFields::Kind::null:
            value = "null";
            break;
        case RecordFields::Kind::text:
            value = "text " + f.text.toStdString() + " (" + std::to_string(f.text.size()) + " units)";
            break;
        case RecordFields::Kind::integer:
            value = "integer " + std::to_string(f.integer);
            break;
        case RecordFields::Kind::real: {
            char exact[64];
            // The hexadecimal form shows every bit of the double, so two readings that differ in
            // the last place do not look equal after rounding.
            std::snprintf(exact, sizeof exact, "real %a", f.real);
            value = exact;
            break;
        }
        case RecordFields::Kind::boolean:
            value = f.flag ? "true" : "false";
            break;
        case RecordFields::Kind::nested:
            value = "nested";
            break;
        }
        last[f.name.toString()] = value;
    }
    std::string out;
    for (const auto &[name, value] : last)
        out += name.toStdString() + " = " + value + "\n";
    return out;
}

std::optional<nlohmann::ordered_json> fullParse(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return parseOutsideJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

TEST(RecordFieldsTest, TheQuickReadingAgreesWithTheFullParserOnEveryTextItTakes)
{
    // The seed is fixed, so a failing text comes up again on the next run.
    Dice dice(20240131);
    for (int n = 0; n < 20'000; ++n) {
        bool plain = true;
        const QString text = record(dice, plain);
        const auto quick = RecordFields::scan(text);
        const auto full = fullParse(text);
        if (plain) {
            EXPECT_TRUE(quick.has_value()) << "left to the full parser: " << text.toStdString();
        }
        // Declining is allowed for a text that is not plain. What follows holds for the texts that
        // were taken, plain or not.
        if (!quick)
            continue;
        ASSERT_TRUE(full && full->is_object()) << "taken, but not JSON: " << text.toStdString();
        EXPECT_EQ(seen(*quick), seen(RecordFields::fromJson(*full))) << text.toStdString();
        EXPECT_EQ(seen(RecordFields::read(text)), seen(*quick));
    }
}

TEST(RecordFieldsTest, TextsTheQuickReadingLeavesAreReadOrRefusedByTheFullParser)
{
    struct Case
    {
        QString text;
        std::string fields; // empty: refused
    };
    // The scan must decline each of these. 1e2 is read as 100, which is 0x1.9p+6 or 1.5625 times
    // 64. The integer 12345678901234567890 is past the signed range and wraps: less 2 to the power
    // of 64 it is -6101065172474983726. A lone surrogate turns into one question mark in UTF-8, so
    // the text still counts 16 units, while the same surrogate written as an escape is refused.
    const QList<Case> cases = {
        {u"\uFEFF{\"a\":1}"_s, "a = integer 1\n"},
        {u"{\"a\":1e2,\"b\":\"x\"}"_s, "a = real 0x1.9p+6\nb = text x (1 units)\n"},
        {u"{\"a\":12345678901234567890}"_s, "a = integer -6101065172474983726\n"},
        {u"{\"a\":"_s + QString(40, u'[') + QString(40, u']') + u"}"_s, "a = nested\n"},
        {u"{\"a\":\"lone \xd800 surrogate\"}"_s, "a = text lone ? surrogate (16 units)\n"},
        {u"{\"a\":1e400}"_s, ""},
        {u"{\"a\":\"\\ud800\"}"_s, ""},
        {u"[1,2]"_s, ""},
        {u"\"text\""_s, ""},
        {u""_s, ""},
        {u"{\"a\":1,}"_s, ""},
        {u"{\"a\":1} {}"_s, ""},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(RecordFields::scan(c.text).has_value()) << c.text.toStdString();
        if (c.fields.empty()) {
            EXPECT_THROW(RecordFields::read(c.text), InvalidInputFailure) << c.text.toStdString();
        } else {
            EXPECT_EQ(seen(RecordFields::read(c.text)), c.fields) << c.text.toStdString();
        }
    }
}

TEST(RecordFieldsTest, ARepeatedNameCountsWithItsLastValue)
{
    const auto fields = RecordFields::scan(u"{\"status\":\"pending\",\"json\":\"{}\",\"status\":\"valid\"}"_s);
    ASSERT_TRUE(fields);
    // find() has to give the later "valid" and not the first match, as a full parser would. A name
    // that does not occur gives a null pointer.
    ASSERT_NE(fields->find(u"status"), nullptr);
    EXPECT_EQ(fields->find(u"status")->text, u"valid"_s);
    EXPECT_EQ(fields->find(u"missing"), nullptr);
}

} // namespace
} // namespace ravlo::test
