#pragma once

#include "core/utils/date_time.h"
#include "core/utils/enum_names.h"
#include "domain/entities/submission.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace ravlo {

enum class NotificationSource {
    eta,   // fetched from the authority
    local, // raised by this program
};

enum class NotificationKind {
    documentReceived,
    documentValidated,
    documentInvalid,
    documentCancelled,
    documentRejected,
    submissionAccepted,
    submissionRejected,
    cancellationDeclined,
    rejectionDeclined,
    general,
};

template<>
struct EnumNames<NotificationSource>
{
    static constexpr std::u16string_view typeName = u"NotificationSource";
    static constexpr std::array<std::u16string_view, 2> values = {u"eta", u"local"};
};

template<>
struct EnumNames<NotificationKind>
{
    static constexpr std::u16string_view typeName = u"NotificationKind";
    static constexpr std::array<std::u16string_view, 10> values = {
        u"documentReceived",   u"documentValidated",  u"documentInvalid",      u"documentCancelled",
        u"documentRejected",   u"submissionAccepted", u"submissionRejected",   u"cancellationDeclined",
        u"rejectionDeclined",  u"general",
    };
};

// Stored by name; any other name reads as local and general.
NotificationSource parseNotificationSource(QStringView name);
NotificationKind parseNotificationKind(QStringView name);

struct AppNotification
{
    QString id;
    NotificationSource source = NotificationSource::local;
    NotificationKind kind = NotificationKind::general;
    QString title;
    std::optional<QString> body;
    DateTime createdAt; // UTC
    bool read = false;
    std::optional<QString> documentUuid;
    std::optional<QString> submissionId;

    // The id of a notification fetched from the authority: "eta-" and the authority's id.
    static QString etaId(QStringView authorityId);
    // The id of a notification about one document reaching one state while its submission is
    // tracked; always the same for the same three, so that each state is notified once.
    static QString documentStateId(QStringView localSubmissionId, QStringView internalId,
                                   LocalDocumentState state);

    friend bool operator==(const AppNotification &, const AppNotification &) = default;
};

} // namespace ravlo
