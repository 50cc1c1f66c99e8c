#include "domain/receipts/receipt_hash.h"

#include "core/json/json_scan.h"
#include "core/json/json_utf8.h"
#include "core/json/plain_decimal.h"

#include "core/crypto/sha256.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using json_scan::isDigit;

// UTF-8 of UTF-16 text; a lone surrogate, which UTF-8 cannot carry, becomes U+FFFD. Written through
// a raw pointer with room for the worst case (three octets per unit), ASCII runs in a tight loop:
// receipts are mostly ASCII and this runs over every canonical form that is hashed.
unsigned char *putUtf8(unsigned char *o, const char16_t *u, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        char32_t c = u[i];
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
            ++i;
            while (i < n && u[i] < 0x80)
                *o++ = static_cast<unsigned char>(u[i++]);
            continue;
        }
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < n && u[i + 1] >= 0xdc00 && u[i + 1] <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (char32_t(u[i + 1]) - 0xdc00);
            ++i;
        } else if (c >= 0xd800 && c <= 0xdfff) {
            c = 0xfffd;
        }
        ++i;
        if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xc0 | (c >> 6));
        } else {
            if (c < 0x10000) {
                *o++ = static_cast<unsigned char>(0xe0 | (c >> 12));
            } else {
                *o++ = static_cast<unsigned char>(0xf0 | (c >> 18));
                *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3f));
            }
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3f));
        }
        *o++ = static_cast<unsigned char>(0x80 | (c & 0x3f));
    }
    return o;
}

QByteArray utf8(QStringView text)
{
    QByteArray out(text.size() * 3, Qt::Uninitialized);
    auto *const begin = reinterpret_cast<unsigned char *>(out.data());
    out.truncate(putUtf8(begin, reinterpret_cast<const char16_t *>(text.utf16()), text.size()) - begin);
    return out;
}

// The canonical text under construction: a QString grown by doubling and written through a raw
// pointer, so the many short appends of the walk cost no detach or capacity checks of their own.
class Output
{
public:
    explicit Output(qsizetype capacity) { grow(capacity); }

    qsizetype size() const { return m_size; }
    void truncate(qsizetype size) { m_size = size; }
    char16_t *reserve(qsizetype extra)
    {
        if (m_size + extra > m_capacity)
            grow(std::max(m_capacity * 2, m_size + extra));
        return m_data + m_size;
    }
    void put(char16_t c)
    {
        *reserve(1) = c;
        ++m_size;
    }
    void put(const char16_t *from, qsizetype count)
    {
        std::memcpy(reserve(count), from, size_t(count) * sizeof(char16_t));
        m_size += count;
    }
    // Copies `count` units already written at `from` to the end.
    void repeat(qsizetype from, qsizetype count)
    {
        reserve(count);
        std::memcpy(m_data + m_size, m_data + from, size_t(count) * sizeof(char16_t));
        m_size += count;
    }
    void putQuoted(const char16_t *from, qsizetype count)
    {
        char16_t *o = reserve(count + 2);
        *o = u'"';
        std::memcpy(o + 1, from, size_t(count) * sizeof(char16_t));
        o[count + 1] = u'"';
        m_size += count + 2;
    }
    const char16_t *at(qsizetype position) const { return m_data + position; }
    QString take()
    {
        m_text.truncate(m_size);
        return std::move(m_text);
    }

private:
    void grow(qsizetype capacity)
    {
        m_text.resize(capacity);
        m_data = reinterpret_cast<char16_t *>(m_text.data());
        m_capacity = capacity;
    }

    QString m_text;
    char16_t *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

// One pass over the text. A member is written as its quoted name followed by its value; a
// "signatures" member is still walked (so its syntax is checked) and then cut off again, which
// gives the same text as building each value in a buffer of its own, without the copying. The
// quoted member name written to the output doubles as the key an array repeats before each item.
class Walker
{
public:
    explicit Walker(const QString &source)
        : m_source(source), m_text(reinterpret_cast<const char16_t *>(source.utf16())), m_size(source.size()),
          m_out(m_size + m_size / 2 + 16)
    {
    }

    QString run()
    {
        walk(kNoKey, 0);
        skipWs();
        if (m_pos < m_size)
            fail(u"Unexpected trailing data"_s);
        return m_out.take();
    }

private:
    // An array that is not a member value: its items get an empty quoted key.
    static constexpr qsizetype kNoKey = -1;

    [[noreturn]] void fail(const QString &message) const { failAt(message, m_pos); }
    [[noreturn]] void failAt(const QString &message, qsizetype position) const
    {
        throw RawJsonFormatError(message, m_source, position);
    }

    void skipWs() { m_pos = json_scan::skipSpace(m_text, m_size, m_pos); }

    // `key`: where the member's quoted name starts in the output, or kNoKey; `keySize` counts the
    // quotes.
    void walk(qsizetype key, qsizetype keySize, int depth)
    {
        skipWs();
        if (m_pos >= m_size)
            fail(u"Unexpected end of input"_s);
        switch (m_text[m_pos]) {
        case u'{':
            object(depth + 1);
            return;
        case u'[':
            array(key, keySize, depth + 1);
            return;
        case u'"': {
            const qsizetype start = stringToken();
            m_out.put(m_text + start, m_pos - start);
            return;
        }
        default:
            scalar();
        }
    }
    void walk(qsizetype key, int depth) { walk(key, 0, depth); }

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
            const qsizetype mark = m_out.size();
            memberName();
            const qsizetype keySize = m_out.size() - mark;
            expect(u':');
            const bool signatures = isSignatures(m_out.at(mark), keySize);
            walk(mark, keySize, depth);
            if (signatures)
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

    static bool isSignatures(const char16_t *quoted, qsizetype size)
    {
        static constexpr char16_t kName[] = u"\"SIGNATURES\"";
        constexpr qsizetype kSize = std::size(kName) - 1;
        return size == kSize && std::memcmp(quoted, kName, kSize * sizeof(char16_t)) == 0;
    }

    void array(qsizetype key, qsizetype keySize, int depth)
    {
        enter(depth);
        ++m_pos;
        skipWs();
        if (m_pos < m_size && m_text[m_pos] == u']') {
            ++m_pos;
            return;
        }
        for (;;) {
            if (key == kNoKey) {
                m_out.put(u'"');
                m_out.put(u'"');
            } else {
                m_out.repeat(key, keySize);
            }
            walk(kNoKey, depth);
            skipWs();
            if (m_pos < m_size && m_text[m_pos] == u',') {
                ++m_pos;
                continue;
            }
            break;
        }
        expect(u']');
    }

    bool startsWith(std::u16string_view word) const
    {
        return m_size - m_pos >= qsizetype(word.size())
            && std::memcmp(m_text + m_pos, word.data(), word.size() * sizeof(char16_t)) == 0;
    }

    void scalar()
    {
        for (const std::u16string_view word : {std::u16string_view(u"true"), std::u16string_view(u"false"),
                                               std::u16string_view(u"null")}) {
            if (startsWith(word)) {
                m_pos += qsizetype(word.size());
                m_out.putQuoted(word.data(), qsizetype(word.size()));
                return;
            }
        }
        // The longest number at the position.
        const qsizetype i = json_scan::numberEnd(m_text, m_size, m_pos);
        if (i == m_pos)
            fail(u"Unexpected character"_s);
        m_out.putQuoted(m_text + m_pos, i - m_pos);
        m_pos = i;
    }

    // Skips white space and reads a string token from its opening to its closing quote, escapes
    // only skipped; returns the position of the opening quote, the cursor stands after the token.
    // `plain` tells whether the token holds printable ASCII only, without escapes.
    qsizetype stringToken(bool *plain = nullptr)
    {
        skipWs();
        if (m_pos >= m_size || m_text[m_pos] != u'"')
            fail(u"Expected string"_s);
        const qsizetype start = m_pos;
        qsizetype i = m_pos + 1;
        bool ascii = true;
        while (i < m_size) {
            const char16_t c = m_text[i];
            if (c == u'"')
                break;
            if (c == u'\\') {
                ascii = false;
                i += 2;
                continue;
            }
            ascii = ascii && c >= 0x20 && c < 0x80;
            ++i;
        }
        if (i >= m_size) {
            m_pos = m_size;
            fail(u"Unterminated string"_s);
        }
        m_pos = i + 1;
        if (plain)
            *plain = ascii;
        return start;
    }

    // Writes the member name decoded as a standard JSON string, upper-cased (locale-independent)
    // and quoted. A name of printable ASCII without escapes needs neither decoding nor the full
    // Unicode case mapping, under which only a-z change; any other name takes the general road
    // (which maps "ß" to "SS", for one).
    void memberName()
    {
        bool plain = false;
        const qsizetype start = stringToken(&plain);
        const qsizetype size = m_pos - start;
        if (plain) {
            char16_t *o = m_out.reserve(size);
            for (qsizetype k = 0; k < size; ++k) {
                const char16_t c = m_text[start + k];
                o[k] = c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
            }
            m_out.truncate(m_out.size() + size);
            return;
        }
        const QString name = decode(start + 1, m_pos - 1).toUpper();
        m_out.putQuoted(reinterpret_cast<const char16_t *>(name.utf16()), name.size());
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
            json_scan::EscapeError error;
            const qsizetype next = json_scan::appendEscape(m_text, to, i + 1, result, error);
            if (error == json_scan::EscapeError::badUnicodeEscape)
                failAt(u"Bad unicode escape"_s, i);
            if (error == json_scan::EscapeError::badEscape)
                failAt(u"Bad escape"_s, i);
            i = next - 1;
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
    Output m_out;
};

// The canonical form of a document tree, in UTF-8, without its text: what Walker gives for the
// text EtaJsonWriter writes of the tree. The writer leaves out null members, spells strings with
// its escapes and numbers as PlainDecimal, int64 or the raw text; those very bytes are what the
// walk over the text copies, so they are written here with the writer's own routines. A tree the
// text road would treat otherwise (a value the writer refuses, a raw number that is not exactly
// one JSON number, nesting past the limit) is given up on.
class TreeWalker
{
public:
    explicit TreeWalker(qsizetype capacity) { grow(capacity); }

    std::optional<QByteArray> run(const JsonObject &document)
    {
        if (!object(document, 1))
            return std::nullopt;
        m_bytes.truncate(m_size);
        return std::move(m_bytes);
    }

private:
    static constexpr qsizetype kNoKey = -1;

    char *reserve(qsizetype extra)
    {
        if (m_size + extra > m_bytes.size())
            grow(std::max(m_bytes.size() * 2, m_size + extra));
        return m_bytes.data() + m_size;
    }
    void grow(qsizetype capacity) { m_bytes.resize(capacity); }
    void commit(const char *end) { m_size = end - m_bytes.constData(); }
    void put(const char *from, qsizetype count)
    {
        std::memcpy(reserve(count), from, size_t(count));
        m_size += count;
    }
    void putQuoted(const char *from, qsizetype count)
    {
        char *o = reserve(count + 2);
        *o = '"';
        std::memcpy(o + 1, from, size_t(count));
        o[count + 1] = '"';
        m_size += count + 2;
    }

    // The member name decoded (here: as it is), upper-cased and quoted, never escaped.
    void name(const QString &key)
    {
        const auto *units = reinterpret_cast<const char16_t *>(key.constData());
        const qsizetype n = key.size();
        char *o = reserve(n + 2);
        char *const start = o;
        *o++ = '"';
        qsizetype k = 0;
        for (; k < n && units[k] < 0x80; ++k) {
            const char16_t c = units[k];
            *o++ = static_cast<char>(c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c);
        }
        if (k < n) {
            // The full case mapping (which may lengthen the name, "ß" to "SS").
            const QString upper = key.toUpper();
            const qsizetype size = upper.size();
            o = reserve(size * 3 + 2);
            *o = '"';
            auto *at = reinterpret_cast<unsigned char *>(o + 1);
            at = putUtf8(at, reinterpret_cast<const char16_t *>(upper.constData()), size);
            o = reinterpret_cast<char *>(at);
            *o++ = '"';
            commit(o);
            return;
        }
        *o++ = '"';
        m_size += o - start;
    }

    bool isSignatures(qsizetype mark) const
    {
        static constexpr char kName[] = "\"SIGNATURES\"";
        constexpr qsizetype kSize = std::size(kName) - 1;
        return m_size - mark == kSize && std::memcmp(m_bytes.constData() + mark, kName, kSize) == 0;
    }

    bool object(const JsonObject &members, int depth)
    {
        if (depth > ReceiptHash::kMaxDepth)
            return false;
        for (const auto &[key, member] : members) {
            if (member.isNull())
                continue;
            const qsizetype mark = m_size;
            name(key);
            const bool signatures = isSignatures(mark);
            if (!value(member, mark, m_size - mark, depth))
                return false;
            // Written and cut off again, as the walk over the text does, so that what the text
            // road would refuse inside it is refused here too.
            if (signatures)
                m_size = mark;
        }
        return true;
    }

    bool array(const JsonArray &items, qsizetype key, qsizetype keySize, int depth)
    {
        if (depth > ReceiptHash::kMaxDepth)
            return false;
        for (const JsonValue &item : items) {
            if (key == kNoKey) {
                put("\"\"", 2);
            } else {
                char *o = reserve(keySize);
                std::memcpy(o, m_bytes.constData() + key, size_t(keySize));
                m_size += keySize;
            }
            if (!value(item, kNoKey, 0, depth))
                return false;
        }
        return true;
    }

    // `key`: where the member's quoted name starts, or kNoKey; `depth`: that of the enclosing
    // container.
    bool value(const JsonValue &v, qsizetype key, qsizetype keySize, int depth)
    {
        const auto &storage = v.storage();
        switch (storage.index()) {
        case 0: // null
            put("\"null\"", 6);
            return true;
        case 1:
            std::get<bool>(storage) ? put("\"true\"", 6) : put("\"false\"", 7);
            return true;
        case 2: {
            char digits[20];
            const char *end = std::to_chars(digits, digits + 20, std::get<std::int64_t>(storage)).ptr;
            putQuoted(digits, end - digits);
            return true;
        }
        case 3: {
            const PlainDecimal plain(std::get<Decimal>(storage));
            char *o = reserve(plain.maxSize() + 2);
            *o = '"';
            o = plain.write(o + 1);
            *o++ = '"';
            commit(o);
            return true;
        }
        case 4: {
            const QString &text = std::get<RawJsonNumber>(storage).text;
            const auto *units = reinterpret_cast<const char16_t *>(text.constData());
            const qsizetype n = text.size();
            // Exactly one number, which is all ASCII, else the text road decides.
            if (n == 0 || json_scan::numberEnd(units, n, 0) != n)
                return false;
            char *o = reserve(n + 2);
            *o++ = '"';
            for (qsizetype k = 0; k < n; ++k)
                *o++ = static_cast<char>(units[k]);
            *o++ = '"';
            commit(o);
            return true;
        }
        case 5: {
            const QString &text = std::get<QString>(storage);
            const qsizetype n = text.size();
            char *o = reserve(n * 6 + 2);
            *o++ = '"';
            o = json_utf8::writeUnits<true>(o, reinterpret_cast<const char16_t *>(text.constData()), n);
            *o++ = '"';
            commit(o);
            return true;
        }
        case 7:
            return object(std::get<JsonObject>(storage), depth + 1);
        case 8:
            return array(std::get<JsonArray>(storage), key, keySize, depth + 1);
        default: // double, unsupported
            return false;
        }
    }

    QByteArray m_bytes;
    qsizetype m_size = 0;
};

} // namespace

QString ReceiptHash::canonical(const QString &json)
{
    return Walker(json).run();
}

std::optional<QByteArray> ReceiptHash::canonicalUtf8(const JsonObject &document)
{
    return TreeWalker(4096).run(document);
}

QString ReceiptHash::sha256Hex(QStringView text)
{
    return QString::fromLatin1(sha256(utf8(text)).toHex());
}

QString ReceiptHash::uuidOf(const QString &json)
{
    return sha256Hex(canonical(json));
}

bool ReceiptHash::isCanonicalUuid(QStringView text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

bool ReceiptHash::looksLikeUuid(QStringView text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (json_scan::hexValue(c.unicode()) < 0)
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
