/*
 * Maps cloud collections to their text names and back through one table indexed by the enum value,
 * and picks the scope a record is kept under.
 */
#include "domain/entities/cloud_collection.h"

namespace ravlo {

namespace {

// Must follow the enum's order, because both lookups index it by value.
constexpr std::array<const char16_t *, 8> kNames = {
    u"customers",     u"drafts",   u"submissions", u"receipts", u"receiptDrafts", u"productCategories",
    u"products",      u"settings",
};

} // namespace

QString valueName(CloudCollection value)
{
    const auto i = static_cast<std::size_t>(value);
    // A value outside the enum, such as one cast from an integer, gives a null text instead of
    // reading past the table.
    return i < kNames.size() ? QString::fromUtf16(kNames[i]) : QString();
}

std::optional<CloudCollection> cloudCollectionByName(QStringView name)
{
    for (auto v : kCloudCollections) {
        if (name == QStringView(kNames[static_cast<std::size_t>(v)]))
            return v;
    }
    return std::nullopt;
}

QString toString(CloudCollection value)
{
    return u"CloudCollection." + valueName(value);
}

bool isSharedByAllEnvironments(CloudCollection value)
{
    return value == CloudCollection::customers || value == CloudCollection::settings;
}

QString scopeOf(CloudCollection value, const QString &environmentKey)
{
    return isSharedByAllEnvironments(value) ? QString() : environmentKey;
}

} // namespace ravlo
