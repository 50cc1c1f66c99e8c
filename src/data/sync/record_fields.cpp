/*
 * Turns the JSON text of a record into a list of its top-level fields, each with a name, a kind
 * and a value. read() first tries scan(), where RecordScanner walks the UTF-16 text once and gives
 * up at the first thing it does not handle. The text then goes through the full parser and
 * fromJson(), which fills the same structure. Objects and arrays inside a record are noted as
 * nested, without their contents. Field names are views into m_source or m_names, so those strings
 * must live as long as the fields.
 */
#include "data/sync/record_fields.h"

#include "core/errors/failure.h"
#include "core/json/json_scan.h"
#include "core/json/outside_json.h"

#include <charconv>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Json = nlohmann::ordered_json;
using json_scan::isDigit;

// Deeper records are left to the full parser, which has its own limit.
constexpr int kMaxScanDepth = 32;
// Integers up to this many digits fit a 64-bit integer whatever they are.
constexpr int kMaxIntegerDigits = 18;
// Fractions longer than this are left to the full parser.
constexpr qsizetype kMaxRealLength = 64;


} // namespace

// Reads what it is sure of and gives up on anything else, leaving that to the full parser.
class RecordScanner
{
public:
    // The source must be set before the scanner is built and stay unchanged while it runs, because
    // m_text points into its buffer.
    explicit RecordScanner(RecordFields &out)
        : m_out(out), m_text(reinterpret_cast<const char16_t *>(out.m_source.utf16())), m_size(out.m_source.size())
    {
    }

    // Succeeds only if the whole text is one object. On failure the fields read so far stay in the
    // output, so the caller must discard it.
    bool object()
    {
        skipSpace();
        if (!take(u'{'))
            return false;
        skipSpace();
        if (!take(u'}')) {
            for (;;) {
                RecordFields::Field field;
                if (!name(field.name))
                    return false;
                skipSpace();
                if (!take(u':'))
                    return false;
                skipSpace();
                // The record itself is level 1; containers inside it count from 2.
                if (!value(&field, 1))
                    return false;
                m_out.m_fields.push_back(std::move(field));
                skipSpace();
                if (take(u'}'))
                    break;
                if (!take(u','))
                    return false;
                // After a comma the loop asks for another name, so a trailing comma as in {"a":1,}
                // fails.
                skipSpace();
            }
        }
        skipSpace();
        // Anything but white space after the closing brace fails the scan.
        return m_pos == m_size;
    }

private:
    // Moves on only when the character matches, so callers can also use it to test for an optional
    // one. At the end of the text it returns false.
    bool take(char16_t c)
    {
        if (m_pos < m_size && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void skipSpace() { m_pos = json_scan::skipSpace(m_text, m_size, m_pos); }

    // A member name: a view into the source when it has no escape, else a decoded copy.
    bool name(QStringView &out)
    {
        if (!take(u'"'))
            return false;
        const qsizetype start = m_pos;
        QString decoded;
        bool escaped = false;
        if (!string(decoded, escaped))
            return false;
        if (!escaped) {
            // The position is already past the closing quote, hence the -1. In {"id":1} the name
            // starts at 2 and the position ends at 5, which gives length 2.
            out = QStringView(m_text + start, m_pos - 1 - start);
        } else {
            // The decoded name needs an owner, as the field keeps just a view. The view points to
            // the string's character buffer, which stays in place when the list grows and moves
            // its strings.
            m_out.m_names.push_back(std::move(decoded));
            out = m_out.m_names.back();
        }
        return true;
    }

    // After the opening quote, up to and past the closing one. The decoded text goes to `out`
    // only when the string has an escape (`escaped`); the caller takes it from the source otherwise.
    bool string(QString &out, bool &escaped, bool keep = true)
    {
        // Start of the plain text not yet copied to the output. For a\nb the run a is appended at
        // the backslash, then the decoded line break, and b at the closing quote.
        qsizetype runStart = m_pos;
        while (m_pos < m_size) {
            // The run of plain characters: no quote, backslash, control character or surrogate.
            const char16_t *p = m_text + m_pos;
            const char16_t *const end = m_text + m_size;
            // The last test finds surrogates with one comparison: 0xd800 to 0xdfff become 0 to
            // 0x7ff, while lower characters wrap around to large values, as 0x41 does to 0x2841.
            while (p < end && *p >= 0x20 && *p != u'"' && *p != u'\\' && char16_t(*p - 0xd800) >= 0x800)
                ++p;
            m_pos = p - m_text;
            if (m_pos >= m_size)
                break;
            const char16_t c = *p;
            if (c == u'"') {
                if (escaped && keep)
                    out.append(QStringView(m_text + runStart, m_pos - runStart));
                ++m_pos;
                return true;
            }
            if (c < 0x20)
                return false;
            // An unescaped pair stays part of the current run, so runStart does not move. Half a
            // pair fails the scan.
            if (QChar::isHighSurrogate(c)) {
                if (m_pos + 1 >= m_size || !QChar::isLowSurrogate(m_text[m_pos + 1]))
                    return false;
                m_pos += 2;
                continue;
            }
            if (QChar::isLowSurrogate(c))
                return false;
            escaped = true;
            if (keep)
                out.append(QStringView(m_text + runStart, m_pos - runStart));
            ++m_pos;
            if (!escape(out, keep))
                return false;
            runStart = m_pos;
        }
        // The text ended before the closing quote.
        return false;
    }

    // The escape whose letter stands at the position; its code units go to `out` when kept.
    bool escape(QString &out, bool keep)
    {
        // The decoder needs somewhere to write even when the text is not wanted, since
        // decodeEscape() reads the unit back from there.
        QString dropped;
        QString &into = keep ? out : dropped;
        const auto unit = decodeEscape(into);
        if (!unit || QChar::isLowSurrogate(*unit))
            return false;
        if (!QChar::isHighSurrogate(*unit))
            return true;
        // The full parser takes a high surrogate only with its low one, escaped too.
        if (!take(u'\\') || m_pos >= m_size || m_text[m_pos] != u'u')
            return false;
        const auto second = decodeEscape(into);
        return second && QChar::isLowSurrogate(*second);
    }

    // One escape through the shared decoder; the code unit it stood for.
    std::optional<char16_t> decodeEscape(QString &into)
    {
        json_scan::EscapeError error = json_scan::EscapeError::none;
        // Returns the position after the escape and appends what it decoded, so back() may be read
        // only once the error is ruled out.
        m_pos = json_scan::appendEscape(m_text, m_size, m_pos, into, error);
        if (error != json_scan::EscapeError::none)
            return std::nullopt;
        return into.back().unicode();
    }

    bool literal(QStringView word)
    {
        // The length is checked first so that the view cannot reach past the end. Letters after
        // the word, as in truex, are caught by the caller, which expects a comma or a closing
        // bracket.
        if (m_size - m_pos < word.size() || QStringView(m_text + m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    // A value at the position; its reading goes to `field` unless that is null (nested values).
    bool value(RecordFields::Field *field, int depth)
    {
        if (m_pos >= m_size)
            return false;
        using Kind = RecordFields::Kind;
        switch (m_text[m_pos]) {
        case u'"': {
            ++m_pos;
            const qsizetype start = m_pos;
            QString decoded;
            bool escaped = false;
            if (!string(decoded, escaped))
                return false;
            if (field) {
                field->kind = Kind::text;
                // Copies the characters out of the source, so the text of a field, unlike its
                // name, owns its data.
                field->text = escaped ? std::move(decoded) : QString(reinterpret_cast<const QChar *>(m_text + start),
                                                                     m_pos - 1 - start);
            }
            return true;
        }
        case u't':
        case u'f': {
            const bool flag = m_text[m_pos] == u't';
            if (!literal(flag ? u"true" : u"false"))
                return false;
            if (field) {
                field->kind = Kind::boolean;
                field->flag = flag;
            }
            return true;
        }
        case u'n':
            if (!literal(u"null"))
                return false;
            if (field)
                field->kind = Kind::null;
            return true;
        case u'{':
        case u'[':
            if (field)
                field->kind = Kind::nested;
            // The contents are still checked for syntax, so a malformed inner value fails the
            // whole scan.
            return nested(depth + 1);
        default:
            return number(field);
        }
    }

    // Walks an object or array from its opening bracket and keeps nothing. With a limit of 32 and
    // the record as level 1, a container at level 32 is read and one at level 33 fails the scan,
    // which also bounds the recursion through value().
    bool nested(int depth)
    {
        if (depth > kMaxScanDepth)
            return false;
        const bool isObject = m_text[m_pos] == u'{';
        const char16_t close = isObject ? u'}' : u']';
        ++m_pos;
        skipSpace();
        if (take(close))
            return true;
        for (;;) {
            if (isObject) {
                // The quote is tested here because skipString() steps over the character without
                // looking at it.
                if (m_pos >= m_size || m_text[m_pos] != u'"' || !skipString())
                    return false;
                skipSpace();
                if (!take(u':'))
                    return false;
                skipSpace();
            }
            if (!value(nullptr, depth))
                return false;
            skipSpace();
            if (take(close))
                return true;
            if (!take(u','))
                return false;
            skipSpace();
        }
    }

    bool skipString()
    {
        ++m_pos;
        QString none;
        bool escaped = false;
        return string(none, escaped, false);
    }

    // -?(0|[1-9]\d*)(\.\d+)? as the full parser reads it; exponents are left to it.
    bool number(RecordFields::Field *field)
    {
        const qsizetype start = m_pos;
        const bool negative = take(u'-');
        const qsizetype digitsStart = m_pos;
        // A leading zero stands alone: in 01 the number ends after the 0, and the caller then
        // fails on the 1.
        if (take(u'0')) {
        } else if (m_pos < m_size && m_text[m_pos] >= u'1' && m_text[m_pos] <= u'9') {
            while (m_pos < m_size && isDigit(m_text[m_pos]))
                ++m_pos;
        } else {
            return false;
        }
        // Counted without the sign and before the point, for the limit on integers below.
        const qsizetype integerDigits = m_pos - digitsStart;
        bool fraction = false;
        if (take(u'.')) {
            if (m_pos >= m_size || !isDigit(m_text[m_pos]))
                return false;
            while (m_pos < m_size && isDigit(m_text[m_pos]))
                ++m_pos;
            fraction = true;
        }
        if (m_pos < m_size && (m_text[m_pos] == u'e' || m_text[m_pos] == u'E'))
            return false;
        if (!fraction) {
            // The largest value with 18 digits is just under 10^18, while a signed 64-bit integer
            // reaches about 9.2 * 10^18, so the loop below cannot overflow.
            if (integerDigits > kMaxIntegerDigits)
                return false;
            if (field) {
                std::int64_t magnitude = 0;
                for (qsizetype i = digitsStart; i < m_pos; ++i)
                    magnitude = magnitude * 10 + (m_text[i] - u'0');
                field->kind = RecordFields::Kind::integer;
                // For -42 the loop starts after the sign, goes from 4 to 42, and the sign is
                // applied here.
                field->integer = negative ? -magnitude : magnitude;
            }
            return true;
        }
        // Sign and point count too, so the text fits the buffer below. At 64 characters it fills
        // it, which is enough because from_chars needs no terminator.
        if (m_pos - start > kMaxRealLength)
            return false;
        if (field) {
            char digits[kMaxRealLength];
            const qsizetype length = m_pos - start;
            for (qsizetype i = 0; i < length; ++i)
                digits[i] = char(m_text[start + i]);
            double real = 0;
            // from_chars ignores the locale, so the point is the decimal separator on every
            // system. The check on end makes sure that the whole text was used.
            const auto [end, error] = std::from_chars(digits, digits + length, real);
            if (error != std::errc() || end != digits + length)
                return false;
            field->kind = RecordFields::Kind::real;
            field->real = real;
        }
        return true;
    }

    RecordFields &m_out;
    const char16_t *m_text;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

std::optional<RecordFields> RecordFields::scan(const QString &text)
{
    std::optional<RecordFields> out(std::in_place);
    // Set before the scanner is built, which takes its pointer and size from here.
    out->m_source = text;
    out->m_fields.reserve(16); // within the allocator's quick sizes; longer records grow once
    // A failed scan drops the half-filled result as a whole. It does not mean that the text is
    // invalid, just that the scanner left it undecided.
    if (!RecordScanner(*out).object())
        return std::nullopt;
    return out;
}

// Expects an object, which read() checks beforehand. The names are converted from UTF-8 and kept
// in m_names, as there is no source text for them to point into.
RecordFields RecordFields::fromJson(const Json &object)
{
    RecordFields out;
    out.m_names.reserve(object.size());
    out.m_fields.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string &key = it.key();
        out.m_names.push_back(QString::fromUtf8(key.data(), qsizetype(key.size())));
        // A JSON null matches none of the branches below, so the field keeps its default kind.
        Field field;
        field.name = out.m_names.back();
        const Json &value = it.value();
        if (value.is_string()) {
            const auto &text = value.get_ref<const std::string &>();
            field.kind = Kind::text;
            field.text = QString::fromUtf8(text.data(), qsizetype(text.size()));
        } else if (value.is_number_integer()) {
            field.kind = Kind::integer;
            field.integer = value.get<std::int64_t>();
        } else if (value.is_number_float()) {
            field.kind = Kind::real;
            field.real = value.get<double>();
        } else if (value.is_boolean()) {
            field.kind = Kind::boolean;
            field.flag = value.get<bool>();
        } else if (value.is_structured()) {
            field.kind = Kind::nested;
        }
        out.m_fields.push_back(std::move(field));
    }
    return out;
}

RecordFields RecordFields::read(const QString &text)
{
    // Text the scanner gives up on, such as {"a":1e3} with its exponent, goes on to the full
    // parser and is no error yet.
    if (auto quick = scan(text))
        return std::move(*quick);
    // A named variable, because the view passed to the parser points into these bytes.
    const QByteArray bytes = text.toUtf8();
    const auto json = parseOutsideJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // Valid JSON that is not an object, such as [1], is refused in the same way as text that does
    // not parse.
    if (!json || !json->is_object())
        throw InvalidInputFailure(u"The cloud record is not a JSON object"_s);
    return fromJson(*json);
}

const RecordFields::Field *RecordFields::find(QStringView name) const
{
    // Searches from the back, so the last of several fields with the same name wins: {"a":1,"a":2}
    // read by the scanner gives 2. The pointer leads into m_fields and is valid while that list is
    // unchanged; an unknown name gives null.
    for (auto it = m_fields.rbegin(); it != m_fields.rend(); ++it) {
        if (it->name == name)
            return &*it;
    }
    return nullptr;
}

} // namespace ravlo
