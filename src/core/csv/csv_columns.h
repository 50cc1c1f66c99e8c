#pragma once

#include "core/csv/csv.h"
#include "core/errors/validation_issue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace ravlo {

// One column of a CSV format: its English key (also the key of row maps and problems), its
// Arabic header, and whether a file must have it.
struct CsvColumn
{
    QString key = {};
    QString arabicHeader = {};
    bool required = false;
    friend bool operator==(const CsvColumn &, const CsvColumn &) = default;
};

// The header language of a written file; reading accepts both in any mixture.
enum class CsvHeaders { en, ar };

// The kinds of CSV that have a template and an export.
enum class CsvKind { invoices, receipts, codes, products };

// How the user leaves an import preview.
enum class ImportChoice { confirm, secondary, cancel };

enum class CsvProblemKind {
    empty,
    missingColumn,
    required,
    invalidNumber,
    invalidDate,
    invalidChoice,
    conflict,
    duplicate,
    unknownPos,
    futureDate,
    lateReceipt,
    saleNotValidated,
    rule,
    unapprovedCode,
    generatedCode,
    noCode,
    unclosedQuote,
    quotedRecords,
    utf16,
    droppedTaxes,
    leadingZeros,
};

// One defect found while reading a file. A warning never keeps its record from being imported.
struct CsvProblem
{
    CsvProblemKind kind = CsvProblemKind::empty;
    std::optional<int> line = {};
    std::optional<QString> column = {};
    std::optional<QString> value = {};
    QStringList hints = {};
    std::optional<ValidationIssue> issue = {};
    std::optional<QString> record = {};
    bool warning = false;
    friend bool operator==(const CsvProblem &, const CsvProblem &) = default;
};

// The comparison form of a header, key or choice: trimmed, Arabic-normalised and lower-cased, every
// run of whitespace, underscores and hyphens as one "_".
QString normalizeCsvHeader(QStringView text);

// Which header cell of a file each column reads from.
class CsvBinding
{
public:
    CsvBinding() = default;
    CsvBinding(const QList<CsvColumn> &columns, const QStringList &headers);

    // Column key to the position of the leftmost header cell naming it.
    QHash<QString, qsizetype> columnIndex;
    // The required columns without a header cell, in column order.
    QList<CsvColumn> missing;

    // The trimmed, unguarded cell; empty when the column is absent or the row is short.
    QString cell(const CsvRow &row, const QString &key) const { return cellAt(row, indexOf(key)); }
    // The position of a column's header cell, -1 when absent: readers of many rows find it once.
    qsizetype indexOf(const QString &key) const { return columnIndex.value(key, -1); }
    // The cell at a position from `indexOf`, as `cell` gives it.
    QString cellAt(const CsvRow &row, qsizetype index) const;
    // The same without a copy, for readers that only look at a cell; valid while the row's
    // table is.
    QStringView viewAt(const CsvRow &row, qsizetype index) const;
};

// The rows of one record, in file order; never empty.
struct CsvGroup
{
    QString key;
    QList<CsvRow> rows;
    int line() const { return rows.first().line; }
};

// A choice cell's option: the label it is matched by and the value it stands for.
template<typename T>
using CsvOption = std::pair<QString, T>;

// Reads typed values out of one table, turning every defect into a problem instead of failing.
class CsvReader
{
public:
    CsvReader(CsvTable table, const QList<CsvColumn> &columns);

    CsvTable table;
    CsvBinding binding;
    // File-level problems: empty and missing columns from construction, rows without a key from group.
    QList<CsvProblem> problems;

    QString text(const CsvRow &row, const QString &key) const { return binding.cell(row, key); }
    std::optional<Decimal> decimal(const CsvRow &row, const QString &key, QList<CsvProblem> &problems,
                                   const std::optional<QString> &record = std::nullopt) const;
    std::optional<CsvDateTime> dateTime(const QString &value, int line, const QString &key, QList<CsvProblem> &problems,
                                        const std::optional<QString> &record = std::nullopt) const;
    template<typename T>
    std::optional<T> choice(const QString &value, int line, const QString &key, const QList<CsvOption<T>> &options,
                            QList<CsvProblem> &problems, const std::optional<QString> &record = std::nullopt) const
    {
        if (value.isEmpty())
            return std::nullopt;
        const QString wanted = normalizeCsvHeader(value);
        QStringList labels;
        for (const auto &[label, option] : options) {
            if (normalizeCsvHeader(label) == wanted)
                return option;
            labels.append(label);
        }
        problems.append(invalidChoice(line, key, value, labels, record));
        return std::nullopt;
    }
    // A `required` problem for each of the keys whose cell is empty, in the given order.
    void require(const CsvRow &row, const QStringList &keys, QList<CsvProblem> &problems,
                 const std::optional<QString> &record = std::nullopt) const;
    // The first non-empty cell over the group's rows; each later different one is a conflict.
    QString first(const CsvGroup &group, const QString &key, QList<CsvProblem> &problems) const;
    // The same over a column found once with `binding.indexOf`, for readers of many records.
    QString firstAt(const CsvGroup &group, qsizetype index, const QString &key, QList<CsvProblem> &problems) const;
    // Records by key in order of first appearance; a row with an empty key continues the record
    // above it, and rows before the first key are `required` problems of the file.
    QList<CsvGroup> group(const QString &keyColumn);

    // The invalidChoice problem, hinting only the code-like labels (capital letters and digits).
    static CsvProblem invalidChoice(int line, const QString &key, const QString &value, const QStringList &labels,
                                    const std::optional<QString> &record);
};

// True when every problem is a warning, so that its record may be imported.
bool allWarnings(const QList<CsvProblem> &problems);

std::optional<Decimal> parseDecimalCell(const QString &value, int line, const QString &key, QList<CsvProblem> &problems,
                                        bool commaDecimals, const std::optional<QString> &record = std::nullopt);

// Plain decimal text without trailing zeros or an exponent; empty for no value.
QString csvDecimal(const std::optional<Decimal> &value);

// Sorted by line (none counts as 0), stable within a line.
QList<CsvProblem> inFileOrder(QList<CsvProblem> problems);

using CsvRowMap = QHash<QString, QString>;

// The header row in the given language, then each row's cells in column order. Cells are not guarded.
QString writeCsv(const QList<CsvColumn> &columns, const QList<CsvRowMap> &rows, CsvHeaders headers);

// The four columns type, subtype, rate and amount of each tax group from 1 to count.
QList<CsvColumn> taxColumns(int count);

} // namespace ravlo
