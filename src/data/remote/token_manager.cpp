/*
 * Obtains access tokens with a client-credentials request, keeps the current one in memory and in
 * the credential store, and lets concurrent callers share one load and one request. validToken()
 * waits for the load, then returns the current token or goes through refresh(); renewal and login
 * drop the current token and end in the same refresh(). There runRefresh() calls fetch() and hands
 * its token or exception to the waiters through a SharedOutcome. The coroutines hold the State by
 * shared_ptr, so it outlives a manager destroyed while they are suspended. Nothing here locks, so
 * everything has to stay on one thread.
 */
#include "data/remote/token_manager.h"

#include "data/remote/eta_error_parser.h"

#include "core/errors/failure.h"
#include "core/json/json_reader.h"
#include "core/logging/logger.h"
#include "core/logging/redactor.h"
#include "data/remote/transport_error.h"

#include <algorithm>
#include <coroutine>
#include <variant>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &tokenManagerLog()
{
    return Logger::get(u"TokenManager");
}

// One outcome awaited by any number of coroutines: the single-flight of the token request and of
// the load of the cached token.
template<typename T>
class SharedOutcome
{
public:
    void succeed(T value)
    {
        m_value = std::move(value);
        finish();
    }
    void fail(std::exception_ptr error)
    {
        m_error = std::move(error);
        finish();
    }

    struct Awaiter
    {
        // Shares ownership, so the outcome outlives its slot in the State: runRefresh() empties
        // that slot before the waiters read their result.
        std::shared_ptr<SharedOutcome> outcome;

        // Once the outcome is there nobody suspends: a call after the finished load goes straight
        // on.
        bool await_ready() const noexcept { return outcome->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) { outcome->m_waiters.push_back(waiter); }
        T await_resume() const
        {
            // Every waiter gets the same exception, or its own copy of the value.
            if (outcome->m_error)
                std::rethrow_exception(outcome->m_error);
            return *outcome->m_value;
        }
    };

private:
    void finish()
    {
        // Set before any waiter runs: a coroutine that starts awaiting this outcome from inside a
        // resumed one must go straight on, since the list it would join has already been taken.
        m_done = true;
        // A waiter may start the next flight while it runs; it must not see this list.
        const std::vector<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }

    bool m_done = false;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

template<typename T>
typename SharedOutcome<T>::Awaiter awaitOutcome(std::shared_ptr<SharedOutcome<T>> outcome)
{
    return {std::move(outcome)};
}


// The lifetime an answer asks for, kept within a range that date arithmetic cannot overflow.
constexpr std::int64_t defaultLifetimeSeconds = 3600;
// 366 days, or 31,622,400 s.
constexpr std::int64_t longestLifetimeSeconds = 366LL * 24 * 3600;

} // namespace

struct TokenManager::State
{
    ClientAuthStyle style;
    ConnectionConfig connection;
    std::shared_ptr<HttpClient> identityClient;
    CredentialStore credentialStore;
    TokenManagerOptions options;

    std::optional<AccessToken> current;
    // Set by the first ensureLoaded() and kept from then on, so the store is read once per
    // manager.
    std::shared_ptr<SharedOutcome<bool>> load;
    // Set while a token request is under way, and empty otherwise.
    std::shared_ptr<SharedOutcome<AccessToken>> refresh;
    // The refusal that fetch() throws again without sending anything; login() clears it.
    std::optional<AuthFailure> rejection;

    QString tokenKey() const { return connection.tokenKey(); }
    DateTime nowUtc() const { return options.clock->nowUtc(); }
};

namespace {

using TokenState = TokenManager::State;

// The credential store is a cache here: when the key store cannot be used, tokens live in memory.
QCoro::Task<std::optional<AccessToken>> cachedToken(std::shared_ptr<TokenState> d)
{
    // A StorageFailure counts as a cache miss. Other exceptions pass through and fail the load.
    try {
        co_return co_await d->credentialStore.readToken(d->tokenKey());
    } catch (const StorageFailure &failure) {
        tokenManagerLog().warning(u"Token cache unavailable: "_s + failure.message());
    }
    co_return std::nullopt;
}

QCoro::Task<> cacheToken(std::shared_ptr<TokenState> d, AccessToken token)
{
    try {
        co_await d->credentialStore.writeToken(d->tokenKey(), std::move(token));
    } catch (const StorageFailure &failure) {
        tokenManagerLog().warning(u"Token cache unavailable: "_s + failure.message());
    }
}

QCoro::Task<> uncacheToken(std::shared_ptr<TokenState> d)
{
    try {
        co_await d->credentialStore.deleteToken(d->tokenKey());
    } catch (const StorageFailure &failure) {
        tokenManagerLog().warning(u"Token cache unavailable: "_s + failure.message());
    }
}

QCoro::Task<> runLoad(std::shared_ptr<TokenState> d, std::shared_ptr<SharedOutcome<bool>> load)
{
    std::exception_ptr error;
    try {
        std::optional<AccessToken> stored = co_await cachedToken(d);
        if (stored) {
            Redactor::instance().registerSecret(stored->value);
            // Renewal and login do not wait for the load, so a freshly fetched token may have
            // arrived during the read. The older stored one must not replace it.
            if (!d->current)
                d->current = std::move(stored);
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The waiters are resumed here, after the handler has ended, so their code does not run inside
    // the catch block.
    if (error)
        load->fail(error);
    else
        load->succeed(true);
}

QCoro::Task<> ensureLoaded(std::shared_ptr<TokenState> d)
{
    if (!d->load) {
        d->load = std::make_shared<SharedOutcome<bool>>();
        // A QCoro task starts running at once, so the load may be finished before the await below,
        // which then does not suspend.
        QCoro::Task<> running = runLoad(d, d->load);
    }
    co_await awaitOutcome(d->load);
}

HttpRequest tokenRequest(const TokenState &d)
{
    const EtaCredentials &credentials = d.connection.credentials;
    HttpRequest request("POST", u"/connect/token"_s);
    if (d.style == ClientAuthStyle::basic) {
        // Each part is encoded before joining, so a colon inside the id or the secret (as %3A)
        // cannot be taken for the separator.
        const QByteArray pair =
            formUrlEncode(credentials.clientId.trimmed()) + ':' + formUrlEncode(credentials.clientSecret.trimmed());
        request.setHeader(u"Authorization"_s, u"Basic "_s + QString::fromLatin1(pair.toBase64()));
    }
    if (d.connection.onBehalfOf) {
        const QString onBehalfOf = d.connection.onBehalfOf->trimmed();
        // A blank value counts as absent and sends no header.
        if (!onBehalfOf.isEmpty())
            request.setHeader(u"onbehalfof"_s, onBehalfOf);
    }
    // Applied last, so an extra header named Authorization wins over the one built above.
    for (const auto &[name, value] : d.options.extraHeaders.entries())
        request.setHeader(name, value);

    QList<std::pair<QString, QString>> form{{u"grant_type"_s, u"client_credentials"_s}};
    if (d.options.scope)
        form.append({u"scope"_s, *d.options.scope});
    if (d.style == ClientAuthStyle::post) {
        form.append({u"client_id"_s, credentials.clientId});
        form.append({u"client_secret"_s, credentials.clientSecret});
    }
    request.setFormBody(form);
    return request;
}

QCoro::Task<AccessToken> fetch(std::shared_ptr<TokenState> d)
{
    // Throwing here still reaches every waiter, because runRefresh() catches it and passes it on.
    if (d->rejection)
        throw *d->rejection;
    if (!d->connection.credentials.isComplete())
        throw NotConfiguredFailure::instance();

    std::optional<HttpResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await d->identityClient->fetch(tokenRequest(*d));
    } catch (const TransportError &error) {
        failure = EtaErrorParser::fromTransportError(error, *d->options.clock);
    }
    if (failure) {
        // The parser returns an exception pointer, so rethrowing is how the type is found out.
        // Only refused credentials are remembered; other failures leave the next call free to send
        // a new request.
        try {
            std::rethrow_exception(failure);
        } catch (const AuthFailure &auth) {
            if (auth.problem() == AuthProblem::credentialsRejected) {
                d->rejection = auth;
                tokenManagerLog().warning(u"ETA rejected the credentials; token requests paused"_s);
            }
            throw;
        }
    }

    const auto decoded = EtaErrorParser::decodeBody(response->body);
    const std::optional<JsonReader> body = decoded ? JsonReader::tryFrom(*decoded) : std::nullopt;
    const std::optional<QString> value = body ? body->nonEmpty(u"access_token") : std::nullopt;
    // An unreadable body, a missing token and an empty one all end here, before the current token
    // is touched.
    if (!value)
        throw UnexpectedFailure(u"ETA returned no access token"_s);
    // Registered before anything else can carry it into a log line.
    Redactor::instance().registerSecret(*value);

    // A missing expires_in gives 3600, a negative one 0, and 99,999,999 is cut to 31,622,400.
    const std::int64_t lifetime =
        std::clamp<std::int64_t>(body->integer(u"expires_in").value_or(defaultLifetimeSeconds), 0, longestLifetimeSeconds);
    // The expiry is a point in time: 3600 s received at 10:00 gives 11:00, and with the 300 s skew
    // validToken() renews after 10:55. A lifetime below 300 s never passes that check, so the next
    // validToken() fetches again.
    AccessToken token{*value, d->nowUtc().addSecs(lifetime), body->nonEmpty(u"scope")};

    // In memory before the store write suspends, so other calls can use the token meanwhile. Those
    // waiting on this request get it after the write.
    d->current = token;
    co_await cacheToken(d, token);
    tokenManagerLog().info(u"Obtained ETA token for "_s + d->connection.environment.storageKey() + u", valid "_s
                  + QString::number(lifetime) + u"s"_s);
    co_return token;
}

QCoro::Task<> runRefresh(std::shared_ptr<TokenState> d, std::shared_ptr<SharedOutcome<AccessToken>> flight)
{
    std::optional<AccessToken> token;
    std::exception_ptr error;
    try {
        token = co_await fetch(d);
    } catch (...) {
        error = std::current_exception();
    }
    // Emptied before the outcome is published: a resumed waiter that calls refresh() again must
    // start a new request, not join this finished one.
    if (d->refresh == flight)
        d->refresh.reset();
    if (error)
        flight->fail(error);
    else
        flight->succeed(std::move(*token));
}

QCoro::Task<AccessToken> refresh(std::shared_ptr<TokenState> d)
{
    std::shared_ptr<SharedOutcome<AccessToken>> flight = d->refresh;
    if (!flight) {
        flight = std::make_shared<SharedOutcome<AccessToken>>();
        // Stored before the request starts, so that calls arriving while it is suspended find it
        // and join.
        d->refresh = flight;
        // Runs to its end even when this caller goes away; every waiter shares its outcome.
        QCoro::Task<> running = runRefresh(d, flight);
    }
    // Awaits the local pointer, not the member: when fetch() throws before it first suspends, as
    // after a refusal, runRefresh() has already emptied d->refresh.
    co_return co_await awaitOutcome(flight);
}

QCoro::Task<> invalidateState(std::shared_ptr<TokenState> d)
{
    // Memory goes first, because the deletion may suspend and let other calls run.
    d->current.reset();
    co_await uncacheToken(d);
}

} // namespace

TokenManager::TokenManager(ClientAuthStyle style, ConnectionConfig connection,
                           std::shared_ptr<HttpClient> identityClient, CredentialStore credentialStore,
                           TokenManagerOptions options)
    : d(std::make_shared<TokenState>(TokenState{style, std::move(connection), std::move(identityClient),
                                      std::move(credentialStore), std::move(options), {}, {}, {}, {}}))
{
    if (!d->identityClient)
        throw std::invalid_argument("TokenManager needs an identity client");
    // An explicit null clock falls back to the system one, so nowUtc() can use the pointer
    // unchecked.
    if (!d->options.clock)
        d->options.clock = &Clock::system();

    // The secret in every form a request carries it, so that none can reach a log line.
    const EtaCredentials &credentials = d->connection.credentials;
    Redactor &redactor = Redactor::instance();
    redactor.registerSecret(credentials.clientSecret);
    redactor.registerSecret(credentials.clientSecret.trimmed());
    redactor.registerSecret(QString::fromLatin1(formUrlEncode(credentials.clientSecret)));
    redactor.registerSecret(QString::fromLatin1(formUrlEncode(credentials.clientSecret.trimmed())));
    // Base64 hides the secret from a search for its plain forms, so the joined pair needs its own
    // entry. It must be built exactly as in tokenRequest().
    if (d->style == ClientAuthStyle::basic) {
        const QByteArray pair =
            formUrlEncode(credentials.clientId.trimmed()) + ':' + formUrlEncode(credentials.clientSecret.trimmed());
        redactor.registerSecret(QString::fromLatin1(pair.toBase64()));
    }
}

TokenManager::~TokenManager() = default;

const ConnectionConfig &TokenManager::connection() const
{
    return d->connection;
}

QCoro::Task<QString> TokenManager::validToken()
{
    // After a suspension the manager may be gone, so the code below uses this copy and not the
    // member.
    std::shared_ptr<TokenState> state = d;
    co_await ensureLoaded(state);
    if (state->current && state->current->isValidAt(state->nowUtc(), skew))
        co_return QString(state->current->value); // a copy: co_return of an lvalue moves from it
    const AccessToken token = co_await refresh(state);
    co_return token.value;
}

// Say two requests are refused with token A. The first drops A and fetches B; the second finds B
// in memory and returns it, or joins the request still under way. The check uses no skew, so a
// token with under 300 s left is still accepted here.
QCoro::Task<QString> TokenManager::renewAfterUnauthorized(std::optional<QString> rejectedToken)
{
    std::shared_ptr<TokenState> state = d;
    // Another request refused with the same token may have renewed it already.
    if (state->current && state->current->value != rejectedToken && state->current->isValidAt(state->nowUtc()))
        co_return QString(state->current->value); // a copy: co_return of an lvalue moves from it
    co_await invalidateState(state);
    const AccessToken token = co_await refresh(state);
    co_return token.value;
}

QCoro::Task<> TokenManager::invalidate()
{
    co_await invalidateState(d);
}

QCoro::Task<AccessToken> TokenManager::login()
{
    std::shared_ptr<TokenState> state = d;
    // Has to precede refresh(), or fetch() would throw the old refusal again. If a token request
    // is already under way, login joins it.
    state->rejection.reset();
    co_await invalidateState(state);
    co_return co_await refresh(state);
}

} // namespace ravlo
