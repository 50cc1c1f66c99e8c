#include "domain/entities/saved_receiver.h"

#include "core/utils/arabic_text.h"

#include <QHash>

namespace ravlo {

namespace {

QString searchForm(const QString &text)
{
    return normalizeArabic(text.toLower());
}

void combine(std::size_t &seed, std::size_t h)
{
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

QString SavedReceiver::taxId() const
{
    return party.id.trimmed();
}

bool SavedReceiver::matches(const QString &query) const
{
    const QString needle = searchForm(query.trimmed());
    if (needle.isEmpty())
        return true;
    for (const QString *field :
         {&party.name, &party.id, &party.address.regionCity, &party.address.governate, &mobileNumber}) {
        if (searchForm(*field).contains(needle))
            return true;
    }
    return false;
}

bool SavedReceiver::sameCustomer(const PartyDraft &a, const PartyDraft &b)
{
    const QString idA = a.id.trimmed();
    const QString idB = b.id.trimmed();
    if (!idA.isEmpty() || !idB.isEmpty())
        return a.type == b.type && idA == idB;
    const QString nameA = a.name.trimmed().toLower();
    if (nameA.isEmpty())
        return false;
    return nameA == b.name.trimmed().toLower();
}

} // namespace ravlo

std::size_t std::hash<ravlo::SavedReceiver>::operator()(const ravlo::SavedReceiver &receiver) const noexcept
{
    std::size_t seed = qHash(receiver.id);
    ravlo::combine(seed, std::hash<ravlo::PartyDraft>()(receiver.party));
    ravlo::combine(seed, qHash(receiver.mobileNumber));
    ravlo::combine(seed, receiver.lastUsedAt ? std::hash<ravlo::DateTime>()(*receiver.lastUsedAt) + 1 : 0);
    return seed;
}
