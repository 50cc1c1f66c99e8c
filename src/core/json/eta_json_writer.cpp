#include "core/json/eta_json_writer.h"

#include "core/errors/argument_error.h"
#include "core/json/output_buffer.h"
#include "core/json/plain_decimal.h"

#include <algorithm>
#include <charconv>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr char kHex[] = "0123456789abcdef";

using Output = OutputBuffer<QByteArray, char>;

char *writeEscape(char *at, char16_t unit)
{
    at[0] = '\\';
    at[1] = 'u';
    at[2] = kHex[(unit >> 12) & 0xf];
    at[3] = kHex[(unit >> 8) & 0xf];
    at[4] = kHex[(unit >> 4) & 0xf];
    at[5] = kHex[unit & 0xf];
    return at + 6;
}

// UTF-16 to UTF-8, with JSON escapes when `escape` is set. Works on code units so that a lone
// surrogate stays visible as an escape instead of turning into a replacement character.
template<bool escape>
char *writeUnits(char *at, const char16_t *units, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        if (c < 0x80) {
            if (!escape || (c >= 0x20 && c != u'"' && c != u'\\')) {
                *at++ = static_cast<char>(c);
                continue;
            }
            switch (c) {
            case u'"':
            case u'\\':
                *at++ = '\\';
                *at++ = static_cast<char>(c);
                break;
            case 0x08:
                *at++ = '\\';
                *at++ = 'b';
                break;
            case 0x09:
                *at++ = '\\';
                *at++ = 't';
                break;
            case 0x0a:
                *at++ = '\\';
                *at++ = 'n';
                break;
            case 0x0c:
                *at++ = '\\';
                *at++ = 'f';
                break;
            case 0x0d:
                *at++ = '\\';
                *at++ = 'r';
                break;
            default:
                at = writeEscape(at, c);
                break;
            }
        } else if (c < 0x800) {
            *at++ = static_cast<char>(0xc0 | (c >> 6));
            *at++ = static_cast<char>(0x80 | (c & 0x3f));
        } else if (c >= 0xd800 && c <= 0xdfff) {
            if (c <= 0xdbff && i + 1 < n && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
                const char32_t cp = 0x10000 + ((char32_t(c) - 0xd800) << 10) + (char32_t(units[i + 1]) - 0xdc00);
                *at++ = static_cast<char>(0xf0 | (cp >> 18));
                *at++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
                *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
                *at++ = static_cast<char>(0x80 | (cp & 0x3f));
                ++i;
            } else if (escape) {
                at = writeEscape(at, c);
            } else {
                // Outside a string there is no escape; write the replacement character.
                *at++ = static_cast<char>(0xef);
                *at++ = static_cast<char>(0xbf);
                *at++ = static_cast<char>(0xbd);
            }
        } else {
            *at++ = static_cast<char>(0xe0 | (c >> 12));
            *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *at++ = static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return at;
}

class Writer
{
public:
    explicit Writer(Output &out) : m_out(out) {}

    void value(const JsonValue &v) { std::visit(*this, v.storage()); }

    void operator()(std::nullptr_t) { m_out.put("null", 4); }
    void operator()(bool b) { b ? m_out.put("true", 4) : m_out.put("false", 5); }
    void operator()(std::int64_t i)
    {
        char *at = m_out.claim(20);
        m_out.commit(std::to_chars(at, at + 20, i).ptr);
    }
    void operator()(const Decimal &d) { decimal(d); }
    void operator()(const RawJsonNumber &n)
    {
        // Worst case of UTF-16 to UTF-8 is three bytes per unit.
        char *at = m_out.claim(n.text.size() * 3);
        m_out.commit(writeUnits<false>(at, QStringView(n.text).utf16(), n.text.size()));
    }
    void operator()(double)
    {
        throw ArgumentError(u"value"_s, u"Use Decimal for ETA amounts; doubles are not allowed"_s);
    }
    void operator()(const QString &s) { string(s); }
    void operator()(const JsonObject &object)
    {
        m_out.put('{');
        bool first = true;
        for (const auto &[key, member] : object) {
            if (member.isNull())
                continue;
            if (!first)
                m_out.put(',');
            first = false;
            string(key);
            m_out.put(':');
            value(member);
        }
        m_out.put('}');
    }
    void operator()(const JsonArray &array)
    {
        m_out.put('[');
        bool first = true;
        for (const JsonValue &element : array) {
            if (!first)
                m_out.put(',');
            first = false;
            value(element);
        }
        m_out.put(']');
    }
    void operator()(const JsonUnsupported &u)
    {
        throw ArgumentError(u"value"_s, u"Unsupported JSON value of type "_s + u.typeName);
    }

private:
    void string(const QString &s)
    {
        const qsizetype n = s.size();
        char *at = m_out.claim(n * 6 + 2);
        *at++ = '"';
        at = writeUnits<true>(at, QStringView(s).utf16(), n);
        *at++ = '"';
        m_out.commit(at);
    }

    void decimal(const Decimal &d)
    {
        const PlainDecimal plain(d);
        m_out.commit(plain.write(m_out.claim(plain.maxSize())));
    }

    Output &m_out;
};

QByteArray encodeValue(const JsonValue &value)
{
    Output out(4096);
    Writer writer(out);
    writer.value(value);
    return out.take();
}

} // namespace

QByteArray EtaJsonWriter::encode(const JsonObject &map)
{
    Output out(4096);
    Writer writer(out);
    writer(map);
    return out.take();
}

QByteArray EtaJsonWriter::encode(const JsonValue &value)
{
    return encodeValue(value);
}

} // namespace ravlo
