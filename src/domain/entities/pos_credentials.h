#pragma once

#include <QString>

namespace ravlo {

// The login of one point-of-sale device at the authority.
struct PosCredentials
{
    QString clientId;
    QString clientSecret;
    QString presharedKey;

    // Both secrets are hidden: PosCredentials(clientId: abc, clientSecret: ***, presharedKey: ***)
    QString toString() const
    {
        return QStringLiteral("PosCredentials(clientId: ") + clientId
               + QStringLiteral(", clientSecret: ***, presharedKey: ***)");
    }

    friend bool operator==(const PosCredentials &, const PosCredentials &) = default;
};

} // namespace ravlo
