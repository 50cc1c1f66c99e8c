/*
 * Answers questions about a stored receipt from its own fields: its type, its total, which device
 * sends it and how it stands against its sending deadline. window() feeds submitBy(), and both
 * deadline checks build on that. The caller passes in the current time, so no clock is read here.
 */
#include "domain/receipts/local_receipt.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

LocalReceiptStatus parseLocalReceiptStatus(QStringView text)
{
    return enumByName<LocalReceiptStatus>(text).value_or(LocalReceiptStatus::unknown);
}

ReceiptSource parseReceiptSource(QStringView text)
{
    return text == u"imported" ? ReceiptSource::imported : ReceiptSource::issued;
}

std::optional<ReceiptType> LocalReceipt::type() const
{
    return tryParseReceiptType(typeCode);
}

bool LocalReceipt::isReturn() const
{
    const std::optional<ReceiptType> t = type();
    return t && ravlo::isReturn(*t);
}

Decimal LocalReceipt::totalAmount() const
{
    return Decimal::parse(totalText).value_or(Decimal());
}

bool LocalReceipt::handledHere(const std::optional<QString> &serial) const
{
    if (!fromCloud)
        return true;
    return serial && *serial == posSerial;
}

std::chrono::seconds LocalReceipt::window() const
{
    return referenceOldUuid.isEmpty() ? kWindow : kCorrectionWindow;
}

DateTime LocalReceipt::submitBy() const
{
    return dateTimeIssued.add(window());
}

namespace {

bool stillToSend(LocalReceiptStatus status)
{
    return status == LocalReceiptStatus::pending || status == LocalReceiptStatus::unknown;
}

} // namespace

bool LocalReceipt::overdueAt(const DateTime &now) const
{
    return stillToSend(status) && now.isAfter(submitBy());
}

bool LocalReceipt::dueSoonAt(const DateTime &now) const
{
    // Issued at 10:00 with the 24-hour window, a pending receipt is due soon after 06:00 the next
    // day, still so at 10:00 exactly, and overdue only past that.
    return stillToSend(status) && !overdueAt(now) && now.isAfter(submitBy().add(-kDueSoon));
}

} // namespace ravlo
