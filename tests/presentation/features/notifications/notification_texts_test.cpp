/*
 * Checks the wording of notification titles, their grouping into local calendar days, the day
 * labels and the unread filter. The title and day tests are tables: each row becomes one test, and
 * a single test body compares the result with the row. Notifications come from one small builder,
 * and a second one adds a creation time stored in UTC. Day tests depend on the process time zone,
 * so Cairo time is set both while a row is built and again while it is checked.
 */
#include "presentation/features/notifications/notification_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/formats.h"

#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// The title doubles as the id, so a test can tell notifications apart by id alone. The creation
// time and read flag keep their defaults unless the caller sets them.
AppNotification notification(NotificationSource source, NotificationKind kind, const QString &title = u"INV-7"_s)
{
    AppNotification n;
    n.id = title;
    n.source = source;
    n.kind = kind;
    n.title = title;
    return n;
}

// One row: a source and kind, with the title expected in each language. A text that is only "%1"
// means the pair has no wording of its own and the stored title is shown.
struct TitleCase
{
    const char *name;
    NotificationSource source;
    NotificationKind kind;
    const char16_t *english; // "%1" stands for the stored title
    const char16_t *arabic;
};

class NotificationTitle : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(NotificationTitle, NamesTheKindInBothLanguages)
{
    const TitleCase &c = GetParam();
    const AppNotification n = notification(c.source, c.kind);
    // The isolated form is what a sentence must contain, so a Latin title such as INV-7 keeps its
    // own direction within Arabic text.
    const QString isolated = Formats::isolate(n.title);
    // A title standing alone is shown as stored; inside a sentence it is isolated.
    const auto expected = [&](const char16_t *text) {
        const QString t = QString::fromUtf16(text);
        // The replacement works on a copy because replace changes its string. "%1 is valid"
        // becomes the isolated INV-7 followed by " is valid", while a bare "%1" yields plain
        // INV-7.
        return t == u"%1"_s ? n.title : QString(t).replace(u"%1"_s, isolated);
    };
    EXPECT_EQ(notificationTitle(AppLocalizationsEn::instance(), n), expected(c.english));
    EXPECT_EQ(notificationTitle(AppLocalizationsAr::instance(), n), expected(c.arabic));
}

using S = NotificationSource;
using K = NotificationKind;

// The same kind reads differently by source: documentValidated is "Document validated" from eta
// but "%1 is valid" from local. Rows with a bare "%1" pin the fallback, so a kind that gains a
// wording needs its row changed. The name becomes part of the test name, so it must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Notifications, NotificationTitle,
    ::testing::Values(
        TitleCase{"eta_received", S::eta, K::documentReceived, u"Document received", u"تم استلام مستند"},
        TitleCase{"eta_validated", S::eta, K::documentValidated, u"Document validated", u"تم التحقق من مستند"},
        TitleCase{"eta_cancelled", S::eta, K::documentCancelled, u"Document cancelled", u"تم إلغاء مستند"},
        TitleCase{"eta_rejected", S::eta, K::documentRejected, u"Document rejected", u"تم رفض مستند"},
        TitleCase{"eta_general", S::eta, K::general, u"%1", u"%1"},
        TitleCase{"eta_invalid", S::eta, K::documentInvalid, u"%1", u"%1"},
        TitleCase{"eta_declined", S::eta, K::cancellationDeclined, u"%1", u"%1"},
        TitleCase{"local_accepted", S::local, K::submissionAccepted, u"%1 was accepted by ETA", u"قبلت المصلحة %1"},
        TitleCase{"local_refused", S::local, K::submissionRejected, u"%1 was not accepted by ETA",
                  u"لم تقبل المصلحة %1"},
        TitleCase{"local_valid", S::local, K::documentValidated, u"%1 is valid", u"%1 صالح"},
        TitleCase{"local_invalid", S::local, K::documentInvalid, u"%1 is invalid", u"%1 غير صالح"},
        TitleCase{"local_cancelled", S::local, K::documentCancelled, u"%1 was cancelled", u"تم إلغاء %1"},
        TitleCase{"local_rejected", S::local, K::documentRejected, u"%1 was rejected by the receiver",
                  u"رفض المُستلِم %1"},
        TitleCase{"local_received", S::local, K::documentReceived, u"%1", u"%1"},
        TitleCase{"local_general", S::local, K::general, u"%1", u"%1"},
        TitleCase{"local_rejection_declined", S::local, K::rejectionDeclined, u"%1", u"%1"}),
    [](const auto &info) { return std::string(info.param.name); });

// The English title is expected unchanged from the Arabic localization: the fallback neither
// translates the stored text nor adds isolation marks.
TEST(NotificationTitle, AnUnknownAuthorityTypeShowsItsStoredTitle)
{
    const AppNotification n = notification(S::eta, K::general, u"ETA notification"_s);
    EXPECT_EQ(notificationTitle(AppLocalizationsAr::instance(), n), u"ETA notification"_s);
}

// ---- day groups

AppNotification at(const QString &id, DateTime created)
{
    AppNotification n = notification(S::eta, K::general, id);
    // Stored in UTC, so grouping has to convert back to local time before it can compare dates.
    n.createdAt = created.toUtc();
    return n;
}

struct DayCase
{
    const char *name;
    DateTime now;     // local
    DateTime created; // local
    NotificationDay day;
};

class DayGroup : public ::testing::TestWithParam<DayCase>
{
};

TEST_P(DayGroup, FollowsTheLocalCalendar)
{
    // The zone set in dayCase ended when that function returned, so it must be set again before
    // groupByDay works out local dates.
    test::ScopedTimeZone zone("Africa/Cairo");
    const DayCase &c = GetParam();
    const auto groups = groupByDay({at(u"n"_s, c.created)}, c.now);
    // Stops here when there is no group, since first() must not be called on an empty list.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().day, c.day);
}

// Built lazily: the local wall times need the zone set first.
struct Wall
{
    int y, mo, d, h, mi;
};

DayCase dayCase(const char *name, Wall now, Wall created, NotificationDay day)
{
    // Must come before both DateTime::local calls, which read the wall times in the current zone.
    // It lasts until the row has been built.
    test::ScopedTimeZone zone("Africa/Cairo");
    return {name, DateTime::local(now.y, now.mo, now.d, now.h, now.mi),
            DateTime::local(created.y, created.mo, created.d, created.h, created.mi), day};
}

// Dates decide, not elapsed hours: 23:50 is only nine hours and ten minutes before 09:00, yet
// counts as yesterday. The clock-change rows catch arithmetic with 24-hour days. Midnight to
// midnight across 26 April is 23 hours, which would round down to no day at all, and 24 hours
// before the start of 1 November is 01:00 on 31 October, which would push 00:30 into earlier.
INSTANTIATE_TEST_SUITE_P(
    Notifications, DayGroup,
    ::testing::Values(
        dayCase("ten_past_midnight", {2024, 3, 10, 9, 0}, {2024, 3, 10, 0, 10}, NotificationDay::today),
        dayCase("ten_to_midnight_before", {2024, 3, 10, 9, 0}, {2024, 3, 9, 23, 50}, NotificationDay::yesterday),
        dayCase("two_days_ago", {2024, 3, 10, 9, 0}, {2024, 3, 8, 12, 0}, NotificationDay::earlier),
        // Summer time began at midnight on 26 April 2024: that day had 23 hours.
        dayCase("after_spring_change", {2024, 4, 27, 10, 0}, {2024, 4, 26, 1, 30}, NotificationDay::yesterday),
        dayCase("after_spring_change_late", {2024, 4, 27, 10, 0}, {2024, 4, 26, 23, 50}, NotificationDay::yesterday),
        dayCase("after_spring_change_today", {2024, 4, 27, 0, 5}, {2024, 4, 27, 0, 1}, NotificationDay::today),
        // It ended at the end of 31 October 2024: that day had 25 hours.
        dayCase("after_autumn_change", {2024, 11, 1, 10, 0}, {2024, 10, 31, 0, 30}, NotificationDay::yesterday),
        dayCase("after_autumn_change_late", {2024, 11, 1, 10, 0}, {2024, 10, 31, 23, 30}, NotificationDay::yesterday),
        dayCase("after_autumn_change_earlier", {2024, 11, 1, 10, 0}, {2024, 10, 30, 23, 30}, NotificationDay::earlier)),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DayGroups, KeepListOrderAndLeaveOutEmptyDays)
{
    test::ScopedTimeZone zone("Africa/Cairo");
    const DateTime now = DateTime::local(2024, 3, 10, 9, 0);
    const QList<AppNotification> list{at(u"a"_s, DateTime::local(2024, 3, 10, 8, 0)),
                                      at(u"b"_s, DateTime::local(2024, 3, 10, 1, 0)),
                                      at(u"c"_s, DateTime::local(2024, 3, 1, 1, 0))};
    // Nothing was created on 9 March, so yesterday gets no group and earlier follows today
    // directly at index 1.
    const auto groups = groupByDay(list, now);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].day, NotificationDay::today);
    ASSERT_EQ(groups[0].notifications.size(), 2);
    // Within a group the input order stays: b came after a in the list and is still second.
    EXPECT_EQ(groups[0].notifications[1].id, u"b"_s);
    EXPECT_EQ(groups[1].day, NotificationDay::earlier);
    // Upper-casing makes the English comparison independent of letter case. Arabic has no case, so
    // the same call leaves that label as it is.
    EXPECT_EQ(dayLabel(NotificationDay::earlier, AppLocalizationsEn::instance()).toUpper(), u"EARLIER"_s);
    EXPECT_EQ(dayLabel(NotificationDay::yesterday, AppLocalizationsAr::instance()).toUpper(), u"أمس"_s);
}

TEST(NotificationFilter, UnreadOnlyKeepsTheUnreadInOrder)
{
    QList<AppNotification> list{at(u"a"_s, {}), at(u"b"_s, {}), at(u"c"_s, {})};
    // Only the middle item is read, so c moves up to index 1 in the unread list. With the flag
    // off, read items stay and all three come back.
    list[1].read = true;
    const auto unread = filterNotifications(list, true);
    ASSERT_EQ(unread.size(), 2);
    EXPECT_EQ(unread[1].id, u"c"_s);
    EXPECT_EQ(filterNotifications(list, false).size(), 3);
}

} // namespace
