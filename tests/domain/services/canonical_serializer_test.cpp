/*
 * Pins the exact text and bytes of CanonicalSerializer by comparing them with literals, or with
 * the number text of EtaJsonWriter. Each test builds a JsonObject, serializes it and checks the
 * run of quoted tokens: keys in upper case, values in their own case, nothing between the tokens.
 * Text goes through serializeDocument and bytes through serializeDocumentUtf8, and the two are
 * checked apart because they differ for a lone surrogate. One changed character in this output
 * changes what is signed, so the expectations are exact. The tests share no state except the
 * process-wide default locale, which one of them sets and puts back.
 */
#include "domain/services/canonical_serializer.h"

#include "core/errors/argument_error.h"
#include "core/json/eta_json_writer.h"
#include "support/test_values.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using ravlo::test::dec;

// Concatenates the quoted tokens, nothing between them.
QString tokens(std::initializer_list<const char16_t *> parts)
{
    // Nothing is upper-cased or escaped here, so callers pass keys already in upper case and any
    // escapes already written out.
    QString out;
    for (const char16_t *p : parts)
        out += u'"' + QString::fromUtf16(p) + u'"';
    return out;
}

} // namespace

TEST(CanonicalSerializer, WritesTheWorkedExampleExactly)
{
    const JsonObject document{
        {u"documentType"_s, u"I"_s},
        {u"internalID"_s, u"A1"_s},
        {u"issuer"_s, JsonObject{{u"type"_s, u"B"_s}, {u"id"_s, u"1"_s}}},
        {u"invoiceLines"_s, JsonArray{JsonObject{{u"description"_s, u"Pen"_s}, {u"quantity"_s, dec("2")}}}},
        {u"references"_s, JsonArray{}},
        {u"totalAmount"_s, dec("10.5")},
        {u"signatures"_s, JsonArray{JsonObject{{u"signatureType"_s, u"I"_s}, {u"value"_s, u"ANY"_s}}}},
    };
    // An array's key is written once for the array and again before its element, hence
    // INVOICELINES twice. The empty references array gives its key once, and the signatures leave
    // no token.
    const QString expected = tokens({u"DOCUMENTTYPE", u"I", u"INTERNALID", u"A1", u"ISSUER", u"TYPE", u"B", u"ID",
                                     u"1", u"INVOICELINES", u"INVOICELINES", u"DESCRIPTION", u"Pen", u"QUANTITY",
                                     u"2", u"REFERENCES", u"TOTALAMOUNT", u"10.5"});
    EXPECT_EQ(CanonicalSerializer::serializeDocument(document), expected);
    EXPECT_EQ(CanonicalSerializer::serializeDocumentUtf8(document), expected.toUtf8());

    // Works on a copy, so the expected text above stays valid. The value's inner quotes must come
    // out with a backslash, unlike quotes in a key.
    JsonObject quoted = document;
    quoted.set(u"invoiceLines"_s,
               JsonArray{JsonObject{{u"description"_s, u"Pen \"Blue\""_s}, {u"quantity"_s, dec("2")}}});
    EXPECT_TRUE(CanonicalSerializer::serializeDocument(quoted).contains(uR"("DESCRIPTION""Pen \"Blue\"")"_s));
}

TEST(CanonicalSerializer, WritesTextWithExactEscapesAndBytes)
{
    // Arabic, quotes, a backslash, the slash, control characters, NEL, U+2028/U+2029, an emoji
    // (a surrogate pair) and a lone high surrogate.
    QString text = u"فاتورة \"1\"\\/\b\t\n\f\r\u000b\u001f\u0085\u2028\u2029\U0001F600"_s;
    // Appended at run time because a string literal may not name a lone surrogate such as U+D83D.
    text.append(QChar(0xd83d));
    text.append(u"x"_s);
    const JsonObject document{{u"description"_s, text}};

    QString expectedText = u"\"DESCRIPTION\"\"فاتورة \\\"1\\\"\\\\/\\b\\t\\n\\f\\r\\u000b\\u001f\\u0085\\u2028\\u2029\U0001F600"_s;
    expectedText.append(QChar(0xd83d));
    expectedText.append(u"x\""_s);
    EXPECT_EQ(CanonicalSerializer::serializeDocument(document), expectedText);

    // The six Arabic letters take two bytes each, the emoji takes four, and the lone surrogate
    // becomes the three bytes of U+FFFD.
    const QByteArray expectedBytes = QByteArray("\"DESCRIPTION\"\"")
                                     + QByteArray("\xd9\x81\xd8\xa7\xd8\xaa\xd9\x88\xd8\xb1\xd8\xa9")
                                     + QByteArray(" \\\"1\\\"\\\\/\\b\\t\\n\\f\\r\\u000b\\u001f\\u0085\\u2028\\u2029")
                                     + QByteArray("\xf0\x9f\x98\x80") // U+1F600
                                     + QByteArray("\xef\xbf\xbd")     // the lone surrogate
                                     + QByteArray("x\"");
    EXPECT_EQ(CanonicalSerializer::serializeDocumentUtf8(document), expectedBytes);
    // QString::toUtf8 would write "?" for the lone surrogate: the signed bytes must not come from it.
    EXPECT_NE(CanonicalSerializer::serializeDocument(document).toUtf8(), expectedBytes);
}

TEST(CanonicalSerializer, LeavesOutOnlyTopLevelSignaturesAndNullValues)
{
    // The key is matched in any letter case and whatever its value is, here an array and a string.
    const JsonObject onlySignatures{{u"SIGNATURES"_s, JsonArray{}}, {u"Signatures"_s, u"x"_s}};
    EXPECT_EQ(CanonicalSerializer::serializeDocument(onlySignatures), QString());

    // A null member loses its key too. Signatures inside a nested object stay, and signaturesX
    // stays because the whole name must match.
    const JsonObject document{
        {u"a"_s, nullptr},
        {u"nested"_s, JsonObject{{u"signatures"_s, JsonArray{u"s"_s}}, {u"gone"_s, nullptr}}},
        {u"signaturesX"_s, u"kept"_s},
    };
    EXPECT_EQ(CanonicalSerializer::serializeDocument(document),
              tokens({u"NESTED", u"SIGNATURES", u"SIGNATURES", u"s", u"SIGNATURESX", u"kept"}));
}

TEST(CanonicalSerializer, WritesNumbersAndBooleansAsQuotedTokens)
{
    // A Decimal drops trailing zeros, so 14.00 gives 14, while a RawJsonNumber keeps its text, so
    // 14.00 and 1E2 come out unchanged.
    const JsonObject document{
        {u"decimal"_s, dec("14.00")},
        {u"raw"_s, RawJsonNumber{u"14.00"_s}},
        {u"exp"_s, RawJsonNumber{u"1E2"_s}},
        {u"small"_s, dec("-0.000120")},
        {u"big"_s, dec("123456789012345678901234567890.5")},
        {u"int"_s, -42},
        {u"yes"_s, true},
        {u"no"_s, false},
    };
    EXPECT_EQ(CanonicalSerializer::serializeDocument(document),
              tokens({u"DECIMAL", u"14", u"RAW", u"14.00", u"EXP", u"1E2", u"SMALL", u"-0.00012", u"BIG",
                      u"123456789012345678901234567890.5", u"INT", u"-42", u"YES", u"true", u"NO", u"false"}));
}

TEST(CanonicalSerializer, WritesDecimalsWithTheDigitsOfTheJsonWriter)
{
    // The list includes the smallest 64-bit integer and the digits of the largest one with a
    // decimal point, where a conversion through a machine integer would show.
    const char *values[] = {"0", "0.000", "-0.5", "10.50000", "99999999999999999999.99", "-7", "0.00001",
                            "922337203685477580.7", "-9223372036854775808", "1e-30"};
    for (const char *value : values) {
        const QByteArray json = EtaJsonWriter::encode(JsonValue(dec(value)));
        const QByteArray canonical = CanonicalSerializer::serializeDocumentUtf8(JsonObject{{u"v"_s, dec(value)}});
        EXPECT_EQ(canonical, "\"V\"\"" + json + "\"") << value;
    }
}

TEST(CanonicalSerializer, UpperCasesKeysWithoutRegardToTheLocale)
{
    // Turkish upper-cases i to a dotted capital, which would alter INTERNALID. The default locale
    // belongs to the whole process, so it is restored before the check.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const JsonObject document{{u"internalID"_s, u"A"_s}, {u"straße"_s, u"b"_s}, {u"ünit\"x"_s, u"c"_s}};
    const QString result = CanonicalSerializer::serializeDocument(document);
    QLocale::setDefault(saved);
    // The key is not escaped: its double quote stays as it is.
    EXPECT_EQ(result, tokens({u"INTERNALID", u"A", u"STRASSE", u"b", u"ÜNIT\"X", u"c"}));
}

TEST(CanonicalSerializer, RefusesValuesWithoutCanonicalForm)
{
    // Null is skipped as an object member but refused as an array element. The last case lies one
    // object deeper, so the refusal must also come from nested values.
    const JsonValue refused[] = {
        JsonArray{nullptr},
        JsonArray{JsonArray{u"x"_s}},
        JsonValue(1.5),
        JsonObject{{u"deep"_s, JsonValue(JsonUnsupported{u"binary"_s})}},
    };
    for (const JsonValue &value : refused) {
        try {
            CanonicalSerializer::serializeDocument(JsonObject{{u"ok"_s, u"x"_s}, {u"bad"_s, value}});
            ADD_FAILURE() << "serialized";
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.name(), u"value"_s);
            EXPECT_EQ(e.message(), u"Unsupported value"_s);
            EXPECT_FALSE(e.value().isEmpty());
        }
    }
}

TEST(CanonicalSerializer, SignsParsedFileDigitsUnchanged)
{
    // The parser accepts a leading byte order mark and keeps number text, so 14.00 and 1E2 reach
    // the output digit for digit.
    const JsonValue parsed = RawJsonParser::parse(
        u"\ufeff{\"header\": {\"uuid\": \"u\"}, \"totalSales\": 14.00, \"itemData\": [{\"quantity\": 1E2}], \"signatures\": []}"_s);
    EXPECT_EQ(CanonicalSerializer::serializeDocument(std::get<JsonObject>(parsed.storage())),
              tokens({u"HEADER", u"UUID", u"u", u"TOTALSALES", u"14.00", u"ITEMDATA", u"ITEMDATA", u"QUANTITY",
                      u"1E2"}));
}
