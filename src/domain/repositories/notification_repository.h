#pragma once

#include "core/utils/watch_stream.h"
#include "domain/entities/app_notification.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace ravlo {

// The authority's notifications for the taxpayer and the system's own, per environment.
class NotificationRepository
{
public:
    virtual ~NotificationRepository() = default;

    // Copies the authority's new notifications in; the number newly stored.
    virtual QCoro::Task<int> sync() = 0;
    // Inserts a local notification; one whose id exists is left as it is.
    virtual QCoro::Task<> add(QString environmentKey, AppNotification notification) = 0;
    virtual QCoro::Task<> markRead(QString notificationId) = 0;
    virtual QCoro::Task<> markAllRead(QString environmentKey) = 0;
    // The environment's newest notifications, newest first.
    virtual WatchStream<QList<AppNotification>> watch(QString environmentKey) = 0;
    virtual WatchStream<int> watchUnreadCount(QString environmentKey) = 0;
};

} // namespace ravlo
