/*
 * Implements the secure store's coroutines over a plain map; none of them awaits anything, so each
 * does its work without suspending midway.
 */
#include "data/local/in_memory_secure_store.h"

namespace ravlo {

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString key)
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.cend())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<> InMemorySecureStore::write(QString key, QString value)
{
    // Replaces the value of a key that already exists.
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<> InMemorySecureStore::remove(QString key)
{
    m_entries.remove(key);
    co_return;
}

QCoro::Task<QMap<QString, QString>> InMemorySecureStore::readAll()
{
    // A copy: QCoro moves from whatever lvalue it is handed.
    co_return QMap<QString, QString>(m_entries);
}

} // namespace ravlo
