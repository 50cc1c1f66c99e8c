/*
 * Writes a list of the authority's document summaries as CSV. columns fixes the order and both
 * header languages, while write builds one map per document under the same keys and hands both to
 * writeCsv. Text received from the authority goes through Csv::guard, and amounts go through
 * csvAmount.
 */
#include "domain/transfer/document_csv.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

const QList<CsvColumn> &DocumentCsv::columns()
{
    // Built on first use and then shared, which is why a reference can be returned. The keys must
    // match those in write, and a column added here needs its cell there.
    static const QList<CsvColumn> columns = {
        {u"uuid"_s, u"معرّف المستند (UUID)"_s},
        {u"internal_id"_s, u"الرقم الداخلي"_s},
        {u"document_type"_s, u"نوع المستند"_s},
        {u"document_version"_s, u"إصدار المستند"_s},
        {u"date_issued"_s, u"تاريخ الإصدار"_s},
        {u"date_received"_s, u"تاريخ الاستلام"_s},
        {u"issuer_id"_s, u"رقم المُصدر"_s},
        {u"issuer_name"_s, u"اسم المُصدر"_s},
        {u"receiver_id"_s, u"رقم المستلم"_s},
        {u"receiver_name"_s, u"اسم المستلم"_s},
        {u"total_sales"_s, u"إجمالي المبيعات"_s},
        {u"total_discount"_s, u"إجمالي الخصم"_s},
        {u"net_amount"_s, u"الصافي"_s},
        {u"total"_s, u"الإجمالي"_s},
        {u"status"_s, u"الحالة"_s},
        {u"status_reason"_s, u"سبب الحالة"_s},
        {u"submission_id"_s, u"معرّف الإرسال"_s},
        {u"long_id"_s, u"المعرّف الطويل"_s},
        {u"public_url"_s, u"الرابط العام"_s},
    };
    return columns;
}

QString csvAmount(const std::optional<Decimal> &amount)
{
    if (!amount)
        return {};
    // Two decimals are the least, and further digits are kept instead of rounded: 7.5 becomes
    // "7.50" and 12.3456 stays "12.3456".
    return QString::fromStdString(amount->toFixed(std::max(2, amount->fractionDigits())));
}

QString DocumentCsv::write(const QList<DocumentSummary> &summaries, CsvHeaders headers)
{
    // Every text the authority sends passes the guard, not only the names: a crafted id or link
    // must not run as a formula either.
    auto text = [](const std::optional<QString> &value) { return Csv::guard(value.value_or(QString())); };
    QList<CsvRowMap> rows;
    rows.reserve(summaries.size());
    for (const DocumentSummary &s : summaries) {
        rows.append({
            {u"uuid"_s, Csv::guard(s.uuid)},
            {u"internal_id"_s, text(s.internalId)},
            {u"document_type"_s, Csv::guard(s.typeName.value_or(QString()).toUpper())},
            {u"document_version"_s, text(s.typeVersionName)},
            {u"date_issued"_s, Csv::formatDateTime(s.dateTimeIssued)},
            {u"date_received"_s, Csv::formatDateTime(s.dateTimeReceived)},
            {u"issuer_id"_s, text(s.issuerId)},
            {u"issuer_name"_s, text(s.issuerName)},
            {u"receiver_id"_s, text(s.receiverId)},
            {u"receiver_name"_s, text(s.receiverName)},
            {u"total_sales"_s, csvAmount(s.totalSales)},
            {u"total_discount"_s, csvAmount(s.totalDiscount)},
            {u"net_amount"_s, csvAmount(s.netAmount)},
            {u"total"_s, csvAmount(s.total)},
            {u"status"_s, valueName(s.status)},
            {u"status_reason"_s, text(s.documentStatusReason)},
            {u"submission_id"_s, text(s.submissionUUID)},
            {u"long_id"_s, text(s.longId)},
            {u"public_url"_s, text(s.publicUrl)},
        });
    }
    return writeCsv(columns(), rows, headers);
}

} // namespace ravlo
