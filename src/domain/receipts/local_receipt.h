#pragma once

#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "core/utils/enum_names.h"
#include "domain/receipts/receipt_codes.h"
#include "domain/receipts/receipt_api_models.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <chrono>
#include <cstdint>
#include <optional>

namespace ravlo {

// Where a stored receipt stands with the authority. Stored by name; never reorder.
enum class LocalReceiptStatus {
    pending,    // not sent yet, or to be sent again
    submitting, // being sent
    submitted,  // accepted into a submission, outcome not known yet
    valid,
    invalid,
    cancelled,
    unknown, // the send ended without a known outcome; a refresh asks the authority
};

enum class ReceiptSource { issued, imported };

template<>
struct EnumNames<LocalReceiptStatus>
{
    static constexpr std::u16string_view typeName = u"LocalReceiptStatus";
    static constexpr std::array<std::u16string_view, 7> values = {u"pending", u"submitting", u"submitted", u"valid",
                                                                  u"invalid", u"cancelled",  u"unknown"};
};

template<>
struct EnumNames<ReceiptSource>
{
    static constexpr std::u16string_view typeName = u"ReceiptSource";
    static constexpr std::array<std::u16string_view, 2> values = {u"issued", u"imported"};
};

// The stored status by its exact name. A text that names no status reads as unknown, never as
// pending: pending would send the receipt again, while unknown lets the next refresh ask the
// authority where it stands.
LocalReceiptStatus parseLocalReceiptStatus(QStringView text);
// "imported" is imported; anything else is issued.
ReceiptSource parseReceiptSource(QStringView text);

// An issued or imported receipt as this device keeps it: one row of the stored receipts.
struct LocalReceipt
{
    QString uuid;
    QString env; // storage key of the authority environment
    QString posSerial;
    std::int64_t sequence = 0;
    QString receiptNumber;
    QString typeCode; // as written in the receipt
    DateTime dateTimeIssued; // UTC
    QString totalText; // the total exactly as stored
    QString currency;
    QString json; // the exact text that was hashed into uuid and that is sent; never rewritten
    ReceiptSource source = ReceiptSource::issued;
    LocalReceiptStatus status = LocalReceiptStatus::pending;
    DateTime createdAt; // UTC
    QString buyerName;
    QString paymentMethod; // code
    QString previousUuid;     // "" for the device's first receipt
    QString referenceUuid;    // the sale a return returns
    QString referenceOldUuid; // the receipt a correction replaces
    std::optional<QString> originalUuid; // first receipt of a chain of corrections
    std::optional<QString> correctedBy;
    std::optional<QString> submissionId;
    QList<ReceiptError> errors;
    std::optional<DateTime> submittedAt;
    std::optional<DateTime> lastCheckedAt;
    bool fromCloud = false; // arrived from another installation through cloud sync

    // The authority gives a receipt 24 hours to be sent, a correction 96.
    static constexpr std::chrono::seconds kWindow{86'400};
    static constexpr std::chrono::seconds kCorrectionWindow{345'600};
    static constexpr std::chrono::seconds kDueSoon{14'400};

    // None when the code names no receipt type.
    std::optional<ReceiptType> type() const;
    bool isReturn() const;
    // totalText as a decimal; 0 when it is not one.
    Decimal totalAmount() const;
    // Whether this installation, whose POS is `serial` (none without one), sends the receipt:
    // always for its own rows; a synced row only by the device that issued it.
    bool handledHere(const std::optional<QString> &serial) const;
    std::chrono::seconds window() const;
    DateTime submitBy() const;
    // Still to be sent (pending or unknown) and past its deadline.
    bool overdueAt(const DateTime &now) const;
    // Still to be sent, not overdue, and within four hours of its deadline.
    bool dueSoonAt(const DateTime &now) const;

    friend bool operator==(const LocalReceipt &, const LocalReceipt &) = default;
};

} // namespace ravlo
