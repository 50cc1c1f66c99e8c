#include "data/local/keyring_secure_store.h"


#include "support/log_capture.h"
#include "support/run_task.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ravlo::test::LogCapture;
using ravlo::test::runTask;

// These tests need a real keyring: the keyring_tests program runs them inside
// tests/support/with-keyring.sh, which sets RAVLO_TEST_KEYRING. In the ordinary data test program
// only the test without any keyring runs.

namespace ravlo {
namespace {

bool insideKeyringFixture()
{
    return qEnvironmentVariableIsSet("RAVLO_TEST_KEYRING");
}

class KeyringSecureStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!insideKeyringFixture())
            GTEST_SKIP() << "needs the keyring fixture (tests/support/with-keyring.sh)";
    }
};

TEST_F(KeyringSecureStoreTest, WritesReadsReplacesAndDeletesEntries)
{
    KeyringSecureStore store(u"ravlo-test-crud"_s);
    EXPECT_EQ(runTask(store.read(u"eta.prod.credentials"_s)), std::nullopt);

    runTask(store.write(u"eta.prod.credentials"_s, uR"({"clientId":"id","clientSecret":"سر"})"_s));
    EXPECT_EQ(runTask(store.read(u"eta.prod.credentials"_s)), uR"({"clientId":"id","clientSecret":"سر"})"_s);
    runTask(store.write(u"eta.prod.credentials"_s, u"replaced"_s));
    EXPECT_EQ(runTask(store.read(u"eta.prod.credentials"_s)), u"replaced"_s);
    EXPECT_EQ(runTask(store.readAll()).size(), 1);

    runTask(store.remove(u"eta.prod.credentials"_s));
    runTask(store.remove(u"eta.prod.credentials"_s));
    EXPECT_EQ(runTask(store.read(u"eta.prod.credentials"_s)), std::nullopt);
}

TEST_F(KeyringSecureStoreTest, ReadAllListsExactlyThisApplicationsEntries)
{
    KeyringSecureStore mine(u"ravlo-test-mine"_s);
    KeyringSecureStore other(u"ravlo-test-other"_s);
    runTask(mine.write(u"eta.prod.credentials"_s, u"a"_s));
    runTask(mine.write(u"eta.signing.pin.lib_01"_s, u"1234"_s));
    runTask(other.write(u"eta.prod.credentials"_s, u"b"_s));
    // Another program's entry that carries the same attributes under its own schema.
    QProcess tool;
    tool.start(u"secret-tool"_s, {u"store"_s, u"--label=foreign"_s, u"application"_s, u"ravlo-test-mine"_s, u"key"_s, u"foreign"_s});
    tool.write("foreign-secret");
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(20000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    EXPECT_EQ(runTask(mine.readAll()), (QMap<QString, QString>{{u"eta.prod.credentials"_s, u"a"_s},
                                                              {u"eta.signing.pin.lib_01"_s, u"1234"_s}}));
    EXPECT_EQ(runTask(other.readAll()), (QMap<QString, QString>{{u"eta.prod.credentials"_s, u"b"_s}}));
}

TEST_F(KeyringSecureStoreTest, OfTwoWritesOfOneKeyTheLaterWins)
{
    KeyringSecureStore store(u"ravlo-test-order"_s);
    auto first = store.write(u"k"_s, u"first"_s);
    auto second = store.write(u"k"_s, u"second"_s);
    runTask(std::move(first));
    runTask(std::move(second));

    EXPECT_EQ(runTask(store.read(u"k"_s)), u"second"_s);
}

// Without any keyring the store fails, logs the failure on its logger without key or value, and
// never falls back to a file.
TEST(KeyringSecureStoreWithoutKeyring, FailsWithStorageFailureLogsItAndWritesNoFile)
{
    if (insideKeyringFixture())
        GTEST_SKIP() << "runs only where no keyring is reachable";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath(u"no-bus"_s).toUtf8());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(u"data"_s).toUtf8());

    LogCapture log(u"SecureStore");

    KeyringSecureStore store(u"ravlo-test-none"_s);
    std::optional<StorageFailure> writeFailure;
    std::optional<StorageFailure> readFailure;
    try {
        runTask(store.write(u"eta.prod.credentials"_s, u"secret"_s));
    } catch (const StorageFailure &failure) {
        writeFailure = failure;
    }
    try {
        runTask(store.read(u"eta.prod.credentials"_s));
    } catch (const StorageFailure &failure) {
        readFailure = failure;
    }

    qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    qputenv("HOME", savedHome);
    qputenv("XDG_DATA_HOME", savedData);
    ASSERT_TRUE(writeFailure);
    ASSERT_TRUE(readFailure);
    EXPECT_FALSE(writeFailure->keyringLocked());
    EXPECT_TRUE(writeFailure->message().startsWith(u"The system keyring is not available ("_s));
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    const auto codeOf = [](const StorageFailure &f) { return f.message().section(u'(', 1).section(u')', 0, 0); };
    EXPECT_EQ(log.lines(LogLevel::severe), (QStringList{u"Secure storage write failed: "_s + codeOf(*writeFailure),
                                                        u"Secure storage read failed: "_s + codeOf(*readFailure)}));
    EXPECT_EQ(log.lines().size(), 2);
}

} // namespace
} // namespace ravlo
