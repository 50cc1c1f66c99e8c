/*
 * Checks the text forms a notification relies on: kind and source names that are written out and
 * parsed back, and ids joined from where the notification came from and what it is about. Text the
 * two parsers don't know is no error here; it becomes general or local.
 */
#include "domain/entities/app_notification.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

TEST(AppNotification, StoredNamesReadBackWithFixedFallbacks)
{
    for (const NotificationKind kind : enumValues<NotificationKind>())
        EXPECT_EQ(parseNotificationKind(valueName(kind)), kind);
    for (const NotificationSource source : enumValues<NotificationSource>())
        EXPECT_EQ(parseNotificationSource(valueName(source)), source);

    EXPECT_EQ(parseNotificationKind(u"DocumentValidated"), NotificationKind::general);
    EXPECT_EQ(parseNotificationKind(u""), NotificationKind::general);
    // Capitals alone are enough to miss the value eta, so this falls back to local.
    EXPECT_EQ(parseNotificationSource(u"ETA"), NotificationSource::local);
    EXPECT_EQ(parseNotificationSource(u"cloud"), NotificationSource::local);

    EXPECT_EQ(toString(NotificationKind::general), u"NotificationKind.general"_s);
    EXPECT_EQ(toString(NotificationSource::eta), u"NotificationSource.eta"_s);
}

TEST(AppNotification, IdsSayWhereTheNotificationCameFrom)
{
    EXPECT_EQ(AppNotification::etaId(u"12345"), u"eta-12345"_s);
    EXPECT_EQ(AppNotification::documentStateId(u"S9", u"INV-1", LocalDocumentState::valid),
              u"local-S9-INV-1-valid"_s);
    // The first part is joined as it stands, so one that already begins with "local-" gives the
    // prefix twice.
    EXPECT_EQ(AppNotification::documentStateId(u"local-4a", u"INV-1", LocalDocumentState::rejectedByReceiver),
              u"local-local-4a-INV-1-rejectedByReceiver"_s);
    // One document reaching two states is notified twice, the same state once.
    EXPECT_NE(AppNotification::documentStateId(u"S9", u"INV-1", LocalDocumentState::valid),
              AppNotification::documentStateId(u"S9", u"INV-1", LocalDocumentState::cancelled));
}
