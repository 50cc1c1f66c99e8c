#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

#include "core/utils/enum_names.h"

namespace ravlo {

// How a tax enters a line's calculation. Never reorder.
enum class TaxGroup { vat, tableTax, withholding, taxableFee, nonTaxableFee };
// How a tax's amount is computed; `bySubtype` leaves it to the tax type's subtypes. Never reorder.
enum class TaxCalculation { percentage, fixedAmount, bySubtype };

template<>
struct EnumNames<TaxGroup>
{
    static constexpr std::u16string_view typeName = u"TaxGroup";
    static constexpr std::array<std::u16string_view, 5> values = {u"vat", u"tableTax", u"withholding",
                                                                  u"taxableFee", u"nonTaxableFee"};
};

template<>
struct EnumNames<TaxCalculation>
{
    static constexpr std::u16string_view typeName = u"TaxCalculation";
    static constexpr std::array<std::u16string_view, 3> values = {u"percentage", u"fixedAmount", u"bySubtype"};
};

// The English and the optional Arabic text that every code-table row carries.
struct BilingualDescription
{
    QString descEn;
    std::optional<QString> descAr;

    // The Arabic text when `lang` is exactly "ar" and that text is not blank; the English text
    // otherwise, even when it is empty.
    QString description(QStringView lang) const;

    friend bool operator==(const BilingualDescription &, const BilingualDescription &) = default;
};

// A plain row: unit type, activity, country, currency or weight unit type.
struct CodeEntry : BilingualDescription
{
    QString code;

    CodeEntry() = default;
    CodeEntry(QString code, QString descEn, std::optional<QString> descAr = std::nullopt)
        : BilingualDescription{std::move(descEn), std::move(descAr)}, code(std::move(code))
    {
    }
    friend bool operator==(const CodeEntry &, const CodeEntry &) = default;
};

struct TaxTypeInfo : BilingualDescription
{
    QString code; // "T1", as the data file writes it
    TaxGroup group = TaxGroup::nonTaxableFee;
    TaxCalculation calculation = TaxCalculation::percentage;

    TaxTypeInfo() = default;
    TaxTypeInfo(QString code, QString descEn, std::optional<QString> descAr, TaxGroup group,
                TaxCalculation calculation)
        : BilingualDescription{std::move(descEn), std::move(descAr)}, code(std::move(code)), group(group),
          calculation(calculation)
    {
    }

    // The code without its first character as a whole number ("T4" gives 4); 0 when that rest is
    // not one.
    int number() const;

    friend bool operator==(const TaxTypeInfo &, const TaxTypeInfo &) = default;
};

struct TaxSubtypeInfo : BilingualDescription
{
    QString code;
    QString parentTaxType;
    TaxCalculation calculation = TaxCalculation::percentage; // percentage or fixedAmount only

    TaxSubtypeInfo() = default;
    TaxSubtypeInfo(QString code, QString parentTaxType, QString descEn, std::optional<QString> descAr,
                   TaxCalculation calculation)
        : BilingualDescription{std::move(descEn), std::move(descAr)}, code(std::move(code)),
          parentTaxType(std::move(parentTaxType)), calculation(calculation)
    {
    }
    friend bool operator==(const TaxSubtypeInfo &, const TaxSubtypeInfo &) = default;
};

// The authority's reference tables, built once at start-up from the shipped data files and then
// only read. Lookups never fail: an unknown code gives nullptr. Returned pointers live as long as
// the tables.
class CodeTables
{
public:
    // Builds the tables from the decoded data files. Throws JsonFormatError, naming the table, row
    // and key, when a required key is missing or a key holds the wrong kind of value; no partial
    // tables are ever returned.
    static CodeTables fromJson(const nlohmann::ordered_json &taxTypes, const nlohmann::ordered_json &unitTypes,
                               const nlohmann::ordered_json &activityCodes,
                               const nlohmann::ordered_json &countryCodes,
                               const nlohmann::ordered_json &currencyCodes,
                               const nlohmann::ordered_json &weightUnitTypes,
                               const nlohmann::ordered_json &arabicNames);

    // Tax types in ascending number order (equal numbers in file order), one per code.
    const QList<TaxTypeInfo> &taxTypes() const { return m_taxTypes; }
    // Subtypes in file order, one per lower-cased code.
    const QList<TaxSubtypeInfo> &subtypes() const { return m_subtypes; }
    // What pickers offer: every row in file order, duplicates included.
    const QList<CodeEntry> &unitTypes() const { return m_unitTypes.rows; }
    const QList<CodeEntry> &activities() const { return m_activities.rows; }
    const QList<CodeEntry> &countries() const { return m_countries.rows; }
    const QList<CodeEntry> &currencies() const { return m_currencies.rows; }
    const QList<CodeEntry> &weightUnitTypes() const { return m_weightUnitTypes.rows; }

    // Matches `code` upper-cased against the codes as the file writes them, so a tax type written
    // in lower case in the file is never found.
    const TaxTypeInfo *taxType(const QString &code) const;
    // Case-insensitive.
    const TaxSubtypeInfo *subtype(const QString &code) const;
    // Case-insensitive, not trimmed; where two rows share a code the later one answers.
    const CodeEntry *unit(const QString &code) const;
    const CodeEntry *activity(const QString &code) const;
    const CodeEntry *country(const QString &code) const;
    const CodeEntry *currency(const QString &code) const;
    const CodeEntry *weightUnit(const QString &code) const;

    // The subtypes whose parent is `taxType` (ignoring letter case), in the order of subtypes().
    QList<TaxSubtypeInfo> subtypesOf(const QString &taxType) const;

    // Whether a line's tax is charged as a fixed amount rather than a rate: the subtype decides
    // when it belongs to the tax type, otherwise the tax type's own calculation does. Unknown tax
    // types, and `bySubtype` types without a matching subtype, give false.
    bool isFixedAmount(const QString &taxType, const QString &subType) const;

private:
    struct IndexedList
    {
        QList<CodeEntry> rows;
        QHash<QString, qsizetype> byUpperCode; // position of the last row with that code
    };

    CodeTables() = default;
    static const CodeEntry *find(const IndexedList &table, const QString &code);

    QList<TaxTypeInfo> m_taxTypes;
    QHash<QString, qsizetype> m_taxTypeIndex; // code as written
    QList<TaxSubtypeInfo> m_subtypes;
    QHash<QString, qsizetype> m_subtypeIndex; // lower-cased code
    QHash<QString, qsizetype> m_subtypeByWrittenCode; // the same rows by their code as written
    IndexedList m_unitTypes;
    IndexedList m_activities;
    IndexedList m_countries;
    IndexedList m_currencies;
    IndexedList m_weightUnitTypes;
};

} // namespace ravlo
