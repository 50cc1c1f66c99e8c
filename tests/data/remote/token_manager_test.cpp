/*
 * Checks how an access token is requested, cached, shared between callers and refused, using a
 * fake authority that answers at /connect/token. A test describes a connection, has manager()
 * build a token manager for it, runs the tasks to their end and counts the token requests that
 * arrived. That count tells a cached token or a joined fetch from a new one. Managers built by
 * manager() share the fixture's secure store, HTTP client and manual clock, so a token stored by
 * one is found by the next, and it ages only when the test advances the clock.
 */
#include "data/remote/token_manager.h"

#include "core/errors/failure.h"
#include "core/logging/log_buffer.h"
#include "core/logging/logger.h"
#include "core/logging/logging_setup.h"
#include "data/local/in_memory_secure_store.h"

#include "support/fake_authority.h"
#include "support/run_task.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using ravlo::test::FakeAuthority;
using ravlo::test::FakeReply;
using ravlo::test::RecordedRequest;
using ravlo::test::runTask;

namespace ravlo {
namespace {

// Awaits the tasks in order, so result i belongs to task i. They were started when they were
// called, so awaiting one after another does not keep them from overlapping. The first failure
// ends the collection.
template<typename T>
QCoro::Task<std::vector<T>> collect(std::vector<QCoro::Task<T>> tasks)
{
    std::vector<T> results;
    for (auto &task : tasks)
        results.push_back(co_await std::move(task));
    co_return results;
}

// Each task's failure, or nothing for a task that succeeded.
template<typename T>
QCoro::Task<std::vector<std::exception_ptr>> collectErrors(std::vector<QCoro::Task<T>> tasks)
{
    std::vector<std::exception_ptr> errors;
    for (auto &task : tasks) {
        // Declared inside the loop so that it starts out null for each task; a null entry means
        // success.
        std::exception_ptr error;
        try {
            co_await std::move(task);
        } catch (...) {
            // Keeps the exception with its original type, so the caller can rethrow it and check
            // that type.
            error = std::current_exception();
        }
        errors.push_back(error);
    }
    co_return errors;
}

// F comes first so that a call can name the failure type and leave T to be deduced. An exception
// of another type passes through unchanged, and a task that succeeds ends in the logic_error, so
// both fail the test.
template<typename F, typename T>
F tokenFailureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const F &failure) {
        return failure;
    }
    throw std::logic_error("the task did not fail as expected");
}

// A key store that is locked: every operation fails.
class LockedTokenStore final : public SecureStore
{
public:
    // The co_return is never reached, but it makes the function a coroutine. The exception is
    // therefore stored in the task and raised when the task is awaited, not at the call.
    QCoro::Task<std::optional<QString>> read(QString) override { throw locked(); co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override { throw locked(); co_return; }
    QCoro::Task<> remove(QString) override { throw locked(); co_return; }
    QCoro::Task<QMap<QString, QString>> readAll() override { throw locked(); co_return {}; }

private:
    static StorageFailure locked() { return StorageFailure(u"The system keyring is not available (KeyringLocked)"_s, true); }
};

class TokenManagerTest : public ::testing::Test
{
protected:
    FakeAuthority authority;
    ManualClock clock;
    // A CredentialStore built around this pointer sees the same entries as any other, so a test
    // can prepare or read what a manager uses.
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    // Takes its base address from authority, which must therefore be declared before it.
    std::shared_ptr<HttpClient> identity = std::make_shared<HttpClient>(HttpClient::Options{
        authority.url(), {{u"Accept"_s, u"application/json"_s}}, 5000ms, {}, 5000ms});

    // The default pair is one the fake authority accepts without setup; tests that need another
    // pair call setClientCredentials.
    ConnectionConfig connection(QString clientId = u"test-client"_s, QString clientSecret = u"test-secret"_s,
                                std::optional<QString> onBehalfOf = std::nullopt)
    {
        // Both addresses of the environment point to the fake authority, so requests stay within
        // the test.
        return ConnectionConfig{EtaEnvironment::testing(QUrl(authority.url()), QUrl(authority.url())),
                                {std::move(clientId), std::move(clientSecret)}, std::move(onBehalfOf)};
    }

    std::unique_ptr<TokenManager> manager(ConnectionConfig config, ClientAuthStyle style = ClientAuthStyle::basic,
                                          TokenManagerOptions options = {})
    {
        // Set after the caller's options are taken, so each manager built here judges expiry by
        // the fixture's clock.
        options.clock = &clock;
        return std::make_unique<TokenManager>(style, std::move(config), identity, CredentialStore(secure),
                                              std::move(options));
    }

    QList<RecordedRequest> tokenRequests() const { return authority.requests(u"/connect/token"_s); }

    static QStringList headerNames(const RecordedRequest &request)
    {
        QStringList names;
        // Header names are case-insensitive, hence the lower case. The order of the request is
        // kept, because one test compares positions.
        for (const auto &[name, value] : request.headers)
            names.append(QString::fromLatin1(name).toLower());
        return names;
    }
};

TEST_F(TokenManagerTest, BasicStyleSendsTheFormEncodedPairOnBehalfOfAndScope)
{
    authority.setClientCredentials(u"my client"_s, u"s3cr+t/ع"_s);
    // The blanks around the ID, the secret and the on-behalf-of value are not part of what the
    // authority expects, so they have to be trimmed before sending.
    auto tokens = manager(connection(u" my client "_s, u"s3cr+t/ع "_s, u"  123456789 "_s));

    const QString token = runTask(tokens->validToken());

    EXPECT_EQ(token, authority.lastToken());
    ASSERT_EQ(tokenRequests().size(), 1);
    const RecordedRequest request = tokenRequests().first();
    EXPECT_EQ(request.method, u"POST"_s);
    // Each half is form-encoded before the pair is joined and put into Base64: the space becomes
    // +, the + becomes %2B, the / becomes %2F and the Arabic letter its UTF-8 bytes %D8%B9.
    // Without this step the + in the secret would be read back as a space.
    EXPECT_EQ(request.header("Authorization"),
              "Basic " + QByteArray("my+client:s3cr%2Bt%2F%D8%B9").toBase64());
    EXPECT_EQ(request.header("onbehalfof"), "123456789");
    const QStringList names = headerNames(request);
    EXPECT_LT(names.indexOf(u"authorization"_s), names.indexOf(u"onbehalfof"_s));
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    // The list is compared as a whole, so it also shows that the basic style puts neither the ID
    // nor the secret into the form.
    EXPECT_EQ(request.formFields(), (QList<std::pair<QString, QString>>{{u"grant_type"_s, u"client_credentials"_s},
                                                                       {u"scope"_s, u"InvoicingAPI"_s}}));
}

TEST_F(TokenManagerTest, PostStyleSendsTheCredentialsUnchangedInTheFormWithTheExtraHeaders)
{
    authority.setClientCredentials(u"pos client"_s, u"pos-secret"_s);
    TokenManagerOptions options;
    // With no scope the form has no scope field at all, as the exact list at the end of the test
    // shows.
    options.scope = std::nullopt;
    options.extraHeaders = {{u"posserial"_s, u"SER-1"_s}, {u"onbehalfof"_s, u"from-extra"_s}};
    auto tokens = manager(connection(u"pos client"_s, u"pos-secret"_s, u"987"_s), ClientAuthStyle::post, options);

    runTask(tokens->validToken());

    ASSERT_EQ(tokenRequests().size(), 1);
    const RecordedRequest request = tokenRequests().first();
    // nullopt means that the header is absent, not that it is empty.
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    EXPECT_EQ(request.header("posserial"), "SER-1");
    EXPECT_EQ(request.header("onbehalfof"), "from-extra"); // an extra header replaces one of the same name
    EXPECT_EQ(request.formFields(), (QList<std::pair<QString, QString>>{{u"grant_type"_s, u"client_credentials"_s},
                                                                       {u"client_id"_s, u"pos client"_s},
                                                                       {u"client_secret"_s, u"pos-secret"_s}}));
}

TEST_F(TokenManagerTest, AnOnBehalfOfOfBlanksSendsNoHeader)
{
    // The value is trimmed to nothing and then treated like a missing one, so no empty header is
    // sent.
    auto tokens = manager(connection(u"test-client"_s, u"test-secret"_s, u"   "_s));
    runTask(tokens->validToken());
    ASSERT_EQ(tokenRequests().size(), 1);
    EXPECT_FALSE(headerNames(tokenRequests().first()).contains(u"onbehalfof"_s));
}

TEST_F(TokenManagerTest, UsesAStoredTokenOnlyWhileItHasMoreThan300SecondsLeft)
{
    struct Case
    {
        std::chrono::seconds left;
        bool used;
    };
    // The limit is strict: with 300 s left the token is already replaced, with 301 s it is still
    // used. The negative case is a token that expired 10 s ago.
    for (const Case c : {Case{299s, false}, Case{300s, false}, Case{301s, true}, Case{-10s, false}}) {
        const ConnectionConfig config = connection();
        const AccessToken stored{u"stored-token"_s, clock.nowUtc().add(c.left), u"InvoicingAPI"_s};
        // Written under the key that the manager derives from the same configuration. It also
        // overwrites the token that the previous case may have fetched and stored.
        runTask(CredentialStore(secure).writeToken(config.tokenKey(), stored));
        authority.clearRequests();

        auto tokens = manager(config);
        const QString token = runTask(tokens->validToken());

        EXPECT_EQ(token == u"stored-token"_s, c.used) << c.left.count();
        // The requests were cleared for this case, so one request means a new fetch and none means
        // that the stored token was enough.
        EXPECT_EQ(tokenRequests().size(), c.used ? 0 : 1) << c.left.count();
    }
}

TEST_F(TokenManagerTest, CachesTheFetchedTokenAndRenewsItBeforeItExpires)
{
    const ConnectionConfig config = connection();
    auto tokens = manager(config);

    const QString first = runTask(tokens->validToken());
    const auto cached = runTask(CredentialStore(secure).readToken(config.tokenKey()));
    ASSERT_TRUE(cached);
    // The expiry is stored as a point in time, the clock's now plus the 3600 s of the answer, so
    // it stays valid for a manager created later.
    EXPECT_EQ(*cached, (AccessToken{first, clock.nowUtc().addSecs(3600), u"InvoicingAPI"_s}));

    // 3600 - 3299 leaves 301 s, just over the limit of 300 s, so the token is still served without
    // a request.
    clock.advance(3299s);
    EXPECT_EQ(runTask(tokens->validToken()), first);
    EXPECT_EQ(tokenRequests().size(), 1);

    clock.advance(2s); // 299 s left
    const QString second = runTask(tokens->validToken());
    EXPECT_NE(second, first);
    EXPECT_EQ(tokenRequests().size(), 2);

    // A new manager of the same connection starts from the cache.
    auto again = manager(config);
    EXPECT_EQ(runTask(again->validToken()), second);
    EXPECT_EQ(tokenRequests().size(), 2);

    // Must clear the manager's own copy as well as the stored one; otherwise validToken would go
    // on returning the second token and no third request would be made.
    runTask(again->invalidate());
    EXPECT_EQ(runTask(CredentialStore(secure).readToken(config.tokenKey())), std::nullopt);
    EXPECT_NE(runTask(again->validToken()), second);
    EXPECT_EQ(tokenRequests().size(), 3);
}

TEST_F(TokenManagerTest, ReadsTheLifetimeAsANumberOrATextAndDefaultsTo3600)
{
    struct Case
    {
        nlohmann::ordered_json body;
        std::int64_t seconds;
        std::optional<QString> scope;
    };
    // In order: no lifetime gives 3600 s; a lifetime sent as text is read as a number; field names
    // match whatever their case; a text that is no number falls back to 3600 s, and an empty scope
    // counts as none.
    const std::vector<Case> cases = {
        {{{"access_token", "tok-aaaaaa"}}, 3600, std::nullopt},
        {{{"access_token", "tok-bbbbbb"}, {"expires_in", "120"}, {"scope", "InvoicingAPI"}}, 120, u"InvoicingAPI"_s},
        {{{"Access_Token", "tok-cccccc"}, {"EXPIRES_IN", 60}}, 60, std::nullopt},
        {{{"access_token", "tok-dddddd"}, {"expires_in", "soon"}, {"scope", ""}}, 3600, std::nullopt},
    };
    for (const Case &c : cases) {
        authority.enqueue(u"POST"_s, u"/connect/token"_s, FakeReply::json(200, c.body));
        const ConnectionConfig config = connection();
        auto tokens = manager(config);
        // The cases share one connection and one store, so this removes the token that the
        // previous case left there.
        runTask(tokens->invalidate());
        const AccessToken token = runTask(tokens->login());
        EXPECT_EQ(token.expiresAt, clock.nowUtc().addSecs(c.seconds)) << c.body.dump();
        EXPECT_EQ(token.scope, c.scope) << c.body.dump();
    }
}

TEST_F(TokenManagerTest, AnAnswerWithoutATokenFailsAndIsNotRemembered)
{
    // Four ways to have no usable token: a blank value, a missing field, a body that is not JSON,
    // and JSON that is not an object. They all give the same failure.
    for (const FakeReply &reply : {FakeReply::json(200, {{"access_token", "  "}}), FakeReply::json(200, {{"token_type", "Bearer"}}),
                                   FakeReply::text(200, "<html>ok</html>"), FakeReply::json(200, nlohmann::ordered_json::array())})
        authority.enqueue(u"POST"_s, u"/connect/token"_s, reply);
    auto tokens = manager(connection());

    // Each call uses up one queued answer, which shows that the failure is not kept: a remembered
    // one would be repeated without a request.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tokenFailureOf<UnexpectedFailure>(tokens->validToken()).message(), u"ETA returned no access token"_s);
    const QString token = runTask(tokens->validToken());
    EXPECT_EQ(token, authority.lastToken());
    // Four bad answers and the authority's own reply, which is used once the queue is empty.
    EXPECT_EQ(tokenRequests().size(), 5);
}

TEST_F(TokenManagerTest, TwentyConcurrentRequestsShareOneTokenRequest)
{
    // The delay keeps the first request open while the other callers arrive. Only one answer is
    // queued, so a second request would get a different token and break the comparison below.
    authority.enqueue(u"POST"_s, u"/connect/token"_s,
                      FakeReply::json(200, {{"access_token", "shared-token"}, {"expires_in", 3600}}).after(50ms));
    auto tokens = manager(connection());

    std::vector<QCoro::Task<QString>> tasks;
    for (int i = 0; i < 20; ++i)
        tasks.push_back(tokens->validToken());
    const std::vector<QString> values = runTask(collect(std::move(tasks)));

    EXPECT_EQ(values, std::vector<QString>(20, u"shared-token"_s));
    EXPECT_EQ(tokenRequests().size(), 1);
}

TEST_F(TokenManagerTest, ConcurrentRequestsShareTheFailureOfTheOneTokenRequest)
{
    // The delay lets the other four join before the failure is known; calls made after it would
    // start requests of their own.
    authority.enqueue(u"POST"_s, u"/connect/token"_s, FakeReply::json(503, {{"error", {{"code", "Busy"}}}}).after(20ms));
    auto tokens = manager(connection());

    std::vector<QCoro::Task<QString>> tasks;
    for (int i = 0; i < 5; ++i)
        tasks.push_back(tokens->validToken());
    const std::vector<std::exception_ptr> errors = runTask(collectErrors(std::move(tasks)));

    // Every waiting caller has to get the failure itself, not just the one whose call started the
    // request.
    for (const std::exception_ptr &error : errors)
        EXPECT_THROW(std::rethrow_exception(error), ServerFailure);
    EXPECT_EQ(tokenRequests().size(), 1);
    // Not a refusal of the credentials: the next request asks again.
    const QString token = runTask(tokens->validToken());
    EXPECT_EQ(token, authority.lastToken());
    EXPECT_EQ(tokenRequests().size(), 2);
}

TEST_F(TokenManagerTest, RequestsRefusedWithTheSameTokenCauseOneNewFetch)
{
    auto tokens = manager(connection());
    const QString refused = runTask(tokens->validToken());
    ASSERT_EQ(tokenRequests().size(), 1);

    // Both refused at once: the second joins the fetch of the first.
    std::vector<QCoro::Task<QString>> tasks;
    // The caller passes the token that was refused, which lets the manager tell whether it still
    // holds that token or has already replaced it.
    tasks.push_back(tokens->renewAfterUnauthorized(refused));
    tasks.push_back(tokens->renewAfterUnauthorized(refused));
    const std::vector<QString> renewed = runTask(collect(std::move(tasks)));
    EXPECT_NE(renewed[0], refused);
    EXPECT_EQ(renewed[1], renewed[0]);
    EXPECT_EQ(tokenRequests().size(), 2);

    // A third one whose answer arrived after the renewal gets the new token without a fetch.
    EXPECT_EQ(runTask(tokens->renewAfterUnauthorized(refused)), renewed[0]);
    EXPECT_EQ(tokenRequests().size(), 2);

    // The new token refused as well: one more fetch.
    const QString third = runTask(tokens->renewAfterUnauthorized(renewed[0]));
    EXPECT_NE(third, renewed[0]);
    EXPECT_EQ(tokenRequests().size(), 3);
}

TEST_F(TokenManagerTest, RefusedCredentialsStopAllIdentityTrafficUntilLogin)
{
    // The authority now expects another secret than the one the default connection sends, so the
    // first request is refused.
    authority.setClientCredentials(u"test-client"_s, u"the-right-secret"_s);
    auto tokens = manager(connection());

    const AuthFailure refused = tokenFailureOf<AuthFailure>(tokens->validToken());
    EXPECT_EQ(refused.problem(), AuthProblem::credentialsRejected);
    EXPECT_EQ(refused.message(), u"ETA rejected the client ID or secret"_s);
    EXPECT_EQ(refused.code(), u"invalid_client"_s);
    ASSERT_EQ(tokenRequests().size(), 1);

    for (int i = 0; i < 3; ++i) {
        // The refusal is remembered and repeated with the same text, without asking the identity
        // service again.
        EXPECT_EQ(tokenFailureOf<AuthFailure>(tokens->validToken()).toString(), refused.toString());
        // Renewal is stopped by the same remembered refusal; it offers no way around it.
        EXPECT_EQ(tokenFailureOf<AuthFailure>(tokens->renewAfterUnauthorized(std::nullopt)).problem(),
                  AuthProblem::credentialsRejected);
    }
    EXPECT_EQ(tokenRequests().size(), 1);

    // The service accepts them again (the registration was fixed): login asks once more.
    authority.setClientCredentials(u"test-client"_s, u"test-secret"_s);
    // login ignores the remembered refusal and, when it succeeds, lifts it. The validToken call
    // that follows is served from the token login obtained, so the count ends at two.
    const AccessToken token = runTask(tokens->login());
    EXPECT_EQ(token.value, authority.lastToken());
    EXPECT_EQ(runTask(tokens->validToken()), token.value);
    EXPECT_EQ(tokenRequests().size(), 2);
}

TEST_F(TokenManagerTest, MapsTheIdentityServicesOtherErrors)
{
    auto tokens = manager(connection());

    authority.enqueue(u"POST"_s, u"/connect/token"_s,
                      FakeReply::json(400, {{"error", "invalid_scope"}, {"error_description", "no such scope"}}));
    const AuthFailure scope = tokenFailureOf<AuthFailure>(tokens->validToken());
    EXPECT_EQ(scope.problem(), AuthProblem::configuration);
    EXPECT_EQ(scope.message(), u"ETA identity service rejected the request (invalid_scope)"_s);
    EXPECT_EQ(scope.detail(), u"no such scope"_s);

    authority.enqueue(u"POST"_s, u"/connect/token"_s, FakeReply::json(401, {{"error", "unauthorized_client"}}));
    EXPECT_EQ(tokenFailureOf<AuthFailure>(tokens->validToken()).problem(), AuthProblem::credentialsRejected);
    // The second request was sent after the first failure, so a configuration problem does not
    // stop further token requests the way refused credentials do.
    EXPECT_EQ(tokenRequests().size(), 2);
}

TEST_F(TokenManagerTest, IncompleteCredentialsSendNothing)
{
    // A secret of blanks counts as missing. The check comes before any request, so the identity
    // service never sees the incomplete pair.
    auto tokens = manager(connection(u"test-client"_s, u"  "_s));
    EXPECT_EQ(tokenFailureOf<NotConfiguredFailure>(tokens->validToken()).message(), u"ETA credentials are not configured"_s);
    EXPECT_TRUE(tokenRequests().isEmpty());
}

TEST_F(TokenManagerTest, AnUnreachableIdentityServiceGivesANetworkFailure)
{
    // Dropped once the request was in: a POST lost after it went out has an unknown outcome.
    authority.enqueue(u"POST"_s, u"/connect/token"_s, FakeReply::dropped());
    auto tokens = manager(connection());
    EXPECT_EQ(tokenFailureOf<NetworkFailure>(tokens->validToken()).problem(), NetworkProblem::timeout);
}

TEST_F(TokenManagerTest, AnUnusableKeyStoreStillYieldsATokenForTheLifeOfTheManager)
{
    QStringList warnings;
    // The listener refers to a local list, so it has to be cleared before the test returns.
    Logger::get(u"TokenManager").addListener([&warnings](const LogRecord &record) {
        if (record.level == LogLevel::warning)
            warnings.append(record.message);
    });
    // Built by hand because manager() always uses the in-memory store; the clock therefore has to
    // be passed in the options here.
    auto tokens = std::make_unique<TokenManager>(ClientAuthStyle::basic, connection(), identity,
                                                 CredentialStore(std::make_shared<LockedTokenStore>()),
                                                 TokenManagerOptions{{}, u"InvoicingAPI"_s, &clock});

    const QString token = runTask(tokens->validToken());
    // Neither reading nor writing the store works, so the same token without a second request can
    // only come from the manager's own memory.
    EXPECT_EQ(runTask(tokens->validToken()), token);
    EXPECT_EQ(tokenRequests().size(), 1);
    Logger::get(u"TokenManager").clearListeners();

    ASSERT_FALSE(warnings.isEmpty());
    // The failure of the store is reported as a warning that carries its message, and does not
    // reach the caller of validToken.
    EXPECT_EQ(warnings.first(), u"Token cache unavailable: The system keyring is not available (KeyringLocked)"_s);
}

TEST_F(TokenManagerTest, NoSecretReachesALogLine)
{
    auto ring = std::make_shared<LogBuffer>();
    configureLogging(ring, {});
    QStringList ownMessages; // before redaction
    Logger::get(u"TokenManager").addListener([&ownMessages](const LogRecord &record) {
        ownMessages.append(record.message);
    });

    // The space and the + make the encoded form of the secret differ from the plain one, so each
    // form can be searched for on its own.
    authority.setClientCredentials(u"client-log"_s, u"secret for logs+1"_s);
    const ConnectionConfig config = connection(u"client-log"_s, u"secret for logs+1"_s, u"55555"_s);
    auto tokens = manager(config);
    const QString first = runTask(tokens->validToken());
    const QString second = runTask(tokens->renewAfterUnauthorized(first));
    // This connection must not find the token cached above, or it would be answered from the store
    // and nothing would be refused.
    auto refused = manager(connection(u"client-log"_s, u"wrong secret"_s));
    EXPECT_THROW(runTask(refused->validToken()), AuthFailure);

    Logger::get(u"TokenManager").clearListeners();
    Logger::root().clearListeners();

    const QStringList lines = ring->lines();
    // One line for the first token and one for the renewal; the refused manager obtains none.
    EXPECT_TRUE(lines.filter(u"Obtained ETA token for testing, valid 3600s"_s).size() == 2) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(u"ETA rejected the credentials; token requests paused"_s).size(), 1);
    // Covers the forms in which a secret travels: plain, form-encoded and as the Base64 pair of
    // the Authorization header, together with both issued tokens and the refused secret.
    const QStringList secrets = {
        u"secret for logs+1"_s,  u"secret+for+logs%2B1"_s, u"wrong secret"_s, first, second,
        QString::fromLatin1(QByteArray("client-log:secret+for+logs%2B1").toBase64()),
    };
    for (const QString &secret : secrets) {
        // The messages as they were before redaction are searched too, so the manager itself must
        // leave secrets out and cannot rely on the redaction.
        for (const QString &line : lines + ownMessages)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

TEST_F(TokenManagerTest, RequestsInFlightFinishAfterTheManagerIsGone)
{
    // The delay makes sure that the answer is still outstanding when the manager is destroyed.
    authority.enqueue(u"POST"_s, u"/connect/token"_s,
                      FakeReply::json(200, {{"access_token", "late-token"}}).after(30ms));
    auto tokens = manager(connection());
    QCoro::Task<QString> pending = tokens->validToken();
    // From here on the task must live on state it holds itself; anything it reached through the
    // manager would be gone when the answer arrives.
    tokens.reset();
    EXPECT_EQ(runTask(std::move(pending)), u"late-token"_s);
}

} // namespace
} // namespace ravlo
