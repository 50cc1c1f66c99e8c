#pragma once

#include <QStringList>

namespace ravlo {

// The JSON keys of the company-wide defaults in "app_settings" that cloud sync shares, in their
// fixed order; language, theme and the poll interval stay with each installation.
inline const QStringList &sharedSettingsKeys()
{
    static const QStringList keys = {
        QStringLiteral("defaultDocumentVersion"), QStringLiteral("receiverIdThreshold"),
        QStringLiteral("defaultTaxType"),         QStringLiteral("defaultTaxSubtype"),
        QStringLiteral("defaultTaxRate"),         QStringLiteral("defaultUnitType"),
        QStringLiteral("internalIdPrefix"),       QStringLiteral("defaultParentCode"),
    };
    return keys;
}

} // namespace ravlo
