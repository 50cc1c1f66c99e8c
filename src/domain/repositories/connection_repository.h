#pragma once

#include "core/config/eta_environment.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace ravlo {

// The saved connection to the authority; its credentials live in the OS key store.
class ConnectionRepository
{
public:
    virtual ~ConnectionRepository() = default;

    virtual QCoro::Task<std::optional<ConnectionConfig>> load() = 0;
    // Stores the connection and its credentials.
    virtual QCoro::Task<> save(ConnectionConfig config) = 0;
    // Deletes the saved connection's cached token, the environment's credentials and the saved
    // connection.
    virtual QCoro::Task<> clear(EtaEnvironment environment) = 0;
};

} // namespace ravlo
