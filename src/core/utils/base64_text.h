#pragma once

#include <QByteArrayView>
#include <QString>

namespace ravlo {

// Standard base64 with padding (RFC 4648), written straight into a text: what a signature travels
// in, without the octets-then-text copy.
QString base64Text(QByteArrayView bytes);

} // namespace ravlo
