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

Logger &logger()
{
    return Logger::get(u"CodeRepository");
}

const QString kSelectCached = u"SELECT json, fetched_at FROM cached_codes WHERE env = ? ORDER BY rowid"_s;
const QString kDeleteCached = u"DELETE FROM cached_codes WHERE env = ?"_s;

// The failure when the authority refused the request itself; null for any other error, which
// stops a batch.
std::shared_ptr<const Failure> refusalOf(const std::exception_ptr &error)
{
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

CodeRepositoryImpl::CodeRepositoryImpl(AppDatabase &db, EtaApiClient *client, QString environmentKey,
                                       const Clock &clock)
    : m_db(db), m_client(client), m_env(std::move(environmentKey)), m_clock(clock)
{
}

EtaApiClient &CodeRepositoryImpl::client() const
{
    if (!m_client)
        throw NotConfiguredFailure::instance();
    return *m_client;
}

QCoro::Task<QList<EgsCodeRequest>> CodeRepositoryImpl::myCodes(MyCodesOptions options)
{
    SqlArgs args{m_env};
    const auto toRow = [](const SqlRow &row) { return CachedRow{row.text(0), row.dateTime(1)}; };
    const QList<CachedRow> rows = co_await m_db.select(kSelectCached, std::move(args), toRow);

    const auto decode = [&rows] {
        QList<EgsCodeRequest> decoded;
        decoded.reserve(rows.size());
        for (const CachedRow &row : rows)
            decoded.append(LocalCodecs::codeRequestFromJson(row.json));
        return decoded;
    };

    const DateTime now = m_clock.nowUtc();
    // A time after now (the clock was set back) is not trusted as fresh.
    const auto isFresh = [&now](const CachedRow &row) {
        const std::chrono::microseconds age = now.since(row.fetchedAt);
        return age >= std::chrono::microseconds::zero() && age <= cacheLifetime;
    };
    const bool fresh = !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), isFresh);
    if (fresh && !options.refresh)
        co_return decode();

    client();
    try {
        co_return co_await refresh();
    } catch (const NetworkFailure &) {
        if (rows.isEmpty())
            throw;
    }
    logger().info(u"Using cached item-code requests (offline)"_s);
    co_return decode();
}

QCoro::Task<QList<EgsCodeRequest>> CodeRepositoryImpl::refresh()
{
    // A page that is not JSON at all fails here, before the stored list is touched.
    QList<EgsCodeRequest> fetched = co_await client().myCodeRequests();

    const DateTime now = m_clock.nowUtc();
    QList<RowValues> rows;
    rows.reserve(fetched.size());
    for (const EgsCodeRequest &request : fetched) {
        rows.append(RowValues{{u"env"_s, m_env},
                              {u"item_code"_s, request.itemCode},
                              {u"status"_s, valueName(request.status)},
                              {u"json"_s, LocalCodecs::codeRequestToJson(request)},
                              {u"fetched_at"_s, now}});
    }
    const QString env = m_env;
    auto replace = [env, rows = std::move(rows)](SqlSession &s) {
        s.execute(kDeleteCached, {env});
        // An item code listed twice keeps its later entry.
        for (const RowValues &row : rows)
            s.insert(AppDatabase::cachedCodes(), row, InsertMode::orReplace);
    };
    co_await m_db.transaction(std::move(replace));
    co_return fetched;
}

QCoro::Task<> CodeRepositoryImpl::send(QList<NewEgsCodeRequest> requests)
{
    QCoro::Task<> sending = client().createCodeRequests(std::move(requests));
    co_await std::move(sending);
}

QCoro::Task<> CodeRepositoryImpl::clearCache()
{
    SqlArgs args{m_env};
    co_await m_db.execute(kDeleteCached, std::move(args));
}

QCoro::Task<CodeRepositoryImpl::SendOutcome> CodeRepositoryImpl::trySend(QList<NewEgsCodeRequest> requests)
{
    SendOutcome outcome;
    try {
        co_await send(std::move(requests));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return SendOutcome(outcome);
}

QCoro::Task<CodeRequestFailures> CodeRepositoryImpl::requestCodes(QList<NewEgsCodeRequest> requests)
{
    if (requests.isEmpty())
        co_return CodeRequestFailures();
    client();

    CodeRequestFailures failures;
    std::exception_ptr stop;
    for (qsizetype start = 0; start < requests.size() && !stop; start += chunkSize) {
        const QList<NewEgsCodeRequest> chunk = requests.mid(start, chunkSize);
        const std::exception_ptr error = (co_await trySend(chunk)).error;
        if (!error)
            continue;
        std::shared_ptr<const Failure> refused = refusalOf(error);
        if (!refused) {
            stop = error;
        } else if (chunk.size() == 1) {
            failures.insert(chunk.front().itemCode, std::move(refused));
        } else {
            for (qsizetype i = 0; i < chunk.size() && !stop; ++i) {
                QList<NewEgsCodeRequest> one{chunk[i]};
                const std::exception_ptr single = (co_await trySend(std::move(one))).error;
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
    try {
        co_await clearCache();
    } catch (...) {
        clearing = std::current_exception();
    }
    if (stop) {
        if (clearing)
            logger().warning(u"The cached item-code requests could not be cleared"_s);
        std::rethrow_exception(stop);
    }
    if (clearing)
        std::rethrow_exception(clearing);
    co_return failures;
}

QCoro::Task<> CodeRepositoryImpl::requestCode(NewEgsCodeRequest request)
{
    QList<NewEgsCodeRequest> one{std::move(request)};
    co_await send(std::move(one));
}

QCoro::Task<QList<PublishedCode>> CodeRepositoryImpl::searchPublished(QString codeType, QString text)
{
    QCoro::Task<QList<PublishedCode>> search = client().searchPublishedCodes(std::move(codeType), std::move(text));
    co_return co_await std::move(search);
}

} // namespace ravlo
