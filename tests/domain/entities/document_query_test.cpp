/*
 * Tests the query that selects documents by a time window and optional filters. lastDays makes a
 * rolling window that ends just after now, refreshed moves such a window to the current time, and
 * copyWith and cleared derive new queries from old ones. Whether a query still rolls decides what
 * refreshed does, so many tests follow that flag through each change. A clock set by hand makes
 * the expected times exact.
 */
#include "domain/entities/document_query.h"

#include "core/utils/clock.h"
#include "core/utils/eta_dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace std::chrono_literals;

namespace {

// The cast comes first because a day is 86,400,000,000 microseconds, too many for a 32-bit int.
constexpr std::int64_t kDay = std::int64_t(24) * 3600 * 1'000'000;

std::int64_t lengthInMicros(const DocumentQuery &q)
{
    return q.dateTo.since(q.dateFrom).count();
}

// A rolling week with every filter set, seen at 2024-03-10 08:00:00.250 UTC.
class DocumentQueryTest : public ::testing::Test
{
protected:
    ManualClock clock{DateTime::utc(2024, 3, 10, 8, 0, 0, 250'000)};

    // Sets each filter and the date field but neither date, because giving a date would stop the
    // window from rolling.
    DocumentQuery filteredWeek() const
    {
        return DocumentQuery::lastDays(clock, 7).copyWith({
            .dateField = DateFilterField::issue,
            .direction = DocumentDirection::received,
            .status = DocumentStatus::valid,
            .documentType = DocumentTypeCode::creditNote,
            .counterpartyId = u"123456789"_s,
            .internalId = u"INV-1"_s,
            .uuid = u"ABC"_s,
        });
    }
};

} // namespace

TEST_F(DocumentQueryTest, LastDaysEndsASecondAfterNowWithoutTheFraction)
{
    clock.set(DateTime::utc(2024, 5, 20, 10, 15, 30, 750'000));
    const DocumentQuery q = DocumentQuery::lastDays(clock);
    // 10:15:30.75 loses its fraction and gains a second, giving 10:15:31, so the end lies after
    // now and still falls on a whole second. The start is 30 days earlier, the length used when
    // none is given.
    EXPECT_EQ(q.dateTo, DateTime::utc(2024, 5, 20, 10, 15, 31));
    EXPECT_EQ(q.dateFrom, DateTime::utc(2024, 4, 20, 10, 15, 31));
    EXPECT_TRUE(q.dateTo.isUtc());
    EXPECT_TRUE(q.dateFrom.isUtc());
    EXPECT_TRUE(q.rolling);
    EXPECT_EQ(q.dateField, DateFilterField::submission);
    EXPECT_FALSE(q.hasFilters());
    EXPECT_EQ(q.direction, std::nullopt);
    EXPECT_EQ(q.uuid, std::nullopt);
    EXPECT_EQ(DocumentQuery::pageSize, 50);
    EXPECT_EQ(formatEtaDateTime(q.dateFrom), u"2024-04-20T10:15:31Z"_s);
}

TEST_F(DocumentQueryTest, LocalNowGivesTheSameWindowAsTheSameInstantInUtc)
{
    const DateTime utc = DateTime::utc(2024, 7, 1, 21, 30, 5, 999'999);
    // In Cairo (summer time) this is 2024-07-02 00:30:05 local: across midnight.
    const DateTime local = DateTime::local(2024, 7, 2, 0, 30, 5, 999'999);
    // Holds only when the process runs with Cairo as its local time zone; under another zone the
    // test stops here instead of failing on the windows below.
    ASSERT_TRUE(local.isAtSameMomentAs(utc));
    EXPECT_EQ(DocumentQuery::lastDays(local, 3), DocumentQuery::lastDays(utc, 3));
    EXPECT_EQ(DocumentQuery::lastDays(local, 3).dateTo, DateTime::utc(2024, 7, 1, 21, 30, 6));
}

TEST_F(DocumentQueryTest, RefreshingARollingWeekADayLaterKeepsItsLengthAndFilters)
{
    const DocumentQuery week = filteredWeek();
    ASSERT_TRUE(week.rolling); // setting only filters and the date field keeps it rolling
    clock.advance(24h);
    const DocumentQuery moved = week.refreshed(clock);

    EXPECT_EQ(moved.dateTo, DateTime::utc(2024, 3, 11, 8, 0, 1));
    EXPECT_EQ(lengthInMicros(moved), 7 * kDay);
    EXPECT_TRUE(moved.rolling);
    // Copies the old query and takes over just the two new dates, so comparing whole queries shows
    // that nothing else changed.
    DocumentQuery expected = week;
    expected.dateFrom = moved.dateFrom;
    expected.dateTo = moved.dateTo;
    EXPECT_EQ(moved, expected);
}

TEST_F(DocumentQueryTest, RefreshRoundsTheLengthDownToWholeDays)
{
    DocumentQuery q = DocumentQuery::lastDays(clock, 7);
    // Writes the field directly, since copyWith would make the window fixed and refreshed would
    // then leave it alone.
    q.dateFrom = q.dateFrom.addSecs(-23 * 3600); // 7 days and 23 hours, still rolling
    const DocumentQuery moved = q.refreshed(clock.now());
    EXPECT_EQ(lengthInMicros(moved), 7 * kDay);

    q = DocumentQuery::lastDays(clock, 1);
    q.dateFrom = q.dateFrom.addSecs(1); // just under a day
    // A day less one second holds no whole day, so the refreshed window has length 0 and starts
    // where it ends.
    EXPECT_EQ(lengthInMicros(q.refreshed(clock)), 0);
}

TEST_F(DocumentQueryTest, FixedQueriesDoNotMoveOnRefresh)
{
    // Giving only the start is enough to fix the window, so the three days that pass below change
    // nothing.
    const DocumentQuery fixed = filteredWeek().copyWith({.dateFrom = DateTime::utc(2024, 1, 1)});
    EXPECT_FALSE(fixed.rolling);
    clock.advance(72h);
    EXPECT_EQ(fixed.refreshed(clock), fixed);
}

TEST_F(DocumentQueryTest, GivingEitherDateMakesTheWindowFixed)
{
    const DocumentQuery rolling = DocumentQuery::lastDays(clock);
    struct Case
    {
        const char *name;
        DocumentQueryChange change;
        bool rolling;
    };
    // What counts is that a date is given, not that it differs: passing the same dateTo fixes the
    // window too, while filters and the date field leave it rolling.
    const Case cases[] = {
        {"dateTo", {.dateTo = DateTime::utc(2024, 3, 1)}, false},
        {"dateFrom", {.dateFrom = DateTime::utc(2024, 2, 1)}, false},
        {"the same dateTo", {.dateTo = rolling.dateTo}, false},
        {"status", {.status = DocumentStatus::invalid}, true},
        {"dateField", {.dateField = DateFilterField::issue}, true},
        {"nothing", {}, true},
    };
    for (const Case &c : cases) {
        const DocumentQuery q = rolling.copyWith(c.change);
        EXPECT_EQ(q.rolling, c.rolling) << c.name;
        EXPECT_EQ(q.dateTo, c.change.dateTo.value_or(rolling.dateTo)) << c.name;
        EXPECT_EQ(q.dateFrom, c.change.dateFrom.value_or(rolling.dateFrom)) << c.name;
    }
    // Once fixed, a filter change does not bring rolling back.
    EXPECT_FALSE(rolling.copyWith(cases[0].change).copyWith({.status = DocumentStatus::valid}).rolling);
}

// A change has three cases for each filter: not mentioned keeps the old value, an empty optional
// clears it, and a value replaces it. Passing an empty optional is therefore not the same as
// leaving the field out.
TEST_F(DocumentQueryTest, AGivenFilterReplacesOrClearsAndAMissingOneStays)
{
    const DocumentQuery full = filteredWeek();

    const DocumentQuery noStatus = full.copyWith({.status = std::optional<DocumentStatus>()});
    EXPECT_EQ(noStatus.status, std::nullopt);
    EXPECT_EQ(noStatus.direction, DocumentDirection::received);
    EXPECT_EQ(noStatus.uuid, u"ABC"_s);

    const DocumentQuery noText = full.copyWith({
        .counterpartyId = std::optional<QString>(),
        .internalId = u""_s,
    });
    EXPECT_EQ(noText.counterpartyId, std::nullopt);
    // An empty text is stored as a value, so this would fail if it had been turned into no value.
    EXPECT_EQ(noText.internalId, QString());
    EXPECT_EQ(noText.uuid, u"ABC"_s);
    EXPECT_EQ(noText.documentType, DocumentTypeCode::creditNote);

    EXPECT_EQ(full.copyWith({}), full);
}

// An empty text is ignored, but a single space counts as a filter because nothing is trimmed. The
// date field only says which date the window applies to, so choosing it is not a filter.
TEST_F(DocumentQueryTest, EmptyTextFiltersDoNotCount)
{
    const DocumentQuery base = DocumentQuery::lastDays(clock);
    struct Case
    {
        const char *name;
        DocumentQueryChange change;
        bool hasFilters;
    };
    const Case cases[] = {
        {"none", {}, false},
        {"empty internalId", {.internalId = u""_s}, false},
        {"empty texts", {.counterpartyId = u""_s, .internalId = u""_s, .uuid = u""_s}, false},
        {"blank uuid", {.uuid = u" "_s}, true},
        {"internalId", {.internalId = u"INV-1"_s}, true},
        {"direction", {.direction = DocumentDirection::sent}, true},
        {"status", {.status = DocumentStatus::cancelled}, true},
        {"documentType", {.documentType = DocumentTypeCode::invoice}, true},
        {"dateField only", {.dateField = DateFilterField::issue}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(base.copyWith(c.change).hasFilters(), c.hasFilters) << c.name;
}

TEST_F(DocumentQueryTest, ClearedDropsFiltersButKeepsTheWindow)
{
    // Runs once with a rolling window and once with one fixed by a given dateTo, since clearing
    // must keep either kind as it is.
    for (const DocumentQuery &q : {filteredWeek(), filteredWeek().copyWith({.dateTo = DateTime::utc(2024, 3, 9)})}) {
        const DocumentQuery c = q.cleared();
        EXPECT_FALSE(c.hasFilters());
        EXPECT_EQ(c.counterpartyId, std::nullopt);
        EXPECT_EQ(c.internalId, std::nullopt);
        EXPECT_EQ(c.uuid, std::nullopt);
        EXPECT_EQ(c.dateFrom, q.dateFrom);
        EXPECT_EQ(c.dateTo, q.dateTo);
        EXPECT_EQ(c.rolling, q.rolling);
        // The date field belongs to the window, so it stays at issue and doesn't return to
        // submission.
        EXPECT_EQ(c.dateField, DateFilterField::issue);
    }
}

TEST_F(DocumentQueryTest, EqualityTellsAbsentFromEmptyAndUtcFromLocal)
{
    const DocumentQuery base = DocumentQuery::lastDays(clock);
    EXPECT_NE(base.copyWith({.uuid = std::optional<QString>()}), base.copyWith({.uuid = u""_s}));
    EXPECT_EQ(base.copyWith({.uuid = u"x"_s}), base.copyWith({.uuid = u"x"_s}));

    // The same instant in local form is a different query (the window became fixed as well).
    const DocumentQuery utcFixed = base.copyWith({.dateTo = base.dateTo});
    // Both queries were given a dateTo and are fixed, so only the UTC or local form of that time
    // can make them differ.
    const DocumentQuery localFixed = base.copyWith({.dateTo = base.dateTo.toLocal()});
    EXPECT_NE(utcFixed, localFixed);

    const std::hash<DocumentQuery> hash;
    // Two queries built separately must hash alike when they are equal, or a lookup in a hashed
    // container would miss them.
    EXPECT_EQ(hash(filteredWeek()), hash(filteredWeek()));
    // An absent uuid and an empty one are different queries, and here their hashes differ as well.
    EXPECT_NE(hash(base), hash(base.copyWith({.uuid = u""_s})));
}

TEST(DateFilterField, TextFormIsTypeNameAndValueName)
{
    EXPECT_EQ(toString(DateFilterField::submission), u"DateFilterField.submission"_s);
    EXPECT_EQ(toString(DateFilterField::issue), u"DateFilterField.issue"_s);
}
