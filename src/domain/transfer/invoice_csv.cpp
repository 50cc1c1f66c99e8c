/*
 * Reads invoices, credit notes and debit notes from CSV, and writes drafts back to it. A file has
 * one row per invoice line; rows with the same internal_id form one document, whose own fields are
 * repeated or left blank on later rows. read groups the rows, and readDocument fills a blank draft
 * from each group, collecting problems instead of stopping at them. withRuleProblems later adds a
 * validator's findings, using the line rows remembered while reading. write goes the other way
 * with the same column keys, and the tax helpers serve both directions.
 */
#include "domain/transfer/invoice_csv.h"

#include "domain/entities/code_patterns.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// The column list, the grouping in read, the export and the template all use this one key, so they
// can't drift apart.
const QString kInternalId = u"internal_id"_s;

// The columns flagged true are the internal id, which groups the rows, and the four that
// readInvoiceLine requires on each row.
const QList<CsvColumn> &invoiceBaseColumns()
{
    static const QList<CsvColumn> columns = {
        {kInternalId, u"الرقم الداخلي"_s, true},
        {u"document_type"_s, u"نوع المستند"_s},
        {u"document_version"_s, u"إصدار المستند"_s},
        {u"date_issued"_s, u"تاريخ الإصدار"_s},
        {u"activity_code"_s, u"كود النشاط"_s},
        {u"branch_id"_s, u"كود الفرع"_s},
        {u"receiver_type"_s, u"نوع المستلم"_s},
        {u"receiver_id"_s, u"رقم المستلم"_s},
        {u"receiver_name"_s, u"اسم المستلم"_s},
        {u"receiver_country"_s, u"دولة المستلم"_s},
        {u"receiver_governate"_s, u"محافظة المستلم"_s},
        {u"receiver_city"_s, u"مدينة المستلم"_s},
        {u"receiver_street"_s, u"شارع المستلم"_s},
        {u"receiver_building"_s, u"رقم مبنى المستلم"_s},
        {u"references"_s, u"المستندات المرجعية"_s},
        {u"purchase_order"_s, u"أمر الشراء"_s},
        {u"sales_order"_s, u"أمر البيع"_s},
        {u"extra_discount"_s, u"خصم إضافي"_s},
        {u"description"_s, u"وصف الصنف"_s, true},
        {u"item_type"_s, u"نوع كود الصنف"_s},
        {u"item_code"_s, u"كود الصنف"_s, true},
        {u"internal_code"_s, u"الكود الداخلي للصنف"_s},
        {u"unit_type"_s, u"وحدة القياس"_s},
        {u"quantity"_s, u"الكمية"_s, true},
        {u"unit_price"_s, u"سعر الوحدة"_s, true},
        {u"currency"_s, u"العملة"_s},
        {u"exchange_rate"_s, u"سعر الصرف"_s},
        {u"discount_rate"_s, u"نسبة الخصم"_s},
        {u"discount_amount"_s, u"قيمة الخصم"_s},
        {u"items_discount"_s, u"خصم الأصناف"_s},
        {u"value_difference"_s, u"فرق القيمة"_s},
    };
    return columns;
}

const QList<CsvOption<DocumentTypeCode>> &typeOptions()
{
    // Each type has its short code. Only the three domestic types also have words in English and
    // Arabic, so an export document has to be given as EI, EC or ED.
    static const QList<CsvOption<DocumentTypeCode>> options = {
        {u"I"_s, DocumentTypeCode::invoice},
        {u"C"_s, DocumentTypeCode::creditNote},
        {u"D"_s, DocumentTypeCode::debitNote},
        {u"EI"_s, DocumentTypeCode::exportInvoice},
        {u"EC"_s, DocumentTypeCode::exportCreditNote},
        {u"ED"_s, DocumentTypeCode::exportDebitNote},
        {u"invoice"_s, DocumentTypeCode::invoice},
        {u"credit note"_s, DocumentTypeCode::creditNote},
        {u"debit note"_s, DocumentTypeCode::debitNote},
        {u"فاتورة"_s, DocumentTypeCode::invoice},
        {u"إشعار دائن"_s, DocumentTypeCode::creditNote},
        {u"إشعار مدين"_s, DocumentTypeCode::debitNote},
    };
    return options;
}

const QList<CsvOption<PartyType>> &receiverOptions()
{
    static const QList<CsvOption<PartyType>> options = {
        {u"B"_s, PartyType::business},       {u"P"_s, PartyType::person},       {u"F"_s, PartyType::foreigner},
        {u"business"_s, PartyType::business}, {u"person"_s, PartyType::person}, {u"foreigner"_s, PartyType::foreigner},
    };
    return options;
}

// A date with a time is that instant; a bare date is now when it is today, else noon of that day.
DateTime issueTime(const CsvDateTime &parsed, const DateTime &now)
{
    if (parsed.hasTime)
        return parsed.value.toUtc();
    // Days are compared in local time because the UTC day can differ: at UTC+3, 01:00 on the 24th
    // is still 22:00 on the 23rd in UTC.
    const DateTime::Fields day = parsed.value.toLocal().fields();
    const DateTime::Fields today = now.toLocal().fields();
    // Noon would lie in the future for a file imported in the morning: at 09:00 it is still three
    // hours ahead. For today the current time is used instead.
    if (day.year == today.year && day.month == today.month && day.day == today.day)
        return now.toUtc();
    // Noon leaves room on both sides, so the usual zone offsets don't move the date in UTC: 12:00
    // at UTC+2 is 10:00 on the same day.
    return DateTime::local(day.year, day.month, day.day, 12).toUtc();
}

// Builds the key of one tax cell, with groups counted from 1: group 2 and "rate" give "tax2_rate".
QString taxKey(int group, QStringView field)
{
    return u"tax"_s + QString::number(group) + u'_' + field;
}

// Reads one row as an invoice line. Faults go into problems under the given record and reading
// goes on, so the user sees all faults of a row at once; the returned line may therefore be
// incomplete.
LineDraft readInvoiceLine(const CsvReader &reader, const CsvRow &row, const InvoiceCsvDefaults &defaults,
                   const QString &newLineId, QList<CsvProblem> &problems, const QString &record)
{
    reader.require(row, {u"description"_s, u"item_code"_s, u"quantity"_s, u"unit_price"_s}, problems, record);
    LineDraft line;
    line.id = newLineId;
    line.description = reader.text(row, u"description"_s);
    line.itemCode = reader.text(row, u"item_code"_s).toUpper();
    const auto itemType = reader.choice(reader.text(row, u"item_type"_s), row.line, u"item_type"_s, itemTypeChoices(),
                                        problems, record);
    // Without a usable type the code itself decides: one that isGs1Code accepts is GS1, and any
    // other is EGS. The code is upper-cased before this test.
    line.itemType = itemType.value_or(code_patterns::isGs1Code(line.itemCode) ? ItemType::gs1 : ItemType::egs);
    line.internalCode = reader.text(row, u"internal_code"_s);
    const QString unit = reader.text(row, u"unit_type"_s).toUpper();
    // An empty unit takes the default from the settings, and an empty currency below takes EGP.
    // Neither is reported as a problem.
    line.unitType = unit.isEmpty() ? defaults.settings.defaultUnitType : unit;
    const QString currency = reader.text(row, u"currency"_s).toUpper();
    line.currencySold = currency.isEmpty() ? u"EGP"_s : currency;
    line.quantity = reader.decimal(row, u"quantity"_s, problems, record);
    line.unitPrice = reader.decimal(row, u"unit_price"_s, problems, record);
    line.exchangeRate = reader.decimal(row, u"exchange_rate"_s, problems, record);
    line.discountRate = reader.decimal(row, u"discount_rate"_s, problems, record);
    line.discountAmount = reader.decimal(row, u"discount_amount"_s, problems, record);
    line.itemsDiscount = reader.decimal(row, u"items_discount"_s, problems, record);
    line.valueDifference = reader.decimal(row, u"value_difference"_s, problems, record);
    line.taxes = readTaxes(reader, row, defaults.codeTables, problems, record);
    return line;
}

// Builds one document from the rows of a group. Document fields are read once for the group
// through cell, line fields once per row. The draft starts from the factory's blank, and most
// optional cells change it only when they are filled.
ImportedInvoice readDocument(const CsvReader &reader, const CsvGroup &group, const InvoiceCsvDefaults &defaults,
                             const DraftFactory &factory, const DateTime &now)
{
    const QString &key = group.key;
    const int first = group.line();
    QList<CsvProblem> problems;
    // Reading a cell can itself add to problems, so each document column is fetched just once and
    // its value kept.
    auto cell = [&](const QString &column) { return reader.first(group, column, problems); };

    // The type is read first because the blank draft, the allowed versions and the receiver's
    // default type all depend on it. Without a usable value the document is an invoice.
    const DocumentTypeCode type = reader.choice(cell(u"document_type"_s), first, u"document_type"_s, typeOptions(),
                                                problems, key)
                                      .value_or(DocumentTypeCode::invoice);
    InvoiceDraft draft = factory.blank(now, defaults.profile, defaults.settings, type, key);

    const QString versionCell = cell(u"document_version"_s);
    if (!versionCell.isEmpty()) {
        // Spreadsheets turn 1.0 into 1, so "1" is taken as "1.0". A version that isn't allowed is
        // reported as it was typed, and the draft keeps the version it started with.
        const QString version = versionCell == u"1" ? u"1.0"_s : versionCell;
        const QStringList allowed = versions(type);
        if (allowed.contains(version))
            draft.documentVersion = version;
        else
            problems.append(CsvProblem{.kind = CsvProblemKind::invalidChoice, .line = first,
                                       .column = u"document_version"_s, .value = versionCell,
                                       .hints = allowed, .record = key});
    }

    // With an empty or unreadable cell the draft keeps the date that the blank gave it.
    if (const auto issued = reader.dateTime(cell(u"date_issued"_s), first, u"date_issued"_s, problems, key))
        draft.dateTimeIssued = issueTime(*issued, now);

    if (const QString activity = cell(u"activity_code"_s); !activity.isEmpty())
        draft.activityCode = activity;

    if (const QString branchId = cell(u"branch_id"_s); !branchId.isEmpty()) {
        const auto &branches = defaults.profile.branches;
        // The branch must be one of the profile's own, matched by its exact id. Its stored address
        // replaces the issuer's address as a whole.
        const auto found = std::find_if(branches.begin(), branches.end(),
                                        [&](const IssuerBranch &b) { return b.branchId == branchId; });
        if (found != branches.end()) {
            draft.issuer.address = found->address;
            // The id and country are set after the address is copied, otherwise the copy would
            // overwrite them.
            draft.issuer.address.branchId = found->branchId;
            draft.issuer.address.country = u"EG"_s;
        } else {
            QStringList ids;
            // The known ids become the hints of the problem, so the message can list what would
            // have been accepted.
            for (const IssuerBranch &b : branches)
                ids.append(b.branchId);
            problems.append(CsvProblem{.kind = CsvProblemKind::invalidChoice, .line = first, .column = u"branch_id"_s,
                                       .value = branchId, .hints = ids, .record = key});
        }
    }

    const QString receiverId = cell(u"receiver_id"_s);
    const auto receiverType = reader.choice(cell(u"receiver_type"_s), first, u"receiver_type"_s, receiverOptions(),
                                            problems, key);
    PartyDraft receiver;
    // Without a usable type the receiver is judged in this order: an export document has a
    // foreigner, an id that isRin accepts belongs to a business, and anything else is a person.
    // The export test comes first, so an id that looks like a RIN doesn't turn a foreign receiver
    // into a business.
    receiver.type = receiverType.value_or(isExportType(type)                        ? PartyType::foreigner
                                          : code_patterns::isRin(receiverId) ? PartyType::business
                                                                                 : PartyType::person);
    receiver.id = receiverId;
    receiver.name = cell(u"receiver_name"_s);
    const QString country = cell(u"receiver_country"_s).toUpper();
    // EG is assumed for a business or a person only. A foreigner's country can't be guessed, so it
    // stays empty. This needs receiver.type, which is why the type is settled above.
    receiver.address.country = !country.isEmpty()                       ? country
                               : receiver.type == PartyType::foreigner ? QString()
                                                                       : u"EG"_s;
    receiver.address.governate = cell(u"receiver_governate"_s);
    receiver.address.regionCity = cell(u"receiver_city"_s);
    receiver.address.street = cell(u"receiver_street"_s);
    receiver.address.buildingNumber = cell(u"receiver_building"_s);
    draft.receiver = receiver;

    // Any run of bars, commas, semicolons or white space separates references: "A|B; C" gives A, B
    // and C. The pattern is compiled once for all documents.
    static const QRegularExpression separators(u"[|,;\\s]+"_s);
    draft.references.clear();
    for (const QString &piece : cell(u"references"_s).split(separators, Qt::SkipEmptyParts)) {
        // A piece can still hold characters that csvTrimmed removes. If nothing is left of it, it
        // is not added as an empty reference.
        if (const QString trimmed = csvTrimmed(piece).toString(); !trimmed.isEmpty())
            draft.references.append(trimmed);
    }
    draft.purchaseOrderReference = cell(u"purchase_order"_s);
    draft.salesOrderReference = cell(u"sales_order"_s);
    // The table's decimal style is passed along, so that a comma in this cell is read the same way
    // as in the rest of the file.
    draft.extraDiscountAmount = parseDecimalCell(cell(u"extra_discount"_s), first, u"extra_discount"_s, problems,
                                                 reader.table.commaDecimals(), key);

    ImportedInvoice invoice;
    // Lines that the blank draft may bring are dropped, so the document ends up with exactly one
    // line per row of the group.
    draft.lines.clear();
    for (const CsvRow &row : group.rows) {
        LineDraft line = readInvoiceLine(reader, row, defaults, defaults.newId(), problems, key);
        // Remembers which file row each line came from. withRuleProblems needs this to turn a line
        // id in a finding back into a row number.
        invoice.lineRows.insert(line.id, row.line);
        draft.lines.append(std::move(line));
    }

    // A document whose internal id is already in use is still read in full, so the preview can
    // show it. The flag alone keeps it from being ready, whatever its other problems are.
    if (defaults.usedInternalIds.contains(key)) {
        problems.append(CsvProblem{.kind = CsvProblemKind::duplicate, .line = first, .record = key});
        invoice.duplicate = true;
    }
    invoice.draft = std::move(draft);
    invoice.line = first;
    // Problems were collected field by field, with the document's first and the duplicate last.
    // Sorting comes after the last one is added, so that the user can follow them down the file.
    invoice.problems = inFileOrder(std::move(problems));
    return invoice;
}

} // namespace

bool ImportedInvoice::ready() const
{
    // Warnings don't hold an invoice back; one real error or the duplicate flag does.
    return !duplicate && allWarnings(problems);
}

const QList<CsvOption<ItemType>> &itemTypeChoices()
{
    static const QList<CsvOption<ItemType>> options = {{u"EGS"_s, ItemType::egs}, {u"GS1"_s, ItemType::gs1}};
    return options;
}

QList<CsvColumn> InvoiceCsv::columns(int taxes, bool status)
{
    QList<CsvColumn> columns = invoiceBaseColumns();
    columns.append(taxColumns(taxes));
    // The status columns carry what the authority answered. read asks for them too, so that an
    // exported file binds all its columns, but readDocument takes no value from them.
    if (status) {
        columns.append({u"status"_s, u"الحالة"_s});
        columns.append({u"uuid"_s, u"معرّف المستند (UUID)"_s});
        columns.append({u"submission_id"_s, u"معرّف الإرسال"_s});
    }
    return columns;
}

namespace {

// Read for every row of a file: the keys are made once, not per row.
const std::array<std::array<QString, 4>, 9> &taxKeys()
{
    static const std::array<std::array<QString, 4>, 9> keys = [] {
        std::array<std::array<QString, 4>, 9> made;
        // The array counts from 0 while the column keys count from 1, so the keys of tax1 stand at
        // index 0.
        for (int i = 1; i <= 9; ++i)
            made[i - 1] = {taxKey(i, u"type"), taxKey(i, u"subtype"), taxKey(i, u"rate"), taxKey(i, u"amount")};
        return made;
    }();
    return keys;
}

} // namespace

// Looks up the tax columns of a file once, so that its rows can be read by position. at holds the
// four columns of each of the nine groups, and beyond lists tax columns numbered above nine, whose
// cells readTaxes can only report.
TaxPositions::TaxPositions(const CsvBinding &binding, const QStringList &headers)
{
    for (std::size_t group = 0; group < at.size(); ++group) {
        for (std::size_t field = 0; field < 4; ++field)
            at[group][field] = binding.indexOf(taxKeys()[group][field]);
    }
    // The comparison forms of a tax column's key and Arabic header without their number.
    static const QStringList prefixes = [] {
        QStringList forms;
        for (const CsvColumn &column : taxColumns(1)) {
            // The number becomes a '#' that marks its place, as in "tax#_type". In the Arabic form
            // below the number is the last character, so the '#' goes at the end.
            forms.append(normalizeCsvHeader(column.key).replace(u"1_"_s, u"#_"_s));
            forms.append(normalizeCsvHeader(column.arabicHeader).chopped(1) + u'#');
        }
        return forms;
    }();
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const QString form = normalizeCsvHeader(headers[i]);
        for (const QString &prefix : prefixes) {
            const qsizetype hash = prefix.indexOf(u'#');
            // The '#' takes up one character, so only a longer form can hold a number of two or
            // more digits. The text before and after the '#' must match as well; for an Arabic
            // header the part after it is empty and matches anything.
            if (form.size() <= prefix.size() || !form.startsWith(QStringView(prefix).first(hash))
                || !form.endsWith(QStringView(prefix).sliced(hash + 1)))
                continue;
            // Cuts out the number. For "tax12_type" against "tax#_type" the sizes are 10 and 9 and
            // the '#' is at 3, so 10 - 9 + 1 = 2 characters from there give "12".
            const QStringView number = QStringView(form).sliced(hash, form.size() - prefix.size() + 1);
            bool ok = false;
            // toInt gives 0 for text that is no number, which fails the first test. A number with
            // a leading zero, such as "010", is not taken as a tax column.
            if (number.toInt(&ok) > 9 && ok && !number.startsWith(u'0')) {
                // The header is kept as the file has it, because it is shown to the user. The
                // break makes sure that one column is listed only once.
                beyond.append({i, headers[i]});
                break;
            }
        }
    }
}

QList<TaxDraft> readTaxes(const CsvReader &reader, const CsvRow &row, const CodeTables &codeTables,
                          QList<CsvProblem> &problems, const QString &record)
{
    // Looks up the positions anew on each call. A caller with many rows can build TaxPositions
    // once and use the overload below.
    return readTaxes(reader, TaxPositions(reader.binding, reader.table.headers), row, codeTables, problems, record);
}

// Reads the tax groups of one row in order. Empty groups are passed over, so the result can be
// shorter than the highest group used: with tax1 empty and tax2 filled it holds one tax.
QList<TaxDraft> readTaxes(const CsvReader &reader, const TaxPositions &positions, const CsvRow &row,
                          const CodeTables &codeTables, QList<CsvProblem> &problems, const QString &record)
{
    const bool commaDecimals = reader.table.commaDecimals();
    QList<TaxDraft> taxes;
    for (std::size_t group = 0; group < positions.at.size(); ++group) {
        const auto &[typeKey, subtypeKey, rateKey, amountKey] = taxKeys()[group];
        const auto &[typeAt, subtypeAt, rateAt, amountAt] = positions.at[group];
        const QString type = reader.binding.cellAt(row, typeAt).toUpper();
        QString subtype = reader.binding.cellAt(row, subtypeAt).toUpper();
        const QString rateCell = reader.binding.cellAt(row, rateAt);
        const QString amountCell = reader.binding.cellAt(row, amountAt);
        // Both numbers are parsed before the type is looked at, so a bad number is reported even
        // in a group that has no type.
        const auto rate = parseDecimalCell(rateCell, row.line, rateKey, problems, commaDecimals, record);
        const auto amount = parseDecimalCell(amountCell, row.line, amountKey, problems, commaDecimals, record);
        if (type.isEmpty()) {
            // A group with any other cell filled but no type can't be used, and the missing type
            // is reported. A wholly empty group is normal and passes silently.
            if (!subtype.isEmpty() || !rateCell.isEmpty() || !amountCell.isEmpty())
                problems.append(CsvProblem{.kind = CsvProblemKind::required, .line = row.line, .column = typeKey,
                                           .record = record});
            continue;
        }
        if (subtype.isEmpty()) {
            // A missing subtype becomes the first one that the code tables list for the type. With
            // none listed it stays empty and no problem is added here.
            const QList<TaxSubtypeInfo> subtypes = codeTables.subtypesOf(type);
            if (!subtypes.isEmpty())
                subtype = subtypes.first().code;
        }
        TaxDraft tax{type, subtype, std::nullopt, std::nullopt};
        // The code tables decide whether the tax is an amount or a rate. A number typed into the
        // wrong one of the two columns is still used: for a rate tax, 14 under amount and nothing
        // under rate gives a rate of 14. When both are filled, the one that doesn't fit is
        // ignored.
        if (codeTables.isFixedAmount(type, subtype))
            tax.amount = amount ? amount : rate;
        else
            tax.rate = rate ? rate : amount;
        taxes.append(tax);
    }
    QStringList dropped;
    for (const auto &[at, header] : positions.beyond) {
        // Only filled cells count, so empty columns above nine cause no message. A row gives one
        // problem that lists all the headers, such as "tax10_type, tax10_rate".
        if (!reader.binding.cellAt(row, at).isEmpty())
            dropped.append(header);
    }
    if (!dropped.isEmpty())
        problems.append(CsvProblem{.kind = CsvProblemKind::droppedTaxes, .line = row.line, .value = dropped.join(u", "_s),
                                   .record = record});
    return taxes;
}

CsvRowMap taxCells(const QList<TaxDraft> &taxes)
{
    CsvRowMap cells;
    for (qsizetype i = 0; i < taxes.size(); ++i) {
        // Groups are numbered by place in the list, starting at 1, so an export has no gaps even
        // if the imported file had some. The caller has to provide enough tax columns.
        const int n = int(i) + 1;
        cells.insert(taxKey(n, u"type"), Csv::guard(taxes[i].taxType));
        cells.insert(taxKey(n, u"subtype"), Csv::guard(taxes[i].subType));
        cells.insert(taxKey(n, u"rate"), csvDecimal(taxes[i].rate));
        cells.insert(taxKey(n, u"amount"), csvDecimal(taxes[i].amount));
    }
    return cells;
}

// Adds the findings to the problems the invoice already has, so a second call with the same issues
// would list them twice. Only findings of severity error can keep the invoice from being ready;
// the others become warnings.
ImportedInvoice withRuleProblems(ImportedInvoice invoice, const QList<ValidationIssue> &issues)
{
    // Captures the line id from a path: "lines.ab3.quantity" gives "ab3". An id must not contain a
    // dot, as the capture ends there.
    static const QRegularExpression linePath(u"^lines\\.([^.]+)"_s);
    for (const ValidationIssue &issue : issues) {
        int line = invoice.line;
        const QRegularExpressionMatch match = linePath.match(issue.path);
        // A finding about the document, or about an id that lineRows lacks, is placed at the
        // document's first row.
        if (match.hasMatch())
            line = invoice.lineRows.value(match.captured(1), invoice.line);
        invoice.problems.append(CsvProblem{.kind = CsvProblemKind::rule, .line = line, .issue = issue,
                                           .record = invoice.draft.internalId,
                                           .warning = issue.severity != IssueSeverity::error});
    }
    invoice.problems = inFileOrder(std::move(invoice.problems));
    return invoice;
}

InvoiceCsvImport InvoiceCsv::read(const CsvTable &table, const InvoiceCsvDefaults &defaults, const Clock &clock)
{
    CsvReader reader(table, columns(9, true));
    // Faults in the table or its headers that are more than warnings end the read before any row
    // is looked at. Otherwise each row would repeat the same fault.
    if (!allWarnings(reader.problems))
        return {{}, reader.problems};
    // The clock is read once, so all documents dated today get the same issue time, however long
    // the reading takes.
    const DateTime now = clock.now();
    const DraftFactory factory(defaults.codeTables, defaults.newId);
    InvoiceCsvImport result;
    for (const CsvGroup &group : reader.group(kInternalId))
        result.invoices.append(readDocument(reader, group, defaults, factory, now));
    result.problems = reader.problems;
    return result;
}

// Works in two passes. The first picks the records that can be written and finds the highest
// number of taxes on a line; the second builds the rows. The column count must be known before
// writeCsv, as all rows share one header.
InvoiceCsvExport InvoiceCsv::write(const QList<DraftRecord> &records, CsvHeaders headers)
{
    InvoiceCsvExport exported;
    // The pointers refer to elements of records, which isn't changed here, so no draft needs to be
    // copied.
    QList<const DraftRecord *> written;
    // Three tax groups are written even if no line has that many. A line with five widens the
    // whole file to five.
    qsizetype taxes = 3;
    for (const DraftRecord &record : records) {
        // Copies and autosaved drafts may have no internal id yet.
        if (csvTrimmed(record.draft.internalId).isEmpty()) {
            // A record without lines would give no row even with an id, so only those with lines
            // are counted as left out.
            if (!record.draft.lines.isEmpty())
                ++exported.withoutInternalId;
            continue;
        }
        written.append(&record);
        for (const LineDraft &line : record.draft.lines)
            taxes = std::max(taxes, line.taxes.size());
    }
    // Codes are guarded too: an import stores them as written, so they may hold anything.
    QList<CsvRowMap> rows;
    for (const DraftRecord *each : written) {
        const DraftRecord &record = *each;
        const InvoiceDraft &d = record.draft;
        // The document's cells are built once and copied into the row of each line. Repeating them
        // keeps each row complete, and the shared internal_id lets read put the lines together
        // again.
        const CsvRowMap document = {
            {kInternalId, Csv::guard(d.internalId)},
            {u"document_type"_s, submitCode(d.documentType)},
            {u"document_version"_s, Csv::guard(d.documentVersion)},
            {u"date_issued"_s, Csv::formatDateTime(d.dateTimeIssued)},
            {u"activity_code"_s, Csv::guard(d.activityCode)},
            {u"branch_id"_s, Csv::guard(d.issuer.address.branchId)},
            {u"receiver_type"_s, code(d.receiver.type)},
            {u"receiver_id"_s, Csv::guard(d.receiver.id)},
            {u"receiver_name"_s, Csv::guard(d.receiver.name)},
            {u"receiver_country"_s, Csv::guard(d.receiver.address.country)},
            {u"receiver_governate"_s, Csv::guard(d.receiver.address.governate)},
            {u"receiver_city"_s, Csv::guard(d.receiver.address.regionCity)},
            {u"receiver_street"_s, Csv::guard(d.receiver.address.street)},
            {u"receiver_building"_s, Csv::guard(d.receiver.address.buildingNumber)},
            {u"references"_s, Csv::guard(d.references.join(u'|'))},
            {u"purchase_order"_s, Csv::guard(d.purchaseOrderReference)},
            {u"sales_order"_s, Csv::guard(d.salesOrderReference)},
            {u"extra_discount"_s, csvDecimal(d.extraDiscountAmount)},
            {u"status"_s, valueName(record.status)},
            {u"uuid"_s, Csv::guard(record.uuid.value_or(QString()))},
            {u"submission_id"_s, Csv::guard(record.submissionId.value_or(QString()))},
        };
        for (const LineDraft &line : d.lines) {
            CsvRowMap row = document;
            row.insert(u"description"_s, Csv::guard(line.description));
            row.insert(u"item_type"_s, code(line.itemType));
            row.insert(u"item_code"_s, Csv::guard(line.itemCode));
            row.insert(u"internal_code"_s, Csv::guard(line.internalCode));
            row.insert(u"unit_type"_s, Csv::guard(line.unitType));
            row.insert(u"quantity"_s, csvDecimal(line.quantity));
            row.insert(u"unit_price"_s, csvDecimal(line.unitPrice));
            row.insert(u"currency"_s, Csv::guard(line.currencySold));
            row.insert(u"exchange_rate"_s, csvDecimal(line.exchangeRate));
            row.insert(u"discount_rate"_s, csvDecimal(line.discountRate));
            row.insert(u"discount_amount"_s, csvDecimal(line.discountAmount));
            row.insert(u"items_discount"_s, csvDecimal(line.itemsDiscount));
            row.insert(u"value_difference"_s, csvDecimal(line.valueDifference));
            // The keys reach as far as the line has taxes, and the first pass made sure that the
            // columns do too. read takes nine groups at most, so it reports a tenth tax as
            // dropped.
            row.insert(taxCells(line.taxes));
            rows.append(std::move(row));
        }
    }
    exported.text = writeCsv(columns(int(taxes), true), rows, headers);
    return exported;
}

QString InvoiceCsv::csvTemplate(CsvHeaders headers)
{
    const bool ar = headers == CsvHeaders::ar;
    // Only the sample names and descriptions follow the header language. Codes, dates and numbers
    // are the same in both templates.
    auto t = [ar](const QString &en, const QString &arabic) { return ar ? arabic : en; };
    const QString customer = t(u"Customer Trading Co."_s, u"شركة العميل للتجارة"_s);
    const QString cairo = t(u"Cairo"_s, u"القاهرة"_s);
    const QString city = t(u"Nasr City"_s, u"مدينة نصر"_s);
    const QString street = t(u"Example St."_s, u"شارع المثال"_s);
    const QString consulting = t(u"Consulting (hour)"_s, u"استشارات فنية (ساعة)"_s);
    const CsvRowMap vat = {{u"tax1_type"_s, u"T1"_s}, {u"tax1_subtype"_s, u"V009"_s}, {u"tax1_rate"_s, u"14"_s}};
    // Each sample row gets the same tax1 cells. The row is taken by value, so the lambda fills its
    // own copy and returns it.
    auto withVat = [&](CsvRowMap row) {
        row.insert(vat);
        return row;
    };
    // The samples show the layout by example. INV-1001 stands on two rows, and the second leaves
    // the document's cells blank because it only adds a line. INV-1002 is a sale to a person with
    // few cells filled and a date without a time. CN-1001 is a credit note, whose references cell
    // is a placeholder for the UUID of the invoice it corrects.
    const QList<CsvRowMap> rows = {
        withVat({{kInternalId, u"INV-1001"_s},
                 {u"document_type"_s, u"I"_s},
                 {u"document_version"_s, u"0.9"_s},
                 {u"date_issued"_s, u"2026-09-23 10:30"_s},
                 {u"activity_code"_s, u"4620"_s},
                 {u"branch_id"_s, u"0"_s},
                 {u"receiver_type"_s, u"B"_s},
                 {u"receiver_id"_s, u"200000002"_s},
                 {u"receiver_name"_s, customer},
                 {u"receiver_country"_s, u"EG"_s},
                 {u"receiver_governate"_s, cairo},
                 {u"receiver_city"_s, city},
                 {u"receiver_street"_s, street},
                 {u"receiver_building"_s, u"12"_s},
                 {u"purchase_order"_s, u"PO-77"_s},
                 {u"description"_s, consulting},
                 {u"item_type"_s, u"EGS"_s},
                 {u"item_code"_s, u"EG-100000001-1001"_s},
                 {u"internal_code"_s, u"1001"_s},
                 {u"unit_type"_s, u"HUR"_s},
                 {u"quantity"_s, u"10"_s},
                 {u"unit_price"_s, u"500"_s},
                 {u"currency"_s, u"EGP"_s},
                 {u"discount_rate"_s, u"5"_s}}),
        withVat({{kInternalId, u"INV-1001"_s},
                 {u"description"_s, t(u"Installation"_s, u"تركيب أجهزة"_s)},
                 {u"item_type"_s, u"EGS"_s},
                 {u"item_code"_s, u"EG-100000001-1002"_s},
                 {u"internal_code"_s, u"1002"_s},
                 {u"unit_type"_s, u"EA"_s},
                 {u"quantity"_s, u"1"_s},
                 {u"unit_price"_s, u"1200"_s}}),
        withVat({{kInternalId, u"INV-1002"_s},
                 {u"document_type"_s, u"I"_s},
                 {u"date_issued"_s, u"2026-09-23"_s},
                 {u"receiver_type"_s, u"P"_s},
                 {u"receiver_name"_s, t(u"Sample Customer"_s, u"عميل تجريبي"_s)},
                 {u"description"_s, t(u"Spare part"_s, u"قطعة غيار"_s)},
                 {u"item_type"_s, u"EGS"_s},
                 {u"item_code"_s, u"EG-100000001-1003"_s},
                 {u"unit_type"_s, u"EA"_s},
                 {u"quantity"_s, u"2"_s},
                 {u"unit_price"_s, u"350.50"_s}}),
        withVat({{kInternalId, u"CN-1001"_s},
                 {u"document_type"_s, u"C"_s},
                 {u"date_issued"_s, u"2026-09-23"_s},
                 {u"receiver_type"_s, u"B"_s},
                 {u"receiver_id"_s, u"200000002"_s},
                 {u"receiver_name"_s, customer},
                 {u"receiver_governate"_s, cairo},
                 {u"receiver_city"_s, city},
                 {u"receiver_street"_s, street},
                 {u"receiver_building"_s, u"12"_s},
                 {u"references"_s, u"REPLACEWITHUUIDOFINVOICE01"_s},
                 {u"description"_s, consulting},
                 {u"item_type"_s, u"EGS"_s},
                 {u"item_code"_s, u"EG-100000001-1001"_s},
                 {u"unit_type"_s, u"HUR"_s},
                 {u"quantity"_s, u"1"_s},
                 {u"unit_price"_s, u"500"_s}}),
    };
    return writeCsv(columns(), rows, headers);
}

} // namespace ravlo
