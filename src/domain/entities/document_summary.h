#pragma once

#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "domain/entities/document_type.h"
#include "domain/entities/domain_enums.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>

namespace ravlo {

// One line of the authority's document search, as the authority described the document.
struct DocumentSummary
{
    QString uuid; // empty when the authority gave none
    std::optional<QString> submissionUUID;
    std::optional<QString> longId;
    std::optional<QString> publicUrl;
    std::optional<QString> internalId;
    std::optional<QString> typeName; // lower-case type code ("i", "ei")
    std::optional<QString> typeVersionName;
    std::optional<QString> issuerId;
    std::optional<QString> issuerName;
    std::optional<PartyType> issuerType;
    std::optional<QString> receiverId;
    std::optional<QString> receiverName;
    std::optional<PartyType> receiverType;
    std::optional<DateTime> dateTimeIssued;
    std::optional<DateTime> dateTimeReceived;
    std::optional<Decimal> totalSales;
    std::optional<Decimal> totalDiscount;
    std::optional<Decimal> netAmount;
    std::optional<Decimal> total;
    DocumentStatus status = DocumentStatus::unknown;
    std::optional<DateTime> cancelRequestDate;
    std::optional<DateTime> rejectRequestDate;
    std::optional<DateTime> cancelRequestDelayedDate; // a requested cancellation becomes final then
    std::optional<DateTime> rejectRequestDelayedDate;
    std::optional<DateTime> declineCancelRequestDate;
    std::optional<DateTime> declineRejectRequestDate;
    std::optional<QString> documentStatusReason;
    std::optional<QString> createdByUserId;
    bool frozen = false;
    std::optional<QString> lateSubmissionRequestNumber;

    // Sent when `rin` is the issuer, else received when it is the receiver; absent for an empty
    // rin or a document between two others. Exact comparison: the issuer wins for a document a
    // taxpayer issued to itself.
    std::optional<DocumentDirection> directionFor(QStringView rin) const;

    // The type of `typeName`; absent when missing or not a known code.
    std::optional<DocumentTypeCode> documentType() const;

    // The one registration number that is issuer or receiver of every summary; absent when there
    // is none, more than one, or no summary at all.
    static std::optional<QString> commonRin(const QList<DocumentSummary> &summaries);

    // The stored form: the authority's own summary keys, so the authority's summary reader reads it
    // back. Absent fields are left out except "uuid", "status" and "freezeStatus"; times in UTC.
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const DocumentSummary &, const DocumentSummary &) = default;
};

// The authority's status text of a summary ("Valid"); empty for unknown.
QString documentStatusText(DocumentStatus status);

// One page of search results.
struct DocumentPage
{
    QList<DocumentSummary> documents; // in the authority's order
    std::optional<QString> continuationToken;
    bool offline = false; // served from the local cache

    // The authority's token after the last page is "EndofResultSet"; an offline page never has more.
    bool hasMore() const;

    friend bool operator==(const DocumentPage &, const DocumentPage &) = default;
};

// The dashboard's number of documents per status.
struct StatusCounts
{
    std::map<DocumentStatus, std::int64_t> counts;
    DateTime fetchedAt;
    bool offline = false; // counted from the local cache

    // 0 for a status without an entry.
    std::int64_t operator[](DocumentStatus status) const;

    friend bool operator==(const StatusCounts &, const StatusCounts &) = default;
};

} // namespace ravlo
