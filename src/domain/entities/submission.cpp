/*
 * Turns a sent document's record into JSON and back, and decides whether a submission still needs
 * polling. toJson and fromJson must agree on their keys. The state travels by name, so renaming
 * one makes records already stored read as unknown.
 */
#include "domain/entities/submission.h"

#include "core/json/strict_json.h"

#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

LocalDocumentState parseLocalDocumentState(QStringView name)
{
    return enumByName<LocalDocumentState>(name).value_or(LocalDocumentState::unknown);
}

QString newLocalId()
{
    return u"local-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

OrderedJson LocalSubmissionDocument::toJson() const
{
    OrderedJson object = OrderedJson::object();
    object["internalId"] = toJsonText(internalId);
    object["state"] = toJsonText(valueName(state));
    if (uuid)
        object["uuid"] = toJsonText(*uuid);
    if (longId)
        object["longId"] = toJsonText(*longId);
    if (draftId)
        object["draftId"] = toJsonText(*draftId);
    if (error)
        object["error"] = error->toJson();
    return object;
}

LocalSubmissionDocument LocalSubmissionDocument::fromJson(const OrderedJson &json)
{
    strict::requireObject(json, "LocalSubmissionDocument");
    LocalSubmissionDocument document;
    document.internalId = strict::requireString(json, "internalId");
    // Fetched with member and not requireString, so that a missing or non-text state gives unknown
    // where a bad internalId fails the whole read.
    const OrderedJson *state = strict::member(json, "state");
    document.state = state && state->is_string() ? parseLocalDocumentState(fromJsonText(*state))
                                                 : LocalDocumentState::unknown;
    document.uuid = strict::optionalString(json, "uuid");
    document.longId = strict::optionalString(json, "longId");
    document.draftId = strict::optionalString(json, "draftId");
    if (const OrderedJson *error = strict::member(json, "error"))
        document.error = EtaErrorInfo::fromJson(*error);
    return document;
}

bool LocalSubmission::isTracking() const
{
    if (!submissionId)
        return false;
    // partiallyValid ends the polling just as valid and invalid do; unknown does not, so a
    // submission without any status yet goes on to the document check.
    switch (overallStatus) {
    case SubmissionStatus::valid:
    case SubmissionStatus::partiallyValid:
    case SubmissionStatus::invalid:
        return false;
    case SubmissionStatus::inProgress:
    case SubmissionStatus::unknown:
        break;
    }
    // One UUID is enough. When all documents were refused, or the list is empty, polling stops
    // even though a submission id exists.
    for (const LocalSubmissionDocument &document : documents) {
        if (document.uuid)
            return true;
    }
    return false;
}

} // namespace ravlo
