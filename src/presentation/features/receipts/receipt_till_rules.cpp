#include "presentation/features/receipts/receipt_till_rules.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/features/receipts/receipt_line_rules.h"
#include "presentation/theme/j8_tokens.h"

#include <QSet>

#include "core/utils/arabic_text.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::till {

namespace {

constexpr Tx allText{u"All", u"الكل"};
constexpr Tx recentText{u"Recent", u"الأحدث"};
constexpr Tx noneText{u"Not categorized", u"بدون فئة"};
constexpr Tx priceAtTillText{u"Price at the till", u"السعر عند البيع"};
constexpr Tx emptyText{u"Empty", u"فارغ"};
constexpr Tx addText{u"Add ", u"إضافة "};
constexpr Tx labelSeparator{u", ", u"، "};
const QString minus = u"\u2212"_s;

bool namedBy(const QString &description, const QString &name)
{
    if (name.isEmpty())
        return false;
    return description == name || description.startsWith(name + u" ("_s);
}

bool matchesLine(const Product &product, const ReceiptLineDraft &line)
{
    const QString lineInternal = line.internalCode.trimmed();
    if (!lineInternal.isEmpty() && !product.internalCode.isEmpty())
        return lineInternal == product.internalCode;
    const QString description = line.description.trimmed();
    return namedBy(description, product.nameEn) || namedBy(description, product.nameAr);
}

} // namespace

namespace {

// The normalised names and the lower-cased codes of a product, kept while its texts stay the same:
// a keystroke over a large catalogue then normalises only the query.
struct Normalised
{
    QString nameEn, nameAr, itemCode, internalCode;
    QString nNameEn, nNameAr, nItemCode, nInternalCode;
    QString lItemCode, lInternalCode;
};

// Equal texts; the common case, a text shared with the kept one, is told without reading it.
bool same(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

const Normalised &normalisedOf(const Product &p)
{
    static QHash<QString, Normalised> cache;
    auto it = cache.find(p.id);
    if (it == cache.end() || !same(it->nameEn, p.nameEn) || !same(it->nameAr, p.nameAr) ||
        !same(it->itemCode, p.itemCode) || !same(it->internalCode, p.internalCode)) {
        if (cache.size() > 50'000)
            cache.clear();
        it = cache.insert(p.id, Normalised{p.nameEn, p.nameAr, p.itemCode, p.internalCode, normalizeArabic(p.nameEn),
                                           normalizeArabic(p.nameAr), normalizeArabic(p.itemCode),
                                           normalizeArabic(p.internalCode), p.itemCode.toLower(),
                                           p.internalCode.toLower()});
    }
    return *it;
}

// The normalised texts of a whole list, in its order. The list is kept (shared), so while the
// same unchanged list comes again its texts are not looked up product by product.
const QList<Normalised> &normalisedList(const QList<Product> &products)
{
    static QList<Product> kept;
    static QList<Normalised> texts;
    if (kept.constData() != products.constData() || kept.size() != products.size() || texts.size() != products.size()) {
        kept.clear();
        texts.clear();
        texts.reserve(products.size());
        for (const Product &p : products)
            texts.append(normalisedOf(p));
        kept = products;
    }
    return texts;
}

} // namespace

QList<Product> found(const QList<Product> &products, const QString &query)
{
    const QString trimmed = query.trimmed();
    const QString wanted = normalizeArabic(trimmed);
    const QString lowered = trimmed.toLower();
    const QList<Normalised> &texts = normalisedList(products);
    // Catalogue positions: the exact codes first, then the others that match.
    QList<qsizetype> coded;
    QList<qsizetype> named;
    for (qsizetype i = 0; i < products.size(); ++i) {
        const Normalised &n = texts[i];
        // As Product::hasCode, over the kept lower-cased codes.
        if (!lowered.isEmpty() && (n.lItemCode == lowered || n.lInternalCode == lowered)) {
            coded << i;
            continue;
        }
        // As Product::matches, over the kept normalised texts.
        if (wanted.isEmpty() || n.nNameEn.contains(wanted) || n.nNameAr.contains(wanted) ||
            n.nItemCode.contains(wanted) || n.nInternalCode.contains(wanted))
            named << i;
    }
    QList<Product> out;
    out.reserve(coded.size() + named.size());
    for (const qsizetype i : std::as_const(coded))
        out << products[i];
    for (const qsizetype i : std::as_const(named))
        out << products[i];
    return out;
}

QList<Product> soldRecently(const QList<Product> &tillProducts, const QList<ReceiptLineDraft> &recentLines)
{
    QList<Product> out;
    if (recentLines.isEmpty())
        return out;
    // The upper-cased codes of the recent lines, then the till products carrying one of them by
    // that code, in catalogue order.
    QSet<QString> codes;
    for (const ReceiptLineDraft &line : recentLines) {
        const QString code = line.itemCode.trimmed().toUpper();
        if (!code.isEmpty())
            codes.insert(code);
    }
    if (codes.isEmpty())
        return out;
    QHash<QString, QList<qsizetype>> byCode;
    for (qsizetype i = 0; i < tillProducts.size(); ++i) {
        const QString code = tillProducts[i].itemCode.toUpper();
        if (codes.contains(code))
            byCode[code] << i;
    }
    QSet<QString> taken;
    for (const ReceiptLineDraft &line : recentLines) {
        const QString code = line.itemCode.trimmed().toUpper();
        if (code.isEmpty())
            continue;
        for (const qsizetype i : byCode.value(code)) {
            const Product &p = tillProducts[i];
            if (matchesLine(p, line)) {
                if (!taken.contains(p.id)) {
                    taken.insert(p.id);
                    out << p;
                }
                break;
            }
        }
    }
    return out;
}

QHash<QString, Decimal> quantitiesInSale(const QList<ReceiptLineDraft> &lines)
{
    QHash<QString, Decimal> out;
    for (const ReceiptLineDraft &line : lines) {
        if (!line.productId)
            continue;
        out[*line.productId] = out.value(*line.productId) + line.quantity.value_or(Decimal(0));
    }
    return out;
}

int Catalogue::familyCount(const CategoryTree &tree, const QString &id) const
{
    int sum = 0;
    for (const QString &member : tree.family(id))
        sum += counts.value(member);
    return sum;
}

std::optional<ProductCategory> categoryOf(const CategoryTree &tree, const Product &product)
{
    return tree[product.categoryId];
}

Catalogue derive(const QList<Product> &products, const CategoryTree &tree, const QList<ReceiptLineDraft> &recentLines,
                 const QString &chosenChip, const QString &query, const AppLocalizations &l10n)
{
    Catalogue c;
    // Counted by the products' own category ids first; unknown ids then count as none.
    QHash<QString, int> byId;
    qsizetype withoutId = 0;
    c.tillProducts.reserve(products.size());
    for (const Product &p : products) {
        if (!p.onTill)
            continue;
        c.tillProducts << p;
        if (p.categoryId)
            byId[*p.categoryId] += 1;
        else
            ++withoutId;
    }
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        if (const std::optional<ProductCategory> category = tree[it.key()])
            c.counts[category->id] += it.value();
        else
            withoutId += it.value();
    }
    if (withoutId > 0)
        c.counts[QString()] += int(withoutId);
    c.recent = soldRecently(c.tillProducts, recentLines);

    if (chosenChip == recentChip && !c.recent.isEmpty())
        c.validChip = recentChip;
    else if (chosenChip == noneChip && c.uncategorized() > 0)
        c.validChip = noneChip;
    else if (chosenChip != allChip && chosenChip != recentChip && chosenChip != noneChip && tree[chosenChip])
        c.validChip = chosenChip;
    else
        c.validChip = allChip;

    const QString trimmed = query.trimmed();
    c.searching = !trimmed.isEmpty();
    if (c.searching) {
        c.shown = found(products, trimmed);
    } else if (c.validChip == allChip) {
        c.shown = c.tillProducts;
    } else if (c.validChip == recentChip) {
        c.shown = c.recent;
    } else if (c.validChip == noneChip) {
        for (const Product &p : c.tillProducts) {
            if (!tree[p.categoryId])
                c.shown << p;
        }
    } else {
        const QStringList family = tree.family(c.validChip);
        const QSet<QString> members(family.cbegin(), family.cend());
        for (const Product &p : c.tillProducts) {
            if (p.categoryId && members.contains(*p.categoryId))
                c.shown << p;
        }
    }

    const QString language = l10n.isEnglish() ? u"en"_s : u"ar"_s;
    c.mainRow << Chip{std::nullopt, int(c.tillProducts.size()), ChipIcon::grid, allChip, allText.text(l10n)};
    if (!c.recent.isEmpty())
        c.mainRow << Chip{std::nullopt, int(c.recent.size()), ChipIcon::clock, recentChip, recentText.text(l10n)};
    for (const ProductCategory &main : tree.mains())
        c.mainRow << Chip{argb(main.color), c.familyCount(tree, main.id), ChipIcon::none, main.id, main.name(language)};
    if (c.uncategorized() > 0)
        c.mainRow << Chip{argb(uncategorizedArgb), c.uncategorized(), ChipIcon::none, noneChip, noneText.text(l10n)};

    if (!c.searching) {
        const bool category = c.validChip != allChip && c.validChip != recentChip && c.validChip != noneChip;
        const std::optional<ProductCategory> top = category ? tree.topOf(c.validChip) : std::nullopt;
        c.mainSelected = top ? top->id : c.validChip;
        if (top && tree.hasSubs(top->id)) {
            const QString name = top->name(language);
            const QString label = l10n.isEnglish() ? u"All "_s + name : name + u": الكل"_s;
            c.subRow << Chip{argb(top->color), c.familyCount(tree, top->id), ChipIcon::none, top->id, label};
            for (const ProductCategory &sub : tree.subsOf(top->id))
                c.subRow << Chip{argb(sub.color), c.familyCount(tree, sub.id), ChipIcon::none, sub.id, sub.name(language)};
            c.subSelected = c.validChip;
        }
    }
    return c;
}

int gridGap(bool compact) { return compact ? 10 : 12; }
int gridRowHeight(bool compact) { return compact ? 100 : 112; }

int gridColumns(int width, bool compact)
{
    const int g = gridGap(compact);
    const int t = compact ? 150 : 190;
    return std::clamp((width + g) / (t + g), 2, 8);
}

int pickerColumns(int width) { return std::clamp((width + 10) / 160, 2, 3); }

int pickerTileWidth(int width)
{
    const int n = pickerColumns(width);
    return (width - (n - 1) * 10) / n;
}

std::optional<Decimal> priceOf(const Product &product, const std::optional<ProductVariant> &variant)
{
    if (variant && variant->unitPrice)
        return variant->unitPrice;
    return product.unitPrice;
}

QList<Decimal> choicePrices(const Product &product)
{
    QList<Decimal> prices;
    for (const std::optional<ProductVariant> &choice : product.choices()) {
        if (const std::optional<Decimal> price = priceOf(product, choice))
            prices << *price;
    }
    std::sort(prices.begin(), prices.end());
    return prices;
}

bool hasPrice(const Product &product) { return !choicePrices(product).isEmpty(); }

bool pricesDiffer(const Product &product)
{
    const QList<Decimal> prices = choicePrices(product);
    return !prices.isEmpty() && prices.first() != prices.last();
}

QString priceAtTill(const AppLocalizations &l10n) { return priceAtTillText.text(l10n); }

QString priceText(const Product &product, const AppLocalizations &l10n)
{
    const QList<Decimal> prices = choicePrices(product);
    if (prices.isEmpty())
        return priceAtTill(l10n);
    if (prices.first() == prices.last())
        return Formats::moneyAmount(prices.first());
    return Formats::moneyAmount(prices.first()) + u" – "_s + Formats::moneyAmount(prices.last());
}

QString tileLabel(const Product &product, const AppLocalizations &l10n)
{
    const QString language = l10n.isEnglish() ? u"en"_s : u"ar"_s;
    return addText.text(l10n) + product.name(language) + labelSeparator.text(l10n) + priceText(product, l10n);
}

std::optional<ProductVariant> defaultChoice(const Product &product) { return product.variant(product.defaultVariant); }

QString quantityText(const Decimal &quantity) { return receipt_lines::rateText(quantity); }

Decimal totalQuantity(const ReceiptDraft &draft)
{
    Decimal total;
    for (const ReceiptLineDraft &line : draft.lines)
        total = total + line.quantity.value_or(Decimal(0));
    return total;
}

QString saleCount(const AppLocalizations &l10n, const ReceiptDraft &draft)
{
    if (draft.lines.isEmpty())
        return emptyText.text(l10n);
    return receipt_lines::countText(l10n, draft.lines);
}

ReceiptLineDraft oneOffLine(const QString &text, ReceiptLineDraft blank)
{
    const QString trimmed = text.trimmed();
    if (const std::optional<ItemType> type = itemTypeOf(trimmed)) {
        blank.itemCode = trimmed;
        blank.internalCode = internalCodeOf(trimmed);
        blank.itemType = *type;
        blank.description.clear();
    } else {
        blank.description = trimmed;
        blank.itemType = ItemType::egs;
        blank.itemCode.clear();
        blank.internalCode.clear();
    }
    return blank;
}

std::optional<QString> discountBadge(const ReceiptLineDraft &line)
{
    if (line.commercialDiscounts.isEmpty())
        return std::nullopt;
    const ReceiptDiscountDraft &d = line.commercialDiscounts.first();
    if (d.byRate())
        return minus + Formats::ltr(quantityText(*d.rate)) + u'%';
    if (d.amount && d.amount->isPositive())
        return minus + Formats::moneyAmount(*d.amount);
    return std::nullopt;
}

} // namespace ravlo::till
