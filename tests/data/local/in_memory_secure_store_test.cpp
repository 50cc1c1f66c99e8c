/*
 * Checks the secure store that keeps its entries in memory, and how a keyring error is turned into
 * a StorageFailure. Every store call returns a task, which runTask completes before the next step,
 * so the calls take effect in the order written. The last test needs no keyring, as it only
 * converts errors built by hand.
 */
#include "data/local/in_memory_secure_store.h"
#include "data/local/keyring_secure_store.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ravlo::test::runTask;

namespace ravlo {
namespace {

TEST(InMemorySecureStore, StartsEmptyAndKeepsTheLatestValueOfEachKey)
{
    InMemorySecureStore store;
    EXPECT_TRUE(runTask(store.readAll()).isEmpty());
    EXPECT_EQ(runTask(store.read(u"eta.prod.credentials"_s)), std::nullopt);

    runTask(store.write(u"eta.prod.credentials"_s, u"first"_s));
    runTask(store.write(u"eta.prod.credentials"_s, u"second"_s));
    // A key with a colon and slashes and a value outside ASCII must come back unchanged.
    runTask(store.write(u"eta.custom:https://x:y.credentials"_s, u"ع"_s));

    EXPECT_EQ(runTask(store.read(u"eta.prod.credentials"_s)), u"second"_s);
    EXPECT_EQ(runTask(store.readAll()), (QMap<QString, QString>{{u"eta.prod.credentials"_s, u"second"_s},
                                                               {u"eta.custom:https://x:y.credentials"_s, u"ع"_s}}));
    // Listing leaves the entries in place.
    EXPECT_EQ(runTask(store.readAll()).size(), 2);
    EXPECT_EQ(runTask(store.read(u"eta.prod.credentials"_s)), u"second"_s);
}

TEST(InMemorySecureStore, DeletesKeysAndTakesAnAbsentKeyCalmly)
{
    InMemorySecureStore store;
    runTask(store.write(u"a"_s, u"1"_s));
    // Taken before the removal, so that the last check can tell a copy from a view of the store.
    QMap<QString, QString> snapshot = runTask(store.readAll());

    runTask(store.remove(u"a"_s));
    runTask(store.remove(u"never-there"_s));

    EXPECT_EQ(runTask(store.read(u"a"_s)), std::nullopt);
    EXPECT_TRUE(runTask(store.readAll()).isEmpty());
    EXPECT_EQ(snapshot.value(u"a"_s), u"1"_s); // readAll hands out a copy
}

TEST(InMemorySecureStore, InstancesShareNothing)
{
    // Both stores are alive at once, so entries held in common would show up in the second.
    InMemorySecureStore one;
    InMemorySecureStore two;
    runTask(one.write(u"k"_s, u"v"_s));
    EXPECT_EQ(runTask(two.read(u"k"_s)), std::nullopt);
}

TEST(KeyringSecureStoreFailure, SaysWhetherTheKeyringIsLockedAndKeepsTheErrorAsCause)
{
    // The two errors differ in their code, and only KeyringLocked may set the locked flag.
    const StorageFailure locked = KeyringSecureStore::failureFor(u"read"_s, KeyringError(u"KeyringLocked"_s, u"locked"_s));
    const StorageFailure missing = KeyringSecureStore::failureFor(u"write"_s, KeyringError(u"ServiceUnknown"_s, u"no service"_s));

    EXPECT_TRUE(locked.keyringLocked());
    EXPECT_FALSE(missing.keyringLocked());
    EXPECT_EQ(missing.message(), u"The system keyring is not available (ServiceUnknown). On Linux, make sure a Secret "
                                 u"Service provider such as GNOME Keyring or KWallet is running and unlocked."_s);
    // Must stop the test when there is no cause, since rethrowing a null exception_ptr is
    // undefined.
    ASSERT_TRUE(missing.cause());
    try {
        std::rethrow_exception(missing.cause());
    } catch (const KeyringError &cause) {
        EXPECT_EQ(cause.code(), u"ServiceUnknown"_s);
    }
}

} // namespace
} // namespace ravlo
