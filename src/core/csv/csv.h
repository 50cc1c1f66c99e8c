#pragma once

#include "core/utils/date_time.h"
#include "core/utils/decimal.h"

#include <QByteArrayView>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace ravlo {

// The cells of the records read from one text, one after another in one buffer; each record
// keeps where its cells start, and ends[k] is where cell k ends counted from its record's start.
// A string per cell cost about ten times the file's size for a table of some million cells.
struct CsvCellText : QSharedData
{
    QString text;
    QList<quint32> ends;
};

// One record of a CSV file: its cells as read (quotes removed, not trimmed) and the 1-based
// physical line on which it starts, counted after a leading byte-order mark. Rows read from one
// text share its cells; copying a row copies no cell.
struct CsvRow
{
    CsvRow() = default;
    CsvRow(int line, const QStringList &cells);

    int line = 1;

    qsizetype size() const { return m_count; }
    // The cell as read; empty past the row's end.
    QStringView cell(qsizetype i) const
    {
        if (i < 0 || i >= m_count)
            return {};
        const qsizetype begin = i == 0 ? 0 : m_cells->ends[m_first + i - 1];
        return QStringView(m_cells->text).sliced(m_begin + begin, m_cells->ends[m_first + i] - begin);
    }
    QStringList cells() const;
    // Every cell is empty once trimmed.
    bool isBlank() const;
    friend bool operator==(const CsvRow &, const CsvRow &);

private:
    friend struct Csv;
    QExplicitlySharedDataPointer<CsvCellText> m_cells;
    qsizetype m_begin = 0; // where its first cell starts in the text
    qsizetype m_first = 0; // the position of its first cell's end in ends
    qsizetype m_count = 0;
};

} // namespace ravlo

// Its shared pointer and numbers move bitwise: a list of rows grows without copying each.
Q_DECLARE_TYPEINFO(ravlo::CsvRow, Q_RELOCATABLE_TYPE);

namespace ravlo {

// One parsed file: the trimmed header cells, the data records in file order (no blank, comment
// or header record among them) and the delimiter the file uses.
struct CsvTable
{
    QStringList headers;
    QList<CsvRow> rows;
    QChar delimiter = u',';

    // The line of a quoted cell that runs to the end of the text unclosed.
    std::optional<int> unclosedQuote;
    // The line of a quoted cell whose further lines each hold the header's number of delimiters,
    // as rows swallowed by a stray quote do.
    std::optional<int> quotedRecords;
    // The bytes were UTF-16 (set by whoever decodes them); the text is no use.
    bool utf16 = false;

    // A ";" file comes from a spreadsheet that writes decimals with a comma.
    bool commaDecimals() const { return delimiter == u';'; }
    friend bool operator==(const CsvTable &, const CsvTable &) = default;
};

// A date-time read from a cell and whether the cell held a time of day.
struct CsvDateTime
{
    DateTime value;
    bool hasTime = false;
    friend bool operator==(const CsvDateTime &, const CsvDateTime &) = default;
};

// A quoted cell that runs over a line end or to the end of the text: the line of its opening
// quote, the positions of its first character and of its closing quote (the text's end when
// unclosed).
struct CsvQuotedSpan
{
    int line = 1;
    qsizetype begin = 0;
    qsizetype end = 0;
    bool closed = true;
};

// The CSV dialect of every file the system reads and writes. Reading accepts UTF-8 or
// Windows-1256, with a comma, semicolon or tab between cells; writing is always UTF-8 with a
// byte-order mark, commas and CR LF. Nothing here fails on bad input.
struct Csv
{
    // Strict UTF-8 (a leading byte-order mark stays as U+FEFF); any malformed sequence sends the
    // whole file to Windows-1256, which maps every byte to one character.
    static QString decode(QByteArrayView bytes);
    static QString decodeWindows1256(QByteArrayView bytes);
    static CsvTable parse(QStringView text);
    // The first line holding a comma, semicolon or tab outside quotes decides; ties go to the
    // earlier of comma, semicolon, tab; the comma when no line holds any.
    static QChar detectDelimiter(QStringView text);
    // Every record with its starting line, blank and comment records included.
    static QList<CsvRow> rows(QStringView text, QChar delimiter);
    static QList<CsvRow> rows(QStringView text, QChar delimiter, QList<CsvQuotedSpan> *spans);
    // Sets the table's unclosedQuote and quotedRecords from the spans of its text.
    static void checkQuotes(QStringView text, const QList<CsvQuotedSpan> &spans, CsvTable &table);
    // Bytes of a UTF-16 file: a UTF-16 byte-order mark, or NUL bytes in every other place of the
    // first line as UTF-16 text of Latin letters has them.
    static bool isUtf16(QByteArrayView bytes);
    // U+FEFF, then each row's quoted cells joined by "," and ended by CR LF.
    static QString encode(const QList<QStringList> &rows);
    static QString quote(const QString &cell);
    // A text cell that a spreadsheet would run as a formula gets a leading apostrophe; numbers
    // such as -5 stay as they are.
    static QString guard(const QString &cell);
    static QString unguard(const QString &cell);
    static QStringView unguarded(QStringView cell);
    static QString westernDigits(QStringView text);
    static std::optional<Decimal> parseDecimal(QStringView text, bool commaDecimals = false);
    static std::optional<CsvDateTime> parseDateTime(QStringView text);
    // Local time, yyyy-MM-dd HH:mm:ss; empty for no value.
    static QString formatDateTime(const std::optional<DateTime> &value);
    static QString formatDate(const std::optional<DateTime> &value);
};

// The whitespace that every CSV trim removes: QChar::isSpace and U+FEFF.
QStringView csvTrimmed(QStringView text);

} // namespace ravlo
