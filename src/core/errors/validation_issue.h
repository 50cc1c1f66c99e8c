#pragma once

#include <QString>
#include <QVariant>

#include "core/utils/enum_names.h"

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

// A parameter as shown to the user: a number as its plain text (an exact decimal without
// exponent), a text as it is.
QString issueParamText(const QVariant &value);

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
    // The plain text of a parameter (issueParamText), or a null text when it was not given.
    QString paramText(QStringView key) const;

    // error:lines.L1.description:tooLong{max: 500}
    QString debugText() const;
};

template<>
struct EnumNames<IssueSeverity>
{
    static constexpr std::u16string_view typeName = u"IssueSeverity";
    static constexpr std::array<std::u16string_view, 2> values = {u"error", u"warning"};
};

template<>
struct EnumNames<IssueCode>
{
    static constexpr std::u16string_view typeName = u"IssueCode";
    static constexpr std::array<std::u16string_view, 40> values = {
    u"required",
    u"tooLong",
    u"invalidRin",
    u"invalidNationalId",
    u"invalidItemCode",
    u"invalidReference",
    u"unknownCode",
    u"dateInFuture",
    u"dateNotToday",
    u"subTypeMismatch",
    u"duplicateTaxType",
    u"rateOutOfRange",
    u"mustBePositive",
    u"mustNotBeNegative",
    u"tooManyDecimals",
    u"discountExceedsSales",
    u"noLines",
    u"sameAsIssuer",
    u"receiverIdRequired",
    u"issuerMustBeBusiness",
    u"issuerMustBeInEgypt",
    u"exportReceiverMustBeForeign",
    u"foreignCountryExpected",
    u"referencesRequired",
    u"mixedCurrencies",
    u"versionNotSupported",
    u"signingUnavailable",
    u"negativeTotal",
    u"extraDiscountTooLarge",
    u"schemaViolation",
    u"requiredForReceiptType",
    u"tooManyLines",
    u"invalidReceiptReference",
    u"returnQuantityExceeded",
    u"returnPriceAboveSale",
    u"returnPeriodOver",
    u"invalidSyndicateLicense",
    u"exchangeRateRequired",
    u"posProfileIncomplete",
    u"duplicateInternalId",
    };
};
static_assert(EnumNames<IssueCode>::values.size() == static_cast<std::size_t>(IssueCode::duplicateInternalId) + 1);

} // namespace ravlo

template<>
struct std::hash<ravlo::ValidationIssue>
{
    std::size_t operator()(const ravlo::ValidationIssue &i) const noexcept;
};
