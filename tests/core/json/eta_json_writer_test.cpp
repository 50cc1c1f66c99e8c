/*
 * Checks the exact bytes that EtaJsonWriter::encode makes from JsonValue trees, and the
 * ArgumentError it throws for values it refuses. Strings, decimals and scalars are compared
 * through tables, then come whole objects, documents parsed by nlohmann::ordered_json, and a large
 * array that is parsed back. Members must come out in insertion order, and null members vanish
 * while null array elements stay. The last test covers JsonObject itself, whose order and in-place
 * replacement the written text depends on.
 */
#include "core/json/eta_json_writer.h"

#include "core/errors/argument_error.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

std::string encoded(const JsonValue &value)
{
    return EtaJsonWriter::encode(value).toStdString();
}

QString units(std::initializer_list<char16_t> us)
{
    QString s;
    for (char16_t u : us)
        s.append(QChar(u));
    return s;
}

} // namespace

TEST(EtaJsonWriter, EscapesStringsExactly)
{
    struct Case
    {
        QString text;
        std::string json;
    };
    const Case cases[] = {
        {u"plain"_s, R"("plain")"},
        {u""_s, R"("")"},
        {u"say \"hi\" \\ bye"_s, R"("say \"hi\" \\ bye")"},
        {units({0x08, 0x09, 0x0a, 0x0c, 0x0d}), R"("\b\t\n\f\r")"},
        {units({0x00, 0x01, 0x0b, 0x0e, 0x1f}), R"("\u0000\u0001\u000b\u000e\u001f")"},
        {units({0x1b, 0x20, 0x7f}), "\"\\u001b \x7f\""},
        {u"a/b</c>"_s, R"("a/b</c>")"},
        {u"فاتورة é"_s, "\"\xd9\x81\xd8\xa7\xd8\xaa\xd9\x88\xd8\xb1\xd8\xa9 \xc3\xa9\""},
        {u"€"_s, "\"\xe2\x82\xac\""},
        {units({0xd83d, 0xde00}), "\"\xf0\x9f\x98\x80\""},
        {units({0xd83d}), R"("\ud83d")"},
        {units({0xde00, u'x'}), R"("\ude00x")"},
        {units({u'a', 0xdbff, u'b'}), R"("a\udbffb")"},
        {units({0xde00, 0xd83d}), R"("\ude00\ud83d")"},
        {units({0xd83d, 0xd83d, 0xde00}), "\"\\ud83d\xf0\x9f\x98\x80\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encoded(c.text), c.json) << c.json;
}

TEST(EtaJsonWriter, EscapesKeysLikeValues)
{
    JsonObject object{{u"a\"\n"_s, 1}, {units({0xd800}), 2}};
    EXPECT_EQ(EtaJsonWriter::encode(object).toStdString(), R"({"a\"\n":1,"\ud800":2})");
}

TEST(EtaJsonWriter, WritesDecimalsInPlainForm)
{
    struct Case
    {
        const char *decimal;
        const char *json;
    };
    // Exponents are written out, trailing zeros of the fraction go, and a negative zero loses its
    // sign. -922337203685477.5808 has the digits of the smallest 64-bit integer, whose magnitude
    // does not fit a signed 64-bit value, and the 30-digit rows go beyond 64 bits altogether.
    const Case cases[] = {
        {"14.00000", "14"},
        {"0.50", "0.5"},
        {"1E+3", "1000"},
        {"-0.10", "-0.1"},
        {"0", "0"},
        {"0.000", "0"},
        {"-0.000", "0"},
        {"1e-7", "0.0000001"},
        {"-0.000123", "-0.000123"},
        {"123.456", "123.456"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"-922337203685477.5808", "-922337203685477.5808"},
        {"9223372036854775807.0", "9223372036854775807"},
        {"123456789012345678901234567890.10", "123456789012345678901234567890.1"},
        {"-0.00000000000000000000000000001", "-0.00000000000000000000000000001"},
        {"2.5e30", "2500000000000000000000000000000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encoded(Decimal::fromString(c.decimal)), c.json) << c.decimal;
}

TEST(EtaJsonWriter, WritesScalarsAndRawNumbers)
{
    struct Case
    {
        JsonValue value;
        const char *json;
    };
    // A RawJsonNumber is written character for character, so 12.50 keeps its zero and 1E+3 its
    // exponent, where a Decimal would give 12.5 and 1000. Nulls in an array are kept, since
    // dropping them would shift the elements after them.
    const Case cases[] = {
        {JsonValue(), "null"},
        {true, "true"},
        {false, "false"},
        {0, "0"},
        {-42, "-42"},
        {JsonValue(std::numeric_limits<long long>::min()), "-9223372036854775808"},
        {JsonValue(std::numeric_limits<long long>::max()), "9223372036854775807"},
        {RawJsonNumber{u"12.50"_s}, "12.50"},
        {RawJsonNumber{u"1E+3"_s}, "1E+3"},
        {JsonArray{}, "[]"},
        {JsonObject{}, "{}"},
        {JsonArray{JsonValue(), 1, JsonValue()}, "[null,1,null]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encoded(c.value), c.json) << c.json;
}

TEST(EtaJsonWriter, DropsNullEntriesAndKeepsInsertionOrder)
{
    // An empty optional turns into a null value and is dropped like one.
    const std::optional<Decimal> absent;
    const JsonObject document{
        {u"z"_s, u"first"_s},
        {u"gone"_s, JsonValue()},
        {u"empty"_s, JsonObject{}},
        {u"list"_s, JsonArray{}},
        {u"total"_s, Decimal::fromString("1.10")},
        {u"optional"_s, absent},
        {u"nested"_s, JsonObject{{u"only"_s, nullptr}}},
        {u"a"_s, JsonArray{JsonObject{{u"x"_s, 1}, {u"y"_s, nullptr}}, JsonValue()}},
    };
    // Dropping does not spread upwards: nested loses its only member but stays as an empty object.
    // Inside the array, y is dropped from the object while the null element after it remains.
    EXPECT_EQ(EtaJsonWriter::encode(document).toStdString(),
              R"({"z":"first","empty":{},"list":[],"total":1.1,"nested":{},"a":[{"x":1},null]})");
}

TEST(EtaJsonWriter, SettingAKeyAgainReplacesItInPlace)
{
    JsonObject object{{u"a"_s, 1}, {u"b"_s, 2}};
    // The existing key keeps its first place and takes the new value, while the new key c goes to
    // the end.
    object.set(u"a"_s, 3);
    object.set(u"c"_s, 4);
    EXPECT_EQ(EtaJsonWriter::encode(object).toStdString(), R"({"a":3,"b":2,"c":4})");
}

TEST(EtaJsonWriter, RefusesDoublesAnywhere)
{
    // The check looks at the type, not the value: 0.0 is refused although it is exact. The float
    // is refused as well, three levels down.
    const JsonValue documents[] = {
        JsonValue(2.5),
        JsonObject{{u"total"_s, 0.0}},
        JsonObject{{u"lines"_s, JsonArray{JsonObject{{u"price"_s, 1.5f}}}}},
    };
    for (const JsonValue &document : documents) {
        // The exception is caught by hand because its name and message are checked too. Reaching
        // ADD_FAILURE means nothing was thrown, and the loop then still tries the other documents.
        try {
            EtaJsonWriter::encode(document);
            ADD_FAILURE() << "a double was written";
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.name(), u"value"_s);
            EXPECT_EQ(e.message(), u"Use Decimal for ETA amounts; doubles are not allowed"_s);
        }
    }
}

TEST(EtaJsonWriter, RefusesValuesWithoutJsonForm)
{
    // Binary is a value type of nlohmann that JSON text cannot express. fromJson accepts it, so
    // the refusal comes from encode.
    const auto binary = nlohmann::ordered_json::binary({1, 2, 3});
    const JsonObject document{{u"blob"_s, JsonValue::fromJson(binary)}};
    try {
        EtaJsonWriter::encode(document);
        ADD_FAILURE() << "a binary value was written";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.name(), u"value"_s);
        EXPECT_EQ(e.message(), u"Unsupported JSON value of type binary"_s);
    }
}

TEST(EtaJsonWriter, WritesDecodedDocumentsBackInTheirOrder)
{
    const std::string text = R"({"b":1,"a":[true,null,"x\u00e9"],"big":18446744073709551615,"neg":-5,"o":{"k":"v"}})";
    const auto decoded = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(EtaJsonWriter::encode(JsonValue::fromJson(decoded)).toStdString(),
              "{\"b\":1,\"a\":[true,null,\"x\xc3\xa9\"],\"big\":18446744073709551615,\"neg\":-5,\"o\":{\"k\":\"v\"}}");
    // 1.0 is parsed as a floating-point number, so it is refused although it is whole.
    EXPECT_THROW(EtaJsonWriter::encode(JsonValue::fromJson(nlohmann::ordered_json::parse(R"({"f":1.0})"))),
                 ArgumentError);
}

TEST(EtaJsonWriter, WritesLongDocumentsWhole)
{
    // Beyond the first buffer, with escapes, so that the buffer grows in the middle of values.
    QString text;
    // Each character takes two bytes in the output, either as \n or as the UTF-8 form of U+0639.
    // One name is therefore 10,000 bytes, and the 200 objects come to about 2 MB.
    for (int i = 0; i < 5000; ++i)
        text.append(i % 7 == 0 ? QChar(u'\n') : QChar(u'\u0639'));
    JsonArray array;
    // The second argument is the scale: the last object has 199 * 1001 = 199199, which reads as
    // 1991.99.
    for (int i = 0; i < 200; ++i)
        array.push_back(JsonObject{{u"name"_s, text}, {u"amount"_s, Decimal::fromUnscaled(i * 1001, 2)}});
    const QByteArray out = EtaJsonWriter::encode(JsonValue(array));

    // Parsing the whole range fails on a truncated or damaged document, so this checks the
    // structure as well as the values read below.
    const auto decoded = nlohmann::ordered_json::parse(out.constData(), out.constData() + out.size());
    // The size is asserted first because indexing a const nlohmann array out of range is
    // undefined.
    ASSERT_EQ(decoded.size(), 200u);
    EXPECT_EQ(QString::fromStdString(decoded[199]["name"].get<std::string>()), text);
    EXPECT_EQ(decoded[199]["amount"].dump(), "1991.99");
}

TEST(JsonObject, ManyKeysKeepInsertionOrderAndReplaceInPlace)
{
    ravlo::JsonObject object;
    for (int i = 0; i < 100; ++i)
        object.set(QString::number(i), ravlo::JsonValue(std::int64_t(i)));
    // Taken before the changes below, so that storage wrongly shared with the original would show
    // in the last two checks.
    ravlo::JsonObject copy = object;
    object.set(QStringLiteral("50"), ravlo::JsonValue(QStringLiteral("x")));
    object.set(QStringLiteral("new"), ravlo::JsonValue(true));
    // Replacing key 50 adds no entry and the key new adds one, so 100 becomes 101.
    ASSERT_EQ(object.size(), 101u);
    EXPECT_EQ(*object.find(u"50"), ravlo::JsonValue(QStringLiteral("x")));
    // Keys went in from 0 upwards, so key 50 sits at index 50 and must stay there after its value
    // is replaced.
    EXPECT_EQ((object.begin() + 50)->first, QStringLiteral("50"));
    EXPECT_EQ((object.end() - 1)->first, QStringLiteral("new"));
    // The copy taken before the changes is unchanged.
    EXPECT_EQ(*copy.find(u"50"), ravlo::JsonValue(std::int64_t(50)));
    EXPECT_EQ(copy.find(u"new"), nullptr);
}
