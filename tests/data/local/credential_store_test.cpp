/*
 * Checks how credentials and tokens are laid out in the key store and what reading does with
 * entries it can't use. The fixture's CredentialStore shares one in-memory store with the tests,
 * so a test can write through one side and look at the raw text through the other. Malformed
 * entries read as absent, whereas failures of the key store itself reach the caller as exceptions.
 */
#include "data/local/credential_store.h"

#include "core/errors/failure.h"
#include "data/local/in_memory_secure_store.h"

#include "support/run_task.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ravlo::test::runTask;

namespace ravlo {
namespace {

class CredentialStoreTest : public ::testing::Test
{
protected:
    // Declared before store, which is built from it: members are initialised in the order of
    // declaration.
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    CredentialStore store{secure};

    // put and raw go round CredentialStore, so a test can plant text that it would not write
    // itself and see exactly what it stored.
    void put(const QString &key, const QString &value) { runTask(secure->write(key, value)); }
    std::optional<QString> raw(const QString &key) { return runTask(secure->read(key)); }
};

TEST_F(CredentialStoreTest, WritesCredentialsAsJsonUnderTheEnvironmentKey)
{
    runTask(store.writeCredentials(EtaEnvironment::production(), {u"id-1"_s, u"sec\"ret ع"_s}));

    // The stored text is compared character by character: compact JSON, clientId first, the quote
    // escaped with a backslash and the Arabic letter written as it is. A change of this layout
    // would affect entries that are already stored.
    EXPECT_EQ(raw(u"eta.production.credentials"_s), uR"({"clientId":"id-1","clientSecret":"sec\"ret ع"})"_s);
    EXPECT_EQ(runTask(store.readCredentials(EtaEnvironment::production())),
              (EtaCredentials{u"id-1"_s, u"sec\"ret ع"_s}));
    // The environment is part of the key, so production credentials don't show up for preprod.
    EXPECT_EQ(runTask(store.readCredentials(EtaEnvironment::preprod())), std::nullopt);

    runTask(store.deleteCredentials(EtaEnvironment::production()));
    EXPECT_EQ(raw(u"eta.production.credentials"_s), std::nullopt);
    runTask(store.deleteCredentials(EtaEnvironment::production())); // absent: no error
}

TEST_F(CredentialStoreTest, UsesTheCustomEnvironmentKeyWithItsColonsUnchanged)
{
    const EtaEnvironment custom =
        EtaEnvironment::custom(QUrl(u"https://id.example.test"_s), QUrl(u"https://api.example.test:8443"_s));
    // Makes sure the key really has colons; without them the test would pass and prove nothing
    // about their handling.
    ASSERT_TRUE(custom.storageKey().contains(u':'));

    runTask(store.writeCredentials(custom, {u"a"_s, u"b"_s}));
    runTask(store.writePosCredentials(custom, u"SER 1"_s, {u"p"_s, u"q"_s, u"k"_s}));

    EXPECT_TRUE(raw(u"eta."_s + custom.storageKey() + u".credentials"_s));
    // The serial goes into the key unchanged too, with its space: "SER 1" gives a key that ends in
    // ".pos.SER 1".
    EXPECT_EQ(raw(u"eta."_s + custom.storageKey() + u".pos.SER 1"_s),
              uR"({"clientId":"p","clientSecret":"q","presharedKey":"k"})"_s);
}

TEST_F(CredentialStoreTest, ReadsMalformedCredentialsAsAbsentAndKeepsThem)
{
    const QString key = u"eta.production.credentials"_s;
    // In order: no JSON, an array in place of an object, a missing secret, a number as the secret,
    // a null id, and a key in the wrong case, since names are matched exactly.
    const QStringList malformed = {
        u"not json"_s,
        u"[\"clientId\"]"_s,
        u"{\"clientId\":\"a\"}"_s,
        u"{\"clientId\":\"a\",\"clientSecret\":7}"_s,
        u"{\"clientId\":null,\"clientSecret\":\"b\"}"_s,
        u"{\"ClientId\":\"a\",\"clientSecret\":\"b\"}"_s,
    };
    for (const QString &value : malformed) {
        put(key, value);
        EXPECT_EQ(runTask(store.readCredentials(EtaEnvironment::production())), std::nullopt) << value.toStdString();
        // Reading must not delete or rewrite an entry that it can't parse.
        EXPECT_EQ(raw(key), value);
    }

    // An unknown extra field doesn't make an entry malformed.
    put(key, u"{\"clientId\":\"a\",\"clientSecret\":\"b\",\"note\":1}"_s);
    EXPECT_EQ(runTask(store.readCredentials(EtaEnvironment::production())), (EtaCredentials{u"a"_s, u"b"_s}));
}

TEST_F(CredentialStoreTest, PosCredentialsNeedThePresharedKey)
{
    const EtaEnvironment &env = EtaEnvironment::preprod();
    // This text would do as ordinary credentials; under a pos key it reads as absent because
    // presharedKey is missing.
    put(u"eta.preprod.pos.S1"_s, u"{\"clientId\":\"a\",\"clientSecret\":\"b\"}"_s);
    EXPECT_EQ(runTask(store.readPosCredentials(env, u"S1"_s)), std::nullopt);

    runTask(store.writePosCredentials(env, u"S1"_s, {u"a"_s, u"b"_s, u"psk"_s}));
    EXPECT_EQ(runTask(store.readPosCredentials(env, u"S1"_s)), (PosCredentials{u"a"_s, u"b"_s, u"psk"_s}));
    // Entries are kept per serial, so S2 finds nothing although S1 is stored.
    EXPECT_EQ(runTask(store.readPosCredentials(env, u"S2"_s)), std::nullopt);

    runTask(store.deletePosCredentials(env, u"S1"_s));
    EXPECT_EQ(runTask(store.readPosCredentials(env, u"S1"_s)), std::nullopt);
}

TEST_F(CredentialStoreTest, KeepsTokensUnderTheCallersKey)
{
    const AccessToken token{u"tok-value-1"_s, DateTime::utc(2024, 1, 31, 10, 5, 0), u"InvoicingAPI"_s};
    runTask(store.writeToken(u"token:production:abc:-"_s, token));

    // The caller's key is used as it stands, without a prefix, and the value is the token's own
    // JSON.
    EXPECT_EQ(raw(u"token:production:abc:-"_s), QString::fromStdString(token.toJson().dump()));
    EXPECT_EQ(runTask(store.readToken(u"token:production:abc:-"_s)), token);

    // The JSON is well formed but its expiry is no date, so the token reads as absent and the
    // entry stays in the store.
    put(u"token:bad"_s, u"{\"value\":\"x\",\"expiresAt\":\"yesterday\"}"_s);
    EXPECT_EQ(runTask(store.readToken(u"token:bad"_s)), std::nullopt);
    EXPECT_TRUE(raw(u"token:bad"_s));

    runTask(store.deleteToken(u"token:production:abc:-"_s));
    EXPECT_EQ(runTask(store.readToken(u"token:production:abc:-"_s)), std::nullopt);
}

// A key store that is locked: every operation fails.
class LockedCredentialStore final : public SecureStore
{
public:
    // The co_return after the throw is never reached, but it makes the function a coroutine. The
    // exception is therefore held in the task and comes out when the task is awaited, not at the
    // call.
    QCoro::Task<std::optional<QString>> read(QString) override { throw locked(); co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override { throw locked(); co_return; }
    QCoro::Task<> remove(QString) override { throw locked(); co_return; }
    QCoro::Task<QMap<QString, QString>> readAll() override { throw locked(); co_return {}; }

private:
    static StorageFailure locked() { return StorageFailure(u"The system keyring is not available"_s, true); }
};

// A locked store must not look like an empty one. Reading, writing and deleting are each tried
// once, for a different kind of entry.
TEST(CredentialStoreFailure, PassesStoreFailuresToTheCaller)
{
    CredentialStore store(std::make_shared<LockedCredentialStore>());
    EXPECT_THROW(runTask(store.readCredentials(EtaEnvironment::production())), StorageFailure);
    EXPECT_THROW(runTask(store.writeToken(u"k"_s, {u"v"_s, DateTime::utc(2024, 1, 1, 0, 0, 0), {}})), StorageFailure);
    EXPECT_THROW(runTask(store.deletePosCredentials(EtaEnvironment::production(), u"S"_s)), StorageFailure);
}

} // namespace
} // namespace ravlo
