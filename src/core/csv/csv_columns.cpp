/*
 * Matches the headers of a parsed CsvTable to a list of expected columns, reads typed cell values
 * through that match, and writes rows back out under the same columns. CsvReader builds its
 * CsvBinding once from the table's headers, and cells are then found by column position. Bad input
 * becomes a CsvProblem in a list instead of stopping the read: the constructor and group() add to
 * the reader's own list, while the cell readers add to the one the caller passes. Since group()
 * gathers rows under their key, first() can then take one value for a whole group.
 */
#include "core/csv/csv_columns.h"

#include "core/json/white_space.h"
#include "core/utils/arabic_text.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

bool isSeparatorRun(QChar c)
{
    return c == u'_' || c == u'-' || isTrimmedSpace(c.unicode());
}

bool isCodeLike(const QString &label)
{
    // std::all_of is true for an empty range, so without this test an empty label would count as a
    // code.
    if (label.isEmpty())
        return false;
    return std::all_of(label.begin(), label.end(),
                       [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); });
}

} // namespace

// Trimming comes first so that outer spaces leave no underscore. Each inner run of separators then
// shrinks to one: "unit - price" gives "unit_price", because the first space writes the underscore
// and the hyphen and second space add nothing.
QString normalizeCsvHeader(QStringView text)
{
    const QString folded = normalizeArabic(trimmedText(text).toString());
    QString out;
    out.reserve(folded.size());
    bool inRun = false;
    for (const QChar c : folded) {
        if (isSeparatorRun(c)) {
            if (!inRun)
                out.append(u'_');
            inRun = true;
        } else {
            out.append(c);
            inRun = false;
        }
    }
    return out;
}

CsvBinding::CsvBinding(const QList<CsvColumn> &columns, const QStringList &headers)
{
    // Key and Arabic header lead to the same key, so a file may use either, even mixed. If two
    // columns share a normalized form, the later insert replaces the earlier.
    QHash<QString, QString> keyByForm;
    for (const CsvColumn &column : columns) {
        keyByForm.insert(normalizeCsvHeader(column.key), column.key);
        keyByForm.insert(normalizeCsvHeader(column.arabicHeader), column.key);
    }
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const auto found = keyByForm.constFind(normalizeCsvHeader(headers[i]));
        // When several headers lead to the same key, the leftmost keeps it and the others are
        // ignored.
        if (found != keyByForm.cend() && !columnIndex.contains(*found))
            columnIndex.insert(*found, i);
    }
    // Only the absence of a header counts here; empty cells under a present header are left to
    // require().
    for (const CsvColumn &column : columns) {
        if (column.required && !columnIndex.contains(column.key))
            missing.append(column);
    }
}

QString CsvBinding::cellAt(const CsvRow &row, qsizetype index) const
{
    const QStringView cell = viewAt(row, index);
    return cell.isEmpty() ? QString() : cell.toString();
}

// The view points into the text the row shares, so it must not outlive that text; cellAt() makes a
// copy. Trimming goes first so that a guarding apostrophe stands at the front when unguarded()
// looks at it.
QStringView CsvBinding::viewAt(const CsvRow &row, qsizetype index) const
{
    return Csv::unguarded(trimmedText(row.cell(index)));
}

// The binding reads table.headers because t has already been moved from, so table must stay
// declared before binding in the class.
CsvReader::CsvReader(CsvTable t, const QList<CsvColumn> &columns)
    : table(std::move(t)), binding(columns, table.headers)
{
    // The text was not decoded usefully, so the checks below would only add misleading problems.
    if (table.utf16) {
        problems.append(CsvProblem{.kind = CsvProblemKind::utf16});
        return;
    }
    if (table.unclosedQuote)
        problems.append(CsvProblem{.kind = CsvProblemKind::unclosedQuote, .line = table.unclosedQuote});
    else if (table.quotedRecords)
        problems.append(CsvProblem{.kind = CsvProblemKind::quotedRecords, .line = table.quotedRecords, .warning = true});
    // A file with a header but no data rows counts as empty too.
    if (table.headers.isEmpty() || table.rows.isEmpty())
        problems.append(CsvProblem{.kind = CsvProblemKind::empty});
    for (const CsvColumn &column : binding.missing)
        problems.append(CsvProblem{.kind = CsvProblemKind::missingColumn, .column = column.key});
}

std::optional<Decimal> CsvReader::decimal(const CsvRow &row, const QString &key, QList<CsvProblem> &out,
                                          const std::optional<QString> &record) const
{
    return parseDecimalCell(text(row, key), row.line, key, out, table.commaDecimals(), record);
}

// No value has two meanings: an empty cell adds no problem, an unreadable one adds invalidDate.
// Callers that need the cell filled also call require().
std::optional<CsvDateTime> CsvReader::dateTime(const QString &value, int line, const QString &key, QList<CsvProblem> &out,
                                               const std::optional<QString> &record) const
{
    if (value.isEmpty())
        return std::nullopt;
    auto parsed = Csv::parseDateTime(value);
    if (!parsed)
        out.append(CsvProblem{.kind = CsvProblemKind::invalidDate, .line = line, .column = key, .value = value, .record = record});
    return parsed;
}

// Returns the problem without adding it to a list. Only code-like labels become hints: "T1" is
// kept, "Type" is not.
CsvProblem CsvReader::invalidChoice(int line, const QString &key, const QString &value, const QStringList &labels,
                                    const std::optional<QString> &record)
{
    QStringList hints;
    for (const QString &label : labels) {
        if (isCodeLike(label))
            hints.append(label);
    }
    return CsvProblem{.kind = CsvProblemKind::invalidChoice, .line = line, .column = key, .value = value, .hints = hints,
                      .record = record};
}

void CsvReader::require(const CsvRow &row, const QStringList &keys, QList<CsvProblem> &out,
                        const std::optional<QString> &record) const
{
    for (const QString &key : keys) {
        if (text(row, key).isEmpty())
            out.append(CsvProblem{.kind = CsvProblemKind::required, .line = row.line, .column = key, .record = record});
    }
}

// True for an empty list as well.
bool allWarnings(const QList<CsvProblem> &problems)
{
    return std::all_of(problems.begin(), problems.end(), [](const CsvProblem &p) { return p.warning; });
}

QString CsvReader::first(const CsvGroup &group, const QString &key, QList<CsvProblem> &out) const
{
    return firstAt(group, binding.indexOf(key), key, out);
}

// The first non-empty value wins, and each later row that differs adds a conflict: "A", "", "B",
// "B" returns "A" with two conflicts. The text is compared, not its meaning, so "5" and "5.0"
// conflict.
QString CsvReader::firstAt(const CsvGroup &group, qsizetype index, const QString &key, QList<CsvProblem> &out) const
{
    QString result;
    for (const CsvRow &row : group.rows) {
        const QStringView value = binding.viewAt(row, index);
        if (value.isEmpty())
            continue;
        if (result.isEmpty())
            result = value.toString();
        else if (value != result)
            out.append(CsvProblem{.kind = CsvProblemKind::conflict, .line = row.line, .column = key,
                                  .value = value.toString(), .record = group.key});
    }
    return result;
}

// A row with an empty key belongs to the key last seen above it, and a key that returns later
// rejoins its first group. Keys A, empty, B, A give A with rows 1, 2 and 4, then B with row 3.
// Each call adds its problems again.
QList<CsvGroup> CsvReader::group(const QString &keyColumn)
{
    QList<CsvGroup> groups;
    QHash<QString, qsizetype> indexByKey;
    std::optional<QString> current;
    for (const CsvRow &row : table.rows) {
        const QString key = text(row, keyColumn);
        if (!key.isEmpty())
            current = key;
        // Only rows above the first key get here; they join no group.
        if (!current) {
            problems.append(CsvProblem{.kind = CsvProblemKind::required, .line = row.line, .column = keyColumn});
            continue;
        }
        const auto found = indexByKey.constFind(*current);
        if (found == indexByKey.cend()) {
            // Stores a position, not a pointer, because appending to groups may move its elements.
            indexByKey.insert(*current, groups.size());
            groups.append(CsvGroup{*current, {row}});
        } else {
            groups[*found].rows.append(row);
        }
    }
    return groups;
}

std::optional<Decimal> parseDecimalCell(const QString &value, int line, const QString &key, QList<CsvProblem> &problems,
                                        bool commaDecimals, const std::optional<QString> &record)
{
    if (value.isEmpty())
        return std::nullopt;
    auto parsed = Csv::parseDecimal(value, commaDecimals);
    if (!parsed)
        problems.append(CsvProblem{.kind = CsvProblemKind::invalidNumber, .line = line, .column = key, .value = value,
                                   .record = record});
    return parsed;
}

QString csvDecimal(const std::optional<Decimal> &value)
{
    return value ? value->toString() : QString();
}

QList<CsvProblem> inFileOrder(QList<CsvProblem> problems)
{
    std::stable_sort(problems.begin(), problems.end(),
                     [](const CsvProblem &a, const CsvProblem &b) { return a.line.value_or(0) < b.line.value_or(0); });
    return problems;
}

QString writeCsv(const QList<CsvColumn> &columns, const QList<CsvRowMap> &rows, CsvHeaders headers)
{
    QList<QStringList> lines;
    lines.reserve(rows.size() + 1);
    QStringList header;
    for (const CsvColumn &column : columns)
        header.append(headers == CsvHeaders::ar ? column.arabicHeader : column.key);
    lines.append(header);
    for (const CsvRowMap &row : rows) {
        QStringList cells;
        cells.reserve(columns.size());
        // Cells are looked up by key even under Arabic headers, and the column list sets their
        // order; row entries whose key no column has are not written.
        for (const CsvColumn &column : columns)
            cells.append(row.value(column.key));
        lines.append(cells);
    }
    return Csv::encode(lines);
}

// Numbering starts at 1: a count of 2 gives eight columns, tax1_type to tax2_amount, and a count
// of 0 or less gives none.
QList<CsvColumn> taxColumns(int count)
{
    QList<CsvColumn> columns;
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        columns.append({u"tax"_s + n + u"_type"_s, u"نوع الضريبة "_s + n});
        columns.append({u"tax"_s + n + u"_subtype"_s, u"النوع الفرعي للضريبة "_s + n});
        columns.append({u"tax"_s + n + u"_rate"_s, u"نسبة الضريبة "_s + n});
        columns.append({u"tax"_s + n + u"_amount"_s, u"قيمة الضريبة "_s + n});
    }
    return columns;
}

} // namespace ravlo
