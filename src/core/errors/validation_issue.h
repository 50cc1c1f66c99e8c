#pragma once

#include <QString>
#include <QVariant>

#include <QList>

#include <utility>

namespace ravlo {

enum class IssueSeverity { error, warning };

// The position of a value is its index; the user-interface wording is chosen by it, so never
// reorder.
enum class IssueCode {
    required,
    tooLong,
    invalidRin,
    invalidNationalId,
    invalidItemCode,
    invalidReference,
    unknownCode,
    dateInFuture,
    dateNotToday,
    subTypeMismatch,
    duplicateTaxType,
    rateOutOfRange,
    mustBePositive,
    mustNotBeNegative,
    tooManyDecimals,
    discountExceedsSales,
    noLines,
    sameAsIssuer,
    receiverIdRequired,
    issuerMustBeBusiness,
    issuerMustBeInEgypt,
    exportReceiverMustBeForeign,
    foreignCountryExpected,
    referencesRequired,
    mixedCurrencies,
    versionNotSupported,
    signingUnavailable,
    negativeTotal,
    extraDiscountTooLarge,
    schemaViolation,
    requiredForReceiptType,
    tooManyLines,
    invalidReceiptReference,
    returnQuantityExceeded,
    returnPriceAboveSale,
    returnPeriodOver,
    invalidSyndicateLicense,
    exchangeRateRequired,
    posProfileIncomplete,
    duplicateInternalId,
};

// Parameter values are numbers or texts, kept in the order their producer gave them.
using IssueParams = QList<std::pair<QString, QVariant>>;

struct ValidationIssue
{
    QString path;
    IssueCode code = IssueCode::required;
    IssueSeverity severity = IssueSeverity::error;
    IssueParams params;

    // The parameters do not take part in equality.
    friend bool operator==(const ValidationIssue &a, const ValidationIssue &b)
    {
        return a.path == b.path && a.code == b.code && a.severity == b.severity;
    }

    // The value of a parameter, or an invalid QVariant when it was not given.
    QVariant param(QStringView key) const;

    // error:lines.L1.description:tooLong{max: 500}
    QString debugText() const;
};

QString valueName(IssueCode code);
QString valueName(IssueSeverity severity);
// "IssueCode.required", "IssueSeverity.error"
QString toString(IssueCode code);
QString toString(IssueSeverity severity);

} // namespace ravlo

template<>
struct std::hash<ravlo::ValidationIssue>
{
    std::size_t operator()(const ravlo::ValidationIssue &i) const noexcept;
};
