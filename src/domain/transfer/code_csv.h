#pragma once

#include "core/csv/csv_columns.h"
#include "core/utils/clock.h"
#include "domain/entities/item_codes.h"

#include <QSet>

namespace ravlo {

// One request row read from the file, with the till product facts beside it.
struct ImportedCode
{
    NewEgsCodeRequest request;
    int line = 0;
    QList<CsvProblem> problems;
    std::optional<Decimal> price;
    QString category;
    QString categoryAr;

    bool ready() const;
    bool duplicate() const;
    friend bool operator==(const ImportedCode &, const ImportedCode &) = default;
};

struct CodeCsvImport
{
    QList<ImportedCode> codes;
    QList<CsvProblem> problems;
};

// Midnight UTC of the local calendar day of a time: the start of a code's validity.
DateTime startOfCodeDay(const DateTime &time);

// Requests for the taxpayer's own EGS item codes.
struct CodeCsv
{
    static QList<CsvColumn> columns(bool status = false);
    static QString csvTemplate(CsvHeaders headers);
    // `requested` holds upper-cased codes; `rin` is never empty.
    static CodeCsvImport read(const CsvTable &table, const QString &defaultParent, const QSet<QString> &requested,
                              const QStringList &knownCodes, const QString &rin, const Clock &clock);
    static QString write(const QList<EgsCodeRequest> &requests, CsvHeaders headers);
};

} // namespace ravlo
