#include "core/csv/csv.h"

#include "core/json/white_space.h"
#include "core/utils/ascii_digit.h"
#include "core/utils/date_time.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <cstring>

namespace ravlo {

namespace {

// Bytes 0x80 to 0xFF of the Arabic Windows code page. Qt reaches this code page only through ICU,
// which not every build has, so the table is the program's own.
constexpr std::array<char16_t, 128> kWindows1256 = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,
    0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
};

bool isSpace(QChar c)
{
    return isTrimmedSpace(c.unicode());
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Reads exactly `min` to `max` ASCII digits at `pos`.
bool readNumber(QStringView text, qsizetype &pos, int min, int max, int &out)
{
    int count = 0;
    int value = 0;
    while (pos < text.size() && count < max && isAsciiDigit(text[pos])) {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++count;
    }
    out = value;
    return count >= min;
}

bool readChar(QStringView text, qsizetype &pos, QStringView allowed)
{
    if (pos < text.size() && allowed.contains(text[pos])) {
        ++pos;
        return true;
    }
    return false;
}

struct Fields
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool hasTime = false;
    enum class Zone { local, utc, offset } zone = Zone::local;
    int offsetMinutes = 0;
};

// hour of one or two digits, ":", two minute digits, optionally ":" and two second digits.
bool readTime(QStringView text, qsizetype &pos, Fields &f)
{
    if (!readNumber(text, pos, 1, 2, f.hour) || !readChar(text, pos, u":") || !readNumber(text, pos, 2, 2, f.minute))
        return false;
    if (readChar(text, pos, u":") && !readNumber(text, pos, 2, 2, f.second))
        return false;
    f.hasTime = true;
    return true;
}

// Year first, with an optional fraction and zone.
bool readYearFirst(QStringView text, Fields &f)
{
    qsizetype pos = 0;
    if (!readNumber(text, pos, 4, 4, f.year) || !readChar(text, pos, u"-/") || !readNumber(text, pos, 1, 2, f.month)
        || !readChar(text, pos, u"-/") || !readNumber(text, pos, 1, 2, f.day))
        return false;
    const qsizetype afterDate = pos;
    if (readChar(text, pos, u"T ")) {
        if (readTime(text, pos, f)) {
            if (readChar(text, pos, u".")) {
                while (pos < text.size() && isAsciiDigit(text[pos]))
                    ++pos;
            }
        } else if (text[afterDate] == u' ') {
            // A zone after a bare date: "2026-09-23 Z".
            pos = afterDate;
        } else {
            return false;
        }
    }
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    if (readChar(text, pos, u"Z")) {
        f.zone = Fields::Zone::utc;
    } else if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        const int sign = text[pos] == u'-' ? -1 : 1;
        ++pos;
        int hours = 0;
        int minutes = 0;
        if (!readNumber(text, pos, 2, 2, hours))
            return false;
        readChar(text, pos, u":");
        if (!readNumber(text, pos, 2, 2, minutes))
            return false;
        f.zone = Fields::Zone::offset;
        f.offsetMinutes = sign * (hours * 60 + minutes);
    }
    return pos == text.size();
}

// Day first, no fraction and no zone.
bool readDayFirst(QStringView text, Fields &f)
{
    qsizetype pos = 0;
    if (!readNumber(text, pos, 1, 2, f.day) || !readChar(text, pos, u"/.-") || !readNumber(text, pos, 1, 2, f.month)
        || !readChar(text, pos, u"/.-") || !readNumber(text, pos, 4, 4, f.year))
        return false;
    if (readChar(text, pos, u"T ") && !readTime(text, pos, f))
        return false;
    return pos == text.size();
}

} // namespace

QStringView csvTrimmed(QStringView text)
{
    return trimmedText(text);
}

CsvRow::CsvRow(int line, const QStringList &cells) : line(line), m_cells(new CsvCellText), m_count(cells.size())
{
    qsizetype length = 0;
    for (const QString &cell : cells)
        length += cell.size();
    m_cells->text.reserve(length);
    m_cells->ends.reserve(cells.size());
    for (const QString &cell : cells) {
        m_cells->text.append(cell);
        m_cells->ends.append(quint32(m_cells->text.size()));
    }
}

QStringList CsvRow::cells() const
{
    QStringList out;
    out.reserve(m_count);
    for (qsizetype i = 0; i < m_count; ++i)
        out.append(cell(i).toString());
    return out;
}

bool CsvRow::isBlank() const
{
    for (qsizetype i = 0; i < m_count; ++i) {
        if (!trimmedText(cell(i)).isEmpty())
            return false;
    }
    return true;
}

bool operator==(const CsvRow &a, const CsvRow &b)
{
    if (a.line != b.line || a.m_count != b.m_count)
        return false;
    for (qsizetype i = 0; i < a.m_count; ++i) {
        if (a.cell(i) != b.cell(i))
            return false;
    }
    return true;
}

namespace {

// Strict UTF-8: no overlong form, no encoded surrogate, nothing above U+10FFFF, no cut sequence.
// Checked here because Qt's stateful decoder, which reports errors, is several times slower than
// its stateless one on large files.
bool isStrictUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p < end) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

} // namespace

QString Csv::decode(QByteArrayView bytes)
{
    if (isStrictUtf8(bytes)) {
        // QString::fromUtf8 drops an initial byte-order mark; it is kept for parse.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            return QChar(0xFEFF) + QString::fromUtf8(bytes.sliced(3));
        return QString::fromUtf8(bytes);
    }
    return decodeWindows1256(bytes);
}

bool Csv::isUtf16(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    // Without a mark: text of mostly Latin characters has a NUL in every other byte.
    const QByteArrayView sample = bytes.first(std::min<qsizetype>(bytes.size(), 512));
    const auto nuls = std::count(sample.begin(), sample.end(), '\0');
    return sample.size() >= 4 && nuls * 3 >= sample.size();
}

QString Csv::decodeWindows1256(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(b < 0x80 ? char16_t(b) : kWindows1256[b - 0x80]);
    }
    return text;
}

QChar Csv::detectDelimiter(QStringView text)
{
    static constexpr char16_t candidates[] = {u',', u';', u'\t'};
    int counts[3] = {0, 0, 0};
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (isLineEnd(c)) {
            if (counts[0] + counts[1] + counts[2] > 0)
                break;
        } else {
            for (int i = 0; i < 3; ++i) {
                if (c == candidates[i])
                    ++counts[i];
            }
        }
    }
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (counts[i] > counts[best])
            best = i;
    }
    return QChar(candidates[best]);
}

QList<CsvRow> Csv::rows(QStringView text, QChar delimiter)
{
    return rows(text, delimiter, nullptr);
}

QList<CsvRow> Csv::rows(QStringView text, QChar delimiter, QList<CsvQuotedSpan> *spans)
{
    // Every cell is appended to one buffer. The cells never hold more than the text, so it is
    // reserved once and what is left over given back at the end.
    const QExplicitlySharedDataPointer<CsvCellText> store(new CsvCellText);
    QString &out = store->text;
    QList<quint32> &ends = store->ends;
    out.reserve(text.size());
    // Cells and records are at most one more than the delimiters and line ends: their lists are
    // made once too, not grown by copies that stay behind as garbage.
    qsizetype breaks = 0;
    qsizetype cellBound = 1;
    for (const QChar c : text) {
        breaks += isLineEnd(c);
        cellBound += c == delimiter;
    }
    ends.reserve(cellBound + breaks);
    QList<CsvRow> records;
    records.reserve(breaks + 1);
    qsizetype cellBegin = 0;
    qsizetype rowBegin = 0;
    qsizetype rowFirst = 0;
    int line = 1;
    int startLine = 1;
    const qsizetype n = text.size();
    const QChar *data = text.data();

    auto endCell = [&] {
        // In 32 bits, counted from the record's start: only a record of 4 G characters (8 GB) would overflow.
        ends.append(quint32(out.size() - rowBegin));
        cellBegin = out.size();
    };
    auto endRecord = [&] {
        endCell();
        CsvRow row;
        row.line = startLine;
        row.m_cells = store;
        row.m_begin = rowBegin;
        row.m_first = rowFirst;
        row.m_count = ends.size() - rowFirst;
        records.append(std::move(row));
        rowBegin = out.size();
        rowFirst = ends.size();
        ++line;
        startLine = line;
    };
    auto onlySpace = [&] {
        for (qsizetype k = cellBegin; k < out.size(); ++k) {
            if (!isSpace(out[k]))
                return false;
        }
        return true;
    };

    qsizetype i = 0;
    while (i < n) {
        // Unquoted run: everything up to the next delimiter, line end or quote, appended at once.
        qsizetype j = i;
        while (j < n && data[j] != delimiter && data[j] != u'"' && !isLineEnd(data[j]))
            ++j;
        if (j > i)
            out.append(QStringView(data + i, j - i));
        i = j;
        if (i >= n)
            break;
        const QChar c = data[i];
        if (c == delimiter) {
            endCell();
            ++i;
        } else if (isLineEnd(c)) {
            ++i;
            if (c == u'\r' && i < n && data[i] == u'\n')
                ++i;
            endRecord();
        } else if (!onlySpace()) {
            // A quote after other text is an ordinary character.
            out.append(c);
            ++i;
        } else {
            out.truncate(cellBegin);
            ++i;
            const int quoteLine = line;
            const qsizetype quoteBegin = i;
            bool closed = false;
            // Quoted: everything up to the closing quote, doubled quotes undoubled.
            while (i < n) {
                qsizetype k = i;
                while (k < n && data[k] != u'"' && data[k] != u'\n')
                    ++k;
                if (k > i)
                    out.append(QStringView(data + i, k - i));
                i = k;
                if (i >= n)
                    break;
                if (data[i] == u'\n') {
                    out.append(data[i]);
                    ++line;
                    ++i;
                } else if (i + 1 < n && data[i + 1] == u'"') {
                    out.append(u'"');
                    i += 2;
                } else {
                    closed = true;
                    ++i;
                    break;
                }
            }
            if (spans && (!closed || line != quoteLine))
                spans->append(CsvQuotedSpan{quoteLine, quoteBegin, closed ? i - 1 : n, closed});
        }
    }
    if (out.size() > cellBegin || ends.size() > rowFirst)
        endRecord();
    out.squeeze();
    ends.squeeze();
    records.squeeze();
    return records;
}

CsvTable Csv::parse(QStringView text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    CsvTable table;
    table.delimiter = detectDelimiter(text);
    bool haveHeader = false;
    QList<CsvQuotedSpan> spans;
    // The records that stay are moved up in place rather than into a second list.
    QList<CsvRow> records = rows(text, table.delimiter, &spans);
    qsizetype kept = 0;
    for (qsizetype r = 0; r < records.size(); ++r) {
        const CsvRow &row = records.at(r);
        if (row.isBlank() || trimmedLeft(row.cell(0)).startsWith(u'#'))
            continue;
        if (haveHeader) {
            if (kept != r)
                records[kept] = std::move(records[r]);
            ++kept;
            continue;
        }
        haveHeader = true;
        for (qsizetype i = 0; i < row.size(); ++i)
            table.headers.append(trimmedText(row.cell(i)).toString());
    }
    records.resize(kept);
    table.rows = std::move(records);
    checkQuotes(text, spans, table);
    return table;
}

void Csv::checkQuotes(QStringView text, const QList<CsvQuotedSpan> &spans, CsvTable &table)
{
    const qsizetype delimiters = table.headers.size() - 1;
    for (const CsvQuotedSpan &span : spans) {
        if (!span.closed) {
            table.unclosedQuote = span.line;
            return;
        }
        if (table.quotedRecords || delimiters < 1)
            continue;
        // Every line the cell runs on to holds as many delimiters as the header: rows swallowed
        // by a stray quote rather than a cell written over several lines.
        bool allLikeRows = true;
        for (qsizetype at = text.indexOf(u'\n', span.begin); allLikeRows && at >= 0 && at < span.end;
             at = text.indexOf(u'\n', at + 1)) {
            qsizetype count = 0;
            for (qsizetype k = at + 1; k < text.size() && !isLineEnd(text[k]); ++k)
                count += text[k] == table.delimiter;
            allLikeRows = count == delimiters;
        }
        if (allLikeRows)
            table.quotedRecords = span.line;
    }
}

QString Csv::quote(const QString &cell)
{
    bool needs = !cell.isEmpty() && (isSpace(cell.front()) || isSpace(cell.back()));
    for (qsizetype i = 0; !needs && i < cell.size(); ++i) {
        const QChar c = cell[i];
        needs = c == u',' || c == u'"' || isLineEnd(c);
    }
    if (!needs)
        return cell;
    QString quoted = cell;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString Csv::encode(const QList<QStringList> &rows)
{
    QString text(QChar(0xFEFF));
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += u',';
            text += quote(row[i]);
        }
        text += u"\r\n";
    }
    return text;
}

namespace {

bool isFormulaStart(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// A text from which unguard takes a leading apostrophe: one beginning with a formula start, one
// whose first character after blanks is "#" (the record would be a comment when it is the first
// cell), or an apostrophe before such a text.
bool markable(QStringView text)
{
    while (!text.isEmpty()) {
        if (isFormulaStart(text.front()) || trimmedLeft(text).startsWith(u'#'))
            return true;
        if (text.front() != u'\'')
            return false;
        text = text.sliced(1);
    }
    return false;
}

} // namespace

QString Csv::guard(const QString &cell)
{
    if (cell.isEmpty())
        return cell;
    // Numbers such as -5 stay as they are.
    if (isFormulaStart(cell.front()))
        return parseDecimal(cell) ? cell : u'\'' + cell;
    // So that unguard gives back exactly this text: #1 is written '#1, '=x is written ''=x.
    return markable(cell) ? u'\'' + cell : cell;
}

QString Csv::unguard(const QString &cell)
{
    const QStringView kept = unguarded(cell);
    // An unmarked cell is shared, not copied.
    return kept.size() == cell.size() ? cell : kept.toString();
}

QStringView Csv::unguarded(QStringView cell)
{
    if (cell.size() >= 2 && cell[0] == u'\'' && markable(cell.sliced(1)))
        return cell.sliced(1);
    return cell;
}

QString Csv::westernDigits(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

std::optional<Decimal> Csv::parseDecimal(QStringView text, bool commaDecimals)
{
    const QString western = westernDigits(trimmedText(text));
    QString s;
    s.reserve(western.size());
    for (const QChar c : western) {
        if (c == QChar(0x066C) || (isSpace(c) && c != QChar(0x0085)))
            continue;
        s.append(c == QChar(0x066B) ? QChar(u'.') : c);
    }
    if (s.endsWith(u'%'))
        s.chop(1);
    if (commaDecimals && s.contains(u',')) {
        s.remove(u'.');
        s.replace(u',', u'.');
    } else {
        // Outside ";" files a comma only groups thousands: "1,5" is no number, not 15.
        for (qsizetype i = s.indexOf(u','); i >= 0; i = s.indexOf(u',', i + 1)) {
            qsizetype digits = 0;
            while (i + 1 + digits < s.size() && isAsciiDigit(s[i + 1 + digits]))
                ++digits;
            if (digits != 3)
                return std::nullopt;
        }
        s.remove(u',');
    }
    if (s.startsWith(u'+'))
        s.remove(0, 1);

    // -?(\d+(\.\d*)?|\.\d+)
    qsizetype pos = s.startsWith(u'-') ? 1 : 0;
    const qsizetype intStart = pos;
    while (pos < s.size() && isAsciiDigit(s[pos]))
        ++pos;
    const qsizetype intDigits = pos - intStart;
    qsizetype fracDigits = 0;
    if (pos < s.size() && s[pos] == u'.') {
        ++pos;
        const qsizetype fracStart = pos;
        while (pos < s.size() && isAsciiDigit(s[pos]))
            ++pos;
        fracDigits = pos - fracStart;
    }
    if (pos != s.size() || (intDigits == 0 && fracDigits == 0))
        return std::nullopt;
    if (intDigits == 0)
        s.insert(intStart, u'0');
    if (s.endsWith(u'.'))
        s.chop(1);
    return Decimal::parse(s);
}

std::optional<CsvDateTime> Csv::parseDateTime(QStringView text)
{
    const QString s = westernDigits(trimmedText(text));
    if (s.isEmpty())
        return std::nullopt;
    Fields f;
    if (!readYearFirst(s, f)) {
        f = Fields();
        if (!readDayFirst(s, f))
            return std::nullopt;
    }
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) || f.hour > 23
        || f.minute > 59 || f.second > 59)
        return std::nullopt;
    switch (f.zone) {
    case Fields::Zone::local:
        return CsvDateTime{DateTime::local(f.year, f.month, f.day, f.hour, f.minute, f.second), f.hasTime};
    case Fields::Zone::utc:
        return CsvDateTime{DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second), f.hasTime};
    case Fields::Zone::offset:
        return CsvDateTime{DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second).addSecs(-f.offsetMinutes * 60LL),
                           f.hasTime};
    }
    return std::nullopt;
}

namespace {

// Seconds the local wall clock is ahead of UTC at an instant.
std::int64_t localOffsetSecs(const DateTime &t)
{
    const DateTime::Fields f = t.toLocal().fields();
    const DateTime wall = DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second, f.microsecond);
    return (wall.microsSinceEpoch() - t.microsSinceEpoch()) / 1'000'000;
}

// The offset of a local time that the clock shows twice (the hour repeated when summer time
// ends), or none.
std::optional<std::int64_t> repeatedHourOffset(const DateTime &t)
{
    const std::int64_t own = localOffsetSecs(t);
    const std::int64_t wall = t.microsSinceEpoch() + own * 1'000'000;
    for (const std::int64_t day : {-86400LL, 86400LL}) {
        const std::int64_t other = localOffsetSecs(t.addSecs(day));
        if (other == own)
            continue;
        const DateTime twin = DateTime::fromMicrosSinceEpoch(wall - other * 1'000'000);
        if (localOffsetSecs(twin) == other)
            return own;
    }
    return std::nullopt;
}

} // namespace

QString Csv::formatDateTime(const std::optional<DateTime> &value)
{
    if (!value)
        return {};
    const DateTime::Fields f = value->toLocal().fields();
    QString text = QString::number(f.year)
        + QString::asprintf("-%02d-%02d %02d:%02d:%02d", f.month, f.day, f.hour, f.minute, f.second);
    if (const auto offset = repeatedHourOffset(*value)) {
        const std::int64_t minutes = std::abs(*offset) / 60;
        text += QString::asprintf("%c%02d:%02d", *offset < 0 ? '-' : '+', int(minutes / 60), int(minutes % 60));
    }
    return text;
}

QString Csv::formatDate(const std::optional<DateTime> &value)
{
    return formatDateTime(value).left(10);
}

} // namespace ravlo
