#pragma once

#include "data/local/database/sql_session.h"

#include <exception>
#include <type_traits>
#include <utility>

namespace ravlo {

// The rows of one transaction, each in a savepoint of its own: a row that fails leaves nothing
// of itself and the transaction goes on. When SQLite ended the whole transaction on that error (a
// full disk, an I/O error), the transaction is lost: every further row fails with that error, and
// so must the transaction, which then stores nothing.
class Savepoints
{
public:
    // Inside a transaction of this session.
    explicit Savepoints(SqlSession &session) : m_session(session) {}

    template<typename F>
    std::invoke_result_t<F &, SqlSession &> run(F &&body)
    {
        using R = std::invoke_result_t<F &, SqlSession &>;
        // Outside a transaction, SAVEPOINT would begin one of its own.
        if (m_lost)
            std::rethrow_exception(m_lost);
        m_session.execute(QStringLiteral("SAVEPOINT row"));
        try {
            if constexpr (std::is_void_v<R>) {
                body(m_session);
                m_session.execute(QStringLiteral("RELEASE row"));
            } else {
                R result = body(m_session);
                m_session.execute(QStringLiteral("RELEASE row"));
                return result;
            }
        } catch (...) {
            rollBack(std::current_exception());
            throw;
        }
    }

    // The error that ended the transaction, or null while it stands.
    std::exception_ptr lost() const { return m_lost; }

private:
    void rollBack(std::exception_ptr error) noexcept
    {
        try {
            // Fails when the transaction, and with it the savepoint, is gone.
            m_session.execute(QStringLiteral("ROLLBACK TO row"));
            m_session.execute(QStringLiteral("RELEASE row"));
        } catch (...) {
            m_lost = std::move(error);
        }
    }

    SqlSession &m_session;
    std::exception_ptr m_lost;
};

} // namespace ravlo
