/*
 * Writes and reads the DER encoding of ASN.1 values. The encoders build each value from finished
 * content octets, putting tag and length in front, so nested structures are assembled from the
 * inside out. Reading starts at DerNode::parse(), which checks one header and records offsets into
 * the whole input; children() applies it again within the parent's bounds, and typed readers check
 * the tag before they interpret the content. Malformed input is reported as DerFormatError, while
 * values that cannot be encoded raise ArgumentError.
 */
#include "core/crypto/der.h"

#include "core/errors/argument_error.h"

#include <QStringDecoder>

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

QString tagHex(quint8 tag)
{
    return u"0x"_s + QString::number(tag, 16);
}

// Splits the value into 7-bit groups, lowest first, and writes them highest first with the top bit
// set on all but the last. 840 is 6 * 128 + 72 and becomes 86 48. Ten groups are enough for 64
// bits, and the do-while writes one octet for zero.
void appendBase128(QByteArray &out, std::uint64_t value)
{
    char groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 0) {
        --n;
        out.append(static_cast<char>(groups[n] | (n > 0 ? 0x80 : 0x00)));
    }
}

// A dotted arc: ASCII digits only, fitting 64 bits.
std::optional<std::uint64_t> parseArc(QStringView piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c.unicode() - u'0');
        // Tested before multiplying, because unsigned overflow would wrap silently and yield a
        // different arc.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// 7-bit ASCII, octets above 0x7F as U+FFFD.
QString asciiText(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<quint8>(c);
        text.append(b < 0x80 ? QChar(char16_t(b)) : QChar(QChar::ReplacementCharacter));
    }
    return text;
}

} // namespace

// ---- encoders ----

namespace {

// Tag and length octets of a value of `length` content octets.
void appendHeader(QByteArray &out, quint8 tag, qsizetype length)
{
    out.append(static_cast<char>(tag));
    // Lengths below 128 fit in one octet. Longer ones get a count octet followed by the length
    // itself, without leading zeros: 300 is written as 82 01 2C.
    if (length < 0x80) {
        out.append(static_cast<char>(length));
        return;
    }
    char octets[8];
    int n = 0;
    for (auto rest = static_cast<std::uint64_t>(length); rest != 0; rest >>= 8)
        octets[n++] = static_cast<char>(rest & 0xFF);
    out.append(static_cast<char>(0x80 | n));
    while (n > 0)
        out.append(octets[--n]);
}

// A constructed value written in one buffer: nested values are copied once, not once per level.
QByteArray constructed(quint8 tag, const QList<QByteArray> &parts)
{
    qsizetype total = 0;
    for (const auto &p : parts)
        total += p.size();
    QByteArray out;
    // Six spare octets hold the tag and a length field of up to five octets, so the buffer need
    // not grow for content below 4 GiB.
    out.reserve(total + 6);
    appendHeader(out, tag, total);
    for (const auto &p : parts)
        out.append(p);
    return out;
}

} // namespace

QByteArray Der::tlv(quint8 tag, QByteArrayView content)
{
    QByteArray out;
    out.reserve(content.size() + 6);
    appendHeader(out, tag, content.size());
    out.append(content);
    return out;
}

QByteArray Der::concat(const QList<QByteArray> &parts)
{
    qsizetype total = 0;
    for (const auto &p : parts)
        total += p.size();
    QByteArray out;
    out.reserve(total);
    for (const auto &p : parts)
        out.append(p);
    return out;
}

QByteArray Der::sequence(const QList<QByteArray> &parts)
{
    return constructed(0x30, parts);
}

// 0xA0 is the context-specific, constructed tag number 0; it stands in place of the tag the value
// would otherwise carry.
QByteArray Der::implicitConstructed(const QList<QByteArray> &parts)
{
    return constructed(0xA0, parts);
}

QByteArray Der::octetString(QByteArrayView bytes)
{
    return tlv(0x04, bytes);
}

// Writes the octets as they are, with no sign octet added, so the caller must pass complete
// INTEGER content. Use integer() to encode a number.
QByteArray Der::integerOctets(QByteArrayView bytes)
{
    return tlv(0x02, bytes);
}

QByteArray Der::integer(const BigInt &value)
{
    if (value.isNegative())
        throw ArgumentError(u"value"_s, u"Negative integers unused"_s, value.toString());
    QByteArray content = bigIntToBytes(value);
    // INTEGER content is signed and never empty. Zero therefore becomes 02 01 00, and 128 becomes
    // 02 02 00 80, since a lone 80 would read back as -128.
    if (content.isEmpty())
        content.append('\0');
    else if ((static_cast<quint8>(content[0]) & 0x80) != 0)
        content.prepend('\0');
    return tlv(0x02, content);
}

QByteArray Der::oid(QStringView dotted)
{
    const auto refuse = [&]() { return ArgumentError(u"dotted"_s, u"Not an object identifier"_s, dotted.toString()); };
    QList<std::uint64_t> arcs;
    for (const auto piece : dotted.split(u'.')) {
        const auto arc = parseArc(piece);
        if (!arc)
            throw refuse();
        arcs.append(*arc);
    }
    // The first two arcs share one number, 40 * first + second, so the second must stay below 40
    // under 0 and 1. Under 2 it is unbounded, and the last condition keeps the added 80 from
    // overflowing.
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] > 39)
        || arcs[1] > std::numeric_limits<std::uint64_t>::max() - 80)
        throw refuse();
    QByteArray content;
    // For 1.2 this is 42, the single octet 2A.
    appendBase128(content, arcs[0] * 40 + arcs[1]);
    for (qsizetype i = 2; i < arcs.size(); ++i)
        appendBase128(content, arcs[i]);
    return tlv(0x06, content);
}

QByteArray Der::utcTime(const DateTime &time)
{
    const auto f = time.toUtc().fields();
    // Only two year digits are written; this range is the one in which parseTime() maps them back
    // to the same year.
    if (f.year < 1950 || f.year > 2049)
        throw ArgumentError(u"time"_s, u"Outside the UTCTime range"_s, time.toIso8601());
    // YYMMDDHHMMSSZ, written in place: every signature carries one.
    char text[13];
    int i = 0;
    for (const int v : {f.year % 100, f.month, f.day, f.hour, f.minute, f.second}) {
        text[i++] = char('0' + v / 10);
        text[i++] = char('0' + v % 10);
    }
    text[i] = 'Z';
    return tlv(0x17, QByteArrayView(text, sizeof text));
}

QList<QByteArray> Der::sortEncodings(const QList<QByteArray> &encodings)
{
    QList<QByteArray> sorted = encodings;
    // compareEncodings() can call different encodings equal, and the stable sort keeps those in
    // their given order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QByteArray &a, const QByteArray &b) { return compareEncodings(a, b) < 0; });
    return sorted;
}

// The shorter encoding is treated as if padded with zero octets at its end, the order DER
// prescribes for SET OF. 01 and 01 00 therefore compare equal, so a result of 0 does not prove
// identical octets.
int Der::compareEncodings(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int x = i < a.size() ? static_cast<quint8>(a[i]) : 0;
        const int y = i < b.size() ? static_cast<quint8>(b[i]) : 0;
        if (x != y)
            return x - y;
    }
    return 0;
}

// ---- helpers ----

QString Der::hex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex().toUpper());
}

// Without a length the result is minimal, and empty for zero. With one it is padded on the left:
// 256 in four octets is 00 00 01 00. A value that is too large is refused, not cut.
QByteArray Der::bigIntToBytes(const BigInt &value, std::optional<qsizetype> length)
{
    if (value.isNegative())
        throw ArgumentError(u"value"_s, u"Negative integers unused"_s, value.toString());
    QByteArray bytes = value.magnitude();
    if (!length)
        return bytes;
    if (bytes.size() > *length)
        throw ArgumentError(u"value"_s, u"Does not fit %1 bytes"_s.arg(*length), value.toString());
    return QByteArray(*length - bytes.size(), '\0') + bytes;
}

BigInt Der::bytesToBigInt(QByteArrayView bytes)
{
    return BigInt::fromUnsignedBytes(bytes);
}

QString Der::decodeOid(QByteArrayView content)
{
    if (content.isEmpty())
        throw DerFormatError(u"Empty OBJECT IDENTIFIER"_s, content.toByteArray());
    QList<std::uint64_t> subIds;
    std::uint64_t current = 0;
    for (const char c : content) {
        const auto b = static_cast<quint8>(c);
        // The next step shifts left by seven, so the top seven bits must still be clear or they
        // would be lost.
        if (current > (std::numeric_limits<std::uint64_t>::max() >> 7))
            throw DerFormatError(u"OBJECT IDENTIFIER arc too large"_s, content.toByteArray());
        // Each octet adds seven bits, and a clear top bit closes the number: 2A 86 48 gives 42 and
        // 840, read as 1.2.840.
        current = (current << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            subIds.append(current);
            current = 0;
        }
    }
    // A group still open at the end is dropped; with no complete group there is nothing to read.
    if (subIds.isEmpty())
        throw DerFormatError(u"Malformed OBJECT IDENTIFIER"_s, content.toByteArray());
    // Undoes the joining of the first two arcs: 0 to 39 belong to arc 0, 40 to 79 to arc 1, and
    // everything above to arc 2, so 85 reads as 2.5.
    const std::uint64_t first = subIds[0];
    QString text;
    if (first <= 39)
        text = u"0."_s + QString::number(first);
    else if (first <= 79)
        text = u"1."_s + QString::number(first - 40);
    else
        text = u"2."_s + QString::number(first - 80);
    for (qsizetype i = 1; i < subIds.size(); ++i)
        text += u'.' + QString::number(subIds[i]);
    return text;
}

bool Der::bytesEqual(QByteArrayView a, QByteArrayView b)
{
    // The sizes are compared first because this form of std::equal reads as many octets from b as
    // a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// ---- reading ----

DerNode DerNode::parse(const QByteArray &bytes, qsizetype start)
{
    const auto failAt = [&](const QString &message) { return DerFormatError(message, bytes, start); };
    if (start < 0 || bytes.size() - start < 2)
        throw failAt(u"Unexpected end of DER data"_s);
    const auto tag = static_cast<quint8>(bytes[start]);
    // Five set low bits announce a tag number that continues in further octets, which the
    // one-octet tag field cannot hold.
    if ((tag & 0x1F) == 0x1F)
        throw failAt(u"High tag numbers are not supported"_s);
    const auto first = static_cast<quint8>(bytes[start + 1]);
    if (first == 0x80)
        throw failAt(u"Indefinite length is not DER"_s);
    qsizetype length = first;
    qsizetype header = 2;
    // In the long form the low seven bits count the length octets that follow. 82 01 2C gives n =
    // 2, a length of 300 and a header of 4 octets.
    if (first > 0x80) {
        const int n = first & 0x7F;
        if (n > 4 || bytes.size() - (start + 2) < n)
            throw failAt(u"Bad DER length"_s);
        length = 0;
        for (int i = 0; i < n; ++i)
            length = (length << 8) | static_cast<quint8>(bytes[start + 2 + i]);
        header = 2 + n;
    }
    // Subtracts from the size instead of adding to the length, so a huge stated length cannot
    // overflow the comparison.
    if (bytes.size() - (start + header) < length)
        throw failAt(u"DER element runs past the data"_s);
    DerNode node;
    // The node keeps the whole input with absolute offsets, so an error in a nested element
    // reports its position in the full data.
    node.m_bytes = bytes;
    node.m_offset = start;
    node.m_tag = tag;
    node.m_headerLength = header;
    node.m_length = length;
    return node;
}

// The result is a view into the input and must not outlive the octets it points to.
QByteArrayView DerNode::content() const
{
    return QByteArrayView(m_bytes).sliced(m_offset + m_headerLength, m_length);
}

QByteArrayView DerNode::encoded() const
{
    return QByteArrayView(m_bytes).sliced(m_offset, m_headerLength + m_length);
}

QList<DerNode> DerNode::children() const
{
    if (!isConstructed())
        throw DerFormatError(u"Tag %1 is primitive"_s.arg(tagHex(m_tag)), m_bytes);
    QList<DerNode> result;
    qsizetype pos = m_offset + m_headerLength;
    const qsizetype stop = end();
    // Each child takes at least its two header octets, so the position always advances and the
    // loop ends. An empty constructed value gives an empty list.
    while (pos < stop) {
        DerNode child = parse(m_bytes, pos);
        // parse() checks only against the end of the whole input, so a child that reaches beyond
        // its parent has to be caught here.
        if (child.end() > stop)
            throw DerFormatError(u"Child runs past its parent"_s, m_bytes, pos);
        pos = child.end();
        result.append(std::move(child));
    }
    return result;
}

DerNode DerNode::child(qsizetype index) const
{
    // Parses all children on each call, so a malformed later sibling also makes child(0) throw.
    // Call children() once when several are needed.
    const auto all = children();
    if (index < 0 || index >= all.size())
        throw DerFormatError(u"Element %1 missing"_s.arg(index), m_bytes, m_offset);
    return all[index];
}

// Always throws; string() and time() depend on it not returning.
void DerNode::fail(const QString &message) const
{
    throw DerFormatError(message, m_bytes, m_offset);
}

void DerNode::expectTag(quint8 expected) const
{
    if (m_tag != expected)
        fail(u"Expected tag %1, found %2"_s.arg(tagHex(expected), tagHex(m_tag)));
}

BigInt DerNode::integer() const
{
    expectTag(0x02);
    if (m_length == 0)
        fail(u"Empty INTEGER"_s);
    // The content is signed, so 02 01 FF reads as -1.
    return BigInt::fromTwosComplement(content());
}

QByteArrayView DerNode::bitStringBytes() const
{
    expectTag(0x03);
    if (m_length == 0)
        fail(u"Empty BIT STRING"_s);
    // The first content octet counts the unused bits at the end and is not part of the data.
    return content().sliced(1);
}

QString DerNode::oid() const
{
    expectTag(0x06);
    return Der::decodeOid(content());
}

// Picks the decoding by tag: UTF8String, PrintableString and IA5String, TeletexString, then
// BMPString.
QString DerNode::string() const
{
    const QByteArrayView c = content();
    switch (m_tag) {
    case 0x0C:
        return QString::fromUtf8(c);
    case 0x13:
    case 0x16:
        return asciiText(c);
    case 0x14: {
        // TeletexString content is tried as UTF-8 and read as Latin-1 if that fails. Stateless
        // makes a sequence cut off at the end count as an error instead of being held for more
        // input.
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // decode() converts only when its result is assigned to a QString, so hasError() means
        // something only after this line.
        QString text = strict.decode(c);
        return strict.hasError() ? QString::fromLatin1(c) : text;
    }
    case 0x1E: {
        QString text;
        text.reserve(c.size() / 2);
        // Two octets form one UTF-16 unit, high octet first: 00 41 is "A".
        for (qsizetype i = 0; i + 1 < c.size(); i += 2)
            text.append(QChar(static_cast<char16_t>((static_cast<quint8>(c[i]) << 8) | static_cast<quint8>(c[i + 1]))));
        return text;
    }
    default:
        fail(u"Not a string type"_s);
    }
}

namespace {

// Reads `count` ASCII digits at `pos`; false when any is not a digit.
bool readDigits(QByteArrayView text, qsizetype pos, int count, int &value)
{
    if (pos + count > text.size())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// YYMMDDhhmm[ss]Z (UTCTime) or YYYYMMDDhhmm[ss][.f+]Z (GeneralizedTime), matched whole.
std::optional<DateTime> parseTime(QByteArrayView text, bool generalized)
{
    const int yearDigits = generalized ? 4 : 2;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    qsizetype pos = 0;
    if (!readDigits(text, pos, yearDigits, year))
        return std::nullopt;
    pos += yearDigits;
    for (int *field : {&month, &day, &hour, &minute}) {
        if (!readDigits(text, pos, 2, *field))
            return std::nullopt;
        pos += 2;
    }
    // Seconds may be absent. The position then stays where it is, and the checks below expect the
    // fraction or the Z there.
    if (readDigits(text, pos, 2, second))
        pos += 2;
    // The fraction must have at least one digit, but its value is dropped; the result has whole
    // seconds.
    if (generalized && pos < text.size() && text[pos] == '.') {
        const qsizetype fractionStart = ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        if (pos == fractionStart)
            return std::nullopt;
    }
    // The Z must be the very last octet, which refuses numeric offsets as well as trailing data.
    if (pos + 1 != text.size() || text[pos] != 'Z')
        return std::nullopt;
    if (!generalized)
        year += year < 50 ? 2000 : 1900;
    return DateTime::utc(year, month, day, hour, minute, second);
}

} // namespace

DateTime DerNode::time() const
{
    std::optional<DateTime> t;
    if (m_tag == 0x17 || m_tag == 0x18)
        t = parseTime(content(), m_tag == 0x18);
    // Reached both for a foreign tag and for a text that does not match; after it `t` holds a
    // value.
    if (!t)
        fail(u"Not a UTC time: "_s + asciiText(content()));
    return *t;
}

QString DerNode::toString() const
{
    return u"DerNode(tag: 0x"_s + QString::number(m_tag, 16) + u", length: "_s + QString::number(m_length) + u')';
}

} // namespace ravlo
