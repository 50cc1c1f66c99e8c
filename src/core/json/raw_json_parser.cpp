/*
 * Recursive-descent parser that turns JSON text into a JsonValue and keeps each number as its
 * original characters. RawJsonParser::parse drops a leading byte order mark and runs a fresh
 * Parser, whose single cursor m_pos moves forward as value picks a method by the next character;
 * object and array call value again for their contents. The first error throws RawJsonFormatError,
 * so no partial result is returned.
 */
#include "core/json/raw_json_parser.h"

#include "core/json/json_scan.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// The base class is initialised first, so its text, such as "Bad escape at 7", is built before
// message is moved into the member.
RawJsonFormatError::RawJsonFormatError(QString message, QString source, qsizetype position)
    : std::runtime_error(message.toStdString() + " at " + std::to_string(position)), m_message(std::move(message)),
      m_source(std::move(source)), m_position(position)
{
}

namespace {

using json_scan::isDigit;

class Parser
{
public:
    // m_text points into the buffer of m_source, so m_source must stay declared before it. The
    // size is read from m_source because source has already been moved from.
    explicit Parser(QString source)
        : m_source(std::move(source)), m_text(reinterpret_cast<const char16_t *>(m_source.utf16())),
          m_size(m_source.size())
    {
    }

    JsonValue parseDocument()
    {
        skipWs();
        JsonValue result = value(0);
        skipWs();
        // "1 2" fails here at position 2, since a document holds one value.
        if (m_pos != m_size)
            fail(u"Unexpected trailing data"_s);
        return result;
    }

private:
    [[noreturn]] void fail(const QString &message) const { failAt(message, m_pos); }
    [[noreturn]] void failAt(const QString &message, qsizetype position) const
    {
        throw RawJsonFormatError(message, m_source, position);
    }

    bool atEnd() const { return m_pos >= m_size; }

    void skipWs() { m_pos = json_scan::skipSpace(m_text, m_size, m_pos); }

    // The cursor must already be past white space. depth counts the containers around this value;
    // a nested container gets one more, counting itself, and only containers are checked against
    // the limit.
    JsonValue value(int depth)
    {
        if (atEnd())
            fail(u"Unexpected end of input"_s);
        switch (m_text[m_pos]) {
        case u'{':
            return object(depth + 1);
        case u'[':
            return array(depth + 1);
        case u'"':
            return string();
        case u't':
            expect(u"true");
            return true;
        case u'f':
            expect(u"false");
            return false;
        case u'n':
            expect(u"null");
            return nullptr;
        default:
            return number();
        }
    }

    void expect(QStringView literal)
    {
        // The length test comes first so that the comparison does not read past the end of the
        // text.
        if (m_size - m_pos < literal.size() || QStringView(m_text + m_pos, literal.size()) != literal)
            fail(u"Expected "_s + literal);
        m_pos += literal.size();
    }

    void enter(int depth) const
    {
        if (depth > RawJsonParser::kMaxDepth)
            fail(u"Nesting too deep"_s);
    }

    JsonValue object(int depth)
    {
        enter(depth);
        ++m_pos;
        JsonObject result;
        skipWs();
        if (!atEnd() && m_text[m_pos] == u'}') {
            ++m_pos;
            return result;
        }
        for (;;) {
            skipWs();
            // This also refuses a closing brace after a comma, so {"a":1,} fails at the brace.
            if (atEnd() || m_text[m_pos] != u'"')
                fail(u"Expected property name"_s);
            QString key = string();
            skipWs();
            if (atEnd() || m_text[m_pos] != u':')
                fail(u"Expected \":\""_s);
            ++m_pos;
            skipWs();
            // A repeated key keeps its first place and takes the last value: {"a":1,"b":2,"a":3}
            // yields a as 3, then b as 2.
            result.set(std::move(key), value(depth));
            skipWs();
            if (atEnd())
                fail(u"Unterminated object"_s);
            const char16_t c = m_text[m_pos];
            if (c == u',') {
                ++m_pos;
                continue;
            }
            if (c == u'}') {
                ++m_pos;
                return result;
            }
            fail(u"Expected \",\" or \"}\""_s);
        }
    }

    JsonValue array(int depth)
    {
        enter(depth);
        ++m_pos;
        JsonArray result;
        skipWs();
        if (!atEnd() && m_text[m_pos] == u']') {
            ++m_pos;
            return result;
        }
        for (;;) {
            skipWs();
            // In [1,] the closing bracket is read as the start of a value and refused.
            result.push_back(value(depth));
            skipWs();
            if (atEnd())
                fail(u"Unterminated array"_s);
            const char16_t c = m_text[m_pos];
            if (c == u',') {
                ++m_pos;
                continue;
            }
            if (c == u']') {
                ++m_pos;
                return result;
            }
            fail(u"Expected \",\" or \"]\""_s);
        }
    }

    QString string()
    {
        ++m_pos; // the opening quote
        // Plain runs are copied in one piece; only escapes are decoded one by one.
        qsizetype run = m_pos;
        while (run < m_size && m_text[run] != u'"' && m_text[run] != u'\\')
            ++run;
        if (run < m_size && m_text[run] == u'"') {
            QString plain(reinterpret_cast<const QChar *>(m_text + m_pos), run - m_pos);
            m_pos = run + 1;
            return plain;
        }
        // Reached when the run stopped at a backslash or at the end of the text. Each turn appends
        // the plain run, then one decoded escape: ab\ncd is built from "ab", a line feed and "cd".
        QString result;
        result.reserve(run - m_pos + 16);
        for (;;) {
            result.append(reinterpret_cast<const QChar *>(m_text + m_pos), run - m_pos);
            m_pos = run;
            if (atEnd())
                fail(u"Unterminated string"_s);
            if (m_text[m_pos] == u'"') {
                ++m_pos;
                return result;
            }
            ++m_pos; // the backslash
            json_scan::EscapeError error;
            const qsizetype next = json_scan::appendEscape(m_text, m_size, m_pos, result, error);
            // m_pos still stands just after the backslash, so that is the position reported; it
            // moves to next only once the escape has been accepted.
            if (error == json_scan::EscapeError::badUnicodeEscape)
                fail(u"Bad unicode escape"_s);
            if (error == json_scan::EscapeError::badEscape)
                fail(u"Bad escape"_s);
            m_pos = next;
            run = m_pos;
            while (run < m_size && m_text[run] != u'"' && m_text[run] != u'\\')
                ++run;
        }
    }

    JsonValue number()
    {
        const qsizetype start = m_pos;
        // The longest prefix that is a number: a point or an exponent without digits is left over.
        const qsizetype i = json_scan::numberEnd(m_text, m_size, start);
        if (i == start)
            failAt(u"Invalid value"_s, start);
        // For "1." the cursor stops at the point, which the caller then refuses as an unexpected
        // character.
        m_pos = i;
        return RawJsonNumber{QString(reinterpret_cast<const QChar *>(m_text + start), i - start)};
    }

    QString m_source;
    const char16_t *m_text;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

} // namespace

JsonValue RawJsonParser::parse(const QString &text)
{
    // Error positions count from after the mark, and the source stored in the error lacks it too,
    // so the two agree.
    if (!text.isEmpty() && text.front() == QChar(0xfeff))
        return Parser(text.mid(1)).parseDocument();
    return Parser(text).parseDocument();
}

} // namespace ravlo
