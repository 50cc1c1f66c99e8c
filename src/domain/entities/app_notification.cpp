/*
 * Turns stored names back into notification enums, with a fixed fallback for unknown names, and
 * builds notification ids whose different prefixes keep fetched and local ones apart.
 */
#include "domain/entities/app_notification.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

NotificationSource parseNotificationSource(QStringView name)
{
    return enumByName<NotificationSource>(name).value_or(NotificationSource::local);
}

NotificationKind parseNotificationKind(QStringView name)
{
    return enumByName<NotificationKind>(name).value_or(NotificationKind::general);
}

QString AppNotification::etaId(QStringView authorityId)
{
    return u"eta-"_s + authorityId;
}

QString AppNotification::documentStateId(QStringView localSubmissionId, QStringView internalId,
                                         LocalDocumentState state)
{
    // The state goes in by name, so renaming a state changes the ids.
    return u"local-"_s + localSubmissionId + u'-' + internalId + u'-' + valueName(state);
}

} // namespace ravlo
