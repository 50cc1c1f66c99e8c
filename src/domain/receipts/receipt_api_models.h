#pragma once

#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "core/utils/enum_names.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The authority's e-receipt answers as this program reads them, and the requests sent to it.
// Text forms of the enumerations (for logs) come from toString(): "PackageStatus.complete".

namespace ravlo {

// A receipt's state on the authority; submitted: received, awaiting validation.
enum class EtaReceiptStatus { submitted, valid, invalid, cancelled, unknown };
// A submission's overall state; stored by name.
enum class ReceiptSubmissionStatus { inProgress, valid, invalid, partiallyValid, unknown };
// An export package: being prepared, ready, failed, deleted, not recognised.
enum class PackageStatus { inProgress, complete, error, deleted, unknown };
enum class PackageType { full, summary };
enum class PackageFormat { json, csv };
enum class PackageParty { issuer, receiver, both };

template<>
struct EnumNames<EtaReceiptStatus>
{
    static constexpr std::u16string_view typeName = u"EtaReceiptStatus";
    static constexpr std::array<std::u16string_view, 5> values = {u"submitted", u"valid", u"invalid", u"cancelled",
                                                                  u"unknown"};
};
template<>
struct EnumNames<ReceiptSubmissionStatus>
{
    static constexpr std::u16string_view typeName = u"ReceiptSubmissionStatus";
    static constexpr std::array<std::u16string_view, 5> values = {u"inProgress", u"valid", u"invalid",
                                                                  u"partiallyValid", u"unknown"};
};
template<>
struct EnumNames<PackageStatus>
{
    static constexpr std::u16string_view typeName = u"PackageStatus";
    static constexpr std::array<std::u16string_view, 5> values = {u"inProgress", u"complete", u"error", u"deleted",
                                                                  u"unknown"};
};
template<>
struct EnumNames<PackageType>
{
    static constexpr std::u16string_view typeName = u"PackageType";
    static constexpr std::array<std::u16string_view, 2> values = {u"full", u"summary"};
};
template<>
struct EnumNames<PackageFormat>
{
    static constexpr std::u16string_view typeName = u"PackageFormat";
    static constexpr std::array<std::u16string_view, 2> values = {u"json", u"csv"};
};
template<>
struct EnumNames<PackageParty>
{
    static constexpr std::u16string_view typeName = u"PackageParty";
    static constexpr std::array<std::u16string_view, 3> values = {u"issuer", u"receiver", u"both"};
};

// The authority's status texts, trimmed, lower-cased and with every space removed ("In Progress"
// reads as "inprogress"); anything unrecognised, and none, is unknown.
EtaReceiptStatus parseEtaReceiptStatus(const std::optional<QString> &text);
ReceiptSubmissionStatus parseReceiptSubmissionStatus(const std::optional<QString> &text);
// Any value by its text form (numbers by their digits; nullptr and null as "null"): "1" to "4" or
// the names.
PackageStatus parsePackageStatus(const nlohmann::ordered_json *value);

// An error of the authority, possibly with nested errors.
struct ReceiptError
{
    // Default initialisers let a value be written with designated initialisers of just its
    // present fields.
    std::optional<QString> code = {};
    std::optional<QString> message = {};
    std::optional<QString> messageAr = {};
    std::optional<QString> target = {};
    std::optional<QString> propertyPath = {};
    std::optional<QString> stepName = {}; // the validation step that found it
    QList<ReceiptError> details = {};

    // Nested errors deeper than this are not read: the authority sends two or three levels, and
    // hostile nesting must not exhaust the stack.
    static constexpr int kMaxDepth = 32;

    // {"code", "message", "messageAr", "target", "propertyPath", "stepName"}, each only when not
    // empty, and "details" only when there are nested errors.
    nlohmann::ordered_json toJson() const;
    // The same keys; each must be text when present (JsonFormatError otherwise). Elements of
    // "details" that are not objects are skipped.
    static ReceiptError fromJson(const nlohmann::ordered_json &json);

    // Depth first, in list order, every error of the tree without nested errors; an error without
    // details is its own only leaf.
    QList<ReceiptError> leaves() const;

    // Written out: a defaulted one cannot see the comparison of the list of the type being defined.
    friend bool operator==(const ReceiptError &a, const ReceiptError &b);
};

// A receipt as the authority lists it.
struct EtaReceiptSummary
{
    QString uuid; // "" when the answer gave none
    EtaReceiptStatus status = EtaReceiptStatus::unknown;
    std::optional<QString> submissionUuid;
    std::optional<QString> receiptNumber;
    std::optional<QString> referenceUuid;
    std::optional<DateTime> dateTimeIssued; // UTC
    std::optional<DateTime> dateTimeReceived; // UTC
    std::optional<Decimal> totalAmount;
    std::optional<QString> currency;
    std::optional<QString> typeName;
    std::optional<QString> typeCode;
    std::optional<QString> issuerId;
    std::optional<QString> issuerName;
    std::optional<QString> receiverId;
    std::optional<QString> receiverName;
    std::optional<QString> posSerial;
    std::optional<QString> paymentMethod;

    friend bool operator==(const EtaReceiptSummary &, const EtaReceiptSummary &) = default;
};

struct EtaReceiptDetails
{
    EtaReceiptSummary summary;
    std::optional<QString> statusReason;
    QStringList returnReceipts; // UUIDs of the receipts that return this one
    std::optional<QString> rawDocument; // the receipt document as the authority keeps it

    friend bool operator==(const EtaReceiptDetails &, const EtaReceiptDetails &) = default;
};

struct EtaReceiptPage
{
    QList<EtaReceiptSummary> receipts;
    std::int64_t totalPages = 1;

    friend bool operator==(const EtaReceiptPage &, const EtaReceiptPage &) = default;
};

struct AcceptedReceipt
{
    QString uuid; // never empty
    std::optional<QString> longId;

    friend bool operator==(const AcceptedReceipt &, const AcceptedReceipt &) = default;
};

struct RejectedReceipt
{
    std::optional<QString> uuid;
    std::optional<ReceiptError> error;

    friend bool operator==(const RejectedReceipt &, const RejectedReceipt &) = default;
};

// The answer to a submission of receipts.
struct ReceiptSubmissionResult
{
    std::optional<QString> submissionId;
    QList<AcceptedReceipt> accepted;
    QList<RejectedReceipt> rejected;

    friend bool operator==(const ReceiptSubmissionResult &, const ReceiptSubmissionResult &) = default;
};

struct SubmittedReceiptState
{
    QString uuid; // never empty
    EtaReceiptStatus status = EtaReceiptStatus::unknown;
    std::optional<QString> longId;
    QList<ReceiptError> errors;

    friend bool operator==(const SubmittedReceiptState &, const SubmittedReceiptState &) = default;
};

// One page of a submission's details.
struct ReceiptSubmissionDetails
{
    ReceiptSubmissionStatus status = ReceiptSubmissionStatus::unknown;
    QList<SubmittedReceiptState> receipts;
    std::int64_t totalPages = 1;

    friend bool operator==(const ReceiptSubmissionDetails &, const ReceiptSubmissionDetails &) = default;
};

// A search of the authority's receipts.
struct ReceiptQuery
{
    QString freeText;
    std::int64_t pageNo = 1; // from 1
    std::int64_t pageSize = 50;

    friend bool operator==(const ReceiptQuery &, const ReceiptQuery &) = default;
};

// A request for an export package.
struct ReceiptPackageRequest
{
    PackageType type = PackageType::full;
    PackageFormat format = PackageFormat::json;
    PackageParty party = PackageParty::issuer;
    DateTime dateFrom;
    DateTime dateTo;
    std::optional<QString> posSerial;

    friend bool operator==(const ReceiptPackageRequest &, const ReceiptPackageRequest &) = default;
};

// A requested export package; it can be downloaded while complete and not expired.
struct ReceiptPackageInfo
{
    QString id; // never empty
    PackageStatus status = PackageStatus::unknown;
    std::optional<DateTime> submissionDate; // UTC
    std::optional<DateTime> deletionDate;   // UTC
    std::optional<PackageType> type;
    std::optional<PackageFormat> format;
    std::optional<DateTime> dateFrom; // UTC
    std::optional<DateTime> dateTo;   // UTC
    bool isExpired = false;

    friend bool operator==(const ReceiptPackageInfo &, const ReceiptPackageInfo &) = default;
};

} // namespace ravlo
