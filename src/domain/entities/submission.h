#pragma once

#include "core/errors/eta_error_info.h"
#include "core/utils/date_time.h"
#include "core/utils/enum_names.h"
#include "domain/entities/document_summary.h"
#include "domain/entities/domain_enums.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <optional>

// The local record of a submission to the authority, and the authority's two answers about one.
// A "copy-with" of these values is a copy and an assignment; clearing the tracking error is
// `copy.trackingError.reset()`.

namespace ravlo {

// Where one sent document stands, as this program last saw it.
enum class LocalDocumentState { notAccepted, submitted, valid, invalid, cancelled, rejectedByReceiver, unknown };

template<>
struct EnumNames<LocalDocumentState>
{
    static constexpr std::u16string_view typeName = u"LocalDocumentState";
    static constexpr std::array<std::u16string_view, 7> values = {
        u"notAccepted", u"submitted", u"valid", u"invalid", u"cancelled", u"rejectedByReceiver", u"unknown",
    };
};

// The state stored under that exact name; any other name reads as unknown.
LocalDocumentState parseLocalDocumentState(QStringView name);

// "local-" and a fresh random version-4 UUID in lower case with hyphens: the id of a local
// submission the authority gave no id for, and of a local notification.
QString newLocalId();

struct LocalSubmissionDocument
{
    QString internalId;
    LocalDocumentState state = LocalDocumentState::unknown;
    std::optional<QString> uuid;   // the authority's document UUID once accepted
    std::optional<QString> longId;
    std::optional<QString> draftId; // the draft the document was built from
    std::optional<EtaErrorInfo> error; // why the authority refused it

    // {"internalId", "state", "uuid", "longId", "draftId", "error"}; absent ones left out, the
    // state by name, the error in its storage form.
    nlohmann::ordered_json toJson() const;
    // A text "internalId" is required and "uuid", "longId" and "draftId" must be text when present
    // (JsonFormatError naming the field otherwise); a missing, unknown or non-text state reads as
    // unknown and the error is read tolerantly, an empty one as none.
    static LocalSubmissionDocument fromJson(const nlohmann::ordered_json &json);

    friend bool operator==(const LocalSubmissionDocument &, const LocalSubmissionDocument &) = default;
};

struct LocalSubmission
{
    // The authority's submission id when it gave one, otherwise a newLocalId().
    QString id;
    std::optional<QString> submissionId; // absent while the authority has given none
    QString environmentKey;
    DateTime submittedAt;
    SubmissionStatus overallStatus = SubmissionStatus::unknown;
    QList<LocalSubmissionDocument> documents; // in the order sent
    std::optional<DateTime> lastCheckedAt;    // the last status poll
    std::optional<QString> trackingError;     // why the last poll failed

    // Still worth polling: the authority knows the submission, it has no final status, and at
    // least one document was accepted (has a UUID).
    bool isTracking() const;

    friend bool operator==(const LocalSubmission &, const LocalSubmission &) = default;
};

struct AcceptedDocument
{
    QString uuid; // never empty
    std::optional<QString> longId;
    std::optional<QString> internalId;

    friend bool operator==(const AcceptedDocument &, const AcceptedDocument &) = default;
};

struct RejectedDocument
{
    std::optional<QString> internalId;
    std::optional<EtaErrorInfo> error;

    friend bool operator==(const RejectedDocument &, const RejectedDocument &) = default;
};

// The authority's answer to sending a batch.
struct SubmissionResult
{
    std::optional<QString> submissionId;
    QList<AcceptedDocument> accepted;
    QList<RejectedDocument> rejected;

    friend bool operator==(const SubmissionResult &, const SubmissionResult &) = default;
};

// The authority's answer to a status poll.
struct SubmissionStatusInfo
{
    SubmissionStatus overallStatus = SubmissionStatus::unknown;
    QList<DocumentSummary> documents;

    friend bool operator==(const SubmissionStatusInfo &, const SubmissionStatusInfo &) = default;
};

} // namespace ravlo
