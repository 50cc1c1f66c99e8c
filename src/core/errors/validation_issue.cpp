/*
 * Finds the parameters of a validation issue and renders them, or the whole issue, as text.
 * paramText and debugText both go through issueParamText, so a value reads the same in either.
 */
#include "core/errors/validation_issue.h"

#include "core/utils/decimal.h"

#include <QMetaType>

#include <array>

namespace ravlo {

QString issueParamText(const QVariant &value)
{
    // The id of a custom meta type is given out at run time and cannot be a case label, so Decimal
    // is tested before the switch.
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

QString ValidationIssue::paramText(QStringView key) const
{
    const QVariant value = param(key);
    return value.isValid() ? issueParamText(value) : QString();
}

QVariant ValidationIssue::param(QStringView key) const
{
    // When a key was given twice, the first entry wins.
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
        text += k + u": " + issueParamText(v);
    }
    return text + u'}';
}


} // namespace ravlo

// Equality ignores the parameters, so they must stay out of the hash too: equal issues need equal
// hashes.
std::size_t std::hash<ravlo::ValidationIssue>::operator()(const ravlo::ValidationIssue &i) const noexcept
{
    std::size_t h = qHash(i.path);
    h = h * 31 + static_cast<std::size_t>(i.code);
    h = h * 31 + static_cast<std::size_t>(i.severity);
    return h;
}
