#include "data/local/database/database_fixture.h"

#include "../../domain/receipts/receipt_fixtures.h"
#include "data/local/credential_store.h"
#include "data/local/keyring_secure_store.h"
#include "data/repositories/pos_repository_impl.h"

#include <QUrl>

#include <gtest/gtest.h>

// A device's credentials through the real OS key store: runs in the keyring_tests program inside
// tests/support/with-keyring.sh, and is skipped in the ordinary data test program.

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class PosKeyringTest : public DatabaseTest
{
};

TEST_F(PosKeyringTest, PosCredentialsAreSavedReadAndDeletedInTheRealKeyring)
{
    if (!qEnvironmentVariableIsSet("RAVLO_TEST_KEYRING"))
        GTEST_SKIP() << "needs the keyring fixture (tests/support/with-keyring.sh)";
    const QUrl nowhere(u"http://127.0.0.1:9"_s);
    const EtaEnvironment environment = EtaEnvironment::testing(nowhere, nowhere);
    // Names built at run time, as the application's are: unlike literals, their text is counted and
    // freed, so a string released once too often shows.
    auto store = std::make_shared<KeyringSecureStore>(u"ravlo-test-"_s + u"pos"_s);
    auto pos = PosRepositoryImpl::create(std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &db()),
                                         CredentialStore(store), environment);
    PosProfile profile = receiptProfile();
    profile.serial = u" POS-K "_s;
    const PosCredentials credentials{u"pos-client"_s, u"سر-pos"_s, u"pre-shared-key"_s};

    runTask(pos->save(profile, credentials));
    EXPECT_EQ(runTask(pos->credentials(u"POS-K"_s)), credentials);
    EXPECT_EQ(runTask(store->readAll()).keys(),
              QStringList{CredentialStore::posCredentialsKey(environment, u"POS-K"_s)});

    runTask(pos->remove(u"POS-K"_s));
    EXPECT_EQ(runTask(pos->credentials(u"POS-K"_s)), std::nullopt);
    EXPECT_TRUE(runTask(store->readAll()).isEmpty());
}

} // namespace
} // namespace ravlo::test
