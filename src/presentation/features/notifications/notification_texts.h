#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/app_notification.h"

#include <QList>
#include <QString>

namespace ravlo {

class AppLocalizations;

// The title line of a notification: the authority's known kinds in words, the system's own around
// the stored title (a document's internal id, or the ids of a batch).
QString notificationTitle(const AppLocalizations &l10n, const AppNotification &notification);

enum class NotificationDay { today, yesterday, earlier };
QString dayLabel(NotificationDay day, const AppLocalizations &l10n);

struct NotificationGroup
{
    NotificationDay day;
    QList<AppNotification> notifications;
};

// The groups by local calendar day against `now`, in the order their first member occurs; members
// keep list order. Days are calendar days, not 86,400 s spans: a daylight-saving change at
// midnight would misplace a whole day otherwise.
QList<NotificationGroup> groupByDay(const QList<AppNotification> &notifications, const DateTime &now);

// All of them, or the unread ones in list order.
QList<AppNotification> filterNotifications(const QList<AppNotification> &notifications, bool unreadOnly);

} // namespace ravlo
