#pragma once

#include "core/utils/enum_names.h"

#include <QString>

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

template<>
struct EnumNames<CloudCollection>
{
    static constexpr std::u16string_view typeName = u"CloudCollection";
    static constexpr std::array<std::u16string_view, 8> values = {
        u"customers", u"drafts", u"submissions", u"receipts", u"receiptDrafts", u"productCategories",
        u"products",  u"settings",
    };
};

inline constexpr auto kCloudCollections = enumValues<CloudCollection>();

inline std::optional<CloudCollection> cloudCollectionByName(QStringView name)
{
    return enumByName<CloudCollection>(name);
}

// Customers and settings are shared by all environments; the others belong to one.
inline bool isSharedByAllEnvironments(CloudCollection value)
{
    return value == CloudCollection::customers || value == CloudCollection::settings;
}

// The scope a record of the collection is kept under: the empty text for the shared
// collections, the environment key for the others.
inline QString scopeOf(CloudCollection value, const QString &environmentKey)
{
    return isSharedByAllEnvironments(value) ? QString() : environmentKey;
}

} // namespace ravlo
