/*
 * Saves, loads and clears the one stored connection and checks both places it is split over. The
 * client id and secret go to a key store, kept per environment, while the environment and the
 * on-behalf-of number go as JSON into the database value "connection". The tests either save
 * through the repository and read the raw values back, or plant raw values and load them. Loading
 * joins the two halves again, and a key store that fails must leave the database half untouched.
 */
#include "data/local/database/database_fixture.h"

#include "core/errors/failure.h"
#include "data/local/credential_store.h"
#include "data/local/in_memory_secure_store.h"
#include "data/repositories/connection_repository_impl.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// A key store that is present but refuses every change, as a locked keyring does.
class LockedSecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    // Without a co_return this is a plain function, so the exception leaves the call itself,
    // before any task exists.
    QCoro::Task<> write(QString, QString) override { throw StorageFailure(u"locked"_s, true); }
    QCoro::Task<> remove(QString) override { throw StorageFailure(u"locked"_s, true); }
    QCoro::Task<QMap<QString, QString>> readAll() override { co_return QMap<QString, QString>(); }
};

EtaEnvironment customEnvironment()
{
    // Two hosts, one with a port, so that swapped or shortened URLs would show after a round trip.
    return EtaEnvironment::custom(QUrl(u"https://id.example.test"_s), QUrl(u"https://api.example.test:8443"_s));
}

QString envJson(const EtaEnvironment &environment)
{
    // The expected text comes from the environment's own serializer, so the tests fix the layout
    // of the entry around it, not that of the environment.
    return QString::fromStdString(environment.toJson().dump());
}

class ConnectionRepositoryTest : public DatabaseTest
{
protected:
    ConnectionRepositoryImpl &repo()
    {
        if (!m_repo)
            m_repo = std::make_unique<ConnectionRepositoryImpl>(db(), m_credentials);
        return *m_repo;
    }
    // Reads the stored text past the repository, so a test sees what was written and not what load
    // makes of it.
    std::optional<QString> entry() { return runTask(db().readValue(u"connection"_s)); }
    std::optional<QString> secret(const QString &key) { return runTask(m_secure->read(key)); }

    // Members are built in the order of declaration: the key store has to come before the
    // credential store made from it.
    std::shared_ptr<InMemorySecureStore> m_secure = std::make_shared<InMemorySecureStore>();
    CredentialStore m_credentials{m_secure};
    std::unique_ptr<ConnectionRepositoryImpl> m_repo;
};

TEST_F(ConnectionRepositoryTest, KeepsTheCredentialsInTheKeyStoreAndTheRestInTheEntry)
{
    for (const EtaEnvironment &environment : {EtaEnvironment::production(), customEnvironment()}) {
        SCOPED_TRACE(environment.storageKey().toStdString());
        // The blanks around the number are there to be trimmed: both the entry and the loaded
        // connection hold 200300400.
        const ConnectionConfig config{environment, {u"client-1"_s, u"s3cret-value"_s}, u"  200300400 "_s};
        runTask(repo().save(config));

        EXPECT_EQ(entry(), u"{\"environment\":"_s + envJson(environment) + u",\"onBehalfOf\":\"200300400\"}"_s);
        EXPECT_FALSE(entry()->contains(u"s3cret"_s));
        EXPECT_FALSE(entry()->contains(u"client-1"_s));
        EXPECT_EQ(runTask(m_credentials.readCredentials(environment)), config.credentials);

        ConnectionConfig expected = config;
        expected.onBehalfOf = u"200300400"_s;
        EXPECT_EQ(runTask(repo().load()), expected);
    }
}

TEST_F(ConnectionRepositoryTest, ABlankOnBehalfOfIsNotWritten)
{
    runTask(repo().save({EtaEnvironment::preprod(), {u"id"_s, u"secret"_s}, u"   "_s}));

    // A number of blanks only counts as none: its key is left out, not written as null or as empty
    // text.
    EXPECT_EQ(entry(), u"{\"environment\":"_s + envJson(EtaEnvironment::preprod()) + u"}"_s);
    EXPECT_EQ(runTask(repo().load()),
              (ConnectionConfig{EtaEnvironment::preprod(), {u"id"_s, u"secret"_s}, std::nullopt}));
}

TEST_F(ConnectionRepositoryTest, IncompleteCredentialsAreDeletedAndTheConnectionLoadsWithoutThem)
{
    runTask(m_credentials.writeCredentials(EtaEnvironment::production(), {u"old"_s, u"old-secret"_s}));

    // The blank secret makes the pair incomplete although the id is given, so the pair stored
    // above has to go.
    runTask(repo().save({EtaEnvironment::production(), {u"id"_s, u"  "_s}, u"200300400"_s}));

    EXPECT_EQ(secret(CredentialStore::credentialsKey(EtaEnvironment::production())), std::nullopt);
    // With incomplete credentials the entry gains "erp":false, which entries saved with complete
    // ones do not have. Such a connection loads without credentials, while an entry lacking both
    // the flag and the credentials loads as nothing. The number stays in the text but is not part
    // of what loads.
    EXPECT_EQ(entry(), u"{\"environment\":"_s + envJson(EtaEnvironment::production())
                           + u",\"erp\":false,\"onBehalfOf\":\"200300400\"}"_s);
    EXPECT_EQ(runTask(repo().load()), (ConnectionConfig{EtaEnvironment::production(), {}, std::nullopt}));
}

TEST_F(ConnectionRepositoryTest, LoadsNothingWithoutCompleteCredentialsInTheKeyStore)
{
    runTask(db().writeValue(u"connection"_s, u"{\"environment\":"_s + envJson(EtaEnvironment::production()) + u"}"_s));
    EXPECT_EQ(runTask(repo().load()), std::nullopt);

    runTask(m_credentials.writeCredentials(EtaEnvironment::production(), {u"id"_s, u" "_s}));
    EXPECT_EQ(runTask(repo().load()), std::nullopt);

    // Credentials of another environment do not count.
    runTask(m_credentials.writeCredentials(EtaEnvironment::preprod(), {u"id"_s, u"secret"_s}));
    EXPECT_EQ(runTask(repo().load()), std::nullopt);

    EXPECT_EQ(runTask(ConnectionRepositoryImpl(db(), m_credentials).load()), std::nullopt);
}

TEST_F(ConnectionRepositoryTest, AnUnreadableEntryLoadsAsNoConnectionAndStaysStored)
{
    // Complete credentials are in place, so only the text of the entry can keep the connection
    // from loading.
    runTask(m_credentials.writeCredentials(EtaEnvironment::production(), {u"id"_s, u"secret"_s}));
    const QString production = envJson(EtaEnvironment::production());
    const QStringList texts = {
        u"not json"_s,
        u""_s,
        u"[]"_s,
        u"\"connection\""_s,
        u"{\"environment\":"_s + production + u",\"onBehalfOf\":5}"_s,
        u"{}"_s,
        u"{\"environment\":\"production\"}"_s,
        u"{\"environment\":{\"kind\":\"custom\"}}"_s,
        u"{\"environment\":{\"kind\":\"custom\",\"identityBaseUrl\":\"http://id.example.test\","
        "\"apiBaseUrl\":\"http://api.example.test\"}}"_s,
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        runTask(db().writeValue(u"connection"_s, text));
        EXPECT_EQ(runTask(repo().load()), std::nullopt);
        // Loading must neither delete nor rewrite what it cannot read.
        EXPECT_EQ(entry(), text);
    }
}

TEST_F(ConnectionRepositoryTest, ClearRemovesTheEntryTheCredentialsAndTheCachedToken)
{
    const ConnectionConfig config{EtaEnvironment::production(), {u"id"_s, u"secret"_s}, u"200300400"_s};
    runTask(repo().save(config));
    const AccessToken token{u"token-value"_s, DateTime::utc(2030, 1, 1, 0, 0, 0), std::nullopt};
    runTask(m_credentials.writeToken(config.tokenKey(), token));
    // A token of the same environment under another key, which clear may not sweep away with the
    // rest.
    const QString otherTokenKey = u"token:production:other:-"_s;
    runTask(m_credentials.writeToken(otherTokenKey, token));

    runTask(repo().clear(EtaEnvironment::production()));

    EXPECT_EQ(entry(), std::nullopt);
    EXPECT_EQ(secret(config.tokenKey()), std::nullopt);
    EXPECT_EQ(secret(CredentialStore::credentialsKey(EtaEnvironment::production())), std::nullopt);
    EXPECT_NE(secret(otherTokenKey), std::nullopt);
    EXPECT_EQ(runTask(repo().load()), std::nullopt);
}

TEST_F(ConnectionRepositoryTest, ClearWithoutASavedConnectionStillDeletesTheCredentialsAndTheEntry)
{
    runTask(m_credentials.writeCredentials(EtaEnvironment::preprod(), {u"id"_s, u"secret"_s}));
    // This entry cannot be parsed, so clear has to manage with the environment it is given.
    runTask(db().writeValue(u"connection"_s, u"broken"_s));

    runTask(repo().clear(EtaEnvironment::preprod()));

    EXPECT_EQ(entry(), std::nullopt);
    EXPECT_EQ(secret(CredentialStore::credentialsKey(EtaEnvironment::preprod())), std::nullopt);
    runTask(repo().clear(EtaEnvironment::preprod())); // nothing left: no error
}

TEST_F(ConnectionRepositoryTest, AFailingKeyStoreLeavesTheSavedEntryAsItWas)
{
    runTask(repo().save({EtaEnvironment::preprod(), {u"id"_s, u"secret"_s}, std::nullopt}));
    const std::optional<QString> before = entry();

    CredentialStore locked(std::make_shared<LockedSecureStore>());
    // The local repo hides the fixture's repo() but uses the same database, so entry() sees
    // whatever it writes.
    ConnectionRepositoryImpl repo(db(), locked);
    // Complete credentials have to be written and missing ones deleted. The store refuses both, so
    // the two calls cover both ways through save.
    EXPECT_THROW(runTask(repo.save({EtaEnvironment::production(), {u"id"_s, u"secret"_s}, std::nullopt})),
                 StorageFailure);
    EXPECT_THROW(runTask(repo.save({EtaEnvironment::production(), {}, std::nullopt})), StorageFailure);
    EXPECT_EQ(entry(), before);
}

} // namespace
} // namespace ravlo::test
