/*
 * Encodes a JsonValue tree or a JsonObject as compact UTF-8 JSON in one pass. Writer visits the
 * value, calls itself for members and elements, and appends to an Output buffer that the encode
 * functions create and finally take the bytes from. Text and numbers are written by claiming room
 * for the worst case and then committing the end actually reached. A value that is refused throws
 * midway, and the partial output is dropped with the local buffer.
 */
#include "core/json/eta_json_writer.h"

#include "core/errors/argument_error.h"
#include "core/json/json_utf8.h"
#include "core/json/output_buffer.h"
#include "core/json/plain_decimal.h"

#include <algorithm>
#include <charconv>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using json_utf8::writeUnits;
using Output = OutputBuffer<QByteArray, char>;

// The overloads of operator() are the cases std::visit picks from, by the type the value holds.
class Writer
{
public:
    explicit Writer(Output &out) : m_out(out) {}

    void value(const JsonValue &v) { std::visit(*this, v.storage()); }

    void operator()(std::nullptr_t) { m_out.put("null", 4); }
    void operator()(bool b) { b ? m_out.put("true", 4) : m_out.put("false", 5); }
    void operator()(std::int64_t i)
    {
        // The longest value, -9223372036854775808, takes exactly 20 characters, so to_chars cannot
        // run out of room.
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
            // Skipped before the comma is written, so a dropped member leaves no stray separator.
            // Arrays keep their nulls, since dropping one would shift the elements after it.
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
    // Calls the object overload directly, so the map need not be wrapped in a JsonValue first.
    writer(map);
    return out.take();
}

QByteArray EtaJsonWriter::encode(const JsonValue &value)
{
    return encodeValue(value);
}

} // namespace ravlo
