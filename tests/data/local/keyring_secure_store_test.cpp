#include "data/local/keyring_secure_store.h"


#include "support/log_capture.h"
#include "support/run_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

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

// Sets environment variables for the scope's lifetime; an empty value unsets one.
class ScopedEnvironment
{
public:
    void set(const char *name, const QByteArray &value)
    {
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

private:
    QList<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// A session bus of its own on which nothing offers a Secret Service (no service may be started).
class BareSessionBus
{
public:
    BareSessionBus(const QString &folder)
    {
        QFile config(folder + u"/bus.conf"_s);
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
                     "<listen>unix:dir=" + folder.toUtf8() + "</listen><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                     "</policy></busconfig>\n");
        config.close();
        m_daemon.start(u"dbus-daemon"_s, {u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address"_s});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(10000))
            address = m_daemon.readLine().trimmed();
    }
    ~BareSessionBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    QByteArray address;

private:
    QProcess m_daemon;
};

// Without any keyring the store fails, never falls back to a file, and says once what is missing
// and what still works: a WARNING, not a SEVERE line per call with a D-Bus error code.
TEST(KeyringSecureStoreWithoutKeyring, FailsWithStorageFailureWarnsOnceAndWritesNoFile)
{
    if (insideKeyringFixture())
        GTEST_SKIP() << "runs only where no keyring is reachable";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    BareSessionBus bus(home.path());
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";

    struct Case
    {
        const char *name;
        QByteArray busAddress; // empty: none
        QByteArray display = {}; // empty: none; with one and no address, the bus is autolaunched
    };
    // Without the bus's launcher, autolaunching for the display fails to start it; with it, a bus
    // would start that may activate a real keyring.
    const bool launcherMissing = QStandardPaths::findExecutable(u"dbus-launch"_s).isEmpty();
    LogCapture log(u"SecureStore"_s);
    for (const Case &c : {Case{"a bus address that leads nowhere", "unix:path=" + home.filePath(u"no-bus"_s).toUtf8()},
                          Case{"no bus address and no display", QByteArray()},
                          Case{"a bus without a Secret Service", bus.address},
                          Case{"no bus address, a display and no bus launcher", QByteArray(), ":77"}}) {
        if (!c.display.isEmpty() && !launcherMissing)
            continue;
        SCOPED_TRACE(c.name);
        ScopedEnvironment env;
        env.set("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
        env.set("DISPLAY", c.display);
        env.set("HOME", home.path().toUtf8());
        env.set("XDG_DATA_HOME", home.filePath(u"data"_s).toUtf8());

        KeyringSecureStore store(u"ravlo-test-none"_s);
        for (const std::function<void()> &call : std::initializer_list<std::function<void()>>{
                 [&] { runTask(store.write(u"eta.prod.credentials"_s, u"secret"_s)); },
                 [&] { runTask(store.read(u"eta.prod.credentials"_s)); }}) {
            try {
                call();
                ADD_FAILURE() << "no failure";
            } catch (const StorageFailure &failure) {
                EXPECT_EQ(failure.problem(), StorageProblem::keyring);
                EXPECT_FALSE(failure.keyringLocked());
                EXPECT_TRUE(failure.message().startsWith(u"The system keyring is not available (NoSecretService)"_s))
                    << failure.message().toStdString();
            }
        }
    }
    // No file holds the secret.
    for (QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains("secret")) << file.fileName().toStdString();
        }
    }
    EXPECT_EQ(log.lines(LogLevel::severe), QStringList());
    const QStringList warnings = log.lines(LogLevel::warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(u"No system keyring was found"_s)) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(u"still works"_s));
    EXPECT_FALSE(warnings[0].contains(u"Error"_s));
}

} // namespace
} // namespace ravlo
