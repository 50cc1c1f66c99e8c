#pragma once

#include "core/utils/decimal.h"
#include "domain/entities/domain_enums.h"
#include "domain/entities/invoice_draft.h"
#include "domain/receipts/receipt_draft.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

// The till's product catalogue: products with their variants, grouped in a category tree of at
// most two levels. Stored by the catalogue repository; these are the values it builds.

namespace ravlo {

struct ProductVariant
{
    QString id;
    QString nameEn;
    QString nameAr;
    std::optional<Decimal> unitPrice; // absent: the product's price applies

    // The name in the language ("ar" is Arabic, any other code English), else in the other one.
    QString name(QStringView language) const;
    // {"id", "nameEn", "nameAr" (both trimmed), "unitPrice" (decimal text or null)}.
    nlohmann::ordered_json toJson() const;
    // None unless the value is an object with a non-empty string "id", so a reader of a list can
    // skip the entry. A name that is neither a string nor null throws JsonFormatError; a
    // "unitPrice" that is not a decimal string leaves the price absent.
    static std::optional<ProductVariant> fromJson(const nlohmann::ordered_json &json);

    friend bool operator==(const ProductVariant &, const ProductVariant &) = default;
};

struct Product
{
    QString id;
    QString itemCode; // the authority's item code
    ItemType itemType = ItemType::egs;
    QString internalCode;
    QString nameEn;
    QString nameAr;
    QString unitType;
    std::optional<Decimal> unitPrice; // before tax
    QList<TaxDraft> taxes;
    std::optional<QString> categoryId; // the category that holds the product directly
    bool onTill = false;
    QList<ProductVariant> variants;
    std::optional<QString> defaultVariant; // id of the variant taken first

    // The first variant with exactly this id; none for none or an unknown id.
    std::optional<ProductVariant> variant(const std::optional<QString> &variantId) const;

    QString name(QStringView language) const;
    // The product's name, followed by " (" the variant's name ")" with a variant.
    QString nameWith(const std::optional<ProductVariant> &variant, QStringView language) const;
    // What the till offers when the product is picked: none (the product at its own price) first
    // unless the default variant exists, then every variant.
    QList<std::optional<ProductVariant>> choices() const;
    // Whether a name or code holds the query, both normalised; a blank query matches everything.
    bool matches(const QString &query) const;
    // Whether the item code or the internal code equals the trimmed query, ignoring letter case.
    bool hasCode(const QString &query) const;
    // A new line of one unit, at the variant's price when it has one.
    ReceiptLineDraft toLine(const QString &lineId, QStringView language,
                            const std::optional<ProductVariant> &variant = std::nullopt) const;

    friend bool operator==(const Product &, const Product &) = default;
};

struct ProductCategory
{
    QString id;
    QString nameEn;
    QString nameAr;
    std::uint32_t color = 0; // ARGB, the category's colour on the till
    int position = 0;        // its place among its siblings
    std::optional<QString> parentId; // its main category

    QString name(QStringView language) const;
    friend bool operator==(const ProductCategory &, const ProductCategory &) = default;
};

// The two-level index of a category list, built once in the list's order. A category is a main
// category unless its parent id names another category of the list that is itself a main
// category; so a category under a subcategory, or two naming each other, stand as main categories.
class CategoryTree
{
public:
    CategoryTree() = default;
    explicit CategoryTree(const QList<ProductCategory> &categories);

    // The main categories, in list order.
    const QList<ProductCategory> &mains() const { return m_mains; }
    // The first category of the list with that id; none for none or an unknown id.
    std::optional<ProductCategory> operator[](const std::optional<QString> &id) const;
    // The subcategories of a main category, in list order; empty when none or unknown.
    QList<ProductCategory> subsOf(const QString &id) const;
    bool hasSubs(const QString &id) const;
    // The id itself followed by the ids of its subcategories.
    QStringList family(const QString &id) const;
    // The main category of a subcategory; none for a main category or an unknown id.
    std::optional<ProductCategory> mainOf(const QString &id) const;
    // mainOf(id), else the id's own category.
    std::optional<ProductCategory> topOf(const QString &id) const;
    // Each main category followed by its subcategories.
    QList<ProductCategory> ordered() const;
    // "Main › Sub" for a subcategory, the name alone for a main category.
    QString pathOf(const ProductCategory &category, QStringView language) const;

private:
    QList<ProductCategory> m_mains;
    QHash<QString, QList<ProductCategory>> m_subs;
    QHash<QString, ProductCategory> m_byId;
    QHash<QString, QString> m_mainOf;
};

// The type an item code's shape shows: EGS for an "EG-" prefix in any letter case, GS1 for 8 to 14
// ASCII digits, none otherwise; the code is trimmed first.
std::optional<ItemType> itemTypeOf(const QString &code);
// The trimmed code's part after "EG-", nine digits and "-" (an upper-case prefix unless told
// otherwise), else the trimmed code.
QString internalCodeOf(const QString &code, Qt::CaseSensitivity prefixCase = Qt::CaseSensitive);

} // namespace ravlo

template<>
struct std::hash<ravlo::ProductVariant>
{
    std::size_t operator()(const ravlo::ProductVariant &value) const noexcept;
};
template<>
struct std::hash<ravlo::Product>
{
    std::size_t operator()(const ravlo::Product &value) const noexcept;
};
template<>
struct std::hash<ravlo::ProductCategory>
{
    std::size_t operator()(const ravlo::ProductCategory &value) const noexcept;
};
