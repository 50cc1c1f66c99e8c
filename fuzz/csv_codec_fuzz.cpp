// Any bytes decode and parse without failing, and a parsed table written back parses to itself.
#include "core/csv/csv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "csv_codec_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = ravlo::Csv::decode(QByteArrayView(data, qsizetype(size)));
    const ravlo::CsvTable table = ravlo::Csv::parse(text);
    check(!table.headers.isEmpty() || table.rows.isEmpty(), "rows without a header");

    // Writing quotes every cell the reader would change, so the table survives; the header row of
    // the written file holds commas only where the table has several columns, so only tables whose
    // header decides the comma are compared.
    if (table.headers.size() < 2)
        return 0;
    for (const QString &header : table.headers) {
        if (header.contains(u';') || header.contains(u'\t'))
            return 0;
    }
    QList<QStringList> rows{table.headers};
    for (const ravlo::CsvRow &row : table.rows)
        rows.append(row.cells());
    const ravlo::CsvTable again = ravlo::Csv::parse(ravlo::Csv::decode(ravlo::Csv::encode(rows).toUtf8()));
    check(again.headers == table.headers, "headers changed");
    check(again.rows.size() == table.rows.size(), "row count changed");
    for (qsizetype i = 0; i < table.rows.size(); ++i)
        check(again.rows[i].cells() == table.rows[i].cells(), "cells changed");
    return 0;
}
