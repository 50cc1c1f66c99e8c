#pragma once

#include "domain/entities/item_codes.h"
#include "domain/receipts/catalog.h"
#include "domain/repositories/catalog_repository.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The rules of the catalogue's settings screens that need no widget: the editors' checks and
// proposals, the lists' counts and order, the page's filter and the changes made to many products.

namespace ravlo {

// The filter of all products, and of those without a category.
inline const QString kAllProducts = QString();
inline const QString kUncategorised = QStringLiteral("none");

// "Not categorized" and the selection outline are drawn in these whatever the theme.
inline constexpr std::uint32_t kUncategorisedColour = 0xFF94A3B8;
inline constexpr std::uint32_t kAccentColour = 0xFF2BD4A4;

// The colours offered to a category, in the order a new one takes them.
const QList<std::uint32_t> &categoryPalette();
// "#RRGGBB" of an ARGB colour.
QString colourLabel(std::uint32_t argb);
// A new category's colour: its parent's, else the first palette colour no category uses, else the
// first of the palette.
std::uint32_t newCategoryColour(const QList<ProductCategory> &categories, const std::optional<QString> &parentId);

// The paths of a product's missing fields, in the order they are checked: "name", "unitType",
// "taxes.<i>.taxType", "variants.<i>.name".
QStringList productProblems(const Product &product);

// The unit price plus each tax (a rate on the price, else its fixed amount); none without a price.
std::optional<Decimal> priceWithTax(const Product &product);

// The product after the user typed `code` into its item code: the code's type when its shape
// shows one, the code's internal part when the internal code is blank, and a matching request's
// names where the product has none.
Product withItemCode(Product product, const QString &code, const QList<EgsCodeRequest> &requests);

// The product after a code request was submitted for it.
Product withRequestedCode(Product product, const NewEgsCodeRequest &request);

enum class CodeStatus { none, approved, waiting };
// What the authority says of the product's item code, or what this editor last asked for.
CodeStatus codeStatus(const QString &itemCode, const QList<EgsCodeRequest> &requests,
                      const std::optional<QString> &lastRequested);

// The internal code to request for the product: the typed code of the taxpayer's own form when it
// was never requested, else the next free number after every code known.
QString proposeCode(const Product &product, const QList<EgsCodeRequest> &requests, const QList<Product> &catalogue,
                    const std::optional<QString> &rin);

// Products per row of the category list: a main counts its family. Keys: category ids, the empty
// text (all) and kUncategorised.
QHash<QString, qsizetype> categoryCounts(const QList<Product> &products, const CategoryTree &tree);

// The filter to use: the one asked for while it still names a category (or all, or none).
QString effectiveFilter(const QString &filter, const CategoryTree &tree);
bool inFilter(const Product &product, const QString &filter, const CategoryTree &tree);
// The products of the filter that match the query, in catalogue order.
QList<Product> shownProducts(const QList<Product> &products, const QString &filter, const QString &query,
                             const CategoryTree &tree);

// The searchable texts of a catalogue, normalised once, so that a keystroke only compares.
class ProductSearchIndex
{
public:
    ProductSearchIndex() = default;
    explicit ProductSearchIndex(const QList<Product> &products);
    // Whether the product (by id) matches the query as Product::matches does.
    bool matches(const Product &product, const QString &normalisedQuery) const;

private:
    QHash<QString, QStringList> m_texts;
};
// shownProducts over an index of the same products.
QList<Product> shownProducts(const QList<Product> &products, const QString &filter, const QString &query,
                             const CategoryTree &tree, const ProductSearchIndex &index);

// The ids after the entry at `from` moved so that it stands at `to` (its index after the move).
QStringList movedIds(QStringList ids, int from, int to);
// The index after the move of an entry dropped before the row `insertBefore` (0 to count).
int finalIndex(int from, int insertBefore);

// A rate as shown in the list: at most 5 decimals, trailing zeros and a bare point dropped.
QString trimRate(const Decimal &rate);

// The selection after a toggle of all shown products: cleared of them when all are in it, else
// with all of them added.
QSet<QString> toggledAll(QSet<QString> selected, const QList<Product> &shown);

// The item code the bulk editor starts with: the one all share exactly (trimmed), else empty.
QString sharedItemCode(const QList<Product> &products);
// Whether the products' codes differ once trimmed and upper-cased (an empty code counts).
bool mixedItemCodes(const QList<Product> &products);
// The one category all products share (none when all have none or a missing one); no value when
// they differ.
std::optional<std::optional<QString>> sharedCategory(const QList<Product> &products, const CategoryTree &tree);

// Reads the stored catalogue, applies `change` to each product whose id is in the set (none leaves
// it) and saves the changed copies in one transaction; the number of matched products.
QCoro::Task<qsizetype> changeProducts(std::shared_ptr<CatalogRepository> catalog, QSet<QString> ids,
                                      std::function<std::optional<Product>(const Product &)> change);

} // namespace ravlo
