#pragma once

#include "core/json/json_reader.h"
#include "core/utils/clock.h"
#include "domain/entities/app_notification.h"
#include "domain/entities/document_details.h"
#include "domain/entities/document_summary.h"
#include "domain/entities/document_type.h"
#include "domain/entities/item_codes.h"
#include "domain/entities/submission.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace ravlo {

// Turns the authority's e-invoicing answers into the system's values. Every key is read through
// JsonReader (any letter case, the authority's alternative spellings in order), and a value of
// the wrong kind counts as absent, so nothing here throws on content.
//
// Answers that must be a JSON object are taken as an optional reader: absent means the body was
// not an object at all (an HTML page of a proxy, say), which fails with UnexpectedFailure rather
// than mapping to an empty value that would replace good data. The list mappers likewise take
// the decoded body as an optional: a body that is not JSON at all fails, while JSON of another
// shape gives an empty list.
class EtaMappers
{
public:
    using Json = nlohmann::ordered_json;

    EtaMappers() = delete;

    static DocumentSummary documentSummary(const JsonReader &reader);

    // The details answer for `uuid`; UnexpectedFailure "Empty document" when there is none.
    static DocumentDetails documentDetails(const std::optional<JsonReader> &answer, const QString &uuid);

    // The authority's document JSON; `raw` becomes its display text.
    static DocumentContent documentContent(const JsonReader &reader, const QString &raw);

    // A text holding JSON, and any decoded value, indented by two blanks. A text that is not JSON
    // comes back as it is; absent when a decoded value cannot be written (text that is not UTF-8).
    static std::optional<QString> pretty(const Json &value);

    static ValidationResults validationResults(const JsonReader &reader);

    // A list, or an object with the list under "result"; object entries only.
    static QList<DocumentTypeInfo> documentTypes(const Json &value);
    // As above for a decoded answer body; UnexpectedFailure when the body was not JSON.
    static QList<DocumentTypeInfo> documentTypes(const std::optional<Json> &body);
    static DocumentTypeInfo documentType(const JsonReader &reader);

    static EgsCodeRequest egsCodeRequest(const JsonReader &reader);
    static PublishedCode publishedCode(const JsonReader &reader);

    // A reader for each object of a list, or of the list under "result" of an object (a text
    // holding such an object included); empty for anything else.
    static std::vector<JsonReader> resultList(const Json &value);
    // As above for a decoded answer body; UnexpectedFailure when the body was not JSON.
    static std::vector<JsonReader> resultList(const std::optional<Json> &body);

    // A notification without the authority's id gets one derived from its content, so that the
    // same notification fetched again is stored once; one without a time gets the clock's time.
    static AppNotification notification(const JsonReader &reader, const Clock &clock = Clock::system());

    // UnexpectedFailure "ETA returned an empty submission" when there is no answer object.
    static SubmissionResult submissionResult(const std::optional<JsonReader> &answer);
    // UnexpectedFailure "Empty submission" when there is no answer object.
    static SubmissionStatusInfo submissionStatus(const std::optional<JsonReader> &answer);
};

} // namespace ravlo
