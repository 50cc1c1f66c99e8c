/*
 * Checks CatalogRepositoryImpl against an SQL database: products and categories are written
 * through the repository and read back either through it or as raw column text, so both the
 * mapping and the stored form are pinned. repo() and otherEnvironment() share one database and one
 * manual clock and differ only in their environment, which is how the tests tell scoped operations
 * from unscoped ones. A typical test writes, calls tick(), writes again and compares created_at or
 * updated_at, since an unchanged updated_at is the proof that a row was left alone. Where the
 * repository itself would not produce a state, such as broken JSON, a refusing trigger or a
 * foreign write, the tests reach it with plain SQL.
 */
#include "data/local/database/database_fixture.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "data/repositories/catalog_repository_impl.h"

#include "support/log_capture.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// The item code is built from the id, so id a gives EG-100-a and products with distinct ids have
// distinct codes. Fields not set here keep the defaults of Product; a test that needs taxes,
// variants or a price sets them on the returned value.
Product product(const QString &id, const QString &nameEn, std::optional<QString> categoryId = std::nullopt)
{
    Product p;
    p.id = id;
    p.itemCode = u"EG-100-"_s + id;
    p.nameEn = nameEn;
    p.unitType = u"EA"_s;
    p.onTill = true;
    p.categoryId = std::move(categoryId);
    return p;
}

// The names and the colour are compared literally in the test on category order, so a change here
// has to be made there as well. The position matters only when the category is already stored,
// because a new one is given its place on saving.
ProductCategory category(const QString &id, std::optional<QString> parentId = std::nullopt, int position = 0)
{
    return ProductCategory{id, u"Cat "_s + id, u"فئة"_s, 0xff336699u, position, std::move(parentId)};
}

// Fixture of the catalog tests; the helpers read single columns as text, so a test can see what
// was stored and not only what the repository makes of it.
class CatalogRepositoryTest : public DatabaseTest
{
protected:
    // Built on first use and kept, so every call in a test reaches the same production repository.
    CatalogRepositoryImpl &repo()
    {
        if (!m_repo)
            m_repo = std::make_unique<CatalogRepositoryImpl>(db(), EtaEnvironment::production(), m_clock);
        return *m_repo;
    }
    // Builds a new preprod repository on each call. It works on the same tables as repo(), so rows
    // of both environments lie side by side and only the env column separates them.
    CatalogRepositoryImpl otherEnvironment() { return CatalogRepositoryImpl(db(), EtaEnvironment::preprod(), m_clock); }

    // A null column comes back as the text <null>, which is what the tests compare with.
    QString productColumn(const QString &id, const QString &column) { return columnOf(u"products"_s, id, column); }
    QString categoryColumn(const QString &id, const QString &column)
    {
        return columnOf(u"product_categories"_s, id, column);
    }
    // Takes the repository as a parameter because tests ask both environments. The ids keep the
    // order of the returned list, so comparing them checks the sorting too.
    QStringList productIds(CatalogRepository &r) const
    {
        QStringList ids;
        for (const Product &p : runTask(r.products()))
            ids << p.id;
        return ids;
    }
    QStringList categoryIds()
    {
        QStringList ids;
        for (const ProductCategory &c : runTask(repo().categories()))
            ids << c.id;
        return ids;
    }
    // Without a tick between two writes both carry the same time, and a row that was rewritten
    // could not be told from one left alone.
    void tick() { m_clock.advance(std::chrono::seconds(1)); }

    // Expected times in the tests are this start plus the number of ticks, written out as text:
    // after three ticks a write is stamped 08:00:03.000Z. Changing the start breaks them.
    ManualClock m_clock{DateTime::utc(2024, 3, 1, 8, 0, 0)};
    // Declared after the clock, so it is destroyed before the clock it was given.
    std::unique_ptr<CatalogRepositoryImpl> m_repo;
};

// Plain byte order would put Banana first, since capital B sorts before small a; the expected
// order a, b, c holds only if case is ignored. The products are saved unsorted, so insertion order
// cannot give the same result.
TEST_F(CatalogRepositoryTest, ProductsSortByNameInAnyAsciiCaseAndStayInTheirEnvironment)
{
    runTask(repo().saveProducts({product(u"c"_s, u"cherry"_s), product(u"a"_s, u"apple"_s), product(u"b"_s, u"Banana"_s)}));
    auto other = otherEnvironment();
    runTask(other.saveProducts({product(u"x"_s, u"Avocado"_s)}));

    EXPECT_EQ(productIds(repo()), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(productIds(other), QStringList{u"x"_s});
    EXPECT_EQ(productColumn(u"x"_s, u"env"_s), u"preprod"_s);
}

// Trimming happens on the way in: the stored JSON already holds Small without its blanks. The test
// therefore checks the columns first and the product read back second.
TEST_F(CatalogRepositoryTest, ProductRoundTripsWithTaxesVariantsAndTrimmedTexts)
{
    Product p = product(u"p1"_s, u"  Tea  "_s, u"cat"_s);
    p.itemCode = u" EG-1 "_s;
    p.itemType = ItemType::gs1;
    p.internalCode = u" T1 "_s;
    p.nameAr = u" شاي "_s;
    p.unitType = u" KGM"_s;
    p.unitPrice = Decimal::fromString("12.50");
    p.onTill = false;
    p.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal::fromString("14"), std::nullopt}};
    p.variants = {ProductVariant{u"v1"_s, u" Small "_s, u"صغير"_s, Decimal::fromString("10")},
                  ProductVariant{u"v2"_s, u"Large"_s, u""_s, std::nullopt}};
    // Has to name one of the variants above, or it would be stored as null and the round trip
    // would fail.
    p.defaultVariant = u"v2"_s;
    runTask(repo().saveProducts({p}));

    // Pins the exact text, key order included. The tax's empty last field gets no key at all,
    // whereas the missing price of v2 is written as an explicit null.
    EXPECT_EQ(productColumn(u"p1"_s, u"taxes"_s), uR"([{"taxType":"T1","subType":"V009","rate":"14"}])"_s);
    EXPECT_EQ(productColumn(u"p1"_s, u"variants"_s),
              uR"([{"id":"v1","nameEn":"Small","nameAr":"صغير","unitPrice":"10"},{"id":"v2","nameEn":"Large","nameAr":"","unitPrice":null}])"_s);
    EXPECT_EQ(productColumn(u"p1"_s, u"item_type"_s), u"GS1"_s);
    EXPECT_EQ(productColumn(u"p1"_s, u"unit_price"_s), u"12.5"_s); // the plain decimal text

    // Starts from the product as it was given and changes only what trimming altered. The price
    // stays the 12.50 it was parsed from while the column reads 12.5, so equality of decimals must
    // not depend on trailing zeros.
    Product expected = p;
    expected.itemCode = u"EG-1"_s;
    expected.internalCode = u"T1"_s;
    expected.nameEn = u"Tea"_s;
    expected.nameAr = u"شاي"_s; // the unit type keeps its blank
    expected.variants[0].nameEn = u"Small"_s;
    const QList<Product> read = runTask(repo().products());
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0], expected);
}

// p has variants, but none called v9. q names v1, which exists only on p, so the id is looked up
// among the product's own variants and not across the catalog.
TEST_F(CatalogRepositoryTest, DefaultVariantThatNoVariantHasIsStoredAsNull)
{
    Product p = product(u"p1"_s, u"Tea"_s);
    p.variants = {ProductVariant{u"v1"_s, u"Small"_s, {}, std::nullopt}};
    p.defaultVariant = u"v9"_s;
    Product q = product(u"p2"_s, u"Coffee"_s);
    q.defaultVariant = u"v1"_s; // no variants at all
    runTask(repo().saveProducts({p, q}));
    EXPECT_EQ(productColumn(u"p1"_s, u"default_variant"_s), u"<null>"_s);
    EXPECT_EQ(productColumn(u"p2"_s, u"default_variant"_s), u"<null>"_s);
    EXPECT_EQ(productColumn(u"p2"_s, u"unit_price"_s), u"<null>"_s);
}

// The two lists differ in how much one bad entry costs. A bad tax empties the whole tax list with
// a warning, since [good, 5] gives 0 taxes; a variant without an id is dropped alone and in
// silence, but one whose name has the wrong kind empties all variants and warns. An unknown item
// type becomes egs and a price that is no decimal becomes none, both without a warning.
TEST_F(CatalogRepositoryTest, UnreadableStoredColumnsGiveDefaultsAndWarnOnlyForTaxesAndVariants)
{
    // Only the second entry has an id, so one variant is expected from this text.
    const QString twoVariants = uR"([{"nameEn":"no id"},{"id":"v1","nameEn":"Small","nameAr":"","unitPrice":"3"}])"_s;
    struct Case
    {
        const char *name;
        QString taxes, variants, itemType, unitPrice;
        qsizetype taxCount, variantCount;
        // Expected beginnings of the log lines, taxes before variants. What follows the colon is
        // not compared.
        QStringList warnings;
    };
    const QList<Case> cases = {
        {"tax without type", u"[{}]"_s, twoVariants, u"EGS"_s, u"1"_s, 0, 1, {u"Unreadable taxes of product p1: "_s}},
        {"one bad tax empties the list",
         uR"([{"taxType":"T1","subType":"V009"},5])"_s, u"[]"_s, u"EGS"_s, u"1"_s, 0, 0, {u"Unreadable taxes of product p1: "_s}},
        {"variant without id is skipped silently", u"[]"_s, twoVariants, u"EGS"_s, u"1"_s, 0, 1, {}},
        {"taxes no JSON, variants no array", u"oops"_s, u"{}"_s, u"EGS"_s, u"1"_s, 0, 0,
         {u"Unreadable taxes of product p1: "_s, u"Unreadable variants of product p1: "_s}},
        {"variant name of the wrong kind", u"[]"_s, uR"([{"id":"v","nameEn":5}])"_s, u"EGS"_s, u"1"_s, 0, 0,
         {u"Unreadable variants of product p1: "_s}},
        {"unknown item type and no decimal price", u"[]"_s, u"[]"_s, u"XYZ"_s, u"abc"_s, 0, 0, {}},
    };
    runTask(repo().saveProducts({product(u"p1"_s, u"Tea"_s)}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets all four columns of the same row, so nothing carries over from the case
        // before.
        runTask(db().execute(u"UPDATE products SET taxes = ?, variants = ?, item_type = ?, unit_price = ? WHERE id = 'p1'"_s,
                             {c.taxes, c.variants, c.itemType, c.unitPrice}));
        // Created after the update and once per case, so the lines compared below belong to this
        // one read.
        LogCapture log(u"CatalogRepository");
        const QList<Product> read = runTask(repo().products());
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0].taxes.size(), c.taxCount);
        EXPECT_EQ(read[0].variants.size(), c.variantCount);
        EXPECT_EQ(read[0].itemType, ItemType::egs);
        const QStringList lines = log.lines();
        ASSERT_EQ(lines.size(), c.warnings.size()) << lines.join(u" | "_s).toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.warnings[i])) << lines[i].toStdString();
        // Reading writes nothing back.
        EXPECT_EQ(productColumn(u"p1"_s, u"taxes"_s), c.taxes);
    }
    // The table does not look at the price, so its fallback is checked here on its own.
    runTask(db().execute(u"UPDATE products SET unit_price = 'abc' WHERE id = 'p1'"_s));
    EXPECT_FALSE(runTask(repo().products())[0].unitPrice);
}

// A product is found by its id alone, whatever its environment: the second save turns the preprod
// row into a production row instead of adding another, so the count stays 1. Only created_at
// survives from the first save.
TEST_F(CatalogRepositoryTest, SavingAgainKeepsCreationTimeAndTakesTheProductIntoThisEnvironment)
{
    auto other = otherEnvironment();
    runTask(other.saveProducts({product(u"p1"_s, u"Tea"_s)}));
    const QString created = productColumn(u"p1"_s, u"created_at"_s);
    EXPECT_EQ(created, u"2024-03-01T08:00:00.000Z"_s);
    EXPECT_EQ(productColumn(u"p1"_s, u"updated_at"_s), created);

    tick();
    runTask(repo().saveProducts({product(u"p1"_s, u"Green tea"_s)}));
    EXPECT_EQ(productColumn(u"p1"_s, u"created_at"_s), created);
    EXPECT_EQ(productColumn(u"p1"_s, u"updated_at"_s), u"2024-03-01T08:00:01.000Z"_s);
    EXPECT_EQ(productColumn(u"p1"_s, u"env"_s), u"production"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products"_s), 1);
}

TEST_F(CatalogRepositoryTest, SaveProductsIsOneTransaction)
{
    // In SQLite, RAISE(ABORT) undoes just the failing statement and leaves the transaction open. A
    // row written for good by an earlier statement therefore disappears only if the repository
    // rolls the whole transaction back.
    runTask(db().execute(u"CREATE TRIGGER refuse BEFORE INSERT ON products WHEN NEW.id = 'bad' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    EXPECT_THROW(runTask(repo().saveProducts({product(u"good"_s, u"Tea"_s), product(u"bad"_s, u"Coffee"_s)})),
                 StorageFailure);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products"_s), 0);
}

// New positions are numbered per environment and run through main categories and subcategories
// together: a gets 0, a-sub 1 and b 2, although a was given 7. The category of the other
// environment does not push them up.
TEST_F(CatalogRepositoryTest, NewCategoriesGoLastAndOrderIsPositionThenCreation)
{
    auto other = otherEnvironment();
    runTask(other.saveCategory(category(u"elsewhere"_s, std::nullopt, 50)));
    EXPECT_EQ(categoryColumn(u"elsewhere"_s, u"position"_s), u"0"_s); // a new category ignores its given position

    runTask(repo().saveCategory(category(u"a"_s, std::nullopt, 7)));
    tick();
    runTask(repo().saveCategory(category(u"a-sub"_s, u"a"_s)));
    tick();
    runTask(repo().saveCategory(category(u"b"_s)));
    EXPECT_EQ(categoryColumn(u"a"_s, u"position"_s), u"0"_s);
    EXPECT_EQ(categoryColumn(u"a-sub"_s, u"position"_s), u"1"_s);
    EXPECT_EQ(categoryColumn(u"b"_s, u"position"_s), u"2"_s);

    // An existing category takes the position it is given; b, created last, now shares 0 with a
    // and comes after it, but before a-sub.
    tick();
    ProductCategory b = category(u"b"_s);
    b.nameEn = u"  Drinks "_s;
    runTask(repo().saveCategory(b));
    EXPECT_EQ(categoryIds(), (QStringList{u"a"_s, u"b"_s, u"a-sub"_s}));
    EXPECT_EQ(categoryColumn(u"b"_s, u"name_en"_s), u"Drinks"_s);
    // b was created after two ticks and saved again after a third, hence 08:00:02 and 08:00:03.
    EXPECT_EQ(categoryColumn(u"b"_s, u"created_at"_s), u"2024-03-01T08:00:02.000Z"_s);
    EXPECT_EQ(categoryColumn(u"b"_s, u"updated_at"_s), u"2024-03-01T08:00:03.000Z"_s);

    const QList<ProductCategory> read = runTask(repo().categories());
    EXPECT_EQ(read[2], (ProductCategory{u"a-sub"_s, u"Cat a-sub"_s, u"فئة"_s, 0xff336699u, 1, u"a"_s}));
}

TEST_F(CatalogRepositoryTest, SaveCategoryWithProductsMakesThemExactlyItsOwn)
{
    runTask(repo().saveCategory(category(u"cat"_s)));
    runTask(repo().saveCategory(category(u"sub"_s, u"cat"_s)));
    // in is to be taken out, stays is already a member, joins comes from another category, and
    // of-sub belongs to the subcategory, which must not count as cat itself. The category other is
    // never saved, and its product is accepted all the same.
    runTask(repo().saveProducts({product(u"in"_s, u"A"_s, u"cat"_s), product(u"stays"_s, u"B"_s, u"cat"_s),
                                 product(u"joins"_s, u"C"_s, u"other"_s), product(u"of-sub"_s, u"D"_s, u"sub"_s)}));
    auto other = otherEnvironment();
    runTask(other.saveProducts({product(u"foreign"_s, u"E"_s)}));
    // Taken before the tick, so it would differ later if a product that is already a member were
    // rewritten.
    const QString before = productColumn(u"stays"_s, u"updated_at"_s);

    tick();
    // The set is the complete membership, not an addition. foreign lives in the other environment
    // and ghost nowhere; both are passed over without a failure.
    runTask(repo().saveCategory(category(u"cat"_s), QSet<QString>{u"stays"_s, u"joins"_s, u"foreign"_s, u"ghost"_s}));
    EXPECT_EQ(productColumn(u"in"_s, u"category_id"_s), u"<null>"_s);
    EXPECT_EQ(productColumn(u"joins"_s, u"category_id"_s), u"cat"_s);
    EXPECT_EQ(productColumn(u"joins"_s, u"updated_at"_s), u"2024-03-01T08:00:01.000Z"_s);
    EXPECT_EQ(productColumn(u"stays"_s, u"updated_at"_s), before);
    EXPECT_EQ(productColumn(u"of-sub"_s, u"category_id"_s), u"sub"_s);
    EXPECT_EQ(productColumn(u"foreign"_s, u"category_id"_s), u"<null>"_s);

    // Without the set nothing moves; an empty set empties the category.
    runTask(repo().saveCategory(category(u"cat"_s)));
    EXPECT_EQ(productColumn(u"joins"_s, u"category_id"_s), u"cat"_s);
    runTask(repo().saveCategory(category(u"cat"_s), QSet<QString>{}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products WHERE category_id = 'cat'"_s), 0);
    EXPECT_EQ(productColumn(u"of-sub"_s, u"category_id"_s), u"sub"_s);
}

// A listed category gets its index in the list as position, and a row already there is not
// written. Categories not in the list keep theirs, even if the numbers then coincide.
TEST_F(CatalogRepositoryTest, ReorderWritesOnlySiblingsWhosePositionChanged)
{
    for (const ProductCategory &c : {category(u"m1"_s), category(u"m2"_s), category(u"s1"_s, u"m1"_s),
                                     category(u"s2"_s, u"m1"_s), category(u"s3"_s, u"m1"_s)})
        runTask(repo().saveCategory(c)); // positions 0 to 4
    // s1 was created at 2, which is also where the first reorder puts it. Moving it to 1 makes
    // that a real change.
    runTask(db().execute(u"UPDATE product_categories SET position = 1 WHERE id = 's1'"_s));
    tick();

    // s1 is listed twice: its last index counts.
    runTask(repo().reorderCategories({u"s1"_s, u"s3"_s, u"s1"_s, u"s2"_s}));
    EXPECT_EQ(categoryColumn(u"s3"_s, u"position"_s), u"1"_s);
    EXPECT_EQ(categoryColumn(u"s1"_s, u"position"_s), u"2"_s);
    EXPECT_EQ(categoryColumn(u"s2"_s, u"position"_s), u"3"_s);
    EXPECT_EQ(categoryColumn(u"s3"_s, u"updated_at"_s), u"2024-03-01T08:00:01.000Z"_s);

    tick();
    runTask(repo().reorderCategories({u"s2"_s, u"s3"_s, u"s1"_s}));
    EXPECT_EQ(categoryColumn(u"s2"_s, u"position"_s), u"0"_s);
    // The clock stands at 08:00:02 by now, so the older time shows that s3 was skipped.
    EXPECT_EQ(categoryColumn(u"s3"_s, u"updated_at"_s), u"2024-03-01T08:00:01.000Z"_s); // already at 1
    EXPECT_EQ(categoryColumn(u"m1"_s, u"position"_s), u"0"_s);
    EXPECT_EQ(categoryColumn(u"m2"_s, u"position"_s), u"1"_s);
    EXPECT_EQ(categoryColumn(u"m2"_s, u"updated_at"_s), u"2024-03-01T08:00:00.000Z"_s);
}

TEST_F(CatalogRepositoryTest, DeletingACategoryTakesItsSubcategoriesAndLeavesProductsUncategorised)
{
    for (const ProductCategory &c : {category(u"m1"_s), category(u"m2"_s), category(u"s1"_s, u"m1"_s),
                                     category(u"s2"_s, u"m1"_s), category(u"t1"_s, u"m2"_s)})
        runTask(repo().saveCategory(c));
    runTask(repo().saveProducts({product(u"p-m1"_s, u"A"_s, u"m1"_s), product(u"p-s2"_s, u"B"_s, u"s2"_s),
                                 product(u"p-m2"_s, u"C"_s, u"m2"_s), product(u"p-t1"_s, u"D"_s, u"t1"_s)}));
    tick();
    // Removes m1 together with s1 and s2. The products of the whole branch stay, lose their
    // category and get a new updated_at; the branch of m2 is untouched.
    runTask(repo().deleteCategory(u"m1"_s));
    EXPECT_EQ(categoryIds(), (QStringList{u"m2"_s, u"t1"_s}));
    EXPECT_EQ(productIds(repo()).size(), 4);
    EXPECT_EQ(productColumn(u"p-m1"_s, u"category_id"_s), u"<null>"_s);
    EXPECT_EQ(productColumn(u"p-s2"_s, u"category_id"_s), u"<null>"_s);
    EXPECT_EQ(productColumn(u"p-s2"_s, u"updated_at"_s), u"2024-03-01T08:00:01.000Z"_s);
    EXPECT_EQ(productColumn(u"p-m2"_s, u"category_id"_s), u"m2"_s);

    // Deleting a subcategory does not move its products up to the parent: p-t1 ends without a
    // category, not in m2.
    runTask(repo().deleteCategory(u"t1"_s));
    EXPECT_EQ(categoryIds(), QStringList{u"m2"_s});
    EXPECT_EQ(productColumn(u"p-t1"_s, u"category_id"_s), u"<null>"_s);
    EXPECT_EQ(productColumn(u"p-m2"_s, u"category_id"_s), u"m2"_s);
}

TEST_F(CatalogRepositoryTest, DeleteProductsStaysInTheEnvironmentWhileDeleteProductDoesNot)
{
    runTask(repo().saveProducts({product(u"a"_s, u"A"_s), product(u"b"_s, u"B"_s), product(u"c"_s, u"C"_s)}));
    auto other = otherEnvironment();
    runTask(other.saveProducts({product(u"x"_s, u"X"_s)}));

    // An empty list deletes nothing and is no failure.
    runTask(repo().deleteProducts({}));
    // x belongs to preprod and ghost does not exist; both are ignored while a and c go.
    runTask(repo().deleteProducts({u"x"_s, u"a"_s, u"c"_s, u"ghost"_s}));
    EXPECT_EQ(productIds(repo()), QStringList{u"b"_s});
    EXPECT_EQ(productIds(other), QStringList{u"x"_s});

    // The single delete goes by id alone, so the production repository removes a preprod product
    // here.
    runTask(repo().deleteProduct(u"x"_s));
    EXPECT_TRUE(productIds(other).isEmpty());
}

TEST_F(CatalogRepositoryTest, WatchesEmitAfterEveryChangeWhoeverMakesIt)
{
    QList<QStringList> productLists;
    QList<qsizetype> categoryCounts;
    auto products = repo().watchProducts().listen([&](const QList<Product> &list) {
        QStringList ids;
        for (const Product &p : list)
            ids << p.id;
        productLists.append(ids);
    });
    auto categories = repo().watchCategories().listen([&](const QList<ProductCategory> &list) { categoryCounts.append(list.size()); });
    // The first emission is the current state. Writing before it has arrived could merge it with
    // the change and upset the counts awaited below.
    ASSERT_TRUE(waitUntil([&] { return productLists.size() == 1 && categoryCounts.size() == 1; }));
    EXPECT_TRUE(productLists[0].isEmpty());

    runTask(repo().saveProducts({product(u"b"_s, u"B"_s), product(u"a"_s, u"A"_s)}));
    // Two products saved together are expected as one emission holding both, sorted by name.
    ASSERT_TRUE(waitUntil([&] { return productLists.size() == 2; }));
    EXPECT_EQ(productLists[1], (QStringList{u"a"_s, u"b"_s}));

    // A write that bypasses the repository (as cloud sync does) is seen too.
    runTask(db().execute(u"DELETE FROM products WHERE id = 'a'"_s));
    ASSERT_TRUE(waitUntil([&] { return productLists.size() == 3; }));
    EXPECT_EQ(productLists[2], QStringList{u"b"_s});

    runTask(repo().saveCategory(category(u"c"_s)));
    ASSERT_TRUE(waitUntil([&] { return categoryCounts.size() == 2; }));
    EXPECT_EQ(categoryCounts[1], 1);
    runTask(repo().deleteCategory(u"c"_s));
    ASSERT_TRUE(waitUntil([&] { return categoryCounts.size() == 3; }));
    EXPECT_EQ(categoryCounts[2], 0);
}

TEST_F(CatalogRepositoryTest, WritesWithCaptureOnQueueOutboxRows)
{
    // Turns on the capture of changes, so the writes that follow leave rows in sync_outbox.
    runTask(db().execute(u"INSERT INTO sync_control (id, capture) VALUES (1, 1)"_s));
    runTask(repo().saveProducts({product(u"p1"_s, u"A"_s), product(u"p2"_s, u"B"_s)}));
    // Changes p1 a second time by moving it into c1, yet p1 has a single outbox row below: a
    // record is queued once, however often it changes.
    runTask(repo().saveCategory(category(u"c1"_s), QSet<QString>{u"p1"_s}));
    const auto outbox = [&] {
        // Sorting by the joined text makes the result independent of the order in which rows were
        // queued.
        return runTask(db().select(u"SELECT collection || ':' || scope || ':' || record_key FROM sync_outbox ORDER BY 1"_s, {},
                                   [](const SqlRow &r) { return r.text(0); }));
    };
    EXPECT_EQ(outbox(), (QList<QString>{u"productCategories:production:c1"_s, u"products:production:p1"_s,
                                        u"products:production:p2"_s}));

    // Emptied so that the row found next can only come from the deletion, which is queued under
    // the same key as a save.
    runTask(db().execute(u"DELETE FROM sync_outbox"_s));
    runTask(repo().deleteProduct(u"p2"_s));
    EXPECT_EQ(outbox(), QList<QString>{u"products:production:p2"_s});
}

} // namespace
} // namespace ravlo::test
