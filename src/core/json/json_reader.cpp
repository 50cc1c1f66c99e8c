/*
 * Reads fields out of loosely formed JSON objects: keys match regardless of case, may have
 * aliases, and values are converted between strings, numbers and booleans where that makes sense.
 * A reader holds a shared State, and readers of nested objects point into the same document
 * instead of copying it. The typed getters find their member through value(), which treats null as
 * absent, and then convert by the type found. A value that cannot be converted gives an absent
 * result rather than an exception; only constructing a reader from something other than an object
 * throws.
 */
#include "core/json/json_reader.h"

#include "core/errors/argument_error.h"
#include "core/json/eta_date_time.h"
#include "core/json/outside_json.h"
#include "core/json/white_space.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

using Json = JsonReader::Json;
using Type = Json::value_t;

// `object` points either at the root itself or at an object somewhere inside it, so it is valid
// only as long as `root` is held.
struct JsonReader::State
{
    std::shared_ptr<const Json> root; // keeps `object` alive; shared by readers of nested objects
    const Json *object = nullptr;
};

namespace {

std::string toUtf8(QStringView text)
{
    // Keys are nearly always ASCII, and short enough to need no allocation that way.
    std::string ascii(static_cast<std::size_t>(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The first character outside ASCII discards the partial copy, and the whole text is
        // converted again.
        if (c >= 0x80) {
            const QByteArray bytes = text.toUtf8();
            return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
        ascii[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return ascii;
}

std::string lowerKey(std::string key)
{
    for (char &c : key) {
        // Outside ASCII the whole key goes through QString for Unicode lower-casing. The letters
        // already lowered in place are unaffected by being lowered again.
        if (static_cast<unsigned char>(c) >= 0x80)
            return toUtf8(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())).toLower());
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// lowerKey(key) == lower, for an ASCII key without making its lower-case copy.
bool asciiKeyLowersTo(std::string_view key, std::string_view lower)
{
    // Lower-casing ASCII never changes the length, so keys of different sizes cannot match.
    if (key.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// The member whose key in lower case is `lower`, the last of several; nullptr when none is. Objects
// read are small and most are asked a few keys, so a scan costs less than indexing every object.
const Json *memberByLowerKey(const Json &object, const std::string &lower)
{
    const Json *found = nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string &key = it.key();
        // A key outside ASCII takes the slower way, as its lower-case form can differ in bytes and
        // even in length. The scan does not stop at a match, which is what makes the last one win.
        if (isAscii(key) ? asciiKeyLowersTo(key, lower) : lowerKey(key) == lower)
            found = &it.value();
    }
    return found;
}

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Shortest digits that read back to the same double, laid out plainly between 1e-6 and 1e21.
QString doubleText(double d)
{
    if (std::isnan(d))
        return u"NaN"_s;
    if (std::isinf(d))
        return d < 0 ? u"-Infinity"_s : u"Infinity"_s;
    // Zero is handled apart because its magnitude is below 1e-6 and would otherwise be laid out
    // with an exponent.
    if (d == 0)
        return std::signbit(d) ? u"-0.0"_s : u"0.0"_s;

    // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
    // the buffer suffices.
    char sci[32];
    const auto end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
    // sci is [-]d[.ddd]e±xx
    const char *p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // The significant digits without sign and point: 125 is written 1.25e+02 and gives "125" with
    // exponent 2.
    std::string digits;
    const char *e = p;
    for (; e < end && *e != 'e'; ++e) {
        if (*e != '.')
            digits.push_back(*e);
    }
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);

    std::string out;
    if (negative)
        out.push_back('-');
    const double magnitude = std::fabs(d);
    // 1.5e-7 comes out as "1.5e-7": the exponent was read as a number, so the padding zero of
    // "e-07" is gone.
    if (magnitude >= 1e21 || magnitude < 1e-6) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        out.append(std::to_string(std::abs(exponent)));
    } else if (exponent < 0) {
        // 0.00125 has digits "125" and exponent -3, so two zeros follow "0." and the result is
        // "0.00125".
        out.append("0.");
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits);
    } else {
        // `whole` is the number of digits before the point. For 1250 it is 4, so "125" is padded
        // to "1250" and ends in ".0"; for 12.5 it is 2, which splits "125" into "12" and "5".
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out.append(digits);
            out.append(whole - digits.size(), '0');
            out.append(".0");
        } else {
            out.append(digits, 0, whole);
            out.push_back('.');
            out.append(digits, whole);
        }
    }
    return QString::fromLatin1(out);
}

// Drops the fraction toward zero. The range is tested first because casting a double that does not
// fit an integer is undefined behaviour.
std::optional<std::int64_t> truncated(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // 2^63 is exact as a double; anything from it upward does not fit.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

bool hexDigit(char16_t c, unsigned &v)
{
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    else
        return false;
    return true;
}

// Optional sign, then decimal digits, or hexadecimal digits after 0x; absent on overflow.
std::optional<std::int64_t> integerText(QStringView t)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Nothing is left after the sign or the "0x", so there is no number.
    if (i == t.size())
        return std::nullopt;
    // Accumulate the magnitude negatively so that the smallest integer fits.
    std::int64_t value = 0;
    for (; i < t.size(); ++i) {
        unsigned digit = 0;
        // hexDigit accepts letters in either base; the comparison with `base` is what refuses
        // "12a" as a decimal.
        if (!hexDigit(t[i].unicode(), digit) || digit >= base)
            return std::nullopt;
        if (__builtin_mul_overflow(value, static_cast<std::int64_t>(base), &value)
            || __builtin_sub_overflow(value, static_cast<std::int64_t>(digit), &value))
            return std::nullopt;
    }
    if (negative)
        return value;
    // The magnitude 2^63 is valid only with a minus sign; negating it here would overflow.
    if (value == std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return -value;
}

std::optional<std::int64_t> integerFromText(QStringView text)
{
    const QStringView t = trimmedText(text);
    // This handles plain and hexadecimal integers. Texts it refuses, including those that
    // overflow, get a second reading as a Decimal: "12.9" gives 12 and "1e3" gives 1000.
    if (auto i = integerText(t))
        return i;
    // A decimal number (sign, fraction, exponent) is read exactly, then truncated toward zero.
    const auto d = Decimal::parse(t.toString());
    if (!d)
        return std::nullopt;
    std::int64_t out = 0;
    if (!d->rounded(0, Decimal::Rounding::TowardZero).toInt64(out))
        return std::nullopt;
    return out;
}

// `lower` must already be in lower case; only `s` is folded.
bool equalsIgnoringAsciiCase(const std::string &s, std::string_view lower)
{
    if (s.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// Leading white space of UTF-8 text, by the same rule as for texts.
std::string_view skipLeadingSpace(std::string_view text)
{
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        if (c < 0x80) {
            if (!isTrimmedSpace(c))
                break;
            text.remove_prefix(1);
            continue;
        }
        // The lead byte tells how long the UTF-8 sequence is: 0xe2, for example, starts one of
        // three bytes. A sequence cut off by the end of the text stops the skipping.
        std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
        if (length > text.size())
            break;
        const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(length));
        // A four-byte character decodes to two UTF-16 units, so the size test stops there before a
        // single unit is looked at.
        if (decoded.size() != 1 || !isTrimmedSpace(decoded[0].unicode()))
            break;
        text.remove_prefix(length);
    }
    return text;
}

// True when arrays and objects nest deeper than the limit; strings are skipped.
} // namespace

// Null, arrays and objects have no scalar text. Unsigned numbers have a case of their own because
// they can exceed the signed 64-bit range.
std::optional<QString> jsonScalarText(const Json &value)
{
    switch (value.type()) {
    case Type::string:
        return fromUtf8(value.get_ref<const std::string &>());
    case Type::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Type::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Type::number_float:
        return doubleText(value.get<double>());
    case Type::boolean:
        return value.get<bool>() ? u"true"_s : u"false"_s;
    default:
        return std::nullopt;
    }
}

// The null second argument stands for the root itself.
JsonReader::JsonReader(Json object) : JsonReader(std::make_shared<const Json>(std::move(object)), nullptr) {}

JsonReader::JsonReader(std::shared_ptr<const Json> root, const Json *object)
{
    auto state = std::make_shared<State>();
    // Must come before `root` is moved from, or root.get() would return null.
    state->object = object ? object : root.get();
    state->root = std::move(root);
    if (!state->object->is_object())
        throw ArgumentError(u"object"_s, u"A JSON object is needed"_s);
    m_state = std::move(state);
}

// An object is copied into a document of its own, so the reader does not depend on `value` staying
// alive. A string is parsed as JSON text.
std::optional<JsonReader> JsonReader::tryFrom(const Json &value)
{
    if (value.is_object())
        return JsonReader(value);
    if (value.is_string())
        return tryFromUtf8(value.get_ref<const std::string &>());
    return std::nullopt;
}

std::optional<JsonReader> JsonReader::tryFrom(QStringView text)
{
    // `bytes` only has to last for the call, as the reader returned owns its parsed document.
    const QByteArray bytes = trimmedLeft(text).toUtf8();
    return tryFromUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::optional<JsonReader> JsonReader::tryFromUtf8(std::string_view text)
{
    // A decoded string is tried again; the loop unwraps an object encoded any number of times.
    std::string decodedText;
    for (;;) {
        text = skipLeadingSpace(text);
        // Only an object, or a string that may hold one, can lead to a reader, so other input is
        // refused before it is parsed.
        if (text.empty() || (text[0] != '{' && text[0] != '"'))
            return std::nullopt;
        std::optional<Json> decoded = parseOutsideJson(text);
        if (!decoded)
            return std::nullopt;
        if (decoded->is_object())
            return JsonReader(std::move(*decoded));
        if (!decoded->is_string())
            return std::nullopt;
        // From the second round on, `text` views decodedText, so the old content may be replaced
        // only after parsing is done, and `text` must be pointed at the new content at once.
        decodedText = std::move(decoded->get_ref<std::string &>());
        text = decodedText;
    }
}

// The reference stays valid as long as some reader of the same document lives.
const Json &JsonReader::raw() const
{
    return *m_state->object;
}

// Tries each name in full before the next: first the exact key, which is a direct lookup, then a
// scan ignoring case. A null under one name counts as missing, so the search goes on to the
// aliases. The pointer leads into the shared document and must not outlive it.
const Json *JsonReader::value(QStringView key, Aliases aliases) const
{
    const auto lookup = [this](QStringView candidate) -> const Json * {
        const std::string exact = toUtf8(candidate);
        const auto it = m_state->object->find(exact);
        if (it != m_state->object->end() && !it->is_null())
            return &*it;
        const Json *lower = memberByLowerKey(*m_state->object, lowerKey(exact));
        // The scan yields only the last match, so if that one is null, an earlier match with a
        // value is not used.
        return lower && !lower->is_null() ? lower : nullptr;
    };
    if (const Json *v = lookup(key))
        return v;
    for (QStringView alias : aliases) {
        if (const Json *v = lookup(alias))
            return v;
    }
    return nullptr;
}

// The aliases are used only when the key is missing or null. An array or object under the key
// gives an absent text without trying them.
std::optional<QString> JsonReader::string(QStringView key, Aliases aliases) const
{
    const Json *v = value(key, aliases);
    return v ? jsonScalarText(*v) : std::nullopt;
}

std::optional<QString> JsonReader::nonEmpty(QStringView key, Aliases aliases) const
{
    const auto s = string(key, aliases);
    if (!s)
        return std::nullopt;
    // `t` is a view into `s`, so it is copied into a string of its own on return. A blank text
    // under the key is absent and does not lead on to the aliases.
    const QStringView t = trimmedText(*s);
    if (t.isEmpty())
        return std::nullopt;
    return t.toString();
}

std::optional<std::int64_t> JsonReader::integer(QStringView key, Aliases aliases) const
{
    const Json *v = value(key, aliases);
    if (!v)
        return std::nullopt;
    switch (v->type()) {
    case Type::number_integer:
        return v->get<std::int64_t>();
    case Type::number_unsigned: {
        const auto u = v->get<std::uint64_t>();
        // The parser may store a number as unsigned; one above the signed maximum is refused
        // instead of wrapping to a negative.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    case Type::number_float:
        return truncated(v->get<double>());
    case Type::string:
        return integerFromText(fromUtf8(v->get_ref<const std::string &>()));
    default:
        return std::nullopt;
    }
}

std::optional<Decimal> JsonReader::decimal(QStringView key, Aliases aliases) const
{
    const Json *v = value(key, aliases);
    if (!v)
        return std::nullopt;
    switch (v->type()) {
    case Type::number_integer:
        return Decimal(static_cast<long long>(v->get<std::int64_t>()));
    case Type::number_unsigned:
        // Goes through text because a large unsigned value does not fit the signed constructor
        // used above.
        return Decimal::parse(std::to_string(v->get<std::uint64_t>()));
    case Type::number_float: {
        const double d = v->get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        // The shortest text of the double is parsed, so 0.1 in the document becomes exactly 0.1
        // and not the long binary fraction the double really holds.
        return Decimal::parse(doubleText(d));
    }
    case Type::string:
        return Decimal::parse(trimmedText(fromUtf8(v->get_ref<const std::string &>())).toString());
    default:
        return std::nullopt;
    }
}

// Strings count only as "true" or "false" in any case, without trimming, so "1" is absent while
// the number 1 is true.
std::optional<bool> JsonReader::boolean(QStringView key) const
{
    const Json *v = value(key);
    if (!v)
        return std::nullopt;
    switch (v->type()) {
    case Type::boolean:
        return v->get<bool>();
    case Type::string: {
        const auto &s = v->get_ref<const std::string &>();
        if (equalsIgnoringAsciiCase(s, "true"))
            return true;
        if (equalsIgnoringAsciiCase(s, "false"))
            return false;
        return std::nullopt;
    }
    case Type::number_integer:
        return v->get<std::int64_t>() != 0;
    case Type::number_unsigned:
        return v->get<std::uint64_t>() != 0;
    case Type::number_float:
        return v->get<double>() != 0;
    default:
        return std::nullopt;
    }
}

// Reads the scalar's text, so a number works as well: 20240115 is taken as the plain date
// 2024-01-15.
std::optional<DateTime> JsonReader::dateTime(QStringView key, Aliases aliases) const
{
    return parseEtaDateTime(string(key, aliases));
}

std::optional<JsonReader> JsonReader::object(QStringView key, Aliases aliases) const
{
    const Json *v = value(key, aliases);
    if (!v)
        return std::nullopt;
    // A nested object shares the root and is not copied. A string holding an encoded object is
    // parsed into a new document by tryFrom.
    if (v->is_object())
        return JsonReader(m_state->root, v);
    return tryFrom(*v);
}

// Elements that are not objects are left out, so the result can be shorter than the array and its
// indexes need not match. Unlike object(), strings are not parsed here.
std::vector<JsonReader> JsonReader::objects(QStringView key, Aliases aliases) const
{
    std::vector<JsonReader> readers;
    const Json *v = value(key, aliases);
    if (!v || !v->is_array())
        return readers;
    for (const Json &element : *v) {
        if (element.is_object())
            readers.push_back(JsonReader(m_state->root, &element));
    }
    return readers;
}

QStringList JsonReader::strings(QStringView key) const
{
    QStringList texts;
    const Json *v = value(key);
    if (!v || !v->is_array())
        return texts;
    for (const Json &element : *v) {
        if (element.is_null())
            continue;
        if (auto text = jsonScalarText(element))
            texts.append(std::move(*text));
        else
            texts.append(fromUtf8(element.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
    return texts;
}

// Tells whether the key is there in any case, even with a null value, so has() can be true where
// value() returns nullptr.
bool JsonReader::has(QStringView key) const
{
    return memberByLowerKey(*m_state->object, lowerKey(toUtf8(key))) != nullptr;
}

} // namespace ravlo
