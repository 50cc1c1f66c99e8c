/*
 * Checks the rules behind the product catalogue: category colours and counts, product problems,
 * prices with tax, item codes and their requests, filtering and search, reordering, and bulk
 * changes. Most tests call plain functions on small lists made by three builders, often with a
 * table of named cases whose name is printed on failure. The last test works on a database: it
 * stores products through a repository, changes them through the same one and reads the rows back
 * with SQL.
 */
#include "presentation/features/products/catalogue_rules.h"

#include "data/local/database/database_fixture.h"
#include "data/repositories/catalog_repository_impl.h"

#include "support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

namespace {

// The parse result is dereferenced without a check, so pass only literals that are valid decimals.
Decimal catalogueDec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

// Both names repeat the id, and the parent is given by id without checking that it exists. That
// lets tests build missing parents and cycles.
ProductCategory category(const QString &id, std::optional<QString> parent = std::nullopt, std::uint32_t colour = 0)
{
    ProductCategory c;
    c.id = id;
    c.nameEn = id;
    c.nameAr = id;
    c.parentId = std::move(parent);
    c.color = colour;
    return c;
}

// The English name is "Product " plus the id, which the search tests rely on. There is no Arabic
// name and no price, so a test that needs them sets them itself.
Product product(const QString &id, std::optional<QString> categoryId = std::nullopt, const QString &itemCode = {})
{
    Product p;
    p.id = id;
    p.nameEn = u"Product "_s + id;
    p.unitType = u"EA"_s;
    p.categoryId = std::move(categoryId);
    p.itemCode = itemCode;
    p.onTill = true;
    return p;
}

EgsCodeRequest request(const QString &code, CodeRequestStatus status, bool active = true)
{
    EgsCodeRequest r;
    r.itemCode = code;
    r.status = status;
    r.active = active;
    return r;
}

TEST(CatalogueRulesTest, NewCategoryTakesItsParentsColourElseTheFirstUnusedOne)
{
    struct Case
    {
        const char *name;
        QList<ProductCategory> categories;
        std::optional<QString> parent;
        std::uint32_t expected;
    };
    // One category for each palette colour, so no colour is left unused. The colour number serves
    // as the id, which keeps the ids distinct.
    const QList<ProductCategory> allEight = [] {
        QList<ProductCategory> list;
        for (std::uint32_t c : categoryPalette())
            list << category(QString::number(c), std::nullopt, c);
        return list;
    }();
    // With the first two palette colours in use, the third, 0xFF2BD4A4, is next. When all are used
    // the choice returns to the first. The parent "gone" is not in the list, so that case falls
    // back to the first unused colour, 0xFFF2A516, rather than failing.
    const QList<Case> cases{
        {"first ever", {}, std::nullopt, 0xFF3B82F6},
        {"two used", {category(u"a"_s, {}, 0xFF3B82F6), category(u"b"_s, {}, 0xFFF2A516)}, std::nullopt, 0xFF2BD4A4},
        {"all eight used", allEight, std::nullopt, 0xFF3B82F6},
        {"a sub takes its parent's", {category(u"a"_s, {}, 0xFF8B5CF6)}, u"a"_s, 0xFF8B5CF6},
        {"a missing parent counts as none", {category(u"a"_s, {}, 0xFF3B82F6)}, u"gone"_s, 0xFFF2A516},
    };
    for (const Case &c : cases)
        EXPECT_EQ(newCategoryColour(c.categories, c.parent), c.expected) << c.name;
    // The label drops the leading alpha byte: 0xFF2BD4A4 is shown as #2BD4A4.
    EXPECT_EQ(colourLabel(0xFF2BD4A4), u"#2BD4A4"_s);
}

TEST(CatalogueRulesTest, ProblemsNameEachMissingFieldByPath)
{
    Product p = product(u"p"_s);
    // Only blanks, so the name must count as missing even though the string is not empty.
    p.nameEn = u"  "_s;
    p.unitType = QString();
    // The first tax is complete and the second has no type. Paths count from zero, so the problem
    // is reported as taxes.1.taxType, and the blank second variant as variants.1.name.
    p.taxes = {TaxDraft{u"T1"_s, u"V009"_s, catalogueDec("14"), std::nullopt}, TaxDraft{}};
    p.variants = {ProductVariant{u"v1"_s, u"Small"_s, {}, std::nullopt}, ProductVariant{u"v2"_s, u" "_s, {}, std::nullopt}};
    EXPECT_EQ(productProblems(p), (QStringList{u"name"_s, u"unitType"_s, u"taxes.1.taxType"_s, u"variants.1.name"_s}));
    // One name in either language is enough: the Arabic name clears the problem while the English
    // one is still blank.
    p.nameAr = u"منتج"_s;
    EXPECT_FALSE(productProblems(p).contains(u"name"_s));
}

TEST(CatalogueRulesTest, PriceWithTaxAddsRatesOnThePriceAndFixedAmounts)
{
    struct Case
    {
        const char *name;
        std::optional<Decimal> price;
        QList<TaxDraft> taxes;
        std::optional<QString> expected;
    };
    // In a TaxDraft here the third value is the rate and the fourth the fixed amount. For "both",
    // 14 percent of 9.99 is 1.3986, and 9.99 + 1.3986 + 1 = 12.3886. The rate applies to the price
    // alone, not to the fixed amount, and the result is not rounded to two places. A fixed tax
    // with no amount adds nothing.
    const QList<Case> cases{
        {"rate 14", catalogueDec("100"), {TaxDraft{u"T1"_s, u"V009"_s, catalogueDec("14"), std::nullopt}}, u"114"_s},
        {"fixed 5", catalogueDec("100"), {TaxDraft{u"T3"_s, u"TBL01"_s, std::nullopt, catalogueDec("5")}}, u"105"_s},
        {"fixed without amount", catalogueDec("100"), {TaxDraft{u"T3"_s, u"TBL01"_s, std::nullopt, std::nullopt}}, u"100"_s},
        {"both", catalogueDec("9.99"), {TaxDraft{u"T1"_s, {}, catalogueDec("14"), std::nullopt}, TaxDraft{u"T3"_s, {}, std::nullopt, catalogueDec("1")}},
         u"12.3886"_s},
        {"no price", std::nullopt, {TaxDraft{u"T1"_s, {}, catalogueDec("14"), std::nullopt}}, std::nullopt},
    };
    for (const Case &c : cases) {
        Product p = product(u"p"_s);
        p.unitPrice = c.price;
        p.taxes = c.taxes;
        const auto figure = priceWithTax(p);
        // Compared as text, so a wrong number of decimals also fails. A product without a price
        // must give no figure at all, not zero.
        EXPECT_EQ(figure ? std::optional<QString>(figure->toString()) : std::nullopt, c.expected) << c.name;
    }
}

TEST(CatalogueRulesTest, TypedItemCodeSetsTypeInternalCodeAndMissingNames)
{
    struct Case
    {
        const char *name;
        QString code;
        QString internalBefore;
        ItemType typeBefore;
        ItemType type;
        QString internal;
    };
    // The first two rows start from the opposite type, so the change is visible. An own code gives
    // its last part, SKU7, as the internal code, while other codes are taken whole. An internal
    // code that is already filled in is kept, as MINE shows.
    const QList<Case> cases{
        {"own EGS code", u"EG-123456789-SKU7"_s, {}, ItemType::gs1, ItemType::egs, u"SKU7"_s},
        {"13 digits", u"6221234567890"_s, {}, ItemType::egs, ItemType::gs1, u"6221234567890"_s},
        {"neither form keeps the type", u"ABC"_s, {}, ItemType::gs1, ItemType::gs1, u"ABC"_s},
        {"an internal code stays", u"EG-123456789-SKU7"_s, u"MINE"_s, ItemType::egs, ItemType::egs, u"MINE"_s},
    };
    for (const Case &c : cases) {
        Product p = product(u"p"_s);
        p.internalCode = c.internalBefore;
        p.itemType = c.typeBefore;
        const Product after = withItemCode(p, c.code, {});
        EXPECT_EQ(after.itemType, c.type) << c.name;
        EXPECT_EQ(after.internalCode, c.internal) << c.name;
        EXPECT_EQ(after.itemCode, c.code) << c.name;
    }
    EgsCodeRequest named = request(u"EG-123456789-55"_s, CodeRequestStatus::approved);
    named.codeName = u"Tea"_s;
    named.codeNameAr = u"شاي"_s;
    Product blank = product(u"p"_s);
    // The builder fills in an English name, so it is cleared to let the request's name in.
    blank.nameEn.clear();
    blank.nameAr = u"قهوة"_s;
    // The matching request fills only the empty name: English becomes Tea, while the Arabic name
    // already there stays although the request has another.
    const Product after = withItemCode(blank, u"EG-123456789-55"_s, {named});
    EXPECT_EQ(after.nameEn, u"Tea"_s);
    EXPECT_EQ(after.nameAr, u"قهوة"_s);
}

TEST(CatalogueRulesTest, CodeStatusPrefersApprovalThenTheLastRequestThenSubmitted)
{
    // The last request is approved but not active, so it must not count as an approval.
    const QList<EgsCodeRequest> codes{request(u"EG-1-A"_s, CodeRequestStatus::approved),
                                      request(u"EG-1-B"_s, CodeRequestStatus::submitted),
                                      request(u"EG-1-C"_s, CodeRequestStatus::approved, false)};
    // The typed code is in lower case and still matches EG-1-A, so case plays no part in the
    // lookup.
    EXPECT_EQ(codeStatus(u"eg-1-a"_s, codes, {}), CodeStatus::approved);
    EXPECT_EQ(codeStatus(u"EG-1-b"_s, codes, {}), CodeStatus::waiting);
    EXPECT_EQ(codeStatus(u"EG-1-C"_s, codes, {}), CodeStatus::none);
    // The third argument is a code that was just submitted. It is in none of the listed requests
    // yet, and still reads as waiting instead of none.
    EXPECT_EQ(codeStatus(u"EG-1-NEW"_s, codes, u"EG-1-NEW"_s), CodeStatus::waiting);
    EXPECT_EQ(codeStatus(QString(), codes, {}), CodeStatus::none);
}

TEST(CatalogueRulesTest, ProposedCodeIsTheTypedOwnCodeOrTheNextNumber)
{
    const QString rin = u"123456789"_s;
    // The number after EG- equals the taxpayer number below, so this is an own code and its last
    // part, 55, can be proposed as typed.
    Product typed = product(u"p"_s, {}, u"EG-123456789-55"_s);
    EXPECT_EQ(proposeCode(typed, {}, {}, rin), u"55"_s);
    // Requested already: the next number instead.
    EXPECT_EQ(proposeCode(typed, {request(u"EG-123456789-55"_s, CodeRequestStatus::submitted)}, {}, rin), u"56"_s);
    // The highest number in use is 0043, and the proposal keeps its leading zeros: 0044, not 44.
    const QList<EgsCodeRequest> requested{request(u"EG-123456789-0042"_s, CodeRequestStatus::approved),
                                          request(u"EG-123456789-0043"_s, CodeRequestStatus::submitted)};
    EXPECT_EQ(proposeCode(product(u"p"_s), requested, {product(u"q"_s, {}, u"TEA"_s)}, rin), u"0044"_s);
    // TEA holds no number to count on from, so numbering starts at 1001.
    EXPECT_EQ(proposeCode(product(u"p"_s), {}, {product(u"q"_s, {}, u"TEA"_s)}, rin), u"1001"_s);
    // Product codes count as used numbers too, and no taxpayer number is needed: 1001 is taken, so
    // 1002 follows.
    EXPECT_EQ(proposeCode(product(u"p"_s), {}, {product(u"q"_s, {}, u"1001"_s)}, std::nullopt), u"1002"_s);
}

TEST(CatalogueRulesTest, CountsGiveAMainItsFamilyAndMissingCategoriesToNotCategorized)
{
    const CategoryTree tree({category(u"main"_s), category(u"s1"_s, u"main"_s), category(u"s2"_s, u"main"_s),
                             category(u"s3"_s, u"main"_s)});
    // One product sits in main, two in s1, one names a category that is not in the tree and one
    // has none.
    const QList<Product> products{product(u"1"_s, u"main"_s), product(u"2"_s, u"s1"_s), product(u"3"_s, u"s1"_s),
                                  product(u"4"_s, u"deleted"_s), product(u"5"_s)};
    const auto counts = categoryCounts(products, tree);
    // Three is main's own product plus the two in s1. A product in a sub is therefore counted
    // under both, and adding up every entry would exceed the total. Only the mains and the
    // uncategorised add up to all: 3 + 2 = 5.
    EXPECT_EQ(counts.value(u"main"_s), 3);
    EXPECT_EQ(counts.value(u"s1"_s), 2);
    EXPECT_EQ(counts.value(u"s2"_s), 0);
    EXPECT_EQ(counts.value(kUncategorised), 2);
    EXPECT_EQ(counts.value(kAllProducts), 5);
    // Two categories naming each other both stand as mains.
    const CategoryTree cycle({category(u"A"_s, u"B"_s), category(u"B"_s, u"A"_s)});
    EXPECT_EQ(cycle.mains().size(), 2);
}

TEST(CatalogueRulesTest, FilterFallsBackToAllAndPassesFamilies)
{
    const CategoryTree tree({category(u"main"_s), category(u"sub"_s, u"main"_s)});
    // A filter can outlive its category. It then falls back to all products instead of showing an
    // empty list, while the uncategorised filter is valid without being in the tree.
    EXPECT_EQ(effectiveFilter(u"gone"_s, tree), kAllProducts);
    EXPECT_EQ(effectiveFilter(u"sub"_s, tree), u"sub"_s);
    EXPECT_EQ(effectiveFilter(kUncategorised, tree), kUncategorised);
    const QList<Product> products{product(u"1"_s, u"main"_s), product(u"2"_s, u"sub"_s), product(u"3"_s, u"gone"_s),
                                  product(u"4"_s)};
    auto ids = [](const QList<Product> &list) {
        QStringList out;
        for (const Product &p : list)
            out << p.id;
        return out;
    };
    // A main shows its subs' products as well, but a sub shows only its own. Products naming a
    // missing category appear under uncategorised, so they can still be found.
    EXPECT_EQ(ids(shownProducts(products, u"main"_s, {}, tree)), (QStringList{u"1"_s, u"2"_s}));
    EXPECT_EQ(ids(shownProducts(products, u"sub"_s, {}, tree)), (QStringList{u"2"_s}));
    EXPECT_EQ(ids(shownProducts(products, kUncategorised, {}, tree)), (QStringList{u"3"_s, u"4"_s}));
    // The query is in lower case and the stored name is "Product 4", so the search ignores case.
    EXPECT_EQ(ids(shownProducts(products, kAllProducts, u"product 4"_s, tree)), (QStringList{u"4"_s}));
}

TEST(CatalogueRulesTest, SearchIndexFindsWhatTheProductItselfMatches)
{
    // Each text here differs from its query on purpose: code and internal code in case or outer
    // blanks, the Arabic name in diacritics and letter forms.
    Product tea = product(u"1"_s, {}, u"eg-123-abc"_s);
    tea.nameAr = u"شَاي أخضر"_s;
    tea.internalCode = u"SKU-7"_s;
    const QList<Product> products{tea, product(u"2"_s)};
    const ProductSearchIndex index(products);
    const CategoryTree tree;
    // Each query runs with the index and without it, and both must give the same ids in the same
    // order. A change to one way of matching has to be made in the other as well. The empty query
    // and one that finds nothing are included.
    for (const QString &query : {u"EG-123"_s, u"شاى"_s, u"اخضر"_s, u" sku-7 "_s, u"product"_s, u"nothing"_s, QString()}) {
        QStringList byIndex, byProduct;
        for (const Product &p : shownProducts(products, kAllProducts, query, tree, index))
            byIndex << p.id;
        for (const Product &p : shownProducts(products, kAllProducts, query, tree))
            byProduct << p.id;
        EXPECT_EQ(byIndex, byProduct) << query.toStdString();
    }
    // Two empty lists would also be equal, so these counts prove that the index really finds the
    // tea.
    EXPECT_EQ(shownProducts(products, kAllProducts, u"EG-123"_s, tree, index).size(), 1);
    EXPECT_EQ(shownProducts(products, kAllProducts, u"اخضر"_s, tree, index).size(), 1);
}

TEST(CatalogueRulesTest, DropRowBecomesTheIndexAfterTheMove)
{
    const QStringList mains{u"a"_s, u"b"_s, u"c"_s};
    // The first dropped below the last: before row 3, final index 2.
    EXPECT_EQ(finalIndex(0, 3), 2);
    EXPECT_EQ(movedIds(mains, 0, finalIndex(0, 3)), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    EXPECT_EQ(movedIds(mains, 2, finalIndex(2, 0)), (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    // Dropped on itself or just under itself: no move.
    EXPECT_EQ(finalIndex(1, 1), 1);
    EXPECT_EQ(finalIndex(1, 2), 1);
}

TEST(CatalogueRulesTest, RatesLoseTrailingZeros)
{
    // Zeros go only after the decimal point, and the point goes with them when nothing is left
    // behind it: 0.00 must end as 0, not as an empty text.
    const QList<std::pair<const char *, QString>> cases{
        {"14.00", u"14"_s}, {"12.50", u"12.5"_s}, {"0.00", u"0"_s}, {"2.25", u"2.25"_s}, {"14.000", u"14"_s}};
    for (const auto &[rate, shown] : cases)
        EXPECT_EQ(trimRate(catalogueDec(rate)), shown) << rate;
}

TEST(CatalogueRulesTest, ToggleAllTouchesOnlyTheShownProducts)
{
    const QList<Product> shown{product(u"1"_s), product(u"2"_s)};
    // Product 1 is selected and 2 is not, so the toggle selects all that are shown. Once all of
    // them are selected, the next toggle clears just those. Product 9 is not shown and keeps its
    // selection in both directions, and an empty view changes nothing.
    EXPECT_EQ(toggledAll({u"1"_s, u"9"_s}, shown), (QSet<QString>{u"1"_s, u"2"_s, u"9"_s}));
    EXPECT_EQ(toggledAll({u"1"_s, u"2"_s, u"9"_s}, shown), (QSet<QString>{u"9"_s}));
    EXPECT_EQ(toggledAll({u"9"_s}, {}), (QSet<QString>{u"9"_s}));
}

TEST(CatalogueRulesTest, BulkCodeStartsFromTheSharedCodeAndSeesMixedCodes)
{
    struct Case
    {
        const char *name;
        QStringList codes;
        QString start;
        bool mixed;
    };
    // Outer blanks are ignored in both answers, but letter case is not treated alike: EG-1-a and
    // EG-1-A share no start code, since the texts differ, yet do not count as mixed. An empty
    // start therefore does not imply mixed codes, and callers need both results.
    const QList<Case> cases{
        {"same code", {u"EG-1-A"_s, u" EG-1-A"_s, u"EG-1-A "_s}, u"EG-1-A"_s, false},
        {"two codes", {u"EG-1-A"_s, u"EG-1-B"_s}, QString(), true},
        {"case only", {u"EG-1-a"_s, u"EG-1-A"_s}, QString(), false},
        {"an empty code counts", {u"EG-1-A"_s, QString()}, QString(), true},
    };
    for (const Case &c : cases) {
        QList<Product> products;
        for (const QString &code : c.codes)
            products << product(QString::number(products.size()), {}, code);
        EXPECT_EQ(sharedItemCode(products), c.start) << c.name;
        EXPECT_EQ(mixedItemCodes(products), c.mixed) << c.name;
    }
}

TEST(CatalogueRulesTest, SharedCategoryCountsMissingOnesAsNone)
{
    const CategoryTree tree({category(u"a"_s), category(u"b"_s)});
    // The result is an optional within an optional. The outer one is empty when the products
    // differ; the inner one is empty when they agree on having no category.
    EXPECT_EQ(sharedCategory({product(u"1"_s, u"a"_s), product(u"2"_s, u"a"_s)}, tree),
              std::optional<std::optional<QString>>(u"a"_s));
    // A missing category is treated as none, so these two products agree: the outer optional holds
    // a value and the inner one is empty.
    EXPECT_EQ(sharedCategory({product(u"1"_s), product(u"2"_s, u"gone"_s)}, tree),
              std::optional<std::optional<QString>>(std::optional<QString>()));
    EXPECT_FALSE(sharedCategory({product(u"1"_s, u"a"_s), product(u"2"_s, u"b"_s)}, tree).has_value());
    EXPECT_FALSE(sharedCategory({product(u"1"_s, u"a"_s), product(u"2"_s)}, tree).has_value());
}

class ChangeProductsTest : public DatabaseTest
{
protected:
    CatalogRepositoryImpl &repo()
    {
        // Created on first use and then kept, so a test sees one repository over its database.
        if (!m_repo)
            m_repo = std::make_shared<CatalogRepositoryImpl>(db(), EtaEnvironment::preprod());
        return *m_repo;
    }
    std::shared_ptr<CatalogRepository> shared()
    {
        // Creates the repository if no call has done so yet; without this the returned pointer
        // could be null.
        repo();
        return m_repo;
    }
    std::shared_ptr<CatalogRepositoryImpl> m_repo;
};

TEST_F(ChangeProductsTest, WritesOnlyChangedProductsAndCountsAllMatched)
{
    QList<Product> stored;
    // Products 0 and 1 start in the target category, the other three have none.
    for (int i = 0; i < 5; ++i)
        stored << product(QString::number(i), i < 2 ? std::optional<QString>(u"target"_s) : std::nullopt);
    runTask(repo().saveProducts(stored));
    const QString before = text(u"SELECT updated_at FROM products WHERE id = '0'"_s);
    // Lets the clock move on, so that a second write of product 0 could show up as a different
    // updated_at.
    QTest::qWait(5);
    // The change function returns nothing for a product that needs no write. Those still count as
    // matched, so the result is 5 although only three change, and the unknown id "gone" is left
    // out of the count.
    const qsizetype matched = runTask(changeProducts(shared(), {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"gone"_s},
                                                     [](const Product &p) -> std::optional<Product> {
                                                         if (p.categoryId == u"target"_s)
                                                             return std::nullopt;
                                                         Product copy = p;
                                                         copy.categoryId = u"target"_s;
                                                         return copy;
                                                     }));
    EXPECT_EQ(matched, 5);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products WHERE category_id = 'target'"_s), 5);
    // A product already in the target was not written again.
    EXPECT_EQ(text(u"SELECT updated_at FROM products WHERE id = '0'"_s), before);
}

} // namespace
