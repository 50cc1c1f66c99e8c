/*
 * Gathers the catalogue's rules as free functions: category colours, required fields, item codes,
 * filtering, ordering and selection. They take values and give back new ones; changeProducts() is
 * the one that reads and writes the repository. A filter is a string: empty lets each product
 * through, kUncategorised picks those without a known category, and otherwise it is a category id.
 * effectiveFilter() should run first, as it turns an id that has left the tree into kAllProducts.
 * For searches, a ProductSearchIndex is built from the products and then passed to
 * shownProducts().
 */
#include "presentation/features/products/catalogue_rules.h"

#include "core/utils/arabic_text.h"
#include "domain/transfer/code_sequence.h"

#include <algorithm>

namespace ravlo {

using namespace Qt::Literals::StringLiterals;

// The order matters, as newCategoryColour() hands out the first free colour. The list must not
// become empty, because that function falls back on its first entry.
const QList<std::uint32_t> &categoryPalette()
{
    static const QList<std::uint32_t> palette{0xFF3B82F6, 0xFFF2A516, 0xFF2BD4A4, 0xFFE2557B,
                                              0xFF8B5CF6, 0xFF14B8A6, 0xFFF97316, 0xFF64748B};
    return palette;
}

QString colourLabel(std::uint32_t argb)
{
    // The mask drops the alpha byte and the padding keeps six digits: 0xFF3B82F6 gives #3B82F6,
    // and 0xFF00000A gives #00000A.
    return u'#' + QStringLiteral("%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

std::uint32_t newCategoryColour(const QList<ProductCategory> &categories, const std::optional<QString> &parentId)
{
    const CategoryTree tree(categories);
    // A subcategory takes its parent's colour. No parent, or an id that the tree does not know,
    // leads on to the palette.
    if (const auto parent = tree[parentId])
        return parent->color;
    QSet<std::uint32_t> used;
    for (const ProductCategory &c : categories)
        used.insert(c.color);
    // With 0xFF3B82F6 and 0xFF2BD4A4 in use the result is 0xFFF2A516, the first one free. Once the
    // whole palette is taken, the first colour is given again.
    for (std::uint32_t colour : categoryPalette()) {
        if (!used.contains(colour))
            return colour;
    }
    return categoryPalette().first();
}

// Returns the path of each field that lacks a value, with indexes from zero: a second tax without
// a type gives "taxes.1.taxType". A name in either language is enough, and blanks count as
// missing.
QStringList productProblems(const Product &product)
{
    QStringList paths;
    if (product.nameEn.trimmed().isEmpty() && product.nameAr.trimmed().isEmpty())
        paths << u"name"_s;
    if (product.unitType.trimmed().isEmpty())
        paths << u"unitType"_s;
    for (qsizetype i = 0; i < product.taxes.size(); ++i) {
        if (product.taxes[i].taxType.trimmed().isEmpty())
            paths << u"taxes."_s + QString::number(i) + u".taxType"_s;
    }
    for (qsizetype i = 0; i < product.variants.size(); ++i) {
        const ProductVariant &v = product.variants[i];
        if (v.nameEn.trimmed().isEmpty() && v.nameAr.trimmed().isEmpty())
            paths << u"variants."_s + QString::number(i) + u".name"_s;
    }
    return paths;
}

std::optional<Decimal> priceWithTax(const Product &product)
{
    // No price is kept apart from a price of zero, so the result is none and not the sum of the
    // fixed taxes.
    if (!product.unitPrice)
        return std::nullopt;
    Decimal total = *product.unitPrice;
    for (const TaxDraft &tax : product.taxes) {
        // Each rate is a percentage of the bare unit price, so taxes do not build on one another:
        // 200 with rates of 14 and 5 and a fixed amount of 3 gives 200 + 28 + 10 + 3 = 241. A tax
        // with both a rate and an amount counts by its rate.
        if (tax.rate)
            total += (*product.unitPrice * *tax.rate).movePointLeft(2);
        else if (tax.amount)
            total += *tax.amount;
    }
    return total;
}

// Puts the code on the product and fills in just what is still blank: the internal code from the
// code itself, the names from the first request for exactly this code. The item type is replaced
// when the code tells it and stays as it was otherwise.
Product withItemCode(Product product, const QString &code, const QList<EgsCodeRequest> &requests)
{
    const EgsCodeRequest *match = nullptr;
    for (const EgsCodeRequest &r : requests) {
        if (r.itemCode == code) {
            match = &r;
            break;
        }
    }
    if (const auto type = itemTypeOf(code))
        product.itemType = *type;
    if (product.internalCode.trimmed().isEmpty())
        product.internalCode = internalCodeOf(code);
    if (match && product.nameEn.trimmed().isEmpty() && match->codeName)
        product.nameEn = *match->codeName;
    if (match && product.nameAr.trimmed().isEmpty() && match->codeNameAr)
        product.nameAr = *match->codeNameAr;
    product.itemCode = code;
    return product;
}

Product withRequestedCode(Product product, const NewEgsCodeRequest &request)
{
    const QString internal = product.internalCode.trimmed();
    // The internal code follows the new item code if it is blank or still the one derived from the
    // old item code; one typed by hand stays. This has to run before itemCode is overwritten
    // below, as it reads the old value.
    if (internal.isEmpty() || internal == internalCodeOf(product.itemCode).trimmed())
        product.internalCode = internalCodeOf(request.itemCode);
    product.itemCode = request.itemCode;
    product.itemType = ItemType::egs;
    if (product.nameEn.trimmed().isEmpty())
        product.nameEn = request.codeName;
    if (product.nameAr.trimmed().isEmpty())
        product.nameAr = request.codeNameAr;
    return product;
}

CodeStatus codeStatus(const QString &itemCode, const QList<EgsCodeRequest> &requests,
                      const std::optional<QString> &lastRequested)
{
    if (itemCode.isEmpty())
        return CodeStatus::none;
    for (const EgsCodeRequest &r : requests) {
        // An approval counts only while the code is active, and a missing flag is taken as
        // inactive. This pass comes first, so an approved code is not shown as waiting because of
        // an older or remembered request.
        if (r.status == CodeRequestStatus::approved && r.active.value_or(false) &&
            r.itemCode.compare(itemCode, Qt::CaseInsensitive) == 0)
            return CodeStatus::approved;
    }
    // Covers a code that was just requested and is not in the list yet. This comparison is exact,
    // while those with the list ignore case.
    if (lastRequested && *lastRequested == itemCode)
        return CodeStatus::waiting;
    for (const EgsCodeRequest &r : requests) {
        if (r.status == CodeRequestStatus::submitted && r.itemCode.compare(itemCode, Qt::CaseInsensitive) == 0)
            return CodeStatus::waiting;
    }
    return CodeStatus::none;
}

QString proposeCode(const Product &product, const QList<EgsCodeRequest> &requests, const QList<Product> &catalogue,
                    const std::optional<QString> &rin)
{
    QStringList requested;
    QSet<QString> requestedSet;
    for (const EgsCodeRequest &r : requests) {
        requested << r.itemCode;
        requestedSet.insert(r.itemCode.trimmed().toUpper());
    }
    const QString typed = product.itemCode.trimmed();
    // A code already typed under the taxpayer's own prefix is kept if it has not been requested:
    // with a rin of 123, "eg-123-7" passes, as both sides are compared in capitals. Without a rin
    // this step is skipped.
    if (rin && typed.toUpper().startsWith(u"EG-"_s + *rin + u'-') && !requestedSet.contains(typed.toUpper()))
        return internalCodeOf(typed);
    CodeSequence sequence(requested);
    // Codes in the catalogue and the product's present internal code are reserved before next() is
    // asked, so that they are taken into account beside the requested ones.
    for (const Product &p : catalogue) {
        sequence.reserve(p.itemCode);
        sequence.reserve(p.internalCode);
    }
    sequence.reserve(product.internalCode);
    return sequence.next();
}

QHash<QString, qsizetype> categoryCounts(const QList<Product> &products, const CategoryTree &tree)
{
    QHash<QString, qsizetype> own;
    for (const Product &p : products) {
        // An id that the tree no longer knows counts as uncategorised. inFilter() uses the same
        // test, so the number beside a filter agrees with the rows it shows.
        const bool known = p.categoryId && tree[p.categoryId].has_value();
        ++own[known ? *p.categoryId : kUncategorised];
    }
    QHash<QString, qsizetype> counts;
    counts[kAllProducts] = products.size();
    counts[kUncategorised] = own.value(kUncategorised);
    for (const ProductCategory &main : tree.mains()) {
        // A main category shows the sum over its family, a subcategory just its own products. Own
        // counts of 2, 3 and 1 within a family give 6 for the main one; an id without products
        // adds zero.
        qsizetype sum = 0;
        for (const QString &id : tree.family(main.id))
            sum += own.value(id);
        counts[main.id] = sum;
        for (const ProductCategory &sub : tree.subsOf(main.id))
            counts[sub.id] = own.value(sub.id);
    }
    return counts;
}

QString effectiveFilter(const QString &filter, const CategoryTree &tree)
{
    // Keeps a filter that still means something. The id of a deleted category would otherwise
    // leave the page with an empty list.
    if (filter.isEmpty() || filter == kUncategorised || tree[filter].has_value())
        return filter;
    return kAllProducts;
}

bool inFilter(const Product &product, const QString &filter, const CategoryTree &tree)
{
    if (filter.isEmpty())
        return true;
    if (filter == kUncategorised)
        return !product.categoryId || !tree[product.categoryId].has_value();
    return product.categoryId && tree.family(filter).contains(*product.categoryId);
}

namespace {

template<typename Matches>
QList<Product> shownBy(const QList<Product> &products, const QString &filter, const CategoryTree &tree, Matches matches)
{
    QList<Product> shown;
    // Looked up once for the whole list instead of once per product. It stays unset for the empty
    // and the uncategorised filter, which inFilter() decides without a family; for a category id
    // both ways give the same answer.
    std::optional<QSet<QString>> family;
    if (!filter.isEmpty() && filter != kUncategorised) {
        const QStringList ids = tree.family(filter);
        family = QSet<QString>(ids.begin(), ids.end());
    }
    for (const Product &p : products) {
        const bool passes = family ? (p.categoryId && family->contains(*p.categoryId)) : inFilter(p, filter, tree);
        if (passes && matches(p))
            shown << p;
    }
    return shown;
}

} // namespace

QList<Product> shownProducts(const QList<Product> &products, const QString &filter, const QString &query,
                             const CategoryTree &tree)
{
    return shownBy(products, filter, tree, [&](const Product &p) { return p.matches(query); });
}

// Normalises the texts once per product, so a new query does not repeat that work. The index is a
// snapshot keyed by id and has to be built again when the products change.
ProductSearchIndex::ProductSearchIndex(const QList<Product> &products)
{
    m_texts.reserve(products.size());
    for (const Product &p : products)
        m_texts.insert(p.id, {normalizeArabic(p.nameEn), normalizeArabic(p.nameAr), normalizeArabic(p.itemCode),
                              normalizeArabic(p.internalCode)});
}

// The query must already have gone through normalizeArabic(), as shownProducts() does, or it would
// not compare with the stored texts. It has to lie within a single field; words spread over two
// fields do not match.
bool ProductSearchIndex::matches(const Product &product, const QString &normalisedQuery) const
{
    if (normalisedQuery.isEmpty())
        return true;
    const auto it = m_texts.constFind(product.id);
    // A product that came after the index was built is matched directly instead of being left out.
    if (it == m_texts.cend())
        return product.matches(normalisedQuery);
    for (const QString &text : *it) {
        if (text.contains(normalisedQuery))
            return true;
    }
    return false;
}

QList<Product> shownProducts(const QList<Product> &products, const QString &filter, const QString &query,
                             const CategoryTree &tree, const ProductSearchIndex &index)
{
    const QString wanted = normalizeArabic(query.trimmed());
    return shownBy(products, filter, tree, [&](const Product &p) { return index.matches(p, wanted); });
}

// The target is an index in the list after the id has been taken out: moving 0 to 2 in a, b, c, d
// gives b, c, a, d. A target outside the range goes to the nearest end, and a source outside it
// leaves the list as it was.
QStringList movedIds(QStringList ids, int from, int to)
{
    if (from < 0 || from >= ids.size())
        return ids;
    const QString id = ids.takeAt(from);
    ids.insert(std::clamp(to, 0, int(ids.size())), id);
    return ids;
}

// Turns a gap in the list as shown into the target movedIds() expects. Taking the row out shifts
// those after it by one: from 0 to before 3 gives 2, while from 3 to before 1 stays 1.
int finalIndex(int from, int insertBefore) { return insertBefore > from ? insertBefore - 1 : insertBefore; }

QString trimRate(const Decimal &rate) { return rate.rounded(5).toString(); }

QSet<QString> toggledAll(QSet<QString> selected, const QList<Product> &shown)
{
    if (shown.isEmpty())
        return selected;
    // A partial selection is completed first: with one of three ticked, this call ticks the three
    // and the next one clears them. Selected ids that are not shown are left alone.
    const bool all = std::all_of(shown.begin(), shown.end(), [&](const Product &p) { return selected.contains(p.id); });
    for (const Product &p : shown) {
        if (all)
            selected.remove(p.id);
        else
            selected.insert(p.id);
    }
    return selected;
}

// An empty result can mean no products, differing codes or blank codes throughout;
// mixedItemCodes() tells differing codes from the other two.
QString sharedItemCode(const QList<Product> &products)
{
    if (products.isEmpty())
        return {};
    const QString first = products.first().itemCode.trimmed();
    for (const Product &p : products) {
        if (p.itemCode.trimmed() != first)
            return {};
    }
    return first;
}

// A blank code counts as a value of its own, so one product with a code and one without are mixed.
// Case is ignored, and an empty list is not mixed.
bool mixedItemCodes(const QList<Product> &products)
{
    QSet<QString> codes;
    for (const Product &p : products)
        codes.insert(p.itemCode.trimmed().toUpper());
    return codes.size() > 1;
}

// The outer optional is empty when there is no common answer; the inner one is empty when the
// products agree on having no known category. Callers must test the two apart.
std::optional<std::optional<QString>> sharedCategory(const QList<Product> &products, const CategoryTree &tree)
{
    QSet<QString> seen;
    bool none = false;
    for (const Product &p : products) {
        if (p.categoryId && tree[p.categoryId])
            seen.insert(*p.categoryId);
        else
            none = true;
    }
    // Distinct categories, plus one for having none, must come to exactly one. One category
    // together with an uncategorised product makes 2, and an empty list makes 0; both give no
    // common answer.
    if (seen.size() + (none ? 1 : 0) != 1)
        return std::nullopt;
    if (none)
        return std::optional<QString>();
    return std::optional<QString>(*seen.begin());
}

// The arguments come by value, so the coroutine owns them across its awaits. Ids that are no
// longer stored are passed over.
QCoro::Task<qsizetype> changeProducts(std::shared_ptr<CatalogRepository> catalog, QSet<QString> ids,
                                      std::function<std::optional<Product>(const Product &)> change)
{
    auto reading = catalog->products();
    const QList<Product> stored = co_await reading;
    QList<Product> changed;
    qsizetype matched = 0;
    for (const Product &p : stored) {
        if (!ids.contains(p.id))
            continue;
        ++matched;
        // Counted before change() is asked, so the result includes products it declined: five
        // found and two changed saves two and returns 5.
        if (auto copy = change(p))
            changed << *copy;
    }
    // The changed products go in one call after the loop, and the call is made even if the list is
    // empty.
    auto saving = catalog->saveProducts(changed);
    co_await saving;
    co_return matched;
}

} // namespace ravlo
