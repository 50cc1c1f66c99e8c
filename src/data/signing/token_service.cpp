/*
 * Builds TokenInfo values from variant maps and formats tokens and certificates as text. Reading
 * is strict: a value of another type raises std::invalid_argument instead of being converted.
 */
#include "data/signing/token_service.h"

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

QString tokenTextOf(const QVariantMap &map, const QString &key)
{
    // A missing key gives an invalid QVariant, whose type is not QString, so it is refused just
    // like a wrong type. An empty string passes.
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        throw std::invalid_argument("token map: " + key.toStdString() + " is not a text");
    return value.toString();
}

} // namespace

QString TokenInfo::displayName() const
{
    if (!label.isEmpty())
        return label;
    if (!slotDescription.isEmpty())
        return slotDescription;
    return u"Slot "_s + QString::number(slotId);
}

QString TokenInfo::toString() const
{
    return u"TokenInfo(slot "_s + QString::number(slotId) + u", \""_s + label + u"\", "_s + manufacturer + u' ' +
           model + u", "_s + serialNumber + u')';
}

TokenInfo TokenInfo::fromMap(const QVariantMap &map)
{
    const QVariant slot = map.value(u"slotId"_s);
    const QVariant present = map.value(u"present"_s);
    // Exactly quint64 is accepted; a slot stored in the map as a plain int is refused.
    if (slot.typeId() != QMetaType::ULongLong)
        throw std::invalid_argument("token map: slotId is not an integer");
    if (present.typeId() != QMetaType::Bool)
        throw std::invalid_argument("token map: present is not a boolean");
    // The values are matched to the fields by position. Five of them are strings, so a changed
    // field order in TokenInfo would still compile but mix them up.
    return TokenInfo{slot.toULongLong(),
                     present.toBool(),
                     tokenTextOf(map, u"slotDescription"_s),
                     tokenTextOf(map, u"label"_s),
                     tokenTextOf(map, u"manufacturer"_s),
                     tokenTextOf(map, u"model"_s),
                     tokenTextOf(map, u"serialNumber"_s)};
}

QString TokenCertificate::toString() const
{
    return u"TokenCertificate("_s + certificate.subject().display() + u", key: "_s +
           (hasPrivateKey ? u"true"_s : u"false"_s) + u')';
}

} // namespace ravlo
