/*
 * Checks how a saved receiver is searched, compared and hashed. Two helpers build the inputs: one
 * makes a party from type, id and name, the other wraps such a party in a receiver with a city, a
 * governate and a mobile number. The search and same-customer tests walk tables and stream the
 * query or case name into the assertion, so a failure tells which row broke.
 */
#include "domain/entities/saved_receiver.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

PartyDraft party(PartyType type, const QString &id, const QString &name)
{
    PartyDraft p;
    p.type = type;
    p.id = id;
    p.name = name;
    return p;
}

SavedReceiver receiver()
{
    SavedReceiver r;
    r.id = u"r1"_s;
    // The name carries diacritics and the city is in lower case, so the plain and upper-case
    // queries in the match test really differ from the stored text.
    r.party = party(PartyType::business, u"123456789"_s, u"مُحَمَّد للتجارة"_s);
    r.party.address.regionCity = u"nasr city"_s;
    r.party.address.governate = u"القاهرة"_s;
    r.mobileNumber = u"01001234567"_s;
    return r;
}

} // namespace

TEST(SavedReceiver, MatchesQueryInNameIdPlaceOrMobile)
{
    struct Case
    {
        QString query;
        bool expected;
    };
    const Case cases[] = {
        {u""_s, true},
        {u"   "_s, true},
        {u"NASR"_s, true},                // region or city, any letter case
        {u"  Nasr City "_s, true},        // the query is trimmed
        {u"محمد"_s, true},                // the name is stored with diacritics
        {u"مُحَمَّد"_s, true},          // the query with them
        {u"القاهره"_s, true},             // ta marbuta written as ha
        {u"3456"_s, true},                // part of the id
        {u"1234567"_s, true},             // part of the mobile number
        {u"alexandria"_s, false},
        {u"nasr  city"_s, false},         // inner blanks are kept
    };
    const SavedReceiver r = receiver();
    for (const Case &c : cases)
        EXPECT_EQ(r.matches(c.query), c.expected) << c.query.toStdString();
}

TEST(SavedReceiver, TaxIdIsThePartyIdTrimmed)
{
    SavedReceiver r;
    // Only the outer blanks go, the tab included; the one between the digit groups stays.
    r.party.id = u"  123 456 \t"_s;
    EXPECT_EQ(r.taxId(), u"123 456"_s);
}

TEST(SavedReceiver, SameCustomerByTypeAndIdElseByName)
{
    struct Case
    {
        const char *name;
        PartyDraft a;
        PartyDraft b;
        bool expected;
    };
    const auto business = PartyType::business;
    const auto person = PartyType::person;
    // An id on either side settles it: "100" against a blank id is false although both names are
    // "A". Names count only when both ids are blank, and then the type is ignored: person " Ahmed
    // Ali " is the same as business "AHMED ALI". Two blank names do not match.
    const Case cases[] = {
        {"ids differ by blanks", party(business, u" 100 "_s, u"A"_s), party(business, u"100"_s, u"B"_s), true},
        {"same id, other type", party(business, u"100"_s, u"A"_s), party(person, u"100"_s, u"A"_s), false},
        {"different ids", party(business, u"100"_s, u"A"_s), party(business, u"101"_s, u"A"_s), false},
        {"id against none", party(business, u"100"_s, u"A"_s), party(business, u"  "_s, u"A"_s), false},
        {"none against id", party(business, u""_s, u"A"_s), party(business, u"100"_s, u"A"_s), false},
        {"names differ by case and blanks", party(person, u""_s, u" Ahmed Ali "_s),
         party(business, u""_s, u"AHMED ALI"_s), true},
        {"different names", party(person, u""_s, u"Ahmed"_s), party(person, u""_s, u"Aly"_s), false},
        {"no ids and no names", party(person, u""_s, u""_s), party(person, u""_s, u""_s), false},
        {"no id, only the second named", party(person, u""_s, u" "_s), party(person, u""_s, u"Ahmed"_s), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SavedReceiver::sameCustomer(c.a, c.b), c.expected) << c.name;
}

TEST(SavedReceiver, EqualReceiversHashAlikeAndEveryFieldCounts)
{
    const SavedReceiver base = receiver();
    SavedReceiver copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(std::hash<SavedReceiver>()(copy), std::hash<SavedReceiver>()(base));

    SavedReceiver otherId = base;
    otherId.id = u"r2"_s;
    SavedReceiver otherAddress = base;
    otherAddress.party.address.street = u"Tahrir"_s;
    SavedReceiver otherMobile = base;
    otherMobile.mobileNumber = u""_s;
    SavedReceiver used = base;
    used.lastUsedAt = DateTime::local(2024, 5, 1, 12);
    SavedReceiver usedAtEpoch = base;
    // Even a default DateTime must count as a change from a receiver whose lastUsedAt was never
    // assigned.
    usedAtEpoch.lastUsedAt = DateTime();

    const std::unordered_set<SavedReceiver> set = {base, copy, otherId, otherAddress, otherMobile, used,
                                                   usedAtEpoch};
    // Seven values go in and copy collapses into base, which leaves six.
    EXPECT_EQ(set.size(), 6u);
    for (const SavedReceiver *r : {&otherId, &otherAddress, &otherMobile, &used, &usedAtEpoch})
        EXPECT_NE(*r, base);
}
