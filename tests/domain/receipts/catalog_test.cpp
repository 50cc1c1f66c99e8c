/*
 * Covers the JSON form of product variants, variant lookup and equality on products, and how a
 * flat list of categories becomes a tree of two levels. The variant tests separate three outcomes
 * on reading: an entry without a usable id is dropped, a bad price is merely left out, and a name
 * of the wrong type throws. The tree tests feed in awkward parent links and check that each
 * category still ends up as a main category or a direct subcategory of one.
 */
#include "domain/receipts/catalog.h"

#include "core/json/strict_json.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using ravlo::test::json;

// The English name repeats the id, and a category without a parentId is a main one.
ProductCategory category(const QString &id, std::optional<QString> parentId = std::nullopt)
{
    ProductCategory c;
    c.id = id;
    c.nameEn = id;
    c.parentId = std::move(parentId);
    return c;
}

// Reduces categories to their ids, so that one comparison checks both membership and order.
QStringList ids(const QList<ProductCategory> &categories)
{
    QStringList out;
    for (const ProductCategory &c : categories)
        out.append(c.id);
    return out;
}

} // namespace

// ---- ProductVariant

TEST(ProductVariant, WritesTrimmedNamesAndANullPriceWhenAbsent)
{
    // Names are trimmed on writing but the id keeps its spaces, since trimming it would make it a
    // different id. A missing price is written as an explicit null.
    const ProductVariant v{u" v1 "_s, u"  Large "_s, u" كبير\t"_s, std::nullopt};
    EXPECT_EQ(v.toJson().dump(), R"({"id":" v1 ","nameEn":"Large","nameAr":"كبير","unitPrice":null})");
    // The price is written as text with its trailing zero dropped: "12.50" becomes "12.5". An
    // unset name is written as an empty string.
    const ProductVariant priced{u"v2"_s, u"Small"_s, QString(), Decimal::fromString("12.50")};
    EXPECT_EQ(priced.toJson().dump(), R"({"id":"v2","nameEn":"Small","nameAr":"","unitPrice":"12.5"})");
}

TEST(ProductVariant, ReadsBackEqualAndRewritesTheSameBytes)
{
    for (const ProductVariant &v : {ProductVariant{u"v1"_s, u"Large"_s, u"كبير"_s, Decimal::fromString("0.00001")},
                                    ProductVariant{u"v2"_s, QString(), QString(), std::nullopt}}) {
        const std::string written = v.toJson().dump();
        const std::optional<ProductVariant> read = ProductVariant::fromJson(OrderedJson::parse(written));
        // Stops before the optional is dereferenced below, which would be undefined behaviour if
        // nothing had been read.
        ASSERT_TRUE(read.has_value()) << written;
        EXPECT_EQ(*read, v);
        // Values that compare equal must hash equal, or lookups in hashed containers would miss
        // them.
        EXPECT_EQ(std::hash<ProductVariant>()(*read), std::hash<ProductVariant>()(v));
        EXPECT_EQ(read->toJson().dump(), written);
    }
}

TEST(ProductVariant, EntriesWithoutAUsableIdReadAsNone)
{
    // None of these throws. A numeric id is as unusable as a missing one, so the last entry is
    // dropped despite its valid name.
    const char *cases[] = {
        R"("v1")", R"([])", R"(null)", R"({})", R"({"id":""})", R"({"id":null})", R"({"id":7,"nameEn":"x"})",
    };
    for (const char *text : cases)
        EXPECT_EQ(ProductVariant::fromJson(json(text)), std::nullopt) << text;
}

TEST(ProductVariant, PriceIsReadOnlyFromADecimalString)
{
    // A price in exponent form is fine, "1E+2" being 100. A JSON number is not converted, even
    // though 12.5 looks usable. In each row the variant itself survives, only without a price.
    const std::pair<const char *, std::optional<Decimal>> cases[] = {
        {R"({"id":"v","unitPrice":"12.5"})", Decimal::fromString("12.5")},
        {R"({"id":"v","unitPrice":"1E+2"})", Decimal(100)},
        {R"({"id":"v","unitPrice":12.5})", std::nullopt},
        {R"({"id":"v","unitPrice":"twelve"})", std::nullopt},
        {R"({"id":"v","unitPrice":null})", std::nullopt},
        {R"({"id":"v"})", std::nullopt},
    };
    for (const auto &[text, price] : cases) {
        const std::optional<ProductVariant> v = ProductVariant::fromJson(json(text));
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(v->unitPrice, price) << text;
    }
}

TEST(ProductVariant, NamesOfAnotherTypeFail)
{
    // Wrongly typed names are an error, unlike wrongly typed prices, and the exception tells which
    // of the two names was at fault.
    const std::pair<const char *, QString> cases[] = {
        {R"({"id":"v","nameEn":5})", u"nameEn"_s},
        {R"({"id":"v","nameAr":{"ar":"x"}})", u"nameAr"_s},
    };
    for (const auto &[text, field] : cases) {
        try {
            ProductVariant::fromJson(json(text));
            ADD_FAILURE() << "read " << text;
        } catch (const JsonFormatError &e) {
            EXPECT_EQ(e.field(), field) << text;
        }
    }
    // Null is not a wrong type here: it reads as an empty name and does not throw.
    const std::optional<ProductVariant> nulls = ProductVariant::fromJson(json(R"({"id":"v","nameEn":null})"));
    ASSERT_TRUE(nulls.has_value());
    EXPECT_EQ(nulls->nameEn, QString());
}

// ---- Product

TEST(Product, VariantIsTheFirstWithExactlyThatId)
{
    Product p;
    // Two variants share the id "a", so the lookup has to settle for the earlier one. "A" finds
    // nothing because ids are compared with their letter case.
    p.variants = {{u"a"_s, u"First"_s, {}, {}}, {u"b"_s, u"B"_s, {}, {}}, {u"a"_s, u"Second"_s, {}, {}}};
    EXPECT_EQ(p.variant(u"a"_s)->nameEn, u"First"_s);
    EXPECT_EQ(p.variant(u"b"_s)->nameEn, u"B"_s);
    EXPECT_EQ(p.variant(u"A"_s), std::nullopt);
    EXPECT_EQ(p.variant(u"c"_s), std::nullopt);
    EXPECT_EQ(p.variant(std::nullopt), std::nullopt);
}

TEST(Product, EqualityAndHashCoverTaxesAndVariantsInOrder)
{
    Product a;
    a.id = u"p1"_s;
    // Written as 10.0 here and as 10 in the copy. Both equality and hash must go by the numeric
    // value and not by the number of decimals.
    a.unitPrice = Decimal::fromString("10.0");
    a.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}, TaxDraft{u"T4"_s, u"W001"_s, Decimal(1), {}}};
    Product b = a;
    b.unitPrice = Decimal(10);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Product>()(a), std::hash<Product>()(b));
    // The same two taxes in another order make a different product.
    std::swap(b.taxes[0], b.taxes[1]);
    EXPECT_NE(a, b);
}

// ---- CategoryTree

TEST(CategoryTree, SelfParentsAndUnknownParentsAreMainCategories)
{
    // Three ways to have no usable parent: naming oneself, naming an id that is not in the list,
    // and naming none. Each leads to a main category, so a bad link never hides an entry.
    const CategoryTree tree({category(u"a"_s, u"a"_s), category(u"b"_s, u"missing"_s), category(u"c"_s)});
    EXPECT_EQ(ids(tree.mains()), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    for (const QString &id : {u"a"_s, u"b"_s, u"c"_s}) {
        EXPECT_FALSE(tree.hasSubs(id));
        // For a main category mainOf() gives nothing, while topOf() gives the category itself.
        EXPECT_EQ(tree.mainOf(id), std::nullopt);
        EXPECT_EQ(tree.topOf(id)->id, id);
    }
}

TEST(CategoryTree, NeverGrowsBeyondTwoLevels)
{
    // c sits under the subcategory b, so it stands as a main category of its own.
    const CategoryTree tree({category(u"c"_s, u"b"_s), category(u"a"_s), category(u"b"_s, u"a"_s)});
    EXPECT_EQ(ids(tree.mains()), (QStringList{u"c"_s, u"a"_s}));
    EXPECT_EQ(ids(tree.subsOf(u"a"_s)), QStringList{u"b"_s});
    // Although c names b as its parent, b is already a subcategory and may not have any of its
    // own.
    EXPECT_TRUE(tree.subsOf(u"b"_s).isEmpty());
    EXPECT_EQ(tree.mainOf(u"b"_s)->id, u"a"_s);
    EXPECT_EQ(tree.mainOf(u"c"_s), std::nullopt);
}

TEST(CategoryTree, CategoriesNamingEachOtherAreBothMain)
{
    // Each names the other, so neither can be placed below a main category. Making both main keeps
    // them reachable.
    const CategoryTree tree({category(u"x"_s, u"y"_s), category(u"y"_s, u"x"_s)});
    EXPECT_EQ(ids(tree.mains()), (QStringList{u"x"_s, u"y"_s}));
    EXPECT_FALSE(tree.hasSubs(u"x"_s));
    EXPECT_FALSE(tree.hasSubs(u"y"_s));
}

TEST(CategoryTree, KeepsListOrderForMainsAndForEachMainsSubs)
{
    // "tea" comes before its parent "drinks", so the tree cannot rely on parents being listed
    // first. ordered() puts each main category directly before its own subcategories: food, bread,
    // then drinks with its three.
    const CategoryTree tree({category(u"tea"_s, u"drinks"_s), category(u"food"_s), category(u"drinks"_s),
                             category(u"juice"_s, u"drinks"_s), category(u"bread"_s, u"food"_s),
                             category(u"coffee"_s, u"drinks"_s)});
    EXPECT_EQ(ids(tree.mains()), (QStringList{u"food"_s, u"drinks"_s}));
    EXPECT_EQ(ids(tree.subsOf(u"drinks"_s)), (QStringList{u"tea"_s, u"juice"_s, u"coffee"_s}));
    EXPECT_EQ(ids(tree.ordered()),
              (QStringList{u"food"_s, u"bread"_s, u"drinks"_s, u"tea"_s, u"juice"_s, u"coffee"_s}));
    EXPECT_EQ(tree.family(u"drinks"_s), (QStringList{u"drinks"_s, u"tea"_s, u"juice"_s, u"coffee"_s}));
    // A subcategory's family is itself alone; its parent and siblings are not included.
    EXPECT_EQ(tree.family(u"tea"_s), QStringList{u"tea"_s});
    EXPECT_EQ(tree.family(u"nothing"_s), QStringList{u"nothing"_s});
    EXPECT_EQ(tree.topOf(u"juice"_s)->id, u"drinks"_s);
    EXPECT_EQ(tree.topOf(u"nothing"_s), std::nullopt);
}

TEST(CategoryTree, LooksUpTheFirstCategoryOfAnId)
{
    ProductCategory first = category(u"a"_s);
    first.nameEn = u"First"_s;
    ProductCategory second = category(u"a"_s);
    second.nameEn = u"Second"_s;
    // With a repeated id the earlier entry wins, as it does for variants. Looking up no id at all
    // gives nothing.
    const CategoryTree tree({first, second});
    EXPECT_EQ(tree[u"a"_s]->nameEn, u"First"_s);
    EXPECT_EQ(tree[u"b"_s], std::nullopt);
    EXPECT_EQ(tree[std::nullopt], std::nullopt);
    EXPECT_EQ(CategoryTree().mains().size(), 0);
}
