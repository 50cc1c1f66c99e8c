/*
 * Walks a JSON object in its own order and writes the canonical tokens into one output buffer, as
 * UTF-16 text or directly as UTF-8 bytes. Serializer is one template for both: the two
 * putCodePoint overloads hold the difference in encoding, and the other helpers only cast ASCII
 * units. Names and lists are handled in property, scalars in valueForm, and the two call each
 * other to descend into nested objects. Each token claims room for its worst case, writes through
 * a raw pointer and commits the end it reached, so too small a claim would write past the room
 * claimed. A value without a canonical form throws midway, before take is reached.
 */
#include "domain/services/canonical_serializer.h"

#include "core/errors/argument_error.h"
#include "core/json/output_buffer.h"
#include "core/json/plain_decimal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes one code point, or one lone surrogate, in the output's encoding. UTF-16 keeps a lone
// surrogate as it is; UTF-8 has no form for it and writes U+FFFD, as QString::toUtf8 does.
inline char16_t *putCodePoint(char16_t *at, const char16_t *units, qsizetype count)
{
    at[0] = units[0];
    if (count == 2)
        at[1] = units[1];
    return at + count;
}

// Writes at most three bytes for each UTF-16 unit, the bound the callers' claims rest on: a pair
// takes four bytes for two units. D83D DE00, for example, gives 0x10000 + 0xF400 + 0x200 =
// U+1F600, written as F0 9F 98 80.
inline char *putCodePoint(char *at, const char16_t *units, qsizetype count)
{
    const char32_t c = units[0];
    if (count == 2) {
        const char32_t cp = 0x10000 + ((c - 0xd800) << 10) + (char32_t(units[1]) - 0xdc00);
        *at++ = static_cast<char>(0xf0 | (cp >> 18));
        *at++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        *at++ = static_cast<char>(0x80 | (cp & 0x3f));
    } else if (c < 0x80) {
        *at++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *at++ = static_cast<char>(0xc0 | (c >> 6));
        *at++ = static_cast<char>(0x80 | (c & 0x3f));
    } else if (c >= 0xd800 && c <= 0xdfff) {
        *at++ = static_cast<char>(0xef);
        *at++ = static_cast<char>(0xbf);
        *at++ = static_cast<char>(0xbd);
    } else {
        *at++ = static_cast<char>(0xe0 | (c >> 12));
        *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        *at++ = static_cast<char>(0x80 | (c & 0x3f));
    }
    return at;
}

// Code units making up the code point at units[i]: a high surrogate followed by a low one is one
// code point; any other surrogate stands alone.
inline qsizetype codePointLength(const char16_t *units, qsizetype i, qsizetype n)
{
    // The test of i + 1 < n comes before the next unit is read, so a high surrogate at the very
    // end counts as one unit and is not paired with whatever follows the text.
    const char16_t c = units[i];
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < n && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff)
        return 2;
    return 1;
}

template<typename Unit>
inline Unit *putEscape(Unit *at, char16_t c)
{
    at[0] = Unit('\\');
    at[1] = Unit('u');
    at[2] = Unit(kHex[(c >> 12) & 0xf]);
    at[3] = Unit(kHex[(c >> 8) & 0xf]);
    at[4] = Unit(kHex[(c >> 4) & 0xf]);
    at[5] = Unit(kHex[c & 0xf]);
    return at + 6;
}

// Widens by a plain cast, which is right only for characters below 0x80. The count n leaves out
// the literal's closing NUL.
template<typename Unit>
inline Unit *putAscii(Unit *at, const char *text, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        at[i] = Unit(text[i]);
    return at + n;
}

// Names the kind of a refused value for the error text. An alternative without a branch of its own
// falls through to "value".
QString describe(const JsonValue &value)
{
    const auto &storage = value.storage();
    if (value.isNull())
        return u"null"_s;
    if (std::holds_alternative<JsonArray>(storage))
        return u"list"_s;
    if (std::holds_alternative<double>(storage))
        return u"double"_s;
    if (const auto *u = std::get_if<JsonUnsupported>(&storage))
        return u->typeName;
    return u"value"_s;
}

[[noreturn]] void unsupported(const JsonValue &value)
{
    throw ArgumentError(u"value"_s, u"Unsupported value"_s, describe(value));
}

// The length is compared first, so that most keys are settled without building a lower-cased copy.
// Only document asks this, so a "signatures" member deeper in the tree is written like any other.
bool isSignaturesKey(const QString &key)
{
    return key.size() == 10 && key.toLower() == u"signatures";
}

// valueForm switches on the alternative's index.
template<std::size_t I, typename T>
constexpr bool kAlternative = std::is_same_v<std::variant_alternative_t<I, JsonValue::Storage>, T>;
// The case labels in valueForm are bare numbers. If the alternatives of JsonValue::Storage are
// reordered, the build stops here instead of values being written in another type's form.
static_assert(kAlternative<1, bool> && kAlternative<2, std::int64_t> && kAlternative<3, Decimal>
              && kAlternative<4, RawJsonNumber> && kAlternative<5, QString> && kAlternative<7, JsonObject>);

// Buffer is the type handed back and Unit the element it stores; Unit also picks the putCodePoint
// overload at compile time.
template<typename Buffer, typename Unit>
class Serializer
{
public:
    explicit Serializer(qsizetype initial) : m_out(initial) {}

    void document(const JsonObject &document)
    {
        for (const auto &[key, value] : document) {
            if (!isSignaturesKey(key))
                property(key, value);
        }
    }

    Buffer take() { return m_out.take(); }

private:
    // A list writes its name once for itself and once more before each element.
    // {"lines":[{"qty":1},{"qty":2}]} becomes "LINES""LINES""QTY""1""LINES""QTY""2", and an empty
    // list leaves just "LINES". A null member leaves no trace, not even its name.
    void property(const QString &key, const JsonValue &value)
    {
        if (value.isNull())
            return;
        if (const auto *list = std::get_if<JsonArray>(&value.storage())) {
            name(key);
            for (const JsonValue &element : *list) {
                // Null is skipped as a member but refused as an element: dropping it would give a
                // list with a gap the same text as one without.
                if (element.isNull() || std::holds_alternative<JsonArray>(element.storage()))
                    unsupported(element);
                name(key);
                valueForm(element);
            }
            return;
        }
        name(key);
        valueForm(value);
    }

    // Writes the value alone, since the caller has already written its name. An object adds no
    // marks of its own, so an empty one contributes nothing after that name.
    void valueForm(const JsonValue &value)
    {
        const auto &storage = value.storage();
        switch (storage.index()) {
        case 1: { // bool
            const bool b = std::get<bool>(storage);
            // Seven is the length of "false" with its quotes; "true" uses six of them, and commit
            // takes the end really reached.
            Unit *at = m_out.claim(7);
            m_out.commit(b ? putAscii(at, "\"true\"", 6) : putAscii(at, "\"false\"", 7));
            return;
        }
        case 2: { // integer
            // The longest 64-bit value, -9223372036854775808, has 20 characters, so to_chars
            // cannot run out of room and its error code needs no check.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, std::get<std::int64_t>(storage)).ptr;
            quoted(digits, end - digits);
            return;
        }
        case 3:
            decimal(std::get<Decimal>(storage));
            return;
        case 4: { // the number's text as it is
            const QString &text = std::get<RawJsonNumber>(storage).text;
            const qsizetype n = text.size();
            const auto *units = reinterpret_cast<const char16_t *>(text.constData());
            // Three bytes for each unit cover the UTF-8 case, and two more the quotes. The text is
            // neither parsed nor escaped, so 1.50 stays "1.50".
            Unit *at = m_out.claim(n * 3 + 2);
            *at++ = Unit('"');
            for (qsizetype i = 0; i < n;) {
                const qsizetype len = codePointLength(units, i, n);
                at = putCodePoint(at, units + i, len);
                i += len;
            }
            *at++ = Unit('"');
            m_out.commit(at);
            return;
        }
        case 5:
            stringLiteral(std::get<QString>(storage));
            return;
        case 7:
            for (const auto &[key, member] : std::get<JsonObject>(storage))
                property(key, member);
            return;
        default: // null, double, list, unsupported
            unsupported(value);
        }
    }

    // For ASCII text that needs no escaping, since it is copied as it stands between the quotes.
    void quoted(const char *text, qsizetype n)
    {
        Unit *at = m_out.claim(n + 2);
        *at++ = Unit('"');
        at = putAscii(at, text, n);
        *at++ = Unit('"');
        m_out.commit(at);
    }

    // The key upper-cased independently of any locale, and not escaped.
    void name(const QString &key)
    {
        const qsizetype n = key.size();
        const auto *units = reinterpret_cast<const char16_t *>(key.constData());
        bool ascii = true;
        for (qsizetype i = 0; i < n && ascii; ++i)
            ascii = units[i] < 0x80;
        // ASCII keys are upper-cased in place, with no temporary string; from 'a' to 'A' is a step
        // of 32.
        if (ascii) {
            Unit *at = m_out.claim(n + 2);
            *at++ = Unit('"');
            for (qsizetype i = 0; i < n; ++i) {
                const char16_t c = units[i];
                *at++ = Unit(c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c);
            }
            *at++ = Unit('"');
            m_out.commit(at);
            return;
        }
        // Upper-casing can lengthen a key, as "straße" becomes "STRASSE", so the claim must use
        // the new length m and not n.
        const QString upper = key.toUpper();
        const qsizetype m = upper.size();
        const auto *upperUnits = reinterpret_cast<const char16_t *>(upper.constData());
        Unit *at = m_out.claim(m * 3 + 2);
        *at++ = Unit('"');
        for (qsizetype i = 0; i < m;) {
            const qsizetype len = codePointLength(upperUnits, i, m);
            at = putCodePoint(at, upperUnits + i, len);
            i += len;
        }
        *at++ = Unit('"');
        m_out.commit(at);
    }

    void stringLiteral(const QString &text)
    {
        const qsizetype n = text.size();
        const auto *units = reinterpret_cast<const char16_t *>(text.constData());
        Unit *at = m_out.claim(n * 6 + 2);
        *at++ = Unit('"');
        for (qsizetype i = 0; i < n;) {
            const char16_t c = units[i];
            // Printable ASCII goes straight through, and so does 0x7f, which is not escaped.
            if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
                *at++ = Unit(c);
                ++i;
                continue;
            }
            switch (c) {
            case 0x08:
                at = putAscii(at, "\\b", 2);
                break;
            case 0x09:
                at = putAscii(at, "\\t", 2);
                break;
            case 0x0a:
                at = putAscii(at, "\\n", 2);
                break;
            case 0x0c:
                at = putAscii(at, "\\f", 2);
                break;
            case 0x0d:
                at = putAscii(at, "\\r", 2);
                break;
            case u'"':
                at = putAscii(at, "\\\"", 2);
                break;
            case u'\\':
                at = putAscii(at, "\\\\", 2);
                break;
            // These three lie above the control range, so the default branch would write them
            // unescaped; they need cases of their own.
            case 0x85:
            case 0x2028:
            case 0x2029:
                at = putEscape(at, c);
                break;
            default:
                if (c < 0x20) {
                    at = putEscape(at, c);
                } else {
                    const qsizetype len = codePointLength(units, i, n);
                    at = putCodePoint(at, units + i, len);
                    i += len;
                    // i already stands past the code point, which may be two units long; falling
                    // through to the shared increment would skip the unit after it.
                    continue;
                }
            }
            ++i;
        }
        *at++ = Unit('"');
        m_out.commit(at);
    }

    // The plain minimal form that EtaJsonWriter writes, so that the JSON sent and the signed text
    // carry the same digits.
    void decimal(const Decimal &d)
    {
        const PlainDecimal plain(d);
        Unit *at = m_out.claim(plain.maxSize() + 2);
        *at++ = Unit('"');
        at = plain.write(at);
        *at++ = Unit('"');
        m_out.commit(at);
    }

    OutputBuffer<Buffer, Unit> m_out;
};

} // namespace

QString CanonicalSerializer::serializeDocument(const JsonObject &document)
{
    // The two arguments belong together: QString holds char16_t units, QByteArray holds char.
    Serializer<QString, char16_t> serializer(1024);
    serializer.document(document);
    return serializer.take();
}

QByteArray CanonicalSerializer::serializeDocumentUtf8(const JsonObject &document)
{
    Serializer<QByteArray, char> serializer(4096);
    serializer.document(document);
    return serializer.take();
}

} // namespace ravlo
