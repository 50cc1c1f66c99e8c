/*
 * Holds the small steps that the CSV imports and exports share: header language, file names,
 * templates by kind, and the way between bytes and tables. csvTableOf stands at the start of an
 * import and csvBytes at the end of an export.
 */
#include "domain/transfer/csv_transfer.h"

#include "domain/transfer/code_csv.h"
#include "domain/transfer/invoice_csv.h"
#include "domain/transfer/product_csv.h"
#include "domain/transfer/receipt_csv.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

CsvHeaders csvHeadersOf(AppLanguage language)
{
    return language == AppLanguage::ar ? CsvHeaders::ar : CsvHeaders::en;
}

QString csvStamp(const Clock &clock)
{
    // Local fields are used so that the name shows the user's own time. Zero padding keeps names
    // in time order when sorted as text: 8:05 on 3 September 2026 gives "20260903-0805".
    const DateTime::Fields f = clock.now().toLocal().fields();
    return QString::asprintf("%04d%02d%02d-%02d%02d", f.year, f.month, f.day, f.hour, f.minute);
}

QString csvTemplateText(CsvKind kind, CsvHeaders headers)
{
    switch (kind) {
    case CsvKind::invoices:
        return InvoiceCsv::csvTemplate(headers);
    case CsvKind::receipts:
        return ReceiptCsv::csvTemplate(headers);
    case CsvKind::codes:
        return CodeCsv::csvTemplate(headers);
    case CsvKind::products:
        return ProductCsv::csvTemplate(headers);
    }
    return {};
}

QString csvTemplateName(CsvKind kind, CsvHeaders headers)
{
    QString name;
    switch (kind) {
    case CsvKind::invoices:
        name = u"invoices-template"_s;
        break;
    case CsvKind::receipts:
        name = u"receipts-template"_s;
        break;
    case CsvKind::codes:
        name = u"item-codes-template"_s;
        break;
    case CsvKind::products:
        name = u"products-template"_s;
        break;
    }
    return headers == CsvHeaders::ar ? name + u"-ar"_s : name;
}

QByteArray csvBytes(const QString &text)
{
    return text.toUtf8();
}

CsvTable csvTableOf(const QByteArray &bytes)
{
    // UTF-16 bytes are not decoded. The table comes back without rows and with its flag set, so
    // that this cause can be told apart from an empty file.
    if (Csv::isUtf16(bytes)) {
        CsvTable table;
        table.utf16 = true;
        return table;
    }
    return Csv::parse(Csv::decode(bytes));
}

QHash<QString, CsvColumn> columnsByKey(const QList<CsvColumn> &columns)
{
    QHash<QString, CsvColumn> byKey;
    for (const CsvColumn &column : columns)
        byKey.insert(column.key, column);
    return byKey;
}

} // namespace ravlo
