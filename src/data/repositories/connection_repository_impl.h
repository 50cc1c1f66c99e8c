#pragma once

#include "domain/repositories/connection_repository.h"

namespace ravlo {

class AppDatabase;
class CredentialStore;

// The saved connection: its environment and options as the key-value entry "connection", its
// client id and secret in the OS key store. Holds no cache: every load reads both stores again.
class ConnectionRepositoryImpl final : public ConnectionRepository
{
public:
    ConnectionRepositoryImpl(AppDatabase &db, CredentialStore &credentials);

    // None when nothing is saved, when the saved environment cannot be built, when the saved
    // credentials are missing or incomplete, and (with a warning) when the stored entry cannot be
    // read at all: an unreadable entry must not stop every start-up, the user simply connects again.
    // Failures of the database or of the key store reach the caller.
    QCoro::Task<std::optional<ConnectionConfig>> load() override;
    // The key store is written (or its entry deleted) before the entry, so a failing key store
    // leaves the saved connection as it was.
    QCoro::Task<> save(ConnectionConfig config) override;
    QCoro::Task<> clear(EtaEnvironment environment) override;

private:
    AppDatabase &m_db;
    CredentialStore &m_credentials;
};

} // namespace ravlo
