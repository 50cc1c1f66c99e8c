/*
 * Decides which saved customers a search finds and when two parties count as one customer. Search
 * folds query and fields into one form; identity compares trimmed ids and falls back to names only
 * when both ids are blank.
 */
#include "domain/entities/saved_receiver.h"

#include "core/utils/arabic_text.h"
#include "domain/entities/field_list.h"

namespace ravlo {

// For the hash.
template<>
struct field_list::FieldList<SavedReceiver>
{
    template<typename S, typename V>
    static void visit(S &r, V &&v)
    {
        v("id", r.id);
        v("party", r.party);
        v("mobileNumber", r.mobileNumber);
        v("lastUsedAt", r.lastUsedAt);
    }
};

namespace {

// Query and fields must both pass through here, or a normalised query would miss text stored
// unnormalised.
QString searchForm(const QString &text)
{
    return normalizeArabic(text.toLower());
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
    // One id is enough to enter here, so a party with id "123" differs from one without an id,
    // even under the same name.
    if (!idA.isEmpty() || !idB.isEmpty())
        return a.type == b.type && idA == idB;
    const QString nameA = a.name.trimmed().toLower();
    if (nameA.isEmpty())
        return false;
    return nameA == b.name.trimmed().toLower();
}

} // namespace ravlo

RAVLO_DEFINE_FIELD_LIST_HASH(SavedReceiver)
