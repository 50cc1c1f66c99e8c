#pragma once

#include "core/utils/clock.h"
#include "domain/repositories/code_repository.h"

#include <chrono>
#include <exception>
#include <memory>

namespace ravlo {

class AppDatabase;
class EtaApiClient;

// The taxpayer's item-code requests of one environment, cached in the table cached_codes for six
// hours, and the authority's published codes. Only a NetworkFailure makes it serve a stale copy,
// and only when one is stored.
class CodeRepositoryImpl final : public CodeRepository
{
public:
    static constexpr std::chrono::hours cacheLifetime{6};
    // The most requests sent in one call to the authority.
    static constexpr qsizetype chunkSize = 20;

    // `client` is null while no connection with complete credentials exists; the authority is
    // then never asked and NotConfiguredFailure comes where it would be. The repository may be
    // destroyed while an operation is under way: the operation keeps the client alive. The
    // database and the clock outlive both.
    CodeRepositoryImpl(AppDatabase &db, std::shared_ptr<EtaApiClient> client, QString environmentKey,
                       const Clock &clock = Clock::system());

    // A stored row that is not a JSON object fails the call with the decoding error.
    QCoro::Task<QList<EgsCodeRequest>> myCodes(MyCodesOptions options = {}) override;
    // Sends the requests in chunks; a chunk the authority refuses as a whole is sent again one
    // request at a time, so that only the refused requests are reported. Any other failure stops
    // the batch; the code cache is cleared whenever a request may have reached the authority, so
    // that the next list shows what was sent and nothing is asked for twice.
    QCoro::Task<CodeRequestFailures> requestCodes(QList<NewEgsCodeRequest> requests) override;
    // Leaves the code cache as it is.
    QCoro::Task<> requestCode(NewEgsCodeRequest request) override;
    QCoro::Task<QList<PublishedCode>> searchPublished(QString codeType, QString text) override;

    // What the operations use, shared with those under way (defined in the .cpp).
    struct State;

private:
    struct CachedRow;
    using StatePtr = std::shared_ptr<const State>;

    // The operations themselves: after an await they reach nothing through `this`.
    static QCoro::Task<QList<EgsCodeRequest>> myCodes(StatePtr state, MyCodesOptions options);
    static QCoro::Task<CodeRequestFailures> requestCodes(StatePtr state, QList<NewEgsCodeRequest> requests);
    static QCoro::Task<QList<EgsCodeRequest>> refresh(StatePtr state);
    static QCoro::Task<> send(StatePtr state, QList<NewEgsCodeRequest> requests);
    // The error that sending ended with; null when the authority accepted the requests. (Wrapped:
    // a task cannot carry an exception_ptr as its value.)
    struct SendOutcome
    {
        std::exception_ptr error;
    };
    static QCoro::Task<SendOutcome> trySend(StatePtr state, QList<NewEgsCodeRequest> requests);
    static QCoro::Task<> clearCache(StatePtr state);

    StatePtr m_state;
};

} // namespace ravlo
