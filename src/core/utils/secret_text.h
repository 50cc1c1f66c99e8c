#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ravlo {

// Overwrites a secret (a PIN) with zeros and empties it. Text shares its buffer with its copies:
// a buffer that another copy still holds is only let go, not overwritten, for that copy may still
// be in use; the last copy to be wiped overwrites it. So every holder wipes its own copy.
void wipeSecret(QString &text);
void wipeSecret(QByteArray &bytes);
void wipeSecret(std::optional<QString> &text);

} // namespace ravlo
