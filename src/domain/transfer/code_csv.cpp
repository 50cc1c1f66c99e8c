/*
 * Turns CSV rows into requests for a taxpayer's EGS codes, and writes stored requests out through
 * the same column list. Reading collects problems instead of stopping at a bad cell: each row
 * becomes an ImportedCode with its request and its own problems, so a caller has to test ready()
 * before using one. Only file-level errors end the import before the rows. The whole table is
 * scanned for used codes before a row is built, because rows without a code draw their number from
 * one CodeSequence.
 */
#include "domain/transfer/code_csv.h"

#include "domain/entities/code_patterns.h"
#include "domain/transfer/code_sequence.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// The internal part of ^EG-(\d{9})-(\S+)$ (case-sensitive); null when the code does not match.
QStringView egsInternal(QStringView code)
{
    // The prefix is 3 + 9 + 1 = 13 characters, so "EG-123456789-1001" gives "1001".
    return code_patterns::isEgsCode(code) ? code.mid(13) : QStringView();
}

} // namespace

DateTime startOfCodeDay(const DateTime &time)
{
    // The local date is relabelled as UTC, not converted: at UTC+3, 22:30 UTC on 1 October is
    // already 2 October locally and gives 2 October 00:00 UTC.
    const DateTime::Fields f = time.toLocal().fields();
    return DateTime::utc(f.year, f.month, f.day);
}

bool ImportedCode::ready() const
{
    // Warnings do not block a row, so one whose code was generated can still be ready.
    return allWarnings(problems);
}

bool ImportedCode::duplicate() const
{
    return std::any_of(problems.begin(), problems.end(), [](const CsvProblem &p) { return p.kind == CsvProblemKind::duplicate; });
}

QList<CsvColumn> CodeCsv::columns(bool status)
{
    QList<CsvColumn> columns = {
        {u"item_code"_s, u"كود الصنف"_s},
        {u"internal_code"_s, u"الكود الداخلي"_s},
        {u"parent_code"_s, u"كود GPC الأب"_s},
        {u"code_name"_s, u"اسم الكود"_s},
        {u"code_name_ar"_s, u"اسم الكود بالعربية"_s},
        {u"description"_s, u"الوصف"_s},
        {u"description_ar"_s, u"الوصف بالعربية"_s},
        {u"active_from"_s, u"ساري من"_s},
        {u"active_to"_s, u"ساري حتى"_s},
        {u"request_reason"_s, u"سبب الطلب"_s},
        {u"price"_s, u"السعر قبل الضريبة"_s},
        {u"category"_s, u"الفئة"_s},
        {u"category_ar"_s, u"الفئة بالعربية"_s},
    };
    // The import asks for these columns too, so that an exported file can be read back, but it
    // takes no values from them. The template leaves them out.
    if (status) {
        columns.append({{u"status"_s, u"الحالة"_s},
                        {u"active"_s, u"نشط"_s},
                        {u"requested_at"_s, u"تاريخ الطلب"_s},
                        {u"request_id"_s, u"رقم الطلب"_s}});
    }
    return columns;
}

QString CodeCsv::csvTemplate(CsvHeaders headers)
{
    // Neither sample fills item_code, since read() builds it from the RIN and internal_code.
    const QList<CsvRowMap> rows = {
        {{u"internal_code"_s, u"1001"_s},
         {u"parent_code"_s, u"10000051"_s},
         {u"code_name"_s, u"Arabic coffee 250g"_s},
         {u"code_name_ar"_s, u"قهوة عربي 250 جم"_s},
         {u"description"_s, u"Ground coffee, 250 g pack"_s},
         {u"description_ar"_s, u"بن مطحون عبوة 250 جم"_s},
         {u"active_from"_s, u"2026-10-01"_s},
         {u"request_reason"_s, u"New product"_s},
         {u"price"_s, u"120.00"_s},
         {u"category"_s, u"Coffee & tea"_s},
         {u"category_ar"_s, u"قهوة وشاي"_s}},
        {{u"internal_code"_s, u"1002"_s},
         {u"parent_code"_s, u"10000051"_s},
         {u"code_name"_s, u"Mineral water 1.5L"_s},
         {u"code_name_ar"_s, u"مياه معدنية 1.5 لتر"_s},
         {u"active_from"_s, u"2026-10-01"_s},
         {u"active_to"_s, u"2027-12-31"_s},
         {u"price"_s, u"10.00"_s},
         {u"category"_s, u"Drinks"_s},
         {u"category_ar"_s, u"مشروبات"_s}},
    };
    return writeCsv(columns(), rows, headers);
}

CodeCsvImport CodeCsv::read(const CsvTable &table, const QString &defaultParent, const QSet<QString> &requested,
                            const QStringList &knownCodes, const QString &rin, const Clock &clock)
{
    CsvReader reader(table, columns(true));
    // An error in the file as a whole returns no codes; warnings are carried on into the result.
    if (!allWarnings(reader.problems))
        return {{}, reader.problems};
    const DateTime today = startOfCodeDay(clock.now());
    CodeSequence sequence(QStringList(requested.begin(), requested.end()) + knownCodes);
    // Every code in the file is reserved before one is generated. With a blank first row and 1001
    // in the second, the first gets 1002; reserving row by row would give it 1001 and turn the
    // second into a duplicate.
    for (const CsvRow &row : reader.table.rows) {
        sequence.reserve(reader.text(row, u"item_code"_s));
        sequence.reserve(reader.text(row, u"internal_code"_s));
    }
    QSet<QString> seen;
    CodeCsvImport result;
    for (const CsvRow &row : reader.table.rows) {
        QList<CsvProblem> problems;
        auto problem = [&](CsvProblemKind kind, const QString &column, std::optional<QString> value, QStringList hints,
                           std::optional<QString> record) {
            problems.append(CsvProblem{.kind = kind, .line = row.line, .column = column, .value = std::move(value),
                                       .hints = std::move(hints), .record = std::move(record)});
        };
        QString internal = reader.text(row, u"internal_code"_s);
        // Upper-cased because the pattern is case-sensitive, so "eg-" is accepted as a prefix. A
        // filled item_code wins over internal_code.
        QString code = reader.text(row, u"item_code"_s).toUpper();
        if (internal.isEmpty() && code.isEmpty()) {
            internal = sequence.next();
            const QString made = u"EG-"_s + rin + u'-' + internal;
            problems.append(CsvProblem{.kind = CsvProblemKind::generatedCode, .line = row.line, .column = u"item_code"_s,
                                       .value = made, .record = made, .warning = true});
        }
        // Also completes the generated case above, where only `internal` was set, so the result
        // equals the code named in the warning.
        if (code.isEmpty())
            code = u"EG-"_s + rin + u'-' + internal;
        // The pattern is tested first, so that characters 3 to 11 are known to be the nine digits
        // compared with the RIN. Codes built from internal_code pass through here too, which
        // rejects one with a space inside.
        if (egsInternal(code).isNull() || code.mid(3, 9) != rin)
            problem(CsvProblemKind::invalidChoice, u"item_code"_s, code, {u"EG-"_s + rin + u"-…"_s}, code);

        QString parent = reader.text(row, u"parent_code"_s);
        // The default stands in for a blank cell only; a malformed parent is reported, not
        // replaced.
        if (parent.isEmpty())
            parent = defaultParent;
        if (parent.isEmpty())
            problem(CsvProblemKind::required, u"parent_code"_s, std::nullopt, {}, std::nullopt);
        else if (!code_patterns::isBrick(parent))
            problem(CsvProblemKind::invalidChoice, u"parent_code"_s, parent, {u"########"_s}, code);

        const QString name = reader.text(row, u"code_name"_s);
        const QString nameAr = reader.text(row, u"code_name_ar"_s);
        if (name.isEmpty())
            problem(CsvProblemKind::required, u"code_name"_s, std::nullopt, {}, std::nullopt);
        if (nameAr.isEmpty())
            problem(CsvProblemKind::required, u"code_name_ar"_s, std::nullopt, {}, std::nullopt);

        // Both calls get the row's problem list, and an empty result is resolved when the request
        // is built below.
        const auto from = reader.dateTime(reader.text(row, u"active_from"_s), row.line, u"active_from"_s, problems, code);
        const auto to = reader.dateTime(reader.text(row, u"active_to"_s), row.line, u"active_to"_s, problems, code);

        // Compared upper-cased, as the authority is asked for it.
        const QString upper = code.toUpper();
        // Only the later of two equal rows is marked, as the first is not yet in `seen`. Codes
        // built from internal_code keep their letter case, so "abc" and "ABC" meet only in this
        // upper-cased form. `knownCodes` steers generated numbers but does not make a row a
        // duplicate.
        if (requested.contains(upper) || seen.contains(upper))
            problems.append(CsvProblem{.kind = CsvProblemKind::duplicate, .line = row.line, .record = code});
        seen.insert(upper);

        const QString priceCell = reader.text(row, u"price"_s);
        std::optional<Decimal> price = parseDecimalCell(priceCell, row.line, u"price"_s, problems, reader.table.commaDecimals(), code);
        // A price such as -5.00 parses, so it is refused here and cleared to keep it out of the
        // result.
        if (price && price->isNegative()) {
            problem(CsvProblemKind::invalidNumber, u"price"_s, priceCell, {}, code);
            price.reset();
        }

        // A blank cell becomes nullopt, so the request tells an absent text from a given one.
        auto optionalText = [&](const QString &key) -> std::optional<QString> {
            QString value = reader.text(row, key);
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        };
        ImportedCode imported;
        // Built even when the row has errors, so fields may be empty or malformed. Without a
        // usable start date the validity begins today; without an end date it stays open.
        imported.request = NewEgsCodeRequest{
            .itemCode = code,
            .parentCode = parent,
            .codeName = name,
            .codeNameAr = nameAr,
            .activeFrom = from ? startOfCodeDay(from->value) : today,
            .activeTo = to ? std::optional<DateTime>(startOfCodeDay(to->value)) : std::nullopt,
            .description = optionalText(u"description"_s),
            .descriptionAr = optionalText(u"description_ar"_s),
            .requestReason = optionalText(u"request_reason"_s),
        };
        imported.line = row.line;
        // Checks that add problems must come before this move, because `problem` and the cell
        // parsers append to the local list.
        imported.problems = std::move(problems);
        imported.price = price;
        imported.category = reader.text(row, u"category"_s);
        imported.categoryAr = reader.text(row, u"category_ar"_s);
        result.codes.append(std::move(imported));
    }
    result.problems = reader.problems;
    return result;
}

QString CodeCsv::write(const QList<EgsCodeRequest> &requests, CsvHeaders headers)
{
    QList<CsvRowMap> rows;
    for (const EgsCodeRequest &r : requests) {
        // A stored code of another form still gets its row, with internal_code left blank.
        const QStringView internal = egsInternal(r.itemCode);
        // Stored texts go through Csv::guard, while dates, the status name and the flag are
        // formatted here. An unset `active` is written blank, distinct from "false".
        rows.append({
            {u"item_code"_s, Csv::guard(r.itemCode)},
            {u"internal_code"_s, internal.isNull() ? QString() : Csv::guard(internal.toString())},
            // The brick comes from the authority's list as it was stored: guarded like any text.
            {u"parent_code"_s, Csv::guard(r.parentItemCode.value_or(QString()))},
            {u"code_name"_s, Csv::guard(r.codeName.value_or(QString()))},
            {u"code_name_ar"_s, Csv::guard(r.codeNameAr.value_or(QString()))},
            {u"description"_s, Csv::guard(r.description.value_or(QString()))},
            {u"active_from"_s, Csv::formatDate(r.activeFrom)},
            {u"active_to"_s, Csv::formatDate(r.activeTo)},
            {u"status"_s, valueName(r.status)},
            {u"active"_s, r.active ? (*r.active ? u"true"_s : u"false"_s) : QString()},
            {u"requested_at"_s, Csv::formatDateTime(r.requestCreationDateTimeUtc)},
            {u"request_id"_s, Csv::guard(r.requestId.value_or(QString()))},
        });
    }
    return writeCsv(columns(true), rows, headers);
}

} // namespace ravlo
