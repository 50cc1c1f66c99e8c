/*
 * Turns CSV files of e-receipts into receipt drafts and stored receipts back into CSV, with one
 * column list behind both directions and the template. Reading groups the rows by receipt number,
 * settles the device and the receipt's own cells, then makes a line from each row of the group;
 * what is wrong with a cell is collected beside the draft instead of ending the import. Writing
 * parses the JSON of each stored receipt and flattens it into a row per line, widening the tax
 * columns to the line with the most taxes.
 */
#include "domain/transfer/receipt_csv.h"

#include "domain/entities/code_patterns.h"
#include "domain/receipts/catalog.h"
#include "domain/receipts/receipt_reader.h"
#include "domain/transfer/invoice_csv.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

const QString kNumber = u"receipt_number"_s;

// The keys tie this list to the rest of the code: read and write look cells up by these strings,
// so a key renamed here must be renamed there as well. The entries marked true are the receipt
// number and the four cells that readReceiptLine requires.
const QList<CsvColumn> &receiptBaseColumns()
{
    static const QList<CsvColumn> columns = {
        {kNumber, u"رقم الإيصال"_s, true},
        {u"date_time_issued"_s, u"تاريخ ووقت الإصدار"_s},
        {u"receipt_type"_s, u"نوع الإيصال"_s},
        {u"pos_serial"_s, u"الرقم التسلسلي لنقطة البيع"_s},
        {u"currency"_s, u"العملة"_s},
        {u"exchange_rate"_s, u"سعر الصرف"_s},
        {u"buyer_type"_s, u"نوع العميل"_s},
        {u"buyer_id"_s, u"رقم العميل"_s},
        {u"buyer_name"_s, u"اسم العميل"_s},
        {u"buyer_mobile"_s, u"رقم محمول العميل"_s},
        {u"payment_number"_s, u"مرجع الدفع"_s},
        {u"payment_method"_s, u"طريقة الدفع"_s},
        {u"order_name"_s, u"الطلب / الطاولة"_s},
        {u"delivery_mode"_s, u"طريقة التسليم"_s},
        {u"reference_uuid"_s, u"معرّف إيصال البيع الأصلي"_s},
        {u"return_reason"_s, u"سبب المرتجع بدون مرجع"_s},
        {u"sale_date"_s, u"تاريخ البيع الأصلي"_s},
        {u"extra_discount"_s, u"خصم إضافي"_s},
        {u"extra_discount_description"_s, u"وصف الخصم الإضافي"_s},
        {u"description"_s, u"وصف الصنف"_s, true},
        {u"item_type"_s, u"نوع كود الصنف"_s},
        {u"item_code"_s, u"كود الصنف"_s, true},
        {u"internal_code"_s, u"الكود الداخلي للصنف"_s},
        {u"unit_type"_s, u"وحدة القياس"_s},
        {u"quantity"_s, u"الكمية"_s, true},
        {u"unit_price"_s, u"سعر الوحدة"_s, true},
        {u"discount_rate"_s, u"نسبة الخصم"_s},
        {u"discount_amount"_s, u"قيمة الخصم"_s},
    };
    return columns;
}

// The authority codes of an enumeration, in declaration order.
template<typename E>
QList<CsvOption<E>> codeOptions()
{
    QList<CsvOption<E>> options;
    for (const E value : enumValues<E>())
        options.append({code(value), value});
    return options;
}

// The authority codes come first, followed by everyday words in English and Arabic. Several words
// share one method: both card and visa give PaymentMethod::visa, and the Arabic word for cash is
// listed with and without its tanween mark.
const QList<CsvOption<PaymentMethod>> &paymentOptions()
{
    static const QList<CsvOption<PaymentMethod>> options = [] {
        auto list = codeOptions<PaymentMethod>();
        list.append({{u"cash"_s, PaymentMethod::cash},
                     {u"card"_s, PaymentMethod::visa},
                     {u"visa"_s, PaymentMethod::visa},
                     {u"نقدا"_s, PaymentMethod::cash},
                     {u"نقدًا"_s, PaymentMethod::cash},
                     {u"فيزا"_s, PaymentMethod::visa}});
        return list;
    }();
    return options;
}

const QList<CsvOption<PartyType>> &buyerOptions()
{
    static const QList<CsvOption<PartyType>> options = {
        {u"P"_s, PartyType::person},       {u"B"_s, PartyType::business},       {u"F"_s, PartyType::foreigner},
        {u"person"_s, PartyType::person}, {u"business"_s, PartyType::business}, {u"foreigner"_s, PartyType::foreigner},
    };
    return options;
}

// Stands in for a date without a time. Noon keeps the calendar day when converted to UTC as long
// as the local offset is under twelve hours: at UTC+3, 30 June becomes 09:00 UTC on 30 June, while
// local midnight would become 21:00 on 29 June.
DateTime noonOf(const DateTime &day)
{
    const DateTime::Fields f = day.toLocal().fields();
    return DateTime::local(f.year, f.month, f.day, 12).toUtc();
}

ReceiptLineDraft readReceiptLine(const CsvReader &reader, const CsvRow &row, const CodeTables &codeTables, const QString &id,
                          QList<CsvProblem> &problems, const QString &record)
{
    reader.require(row, {u"description"_s, u"item_code"_s, u"quantity"_s, u"unit_price"_s}, problems, record);
    ReceiptLineDraft line;
    line.id = id;
    line.description = reader.text(row, u"description"_s);
    line.itemCode = reader.text(row, u"item_code"_s).toUpper();
    const auto rate = reader.decimal(row, u"discount_rate"_s, problems, record);
    const auto amount = reader.decimal(row, u"discount_amount"_s, problems, record);
    // Without a usable item_type the shape of the code decides: GS1 if it matches the GS1 pattern,
    // otherwise EGS. The code has to be read first for this.
    line.itemType = reader.choice(reader.text(row, u"item_type"_s), row.line, u"item_type"_s, itemTypeChoices(), problems, record)
                        .value_or(code_patterns::isGs1Code(line.itemCode) ? ItemType::gs1 : ItemType::egs);
    line.internalCode = reader.text(row, u"internal_code"_s);
    if (line.internalCode.isEmpty())
        line.internalCode = internalCodeOf(line.itemCode);
    const QString unit = reader.text(row, u"unit_type"_s).toUpper();
    line.unitType = unit.isEmpty() ? u"EA"_s : unit;
    line.quantity = reader.decimal(row, u"quantity"_s, problems, record);
    line.unitPrice = reader.decimal(row, u"unit_price"_s, problems, record);
    // A line read here carries at most one discount, and a positive rate beats an amount: rate 10
    // with amount 5 keeps only the 10 percent. Zero or negative values in both cells leave the
    // line without a discount.
    if (rate && rate->isPositive())
        line.commercialDiscounts = {{u"Discount"_s, rate, std::nullopt}};
    else if (amount && amount->isPositive())
        line.commercialDiscounts = {{u"Discount"_s, std::nullopt, amount}};
    line.taxes = readTaxes(reader, row, codeTables, problems, record);
    return line;
}

// Assembles one receipt from all rows sharing a number. The order matters: the device comes first
// because the type, delivery mode and payment method fall back to its settings, and the type must
// be known before the delivery rule can be looked up.
ImportedReceipt readReceipt(const CsvReader &reader, const CsvGroup &group, const CodeTables &codeTables,
                            const QList<PosProfile> &profiles, const std::optional<PosProfile> &thisPos,
                            const DateTime &now, const DraftFactory::IdGenerator &newId)
{
    const QString &key = group.key;
    const int first = group.line();
    QList<CsvProblem> problems;
    auto cell = [&](const QString &column) { return reader.first(group, column, problems); };

    ImportedReceipt receipt;
    receipt.receiptNumber = key;
    receipt.line = first;
    const QString serial = cell(u"pos_serial"_s);
    // Only a blank serial falls back to this device. A serial that matches no profile leaves pos
    // empty and gets unknownPos, so the receipt does not quietly move to another device.
    if (serial.isEmpty()) {
        receipt.pos = thisPos;
    } else {
        const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const PosProfile &p) { return p.serial == serial; });
        if (found != profiles.end())
            receipt.pos = *found;
    }
    if (!receipt.pos)
        problems.append(CsvProblem{.kind = CsvProblemKind::unknownPos, .line = first, .column = u"pos_serial"_s,
                                   .value = serial, .record = key});

    const auto issued = reader.dateTime(cell(u"date_time_issued"_s), first, u"date_time_issued"_s, problems, key);
    const auto saleDate = reader.dateTime(cell(u"sale_date"_s), first, u"sale_date"_s, problems, key);

    ReceiptDraft &draft = receipt.draft;
    draft.type = reader.choice(cell(u"receipt_type"_s), first, u"receipt_type"_s, codeOptions<ReceiptType>(), problems, key)
                     .value_or(receipt.pos ? saleType(receipt.pos->industry) : ReceiptType::sale);
    const QString currency = cell(u"currency"_s).toUpper();
    draft.currency = currency.isEmpty() ? u"EGP"_s : currency;
    draft.exchangeRate = parseDecimalCell(cell(u"exchange_rate"_s), first, u"exchange_rate"_s, problems,
                                          reader.table.commaDecimals(), key);
    draft.orderNameCode = cell(u"order_name"_s);
    draft.deliveryMode = reader.choice(cell(u"delivery_mode"_s), first, u"delivery_mode"_s, codeOptions<DeliveryMode>(),
                                       problems, key);
    // The device default is used only where the industry of the type requires a delivery mode;
    // elsewhere an empty cell stays empty.
    if (!draft.deliveryMode && receipt.pos && deliveryModeRule(industry(draft.type)) == FieldRule::required)
        draft.deliveryMode = receipt.pos->defaultDeliveryMode;
    draft.referenceUuid = cell(u"reference_uuid"_s).toLower();
    draft.returnReason = reader.choice(cell(u"return_reason"_s), first, u"return_reason"_s, codeOptions<ReturnReason>(),
                                       problems, key);
    if (saleDate)
        draft.salesIssuedDateTime = saleDate->hasTime ? saleDate->value.toUtc() : noonOf(saleDate->value);
    draft.buyer.type = reader.choice(cell(u"buyer_type"_s), first, u"buyer_type"_s, buyerOptions(), problems, key)
                           .value_or(PartyType::person);
    draft.buyer.id = cell(u"buyer_id"_s);
    draft.buyer.name = cell(u"buyer_name"_s);
    draft.buyer.mobileNumber = cell(u"buyer_mobile"_s);
    draft.buyer.paymentNumber = cell(u"payment_number"_s);
    draft.paymentMethod = reader.choice(cell(u"payment_method"_s), first, u"payment_method"_s, paymentOptions(), problems, key)
                              .value_or(receipt.pos ? receipt.pos->defaultPaymentMethod : PaymentMethod::cash);
    const auto extra = parseDecimalCell(cell(u"extra_discount"_s), first, u"extra_discount"_s, problems,
                                        reader.table.commaDecimals(), key);
    // Any amount other than zero enters the draft, a negative one too. A description without an
    // amount is dropped, because its cell is read only inside this branch.
    if (extra && !extra->isZero()) {
        const QString description = cell(u"extra_discount_description"_s);
        draft.extraDiscounts = {{description.isEmpty() ? u"Discount"_s : description, std::nullopt, extra}};
    }
    // Ids are drawn line by line and the draft's own comes last, so a receipt of two lines takes
    // three ids from the generator. With a generator of fixed sequence the results depend on this
    // order.
    for (const CsvRow &row : group.rows)
        draft.lines.append(readReceiptLine(reader, row, codeTables, newId(), problems, key));
    draft.id = newId();

    // A bare date equal to today leaves issuedAt empty, which means the moment of issuing. Using
    // noon instead would put a receipt read at 09:00 three hours into the future, beyond what the
    // importer accepts. Any other bare date becomes noon of its day. Both sides are converted to
    // local time so that the same calendar is compared.
    if (issued) {
        const DateTime::Fields day = issued->value.toLocal().fields();
        const DateTime::Fields today = now.toLocal().fields();
        if (issued->hasTime)
            receipt.issuedAt = issued->value.toUtc();
        else if (day.year != today.year || day.month != today.month || day.day != today.day)
            receipt.issuedAt = noonOf(issued->value);
    }
    // The problems were gathered field by field, with the lines after the receipt cells, so they
    // are sorted before being handed on.
    receipt.problems = inFileOrder(std::move(problems));
    return receipt;
}

} // namespace

// issueAll reads the device of every ready receipt without another test, so the check on pos must
// stay here.
bool ImportedReceipt::ready() const
{
    return pos && allWarnings(problems);
}

QList<CsvColumn> ReceiptCsv::columns(int taxes, bool status)
{
    QList<CsvColumn> columns = receiptBaseColumns();
    columns.append(taxColumns(taxes));
    if (status) {
        columns.append({u"status"_s, u"الحالة"_s});
        columns.append({u"uuid"_s, u"معرّف الإيصال (UUID)"_s});
        columns.append({u"submission_id"_s, u"معرّف الإرسال"_s});
        columns.append({u"total_amount"_s, u"الإجمالي"_s});
        columns.append({u"errors"_s, u"أخطاء المصلحة"_s});
    }
    return columns;
}

ReceiptCsvImport ReceiptCsv::read(const CsvTable &table, const CodeTables &codeTables, const QList<PosProfile> &profiles,
                                  const std::optional<PosProfile> &thisPos, const Clock &clock,
                                  const DraftFactory::IdGenerator &newId)
{
    // Nine tax groups and the status columns are accepted, although write starts at three groups,
    // so a wider or exported file still matches. The status cells are not read into the draft.
    CsvReader reader(table, columns(9, true));
    // A file-level error ends the import with no receipts; mere warnings let it go on and are
    // returned with the receipts.
    if (!allWarnings(reader.problems))
        return {{}, reader.problems};
    // Taken once, so every receipt of the file is compared with the same day even if midnight
    // passes during the read.
    const DateTime now = clock.now();
    ReceiptCsvImport result;
    for (const CsvGroup &group : reader.group(kNumber))
        result.receipts.append(readReceipt(reader, group, codeTables, profiles, thisPos, now, newId));
    result.problems = reader.problems;
    return result;
}

ReceiptCsvExport ReceiptCsv::write(const QList<LocalReceipt> &receipts, CsvHeaders headers)
{
    ReceiptCsvExport result;
    // At least three tax groups are written; one line with five taxes widens the whole file to
    // five.
    qsizetype taxes = 3;
    QList<CsvRowMap> rows;
    for (const LocalReceipt &stored : receipts) {
        ReceiptDraft draft;
        try {
            draft = ReceiptReader::parse(stored.json).draft;
        } catch (const std::exception &) {
            // One unreadable record costs only its own rows: it is counted for the caller and the
            // export goes on.
            ++result.unreadable;
            continue;
        }
        QStringList errors;
        for (const ReceiptError &error : stored.errors) {
            // Nested errors are flattened to their leaves. A leaf with code 12 and message Bad id,
            // followed by one with only the message Missing, ends up in the cell as: 12 Bad id |
            // Missing.
            for (const ReceiptError &leaf : error.leaves()) {
                QStringList parts;
                if (leaf.code)
                    parts.append(*leaf.code);
                if (leaf.message)
                    parts.append(*leaf.message);
                errors.append(parts.join(u' '));
            }
        }
        // The file has columns for a single extra discount, so the first is taken. The pointer
        // refers into draft, which must stay unchanged until the map below is built.
        const ReceiptDiscountDraft *extra = draft.extraDiscounts.isEmpty() ? nullptr : &draft.extraDiscounts.first();
        // Codes and the stored texts pass the guard too: they come from files and the authority.
        const CsvRowMap receipt = {
            {kNumber, Csv::guard(stored.receiptNumber)},
            {u"date_time_issued"_s, Csv::formatDateTime(stored.dateTimeIssued)},
            {u"receipt_type"_s, Csv::guard(stored.typeCode.toUpper())},
            {u"pos_serial"_s, Csv::guard(stored.posSerial)},
            {u"currency"_s, Csv::guard(draft.currency)},
            {u"exchange_rate"_s, csvDecimal(draft.exchangeRate)},
            {u"buyer_type"_s, code(draft.buyer.type)},
            {u"buyer_id"_s, Csv::guard(draft.buyer.id)},
            {u"buyer_name"_s, Csv::guard(draft.buyer.name)},
            {u"buyer_mobile"_s, Csv::guard(draft.buyer.mobileNumber)},
            {u"payment_number"_s, Csv::guard(draft.buyer.paymentNumber)},
            {u"payment_method"_s, code(draft.paymentMethod)},
            {u"order_name"_s, Csv::guard(draft.orderNameCode)},
            {u"delivery_mode"_s, draft.deliveryMode ? code(*draft.deliveryMode) : QString()},
            {u"reference_uuid"_s, Csv::guard(draft.referenceUuid)},
            {u"return_reason"_s, draft.returnReason ? code(*draft.returnReason) : QString()},
            {u"sale_date"_s, Csv::formatDateTime(draft.salesIssuedDateTime)},
            {u"extra_discount"_s, extra ? csvDecimal(extra->amount) : QString()},
            {u"extra_discount_description"_s, extra ? Csv::guard(extra->description) : QString()},
            {u"status"_s, valueName(stored.status)},
            {u"uuid"_s, Csv::guard(stored.uuid)},
            {u"submission_id"_s, Csv::guard(stored.submissionId.value_or(QString()))},
            {u"total_amount"_s, Csv::guard(stored.totalText)},
            {u"errors"_s, Csv::guard(errors.join(u" | "_s))},
        };
        for (const ReceiptLineDraft &line : draft.lines) {
            // Each line starts from a copy of the receipt's cells, so they repeat on every row. A
            // receipt without lines adds no row and is not counted as unreadable.
            CsvRowMap row = receipt;
            row.insert(u"description"_s, Csv::guard(line.description));
            row.insert(u"item_code"_s, Csv::guard(line.itemCode));
            row.insert(u"internal_code"_s, Csv::guard(line.internalCode));
            row.insert(u"item_type"_s, code(line.itemType));
            row.insert(u"unit_type"_s, Csv::guard(line.unitType));
            row.insert(u"quantity"_s, csvDecimal(line.quantity));
            row.insert(u"unit_price"_s, csvDecimal(line.unitPrice));
            if (!line.commercialDiscounts.isEmpty()) {
                const ReceiptDiscountDraft &discount = line.commercialDiscounts.first();
                // Same precedence as on reading: a positive rate is written and the amount cell
                // left empty, so loading the file again picks the same discount.
                const bool byRate = discount.rate && discount.rate->isPositive();
                row.insert(u"discount_rate"_s, byRate ? csvDecimal(discount.rate) : QString());
                row.insert(u"discount_amount"_s, byRate ? QString() : csvDecimal(discount.amount));
            }
            row.insert(taxCells(line.taxes));
            taxes = std::max(taxes, line.taxes.size());
            rows.append(std::move(row));
        }
    }
    result.text = writeCsv(columns(int(taxes), true), rows, headers);
    return result;
}

QString ReceiptCsv::csvTemplate(CsvHeaders headers)
{
    const bool ar = headers == CsvHeaders::ar;
    auto t = [ar](const QString &en, const QString &arabic) { return ar ? arabic : en; };
    const QString coffee = t(u"Arabic coffee 250g"_s, u"قهوة عربي 250 جم"_s);
    auto line = [](CsvRowMap row) {
        row.insert({{u"item_type"_s, u"EGS"_s}, {u"unit_type"_s, u"EA"_s}, {u"tax1_type"_s, u"T1"_s},
                    {u"tax1_subtype"_s, u"V009"_s}, {u"tax1_rate"_s, u"14"_s}});
        return row;
    };
    // The samples show the format by example. R-000101 spans two rows, and the second leaves out
    // date, type and payment because they belong to the receipt; R-000103 gives its sale_date
    // without a time, which read would turn into noon of that day.
    const QList<CsvRowMap> rows = {
        line({{kNumber, u"R-000101"_s},
              {u"date_time_issued"_s, u"2026-09-23 10:15"_s},
              {u"receipt_type"_s, u"S"_s},
              {u"payment_method"_s, u"C"_s},
              {u"description"_s, coffee},
              {u"item_code"_s, u"EG-100000001-1001"_s},
              {u"internal_code"_s, u"1001"_s},
              {u"quantity"_s, u"2"_s},
              {u"unit_price"_s, u"150"_s},
              {u"discount_rate"_s, u"10"_s}}),
        line({{kNumber, u"R-000101"_s},
              {u"description"_s, t(u"Mineral water 1.5L"_s, u"مياه معدنية 1.5 لتر"_s)},
              {u"item_code"_s, u"EG-100000001-1002"_s},
              {u"internal_code"_s, u"1002"_s},
              {u"quantity"_s, u"3"_s},
              {u"unit_price"_s, u"12.50"_s}}),
        line({{kNumber, u"R-000102"_s},
              {u"date_time_issued"_s, u"2026-09-23 10:40"_s},
              {u"receipt_type"_s, u"S"_s},
              {u"buyer_type"_s, u"P"_s},
              {u"buyer_name"_s, t(u"Sample Buyer"_s, u"مشتري تجريبي"_s)},
              {u"buyer_mobile"_s, u"01000000000"_s},
              {u"payment_method"_s, u"V"_s},
              {u"payment_number"_s, u"482913"_s},
              {u"description"_s, t(u"Wireless headphones"_s, u"سماعات لاسلكية"_s)},
              {u"item_code"_s, u"EG-100000001-1003"_s},
              {u"internal_code"_s, u"1003"_s},
              {u"quantity"_s, u"1"_s},
              {u"unit_price"_s, u"1250"_s}}),
        line({{kNumber, u"R-000103"_s},
              {u"date_time_issued"_s, u"2026-09-23 11:05"_s},
              {u"receipt_type"_s, u"RWR"_s},
              {u"payment_method"_s, u"C"_s},
              {u"return_reason"_s, u"B"_s},
              {u"sale_date"_s, u"2026-06-30"_s},
              {u"description"_s, coffee},
              {u"item_code"_s, u"EG-100000001-1001"_s},
              {u"internal_code"_s, u"1001"_s},
              {u"quantity"_s, u"1"_s},
              {u"unit_price"_s, u"150"_s}}),
    };
    return writeCsv(columns(), rows, headers);
}

} // namespace ravlo
