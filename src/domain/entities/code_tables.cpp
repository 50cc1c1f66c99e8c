/*
 * Builds the tables of tax types, tax subtypes, units, activities, countries, currencies and
 * weight units from parsed JSON, and answers lookups by code. While reading, RowReader checks the
 * fields and throws JsonFormatError with the place of a broken one. Rows are kept in lists, and
 * hashes map a code to its row's position, so a row must not move once it is indexed. The
 * single-code lookups return pointers into those lists, null for an unknown code, which hold only
 * as long as the tables live unchanged.
 */
#include "domain/entities/code_tables.h"

#include "core/json/strict_json.h"
#include "core/utils/arabic_text.h"
#include "core/utils/ascii_case.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Names the row and key of a broken value ("unit_types[3].code"), so a bad shipped file says where.
class RowReader
{
public:
    RowReader(const char *table, std::size_t index, const OrderedJson &row)
        : m_table(table), m_index(index), m_row(row)
    {
    }

    // A missing key and a null value both give a null pointer, so the readers built on this treat
    // them alike.
    const OrderedJson *member(const char *key) const
    {
        const auto it = m_row.find(key);
        if (it == m_row.end() || it->is_null())
            return nullptr;
        return &*it;
    }

    std::optional<QString> optionalText(const char *key) const
    {
        const OrderedJson *v = member(key);
        if (!v)
            return std::nullopt;
        // A value of the wrong type is an error, not an absent text.
        if (!v->is_string())
            fail(key, u"expected a string, found "_s + QString::fromLatin1(v->type_name()));
        return fromJsonText(*v);
    }

    // Refuses only a missing or null value; an empty string passes.
    QString requiredText(const char *key) const
    {
        auto v = optionalText(key);
        if (!v)
            fail(key, u"is required"_s);
        // fail never returns, so the optional holds a value here.
        return *std::move(v);
    }

    // A value read only for its known words: anything but such a string counts as unknown.
    std::string word(const char *key) const
    {
        const OrderedJson *v = member(key);
        return v && v->is_string() ? v->get<std::string>() : std::string();
    }

    [[noreturn]] void fail(const char *key, const QString &problem) const
    {
        throw JsonFormatError(QString::fromLatin1(m_table) + u'[' + QString::number(m_index) + u"]."
                                  + QString::fromLatin1(key),
                              problem);
    }

private:
    const char *m_table;
    std::size_t m_index;
    // Held by reference, so a reader must not outlive its row; each one is made and dropped within
    // a single loop pass.
    const OrderedJson &m_row;
};

const OrderedJson &requireArray(const OrderedJson &value, const char *table)
{
    if (!value.is_array())
        throw JsonFormatError(QString::fromLatin1(table),
                              u"expected an array, found "_s + QString::fromLatin1(value.type_name()));
    return value;
}

// An unknown or missing word is not an error: it ends as nonTaxableFee.
TaxGroup taxGroupFromWord(const std::string &word)
{
    if (word == "vat")
        return TaxGroup::vat;
    if (word == "tableTax")
        return TaxGroup::tableTax;
    if (word == "withholding")
        return TaxGroup::withholding;
    if (word == "taxableFee")
        return TaxGroup::taxableFee;
    return TaxGroup::nonTaxableFee;
}

TaxCalculation taxCalculationFromWord(const std::string &word, bool subtype)
{
    if (word == "fixedAmount")
        return TaxCalculation::fixedAmount;
    // Only a tax type can leave the choice to its subtypes; the same word on a subtype falls
    // through to percentage.
    if (word == "bySubtype" && !subtype)
        return TaxCalculation::bySubtype;
    return TaxCalculation::percentage;
}

// The Arabic names of one table: code as written in that table's file to name.
const OrderedJson *arabicNamesOf(const OrderedJson &arabicNames, const char *table)
{
    const auto it = arabicNames.find(table);
    // A table with no names here gives null, which readPlainTable handles like a table that takes
    // none: the row's own descAr is used as written.
    return it != arabicNames.end() && it->is_object() ? &*it : nullptr;
}

std::optional<QString> arabicNameFor(const OrderedJson *names, const QString &code)
{
    if (!names)
        return std::nullopt;
    const auto it = names->find(code.toStdString());
    // A name that is not text counts as no name, so the caller goes on to its next choice.
    if (it == names->end() || !it->is_string())
        return std::nullopt;
    return fromJsonText(*it);
}

// The hash holds positions in rows, so the two belong together and have to be moved as a pair.
struct PlainTable
{
    QList<CodeEntry> rows;
    QHash<QString, qsizetype> byUpperCode;
};

// `names` is null for the tables that take no Arabic names.
PlainTable readPlainTable(const OrderedJson &array, const char *table, const OrderedJson *names)
{
    PlainTable out;
    const auto &rows = requireArray(array, table);
    out.rows.reserve(static_cast<qsizetype>(rows.size()));
    std::size_t index = 0;
    for (const auto &row : rows) {
        // Counted before any row is skipped, so the position in an error message is the row's
        // index in the array, starting at 0.
        const std::size_t at = index++;
        if (!row.is_object())
            continue;
        const RowReader r(table, at, row);
        QString code = r.requiredText("code");
        QString descEn = r.optionalText("descEn").value_or(QString());
        std::optional<QString> descAr;
        if (!names) {
            descAr = r.optionalText("descAr");
        } else {
            // Arabic text in the row itself wins, then the name from the separate table, then
            // whatever the row has. With descAr "Box", a listed name replaces it, and without one
            // "Box" stays. A number as descAr is passed over when a name is listed and throws when
            // none is.
            const OrderedJson *own = r.member("descAr");
            if (own && own->is_string() && hasArabicLetter(fromJsonText(*own)))
                descAr = fromJsonText(*own);
            else if (auto name = arabicNameFor(names, code))
                descAr = std::move(name);
            else
                descAr = r.optionalText("descAr"); // Latin text kept; a non-text value fails here
        }
        // Must come before the append: size() is still the position the new row will get, and the
        // next line moves code away. Both rows of a repeated code stay in the list.
        out.byUpperCode.insert(code.toUpper(), out.rows.size()); // the later of two equal codes answers
        out.rows.append(CodeEntry(std::move(code), std::move(descEn), std::move(descAr)));
    }
    return out;
}

// Whether `text` is ASCII without a lower-case letter, so that upper-casing it changes nothing
// (outside ASCII the full case mapping decides, "ß" giving "SS" for one).
bool isUpperAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x80 && !(u >= u'a' && u <= u'z');
    });
}

// Skips the first character, whatever it is, and reads the rest as a decimal number: "T12" gives
// 12, while "T" and "T1a" give 0.
int numberOf(const QString &code)
{
    if (code.size() < 2)
        return 0;
    qint64 n = 0;
    for (qsizetype i = 1; i < code.size(); ++i) {
        const char16_t c = code.at(i).unicode();
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c - u'0');
        // Checked after each digit, so n is never above the int maximum when it is multiplied by
        // 10 and cannot overflow qint64. "T2147483647" still gives its number; "T2147483648" gives
        // 0.
        if (n > std::numeric_limits<int>::max())
            return 0;
    }
    return static_cast<int>(n);
}

} // namespace


QString BilingualDescription::description(QStringView lang) const
{
    // Only exactly "ar" asks for Arabic, so "ar-EG" gets the English text, as does a row whose
    // Arabic text is missing or blank.
    if (lang == u"ar" && descAr && !descAr->trimmed().isEmpty())
        return *descAr;
    return descEn;
}

int TaxTypeInfo::number() const
{
    return numberOf(code);
}

CodeTables CodeTables::fromJson(const OrderedJson &taxTypes, const OrderedJson &unitTypes,
                                const OrderedJson &activityCodes, const OrderedJson &countryCodes,
                                const OrderedJson &currencyCodes, const OrderedJson &weightUnitTypes,
                                const OrderedJson &arabicNames)
{
    if (!arabicNames.is_object())
        throw JsonFormatError(u"arabic_names"_s,
                              u"expected an object, found "_s + QString::fromLatin1(arabicNames.type_name()));

    // Filled as a local and returned only when complete, so a broken row throws without leaving
    // half-built tables behind.
    CodeTables tables;

    // Tax types keep their file order among equal numbers, so sort the (number, row) pairs stably.
    std::vector<std::pair<int, TaxTypeInfo>> types;
    std::size_t index = 0;
    for (const auto &row : requireArray(taxTypes, "tax_types")) {
        const std::size_t at = index++;
        if (!row.is_object())
            continue;
        const RowReader r("tax_types", at, row);
        // Any other kind, a missing one included, is read as a subtype. A tax type with a misspelt
        // kind is therefore reported as lacking parentTaxType if it has none.
        if (r.word("kind") == "taxType") {
            QString code = r.requiredText("code");
            QString descEn = r.requiredText("descEn");
            auto descAr = r.optionalText("descAr");
            // Taken before the code is moved into the entry.
            const int number = numberOf(code);
            types.emplace_back(number, TaxTypeInfo(std::move(code), std::move(descEn), std::move(descAr),
                                                   taxGroupFromWord(r.word("group")),
                                                   taxCalculationFromWord(r.word("calculation"), false)));
        } else {
            QString code = r.requiredText("code");
            QString descEn = r.requiredText("descEn");
            auto descAr = r.optionalText("descAr");
            QString parent = r.requiredText("parentTaxType");
            // The key is made before code is moved away. Folding to lower case makes "V001" and
            // "v001" the same subtype.
            QString key = code.toLower();
            TaxSubtypeInfo info(std::move(code), std::move(parent), std::move(descEn), std::move(descAr),
                                taxCalculationFromWord(r.word("calculation"), true));
            // A repeated code replaces the earlier row in the earlier row's place.
            const auto found = tables.m_subtypeIndex.constFind(key);
            if (found != tables.m_subtypeIndex.cend()) {
                // The position stays the same, so the index entry remains right. If "v001" follows
                // "V001", the row now carries "v001" and the later row's texts.
                tables.m_subtypes[*found] = std::move(info);
            } else {
                // size() is read before the append and so names the place the new row will take.
                tables.m_subtypeIndex.insert(std::move(key), tables.m_subtypes.size());
                tables.m_subtypes.append(std::move(info));
            }
        }
    }
    // Every code as written finds its row without folding; a code replaced by a later row that
    // differs in letter case only takes the fold road.
    for (const TaxSubtypeInfo &info : std::as_const(tables.m_subtypes))
        tables.m_subtypeByWrittenCode.insert(info.code, tables.m_subtypeIndex.value(info.code.toLower()));
    // Sorting by number puts T2 before T10, which sorting by text would not. Codes without a
    // readable number count as 0 and come first.
    std::stable_sort(types.begin(), types.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    tables.m_taxTypes.reserve(static_cast<qsizetype>(types.size()));
    for (auto &[number, info] : types) {
        const auto found = tables.m_taxTypeIndex.constFind(info.code);
        // Equal codes have equal numbers, so the stable sort leaves them in file order: the later
        // row wins but takes the place of the earlier one.
        if (found != tables.m_taxTypeIndex.cend()) {
            tables.m_taxTypes[*found] = std::move(info);
        } else {
            // The key is copied from info.code before info is moved into the list.
            tables.m_taxTypeIndex.insert(info.code, tables.m_taxTypes.size());
            tables.m_taxTypes.append(std::move(info));
        }
    }

    // Hands over rows and index together, since the positions mean nothing without their list. The
    // plain move calls below are this lambda, not std::move.
    auto move = [](PlainTable &&from, IndexedList &to) {
        to.rows = std::move(from.rows);
        to.byUpperCode = std::move(from.byUpperCode);
    };
    move(readPlainTable(unitTypes, "unit_types", arabicNamesOf(arabicNames, "unit_types")), tables.m_unitTypes);
    move(readPlainTable(activityCodes, "activity_codes", nullptr), tables.m_activities);
    move(readPlainTable(countryCodes, "country_codes", nullptr), tables.m_countries);
    move(readPlainTable(currencyCodes, "currency_codes", arabicNamesOf(arabicNames, "currency_codes")),
         tables.m_currencies);
    move(readPlainTable(weightUnitTypes, "weight_unit_types", arabicNamesOf(arabicNames, "weight_unit_types")),
         tables.m_weightUnitTypes);
    return tables;
}

const TaxTypeInfo *CodeTables::taxType(const QString &code) const
{
    const auto found = m_taxTypeIndex.constFind(isUpperAscii(code) ? code : code.toUpper());
    return found == m_taxTypeIndex.cend() ? nullptr : &m_taxTypes[*found];
}

const TaxSubtypeInfo *CodeTables::subtype(const QString &code) const
{
    // Codes come as the file writes them nearly always: those answer without folding.
    if (const auto written = m_subtypeByWrittenCode.constFind(code); written != m_subtypeByWrittenCode.cend())
        return &m_subtypes[*written];
    // Reached for codes in another letter case and for unknown ones. It must fold as fromJson does
    // when it fills the index, to lower case.
    const auto found = m_subtypeIndex.constFind(code.toLower());
    return found == m_subtypeIndex.cend() ? nullptr : &m_subtypes[*found];
}

const CodeEntry *CodeTables::find(const IndexedList &table, const QString &code)
{
    // Folds as readPlainTable does when it builds the index. A code that is already upper-case
    // ASCII is its own key, so skipping toUpper gives the same answer.
    const auto found = table.byUpperCode.constFind(isUpperAscii(code) ? code : code.toUpper());
    return found == table.byUpperCode.cend() ? nullptr : &table.rows[*found];
}

const CodeEntry *CodeTables::unit(const QString &code) const { return find(m_unitTypes, code); }
const CodeEntry *CodeTables::activity(const QString &code) const { return find(m_activities, code); }
const CodeEntry *CodeTables::country(const QString &code) const { return find(m_countries, code); }
const CodeEntry *CodeTables::currency(const QString &code) const { return find(m_currencies, code); }
const CodeEntry *CodeTables::weightUnit(const QString &code) const { return find(m_weightUnitTypes, code); }

// Gives copies in table order, ignoring the letter case of the tax type; an unknown tax type gives
// an empty list.
QList<TaxSubtypeInfo> CodeTables::subtypesOf(const QString &taxType) const
{
    const QString wanted = upperCased(taxType);
    QList<TaxSubtypeInfo> out;
    for (const auto &s : m_subtypes) {
        if (upperCased(s.parentTaxType) == wanted)
            out.append(s);
    }
    return out;
}

bool CodeTables::isFixedAmount(const QString &taxType, const QString &subType) const
{
    // The subtype decides only if it belongs to the given tax type. A subtype of T1 asked for
    // together with T2 is ignored, and T2's own calculation answers.
    if (const TaxSubtypeInfo *s = subtype(subType); s && upperCased(s->parentTaxType) == upperCased(taxType))
        return s->calculation == TaxCalculation::fixedAmount;
    const TaxTypeInfo *t = this->taxType(taxType);
    // An unknown tax type gives false, and so does one set to bySubtype when no matching subtype
    // was found.
    return t && t->calculation == TaxCalculation::fixedAmount;
}

} // namespace ravlo
