/*
 * Reads a product table into new and updated products, matched against an indexed catalogue. The
 * catalogue is built once per ProductCsvReader and then only read; each read makes its own
 * ProductReading, which holds what grows during that read: the products taken, the categories made
 * and the numbers given out. Rows are first grouped into records by key, then each record is
 * turned into a product in file order. Internal codes of products that share an item code are
 * settled only after the last record, when all bearers of a code are known. The categories to save
 * are picked last, from the finished products.
 */
#include "core/json/white_space.h"
#include "core/utils/ascii_case.h"
#include "domain/entities/code_patterns.h"
#include "domain/transfer/cell_text.h"
#include "domain/transfer/code_sequence.h"
#include "domain/transfer/invoice_csv.h"
#include "domain/transfer/product_csv.h"
#include "domain/transfer/text_index.h"

#include <QVarLengthArray>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

const QList<CsvOption<bool>> &yesNo()
{
    static const QList<CsvOption<bool>> options = {
        {u"YES"_s, true}, {u"NO"_s, false}, {u"TRUE"_s, true}, {u"FALSE"_s, false}, {u"1"_s, true},
        {u"0"_s, false},  {u"Y"_s, true},   {u"N"_s, false},   {u"نعم"_s, true},   {u"لا"_s, false},
    };
    return options;
}

// The positions of the columns read on every record, found once per file: looking a column up by
// its key on every cell cost more than reading the cells.
struct ProductColumns
{
    explicit ProductColumns(const CsvBinding &b)
        : itemCode(b.indexOf(u"item_code"_s)), internalCode(b.indexOf(u"internal_code"_s)), name(b.indexOf(u"name"_s)),
          nameAr(b.indexOf(u"name_ar"_s)), category(b.indexOf(u"category"_s)), categoryAr(b.indexOf(u"category_ar"_s)),
          subcategory(b.indexOf(u"subcategory"_s)), subcategoryAr(b.indexOf(u"subcategory_ar"_s)),
          price(b.indexOf(u"price"_s)), unitType(b.indexOf(u"unit_type"_s)), itemType(b.indexOf(u"item_type"_s)),
          onTill(b.indexOf(u"on_till"_s)), variant(b.indexOf(u"variant"_s)), variantAr(b.indexOf(u"variant_ar"_s)),
          variantPrice(b.indexOf(u"variant_price"_s)), variantDefault(b.indexOf(u"variant_default"_s))
    {
    }

    qsizetype itemCode, internalCode, name, nameAr, category, categoryAr, subcategory, subcategoryAr, price, unitType,
        itemType, onTill, variant, variantAr, variantPrice, variantDefault;
};

// A product's place in the catalogue, or what a look-up found when it is not one product.
constexpr qsizetype kNone = TextIndex::absent;
// Both values have to be negative, since ProductReading::only tells them from a catalogue place by
// found < 0.
constexpr qsizetype kSeveral = TextIndex::several;

// ASCII digits only: Arabic-Indic digits do not count, and neither does an empty code.
bool isAllDigits(QStringView code)
{
    return !code.isEmpty() && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Keeps the last digit, so 0042 gives 42 and 000 gives 0.
QString withoutLeadingZeros(QStringView code)
{
    while (code.size() > 1 && code.front() == u'0')
        code = code.sliced(1);
    return code.toString();
}

// The products found by two look-ups together.
qsizetype either(qsizetype a, qsizetype b)
{
    // Nothing and 3 give 3, 3 and 3 give 3, 3 and 5 give kSeveral. Once kSeveral, the result stays
    // so, whatever is joined to it.
    return a == kNone ? b : b == kNone || a == b ? a : kSeveral;
}

} // namespace

// What every read takes from the catalogue. A look-up answers only whether one product or several
// bear a name or code, which is all a match asks: a list per entry cost more memory than the rest.
struct ProductCatalogue
{
    // Copies the inputs, so a reader does not depend on the caller's objects after this. The
    // choices are left out, because they come with each read.
    explicit ProductCatalogue(const ProductCsvInputs &in)
        : tables(in.codeTables),
          inputs{.approvedCodes = in.approvedCodes, .categories = in.categories, .codeTables = tables,
                 .products = in.products, .requestedCodes = in.requestedCodes, .ownRin = in.ownRin,
                 .templateLine = in.templateLine, .newId = in.newId}
    {
        byKey.reserve(in.products.size());
        byName.reserve(2 * in.products.size());
        byInternal.reserve(in.products.size());
        TextIndex::Filler keys(byKey), names(byName), internals(byInternal), ownCodes(byOwnCode),
            zeroLessCodes(byZeroLessCode);
        for (qsizetype i = 0; i < in.products.size(); ++i) {
            const Product &p = in.products[i];
            keys.add(ProductCsv::key(p.itemCode, p.internalCode), i);
            for (const QString &name : {p.nameEn, p.nameAr}) {
                if (!isBlankCell(name))
                    names.add(ProductCsv::fold(name), i);
            }
            if (!isBlankCell(p.internalCode))
                internals.add(lowerCased(trimmedCell(p.internalCode)), i);
            QString code = upperCased(trimmedCell(p.itemCode));
            // The item code alone is indexed in two cases. An own EGS code goes in whole; a code
            // of digits goes in only if it starts with a zero and so has one to lose:
            // 06221234567890 is filed under 6221234567890.
            if (isOwnEgsCode(code))
                ownCodes.add(std::move(code), i);
            else if (code.startsWith(u'0') && isAllDigits(code))
                zeroLessCodes.add(withoutLeadingZeros(code), i);
        }
        for (TextIndex::Filler *filler : {&keys, &names, &internals, &ownCodes, &zeroLessCodes})
            filler->finish();
        if (in.approvedCodes)
            approved = QSet<QString>(in.approvedCodes->begin(), in.approvedCodes->end());
        // Requested and approved codes are reserved as well as the catalogue's, so that a number
        // made for a product does not repeat a code that is in use but has no product yet.
        for (const QString &c : in.requestedCodes)
            taken.reserve(c);
        if (in.approvedCodes) {
            for (const QString &c : *in.approvedCodes)
                taken.reserve(c);
        }
        for (const Product &p : in.products) {
            taken.reserve(p.itemCode);
            // Most internal codes are their item code's own part, just reserved: a second look-up
            // in a large set only misses the cache again.
            if (CodeSequence::internalOf(p.internalCode) != CodeSequence::internalOf(p.itemCode))
                taken.reserve(p.internalCode);
        }
    }

    // The comparison is case-sensitive, so callers pass an upper-cased code. With no own number
    // given, no code is an own one.
    bool isOwnEgsCode(const QString &code) const
    {
        return inputs.ownRin && code.startsWith(u"EG-"_s + *inputs.ownRin + u'-') && code_patterns::isEgsCode(code);
    }

    // Declared before inputs, whose codeTables is a reference bound to this member. Changing the
    // order, or copying the catalogue, would leave that reference on the wrong object.
    CodeTables tables;
    ProductCsvInputs inputs; // without choices
    TextIndex byKey{TextIndex::Repeats::first};
    TextIndex byName;
    TextIndex byInternal;
    // Spreadsheets read codes as numbers: 0042 comes back 42, a GTIN-14 with 13 digits. So an own
    // EGS code finds its product alone, whatever the internal code cell says, and a code of
    // digits finds the product whose code it is with leading zeros.
    TextIndex byOwnCode;
    TextIndex byZeroLessCode;
    QSet<QString> approved;
    CodeSequence taken; // the codes requested, approved and of the catalogue
};

namespace {

// The numbers of one read: the catalogue's codes are reserved once for every read and the file's
// and the choices' codes on top, as one CodeSequence reserving all of them in that order would.
// The catalogue's set is read, never copied: a copy of it cost every read that makes a number.
class FileSequence
{
public:
    FileSequence(const CodeSequence &catalogue, CodeSequence file)
        : m_catalogue(catalogue), m_file(std::move(file)), m_last(catalogue.last()), m_width(catalogue.width())
    {
        // The catalogue's codes came first: the file's set the width only with a higher number.
        if (m_file.last() && (!m_last || *m_file.last() > *m_last)) {
            // With 2001 as the catalogue's last number, a file that reaches 3005 moves the start
            // to 3005 and brings its own width. A file that reaches only 150 changes neither.
            m_last = m_file.last();
            m_width = m_file.width();
        }
    }

    QString next()
    {
        // m_last stays where it is. Reserving the number in m_file is what keeps the next call
        // from giving it again.
        const QString candidate = CodeSequence::nextFree(m_last, m_width, [this](const QString &c) {
            return m_catalogue.uses(c) || m_file.uses(c);
        });
        m_file.reserve(candidate);
        return candidate;
    }

private:
    const CodeSequence &m_catalogue;
    CodeSequence m_file; // and the numbers made
    std::optional<std::int64_t> m_last;
    int m_width = 0;
};

// A reading over all records of one file: the sequence and the categories it grows.
class ProductReading
{
public:
    // Keeps references to the reader, the catalogue and the choices, so all three have to outlive
    // it. m_taken starts with one false entry per catalogue product.
    ProductReading(const CsvReader &reader, const ProductCatalogue &catalogue, const ProductCodeChoices &choices)
        : m_reader(reader), m_catalogue(catalogue), m_in(catalogue.inputs), m_choices(choices),
          m_columns(reader.binding), m_names(m_in.categories, m_in.newId), m_taxPositions(reader.binding, reader.table.headers),
          m_taken(std::size_t(m_in.products.size()))
    {
    }

    QString cell(const CsvRow &row, qsizetype column) const { return m_reader.binding.cellAt(row, column); }
    QString itemCodeOf(const CsvRow &row) const { return cell(row, m_columns.itemCode); }
    // Whether any tax cell of the row holds something, past the ninth group too: readTaxes finds
    // nothing, and has nothing to report, in a row without.
    bool hasTaxCells(const CsvRow &row) const
    {
        const auto filled = [&row](qsizetype index) { return !trimmedText(row.cell(index)).isEmpty(); };
        for (const auto &group : m_taxPositions.at) {
            for (const qsizetype index : group) {
                if (filled(index))
                    return true;
            }
        }
        for (const auto &beyond : m_taxPositions.beyond) {
            if (filled(beyond.first))
                return true;
        }
        return false;
    }

    // The key of a row; empty when the row names nothing.
    QString rowKey(const CsvRow &row) const
    {
        // The item code decides first, then the internal code, then the name. With own number
        // 100000001, a row that has only the internal code 2001 gets the key
        // EG-100000001-2001|2001, the same as a row with the full code, so both join one record.
        const QString itemCode = upperCased(itemCodeOf(row));
        const QString internal = cell(row, m_columns.internalCode);
        if (!itemCode.isEmpty())
            return ProductCsv::key(itemCode, internal);
        if (!internal.isEmpty()) {
            if (!m_in.ownRin)
                return u"internal:"_s + lowerCased(internal);
            return ProductCsv::key(u"EG-"_s + *m_in.ownRin + u'-' + internal, internal);
        }
        const QString en = cell(row, m_columns.name);
        const QString ar = cell(row, m_columns.nameAr);
        if (!en.isEmpty() || !ar.isEmpty())
            return u"name:"_s + ProductCsv::fold(en.isEmpty() ? ar : en);
        return {};
    }

    // Made at the first number asked for: most reads make none.
    FileSequence &sequence()
    {
        if (!m_sequence) {
            CodeSequence file;
            // Reserves the codes of all rows, not just of those read so far, so a number made for
            // an early product does not meet a code that stands further down.
            for (const CsvRow &row : m_reader.table.rows) {
                file.reserve(itemCodeOf(row));
                file.reserve(cell(row, m_columns.internalCode));
            }
            file.reserve(m_choices.shared);
            for (const QString &c : m_choices.overrides)
                file.reserve(c);
            m_sequence.emplace(m_catalogue.taken, std::move(file));
        }
        return *m_sequence;
    }

    struct Record
    {
        // Two different keys: this one is the rowKey that joins the rows, while group.key is the
        // item code written in the file and stays empty when no row has one.
        QString key;
        CsvGroup group;
    };

    ImportedProduct readRecord(const Record &record, bool &renumber);
    // Whether a record of the file matched the catalogue's product at `i`.
    bool isTaken(qsizetype i) const { return m_taken[std::size_t(i)]; }

    // The one copy of a value that products repeat (units, variant names, tax codes): cells are
    // copied out of the table, and a copy per product cost more than the table itself.
    QString once(const QString &value)
    {
        if (value.isEmpty())
            return value;
        if (const auto found = m_repeated.constFind(value); found != m_repeated.cend())
            return *found;
        m_repeated.insert(value);
        return value;
    }

    QString nextNumber() { return sequence().next(); }
    CategoryNames &names() { return m_names; }

private:
    // The one product found, not taken yet; none for none or several.
    std::optional<qsizetype> only(qsizetype found, bool withoutCode) const
    {
        // A negative value means none or several. A product that an earlier record matched is not
        // given out again. The withoutCode test limits weak evidence, such as an equal name, to
        // products that have no item code to contradict the file's.
        if (found < 0 || m_taken[std::size_t(found)] || (withoutCode && !isBlankCell(m_in.products[found].itemCode)))
            return std::nullopt;
        return found;
    }
    std::optional<qsizetype> match(const QString &key, const QString &fileCode, const QString &internal, const QString &en,
                                   const QString &ar) const;
    void checkTaxes(const QList<TaxDraft> &taxes, int line, QList<CsvProblem> &problems, const QString &record);
    std::optional<Decimal> price(const QString &cell, int line, const QString &column, QList<CsvProblem> &problems,
                                 const QString &record) const;
    // A choice cell as CsvReader::choice reads it; the few words a file repeats are matched once.
    template<typename T>
    std::optional<T> chosen(QHash<QString, T> &known, const QList<CsvOption<T>> &options, const QString &value, int line,
                            const QString &column, QList<CsvProblem> &problems, const QString &record) const
    {
        if (const auto found = known.constFind(value); found != known.cend())
            return *found;
        // Only a recognised word is remembered. A word that fails goes through the reader again,
        // so it is reported on every line where it stands.
        const std::optional<T> option = m_reader.choice(value, line, column, options, problems, record);
        if (option)
            known.insert(value, *option);
        return option;
    }

    const CsvReader &m_reader;
    const ProductCatalogue &m_catalogue;
    const ProductCsvInputs &m_in;
    const ProductCodeChoices &m_choices;
    ProductColumns m_columns;
    CategoryNames m_names;
    TaxPositions m_taxPositions;
    std::optional<FileSequence> m_sequence;
    std::vector<bool> m_taken; // by place in the catalogue
    QHash<QString, bool> m_yesNo;
    QSet<std::pair<QString, QString>> m_validTaxes;
    QHash<QString, ItemType> m_itemTypes;
    QSet<QString> m_repeated;
};

// Tries the surest evidence first: the full key, then the item code alone, then the internal code
// and the names. Apart from the full key, a look-up counts only if it gives one product that is
// not taken yet; otherwise the next one is tried.
std::optional<qsizetype> ProductReading::match(const QString &key, const QString &fileCode, const QString &internal,
                                               const QString &en, const QString &ar) const
{
    const ProductCatalogue &c = m_catalogue;
    if (const qsizetype found = c.byKey.find(key); found != kNone)
        return found;
    // An own code EG-100000001-2001 with 42 in the internal code cell misses the key, which
    // includes the internal code, but still finds its product here.
    if (c.isOwnEgsCode(fileCode)) {
        if (auto i = only(c.byOwnCode.find(fileCode), false))
            return i;
    } else if (isAllDigits(fileCode)) {
        // The file's code is stripped as well, so 0042 in the file finds 00042 in the catalogue.
        if (auto i = only(c.byZeroLessCode.find(withoutLeadingZeros(fileCode)), false))
            return i;
    }
    // The names are taken together: an English name of one product and an Arabic name of another
    // give several, and so no match.
    auto byNames = [&] {
        qsizetype found = kNone;
        for (const QString &name : {en, ar}) {
            if (!isBlankCell(name))
                found = either(found, c.byName.find(ProductCsv::fold(name)));
        }
        return found;
    };
    const qsizetype byInternal = internal.isEmpty() ? kNone : c.byInternal.find(lowerCased(internal));
    // A row with its own item code may claim, by internal code or name, a product that has no code
    // yet, which then receives the file's code.
    if (!fileCode.isEmpty()) {
        if (auto i = only(byInternal, true))
            return i;
        if (auto i = only(byNames(), true))
            return i;
    }
    if (key.startsWith(u"name:")) {
        if (auto i = only(c.byName.find(QStringView(key).sliced(5)), false))
            return i;
    }
    // The last resort accepts a product with a code of its own. If the file has another code,
    // readRecord puts it in place of the old one.
    return only(byInternal, false);
}

void ProductReading::checkTaxes(const QList<TaxDraft> &taxes, int line, QList<CsvProblem> &problems, const QString &record)
{
    for (qsizetype i = 0; i < taxes.size(); ++i) {
        // A file repeats a few taxes over all its products: each pair found valid is looked up once.
        std::pair<QString, QString> codes{taxes[i].taxType, taxes[i].subType};
        // Pairs are remembered as spelled, and only when they raised no problem, so an invalid
        // pair is reported again for each product that has it.
        if (m_validTaxes.contains(codes))
            continue;
        const qsizetype before = problems.size();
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
        if (problems.size() == before)
            m_validTaxes.insert(std::move(codes));
    }
}

std::optional<Decimal> ProductReading::price(const QString &cell, int line, const QString &column, QList<CsvProblem> &problems,
                                             const QString &record) const
{
    // A blank cell gives none without a problem, which leaves a matched product's price as it was.
    // Zero is accepted; a negative or unreadable number gives none and a problem.
    if (isBlankCell(cell))
        return std::nullopt;
    const auto value = Csv::parseDecimal(cell, m_reader.table.commaDecimals());
    if (value && !value->isNegative())
        return value;
    problems.append(CsvProblem{.kind = CsvProblemKind::invalidNumber, .line = line, .column = column, .value = cell, .record = record});
    return std::nullopt;
}

// Makes one product from the rows of a record and marks its catalogue match as taken. It sets
// renumber when the internal code would merely be derived from a code that others may share;
// ProductCsvReader::read settles those once all records are done.
ImportedProduct ProductReading::readRecord(const Record &record, bool &renumber)
{
    const CsvGroup &group = record.group;
    const int line = group.line();
    const QString &fileCode = group.key;
    QList<CsvProblem> problems;
    const ProductColumns &c = m_columns;
    // A call can add a conflict to problems when the rows disagree, so each column is read through
    // it once and the value kept.
    auto first = [&](qsizetype index, const QString &column) { return m_reader.firstAt(group, index, column, problems); };

    const QString internal = first(c.internalCode, u"internal_code"_s);
    const QString en = first(c.name, u"name"_s);
    const QString ar = first(c.nameAr, u"name_ar"_s);

    const std::optional<qsizetype> matchIndex = match(record.key, fileCode, internal, en, ar);
    // Keeps later records from matching this product, and leaves it out when read counts the
    // catalogue products the file did not touch.
    if (matchIndex)
        m_taken[std::size_t(*matchIndex)] = true;
    // The catalogue's product itself, not a copy: it is copied once, into the updated product.
    const Product *const matched = matchIndex ? &m_in.products[*matchIndex] : nullptr;
    // Set before the choices apply, so it remains true when a code is then made, shared or typed
    // in for the product.
    const bool codeMissing = fileCode.isEmpty() && (!matched || isBlankCell(matched->itemCode));

    // The item code; `made` is the number made for it.
    QString code;
    std::optional<QString> made;
    bool requiredError = false;
    // Presence counts, not content: an override with an empty text means that the product is to
    // have no code.
    const bool overridden = m_choices.overrides.contains(line);
    const auto problemOf = [&](CsvProblemKind kind, bool warning, std::optional<QString> value = std::nullopt) {
        return CsvProblem{.kind = kind, .line = line, .column = u"item_code"_s, .value = std::move(value), .warning = warning};
    };
    // The order of precedence is the override, the file's code, the catalogue's code and last the
    // choice for missing codes.
    if (overridden) {
        code = trimmedCell(m_choices.overrides.value(line)).toUpper();
    } else if (!fileCode.isEmpty()) {
        code = fileCode;
        const QString matchedCode = matched ? trimmedCell(matched->itemCode).toUpper() : QString();
        // The file's 6221234567890 against the catalogue's 06221234567890: both strip to the same
        // digits, so the catalogue's code is kept and a warning tells of it.
        if (matched && isAllDigits(fileCode) && matchedCode != fileCode && matchedCode.startsWith(u'0')
            && isAllDigits(matchedCode) && withoutLeadingZeros(matchedCode) == withoutLeadingZeros(fileCode)) {
            code = trimmedCell(matched->itemCode);
            problems.append(problemOf(CsvProblemKind::leadingZeros, true, code));
        }
    } else if (matched && !isBlankCell(matched->itemCode)) {
        code = trimmedCell(matched->itemCode);
    } else {
        switch (m_choices.missing) {
        case MissingCodes::make:
            // An EGS code cannot be built without the own number. This is an error and not a
            // warning, so the product is not ready; requiredError keeps the noCode warning from
            // being added on top.
            if (!m_in.ownRin) {
                problems.append(problemOf(CsvProblemKind::required, false));
                requiredError = true;
            } else if (!internal.isEmpty()) {
                code = u"EG-"_s + *m_in.ownRin + u'-' + internal;
            } else {
                // The internal code cell is empty here, so a free number takes its place. The
                // warning is also what ImportedProduct::generatedCode looks for.
                made = sequence().next();
                code = u"EG-"_s + *m_in.ownRin + u'-' + *made;
                problems.append(problemOf(CsvProblemKind::generatedCode, true, code));
            }
            break;
        case MissingCodes::shared:
            code = trimmedCell(m_choices.shared).toUpper();
            break;
        case MissingCodes::none:
            break;
        }
    }
    if (code.isEmpty() && !requiredError)
        problems.append(problemOf(CsvProblemKind::noCode, true));

    const auto cellType =
        chosen(m_itemTypes, itemTypeChoices(), first(c.itemType, u"item_type"_s), line, u"item_type"_s, problems, code);

    if (!code.isEmpty()) {
        if (!code_patterns::isEgsCode(code) && !code_patterns::isGs1Code(code)) {
            problems.append(CsvProblem{.kind = CsvProblemKind::invalidChoice, .line = line, .column = u"item_code"_s,
                                       .value = code,
                                       .hints = {u"EG-"_s + m_in.ownRin.value_or(u"#########"_s) + u"-…"_s, u"GS1"_s},
                                       .record = code});
        } else if (!m_catalogue.approved.isEmpty() && !m_catalogue.approved.contains(code.toUpper())) {
            // Only a warning. An approved list that is empty is treated like one that is not
            // known, and no code is compared with it.
            problems.append(CsvProblem{.kind = CsvProblemKind::unapprovedCode, .line = line, .column = u"item_code"_s,
                                       .value = code, .record = code, .warning = true});
        }
    }

    const std::optional<ItemType> inferred = itemTypeOf(code);
    ItemType type;
    // While the code is still the catalogue's, the cell wins over the stored type. For another
    // code from the file, the cell wins over the type read from the code. For an override, a made
    // or a shared code, the code's own type comes first, since the cell was not written for that
    // code.
    if (matched && code.compare(trimmedCell(matched->itemCode), Qt::CaseInsensitive) == 0)
        type = cellType.value_or(matched->itemType);
    else if (!overridden && !fileCode.isEmpty())
        type = cellType ? *cellType : inferred.value_or(ItemType::egs);
    else
        type = inferred ? *inferred : cellType ? *cellType : matched ? matched->itemType : ItemType::egs;

    QString internalCode = !internal.isEmpty() ? internal : made ? *made : internalCodeOf(code);
    const bool matchKeepsInternal = matched && !isBlankCell(matched->internalCode);
    // A stored internal code wins over the file's cell and over anything derived, so an import
    // does not change it.
    if (matchKeepsInternal)
        internalCode = matched->internalCode;
    // If two products without codes are given the shared code EG-100000001-9, both would derive
    // the internal code 9. A code from the file, a given internal code, a made number and a stored
    // internal code are exempt, as none of them is a mere by-product of a chosen code.
    renumber = internal.isEmpty() && !made && !code.isEmpty() && (overridden || fileCode.isEmpty()) && !matchKeepsInternal;

    // A matched product keeps its stored names, so only a new one has to bring a name.
    if (!matched && isBlankCell(en) && isBlankCell(ar))
        problems.append(CsvProblem{.kind = CsvProblemKind::required, .line = line, .column = u"name"_s, .record = code});

    const std::optional<Decimal> unitPrice = price(first(c.price, u"price"_s), line, u"price"_s, problems, code);

    const QString unit = once(upperCased(first(c.unitType, u"unit_type"_s)));
    if (!unit.isEmpty() && !m_in.codeTables.unit(unit))
        problems.append(CsvProblem{.kind = CsvProblemKind::invalidChoice, .line = line, .column = u"unit_type"_s, .value = unit,
                                   .hints = {u"EA"_s, u"KGM"_s, u"LTR"_s, u"MTR"_s, u"…"_s}, .record = code});

    const auto onTill = chosen(m_yesNo, yesNo(), first(c.onTill, u"on_till"_s), line, u"on_till"_s, problems, code);

    // Unset means that no row has taxes, so the stored or template taxes apply. The first row with
    // taxes decides; later rows may repeat the same list, and a different one is a conflict that
    // changes nothing.
    std::optional<QList<TaxDraft>> taxes;
    for (const CsvRow &row : group.rows) {
        if (!hasTaxCells(row))
            continue;
        QList<TaxDraft> rowTaxes = readTaxes(m_reader, m_taxPositions, row, m_in.codeTables, problems, code);
        if (rowTaxes.isEmpty())
            continue;
        if (!taxes) {
            checkTaxes(rowTaxes, row.line, problems, code);
            taxes = std::move(rowTaxes);
            for (TaxDraft &tax : *taxes) {
                tax.taxType = once(tax.taxType);
                tax.subType = once(tax.subType);
            }
        } else if (rowTaxes != *taxes) {
            problems.append(CsvProblem{.kind = CsvProblemKind::conflict, .line = row.line, .column = u"tax1_type"_s, .record = code});
        }
    }

    QList<ProductVariant> variants;
    variants.reserve(group.rows.size());
    std::optional<QString> defaultVariant;
    QVarLengthArray<QString, 4> variantNames; // a product has a few variants: a set would cost more
    for (const CsvRow &row : group.rows) {
        const QString vEn = cell(row, c.variant);
        const QString vAr = cell(row, c.variantAr);
        const QString vPrice = cell(row, c.variantPrice);
        const QString vDefault = cell(row, c.variantDefault);
        if (vEn.isEmpty() && vAr.isEmpty() && vPrice.isEmpty() && vDefault.isEmpty())
            continue;
        // A price or a default mark without a name belongs to no variant, so the row is reported
        // and left out.
        if (vEn.isEmpty() && vAr.isEmpty()) {
            problems.append(CsvProblem{.kind = CsvProblemKind::required, .line = row.line, .column = u"variant"_s, .record = code});
            continue;
        }
        const QString shown = vEn.isEmpty() ? vAr : vEn;
        const QString folded = ProductCsv::fold(shown);
        // Names are compared folded, so "Large" and "large " clash. The first row stays and the
        // second is reported and dropped.
        if (variantNames.contains(folded)) {
            problems.append(CsvProblem{.kind = CsvProblemKind::conflict, .line = row.line, .column = u"variant"_s,
                                       .value = shown, .record = code});
            continue;
        }
        variantNames.append(folded);
        ProductVariant variant;
        // A variant that matches a stored one by either name keeps its id; only a variant not
        // found gets a new one.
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
        variant.nameEn = once(vEn);
        variant.nameAr = once(vAr);
        variant.unitPrice = price(vPrice, row.line, u"variant_price"_s, problems, code);
        if (chosen(m_yesNo, yesNo(), vDefault, row.line, u"variant_default"_s, problems, code).value_or(false)) {
            // The first variant marked as default stays the default, and a further mark is
            // reported.
            if (defaultVariant)
                problems.append(CsvProblem{.kind = CsvProblemKind::conflict, .line = row.line, .column = u"variant_default"_s,
                                           .record = code});
            else
                defaultVariant = variant.id;
        }
        variants.append(variant);
    }

    const QString sub = first(c.subcategory, u"subcategory"_s);
    const QString subAr = first(c.subcategoryAr, u"subcategory_ar"_s);
    // Runs for products with errors too, so it may make categories that nobody needs; usedBy later
    // keeps those of ready products only.
    const auto category = m_names.find(first(c.category, u"category"_s), first(c.categoryAr, u"category_ar"_s), sub, subAr);
    // A named sub-category comes back empty only when no main was given and no sub of that name
    // exists, so the main category is what the row lacks.
    if (!category && (!sub.isEmpty() || !subAr.isEmpty()))
        problems.append(CsvProblem{.kind = CsvProblemKind::required, .line = line, .column = u"category"_s, .record = code});

    ImportedProduct item;
    item.line = line;
    item.isNew = !matched;
    item.codeMissing = codeMissing;
    Product &p = item.product;
    // Starts from the stored product and overwrites it with filled cells only, so a blank cell
    // cannot clear a value.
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
        // Variants are replaced as a whole: a stored variant that the file does not list is gone,
        // and the default goes with the new list. A file without variants leaves both alone.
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
        // A required item_code problem is left without a record, because the product has no code
        // to name.
        if (!problem.record && !(problem.kind == CsvProblemKind::required && problem.column == u"item_code"))
            problem.record = code;
    }
    item.problems = inFileOrder(std::move(problems));
    return item;
}

} // namespace

ProductCsvReader::ProductCsvReader(const ProductCsvInputs &inputs) : m_catalogue(std::make_shared<ProductCatalogue>(inputs))
{
}

// Builds the catalogue indexes for this one read. For repeated reads with other choices, keep a
// ProductCsvReader instead.
ProductCsvImport ProductCsv::read(const CsvTable &table, const ProductCsvInputs &inputs)
{
    return ProductCsvReader(inputs).read(table, inputs.choices);
}

ProductCsvImport ProductCsvReader::read(const CsvTable &table, const ProductCodeChoices &choices) const
{
    const ProductCsvInputs &inputs = m_catalogue->inputs;
    // Nine tax groups are offered to the binding, whatever number the table has. Header problems
    // beyond warnings end the read before any row is looked at.
    CsvReader reader(table, ProductCsv::columns(9));
    if (!allWarnings(reader.problems))
        return {{}, {}, reader.problems};

    ProductCsvImport result;
    ProductReading reading(reader, *m_catalogue, choices);
    QList<ProductReading::Record> records;
    records.reserve(reader.table.rows.size());
    TextIndex byKey(TextIndex::Repeats::first);
    byKey.reserve(reader.table.rows.size());
    std::optional<qsizetype> current;
    for (const CsvRow &row : reader.table.rows) {
        const QString key = reading.rowKey(row);
        if (!key.isEmpty()) {
            // The index to be used is passed before the record exists. If the key is new, the
            // record is appended at exactly that index; otherwise the earlier record's index comes
            // back, so rows of one product need not stand together.
            const qsizetype found = byKey.add(key, records.size());
            if (found == TextIndex::absent) {
                current = records.size();
                records.append({key, CsvGroup{QString(), {}}});
            } else {
                current = found;
            }
        } else if (!current) {
            // A row that names nothing belongs to the record of the row above it, as with further
            // variants. Before the first record there is none to join, so the row is reported and
            // skipped.
            result.problems.append(CsvProblem{.kind = CsvProblemKind::required, .line = row.line, .column = u"item_code"_s});
            continue;
        }
        ProductReading::Record &record = records[*current];
        record.group.rows.append(row);
        // Takes the first item code found in the record. If the first row has only the internal
        // code 2001 and a later one the full EG-100000001-2001, the code comes from the later row.
        if (record.group.key.isEmpty())
            record.group.key = upperCased(reading.itemCodeOf(row));
    }

    // Made to size: growing a list of products copies every product made so far, and holds both.
    QList<bool> candidates;
    candidates.reserve(records.size());
    result.products.reserve(records.size());
    // Each record's rows go once it is read: the products made next take their place.
    byKey = TextIndex();
    // File order matters: an earlier record takes a catalogue product or a free number before a
    // later one can.
    for (ProductReading::Record &record : records) {
        bool renumber = false;
        result.products.append(reading.readRecord(record, renumber));
        record = {};
        candidates.append(renumber);
    }
    records = {};

    // Products that share one code each keep an internal code of their own.
    // Each bearer is an entry of its own: a code borne by two is borne by `several`.
    TextIndex bearers;
    bearers.reserve(result.products.size() + inputs.products.size());
    auto count = [&](const QString &code, qsizetype bearer) {
        const QString key = upperCased(trimmedCell(code)); // shared, not copied, when already trimmed
        if (!key.isEmpty())
            bearers.add(key, bearer);
    };
    for (qsizetype i = 0; i < result.products.size(); ++i)
        count(result.products[i].product.itemCode, i);
    for (qsizetype i = 0; i < inputs.products.size(); ++i) {
        // A matched product is already counted through its imported form, perhaps with a new code.
        // The offset keeps these bearers apart from the imported ones: with 5 imported products,
        // catalogue place 0 becomes bearer 5.
        if (!reading.isTaken(i))
            count(inputs.products[i].itemCode, result.products.size() + i);
    }
    for (qsizetype i = 0; i < result.products.size(); ++i) {
        Product &p = result.products[i].product;
        // Runs after all bearers are counted, as a later record or an untouched catalogue product
        // may have the same code. If three candidates share one code, each gets its own number; a
        // candidate alone with its code keeps the internal part derived from it.
        if (candidates[i] && bearers.find(upperCased(trimmedCell(p.itemCode))) == TextIndex::several)
            p.internalCode = reading.nextNumber();
    }

    result.categories = reading.names().usedBy(result.products);
    return result;
}

} // namespace ravlo
