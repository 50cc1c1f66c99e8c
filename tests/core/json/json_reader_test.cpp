/*
 * Tests JsonReader, which wraps a JSON object, finds members by key and converts them to the type
 * asked for. A value that does not fit gives an empty result, not an exception. The conversion
 * tables wrap each literal under one key and read it back, and later tests cover nested readers,
 * their lifetime, reading from text and the nesting limit. The constructor throws for anything but
 * an object, while the tryFrom functions return an empty optional.
 */
#include "core/json/json_reader.h"

#include "core/errors/argument_error.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using Json = JsonReader::Json;

namespace {

// The literal must hold an object, because the constructor throws ArgumentError for other values.
JsonReader reader(const char *json)
{
    return JsonReader(Json::parse(json));
}

// A reader over {"v": <json>}, for the conversion tables.
JsonReader over(const char *json)
{
    // over("3") parses {"v":3}. The first piece is made a std::string because two character
    // pointers cannot be added.
    return JsonReader(Json::parse(std::string(R"({"v":)") + json + "}"));
}

} // namespace

TEST(JsonReader, FindsKeysInAnyLetterCaseAndSkipsNulls)
{
    const JsonReader onlyCapital = reader(R"({"Total":5})");
    EXPECT_EQ(onlyCapital.integer(u"total"), 5);
    EXPECT_EQ(onlyCapital.integer(u"TOTAL"), 5);

    // A null under the exact key does not end the search, and the spelling that differs in case
    // answers instead.
    EXPECT_EQ(reader(R"({"total":null,"Total":7})").integer(u"total"), 7);
    // The exact key wins over a later key that differs only in case.
    EXPECT_EQ(reader(R"({"Total":5,"total":7})").integer(u"Total"), 5);
    // Between keys that differ only in case, the later one answers a lower-case lookup's index.
    EXPECT_EQ(reader(R"({"TOTAL":5,"ToTal":7})").integer(u"total"), 7);

    // The names in braces are tried in turn when the first gives nothing. The first name is tried
    // in any letter case before the next one, so in the second line A answers for a, although b
    // matches exactly.
    EXPECT_EQ(reader(R"({"a":null,"b":2})").integer(u"a", {u"b"}), 2);
    EXPECT_EQ(reader(R"({"A":1,"b":2})").integer(u"a", {u"b"}), 1);
    EXPECT_EQ(reader(R"({"c":3})").integer(u"a", {u"b", u"C"}), 3);
    // value returns a null pointer for a JSON null, just as for a missing key.
    EXPECT_EQ(reader(R"({"a":null})").value(u"a"), nullptr);
    EXPECT_EQ(reader(R"({"name":"\u0645"})").string(u"NAME"), u"\u0645"_s);
}

TEST(JsonReader, HasSeesKeysWithNullValues)
{
    // has looks at the key alone, so it tells a member that is null from one that is missing,
    // which value cannot do.
    const JsonReader r = reader(R"({"invoicelines":null})");
    EXPECT_TRUE(r.has(u"invoiceLines"));
    EXPECT_FALSE(r.has(u"lines"));
    EXPECT_EQ(r.value(u"invoiceLines"), nullptr);
}

TEST(JsonReader, ConvertsValuesToText)
{
    struct Case
    {
        const char *json;
        std::optional<QString> string;
        std::optional<QString> nonEmpty;
    };
    // string keeps the spaces, while nonEmpty trims them, including U+00A0 and U+FEFF, and gives
    // nothing for a blank text. The text of a floating-point number is made from its value, not
    // copied from the source: 1e20 is written out with .0 at the end, and exponents appear from
    // 1e21 upwards and at 1e-7 and below.
    const Case cases[] = {
        {R"(" a b ")", u" a b "_s, u"a b"_s},
        {R"("  ")", u"  "_s, std::nullopt},
        {R"("\u00a0x\ufeff")", u"\u00a0x\ufeff"_s, u"x"_s},
        {"3", u"3"_s, u"3"_s},
        {"-3", u"-3"_s, u"-3"_s},
        {"18446744073709551615", u"18446744073709551615"_s, u"18446744073709551615"_s},
        {"2.0", u"2.0"_s, u"2.0"_s},
        {"12.5", u"12.5"_s, u"12.5"_s},
        {"0.1", u"0.1"_s, u"0.1"_s},
        {"-0.0", u"-0.0"_s, u"-0.0"_s},
        {"1e20", u"100000000000000000000.0"_s, u"100000000000000000000.0"_s},
        {"1e21", u"1e+21"_s, u"1e+21"_s},
        {"1.5e300", u"1.5e+300"_s, u"1.5e+300"_s},
        {"0.000001", u"0.000001"_s, u"0.000001"_s},
        {"1e-7", u"1e-7"_s, u"1e-7"_s},
        {"-1.25e-7", u"-1.25e-7"_s, u"-1.25e-7"_s},
        {"123456.789", u"123456.789"_s, u"123456.789"_s},
        {"true", u"true"_s, u"true"_s},
        {"false", u"false"_s, u"false"_s},
        {"[1]", std::nullopt, std::nullopt},
        {R"({"a":1})", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(over(c.json).string(u"v"), c.string) << c.json;
        EXPECT_EQ(over(c.json).nonEmpty(u"v"), c.nonEmpty) << c.json;
    }
    EXPECT_EQ(over("1").string(u"missing"), std::nullopt);
}

TEST(JsonReader, ConvertsValuesToIntegers)
{
    struct Case
    {
        const char *json;
        std::optional<std::int64_t> integer;
    };
    // Fractions are cut towards zero, so -4.9 gives -4. A number outside the 64-bit range gives
    // nothing rather than the nearest limit, as 9223372036854775808, one above INT64_MAX, shows.
    // Strings are trimmed and may be hexadecimal with a sign: -0X1f is -(16 + 15) = -31. Booleans
    // do not count as 0 or 1.
    const Case cases[] = {
        {"42", 42},
        {"-42", -42},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"4.9", 4},
        {"-4.9", -4},
        {"1e300", std::nullopt},
        {R"("42 ")", 42},
        {R"(" +42")", 42},
        {R"("4.9")", 4},
        {R"("-4.9")", -4},
        {R"("0x10")", 16},
        {R"("-0X1f")", -31},
        {R"("0x")", std::nullopt},
        {R"("0x1g")", std::nullopt},
        {R"("1e3")", 1000},
        {R"(".5")", 0},
        {R"("-9223372036854775808")", INT64_MIN},
        {R"("9223372036854775808")", std::nullopt},
        {R"("abc")", std::nullopt},
        {R"("NaN")", std::nullopt},
        {R"("Infinity")", std::nullopt},
        {R"("")", std::nullopt},
        {R"("1,000")", std::nullopt},
        {"true", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(over(c.json).integer(u"v"), c.integer) << c.json;
}

TEST(JsonReader, ConvertsValuesToExactDecimals)
{
    struct Case
    {
        const char *json;
        const char *plain; // nullptr: absent
    };
    // Text is read without passing through a double, so all 31 digits of the long row survive. A
    // JSON number such as 0.1 gives 0.1, not the longer binary value behind it. Digits on one side
    // of the point are enough, but a lone point or sign is refused, and so are digits outside
    // ASCII.
    const Case cases[] = {
        {R"("1.50")", "1.5"},
        {R"(" 2e3 ")", "2000"},
        {R"("12.")", "12"},
        {R"("-.5")", "-0.5"},
        {R"("123456789012345678901234567890.5")", "123456789012345678901234567890.5"},
        {R"("1,000")", nullptr},
        {R"(".")", nullptr},
        {R"("-")", nullptr},
        {R"("")", nullptr},
        {R"("\u0661")", nullptr},
        {"12.5", "12.5"},
        {"0.1", "0.1"},
        {"1e-7", "0.0000001"},
        {"1e21", "1000000000000000000000"},
        {"7", "7"},
        {"-7", "-7"},
        {"18446744073709551615", "18446744073709551615"},
        {"true", nullptr},
        {"{}", nullptr},
        {"[]", nullptr},
    };
    for (const Case &c : cases) {
        const auto d = over(c.json).decimal(u"v");
        // Rows without an expected text must give no value, and there is nothing further to
        // compare for them.
        if (!c.plain) {
            EXPECT_FALSE(d.has_value()) << c.json;
            continue;
        }
        // Guards the dereference in the next check.
        ASSERT_TRUE(d.has_value()) << c.json;
        EXPECT_EQ(d->toPlainString(), c.plain) << c.json;
    }
}

TEST(JsonReader, ConvertsValuesToBooleans)
{
    struct Case
    {
        const char *json;
        std::optional<bool> boolean;
    };
    // Words match in any letter case but are not trimmed, so " true" gives nothing. Numbers count
    // as true unless they are zero, while the same digit in quotes gives nothing.
    const Case cases[] = {
        {"true", true},    {"false", false},      {R"("TRUE")", true},   {R"("False")", false},
        {R"(" true")", std::nullopt}, {R"("yes")", std::nullopt}, {R"("1")", std::nullopt},
        {"0", false},      {"2", true},           {"-1", true},          {"0.0", false},
        {"0.5", true},     {"[]", std::nullopt},  {"{}", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(over(c.json).boolean(u"v"), c.boolean) << c.json;
}

TEST(JsonReader, ReadsDateTimesThroughTheirText)
{
    // The text has a T but no zone, so it is read as UTC. The number 2024 becomes the text 2024,
    // which is no date.
    const JsonReader r = reader(R"({"dateTimeIssued":"2024-01-31T09:05:00","year":2024})");
    EXPECT_EQ(r.dateTime(u"dateTimeIssued"), DateTime::utc(2024, 1, 31, 9, 5));
    EXPECT_EQ(r.dateTime(u"issued", {u"DATETIMEISSUED"}), DateTime::utc(2024, 1, 31, 9, 5));
    EXPECT_EQ(r.dateTime(u"year"), std::nullopt);
}

TEST(JsonReader, ReadsNestedObjectsAndLists)
{
    // encoded holds a string whose content is itself a JSON object, and object() must open it like
    // a real one.
    const JsonReader r = reader(R"({
        "receiver": {"name": "A"},
        "encoded": "{\"name\":\"B\"}",
        "lines": [1, {"n": 1}, null, "x", {"n": 2}, [{"n": 3}]],
        "codes": [1, null, "x", 2.5, true, [1, 2], {"k": "v"}],
        "notList": {"n": 1}
    })");
    ASSERT_TRUE(r.object(u"receiver"));
    EXPECT_EQ(r.object(u"receiver")->string(u"name"), u"A"_s);
    EXPECT_EQ(r.object(u"encoded")->string(u"name"), u"B"_s);
    EXPECT_FALSE(r.object(u"lines"));
    EXPECT_FALSE(r.object(u"missing"));

    // Only elements that are objects themselves are kept: two of the six remain. The object inside
    // the inner array is not pulled out.
    const auto lines = r.objects(u"LINES");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].integer(u"n"), 1);
    EXPECT_EQ(lines[1].integer(u"n"), 2);
    EXPECT_TRUE(r.objects(u"notList").empty());
    EXPECT_TRUE(r.objects(u"missing").empty());

    // Null is skipped, so seven elements give six texts. Arrays and objects become compact JSON
    // here, whereas string() gives nothing for them. The outer parentheses keep the macro from
    // splitting its argument at the commas of the braced list.
    EXPECT_EQ(r.strings(u"codes"),
              (QStringList{u"1"_s, u"x"_s, u"2.5"_s, u"true"_s, u"[1,2]"_s, uR"({"k":"v"})"_s}));
    EXPECT_TRUE(r.strings(u"notList").isEmpty());
}

TEST(JsonReader, NestedReadersOutliveTheirParent)
{
    std::vector<JsonReader> lines;
    std::optional<JsonReader> receiver;
    {
        // r is destroyed at the closing brace, so the readers taken from it must keep their JSON
        // alive by themselves. A reader that only pointed into r would dangle in the checks below.
        const JsonReader r = reader(R"({"lines":[{"n":1}],"receiver":{"id":"7"}})");
        lines = r.objects(u"lines");
        receiver = r.object(u"receiver");
    }
    EXPECT_EQ(lines.at(0).integer(u"n"), 1);
    EXPECT_EQ(receiver->integer(u"id"), 7);
    EXPECT_EQ(receiver->raw().dump(), R"({"id":"7"})");
}

TEST(JsonReader, TriesTextsAndValues)
{
    struct Case
    {
        QString text;
        bool reads;
    };
    // Leading whitespace and a U+FEFF mark are skipped. A JSON string that holds JSON is opened
    // again, even twice: the fourth row is a string in a string around the object. After
    // unwrapping, the result must be one whole object, so arrays, plain text and trailing
    // characters are refused.
    const Case cases[] = {
        {uR"({"a":1})"_s, true},
        {u"  \n\ufeff{\"a\":1}"_s, true},
        {uR"("{\"a\":1}")"_s, true},
        {uR"("\"{\\\"a\\\":1}\"")"_s, true},
        {uR"(" {\"a\":1}")"_s, true},
        {uR"([{"a":1}])"_s, false},
        {uR"({"a":)"_s, false},
        {uR"({"a":1} x)"_s, false},
        {uR"("just text")"_s, false},
        {uR"("{broken")"_s, false},
        {u"a{\"a\":1}"_s, false},
        {u""_s, false},
        {u"   "_s, false},
    };
    for (const Case &c : cases) {
        const auto r = JsonReader::tryFrom(c.text);
        EXPECT_EQ(r.has_value(), c.reads) << c.text.toStdString();
        if (r && c.reads) {
            EXPECT_EQ(r->integer(u"a"), 1) << c.text.toStdString();
        }
    }

    EXPECT_TRUE(JsonReader::tryFrom(Json::parse(R"({"a":1})")));
    // This Json is a string value that contains an object's text, not a parsed object, so it goes
    // through the same unwrapping as the texts above.
    EXPECT_TRUE(JsonReader::tryFrom(Json(R"({"a":1})")));
    EXPECT_FALSE(JsonReader::tryFrom(Json::parse("[1]")));
    EXPECT_FALSE(JsonReader::tryFrom(Json(5)));
    EXPECT_FALSE(JsonReader::tryFrom(Json()));
    // The byte 0xff cannot occur in valid UTF-8, so the text is refused although its structure is
    // right.
    EXPECT_FALSE(JsonReader::tryFromUtf8("{\"a\":\"\xff\"}"));
    EXPECT_THROW(JsonReader(Json::parse("[1]")), ArgumentError);
}

TEST(JsonReader, RefusesTextsNestedTooDeep)
{
    // nested(3) gives [[[]]].
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
    };
    // The outer object takes one level, so kMaxDepth - 1 arrays inside it reach the limit exactly
    // and must still be read.
    const std::string fits = R"({"a":)" + nested(JsonReader::kMaxDepth - 1) + "}";
    const std::string tooDeep = R"({"a":)" + nested(100'000) + "}";
    EXPECT_TRUE(JsonReader::tryFromUtf8(fits));
    EXPECT_FALSE(JsonReader::tryFromUtf8(tooDeep));
    // Brackets inside strings do not count.
    const std::string inString = R"({"a":")" + std::string(100'000, '[') + R"("})";
    EXPECT_TRUE(JsonReader::tryFromUtf8(inString));
}
