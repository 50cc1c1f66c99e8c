/*
 * Implements the till's catalogue values: picking names by language, searching, making receipt
 * lines, and placing categories in a tree. Products, variants and categories share pick for their
 * names, and a product's variant choice flows through nameWith and toLine into a receipt line.
 * CategoryTree does its work in the constructor, which files copies of the categories into lists
 * and hashes; its other methods just read those. The two functions at the end read item codes by
 * their shape.
 */
#include "domain/receipts/catalog.h"

#include "core/json/white_space.h"
#include "core/utils/arabic_text.h"
#include "domain/entities/code_patterns.h"
#include "domain/entities/field_list.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// The catalogue's values are stored in columns, not as JSON: these lists serve their hashes.

template<>
struct field_list::FieldList<ProductVariant>
{
    template<typename S, typename V>
    static void visit(S &p, V &&v)
    {
        v("id", p.id);
        v("nameEn", p.nameEn);
        v("nameAr", p.nameAr);
        v("unitPrice", p.unitPrice);
    }
};

// Equality compares all members, so a hash may leave a field out at the cost of collisions, but
// must not take in anything equality ignores.
template<>
struct field_list::FieldList<Product>
{
    template<typename S, typename V>
    static void visit(S &p, V &&v)
    {
        v("id", p.id);
        v("itemCode", p.itemCode);
        v("itemType", p.itemType);
        v("internalCode", p.internalCode);
        v("nameEn", p.nameEn);
        v("nameAr", p.nameAr);
        v("unitType", p.unitType);
        v("unitPrice", p.unitPrice);
        v("taxes", p.taxes);
        v("categoryId", p.categoryId);
        v("onTill", p.onTill);
        v("variants", p.variants);
        v("defaultVariant", p.defaultVariant);
    }
};

template<>
struct field_list::FieldList<ProductCategory>
{
    template<typename S, typename V>
    static void visit(S &c, V &&v)
    {
        v("id", c.id);
        v("nameEn", c.nameEn);
        v("nameAr", c.nameAr);
        v("color", c.color);
        v("position", c.position);
        v("parentId", c.parentId);
    }
};

namespace {

// The name in the asked language when it is not blank, else the other one; both as stored.
const QString &pick(QStringView language, const QString &english, const QString &arabic)
{
    // The result refers to one of the two arguments, so both must outlive its use; the name
    // methods copy it at once.
    const bool arabicAsked = language == u"ar";
    const QString &asked = arabicAsked ? arabic : english;
    if (!trimmedText(asked).isEmpty())
        return asked;
    // Returned without a blank check of its own: asked for "ar" with a blank Arabic name and "Tea"
    // in English it gives "Tea", and with both blank the result is blank too.
    return arabicAsked ? english : arabic;
}

} // namespace

// ---- ProductVariant

QString ProductVariant::name(QStringView language) const
{
    return pick(language, nameEn, nameAr);
}

OrderedJson ProductVariant::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o["id"] = toJsonText(id);
    o["nameEn"] = toJsonText(nameEn.trimmed());
    o["nameAr"] = toJsonText(nameAr.trimmed());
    // Written as text so that the decimal keeps its exact digits. The null of an absent price is
    // not a string, so fromJson reads it back as absent.
    o["unitPrice"] = unitPrice ? OrderedJson(unitPrice->toPlainString()) : OrderedJson(nullptr);
    return o;
}

std::optional<ProductVariant> ProductVariant::fromJson(const OrderedJson &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto id = json.find("id");
    // The order of the tests matters: get_ref throws on a value that is not a string, so is_string
    // has to come first.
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

QString Product::name(QStringView language) const
{
    return pick(language, nameEn, nameAr);
}

QString Product::nameWith(const std::optional<ProductVariant> &v, QStringView language) const
{
    if (!v)
        return name(language);
    return name(language) + u" ("_s + v->name(language) + u')';
}

QList<std::optional<ProductVariant>> Product::choices() const
{
    QList<std::optional<ProductVariant>> all;
    // Looks the default up and does not just test that it is set, so an id whose variant is gone
    // still offers the plain product. With variants S and M, a default of M gives S, M, and no
    // default gives none, S, M; the default is not moved to the front.
    if (!variant(defaultVariant))
        all.append(std::nullopt);
    for (const ProductVariant &v : variants)
        all.append(v);
    return all;
}

bool Product::matches(const QString &query) const
{
    const QString wanted = normalizeArabic(query.trimmed());
    if (wanted.isEmpty())
        return true;
    for (const QString *field : {&nameEn, &nameAr, &itemCode, &internalCode}) {
        if (normalizeArabic(*field).contains(wanted))
            return true;
    }
    return false;
}

bool Product::hasCode(const QString &query) const
{
    const QString wanted = query.trimmed().toLower();
    // Without the empty check a blank query would equal the empty internal code of a product that
    // has none.
    return !wanted.isEmpty() && (itemCode.toLower() == wanted || internalCode.toLower() == wanted);
}

ReceiptLineDraft Product::toLine(const QString &lineId, QStringView language,
                                 const std::optional<ProductVariant> &v) const
{
    ReceiptLineDraft line;
    line.id = lineId;
    line.productId = id;
    if (v)
        line.variantId = v->id;
    line.internalCode = internalCode;
    line.description = nameWith(v, language);
    line.itemType = itemType;
    line.itemCode = itemCode;
    line.unitType = unitType;
    line.quantity = Decimal(1);
    // A variant at 25 of a product at 20 gives 25, a variant without a price gives 20, and the
    // line has no price when neither has one.
    line.unitPrice = v && v->unitPrice ? v->unitPrice : unitPrice;
    line.taxes = taxes;
    return line;
}

// ---- ProductCategory

QString ProductCategory::name(QStringView language) const
{
    return pick(language, nameEn, nameAr);
}

// ---- CategoryTree

CategoryTree::CategoryTree(const QList<ProductCategory> &categories)
{
    // For parent look-ups a later category with the same id replaces an earlier one.
    QHash<QString, const ProductCategory *> latest;
    // The pointers lead into the caller's list, which is enough because the map lives no longer
    // than the constructor; the members keep copies.
    for (const ProductCategory &c : categories)
        latest.insert(c.id, &c);

    const auto parentOf = [&latest](const ProductCategory &c) -> const ProductCategory * {
        // A category naming itself counts as having no parent. Otherwise it would look like a
        // subcategory in the test below, and its own children could not be placed under it.
        if (!c.parentId || *c.parentId == c.id)
            return nullptr;
        return latest.value(*c.parentId, nullptr);
    };

    for (const ProductCategory &c : categories) {
        if (!m_byId.contains(c.id))
            m_byId.insert(c.id, c);
        const ProductCategory *parent = parentOf(c);
        // With B under A and C under B, B is filed under A, while C becomes a main category
        // because its parent B has a parent. The test asks whether the parent names a listed
        // parent, not where that parent was filed, so a D under C is a main category too. This
        // keeps the depth at two and needs no loop to cope with cycles.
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
    // An unknown id adds nothing here, so the result then holds just the id asked for.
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
    // Each key of m_subs is the id of a category the constructor put in m_mains, so walking the
    // main categories reaches every subcategory.
    for (const ProductCategory &main : m_mains) {
        all.append(main);
        all.append(m_subs.value(main.id));
    }
    return all;
}

QString CategoryTree::pathOf(const ProductCategory &category, QStringView language) const
{
    if (const std::optional<ProductCategory> main = mainOf(category.id))
        return main->name(language) + u" \u203A "_s + category.name(language);
    return category.name(language);
}

std::optional<ItemType> itemTypeOf(const QString &code)
{
    const QStringView trimmed = trimmedText(code);
    // The prefix alone decides here, while internalCodeOf wants the full shape: "EG-12" is EGS by
    // this test, yet internalCodeOf returns it whole.
    if (trimmed.startsWith(u"EG-", Qt::CaseInsensitive))
        return ItemType::egs;
    if (code_patterns::isGs1Code(trimmed))
        return ItemType::gs1;
    return std::nullopt;
}

QString internalCodeOf(const QString &code, Qt::CaseSensitivity prefixCase)
{
    const QStringView trimmed = trimmedText(code);
    const QStringView rest = code_patterns::egsRest(trimmed, prefixCase);
    // A null rest means the code does not have the EGS shape: "EG-123456789-A1" gives "A1", "A1"
    // stays "A1". Both views point into the code, so toString makes the copy that outlives it.
    return (rest.isNull() ? trimmed : rest).toString();
}

} // namespace ravlo

// Stands outside ravlo because members of std::hash specialisations cannot be defined inside
// another namespace, and below the field lists that the hashes use.
RAVLO_DEFINE_FIELD_LIST_HASH(ProductVariant)
RAVLO_DEFINE_FIELD_LIST_HASH(Product)
RAVLO_DEFINE_FIELD_LIST_HASH(ProductCategory)
