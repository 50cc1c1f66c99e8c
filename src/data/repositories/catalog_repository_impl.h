#pragma once

#include "core/config/eta_environment.h"
#include "core/utils/clock.h"
#include "domain/repositories/catalog_repository.h"

namespace ravlo {

class AppDatabase;
class SqlRow;

// The catalogue of one environment in the tables product_categories and products. No cache:
// every read goes to the database, every write is a few statements, mostly in one transaction.
// Times are written in UTC.
class CatalogRepositoryImpl final : public CatalogRepository
{
public:
    CatalogRepositoryImpl(AppDatabase &db, const EtaEnvironment &environment, const Clock &clock = Clock::system());

    QCoro::Task<QList<Product>> products() override;
    WatchStream<QList<Product>> watchProducts() override;
    QCoro::Task<QList<ProductCategory>> categories() override;
    WatchStream<QList<ProductCategory>> watchCategories() override;

    QCoro::Task<> saveProducts(QList<Product> products) override;
    QCoro::Task<> saveCategory(ProductCategory category,
                               std::optional<QSet<QString>> products = std::nullopt) override;
    QCoro::Task<> reorderCategories(QStringList ids) override;
    QCoro::Task<> deleteCategory(QString id) override;
    QCoro::Task<> deleteProduct(QString id) override;
    QCoro::Task<> deleteProducts(QSet<QString> ids) override;

    // One row of products as a value. Unreadable taxes or variants give an empty list and a
    // warning; an unknown item type reads as EGS and an unreadable price as none.
    // The statement saveProducts runs for each product, with its 16 values bound in order.
    static const QString upsertProductSql;
    static Product productFromRow(const SqlRow &row);
    static ProductCategory categoryFromRow(const SqlRow &row);

private:
    AppDatabase &m_db;
    const QString m_env;
    const Clock &m_clock;
};

} // namespace ravlo
