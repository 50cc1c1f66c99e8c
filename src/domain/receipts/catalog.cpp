#include "domain/receipts/catalog.h"

#include "core/json/strict_json.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

void combine(std::size_t &seed, std::size_t h)
{
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashOf(const std::optional<QString> &text)
{
    return text ? qHash(*text) ^ 0x2545f491u : 0;
}

std::size_t hashOf(const std::optional<Decimal> &value)
{
    return value ? value->hash() ^ 0x2545f491u : 0;
}

} // namespace

// ---- ProductVariant

OrderedJson ProductVariant::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o["id"] = toJsonText(id);
    o["nameEn"] = toJsonText(nameEn.trimmed());
    o["nameAr"] = toJsonText(nameAr.trimmed());
    o["unitPrice"] = unitPrice ? OrderedJson(unitPrice->toPlainString()) : OrderedJson(nullptr);
    return o;
}

std::optional<ProductVariant> ProductVariant::fromJson(const OrderedJson &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto id = json.find("id");
    if (id == json.end() || !id->is_string() || id->get_ref<const std::string &>().empty())
        return std::nullopt;
    ProductVariant variant;
    variant.id = fromJsonText(*id);
    variant.nameEn = strict::stringOr(json, "nameEn", {});
    variant.nameAr = strict::stringOr(json, "nameAr", {});
    if (const OrderedJson *price = strict::member(json, "unitPrice"); price && price->is_string())
        variant.unitPrice = Decimal::parse(std::string_view(price->get_ref<const std::string &>()));
    return variant;
}

// ---- Product

std::optional<ProductVariant> Product::variant(const std::optional<QString> &variantId) const
{
    if (!variantId)
        return std::nullopt;
    for (const ProductVariant &v : variants) {
        if (v.id == *variantId)
            return v;
    }
    return std::nullopt;
}

// ---- CategoryTree

CategoryTree::CategoryTree(const QList<ProductCategory> &categories)
{
    // For parent look-ups a later category with the same id replaces an earlier one.
    QHash<QString, const ProductCategory *> latest;
    for (const ProductCategory &c : categories)
        latest.insert(c.id, &c);

    const auto parentOf = [&latest](const ProductCategory &c) -> const ProductCategory * {
        if (!c.parentId || *c.parentId == c.id)
            return nullptr;
        return latest.value(*c.parentId, nullptr);
    };

    for (const ProductCategory &c : categories) {
        if (!m_byId.contains(c.id))
            m_byId.insert(c.id, c);
        const ProductCategory *parent = parentOf(c);
        if (!parent || parentOf(*parent)) {
            m_mains.append(c);
        } else {
            m_mainOf.insert(c.id, parent->id);
            m_subs[parent->id].append(c);
        }
    }
}

std::optional<ProductCategory> CategoryTree::operator[](const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    const auto it = m_byId.constFind(*id);
    if (it == m_byId.constEnd())
        return std::nullopt;
    return *it;
}

QList<ProductCategory> CategoryTree::subsOf(const QString &id) const
{
    return m_subs.value(id);
}

bool CategoryTree::hasSubs(const QString &id) const
{
    const auto it = m_subs.constFind(id);
    return it != m_subs.constEnd() && !it->isEmpty();
}

QStringList CategoryTree::family(const QString &id) const
{
    QStringList ids{id};
    for (const ProductCategory &sub : m_subs.value(id))
        ids.append(sub.id);
    return ids;
}

std::optional<ProductCategory> CategoryTree::mainOf(const QString &id) const
{
    const auto it = m_mainOf.constFind(id);
    if (it == m_mainOf.constEnd())
        return std::nullopt;
    return (*this)[*it];
}

std::optional<ProductCategory> CategoryTree::topOf(const QString &id) const
{
    if (std::optional<ProductCategory> main = mainOf(id))
        return main;
    return (*this)[id];
}

QList<ProductCategory> CategoryTree::ordered() const
{
    QList<ProductCategory> all;
    for (const ProductCategory &main : m_mains) {
        all.append(main);
        all.append(m_subs.value(main.id));
    }
    return all;
}

} // namespace ravlo

std::size_t std::hash<ravlo::ProductVariant>::operator()(const ravlo::ProductVariant &v) const noexcept
{
    std::size_t seed = qHash(v.id);
    ravlo::combine(seed, qHash(v.nameEn));
    ravlo::combine(seed, qHash(v.nameAr));
    ravlo::combine(seed, ravlo::hashOf(v.unitPrice));
    return seed;
}

std::size_t std::hash<ravlo::Product>::operator()(const ravlo::Product &p) const noexcept
{
    std::size_t seed = qHash(p.id);
    for (const QString *part : {&p.itemCode, &p.internalCode, &p.nameEn, &p.nameAr, &p.unitType})
        ravlo::combine(seed, qHash(*part));
    ravlo::combine(seed, static_cast<std::size_t>(p.itemType));
    ravlo::combine(seed, ravlo::hashOf(p.unitPrice));
    for (const ravlo::TaxDraft &tax : p.taxes)
        ravlo::combine(seed, std::hash<ravlo::TaxDraft>()(tax));
    ravlo::combine(seed, ravlo::hashOf(p.categoryId));
    ravlo::combine(seed, p.onTill ? 1 : 2);
    for (const ravlo::ProductVariant &v : p.variants)
        ravlo::combine(seed, std::hash<ravlo::ProductVariant>()(v));
    ravlo::combine(seed, ravlo::hashOf(p.defaultVariant));
    return seed;
}

std::size_t std::hash<ravlo::ProductCategory>::operator()(const ravlo::ProductCategory &c) const noexcept
{
    std::size_t seed = qHash(c.id);
    ravlo::combine(seed, qHash(c.nameEn));
    ravlo::combine(seed, qHash(c.nameAr));
    ravlo::combine(seed, c.color);
    ravlo::combine(seed, static_cast<std::size_t>(c.position));
    ravlo::combine(seed, ravlo::hashOf(c.parentId));
    return seed;
}
