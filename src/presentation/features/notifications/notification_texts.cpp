/*
 * Turns notifications into what a list shows: a title line in the current language, groups by day
 * with their headings, and an optional cut to the unread ones. The functions share no state and
 * work only on their arguments, so the caller passes in the language and the current time.
 * Grouping and filtering both build on the order of the list they are given and do not sort it.
 */
#include "presentation/features/notifications/notification_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/formats.h"
#include "l10n/tx.h"

#include <QDate>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kReceived{u"Document received", u"تم استلام مستند"};
constexpr Tx kValidated{u"Document validated", u"تم التحقق من مستند"};
constexpr Tx kCancelled{u"Document cancelled", u"تم إلغاء مستند"};
constexpr Tx kRejected{u"Document rejected", u"تم رفض مستند"};

constexpr Tx kToday{u"Today", u"اليوم"};
constexpr Tx kYesterday{u"Yesterday", u"أمس"};
constexpr Tx kEarlier{u"Earlier", u"أقدم"};

// The shift to local time comes before the date is taken. At UTC+2, 22:30 UTC on 4 March is 00:30
// on 5 March and counts as the 5th.
QDate localDate(const DateTime &t)
{
    const DateTime::Fields f = t.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

// The stored title with English text after it, or Arabic text before or after it.
QString around(const AppLocalizations &l10n, const QString &title, const QString &englishAfter,
               const QString &arabicBefore, const QString &arabicAfter = {})
{
    const QString data = Formats::isolate(title);
    // The pieces are joined as they are, so each fragment brings its own space, as in " is valid"
    // after the title.
    if (l10n.isEnglish())
        return data + englishAfter;
    return arabicBefore + data + arabicAfter;
}

} // namespace

// The source is tested first because the same kind reads differently: a cancelled document from
// eta gets a fixed phrase without the stored title, the others get a sentence around it.
QString notificationTitle(const AppLocalizations &l10n, const AppNotification &n)
{
    if (n.source == NotificationSource::eta) {
        switch (n.kind) {
        case NotificationKind::documentReceived: return kReceived.text(l10n);
        case NotificationKind::documentValidated: return kValidated.text(l10n);
        case NotificationKind::documentCancelled: return kCancelled.text(l10n);
        case NotificationKind::documentRejected: return kRejected.text(l10n);
        // Kinds without a phrase of their own show the stored title unchanged.
        default: return n.title;
        }
    }
    switch (n.kind) {
    case NotificationKind::submissionAccepted:
        return around(l10n, n.title, u" was accepted by ETA"_s, u"قبلت المصلحة "_s);
    case NotificationKind::submissionRejected:
        return around(l10n, n.title, u" was not accepted by ETA"_s, u"لم تقبل المصلحة "_s);
    // The Arabic word follows the title here, so the part before it is empty.
    case NotificationKind::documentValidated: return around(l10n, n.title, u" is valid"_s, {}, u" صالح"_s);
    case NotificationKind::documentInvalid: return around(l10n, n.title, u" is invalid"_s, {}, u" غير صالح"_s);
    case NotificationKind::documentCancelled: return around(l10n, n.title, u" was cancelled"_s, u"تم إلغاء "_s);
    case NotificationKind::documentRejected:
        return around(l10n, n.title, u" was rejected by the receiver"_s, u"رفض المُستلِم "_s);
    default: return n.title;
    }
}

QString dayLabel(NotificationDay day, const AppLocalizations &l10n)
{
    switch (day) {
    case NotificationDay::today: return kToday.text(l10n);
    case NotificationDay::yesterday: return kYesterday.text(l10n);
    // Leaves the switch for the return below, which also gives the function a result for a value
    // outside the enum.
    case NotificationDay::earlier: break;
    }
    return kEarlier.text(l10n);
}

QList<NotificationGroup> groupByDay(const QList<AppNotification> &notifications, const DateTime &now)
{
    const QDate today = localDate(now);
    // Calendar arithmetic, so the day before 1 March is the last of February. With now at 00:10, a
    // notification from 23:50 is already yesterday's, though only 20 minutes old.
    const QDate yesterday = today.addDays(-1);
    QList<NotificationGroup> groups;
    for (const AppNotification &n : notifications) {
        const QDate date = localDate(n.createdAt);
        const NotificationDay day = date == today       ? NotificationDay::today
                                    : date == yesterday ? NotificationDay::yesterday
                                                        : NotificationDay::earlier;
        // Searches all groups, not just the last, so an unsorted list still gives one group per
        // day: today, earlier, today becomes today with two members, then earlier with one.
        auto it = std::find_if(groups.begin(), groups.end(), [day](const NotificationGroup &g) { return g.day == day; });
        if (it == groups.end())
            groups.append({day, {n}});
        else
            it->notifications.append(n);
    }
    return groups;
}

QList<AppNotification> filterNotifications(const QList<AppNotification> &notifications, bool unreadOnly)
{
    // Without the filter the list is returned whole, read ones included.
    if (!unreadOnly)
        return notifications;
    QList<AppNotification> unread;
    for (const AppNotification &n : notifications) {
        if (!n.read)
            unread.append(n);
    }
    return unread;
}

} // namespace ravlo
