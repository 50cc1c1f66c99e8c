#include "core/json/white_space.h"
#include "domain/entities/code_patterns.h"
#include "domain/transfer/code_sequence.h"
#include "domain/transfer/invoice_csv.h"
#include "domain/transfer/product_csv.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

QString trimmed(const QString &text)
{
    return csvTrimmed(text).toString();
}

bool isBlank(const QString &text)
{
    return csvTrimmed(text).isEmpty();
}

const QList<CsvOption<bool>> &yesNo()
{
    static const QList<CsvOption<bool>> options = {
        {u"YES"_s, true}, {u"NO"_s, false}, {u"TRUE"_s, true}, {u"FALSE"_s, false}, {u"1"_s, true},
        {u"0"_s, false},  {u"Y"_s, true},   {u"N"_s, false},   {u"نعم"_s, true},   {u"لا"_s, false},
    };
    return options;
}

// A reading over all records of one file: the indexes, the sequence and the categories it grows.
class ProductReading
{
public:
    ProductReading(const CsvReader &reader, const ProductCsvInputs &inputs)
        : m_reader(reader), m_in(inputs), m_names(inputs.categories, inputs.newId), m_taxPositions(reader.binding, reader.table.headers)
    {
        for (qsizetype i = 0; i < inputs.products.size(); ++i) {
            const Product &p = inputs.products[i];
            m_byKey.insert(ProductCsv::key(p.itemCode, p.internalCode), i); // the first product wins
            for (const QString &name : {p.nameEn, p.nameAr}) {
                if (!isBlank(name))
                    addOnce(m_byName[ProductCsv::fold(name)], i);
            }
            if (!isBlank(p.internalCode))
                addOnce(m_byInternal[trimmed(p.internalCode).toLower()], i);
            const QString code = trimmed(p.itemCode).toUpper();
            if (isOwnEgsCode(code))
                addOnce(m_byOwnCode[code], i);
            else if (code.startsWith(u'0') && isAllDigits(code))
                addOnce(m_byZeroLessCode[withoutLeadingZeros(code)], i);
        }
        if (inputs.approvedCodes)
            m_approved = QSet<QString>(inputs.approvedCodes->begin(), inputs.approvedCodes->end());
    }

    // The key of a row; empty when the row names nothing.
    QString rowKey(const CsvRow &row) const
    {
        const QString itemCode = m_reader.text(row, u"item_code"_s).toUpper();
        const QString internal = m_reader.text(row, u"internal_code"_s);
        if (!itemCode.isEmpty())
            return ProductCsv::key(itemCode, internal);
        if (!internal.isEmpty()) {
            if (!m_in.ownRin)
                return u"internal:"_s + internal.toLower();
            return ProductCsv::key(u"EG-"_s + *m_in.ownRin + u'-' + internal, internal);
        }
        const QString en = m_reader.text(row, u"name"_s);
        const QString ar = m_reader.text(row, u"name_ar"_s);
        if (!en.isEmpty() || !ar.isEmpty())
            return u"name:"_s + ProductCsv::fold(en.isEmpty() ? ar : en);
        return {};
    }

    void reserveAll(const QList<CsvRow> &rows)
    {
        for (const QString &c : m_in.requestedCodes)
            m_sequence.reserve(c);
        if (m_in.approvedCodes) {
            for (const QString &c : *m_in.approvedCodes)
                m_sequence.reserve(c);
        }
        for (const Product &p : m_in.products) {
            m_sequence.reserve(p.itemCode);
            m_sequence.reserve(p.internalCode);
        }
        for (const CsvRow &row : rows) {
            m_sequence.reserve(m_reader.text(row, u"item_code"_s));
            m_sequence.reserve(m_reader.text(row, u"internal_code"_s));
        }
        m_sequence.reserve(m_in.choices.shared);
        for (const QString &c : m_in.choices.overrides)
            m_sequence.reserve(c);
    }

    struct Record
    {
        QString key;
        CsvGroup group;
    };

    ImportedProduct readRecord(const Record &record, bool &renumber, std::optional<qsizetype> &matchIndex);

    QString nextNumber() { return m_sequence.next(); }
    CategoryNames &names() { return m_names; }

private:
    static void addOnce(QList<qsizetype> &list, qsizetype i)
    {
        if (!list.contains(i))
            list.append(i);
    }
    // The one product of the list not taken yet; none for none or several.
    std::optional<qsizetype> only(const QList<qsizetype> &candidates, bool withoutCode) const
    {
        if (candidates.size() != 1)
            return std::nullopt;
        const qsizetype i = candidates.first();
        if (m_taken.contains(i) || (withoutCode && !isBlank(m_in.products[i].itemCode)))
            return std::nullopt;
        return i;
    }
    std::optional<qsizetype> match(const QString &key, const QString &fileCode, const QString &internal, const QString &en,
                                   const QString &ar) const;
    void checkTaxes(const QList<TaxDraft> &taxes, int line, QList<CsvProblem> &problems, const QString &record) const;
    std::optional<Decimal> price(const QString &cell, int line, const QString &column, QList<CsvProblem> &problems,
                                 const QString &record) const;

    const CsvReader &m_reader;
    const ProductCsvInputs &m_in;
    CategoryNames m_names;
    TaxPositions m_taxPositions;
    CodeSequence m_sequence;
    QHash<QString, qsizetype> m_byKey;
    QHash<QString, QList<qsizetype>> m_byName;
    QHash<QString, QList<qsizetype>> m_byInternal;
    // Spreadsheets read codes as numbers: 0042 comes back 42, a GTIN-14 with 13 digits. So an own
    // EGS code finds its product alone, whatever the internal code cell says, and a code of
    // digits finds the product whose code it is with leading zeros.
    QHash<QString, QList<qsizetype>> m_byOwnCode;
    QHash<QString, QList<qsizetype>> m_byZeroLessCode;
    bool isOwnEgsCode(const QString &code) const
    {
        return m_in.ownRin && code.startsWith(u"EG-"_s + *m_in.ownRin + u'-') && code_patterns::isEgsCode(code);
    }
    static bool isAllDigits(QStringView code)
    {
        return !code.isEmpty() && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    }
    static QString withoutLeadingZeros(QStringView code)
    {
        while (code.size() > 1 && code.front() == u'0')
            code = code.sliced(1);
        return code.toString();
    }
    QSet<qsizetype> m_taken;
    QSet<QString> m_approved;
};

std::optional<qsizetype> ProductReading::match(const QString &key, const QString &fileCode, const QString &internal,
                                               const QString &en, const QString &ar) const
{
    if (const auto found = m_byKey.constFind(key); found != m_byKey.cend())
        return *found;
    if (isOwnEgsCode(fileCode)) {
        if (auto i = only(m_byOwnCode.value(fileCode), false))
            return i;
    } else if (isAllDigits(fileCode)) {
        if (auto i = only(m_byZeroLessCode.value(withoutLeadingZeros(fileCode)), false))
            return i;
    }
    auto byNames = [&] {
        QList<qsizetype> candidates;
        for (const QString &name : {en, ar}) {
            if (!isBlank(name)) {
                for (const qsizetype i : m_byName.value(ProductCsv::fold(name)))
                    addOnce(candidates, i);
            }
        }
        return candidates;
    };
    const QList<qsizetype> byInternal = internal.isEmpty() ? QList<qsizetype>() : m_byInternal.value(internal.toLower());
    if (!fileCode.isEmpty()) {
        if (auto i = only(byInternal, true))
            return i;
        if (auto i = only(byNames(), true))
            return i;
    }
    if (key.startsWith(u"name:")) {
        if (auto i = only(m_byName.value(key.mid(5)), false))
            return i;
    }
    return only(byInternal, false);
}

void ProductReading::checkTaxes(const QList<TaxDraft> &taxes, int line, QList<CsvProblem> &problems, const QString &record) const
{
    for (qsizetype i = 0; i < taxes.size(); ++i) {
        const QString n = QString::number(i + 1);
        const QString type = taxes[i].taxType.toUpper();
        if (!m_in.codeTables.taxType(type)) {
            QStringList hints;
            for (const TaxTypeInfo &t : m_in.codeTables.taxTypes())
                hints.append(t.code);
            problems.append(CsvProblem{.kind = CsvProblemKind::invalidChoice, .line = line, .column = u"tax"_s + n + u"_type"_s,
                                       .value = type, .hints = hints, .record = record});
            continue;
        }
        const QList<TaxSubtypeInfo> subtypes = m_in.codeTables.subtypesOf(type);
        const QString subtype = taxes[i].subType.toUpper();
        if (std::none_of(subtypes.begin(), subtypes.end(), [&](const TaxSubtypeInfo &s) { return s.code.toUpper() == subtype; })) {
            QStringList hints;
            for (const TaxSubtypeInfo &s : subtypes)
                hints.append(s.code);
            problems.append(CsvProblem{.kind = CsvProblemKind::invalidChoice, .line = line,
                                       .column = u"tax"_s + n + u"_subtype"_s, .value = taxes[i].subType, .hints = hints,
                                       .record = record});
        }
    }
}

std::optional<Decimal> ProductReading::price(const QString &cell, int line, const QString &column, QList<CsvProblem> &problems,
                                             const QString &record) const
{
    if (isBlank(cell))
        return std::nullopt;
    const auto value = Csv::parseDecimal(cell, m_reader.table.commaDecimals());
    if (value && !value->isNegative())
        return value;
    problems.append(CsvProblem{.kind = CsvProblemKind::invalidNumber, .line = line, .column = column, .value = cell, .record = record});
    return std::nullopt;
}

ImportedProduct ProductReading::readRecord(const Record &record, bool &renumber, std::optional<qsizetype> &matchIndex)
{
    const CsvGroup &group = record.group;
    const int line = group.line();
    const QString &fileCode = group.key;
    QList<CsvProblem> problems;
    auto first = [&](const QString &column) { return m_reader.first(group, column, problems); };

    const QString internal = first(u"internal_code"_s);
    const QString en = first(u"name"_s);
    const QString ar = first(u"name_ar"_s);

    matchIndex = match(record.key, fileCode, internal, en, ar);
    if (matchIndex)
        m_taken.insert(*matchIndex);
    const std::optional<Product> matched = matchIndex ? std::optional<Product>(m_in.products[*matchIndex]) : std::nullopt;
    const bool codeMissing = fileCode.isEmpty() && (!matched || isBlank(matched->itemCode));

    // The item code; `made` is the number made for it.
    QString code;
    std::optional<QString> made;
    bool requiredError = false;
    const bool overridden = m_in.choices.overrides.contains(line);
    const auto problemOf = [&](CsvProblemKind kind, bool warning, std::optional<QString> value = std::nullopt) {
        return CsvProblem{.kind = kind, .line = line, .column = u"item_code"_s, .value = std::move(value), .warning = warning};
    };
    if (overridden) {
        code = trimmed(m_in.choices.overrides.value(line)).toUpper();
    } else if (!fileCode.isEmpty()) {
        code = fileCode;
        if (matched && isAllDigits(fileCode) && trimmed(matched->itemCode).toUpper() != fileCode
            && m_byZeroLessCode.value(withoutLeadingZeros(fileCode)).contains(*matchIndex)) {
            code = trimmed(matched->itemCode);
            problems.append(problemOf(CsvProblemKind::leadingZeros, true, code));
        }
    } else if (matched && !isBlank(matched->itemCode)) {
        code = trimmed(matched->itemCode);
    } else {
        switch (m_in.choices.missing) {
        case MissingCodes::make:
            if (!m_in.ownRin) {
                problems.append(problemOf(CsvProblemKind::required, false));
                requiredError = true;
            } else if (!internal.isEmpty()) {
                code = u"EG-"_s + *m_in.ownRin + u'-' + internal;
            } else {
                made = m_sequence.next();
                code = u"EG-"_s + *m_in.ownRin + u'-' + *made;
                problems.append(problemOf(CsvProblemKind::generatedCode, true, code));
            }
            break;
        case MissingCodes::shared:
            code = trimmed(m_in.choices.shared).toUpper();
            break;
        case MissingCodes::none:
            break;
        }
    }
    if (code.isEmpty() && !requiredError)
        problems.append(problemOf(CsvProblemKind::noCode, true));

    const auto cellType = m_reader.choice(first(u"item_type"_s), line, u"item_type"_s, itemTypeChoices(), problems, code);

    if (!code.isEmpty()) {
        if (!code_patterns::isEgsCode(code) && !code_patterns::isGs1Code(code)) {
            problems.append(CsvProblem{.kind = CsvProblemKind::invalidChoice, .line = line, .column = u"item_code"_s,
                                       .value = code,
                                       .hints = {u"EG-"_s + m_in.ownRin.value_or(u"#########"_s) + u"-…"_s, u"GS1"_s},
                                       .record = code});
        } else if (!m_approved.isEmpty() && !m_approved.contains(code.toUpper())) {
            problems.append(CsvProblem{.kind = CsvProblemKind::unapprovedCode, .line = line, .column = u"item_code"_s,
                                       .value = code, .record = code, .warning = true});
        }
    }

    const std::optional<ItemType> inferred = itemTypeOf(code);
    ItemType type;
    if (matched && code.compare(trimmed(matched->itemCode), Qt::CaseInsensitive) == 0)
        type = cellType.value_or(matched->itemType);
    else if (!overridden && !fileCode.isEmpty())
        type = cellType ? *cellType : inferred.value_or(ItemType::egs);
    else
        type = inferred ? *inferred : cellType ? *cellType : matched ? matched->itemType : ItemType::egs;

    QString internalCode = !internal.isEmpty() ? internal : made ? *made : internalCodeOf(code);
    const bool matchKeepsInternal = matched && !isBlank(matched->internalCode);
    if (matchKeepsInternal)
        internalCode = matched->internalCode;
    renumber = internal.isEmpty() && !made && !code.isEmpty() && (overridden || fileCode.isEmpty()) && !matchKeepsInternal;

    if (!matched && isBlank(en) && isBlank(ar))
        problems.append(CsvProblem{.kind = CsvProblemKind::required, .line = line, .column = u"name"_s, .record = code});

    const std::optional<Decimal> unitPrice = price(first(u"price"_s), line, u"price"_s, problems, code);

    const QString unit = first(u"unit_type"_s).toUpper();
    if (!unit.isEmpty() && !m_in.codeTables.unit(unit))
        problems.append(CsvProblem{.kind = CsvProblemKind::invalidChoice, .line = line, .column = u"unit_type"_s, .value = unit,
                                   .hints = {u"EA"_s, u"KGM"_s, u"LTR"_s, u"MTR"_s, u"…"_s}, .record = code});

    const auto onTill = m_reader.choice(first(u"on_till"_s), line, u"on_till"_s, yesNo(), problems, code);

    std::optional<QList<TaxDraft>> taxes;
    for (const CsvRow &row : group.rows) {
        QList<TaxDraft> rowTaxes = readTaxes(m_reader, m_taxPositions, row, m_in.codeTables, problems, code);
        if (rowTaxes.isEmpty())
            continue;
        if (!taxes) {
            checkTaxes(rowTaxes, row.line, problems, code);
            taxes = std::move(rowTaxes);
        } else if (rowTaxes != *taxes) {
            problems.append(CsvProblem{.kind = CsvProblemKind::conflict, .line = row.line, .column = u"tax1_type"_s, .record = code});
        }
    }

    QList<ProductVariant> variants;
    std::optional<QString> defaultVariant;
    QSet<QString> variantNames;
    for (const CsvRow &row : group.rows) {
        const QString vEn = m_reader.text(row, u"variant"_s);
        const QString vAr = m_reader.text(row, u"variant_ar"_s);
        const QString vPrice = m_reader.text(row, u"variant_price"_s);
        const QString vDefault = m_reader.text(row, u"variant_default"_s);
        if (vEn.isEmpty() && vAr.isEmpty() && vPrice.isEmpty() && vDefault.isEmpty())
            continue;
        if (vEn.isEmpty() && vAr.isEmpty()) {
            problems.append(CsvProblem{.kind = CsvProblemKind::required, .line = row.line, .column = u"variant"_s, .record = code});
            continue;
        }
        const QString shown = vEn.isEmpty() ? vAr : vEn;
        const QString folded = ProductCsv::fold(shown);
        if (variantNames.contains(folded)) {
            problems.append(CsvProblem{.kind = CsvProblemKind::conflict, .line = row.line, .column = u"variant"_s,
                                       .value = shown, .record = code});
            continue;
        }
        variantNames.insert(folded);
        ProductVariant variant;
        if (matched) {
            for (const ProductVariant &old : matched->variants) {
                if ((!vEn.isEmpty() && ProductCsv::fold(old.nameEn) == ProductCsv::fold(vEn))
                    || (!vAr.isEmpty() && ProductCsv::fold(old.nameAr) == ProductCsv::fold(vAr))) {
                    variant.id = old.id;
                    break;
                }
            }
        }
        if (variant.id.isEmpty())
            variant.id = m_in.newId();
        variant.nameEn = vEn;
        variant.nameAr = vAr;
        variant.unitPrice = price(vPrice, row.line, u"variant_price"_s, problems, code);
        if (m_reader.choice(vDefault, row.line, u"variant_default"_s, yesNo(), problems, code).value_or(false)) {
            if (defaultVariant)
                problems.append(CsvProblem{.kind = CsvProblemKind::conflict, .line = row.line, .column = u"variant_default"_s,
                                           .record = code});
            else
                defaultVariant = variant.id;
        }
        variants.append(variant);
    }

    const QString sub = first(u"subcategory"_s);
    const QString subAr = first(u"subcategory_ar"_s);
    const auto category = m_names.find(first(u"category"_s), first(u"category_ar"_s), sub, subAr);
    if (!category && (!sub.isEmpty() || !subAr.isEmpty()))
        problems.append(CsvProblem{.kind = CsvProblemKind::required, .line = line, .column = u"category"_s, .record = code});

    ImportedProduct item;
    item.line = line;
    item.isNew = !matched;
    item.codeMissing = codeMissing;
    Product &p = item.product;
    if (matched) {
        p = *matched;
        if (!en.isEmpty())
            p.nameEn = en;
        if (!ar.isEmpty())
            p.nameAr = ar;
        if (!unit.isEmpty())
            p.unitType = unit;
        if (unitPrice)
            p.unitPrice = unitPrice;
        if (taxes)
            p.taxes = *taxes;
        if (onTill)
            p.onTill = *onTill;
        if (!variants.isEmpty()) {
            p.variants = variants;
            p.defaultVariant = defaultVariant;
        }
    } else {
        p.id = m_in.newId();
        p.nameEn = en;
        p.nameAr = ar;
        p.unitType = unit.isEmpty() ? m_in.templateLine.unitType : unit;
        p.unitPrice = unitPrice;
        p.taxes = taxes.value_or(m_in.templateLine.taxes);
        p.onTill = onTill.value_or(true);
        p.variants = variants;
        p.defaultVariant = defaultVariant;
    }
    p.itemCode = code;
    p.itemType = type;
    p.internalCode = internalCode;
    if (category)
        p.categoryId = category->id;
    // Conflicts found by `first` name the file's code; the rest name the product's code.
    for (CsvProblem &problem : problems) {
        if (!problem.record && !(problem.kind == CsvProblemKind::required && problem.column == u"item_code"))
            problem.record = code;
    }
    item.problems = inFileOrder(std::move(problems));
    return item;
}

} // namespace

ProductCsvImport ProductCsv::read(const CsvTable &table, const ProductCsvInputs &inputs)
{
    CsvReader reader(table, columns(9));
    if (!allWarnings(reader.problems))
        return {{}, {}, reader.problems};

    ProductCsvImport result;
    ProductReading reading(reader, inputs);
    QList<ProductReading::Record> records;
    QHash<QString, qsizetype> byKey;
    std::optional<qsizetype> current;
    for (const CsvRow &row : reader.table.rows) {
        const QString key = reading.rowKey(row);
        if (!key.isEmpty()) {
            const auto found = byKey.constFind(key);
            if (found == byKey.cend()) {
                current = records.size();
                byKey.insert(key, *current);
                records.append({key, CsvGroup{QString(), {}}});
            } else {
                current = *found;
            }
        } else if (!current) {
            result.problems.append(CsvProblem{.kind = CsvProblemKind::required, .line = row.line, .column = u"item_code"_s});
            continue;
        }
        ProductReading::Record &record = records[*current];
        record.group.rows.append(row);
        if (record.group.key.isEmpty())
            record.group.key = reader.text(row, u"item_code"_s).toUpper();
    }
    reading.reserveAll(reader.table.rows);

    QList<bool> candidates;
    QSet<qsizetype> matched;
    for (const ProductReading::Record &record : records) {
        bool renumber = false;
        std::optional<qsizetype> matchIndex;
        result.products.append(reading.readRecord(record, renumber, matchIndex));
        candidates.append(renumber);
        if (matchIndex)
            matched.insert(*matchIndex);
    }

    // Products that share one code each keep an internal code of their own.
    QHash<QString, int> bearers;
    auto count = [&](const QString &code) {
        const QString key = trimmedText(code).toString().toUpper();
        if (!key.isEmpty())
            ++bearers[key];
    };
    for (const ImportedProduct &item : result.products)
        count(item.product.itemCode);
    for (qsizetype i = 0; i < inputs.products.size(); ++i) {
        if (!matched.contains(i))
            count(inputs.products[i].itemCode);
    }
    for (qsizetype i = 0; i < result.products.size(); ++i) {
        Product &p = result.products[i].product;
        if (candidates[i] && bearers.value(trimmedText(p.itemCode).toString().toUpper()) >= 2)
            p.internalCode = reading.nextNumber();
    }

    result.categories = reading.names().usedBy(result.products);
    return result;
}

} // namespace ravlo
