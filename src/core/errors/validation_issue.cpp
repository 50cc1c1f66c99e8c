#include "core/errors/validation_issue.h"

#include "core/utils/decimal.h"

#include <QMetaType>

#include <array>

namespace ravlo {

namespace {

constexpr std::array<const char16_t *, 2> kSeverityNames = {u"error", u"warning"};
constexpr std::array<const char16_t *, 40> kCodeNames = {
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
static_assert(kCodeNames.size() == static_cast<std::size_t>(IssueCode::duplicateInternalId) + 1);

template<std::size_t N, typename E>
QString nameIn(const std::array<const char16_t *, N> &names, E value)
{
    const auto i = static_cast<std::size_t>(value);
    return i < N ? QString::fromUtf16(names[i]) : QString();
}

// Numbers as their plain text (an exact decimal without exponent), texts as they are.
QString paramText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return QString::number(value.toULongLong());
    default:
        return value.toString();
    }
}

} // namespace

QVariant ValidationIssue::param(QStringView key) const
{
    for (const auto &[k, v] : params) {
        if (k == key)
            return v;
    }
    return {};
}

QString ValidationIssue::debugText() const
{
    QString text = valueName(severity) + u':' + path + u':' + valueName(code);
    if (params.isEmpty())
        return text;
    text += u'{';
    bool first = true;
    for (const auto &[k, v] : params) {
        if (!first)
            text += u", ";
        first = false;
        text += k + u": " + paramText(v);
    }
    return text + u'}';
}

QString valueName(IssueCode code) { return nameIn(kCodeNames, code); }
QString valueName(IssueSeverity severity) { return nameIn(kSeverityNames, severity); }
QString toString(IssueCode code) { return u"IssueCode." + valueName(code); }
QString toString(IssueSeverity severity) { return u"IssueSeverity." + valueName(severity); }

} // namespace ravlo

std::size_t std::hash<ravlo::ValidationIssue>::operator()(const ravlo::ValidationIssue &i) const noexcept
{
    std::size_t h = qHash(i.path);
    h = h * 31 + static_cast<std::size_t>(i.code);
    h = h * 31 + static_cast<std::size_t>(i.severity);
    return h;
}
