#pragma once

#include "data/local/secure_store.h"

namespace ravlo {

// A store kept in one map owned by the instance: for tests and for throw-away logins that must
// leave nothing in the OS key store.
class InMemorySecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QMap<QString, QString>> readAll() override;

private:
    QMap<QString, QString> m_entries;
};

} // namespace ravlo
