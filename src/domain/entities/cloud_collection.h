#pragma once

#include <QString>

#include <array>
#include <optional>

namespace ravlo {

// The collections that cloud sync replicates. A value's name is the collection text that the
// change-capture triggers write into the sync outbox; never rename or reorder.
enum class CloudCollection {
    customers,
    drafts,
    submissions,
    receipts,
    receiptDrafts,
    productCategories,
    products,
    settings,
};

inline constexpr std::array<CloudCollection, 8> kCloudCollections = {
    CloudCollection::customers,     CloudCollection::drafts,           CloudCollection::submissions,
    CloudCollection::receipts,      CloudCollection::receiptDrafts,    CloudCollection::productCategories,
    CloudCollection::products,      CloudCollection::settings,
};

// "customers", "receiptDrafts", ... and back; nothing for an unknown name.
QString valueName(CloudCollection value);
std::optional<CloudCollection> cloudCollectionByName(QStringView name);
// "CloudCollection.customers"
QString toString(CloudCollection value);

// Customers and settings are shared by all environments; the others belong to one.
bool isSharedByAllEnvironments(CloudCollection value);
// The scope a record of the collection is kept under: the empty text for the shared
// collections, the environment key for the others.
QString scopeOf(CloudCollection value, const QString &environmentKey);

} // namespace ravlo
