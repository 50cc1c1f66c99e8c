/*
 * Saves a hand-built import through ProductCsv::save into a CatalogRepositoryImpl on the fixture's
 * database, then compares the returned counts with what the repository and its tables hold. A
 * second repository forwards each call to that one except the product save, which throws, so the
 * test can see what was already written by then. Both tests rest on one order: categories are
 * stored before the products that point to them.
 */
#include "data/local/database/database_fixture.h"

#include "core/errors/failure.h"
#include "data/repositories/catalog_repository_impl.h"
#include "domain/transfer/product_csv.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// Everything but the id, the code, the new flag and the problems is the same for each item, so the
// counts can only differ through those four.
ImportedProduct item(const QString &id, bool isNew, QList<CsvProblem> problems = {}, const QString &code = u"EG-1-1"_s)
{
    ImportedProduct i;
    i.product.id = id;
    i.product.itemCode = code;
    i.product.nameEn = u"Product "_s + id;
    i.product.unitType = u"EA"_s;
    i.product.categoryId = u"sub"_s;
    i.isNew = isNew;
    i.problems = std::move(problems);
    return i;
}

// The real catalogue whose product save fails, as a full disk or a lost database would make it.
class FailingProducts final : public CatalogRepository
{
public:
    // Keeps just a reference, so the real repository has to outlive this wrapper.
    explicit FailingProducts(CatalogRepository &real) : m_real(real) {}
    QCoro::Task<QList<Product>> products() override { return m_real.products(); }
    WatchStream<QList<Product>> watchProducts() override { return m_real.watchProducts(); }
    QCoro::Task<QList<ProductCategory>> categories() override { return m_real.categories(); }
    WatchStream<QList<ProductCategory>> watchCategories() override { return m_real.watchCategories(); }
    QCoro::Task<> saveProducts(QList<Product>) override { throw StorageFailure(u"disk full"_s); }
    QCoro::Task<> saveCategory(ProductCategory category, std::optional<QSet<QString>> products) override
    {
        return m_real.saveCategory(std::move(category), std::move(products));
    }
    QCoro::Task<> reorderCategories(QStringList ids) override { return m_real.reorderCategories(std::move(ids)); }
    QCoro::Task<> deleteCategory(QString id) override { return m_real.deleteCategory(std::move(id)); }
    QCoro::Task<> deleteProduct(QString id) override { return m_real.deleteProduct(std::move(id)); }
    QCoro::Task<> deleteProducts(QSet<QString> ids) override { return m_real.deleteProducts(std::move(ids)); }

private:
    CatalogRepository &m_real;
};

class ProductCsvSaveTest : public DatabaseTest
{
protected:
    CatalogRepositoryImpl &repo()
    {
        // Built on first use and then kept, so the save and the reads after it go through one
        // repository. Being declared after the clock, it is also destroyed before it.
        if (!m_repo)
            m_repo = std::make_unique<CatalogRepositoryImpl>(db(), EtaEnvironment::production(), m_clock);
        return *m_repo;
    }

    ProductCsvImport import() const
    {
        // One product for each path: a is new with a generated code, b is an update, c is new with
        // no code, and bad carries a problem not marked as a warning, which keeps it from being
        // saved.
        ProductCsvImport i;
        i.categories = {ProductCategory{u"main"_s, u"Food"_s, u""_s, 0xff3b82f6u, 0, std::nullopt},
                        ProductCategory{u"sub"_s, u"Sandwiches"_s, u""_s, 0xff3b82f6u, 0, u"main"_s}};
        const CsvProblem generated{.kind = CsvProblemKind::generatedCode, .warning = true};
        const CsvProblem noCode{.kind = CsvProblemKind::noCode, .warning = true};
        i.products = {item(u"a"_s, true, {generated}), item(u"b"_s, false), item(u"c"_s, true, {noCode}, u""_s),
                      item(u"bad"_s, true, {{.kind = CsvProblemKind::required}})};
        return i;
    }

    ManualClock m_clock{DateTime::utc(2026, 9, 23, 8, 0, 0)};
    std::unique_ptr<CatalogRepositoryImpl> m_repo;
};

TEST_F(ProductCsvSaveTest, SavesCategoriesThenReadyProductsAndCounts)
{
    const ProductCsvSaved saved = runTask(ProductCsv::save(repo(), import()));
    // Added counts a and c, updated counts b, generated counts a and withoutCode counts c; bad
    // appears in no count.
    EXPECT_EQ(saved, (ProductCsvSaved{.added = 2, .categories = 2, .generated = 1, .updated = 1, .withoutCode = 1}));
    const QList<Product> products = runTask(repo().products());
    QStringList ids;
    for (const Product &p : products) {
        ids.append(p.id);
        EXPECT_EQ(p.categoryId, u"sub"_s);
    }
    // Sorted because the test fixes which products were stored, not the order they are read in.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    const QList<ProductCategory> categories = runTask(repo().categories());
    ASSERT_EQ(categories.size(), 2);
}

TEST_F(ProductCsvSaveTest, AFailingProductSaveKeepsTheCategoriesSavedBeforeIt)
{
    FailingProducts failing(repo());
    EXPECT_THROW(runTask(ProductCsv::save(failing, import())), StorageFailure);
    // Both categories are still in the table although the exception reached the caller: the failed
    // product save does not undo them.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM product_categories"_s), 2);
}

} // namespace
} // namespace ravlo::test
