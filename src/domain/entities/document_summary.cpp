/*
 * Writes a document summary as JSON and answers questions worked out from its fields: which side a
 * taxpayer is on, which id a list of documents shares, and whether another page follows. toJson
 * adds its keys one statement at a time through small helpers, so the order of those statements is
 * the order of the keys. The status goes through documentStatusText on the way.
 */
#include "domain/entities/document_summary.h"

#include "core/json/strict_json.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// The amount is stored as text, so its digits do not pass through a floating-point number. An
// absent amount leaves the key out.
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
    // Without a default label, compilers can warn when a new status has no case. `unknown` leaves
    // the switch and gives the empty text.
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
    // Without this check an empty `rin` would match an empty issuer id and be reported as sent.
    if (rin.isEmpty())
        return std::nullopt;
    // The issuer is tested first, so a document with the same id on both sides counts as sent.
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

// Intersects the party ids of all summaries and answers only when exactly one is left. Documents A
// to B and A to C leave A; a single document A to B leaves two ids and gives nothing, as does an
// empty list.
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
        // The first summary has to seed the set, since intersecting with the initial empty set
        // would always stay empty.
        if (first) {
            common = std::move(parties);
            first = false;
        } else {
            common.intersect(parties);
        }
        // Nothing can come back into an empty intersection, so a single summary without ids also
        // ends the search.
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
    putOptionalText(object, "submissionUUID", submissionUUID);
    putOptionalText(object, "longId", longId);
    putOptionalText(object, "publicUrl", publicUrl);
    putOptionalText(object, "internalId", internalId);
    putOptionalText(object, "typeName", typeName);
    putOptionalText(object, "typeVersionName", typeVersionName);
    putOptionalText(object, "issuerId", issuerId);
    putOptionalText(object, "issuerName", issuerName);
    putPartyType(object, "issuerType", issuerType);
    putOptionalText(object, "receiverId", receiverId);
    putOptionalText(object, "receiverName", receiverName);
    putPartyType(object, "receiverType", receiverType);
    putUtcTime(object, "dateTimeIssued", dateTimeIssued);
    putUtcTime(object, "dateTimeReceived", dateTimeReceived);
    putDecimal(object, "totalSales", totalSales);
    putDecimal(object, "totalDiscount", totalDiscount);
    putDecimal(object, "netAmount", netAmount);
    putDecimal(object, "total", total);
    object["status"] = toJsonText(documentStatusText(status));
    putUtcTime(object, "cancelRequestDate", cancelRequestDate);
    putUtcTime(object, "rejectRequestDate", rejectRequestDate);
    putUtcTime(object, "cancelRequestDelayedDate", cancelRequestDelayedDate);
    putUtcTime(object, "rejectRequestDelayedDate", rejectRequestDelayedDate);
    putUtcTime(object, "declineCancelRequestDate", declineCancelRequestDate);
    putUtcTime(object, "declineRejectRequestDate", declineRejectRequestDate);
    putOptionalText(object, "documentStatusReason", documentStatusReason);
    putOptionalText(object, "createdByUserId", createdByUserId);
    // The flag sits in an object of its own, {"frozen": ...}, and is written whatever its value.
    object["freezeStatus"] = OrderedJson::object({{"frozen", frozen}});
    putOptionalText(object, "lateSubmissionRequestNumber", lateSubmissionRequestNumber);
    return object;
}

bool DocumentPage::hasMore() const
{
    // An offline page never leads to another, even when it carries a token.
    if (offline || !continuationToken)
        return false;
    // The end marker is matched exactly, letter case included; any other text that is not empty
    // means another page.
    return !continuationToken->isEmpty() && *continuationToken != u"EndofResultSet";
}

std::int64_t StatusCounts::operator[](DocumentStatus status) const
{
    // Uses find because this operator is const and a lookup must not add an entry; a status
    // without one counts as 0.
    const auto it = counts.find(status);
    return it == counts.end() ? 0 : it->second;
}

} // namespace ravlo
