#pragma once

#include "domain/entities/document_details.h"
#include "domain/entities/document_query.h"
#include "domain/entities/document_summary.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace ravlo {

struct DocumentSearchOptions
{
    // The token of the page before, to fetch the next page; none for the first page.
    std::optional<QString> continuationToken = {};
};

struct DocumentDetailsOptions
{
    // Asks the authority even when fresh details are held.
    bool refresh = false;
};

// The authority's documents of one environment, with a local copy served when the authority
// cannot be reached.
class DocumentRepository
{
public:
    virtual ~DocumentRepository() = default;

    virtual QCoro::Task<DocumentPage> search(DocumentQuery query, DocumentSearchOptions options = {}) = 0;
    virtual QCoro::Task<DocumentDetails> details(QString uuid, DocumentDetailsOptions options = {}) = 0;
    // The stored details of any age; never asks the authority.
    virtual QCoro::Task<std::optional<DocumentDetails>> cachedDetails(QString uuid) = 0;
    // The document's PDF.
    virtual QCoro::Task<QByteArray> printout(QString uuid) = 0;
    // Rejects a received document.
    virtual QCoro::Task<> reject(QString uuid, QString reason) = 0;
    // Cancels an issued document.
    virtual QCoro::Task<> cancel(QString uuid, QString reason) = 0;
    // Declines the receiver's request to reject an issued document.
    virtual QCoro::Task<> declineRejection(QString uuid) = 0;
    // Declines the issuer's request to cancel a received document.
    virtual QCoro::Task<> declineCancellation(QString uuid) = 0;
    // The user's sent documents counted per status.
    virtual QCoro::Task<StatusCounts> statusCounts(bool refresh) = 0;
};

} // namespace ravlo
