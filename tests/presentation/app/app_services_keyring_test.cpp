// The container over the operating system's key store. The presentation_keyring_tests program runs
// this inside tests/support/with-keyring.sh (which sets RAVLO_TEST_KEYRING); in the ordinary
// presentation test program it is skipped.
#include "presentation/app/services/app_services.h"

#include "support/run_task.h"
#include "support/test_secrets.h"
#include "support/time_scale.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::runTask;

class AppServicesKeyringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("RAVLO_TEST_KEYRING"))
            GTEST_SKIP() << "needs the keyring fixture (tests/support/with-keyring.sh)";
        database = std::make_shared<AppDatabase>(dir.filePath(u"app.db"_s));
    }

    // A container of a new generation over the same database and the real key store.
    std::unique_ptr<AppServices> generation() { return std::make_unique<AppServices>(AppOverrides{.database = database}); }

    template<typename E>
    static auto loaded(AppServices &services, const E &entry)
    {
        EXPECT_TRUE(test::waitUntil([&] { return !services.container().read(entry).isLoading(); }, 10000));
        return services.container().read(entry);
    }

    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
};

TEST_F(AppServicesKeyringTest, SavedCredentialsLiveInTheKeyringAndReachTheNextGeneration)
{
    const QString secret = QString::fromLatin1(test::secrets::clientSecret);
    {
        auto first = generation();
        auto &c = first->container();
        const auto none = loaded(*first, first->data.connectionProvider).value;
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none);
        auto repository = c.read(first->data.connectionRepositoryProvider);
        runTask(repository->save(ConnectionConfig{EtaEnvironment::preprod(), {u"keyring-id"_s, secret}, {}}));
        c.invalidate(first->data.connectionProvider);
        loaded(*first, first->data.connectionProvider);
        EXPECT_TRUE(c.read(first->data.erpConnectedProvider));
        EXPECT_NE(c.read(first->data.etaApiClientProvider), nullptr);
    }

    // Nothing secret went into the database file.
    QProcess sqlite;
    sqlite.start(u"sqlite3"_s, {database->filePath(), u"SELECT group_concat(value) FROM key_values"_s});
    ASSERT_TRUE(sqlite.waitForFinished());
    EXPECT_FALSE(QString::fromUtf8(sqlite.readAllStandardOutput()).contains(secret));

    auto second = generation();
    const auto connection = loaded(*second, second->data.connectionProvider).value;
    ASSERT_TRUE(connection && *connection);
    EXPECT_EQ((*connection)->credentials.clientSecret, secret);
    EXPECT_EQ(second->container().read(second->data.environmentKeyProvider), u"preprod"_s);

    // No cloud account in this keyring: sync stays off, without a failure.
    auto sync = second->container().read(second->cloud.cloudSyncProvider);
    runTask(sync->refresh());
    EXPECT_FALSE(sync->state().enabled);
    EXPECT_FALSE(sync->state().failure);
}

} // namespace
} // namespace ravlo
