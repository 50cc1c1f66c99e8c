#include "domain/entities/document_summary.h"

#include "core/json/strict_json.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

void putText(OrderedJson &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object[key] = toJsonText(*value);
}

// The stored times are UTC whatever zone the value carries, so the authority's reader, which
// reads every time as UTC, gets the same instant back.
void putTime(OrderedJson &object, const char *key, const std::optional<DateTime> &value)
{
    if (value)
        object[key] = toJsonText(value->toUtc().toIso8601());
}

void putDecimal(OrderedJson &object, const char *key, const std::optional<Decimal> &value)
{
    if (value)
        object[key] = OrderedJson(value->toPlainString());
}

void putPartyType(OrderedJson &object, const char *key, const std::optional<PartyType> &value)
{
    if (value)
        object[key] = toJsonText(code(*value));
}

} // namespace

QString documentStatusText(DocumentStatus status)
{
    switch (status) {
    case DocumentStatus::submitted:
        return u"Submitted"_s;
    case DocumentStatus::valid:
        return u"Valid"_s;
    case DocumentStatus::invalid:
        return u"Invalid"_s;
    case DocumentStatus::rejected:
        return u"Rejected"_s;
    case DocumentStatus::cancelled:
        return u"Cancelled"_s;
    case DocumentStatus::unknown:
        break;
    }
    return QString();
}

std::optional<DocumentDirection> DocumentSummary::directionFor(QStringView rin) const
{
    if (rin.isEmpty())
        return std::nullopt;
    if (issuerId && *issuerId == rin)
        return DocumentDirection::sent;
    if (receiverId && *receiverId == rin)
        return DocumentDirection::received;
    return std::nullopt;
}

std::optional<DocumentTypeCode> DocumentSummary::documentType() const
{
    if (!typeName)
        return std::nullopt;
    return tryParseDocumentTypeCode(*typeName);
}

std::optional<QString> DocumentSummary::commonRin(const QList<DocumentSummary> &summaries)
{
    QSet<QString> common;
    bool first = true;
    for (const DocumentSummary &summary : summaries) {
        QSet<QString> parties;
        for (const std::optional<QString> *id : {&summary.issuerId, &summary.receiverId}) {
            if (*id && !(*id)->isEmpty())
                parties.insert(**id);
        }
        if (first) {
            common = std::move(parties);
            first = false;
        } else {
            common.intersect(parties);
        }
        if (common.isEmpty())
            return std::nullopt;
    }
    if (common.size() != 1)
        return std::nullopt;
    return *common.cbegin();
}

OrderedJson DocumentSummary::toJson() const
{
    OrderedJson object = OrderedJson::object();
    object["uuid"] = toJsonText(uuid);
    putText(object, "submissionUUID", submissionUUID);
    putText(object, "longId", longId);
    putText(object, "publicUrl", publicUrl);
    putText(object, "internalId", internalId);
    putText(object, "typeName", typeName);
    putText(object, "typeVersionName", typeVersionName);
    putText(object, "issuerId", issuerId);
    putText(object, "issuerName", issuerName);
    putPartyType(object, "issuerType", issuerType);
    putText(object, "receiverId", receiverId);
    putText(object, "receiverName", receiverName);
    putPartyType(object, "receiverType", receiverType);
    putTime(object, "dateTimeIssued", dateTimeIssued);
    putTime(object, "dateTimeReceived", dateTimeReceived);
    putDecimal(object, "totalSales", totalSales);
    putDecimal(object, "totalDiscount", totalDiscount);
    putDecimal(object, "netAmount", netAmount);
    putDecimal(object, "total", total);
    object["status"] = toJsonText(documentStatusText(status));
    putTime(object, "cancelRequestDate", cancelRequestDate);
    putTime(object, "rejectRequestDate", rejectRequestDate);
    putTime(object, "cancelRequestDelayedDate", cancelRequestDelayedDate);
    putTime(object, "rejectRequestDelayedDate", rejectRequestDelayedDate);
    putTime(object, "declineCancelRequestDate", declineCancelRequestDate);
    putTime(object, "declineRejectRequestDate", declineRejectRequestDate);
    putText(object, "documentStatusReason", documentStatusReason);
    putText(object, "createdByUserId", createdByUserId);
    object["freezeStatus"] = OrderedJson::object({{"frozen", frozen}});
    putText(object, "lateSubmissionRequestNumber", lateSubmissionRequestNumber);
    return object;
}

bool DocumentPage::hasMore() const
{
    if (offline || !continuationToken)
        return false;
    return !continuationToken->isEmpty() && *continuationToken != u"EndofResultSet";
}

std::int64_t StatusCounts::operator[](DocumentStatus status) const
{
    const auto it = counts.find(status);
    return it == counts.end() ? 0 : it->second;
}

} // namespace ravlo
