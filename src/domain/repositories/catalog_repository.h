#pragma once

#include "core/utils/watch_stream.h"
#include "domain/receipts/catalog.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace ravlo {

// The till's product catalogue of one authority environment: its categories (a two-level tree)
// and its products.
class CatalogRepository
{
public:
    virtual ~CatalogRepository() = default;

    // The products, by English name in any ASCII letter case.
    virtual QCoro::Task<QList<Product>> products() = 0;
    // The same list now and again after every change to the products.
    virtual WatchStream<QList<Product>> watchProducts() = 0;
    // Main categories and subcategories in one list, by position, then by creation.
    virtual QCoro::Task<QList<ProductCategory>> categories() = 0;
    virtual WatchStream<QList<ProductCategory>> watchCategories() = 0;

    // Inserts or replaces each product, in one transaction.
    virtual QCoro::Task<> saveProducts(QList<Product> products) = 0;
    // Inserts or replaces the category (a new one goes last); when `products` is given, exactly
    // those products of the environment end up directly in it. One transaction.
    virtual QCoro::Task<> saveCategory(ProductCategory category,
                                       std::optional<QSet<QString>> products = std::nullopt) = 0;
    // Each listed category's index becomes its position (siblings of one displayed list).
    virtual QCoro::Task<> reorderCategories(QStringList ids) = 0;
    // Deletes the category and its subcategories; their products stay, uncategorised.
    virtual QCoro::Task<> deleteCategory(QString id) = 0;
    virtual QCoro::Task<> deleteProduct(QString id) = 0;
    virtual QCoro::Task<> deleteProducts(QSet<QString> ids) = 0;
};

} // namespace ravlo
