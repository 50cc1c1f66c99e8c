#pragma once

#include "core/csv/csv_columns.h"
#include "core/utils/clock.h"
#include "domain/entities/settings.h"

#include <QByteArray>
#include <QHash>

namespace ravlo {

// The header language of every export and template: Arabic headers for the Arabic interface.
CsvHeaders csvHeadersOf(AppLanguage language);

// The local time of the clock as yyyyMMdd-HHmm, for export file names.
QString csvStamp(const Clock &clock);

// The template text of a kind and its base file name ("-ar" appended for Arabic headers).
QString csvTemplateText(CsvKind kind, CsvHeaders headers);
QString csvTemplateName(CsvKind kind, CsvHeaders headers);

// The bytes of a CSV text as written: UTF-8, its leading U+FEFF becoming the byte-order mark.
QByteArray csvBytes(const QString &text);

// A picked file's bytes as a table.
CsvTable csvTableOf(const QByteArray &bytes);

// Each column by key, a later column replacing an earlier one with the same key.
QHash<QString, CsvColumn> columnsByKey(const QList<CsvColumn> &columns);

} // namespace ravlo
