#include "domain/receipts/receipt_hash.h"

#include "core/crypto/sha256.h"

#include <QByteArray>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr bool isDigit(char16_t c) noexcept
{
    return c >= u'0' && c <= u'9';
}

constexpr bool isHexDigit(char16_t c) noexcept
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// UTF-8 of UTF-16 text; a lone surrogate, which UTF-8 cannot carry, becomes U+FFFD.
QByteArray utf8(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 4);
    const auto *u = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = u[i];
        if (c < 0x80) {
            out.append(char(c));
            continue;
        }
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < n && u[i + 1] >= 0xdc00 && u[i + 1] <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (char32_t(u[i + 1]) - 0xdc00);
            ++i;
        } else if (c >= 0xd800 && c <= 0xdfff) {
            c = 0xfffd;
        }
        if (c < 0x800) {
            out.append(char(0xc0 | (c >> 6)));
        } else {
            if (c < 0x10000) {
                out.append(char(0xe0 | (c >> 12)));
            } else {
                out.append(char(0xf0 | (c >> 18)));
                out.append(char(0x80 | ((c >> 12) & 0x3f)));
            }
            out.append(char(0x80 | ((c >> 6) & 0x3f)));
        }
        out.append(char(0x80 | (c & 0x3f)));
    }
    return out;
}

// One pass over the text. A member is written as its quoted name followed by its value; a
// "signatures" member is still walked (so its syntax is checked) and then cut off again, which
// gives the same text as building each value in a buffer of its own, without the copying.
class Walker
{
public:
    explicit Walker(const QString &source)
        : m_source(source), m_text(reinterpret_cast<const char16_t *>(source.utf16())), m_size(source.size())
    {
        m_out.reserve(m_size + m_size / 2);
    }

    QString run()
    {
        walk(QStringView(), 0);
        skipWs();
        if (m_pos < m_size)
            fail(u"Unexpected trailing data"_s);
        return std::move(m_out);
    }

private:
    [[noreturn]] void fail(const QString &message) const { failAt(message, m_pos); }
    [[noreturn]] void failAt(const QString &message, qsizetype position) const
    {
        throw RawJsonFormatError(message, m_source, position);
    }

    void skipWs()
    {
        while (m_pos < m_size) {
            const char16_t c = m_text[m_pos];
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                return;
            ++m_pos;
        }
    }

    void appendQuoted(QStringView text)
    {
        m_out.append(u'"');
        m_out.append(text);
        m_out.append(u'"');
    }

    void walk(QStringView key, int depth)
    {
        skipWs();
        if (m_pos >= m_size)
            fail(u"Unexpected end of input"_s);
        switch (m_text[m_pos]) {
        case u'{':
            object(depth + 1);
            return;
        case u'[':
            array(key, depth + 1);
            return;
        case u'"': {
            const qsizetype start = stringToken();
            m_out.append(QStringView(m_text + start, m_pos - start));
            return;
        }
        default:
            scalar();
        }
    }

    void enter(int depth) const
    {
        if (depth > ReceiptHash::kMaxDepth)
            fail(u"Nesting too deep"_s);
    }

    void object(int depth)
    {
        enter(depth);
        ++m_pos;
        skipWs();
        if (m_pos < m_size && m_text[m_pos] == u'}') {
            ++m_pos;
            return;
        }
        for (;;) {
            const QString key = memberName();
            expect(u':');
            const qsizetype mark = m_out.size();
            appendQuoted(key);
            walk(key, depth);
            if (key == u"SIGNATURES")
                m_out.truncate(mark);
            skipWs();
            if (m_pos < m_size && m_text[m_pos] == u',') {
                ++m_pos;
                continue;
            }
            break;
        }
        expect(u'}');
    }

    void array(QStringView key, int depth)
    {
        enter(depth);
        ++m_pos;
        skipWs();
        if (m_pos < m_size && m_text[m_pos] == u']') {
            ++m_pos;
            return;
        }
        for (;;) {
            appendQuoted(key);
            walk(QStringView(), depth);
            skipWs();
            if (m_pos < m_size && m_text[m_pos] == u',') {
                ++m_pos;
                continue;
            }
            break;
        }
        expect(u']');
    }

    void scalar()
    {
        for (const QStringView word : {u"true", u"false", u"null"}) {
            if (m_size - m_pos >= word.size() && QStringView(m_text + m_pos, word.size()) == word) {
                m_pos += word.size();
                appendQuoted(word);
                return;
            }
        }
        // -?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?, the longest match at the position
        qsizetype i = m_pos;
        if (i < m_size && m_text[i] == u'-')
            ++i;
        if (i < m_size && m_text[i] == u'0') {
            ++i;
        } else if (i < m_size && m_text[i] >= u'1' && m_text[i] <= u'9') {
            while (i < m_size && isDigit(m_text[i]))
                ++i;
        } else {
            fail(u"Unexpected character"_s);
        }
        if (i + 1 < m_size && m_text[i] == u'.' && isDigit(m_text[i + 1])) {
            i += 2;
            while (i < m_size && isDigit(m_text[i]))
                ++i;
        }
        if (i < m_size && (m_text[i] == u'e' || m_text[i] == u'E')) {
            qsizetype j = i + 1;
            if (j < m_size && (m_text[j] == u'+' || m_text[j] == u'-'))
                ++j;
            if (j < m_size && isDigit(m_text[j])) {
                while (j < m_size && isDigit(m_text[j]))
                    ++j;
                i = j;
            }
        }
        appendQuoted(QStringView(m_text + m_pos, i - m_pos));
        m_pos = i;
    }

    // Skips white space and reads a string token from its opening to its closing quote, escapes
    // only skipped; returns the position of the opening quote, the cursor stands after the token.
    qsizetype stringToken()
    {
        skipWs();
        if (m_pos >= m_size || m_text[m_pos] != u'"')
            fail(u"Expected string"_s);
        const qsizetype start = m_pos;
        qsizetype i = m_pos + 1;
        while (i < m_size && m_text[i] != u'"')
            i += m_text[i] == u'\\' ? 2 : 1;
        if (i >= m_size) {
            m_pos = m_size;
            fail(u"Unterminated string"_s);
        }
        m_pos = i + 1;
        return start;
    }

    // The member name decoded as a standard JSON string and upper-cased (locale-independent).
    QString memberName()
    {
        const qsizetype start = stringToken();
        return decode(start + 1, m_pos - 1).toUpper();
    }

    // The JSON string between `from` and `to` (the quotes excluded) with its escapes resolved. Raw
    // control characters and malformed escapes are refused, as any JSON decoder does.
    QString decode(qsizetype from, qsizetype to) const
    {
        QString result;
        result.reserve(to - from);
        for (qsizetype i = from; i < to; ++i) {
            const char16_t c = m_text[i];
            if (c < 0x20)
                failAt(u"Control character in string"_s, i);
            if (c != u'\\') {
                result.append(QChar(c));
                continue;
            }
            const qsizetype at = i++;
            switch (m_text[i]) {
            case u'"':
            case u'\\':
            case u'/':
                result.append(QChar(m_text[i]));
                break;
            case u'b':
                result.append(QChar(0x08));
                break;
            case u'f':
                result.append(QChar(0x0c));
                break;
            case u'n':
                result.append(QChar(0x0a));
                break;
            case u'r':
                result.append(QChar(0x0d));
                break;
            case u't':
                result.append(QChar(0x09));
                break;
            case u'u': {
                if (to - i - 1 < 4)
                    failAt(u"Bad unicode escape"_s, at);
                char16_t unit = 0;
                for (int k = 1; k <= 4; ++k) {
                    const char16_t h = m_text[i + k];
                    if (!isHexDigit(h))
                        failAt(u"Bad unicode escape"_s, at);
                    unit = char16_t(unit * 16 + (isDigit(h) ? h - u'0' : (h | 0x20) - u'a' + 10));
                }
                result.append(QChar(unit));
                i += 4;
                break;
            }
            default:
                failAt(u"Bad escape"_s, at);
            }
        }
        return result;
    }

    void expect(char16_t c)
    {
        skipWs();
        if (m_pos >= m_size || m_text[m_pos] != c)
            fail(u"Expected "_s + QChar(c));
        ++m_pos;
    }

    const QString &m_source;
    const char16_t *m_text;
    qsizetype m_size;
    qsizetype m_pos = 0;
    QString m_out;
};

} // namespace

QString ReceiptHash::canonical(const QString &json)
{
    return Walker(json).run();
}

QString ReceiptHash::sha256Hex(QStringView text)
{
    return QString::fromLatin1(sha256(utf8(text)).toHex());
}

QString ReceiptHash::uuidOf(const QString &json)
{
    return sha256Hex(canonical(json));
}

bool ReceiptHash::looksLikeUuid(QStringView text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!isHexDigit(c.unicode()))
            return false;
    }
    return true;
}

bool ReceiptHash::isValid(const QString &json, QStringView uuid)
{
    if (!looksLikeUuid(uuid))
        return false;
    QString remaining = canonical(json);
    remaining.remove(uuid.toString(), Qt::CaseSensitive);
    return sha256Hex(remaining) == uuid.toString().toLower();
}

} // namespace ravlo
