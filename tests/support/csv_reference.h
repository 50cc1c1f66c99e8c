/*
 * Parses CSV text in the simplest way, one string per cell, to give tests a table to compare with
 * the real reader's. referenceParse first cuts the text into records, noting quoted spans, then
 * drops blank and comment rows and takes the first row left as the header. toTable turns the
 * result into a CsvTable and runs the reader's own quote check over the noted spans. The delimiter
 * detection, too, is the reader's own, so a comparison does not test that part independently.
 */
#pragma once

// A plain reading of CSV text that keeps every cell as a string of its own, as the reader did
// before its cells shared one buffer: tests set the reader's tables beside it.
#include "core/csv/csv.h"
#include "core/json/white_space.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ravlo::test {

struct ReferenceRow
{
    int line = 1;
    QStringList cells;
};

struct ReferenceTable
{
    QStringList headers;
    QList<ReferenceRow> rows;
    QChar delimiter = u',';
    QList<CsvQuotedSpan> spans;

    // The same records as rows of their own.
    CsvTable toTable(QStringView text) const
    {
        // Must be the text given to referenceParse. The spans are offsets counted after the byte
        // order mark, so it is dropped here too.
        if (text.startsWith(QChar(0xFEFF)))
            text = text.mid(1);
        CsvTable table;
        table.headers = headers;
        table.delimiter = delimiter;
        for (const ReferenceRow &row : rows)
            table.rows.append(CsvRow{row.line, row.cells});
        Csv::checkQuotes(text, spans, table);
        return table;
    }
};

inline ReferenceTable referenceParse(QStringView text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    ReferenceTable table;
    table.delimiter = Csv::detectDelimiter(text);
    const QChar delimiter = table.delimiter;
    const auto isLineEnd = [](QChar c) { return c == u'\n' || c == u'\r'; };
    const auto onlySpace = [](const QString &s) { return trimmedText(s).size() == 0; };

    QList<ReferenceRow> records;
    QString cell;
    QStringList cells;
    int line = 1;
    int startLine = 1;
    const auto endCell = [&] {
        cells.append(cell);
        cell.clear();
    };
    const auto endRecord = [&] {
        endCell();
        records.append({startLine, cells});
        cells.clear();
        startLine = ++line;
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c == delimiter) {
            endCell();
            ++i;
        } else if (isLineEnd(c)) {
            ++i;
            if (c == u'\r' && i < n && text[i] == u'\n')
                ++i;
            // A quote opens a quoted cell only if nothing but white space came before it in the
            // cell. In ab"c the quote is an ordinary character.
            endRecord();
        } else if (c != u'"' || !onlySpace(cell)) {
            cell.append(c);
            ++i;
        } else {
            // Drops the white space before the opening quote. Text after the closing quote is
            // still appended, so "a"b reads as ab.
            cell.clear();
            const int quoteLine = line;
            const qsizetype quoteBegin = ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] != u'"') {
                    // Counts line feeds alone, so a CR LF pair inside quotes adds one line.
                    line += text[i] == u'\n';
                    cell.append(text[i++]);
                } else if (i + 1 < n && text[i + 1] == u'"') {
                    cell.append(u'"');
                    i += 2;
                } else {
                    closed = true;
                    ++i;
                    break;
                }
            }
            // Notes only cells that are unclosed or span lines. In x,"a\nb" the span runs from
            // offset 3 to 6, the closing quote itself, hence i - 1.
            if (!closed || line != quoteLine)
                table.spans.append(CsvQuotedSpan{quoteLine, quoteBegin, closed ? i - 1 : n, closed});
        }
    }
    // Ends a last record that has no line end. Text ending in a line break adds no extra row.
    if (!cell.isEmpty() || !cells.isEmpty())
        endRecord();

    bool haveHeader = false;
    for (const ReferenceRow &row : records) {
        bool blank = true;
        for (const QString &c : row.cells)
            blank = blank && trimmedText(c).isEmpty();
        // There is a first cell in each row, as endRecord always adds one. The quotes are gone by
        // now, so a quoted cell starting with # also makes a comment row.
        if (blank || trimmedLeft(row.cells.first()).startsWith(u'#'))
            continue;
        if (haveHeader) {
            table.rows.append(row);
        } else {
            haveHeader = true;
            for (const QString &c : row.cells)
                table.headers.append(trimmedText(c).toString());
        }
    }
    return table;
}

} // namespace ravlo::test
