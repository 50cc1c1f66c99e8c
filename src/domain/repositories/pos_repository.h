#pragma once

#include "core/utils/watch_stream.h"
#include "domain/receipts/pos_profile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace ravlo {

// The point-of-sale devices of one authority environment: their profiles, their credentials for
// the receipt API (kept in the key store only) and the head of each device's receipt chain.
class PosRepository
{
public:
    virtual ~PosRepository() = default;

    // Every device, this device first, then by serial.
    virtual QCoro::Task<QList<PosProfile>> profiles() = 0;
    // The same list now and again after every change of the devices.
    virtual WatchStream<QList<PosProfile>> watchProfiles() = 0;
    virtual QCoro::Task<std::optional<PosProfile>> profile(QString serial) = 0;
    // None when absent or unreadable.
    virtual QCoro::Task<std::optional<PosCredentials>> credentials(QString serial) = 0;
    // Inserts or updates the device under its trimmed serial ("A POS needs a serial number" when
    // blank), then stores the credentials when given. A new device's chain continues the receipts
    // already stored for its serial; an existing one keeps its chain.
    virtual QCoro::Task<> save(PosProfile profile, std::optional<PosCredentials> credentials = std::nullopt) = 0;
    // Deletes the device and its credentials; its receipts stay.
    virtual QCoro::Task<> remove(QString serial) = 0;
    // "" and 1 for an unknown device.
    virtual QCoro::Task<PosChainState> chain(QString serial) = 0;
    // Moves the chain head of an existing device; a missing device stays missing.
    virtual QCoro::Task<> setChainHead(QString serial, QString uuid,
                                       std::optional<std::int64_t> nextSequence = std::nullopt) = 0;
};

} // namespace ravlo
