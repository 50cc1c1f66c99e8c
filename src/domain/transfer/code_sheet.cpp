/*
 * Takes imported item codes through the stage where a user can edit them as text. fromImported
 * turns each code into a row of plain strings, withCell returns an edited copy, and toRequest and
 * toProduct turn a row into typed data again. CodeSheet judges the rows: check counts the codes of
 * the whole list once, then checkRow tests each row against those counts, the own RIN and the
 * codes already requested. ready keeps the rows for which check found nothing. Rows are tied to
 * their problems by key, so a key must be unique within one list.
 */
#include "domain/transfer/code_sheet.h"

#include "core/csv/csv.h"
#include "domain/entities/code_patterns.h"
#include "domain/transfer/cell_text.h"

namespace ravlo {

namespace {

// Text that is blank after trimming becomes nullopt, so an optional field of a request is left
// unset instead of being sent as an empty string.
std::optional<QString> nonBlankCell(const std::optional<QString> &text)
{
    if (!text || csvTrimmed(*text).isEmpty())
        return std::nullopt;
    return trimmedCell(*text);
}

} // namespace

std::optional<Decimal> CodeSheetRow::priceValue() const
{
    auto value = Csv::parseDecimal(price);
    // A negative price gives the same nullopt as an unreadable one. checkRow is where the user
    // learns that the cell is wrong.
    if (value && value->isNegative())
        return std::nullopt;
    return value;
}

CodeSheetRow CodeSheetRow::withCell(CodeSheetColumn column, const QString &value) const
{
    CodeSheetRow row = *this;
    switch (column) {
    case CodeSheetColumn::itemCode:
        row.itemCode = value;
        break;
    case CodeSheetColumn::nameEn:
        row.nameEn = value;
        break;
    case CodeSheetColumn::nameAr:
        row.nameAr = value;
        break;
    case CodeSheetColumn::parentCode:
        row.parentCode = value;
        break;
    case CodeSheetColumn::activeFrom:
        row.activeFrom = value;
        break;
    case CodeSheetColumn::price:
        row.price = value;
        break;
    case CodeSheetColumn::category:
        row.category = value;
        // The Arabic category belongs to the category it was imported with. If it were kept,
        // toProduct would pair the new category with the old Arabic name.
        row.categoryAr.clear();
        break;
    }
    return row;
}

CodeSheetRow CodeSheetRow::fromImported(const ImportedCode &imported, const QString &key)
{
    const NewEgsCodeRequest &r = imported.request;
    CodeSheetRow row;
    row.key = key;
    row.itemCode = r.itemCode;
    row.nameEn = r.codeName;
    row.nameAr = r.codeNameAr;
    row.parentCode = r.parentCode;
    row.activeFrom = Csv::formatDate(r.activeFrom);
    // A code without a price becomes an empty cell, which checkRow accepts, and not a zero, which
    // would count as a price.
    row.price = imported.price ? imported.price->toString() : QString();
    row.category = imported.category;
    row.categoryAr = imported.categoryAr;
    row.activeTo = r.activeTo;
    row.description = r.description;
    row.descriptionAr = r.descriptionAr;
    row.requestReason = r.requestReason;
    row.line = imported.line;
    return row;
}

NewEgsCodeRequest CodeSheetRow::toRequest(const Clock &clock) const
{
    // A date that can't be parsed falls back to the clock's current time. For a row that passed
    // checkRow this means a blank cell only, since other unreadable text is reported there as
    // invalidDate.
    const auto from = Csv::parseDateTime(activeFrom);
    return NewEgsCodeRequest{
        .itemCode = trimmedCell(itemCode).toUpper(),
        .parentCode = trimmedCell(parentCode),
        .codeName = trimmedCell(nameEn),
        .codeNameAr = trimmedCell(nameAr),
        .activeFrom = startOfCodeDay(from ? from->value : clock.now()),
        .activeTo = activeTo,
        .description = nonBlankCell(description),
        .descriptionAr = nonBlankCell(descriptionAr),
        .requestReason = nonBlankCell(requestReason),
    };
}

std::optional<RequestedProductRow> CodeSheetRow::toProduct() const
{
    const std::optional<Decimal> value = priceValue();
    // A category of spaces counts as none, and either category or price is enough. A row with a
    // category but an unreadable price therefore still gives a product, without a price.
    if (!value && csvTrimmed(category).isEmpty() && categoryAr.isEmpty())
        return std::nullopt;
    return RequestedProductRow{.category = trimmedCell(category),
                               .categoryAr = categoryAr,
                               .itemCode = trimmedCell(itemCode).toUpper(),
                               .line = line.value_or(0),
                               .nameAr = trimmedCell(nameAr),
                               .nameEn = trimmedCell(nameEn),
                               .price = value};
}

QString CodeSheet::codeOf(const CodeSheetRow &row)
{
    return trimmedCell(row.itemCode).toUpper();
}

QHash<QString, int> CodeSheet::codeCounts(const QList<CodeSheetRow> &rows)
{
    QHash<QString, int> counts;
    for (const CodeSheetRow &row : rows) {
        const QString code = codeOf(row);
        // Blank codes are left out, so they share no count. "eg-1" and "EG-1" both count under
        // "EG-1", which then holds 2.
        if (!code.isEmpty())
            ++counts[code];
    }
    return counts;
}

std::map<CodeSheetColumn, CodeSheetProblem> CodeSheet::checkRow(const CodeSheetRow &row,
                                                                const QHash<QString, int> &counts) const
{
    std::map<CodeSheetColumn, CodeSheetProblem> cells;
    const QString code = codeOf(row);
    // The code cell gets one problem at most, and the first match wins. Two rows with the same,
    // already requested code are both shown as requested, not as duplicate. The counts include the
    // judged row itself, so only a count above 1 means a duplicate.
    if (code.isEmpty())
        cells[CodeSheetColumn::itemCode] = CodeSheetProblem::required;
    else if (!code_patterns::isOwnEgsCode(code, rin))
        cells[CodeSheetColumn::itemCode] = CodeSheetProblem::invalidCode;
    else if (requested.contains(code))
        cells[CodeSheetColumn::itemCode] = CodeSheetProblem::requested;
    else if (counts.value(code) > 1)
        cells[CodeSheetColumn::itemCode] = CodeSheetProblem::duplicate;
    if (csvTrimmed(row.nameEn).isEmpty())
        cells[CodeSheetColumn::nameEn] = CodeSheetProblem::required;
    if (csvTrimmed(row.nameAr).isEmpty())
        cells[CodeSheetColumn::nameAr] = CodeSheetProblem::required;
    const QString parent = trimmedCell(row.parentCode);
    if (parent.isEmpty())
        cells[CodeSheetColumn::parentCode] = CodeSheetProblem::required;
    else if (!code_patterns::isBrick(parent))
        cells[CodeSheetColumn::parentCode] = CodeSheetProblem::invalidParent;
    // A blank date is no problem, because toRequest fills in the current day for it.
    if (!csvTrimmed(row.activeFrom).isEmpty() && !Csv::parseDateTime(row.activeFrom))
        cells[CodeSheetColumn::activeFrom] = CodeSheetProblem::invalidDate;
    if (!csvTrimmed(row.price).isEmpty()) {
        const auto value = Csv::parseDecimal(row.price);
        if (!value || value->isNegative())
            cells[CodeSheetColumn::price] = CodeSheetProblem::invalidPrice;
    }
    return cells;
}

CodeSheetProblems CodeSheet::check(const QList<CodeSheetRow> &rows) const
{
    const QHash<QString, int> counts = codeCounts(rows);
    CodeSheetProblems problems;
    for (const CodeSheetRow &row : rows) {
        std::map<CodeSheetColumn, CodeSheetProblem> cells = checkRow(row, counts);
        // Rows without problems get no entry at all. ready relies on this, as it only asks whether
        // the key is present.
        if (!cells.empty())
            problems.insert(row.key, std::move(cells));
    }
    return problems;
}

QList<CodeSheetRow> CodeSheet::ready(const QList<CodeSheetRow> &rows) const
{
    // The whole list is judged together, so when two rows carry the same code both are left out;
    // the first one is not kept.
    const CodeSheetProblems problems = check(rows);
    QList<CodeSheetRow> result;
    for (const CodeSheetRow &row : rows) {
        if (!problems.contains(row.key))
            result.append(row);
    }
    return result;
}

} // namespace ravlo
