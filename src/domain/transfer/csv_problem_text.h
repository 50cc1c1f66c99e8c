#pragma once

#include "core/csv/csv_columns.h"
#include "domain/entities/settings.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace ravlo {

// Words a validator's finding in a language; the shell's wording is passed in.
using IssueWording = std::function<QString(const ValidationIssue &, AppLanguage)>;

// One sentence for a problem, "Line n: " first when it has a line. Columns are named by their Arabic
// header when `arabicHeaders` holds, else by key; a key the map lacks names itself.
QString describeCsvProblem(AppLanguage language, const CsvProblem &problem, const QHash<QString, CsvColumn> &columns,
                           bool arabicHeaders, const IssueWording &describeIssue);

// One record of a file as the import preview shows it.
struct PreviewItem
{
    QString title = {};
    QString subtitle = {};
    int line = 0;
    QList<CsvProblem> problems = {};
    bool skipped = false;

    // Any problem that is not a warning.
    bool hasErrors() const;
    friend bool operator==(const PreviewItem &, const PreviewItem &) = default;
};

// The preview's counts: ready (not skipped, no errors), with problems, skipped.
struct PreviewCounts
{
    int ready = 0;
    int withProblems = 0;
    int skipped = 0;
    static PreviewCounts of(const QList<PreviewItem> &items);
    friend bool operator==(const PreviewCounts &, const PreviewCounts &) = default;
};

} // namespace ravlo
