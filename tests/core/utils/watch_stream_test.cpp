/*
 * Checks the life of a subscription to a WatchedValue: listening delivers the current value at
 * once, each later set delivers the new one, and the handle keeps the subscription alive. Dropping
 * or resetting the handle ends it, even from inside the listener.
 */
#include "core/utils/watch_stream.h"

#include <gtest/gtest.h>

#include <QList>

using ravlo::WatchedValue;
using ravlo::WatchHandle;

TEST(WatchStream, ListenerGetsTheCurrentValueAtOnceAndEveryChangeAfter)
{
    WatchedValue<int> value(1);
    QList<int> seen;
    WatchHandle handle = value.stream().listen([&](const int &v) { seen.append(v); });
    value.set(2);
    value.set(3);
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
}

TEST(WatchStream, DroppingTheHandleStopsTheValues)
{
    WatchedValue<int> value(1);
    QList<int> seen;
    {
        WatchHandle handle = value.stream().listen([&](const int &v) { seen.append(v); });
        value.set(2);
    }
    value.set(3);
    EXPECT_EQ(seen, (QList<int>{1, 2}));
}

TEST(WatchStream, AListenerMayCancelItselfWhileBeingNotified)
{
    WatchedValue<int> value(0);
    QList<int> first, second;
    WatchHandle a;
    // The handle is declared first so that the lambda can capture it. The value 0 arrives during
    // listen, before the handle is assigned, so the listener cancels at 1 instead.
    a = value.stream().listen([&](const int &v) {
        first.append(v);
        if (v == 1)
            a.reset();
    });
    WatchHandle b = value.stream().listen([&](const int &v) { second.append(v); });
    value.set(1);
    value.set(2);
    EXPECT_EQ(first, (QList<int>{0, 1}));
    EXPECT_EQ(second, (QList<int>{0, 1, 2}));
}

TEST(WatchStream, MapTransformsEveryValueAndEachListenIsItsOwnSubscription)
{
    WatchedValue<int> value(2);
    const auto doubled = value.stream().map([](const int &v) { return v * 2; });
    QList<int> a, b;
    WatchHandle ha = doubled.listen([&](const int &v) { a.append(v); });
    value.set(5);
    WatchHandle hb = doubled.listen([&](const int &v) { b.append(v); });
    ha.reset();
    value.set(7);
    // The first listener gets 2 * 2 and 5 * 2; the second joins at 5, so it starts with 10.
    EXPECT_EQ(a, (QList<int>{4, 10}));
    EXPECT_EQ(b, (QList<int>{10, 14}));
}

TEST(WatchStream, ASourceThatIsGoneGivesAnInactiveHandle)
{
    ravlo::WatchStream<int> stream;
    {
        WatchedValue<int> value(1);
        stream = value.stream();
    }
    bool called = false;
    WatchHandle handle = stream.listen([&](const int &) { called = true; });
    EXPECT_FALSE(handle.isActive());
    EXPECT_FALSE(called);
}
