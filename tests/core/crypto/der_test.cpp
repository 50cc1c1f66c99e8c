/*
 * Checks the DER writer and reader against exact octets and exact error messages. Hex literals
 * become bytes through h, results go back to hex for readable failures, and two helpers run a
 * callable and return the message of the error it throws. Bad input to the writer is expected as
 * ArgumentError, malformed data in the reader as DerFormatError. Parsing an element checks its
 * header and extent; its content is judged later, by the accessor that reads it. The last test
 * covers BigInt, which carries the INTEGER values.
 */
#include "core/crypto/der.h"

#include "core/errors/argument_error.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using ravlo::ArgumentError;
using ravlo::BigInt;
using ravlo::DateTime;
using ravlo::Der;
using ravlo::DerFormatError;
using ravlo::DerNode;

namespace {

// fromHex skips characters that are not hex digits, which is what allows the spaces in the
// literals. A mistyped character is dropped just as silently.
QByteArray h(const char *hex)
{
    return QByteArray::fromHex(hex);
}

std::string hexOf(QByteArrayView bytes)
{
    return bytes.toByteArray().toHex(' ').toUpper().toStdString();
}

// The message of the DerFormatError that `f` throws, or "" when it throws none.
QString formatErrorOf(const std::function<void()> &f)
{
    // Another exception type is not caught here and fails the test through the framework.
    try {
        f();
    } catch (const DerFormatError &e) {
        return e.message();
    }
    // Empty also stands for "nothing was thrown", so callers compare with a real message or check
    // that the result is not empty.
    return {};
}

// Works like formatErrorOf for ArgumentError and can also hand out the argument's name, which
// stays untouched when nothing is thrown.
QString argumentErrorOf(const std::function<void()> &f, QString *name = nullptr)
{
    try {
        f();
    } catch (const ArgumentError &e) {
        if (name)
            *name = e.name();
        return e.message();
    }
    return {};
}

} // namespace

// Sizes sit on both sides of each step: up to 127 the length is one octet, from 128 on a count
// octet comes first. So 127 is 7F, 128 is 81 80 and 256 is 82 01 00.
TEST(Der, LengthOctetsTakeTheShortestForm)
{
    const struct {
        qsizetype size;
        const char *header;
    } cases[] = {{0, "04 00"},          {127, "04 7F"},       {128, "04 81 80"},
                 {255, "04 81 FF"},     {256, "04 82 01 00"}, {65535, "04 82 FF FF"},
                 {65536, "04 83 01 00 00"}};
    for (const auto &c : cases) {
        const QByteArray encoded = Der::tlv(0x04, QByteArray(c.size, 'x'));
        const QByteArray header = h(c.header);
        // Just the header is compared as hex; the content can be 65536 octets long, and the size
        // check below accounts for it.
        EXPECT_EQ(hexOf(encoded.first(header.size())), hexOf(header)) << c.size;
        EXPECT_EQ(encoded.size(), header.size() + c.size);
        const auto node = DerNode::parse(encoded);
        EXPECT_EQ(node.length(), c.size);
        EXPECT_EQ(node.headerLength(), header.size());
    }
}

// A leading zero octet is added when the top bit would otherwise read as a sign: 127 fits in 7F,
// while 128 needs 00 80.
TEST(Der, IntegersUseMinimalTwosComplement)
{
    const struct {
        long long value;
        const char *der;
    } cases[] = {{0, "02 01 00"}, {1, "02 01 01"}, {3, "02 01 03"}, {127, "02 01 7F"},
                 {128, "02 02 00 80"}, {255, "02 02 00 FF"}, {256, "02 02 01 00"}, {65536, "02 03 01 00 00"}};
    for (const auto &c : cases) {
        const QByteArray der = Der::integer(BigInt(c.value));
        EXPECT_EQ(hexOf(der), hexOf(h(c.der))) << c.value;
        EXPECT_EQ(DerNode::parse(der).integer(), BigInt(c.value));
    }
    QString name;
    // The writer refuses negative values, although the reader below decodes them.
    EXPECT_EQ(argumentErrorOf([] { Der::integer(BigInt(-1)); }, &name), u"Negative integers unused"_s);
    EXPECT_EQ(name, u"value"_s);
}

// Content is two's complement: FF 7F is 65407 - 65536 = -129. Needless leading zeros, as in 00 00
// 01, are tolerated on reading.
TEST(Der, IntegerContentReadsAsSigned)
{
    const struct {
        const char *der;
        long long value;
    } cases[] = {{"02 01 80", -128}, {"02 02 00 80", 128}, {"02 01 FF", -1}, {"02 02 FF 7F", -129},
                 {"02 03 00 00 01", 1}};
    for (const auto &c : cases)
        EXPECT_EQ(DerNode::parse(h(c.der)).integer(), BigInt(c.value)) << c.der;
    EXPECT_EQ(formatErrorOf([] { DerNode::parse(h("02 00")).integer(); }), u"Empty INTEGER"_s);
    EXPECT_EQ(formatErrorOf([] { DerNode::parse(h("04 01 00")).integer(); }), u"Expected tag 0x2, found 0x4"_s);
}

// The first two numbers share one value, 40 * first + second: 1.2 gives 42, or 2A. Under 2 the
// second may be large: 2.999 gives 1079 = 8 * 128 + 55, which takes two base-128 octets, 88 37,
// with the top bit marking that more follow.
TEST(Der, ObjectIdentifiersEncodeAndDecode)
{
    const struct {
        const char16_t *dotted;
        const char *der;
    } cases[] = {
        {u"1.2.840.113549.1.7.2", "06 09 2A 86 48 86 F7 0D 01 07 02"},
        {u"1.2.840.113549.1.9.16.2.47", "06 0B 2A 86 48 86 F7 0D 01 09 10 02 2F"},
        {u"2.16.840.1.101.3.4.2.1", "06 09 60 86 48 01 65 03 04 02 01"},
        {u"2.999.3", "06 03 88 37 03"},
        {u"1.3.6.1", "06 03 2B 06 01"},
        {u"0.39", "06 01 27"},
    };
    for (const auto &c : cases) {
        const QString dotted = QString::fromUtf16(c.dotted);
        EXPECT_EQ(hexOf(Der::oid(dotted)), hexOf(h(c.der))) << dotted.toStdString();
        EXPECT_EQ(DerNode::parse(h(c.der)).oid(), dotted);
    }
}

TEST(Der, RefusesTextsThatAreNoObjectIdentifier)
{
    // Under 0 or 1 the second number must stay below 40, or 1.40 would encode like 2.0. The last
    // text has a number too large for 64 bits.
    for (const auto *text : {u"1.40", u"3.1", u"1", u"", u"1..2", u"1.2.x", u"1.-2", u"1.2.99999999999999999999"}) {
        QString name;
        EXPECT_EQ(argumentErrorOf([&] { Der::oid(QString::fromUtf16(text)); }, &name), u"Not an object identifier"_s)
            << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(name, u"dotted"_s);
    }
}

// An octet with its top bit set announces another one. The trailing 86 has no successor, so that
// unfinished group is dropped and the groups before it stand.
TEST(Der, DecodesObjectIdentifierContentAndDropsAnOpenLastGroup)
{
    EXPECT_EQ(Der::decodeOid(h("2B 06 01 86")), u"1.3.6.1"_s);
    // 50 hex is 80, and 80 - 2 * 40 leaves 0.
    EXPECT_EQ(Der::decodeOid(h("50")), u"2.0"_s);
    EXPECT_EQ(formatErrorOf([] { Der::decodeOid({}); }), u"Empty OBJECT IDENTIFIER"_s);
    // Here no group is ever finished, so there is nothing to return. The wording of these two
    // errors is left open.
    EXPECT_FALSE(formatErrorOf([] { Der::decodeOid(h("86 86")); }).isEmpty());
    // Eleven groups of seven bits make a number that goes beyond 64 bits.
    EXPECT_FALSE(formatErrorOf([] { Der::decodeOid(h("2B FF FF FF FF FF FF FF FF FF FF 01")); }).isEmpty());
}

// The two-digit year limits what can be written, so years outside 1950 to 2049 are refused instead
// of wrapping. Fractions of a second are dropped.
TEST(Der, UtcTimeCoversExactly1950To2049)
{
    EXPECT_EQ(hexOf(Der::utcTime(DateTime::utc(2024, 1, 31, 9, 5, 7, 250000))),
              hexOf(QByteArray(h("17 0D") + QByteArray("240131090507Z"))));
    // mid(2) skips the tag and length octets.
    EXPECT_EQ(Der::utcTime(DateTime::utc(1950, 1, 1)).mid(2), QByteArray("500101000000Z"));
    EXPECT_EQ(Der::utcTime(DateTime::utc(2049, 12, 31, 23, 59, 59)).mid(2), QByteArray("491231235959Z"));
    for (const auto &outside : {DateTime::utc(1949, 12, 31, 23, 59, 59), DateTime::utc(2050, 1, 1)}) {
        QString name;
        EXPECT_EQ(argumentErrorOf([&] { Der::utcTime(outside); }, &name), u"Outside the UTCTime range"_s);
        EXPECT_EQ(name, u"time"_s);
    }
    // A local value is written in UTC, whatever the zone.
    EXPECT_EQ(Der::utcTime(DateTime::utc(2024, 1, 31, 0, 30).toLocal()).mid(2), QByteArray("240131003000Z"));
    // In a zone ahead of UTC this local value already falls in 2050, so the range has to be
    // checked after the conversion.
    EXPECT_EQ(Der::utcTime(DateTime::utc(2049, 12, 31, 23, 59, 59).toLocal()).mid(2), QByteArray("491231235959Z"));
}

TEST(Der, ReadsUtcAndGeneralizedTimes)
{
    // Builds an element with a free choice of tag, so that a correct text can be tried under a
    // wrong one.
    const auto node = [](quint8 tag, const char *text) { return DerNode::parse(Der::tlv(tag, QByteArray(text))); };
    EXPECT_EQ(node(0x17, "491231235959Z").time(), DateTime::utc(2049, 12, 31, 23, 59, 59));
    EXPECT_EQ(node(0x17, "500101000000Z").time(), DateTime::utc(1950, 1, 1));
    // Seconds may be missing and read as zero; a fraction, as in the next line, is cut off.
    EXPECT_EQ(node(0x17, "2401310905Z").time(), DateTime::utc(2024, 1, 31, 9, 5));
    EXPECT_EQ(node(0x18, "20240131090507.5Z").time(), DateTime::utc(2024, 1, 31, 9, 5, 7));
    EXPECT_EQ(node(0x18, "20240131090507Z").time(), DateTime::utc(2024, 1, 31, 9, 5, 7));
    EXPECT_EQ(formatErrorOf([&] { node(0x17, "240131090507+0200").time(); }), u"Not a UTC time: 240131090507+0200"_s);
    // A four-digit year belongs to tag 18 hex; under 17 hex it is refused, not reinterpreted.
    EXPECT_EQ(formatErrorOf([&] { node(0x17, "20240131090507Z").time(); }), u"Not a UTC time: 20240131090507Z"_s);
    EXPECT_EQ(formatErrorOf([&] { node(0x04, "240131090507Z").time(); }), u"Not a UTC time: 240131090507Z"_s);
}

// The tag picks the decoding. Tag 14 hex tries UTF-8 first and falls back to Latin-1, so C3 A9 and
// a lone E9 both give é. Tag 16 hex replaces octets above 7F, and tag 1E hex reads big-endian
// pairs and drops an odd last octet.
TEST(Der, DecodesTheStringTypesOfNames)
{
    const struct {
        const char *der;
        QString text;
    } cases[] = {
        {"0C 02 C3 A9", u"é"_s},
        {"0C 01 FF", QString(QChar::ReplacementCharacter)},
        {"13 03 41 42 43", u"ABC"_s},
        {"16 02 41 C3", u"A"_s + QChar(QChar::ReplacementCharacter)},
        {"14 02 C3 A9", u"é"_s},
        {"14 01 E9", u"é"_s},
        {"1E 05 00 41 00 42 00", u"AB"_s},
        {"1E 02 06 27", u"\u0627"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DerNode::parse(h(c.der)).string(), c.text) << c.der;
    EXPECT_EQ(formatErrorOf([] { DerNode::parse(h("1C 04 00 00 00 41")).string(); }), u"Not a string type"_s);
}

// Encodings compare octet by octet, the shorter one padded with zeros. 04 01 FF sorts before 04 02
// AA BB because the second octet, 01 against 02, decides before the content is reached.
TEST(Der, SortsSetMembersWithZeroPadding)
{
    const QList<QByteArray> input = {h("04 02 AA BB"), h("04 01 FF")};
    const auto sorted = Der::sortEncodings(input);
    EXPECT_EQ(sorted, (QList<QByteArray>{h("04 01 FF"), h("04 02 AA BB")}));
    // The input list keeps its order; sorting works on a copy.
    EXPECT_EQ(input.first(), h("04 02 AA BB"));
    EXPECT_EQ(Der::compareEncodings(h("04 01 00"), h("04 01 00 00 00")), 0);
    EXPECT_LT(Der::compareEncodings(h("04 01 00"), h("04 01 00 01")), 0);
    // The result is the difference of the first unequal octets, 5 - 3, so callers should rely on
    // its sign and not expect 1 or -1.
    EXPECT_EQ(Der::compareEncodings(h("05"), h("03")), 2);
}

// Low tag bits all set (1F) announce a longer tag, and 80 as length an open end; both are refused.
// At most four length octets are read, so 85 fails before its value matters. A length of FF FF FF
// FF must be reported as running past the data, not wrap to a negative size.
TEST(Der, RefusesMalformedHeaders)
{
    const struct {
        const char *der;
        QString message;
    } cases[] = {
        {"", u"Unexpected end of DER data"_s},
        {"30", u"Unexpected end of DER data"_s},
        {"1F 01 00", u"High tag numbers are not supported"_s},
        {"30 80 00 00", u"Indefinite length is not DER"_s},
        {"04 85 00 00 00 00 01 00", u"Bad DER length"_s},
        {"04 82 01", u"Bad DER length"_s},
        {"04 03 01 02", u"DER element runs past the data"_s},
        {"04 84 FF FF FF FF 00", u"DER element runs past the data"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatErrorOf([&] { DerNode::parse(h(c.der)); }), c.message) << c.der;
    // Four length octets and a non-minimal long form are both read.
    EXPECT_EQ(DerNode::parse(h("04 84 00 00 00 01 AA")).length(), 1);
    EXPECT_EQ(DerNode::parse(h("04 81 05 01 02 03 04 05")).length(), 5);
}

TEST(Der, WalksChildrenWithinTheirParent)
{
    // A sequence of ten octets followed by a separate NULL; parsing reads the first element and
    // leaves the rest alone.
    const QByteArray der = h("30 08 02 01 05 04 03 AA BB CC 05 00");
    const auto root = DerNode::parse(der);
    EXPECT_EQ(root.end(), 10);
    const auto children = root.children();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].integer(), BigInt(5));
    EXPECT_EQ(hexOf(children[1].content()), "AA BB CC");
    EXPECT_EQ(hexOf(children[1].encoded()), "04 03 AA BB CC");
    // Offsets count from the start of the whole data: two header octets plus the three of the
    // first child.
    EXPECT_EQ(children[1].offset(), 5);
    EXPECT_EQ(DerNode::parse(der, 10).tag(), 0x05);
    EXPECT_TRUE(DerNode::parse(h("30 00")).children().isEmpty());
    EXPECT_EQ(formatErrorOf([&] { root.child(2); }), u"Element 2 missing"_s);
    EXPECT_EQ(formatErrorOf([] { DerNode::parse(h("04 01 00")).children(); }), u"Tag 0x4 is primitive"_s);
    // The data does hold all of the child's four octets, but the parent covers three, so it is the
    // parent's end that has to stop it.
    EXPECT_EQ(formatErrorOf([] { DerNode::parse(h("30 03 04 02 AA BB")).children(); }), u"Child runs past its parent"_s);
    EXPECT_EQ(children[0].toString(), u"DerNode(tag: 0x2, length: 1)"_s);
    EXPECT_EQ(root.toString(), u"DerNode(tag: 0x30, length: 8)"_s);
}

// The error points at the faulty element, here the empty INTEGER at offset 2, and carries the
// whole input, so that the offset can be looked up in it.
TEST(Der, FormatErrorsCarryTheElementOffset)
{
    const QByteArray der = h("30 05 02 00 04 01 00");
    try {
        DerNode::parse(der).child(0).integer();
        FAIL();
    } catch (const DerFormatError &e) {
        EXPECT_EQ(e.offset(), 2);
        EXPECT_EQ(e.bytes(), der);
    }
}

TEST(Der, ReadsBitStringsAfterTheUnusedBitsOctet)
{
    // The first content octet, 07, counts the unused bits and is left out. The data comes back
    // unmasked: the 1 in the last octet survives although it lies within the unused bits.
    EXPECT_EQ(hexOf(DerNode::parse(h("03 03 07 80 01")).bitStringBytes()), "80 01");
    EXPECT_TRUE(DerNode::parse(h("03 01 00")).bitStringBytes().isEmpty());
    EXPECT_EQ(formatErrorOf([] { DerNode::parse(h("03 00")).bitStringBytes(); }), u"Empty BIT STRING"_s);
}

TEST(Der, ConvertsBetweenIntegersAndOctets)
{
    EXPECT_EQ(Der::hex(h("00 0A FF")), u"000AFF"_s);
    EXPECT_EQ(Der::hex({}), QString());
    // Without a width zero has no octets at all; with one, the value is padded on the left.
    EXPECT_TRUE(Der::bigIntToBytes(BigInt(0)).isEmpty());
    EXPECT_EQ(Der::bigIntToBytes(BigInt(0), 4), h("00 00 00 00"));
    EXPECT_EQ(Der::bigIntToBytes(BigInt(0x1234), 4), h("00 00 12 34"));
    EXPECT_EQ(Der::bigIntToBytes(BigInt(65536)), h("01 00 00"));
    QString name;
    // 65536 needs three octets; a width too small is refused, as cutting would change the value.
    EXPECT_EQ(argumentErrorOf([] { Der::bigIntToBytes(BigInt(65536), 2); }, &name), u"Does not fit 2 bytes"_s);
    EXPECT_EQ(name, u"value"_s);
    EXPECT_EQ(Der::bytesToBigInt(h("00 00 01 00")), BigInt(256));
    EXPECT_EQ(Der::bytesToBigInt({}), BigInt(0));
    EXPECT_TRUE(Der::bytesEqual(h("01 02"), h("01 02")));
    EXPECT_FALSE(Der::bytesEqual(h("01 02"), h("01 02 00")));
}

TEST(Der, BuildsConstructedElements)
{
    EXPECT_EQ(hexOf(Der::sequence({Der::integer(BigInt(1)), Der::octetString(h("AA"))})), "30 06 02 01 01 04 01 AA");
    EXPECT_EQ(hexOf(Der::implicitConstructed({h("05 00")})), "A0 02 05 00");
    // Takes ready octets as they are, so the caller has to supply the leading 00 that keeps 8F
    // from reading as negative.
    EXPECT_EQ(hexOf(Der::integerOctets(h("00 8F 12"))), "02 03 00 8F 12");
    EXPECT_EQ(hexOf(Der::concat({h("01"), {}, h("02 03")})), "01 02 03");
}

TEST(BigInt, PrintsAndOrdersSignedValues)
{
    // 2 to the power of 64, one more than an unsigned 64-bit integer holds.
    EXPECT_EQ(BigInt::fromUnsignedBytes(h("01 00 00 00 00 00 00 00 00")).toString(), u"18446744073709551616"_s);
    EXPECT_EQ(BigInt(-129).toString(), u"-129"_s);
    EXPECT_EQ(BigInt(0).toString(), u"0"_s);
    // Between two negative values the larger magnitude is the smaller number, so comparing
    // magnitudes alone would get this wrong.
    EXPECT_LT(BigInt(-5), BigInt(-4));
    EXPECT_LT(BigInt(-1), BigInt(0));
    EXPECT_LT(BigInt(255), BigInt(256));
    EXPECT_EQ(BigInt(-255).abs(), BigInt(255));
    EXPECT_EQ(BigInt(255).bitLength(), 8);
    EXPECT_EQ(BigInt(256).bitLength(), 9);
}
