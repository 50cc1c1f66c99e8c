/*
 * Stores products and their categories in SQLite and reads them back for a single environment,
 * whose key is bound into the list queries and saved with each row. Lists of taxes and variants
 * are packed into JSON text columns on the way in and unpacked by the row readers on the way out.
 * One-off reads and watches share the same statement and row reader, so both give the same order
 * and the same values. Writes that need several statements put them in a lambda that the database
 * runs as one transaction, with a single timestamp taken beforehand.
 */
#include "data/repositories/catalog_repository_impl.h"

#include "core/json/strict_json.h"
#include "core/logging/logger.h"
#include "data/local/database/app_database.h"
#include "data/local/json_text.h"

#include <QHash>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &catalogLog()
{
    return Logger::get(u"CatalogRepository");
}

// Must stay above kSelectProducts, which is built from it: within one source file such constants
// are initialised from top to bottom. productFromRow reads columns by name, so a column it needs
// has to be listed here, though the order is free.
const QString kProductColumns =
    u"id, item_code, item_type, internal_code, name_en, name_ar, unit_type, unit_price, taxes, category_id, "
    "on_till, variants, default_variant"_s;

// NOCASE folds only the ASCII letters, so "apple" sorts next to "Apple" while accented letters of
// different case stay apart.
const QString kSelectProducts =
    u"SELECT "_s + kProductColumns + u" FROM products WHERE env = ? ORDER BY name_en COLLATE NOCASE"_s;

// Two categories can share a position, for instance when one was left out of a reordering; the
// older one then comes first.
const QString kSelectCategories =
    u"SELECT id, name_en, name_ar, color, position, parent_id FROM product_categories WHERE env = ? "
    "ORDER BY position, created_at"_s;

} // namespace

// created_at is left out of the update, so a product keeps the time of its first save.
const QString CatalogRepositoryImpl::upsertProductSql =
    u"INSERT INTO products (id, env, item_code, item_type, internal_code, name_en, name_ar, unit_type, unit_price, "
    "taxes, category_id, on_till, variants, default_variant, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(id) DO UPDATE SET env = excluded.env, item_code = excluded.item_code, "
    "item_type = excluded.item_type, internal_code = excluded.internal_code, name_en = excluded.name_en, "
    "name_ar = excluded.name_ar, unit_type = excluded.unit_type, unit_price = excluded.unit_price, "
    "taxes = excluded.taxes, category_id = excluded.category_id, on_till = excluded.on_till, "
    "variants = excluded.variants, default_variant = excluded.default_variant, updated_at = excluded.updated_at"_s;

namespace {

// As with products, created_at is missing from the update, so the time of the first save survives,
// and with it the order among categories of equal position. Nine values are bound, the last two
// being the same time.
const QString kUpsertCategory =
    u"INSERT INTO product_categories (id, env, name_en, name_ar, color, position, parent_id, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(id) DO UPDATE SET env = excluded.env, name_en = excluded.name_en, name_ar = excluded.name_ar, "
    "color = excluded.color, position = excluded.position, parent_id = excluded.parent_id, "
    "updated_at = excluded.updated_at"_s;

// A set of ids travels as one bound JSON array, read back with json_each: one statement text
// whatever the number of ids, and no limit on bound parameters.
const QString kIdIn = u"IN (SELECT value FROM json_each(?))"_s;

// Gives the text to bind to the placeholder in kIdIn. No ids give an empty array, for which
// json_each yields no rows, so the condition matches nothing.
QString catalogIdArray(const QStringList &ids)
{
    OrderedJson array = OrderedJson::array();
    for (const QString &id : ids)
        array.push_back(toJsonText(id));
    return jsonText(array);
}

QString taxesText(const QList<TaxDraft> &taxes)
{
    OrderedJson array = OrderedJson::array();
    for (const TaxDraft &tax : taxes)
        array.push_back(tax.toJson());
    return jsonText(array);
}

QString variantsText(const QList<ProductVariant> &variants)
{
    OrderedJson array = OrderedJson::array();
    for (const ProductVariant &variant : variants)
        array.push_back(variant.toJson());
    return jsonText(array);
}

// Text that does not parse and text that holds something other than an array both end in an
// exception, which the two readers below turn into a warning and an empty list.
OrderedJson parseArray(const QString &text)
{
    OrderedJson json = OrderedJson::parse(text.toStdString());
    if (!json.is_array())
        throw std::runtime_error("not a JSON array");
    return json;
}

// All or nothing: one element that is not an object discards the taxes already read too. With two
// good taxes followed by a number, the result is an empty list, not the first two. The product
// itself still loads.
QList<TaxDraft> readProductTaxes(const QString &productId, const QString &text)
{
    try {
        QList<TaxDraft> taxes;
        for (const OrderedJson &element : parseArray(text)) {
            if (!element.is_object())
                throw std::runtime_error("a tax that is not a JSON object");
            taxes.append(TaxDraft::fromJson(element));
        }
        return taxes;
    } catch (const std::exception &e) {
        catalogLog().warning(u"Unreadable taxes of product "_s + productId + u": "_s + QString::fromUtf8(e.what()));
        return {};
    }
}

// More lenient than the taxes: an element that gives no variant is skipped without a warning and
// the others are kept. Only an exception, such as from text that is not an array, empties the
// whole list.
QList<ProductVariant> readVariants(const QString &productId, const QString &text)
{
    try {
        QList<ProductVariant> variants;
        for (const OrderedJson &element : parseArray(text)) {
            if (std::optional<ProductVariant> variant = ProductVariant::fromJson(element))
                variants.append(std::move(*variant));
        }
        return variants;
    } catch (const std::exception &e) {
        catalogLog().warning(u"Unreadable variants of product "_s + productId + u": "_s + QString::fromUtf8(e.what()));
        return {};
    }
}

// Values for upsertProductSql, matched to its 16 placeholders by position alone, so a column added
// there needs its value at the same place here. The time is given twice, for created_at and
// updated_at; when the row exists already, only the second takes effect. A missing price is bound
// as NULL.
SqlArgs productArgs(const Product &p, const QString &env, const SqlValue &now)
{
    // A default that names none of the variants is not kept.
    std::optional<QString> defaultVariant;
    if (const std::optional<ProductVariant> found = p.variant(p.defaultVariant))
        defaultVariant = found->id;
    return {p.id,
            env,
            p.itemCode.trimmed(),
            code(p.itemType),
            p.internalCode.trimmed(),
            p.nameEn.trimmed(),
            p.nameAr.trimmed(),
            p.unitType,
            p.unitPrice ? SqlValue(p.unitPrice->toString()) : SqlValue(),
            taxesText(p.taxes),
            p.categoryId,
            p.onTill,
            variantsText(p.variants),
            defaultVariant,
            now,
            now};
}

} // namespace

// The environment's key is copied, so the environment object is not needed afterwards. The
// database and the clock are held by reference and must outlive the repository.
CatalogRepositoryImpl::CatalogRepositoryImpl(AppDatabase &db, const EtaEnvironment &environment, const Clock &clock)
    : m_db(db), m_env(environment.storageKey()), m_clock(clock)
{
}

Product CatalogRepositoryImpl::productFromRow(const SqlRow &row)
{
    Product p;
    p.id = row.text("id");
    p.itemCode = row.text("item_code");
    p.itemType = tryParseItemType(row.text("item_type")).value_or(ItemType::egs);
    p.internalCode = row.text("internal_code");
    p.nameEn = row.text("name_en");
    p.nameAr = row.text("name_ar");
    p.unitType = row.text("unit_type");
    if (const std::optional<QString> price = row.optText("unit_price"))
        p.unitPrice = Decimal::parse(*price);
    // Needs p.id to be set already: the id names the product in the warning about unreadable text.
    // The same holds for the variants below.
    p.taxes = readProductTaxes(p.id, row.text("taxes"));
    p.categoryId = row.optText("category_id");
    p.onTill = row.boolean("on_till");
    p.variants = readVariants(p.id, row.text("variants"));
    p.defaultVariant = row.optText("default_variant");
    return p;
}

ProductCategory CatalogRepositoryImpl::categoryFromRow(const SqlRow &row)
{
    ProductCategory c;
    c.id = row.text("id");
    c.nameEn = row.text("name_en");
    c.nameAr = row.text("name_ar");
    // Colours are saved widened to 64 bits, so one with the top bit set stays positive: 0xFF000000
    // is stored as 4278190080, and this cast brings back the same 32 bits.
    c.color = static_cast<std::uint32_t>(row.integer("color"));
    c.position = static_cast<int>(row.integer("position"));
    c.parentId = row.optText("parent_id");
    return c;
}

QCoro::Task<QList<Product>> CatalogRepositoryImpl::products()
{
    // (gcc 12 cannot build a braced list inside a co_await expression)
    SqlArgs args{m_env};
    co_return co_await m_db.select(kSelectProducts, std::move(args), &productFromRow);
}

WatchStream<QList<Product>> CatalogRepositoryImpl::watchProducts()
{
    return m_db.watch(kSelectProducts, {m_env}, &productFromRow);
}

QCoro::Task<QList<ProductCategory>> CatalogRepositoryImpl::categories()
{
    SqlArgs args{m_env};
    co_return co_await m_db.select(kSelectCategories, std::move(args), &categoryFromRow);
}

WatchStream<QList<ProductCategory>> CatalogRepositoryImpl::watchCategories()
{
    return m_db.watch(kSelectCategories, {m_env}, &categoryFromRow);
}

// All products are saved or none, and they share one timestamp. An empty list returns before a
// transaction is opened.
QCoro::Task<> CatalogRepositoryImpl::saveProducts(QList<Product> products)
{
    if (products.isEmpty())
        co_return;
    const SqlValue now = m_clock.nowUtc();
    // (gcc 12 mishandles a lambda built inside a co_await expression: it is built beforehand)
    auto body = [products = std::move(products), env = m_env, now](SqlSession &s) {
        for (const Product &p : products)
            s.execute(upsertProductSql, productArgs(p, env, now));
    };
    co_await m_db.transaction(std::move(body));
}

// Saves the category and, if a set of products is given, makes that set its exact membership.
// Without a set the products are left alone; an empty set is different and takes every product of
// this environment out of the category.
QCoro::Task<> CatalogRepositoryImpl::saveCategory(ProductCategory category, std::optional<QSet<QString>> products)
{
    const SqlValue now = m_clock.nowUtc();
    auto body = [category = std::move(category), products = std::move(products), env = m_env, now](SqlSession &s) {
        const bool exists =
            s.selectInteger(u"SELECT COUNT(*) FROM product_categories WHERE id = ?"_s, {category.id}).value_or(0) > 0;
        // A new category goes after every category of the environment, main or sub.
        std::int64_t position = category.position;
        if (!exists) {
            const std::optional<std::int64_t> highest =
                s.selectInteger(u"SELECT MAX(position) FROM product_categories WHERE env = ?"_s, {env});
            // With a highest position of 4 the new category gets 5, and the first one of an
            // environment gets 0. An existing category keeps the position the caller passed in.
            position = highest ? *highest + 1 : 0;
        }
        s.execute(kUpsertCategory, {category.id, env, category.nameEn.trimmed(), category.nameAr.trimmed(),
                                    std::int64_t(category.color), position, category.parentId, now, now});
        if (!products)
            return;

        struct Member
        {
            QString id;
            bool inCategory;
        };
        // Fetches the products that are in the category now or should be. IS rather than = makes
        // in_category false, not NULL, for a product without a category. Ids unknown in this
        // environment find no row and drop out.
        const QList<Member> candidates =
            s.select(u"SELECT id, category_id IS ? AS in_category FROM products WHERE env = ? AND (category_id = ? OR id "_s
                         + kIdIn + u")"_s,
                     {category.id, env, category.id, catalogIdArray(products->values())},
                     [](const SqlRow &row) { return Member{row.text(0), row.boolean(1)}; });
        // Only differences are written, so unchanged products keep their updated_at. If the
        // category holds A and B and the set is B and C, A loses its category, B is skipped and C
        // is moved in, leaving whatever category it had.
        for (const Member &m : candidates) {
            const bool wanted = products->contains(m.id);
            if (wanted == m.inCategory)
                continue;
            s.execute(u"UPDATE products SET category_id = ?, updated_at = ? WHERE id = ?"_s,
                      {wanted ? SqlValue(category.id) : SqlValue(), now, m.id});
        }
    };
    co_await m_db.transaction(std::move(body));
}

// Gives each listed category its index in the list as position. Listing b, a, b puts a at 1 and b
// at 2. Ids that are not categories of this environment are ignored, and categories not listed
// keep their position.
QCoro::Task<> CatalogRepositoryImpl::reorderCategories(QStringList ids)
{
    const SqlValue now = m_clock.nowUtc();
    auto body = [ids = std::move(ids), env = m_env, now](SqlSession &s) {
        QHash<QString, int> index;
        for (int i = 0; i < ids.size(); ++i)
            index.insert(ids[i], i); // a repeated id keeps its last index
        struct Placed
        {
            QString id;
            std::int64_t position;
        };
        const QList<Placed> existing =
            s.select(u"SELECT id, position FROM product_categories WHERE env = ?"_s, {env},
                     [](const SqlRow &row) { return Placed{row.text(0), row.integer(1)}; });
        for (const Placed &c : existing) {
            const auto it = index.constFind(c.id);
            if (it == index.constEnd() || *it == c.position)
                continue;
            s.execute(u"UPDATE product_categories SET position = ?, updated_at = ? WHERE id = ?"_s, {*it, now, c.id});
        }
    };
    co_await m_db.transaction(std::move(body));
}

// Deletes the category together with its subcategories; their products stay but end up without a
// category. The family is collected first, since the subcategories are found through parent_id and
// both later statements need the same ids.
QCoro::Task<> CatalogRepositoryImpl::deleteCategory(QString id)
{
    const SqlValue now = m_clock.nowUtc();
    auto body = [id = std::move(id), env = m_env, now](SqlSession &s) {
        // The tree has two levels: the direct subcategories are all there is below.
        QStringList family{id};
        family << s.select(u"SELECT id FROM product_categories WHERE env = ? AND parent_id = ?"_s, {env, id},
                           [](const SqlRow &row) { return row.text(0); });
        const QString members = catalogIdArray(family);
        s.execute(u"UPDATE products SET category_id = NULL, updated_at = ? WHERE env = ? AND category_id "_s + kIdIn,
                  {now, env, members});
        s.execute(u"DELETE FROM product_categories WHERE id "_s + kIdIn, {members});
    };
    co_await m_db.transaction(std::move(body));
}

// Matches by id alone, which is enough because the id is the conflict key of the upsert and so
// unique across environments.
QCoro::Task<> CatalogRepositoryImpl::deleteProduct(QString id)
{
    SqlArgs args{std::move(id)};
    co_await m_db.execute(u"DELETE FROM products WHERE id = ?"_s, std::move(args));
}

// One statement removes the whole set, so no explicit transaction is needed. Ids belonging to
// another environment are left in place.
QCoro::Task<> CatalogRepositoryImpl::deleteProducts(QSet<QString> ids)
{
    if (ids.isEmpty())
        co_return;
    SqlArgs args{m_env, catalogIdArray(ids.values())};
    co_await m_db.execute(u"DELETE FROM products WHERE env = ? AND id "_s + kIdIn, std::move(args));
}

} // namespace ravlo
