#pragma once

#include "core/config/eta_environment.h"
#include "core/utils/clock.h"
#include "data/local/credential_store.h"
#include "domain/repositories/pos_repository.h"

#include <memory>

namespace ravlo {

class AppDatabase;
class SqlSession;

// The devices of one environment in pos_devices; their credentials in the key store. No cache.
// Operations under way keep the repository alive, so it is always owned by a shared_ptr.
class PosRepositoryImpl final : public PosRepository, public std::enable_shared_from_this<PosRepositoryImpl>
{
public:
    static std::shared_ptr<PosRepositoryImpl> create(std::shared_ptr<AppDatabase> db, CredentialStore credentials,
                                                     EtaEnvironment environment,
                                                     const Clock &clock = Clock::system());

    QCoro::Task<QList<PosProfile>> profiles() override;
    WatchStream<QList<PosProfile>> watchProfiles() override;
    QCoro::Task<std::optional<PosProfile>> profile(QString serial) override;
    QCoro::Task<std::optional<PosCredentials>> credentials(QString serial) override;
    QCoro::Task<> save(PosProfile profile, std::optional<PosCredentials> credentials = std::nullopt) override;
    QCoro::Task<> remove(QString serial) override;
    QCoro::Task<PosChainState> chain(QString serial) override;
    QCoro::Task<> setChainHead(QString serial, QString uuid,
                               std::optional<std::int64_t> nextSequence = std::nullopt) override;

    // The device row of save(), written inside the caller's transaction: a new row takes its chain
    // from the receipts stored for the serial, an existing one keeps it. Throws
    // InvalidInputFailure for a blank serial. Returns the trimmed serial.
    static QString writeDevice(SqlSession &session, const QString &env, const PosProfile &profile,
                               const DateTime &nowUtc);

private:
    PosRepositoryImpl(std::shared_ptr<AppDatabase> db, CredentialStore credentials, EtaEnvironment environment,
                      const Clock &clock);

    std::shared_ptr<AppDatabase> m_db;
    CredentialStore m_credentials;
    const EtaEnvironment m_environment;
    const QString m_env;
    const Clock &m_clock;
};

} // namespace ravlo
