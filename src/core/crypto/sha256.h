#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace ravlo {

// SHA-256 of the octets (32 octets).
QByteArray sha256(QByteArrayView data);

} // namespace ravlo
