/*
 * Lists one environment's item-code requests from the table cached_codes while every stored row is
 * fresh, and from the authority otherwise, and sends new requests in chunks. Listing and batch
 * sending pass the shared state by value into static coroutines, so they do not depend on the
 * repository object. A fetched list replaces the stored rows in one transaction; after a network
 * failure the old rows are served whatever their age. Sending runs through trySend, which turns an
 * exception into a value, so that requestCodes can split a refused chunk, record a refusal or
 * stop, and afterwards clear the stored rows.
 */
#include "data/repositories/code_repository_impl.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "data/local/database/app_database.h"
#include "data/local/local_codecs.h"
#include "data/remote/eta_api_client.h"

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

struct CodeRepositoryImpl::CachedRow
{
    QString json;
    DateTime fetchedAt;
};

namespace {

Logger &codeRepositoryLog()
{
    return Logger::get(u"CodeRepository");
}

// Ordering by rowid returns the rows in the order in which refresh inserted them, so a cached list
// follows the order of the authority's answer.
const QString kSelectCached = u"SELECT json, fetched_at FROM cached_codes WHERE env = ? ORDER BY rowid"_s;
const QString kDeleteCached = u"DELETE FROM cached_codes WHERE env = ?"_s;

// The failure when the authority refused the request itself; null for any other error, which
// stops a batch.
std::shared_ptr<const Failure> refusalOf(const std::exception_ptr &error)
{
    // The type behind an exception_ptr can only be learned by throwing it again. `error` must not
    // be null, since rethrowing a null pointer is undefined; both callers test it first. Each
    // refusal is copied as its own type, so it is not sliced and outlives the handler.
    try {
        std::rethrow_exception(error);
    } catch (const RequestRejectedFailure &refused) {
        return std::make_shared<RequestRejectedFailure>(refused);
    } catch (const NotFoundFailure &refused) {
        return std::make_shared<NotFoundFailure>(refused);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

struct CodeRepositoryImpl::State
{
    AppDatabase &db;
    std::shared_ptr<EtaApiClient> client;
    QString env;
    const Clock &clock;

    // Throws instead of returning null, so the coroutines that need the authority fail in the same
    // way when no client was given.
    EtaApiClient &requireClient() const
    {
        if (!client)
            throw NotConfiguredFailure::instance();
        return *client;
    }
};

CodeRepositoryImpl::CodeRepositoryImpl(AppDatabase &db, std::shared_ptr<EtaApiClient> client, QString environmentKey,
                                       const Clock &clock)
    : m_state(std::make_shared<const State>(State{db, std::move(client), std::move(environmentKey), clock}))
{
}

QCoro::Task<QList<EgsCodeRequest>> CodeRepositoryImpl::myCodes(MyCodesOptions options)
{
    // This is no coroutine: the state is copied into the frame of the static overload, and the
    // returned task no longer needs `this`.
    return myCodes(m_state, options);
}

QCoro::Task<CodeRequestFailures> CodeRepositoryImpl::requestCodes(QList<NewEgsCodeRequest> requests)
{
    return requestCodes(m_state, std::move(requests));
}

QCoro::Task<QList<EgsCodeRequest>> CodeRepositoryImpl::myCodes(StatePtr state, MyCodesOptions options)
{
    SqlArgs args{state->env};
    const auto toRow = [](const SqlRow &row) { return CachedRow{row.text(0), row.dateTime(1)}; };
    // The rows are read even when a refresh is asked for, because they are the fallback if the
    // network fails.
    const QList<CachedRow> rows = co_await state->db.select(kSelectCached, std::move(args), toRow);

    // Decoding waits until the rows are really served, so a stored row that cannot be decoded does
    // not stop a refresh that succeeds.
    const auto decode = [&rows] {
        QList<EgsCodeRequest> decoded;
        decoded.reserve(rows.size());
        for (const CachedRow &row : rows)
            decoded.append(LocalCodecs::codeRequestFromJson(row.json));
        return decoded;
    };

    const DateTime now = state->clock.nowUtc();
    // A time after now (the clock was set back) is not trusted as fresh.
    const auto isFresh = [&now](const CachedRow &row) {
        const std::chrono::microseconds age = now.since(row.fetchedAt);
        // With a lifetime of six hours, a row fetched at 10:00 is fresh up to and including 16:00.
        // One marked 10:05 when the clock says 10:00 has an age of minus five minutes and counts
        // as stale.
        return age >= std::chrono::microseconds::zero() && age <= cacheLifetime;
    };
    // std::all_of is true for an empty range, hence the separate test. An answer without requests
    // leaves no rows, so the authority is asked again on the next call.
    const bool fresh = !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), isFresh);
    if (fresh && !options.refresh)
        co_return decode();

    // Without a client the call ends here even if stale rows exist; they are served only after a
    // NetworkFailure.
    state->requireClient();
    try {
        co_return co_await refresh(state);
    } catch (const NetworkFailure &) {
        if (rows.isEmpty())
            throw;
    }
    codeRepositoryLog().info(u"Using cached item-code requests (offline)"_s);
    co_return decode();
}

QCoro::Task<QList<EgsCodeRequest>> CodeRepositoryImpl::refresh(StatePtr state)
{
    // A page that is not JSON at all fails here, before the stored list is touched.
    QList<EgsCodeRequest> fetched = co_await state->requireClient().myCodeRequests();

    // One time for the whole list, so that all its rows expire together.
    const DateTime now = state->clock.nowUtc();
    QList<RowValues> rows;
    rows.reserve(fetched.size());
    for (const EgsCodeRequest &request : fetched) {
        rows.append(RowValues{{u"env"_s, state->env},
                              {u"item_code"_s, request.itemCode},
                              {u"status"_s, valueName(request.status)},
                              {u"json"_s, LocalCodecs::codeRequestToJson(request)},
                              {u"fetched_at"_s, now}});
    }
    const QString env = state->env;
    // Deleting and inserting belong to one transaction: a failed insert must not leave the
    // environment with half a list. The rows and the key are owned by the callable and do not
    // depend on this frame.
    auto replace = [env, rows = std::move(rows)](SqlSession &s) {
        s.execute(kDeleteCached, {env});
        // An item code listed twice keeps its later entry.
        for (const RowValues &row : rows)
            s.insert(AppDatabase::cachedCodes(), row, InsertMode::orReplace);
    };
    co_await state->db.transaction(std::move(replace));
    // The caller gets the list as the authority sent it: an item code listed twice appears twice
    // here, but once when the list is later read from the cache.
    co_return fetched;
}

QCoro::Task<> CodeRepositoryImpl::send(StatePtr state, QList<NewEgsCodeRequest> requests)
{
    QCoro::Task<> sending = state->requireClient().createCodeRequests(std::move(requests));
    co_await std::move(sending);
}

QCoro::Task<> CodeRepositoryImpl::clearCache(StatePtr state)
{
    SqlArgs args{state->env};
    co_await state->db.execute(kDeleteCached, std::move(args));
}

QCoro::Task<CodeRepositoryImpl::SendOutcome> CodeRepositoryImpl::trySend(StatePtr state,
                                                                         QList<NewEgsCodeRequest> requests)
{
    // The error is returned as a value because co_await is not allowed inside a catch handler, and
    // requestCodes has to await further calls after a failure.
    SendOutcome outcome;
    try {
        co_await send(state, std::move(requests));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return SendOutcome(outcome);
}

QCoro::Task<CodeRequestFailures> CodeRepositoryImpl::requestCodes(StatePtr state, QList<NewEgsCodeRequest> requests)
{
    // An empty list sends nothing but still clears the cache, like any finished batch.
    if (!requests.isEmpty())
        state->requireClient();

    CodeRequestFailures failures;
    std::exception_ptr stop;
    // The last chunk may be short: 45 requests go out as 20, 20 and 5. Setting `stop` ends this
    // loop and the inner one, so nothing is sent after a failure that is not a refusal.
    for (qsizetype start = 0; start < requests.size() && !stop; start += chunkSize) {
        const QList<NewEgsCodeRequest> chunk = requests.mid(start, chunkSize);
        const std::exception_ptr error = (co_await trySend(state, chunk)).error;
        if (!error)
            continue;
        std::shared_ptr<const Failure> refused = refusalOf(error);
        if (!refused) {
            stop = error;
        } else if (chunk.size() == 1) {
            // A chunk of one already is the answer for that single request, so it is not sent
            // again. With 41 requests this applies to the third chunk.
            failures.insert(chunk.front().itemCode, std::move(refused));
        } else {
            // The chunk was refused as a whole, so each request is tried alone. If only the third
            // of 20 is refused, the other 19 are accepted and one entry is recorded.
            for (qsizetype i = 0; i < chunk.size() && !stop; ++i) {
                QList<NewEgsCodeRequest> one{chunk[i]};
                const std::exception_ptr single = (co_await trySend(state, std::move(one))).error;
                if (!single)
                    continue;
                refused = refusalOf(single);
                if (refused)
                    failures.insert(chunk[i].itemCode, std::move(refused));
                else
                    stop = single;
            }
        }
    }

    // Also after a failure: a request sent before it, or the one that failed on the way, may
    // have reached the authority, and the cached list must not hide it.
    std::exception_ptr clearing;
    // The clearing error is kept aside, so that it cannot hide the failure that stopped the batch.
    try {
        co_await clearCache(state);
    } catch (...) {
        clearing = std::current_exception();
    }
    // The batch failure wins over the clearing failure, which is then only logged. Refusals
    // recorded up to that point are not returned, as the call ends with an exception.
    if (stop) {
        if (clearing)
            codeRepositoryLog().warning(u"The cached item-code requests could not be cleared"_s);
        std::rethrow_exception(stop);
    }
    if (clearing)
        std::rethrow_exception(clearing);
    co_return failures;
}

QCoro::Task<> CodeRepositoryImpl::requestCode(NewEgsCodeRequest request)
{
    QList<NewEgsCodeRequest> one{std::move(request)};
    // Uses send and not trySend: a refusal of this single request is thrown to the caller instead
    // of being returned as an entry.
    co_await send(m_state, std::move(one));
}

QCoro::Task<QList<PublishedCode>> CodeRepositoryImpl::searchPublished(QString codeType, QString text)
{
    // Published codes are neither looked up in cached_codes nor stored there, so a network failure
    // reaches the caller.
    QCoro::Task<QList<PublishedCode>> search =
        m_state->requireClient().searchPublishedCodes(std::move(codeType), std::move(text));
    co_return co_await std::move(search);
}

} // namespace ravlo
