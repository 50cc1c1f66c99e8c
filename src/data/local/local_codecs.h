#pragma once

#include "domain/entities/document_summary.h"
#include "domain/entities/domain_enums.h"
#include "domain/entities/item_codes.h"
#include "domain/entities/submission.h"

#include <QList>
#include <QString>

#include <optional>

namespace ravlo {

// The stored text of a cached document's summary and of a local submission's documents. The
// summary keeps the authority's own keys so that the authority's summary reader reads it back.
//
// Reading throws on text that is not JSON (nlohmann::json::parse_error) and on JSON of the wrong
// shape (JsonFormatError); the calling repository decides what a broken row means.
class LocalCodecs
{
public:
    LocalCodecs() = delete;

    static QString summaryToJson(const DocumentSummary &summary);
    static DocumentSummary summaryFromJson(const QString &text);

    // One object per document, in list order; elements that are not objects are skipped on reading.
    static QString documentsToJson(const QList<LocalSubmissionDocument> &documents);
    static QList<LocalSubmissionDocument> documentsFromJson(const QString &text);

    // A cached item-code request in the authority's member names, so that the authority's reader
    // reads it back. Times are written in UTC: that reader takes every time as UTC.
    static QString codeRequestToJson(const EgsCodeRequest &request);
    static EgsCodeRequest codeRequestFromJson(const QString &text);

    // The status of exactly that value name; any other text, or none, is unknown.
    static SubmissionStatus submissionStatusFromName(const QString &name);
    static SubmissionStatus submissionStatusFromName(const std::optional<QString> &name);
};

} // namespace ravlo
