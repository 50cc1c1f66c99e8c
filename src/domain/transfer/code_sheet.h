#pragma once

#include "core/utils/clock.h"
#include "domain/entities/item_codes.h"
#include "domain/transfer/code_csv.h"
#include "domain/transfer/product_csv.h"

#include <QHash>
#include <QSet>

#include <map>

namespace ravlo {

enum class CodeSheetColumn { itemCode, nameEn, nameAr, parentCode, activeFrom, price, category };

enum class CodeSheetProblem { required, invalidCode, invalidParent, invalidDate, invalidPrice, requested, duplicate };

// One row of the code sheet; texts are kept as typed and judged trimmed.
struct CodeSheetRow
{
    QString key;
    QString itemCode;
    QString nameEn;
    QString nameAr;
    QString parentCode;
    QString activeFrom; // empty: today
    QString price;      // empty: none
    QString category;
    QString categoryAr;
    std::optional<DateTime> activeTo;
    std::optional<QString> description;
    std::optional<QString> descriptionAr;
    std::optional<QString> requestReason;
    std::optional<int> line;

    // The price when it is a number of zero or more (a comma separates thousands).
    std::optional<Decimal> priceValue() const;
    // Setting the category also empties the Arabic category.
    CodeSheetRow withCell(CodeSheetColumn column, const QString &value) const;
    static CodeSheetRow fromImported(const ImportedCode &imported, const QString &key);
    NewEgsCodeRequest toRequest(const Clock &clock) const;
    // A till product for a row with a price or a category; none otherwise.
    std::optional<RequestedProductRow> toProduct() const;
    friend bool operator==(const CodeSheetRow &, const CodeSheetRow &) = default;
};

using CodeSheetProblems = QHash<QString, std::map<CodeSheetColumn, CodeSheetProblem>>;

// The rules that judge the rows of one sheet.
struct CodeSheet
{
    QString rin;
    QSet<QString> requested; // upper-cased

    CodeSheetProblems check(const QList<CodeSheetRow> &rows) const;
    // The problems of one row, given how many of the judged rows carry each code (`codeCounts`).
    std::map<CodeSheetColumn, CodeSheetProblem> checkRow(const CodeSheetRow &row, const QHash<QString, int> &counts) const;
    static QHash<QString, int> codeCounts(const QList<CodeSheetRow> &rows);
    // The code as it is judged: trimmed and upper-cased.
    static QString codeOf(const CodeSheetRow &row);
    QList<CodeSheetRow> ready(const QList<CodeSheetRow> &rows) const;
};

} // namespace ravlo
