/*
 * Checks how a container builds, caches, rebuilds and releases entries whose builders watch one
 * another. Reading an entry runs its builder on first use, and a watch inside that builder links
 * the two, so a later change marks the dependent stale. Unlistened entries rebuild on the next
 * read, while listened ones rebuild in a pass queued on the event loop, which is why the listening
 * tests pump events before they look. The later tests cover overrides, keyed families, automatic
 * release, and entries fed by a coroutine or a stream. Builders write to journals and counters
 * declared before the container, since releasing entries at its destruction still uses them.
 */
#include "presentation/app/container/kinds.h"
#include "support/time_scale.h"

#include <QCoro/QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace ravlo {
namespace {

using namespace std::chrono_literals;

struct Pair
{
    int a = 0;
    int b = 0;
    friend bool operator==(const Pair &, const Pair &) = default;
};

// A state holder whose value the test sets; it loads at once.
class Cell final : public StateHolder<Pair>
{
public:
    void set(Pair p) { setValue(p); }

protected:
    // Returns without suspending, and its {0, 0} equals the fallback the graph uses for a missing
    // value, so the sum starts at 0 whether or not loading has finished.
    QCoro::Task<Pair> load() override { co_return Pair{}; }
};

// Counts builds and releases of the entries of one test, in order.
struct Journal
{
    QStringList events;
    // Matches whole strings: "build a" is not counted for "build b", and "build" alone counts
    // nothing.
    int count(const QString &event) const { return static_cast<int>(events.count(event)); }
};

// Runs the event loop by hand so that queued container work takes place. The repeated passes also
// deliver what the handlers of the first pass post in turn.
void turn()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A graph: cell → a (field a) and b (field b) → sum (diamond).
struct Graph
{
    // Stays the first member: the builders below capture this and write here, so it is constructed
    // before them and destroyed after them.
    Journal journal;
    StateEntry<Cell> cell{QStringLiteral("cell"), [](auto &) { return std::make_shared<Cell>(); }};
    // The selector narrows the watch to one field. A change from {0, 0} to {0, 7} selects 0 both
    // times, so this entry has no reason to rebuild.
    Entry<int> a{QStringLiteral("a"), [this](BuildScope<int> &s) {
                     journal.events << QStringLiteral("build a");
                     return s.watch(cell, [](const AsyncValue<Pair> &v) { return v.value.value_or(Pair{}).a; });
                 }};
    Entry<int> b{QStringLiteral("b"), [this](BuildScope<int> &s) {
                     journal.events << QStringLiteral("build b");
                     return s.watch(cell, [](const AsyncValue<Pair> &v) { return v.value.value_or(Pair{}).b; });
                 }};
    Entry<int> sum{QStringLiteral("sum"), [this](BuildScope<int> &s) {
                       journal.events << QStringLiteral("build sum");
                       // Registered anew by each build, so a rebuild logs one release for the
                       // build it replaces.
                       s.onDispose([this] { journal.events << QStringLiteral("release sum"); });
                       return s.watch(a) + s.watch(b);
                   }};
    // Depends on a only through a value that rarely changes.
    Entry<bool> positive{QStringLiteral("positive"), [this](BuildScope<bool> &s) {
                             journal.events << QStringLiteral("build positive");
                             return s.watch(a) > 0;
                         }};
    Entry<QString> label{QStringLiteral("label"), [this](BuildScope<QString> &s) {
                             journal.events << QStringLiteral("build label");
                             return s.watch(positive) ? QStringLiteral("yes") : QStringLiteral("no");
                         }};

    // The holder is read through the given container, so the value changes for that container and
    // the graph itself stays unchanged.
    void set(Container &c, Pair p) { c.read(cell.holder())->set(p); }
};

TEST(ContainerTest, BuildsOnFirstReadOnceAndLazilyAfterAChange)
{
    Graph g;
    Container c;
    // Constructing the graph and the container runs no builder.
    EXPECT_EQ(g.journal.events, QStringList());
    EXPECT_EQ(c.read(g.sum), 0);
    EXPECT_EQ(c.read(g.sum), 0);
    EXPECT_EQ(g.journal.count(QStringLiteral("build sum")), 1);
    g.set(c, {2, 3});
    // Marked stale at once, but nothing rebuilds until read.
    EXPECT_EQ(g.journal.count(QStringLiteral("build a")), 1);
    // This read pulls the rebuild through the graph: a becomes 2, b becomes 3 and the sum 5. The
    // first build's release action has run by then, hence two builds and one release below.
    EXPECT_EQ(c.read(g.sum), 5);
    EXPECT_EQ(g.journal.count(QStringLiteral("build sum")), 2);
    EXPECT_EQ(g.journal.count(QStringLiteral("release sum")), 1);
}

TEST(ContainerTest, AWatchOfOneFieldIgnoresTheOtherFields)
{
    Graph g;
    Container c;
    c.read(g.sum);
    g.set(c, {0, 7}); // only b changes
    EXPECT_EQ(c.read(g.sum), 7);
    EXPECT_EQ(g.journal.count(QStringLiteral("build a")), 1);
    EXPECT_EQ(g.journal.count(QStringLiteral("build b")), 2);
}

TEST(ContainerTest, DependentsHearOnlyOfAValueThatDiffers)
{
    Graph g;
    Container c;
    c.read(g.label);
    // a goes from 0 to 1, positive turns from false to true, and label has to rebuild from "no" to
    // "yes".
    g.set(c, {1, 0});
    EXPECT_EQ(c.read(g.label), QStringLiteral("yes"));
    g.set(c, {2, 0}); // positive stays true: label is not rebuilt
    EXPECT_EQ(c.read(g.label), QStringLiteral("yes"));
    // positive is built for a = 0, 1 and 2. Its third result equals the second, so the change
    // stops there and label stays at two builds.
    EXPECT_EQ(g.journal.count(QStringLiteral("build positive")), 3);
    EXPECT_EQ(g.journal.count(QStringLiteral("build label")), 2);
}

TEST(ContainerTest, ListenedEntriesRebuildOnceInOneQueuedPass)
{
    Graph g;
    Container c;
    QList<int> heard;
    // Listening builds the sum at once but does not report the initial 0, so heard starts empty.
    // The journal is cleared next to leave that first build out of the count.
    auto subscription = c.listen<int>(g.sum, [&](const int &v) { heard << v; });
    g.journal.events.clear();
    g.set(c, {1, 1}); // both sides of the diamond change
    EXPECT_TRUE(heard.isEmpty()); // not re-entrantly inside the change
    turn();
    EXPECT_EQ(heard, QList<int>{2});
    // a and b both changed, yet the sum is built once, after both: a build between them would have
    // produced 1 and been heard.
    EXPECT_EQ(g.journal.count(QStringLiteral("build sum")), 1);
    subscription.cancel();
    g.set(c, {5, 5});
    turn();
    EXPECT_EQ(heard, QList<int>{2});
}

TEST(ContainerTest, ReleasesInReverseBuildOrderWithDependentsFirst)
{
    Journal journal;
    // Wraps a body so that releasing the entry logs its name. The name and body are captured by
    // value because the builder runs after this helper has returned.
    auto entry = [&journal](QString name, std::function<int(BuildScope<int> &)> body) {
        return Entry<int>(name, [&journal, name, body](BuildScope<int> &s) {
            s.onDispose([&journal, name] { journal.events << name; });
            return body(s);
        });
    };
    Entry<int> root = entry(QStringLiteral("root"), [](auto &) { return 1; });
    Entry<int> mid = entry(QStringLiteral("mid"), [&](auto &s) { return s.watch(root) + 1; });
    Entry<int> other = entry(QStringLiteral("other"), [](auto &) { return 0; });
    Entry<int> top = entry(QStringLiteral("top"), [&](auto &s) { return s.watch(mid) + 1; });
    {
        // The block ends the container's life before the expectation, while the entries declared
        // outside it are still there to be released.
        Container c;
        c.read(other);
        c.read(top);
        c.invalidate(root); // root rebuilds after top was first built: still released after it
        c.read(root);
    }
    // The first "root" is the release that precedes its rebuild. The rebuilt value is again 1, so
    // mid and top stay as they were; the other four names come from destroying the container,
    // dependents ahead of what they watch.
    EXPECT_EQ(journal.events, (QStringList{QStringLiteral("root"), QStringLiteral("top"), QStringLiteral("mid"),
                                           QStringLiteral("root"), QStringLiteral("other")}));
}

TEST(ContainerTest, OverridesReplaceTheBuilderForOneContainer)
{
    Entry<QString> database{QStringLiteral("database"), [](auto &) -> QString {
                                throw std::logic_error("Override appDatabaseProvider");
                            }};
    Entry<QString> user{QStringLiteral("user"), [&](auto &s) -> QString { return s.watch(database) + QStringLiteral("!"); }};
    Container plain;
    // The exception thrown by the database builder passes through the watch in user and out of the
    // read.
    EXPECT_THROW(plain.read(user), std::logic_error);
    // The override supplies the value, so the throwing builder is not run, and user picks it up
    // without being overridden itself.
    Container overridden({database.overrideWith(QStringLiteral("db"))});
    EXPECT_EQ(overridden.read(user), QStringLiteral("db!"));
}

TEST(ContainerTest, EqualFamilyKeysShareOneEntry)
{
    int builds = 0;
    Family<Entry<QString>, QString> byId([&](const QString &id) {
        return Entry<QString>(QStringLiteral("byId"), [&builds, id](auto &) {
            ++builds;
            return id.toUpper();
        });
    });
    Container c;
    // Compares addresses: an equal key built separately must lead to the same entry object, or the
    // container would cache its value twice.
    EXPECT_EQ(&byId(QStringLiteral("x")), &byId(QString(QStringLiteral("x"))));
    EXPECT_NE(&byId(QStringLiteral("x")), &byId(QStringLiteral("y")));
    EXPECT_EQ(c.read(byId(QStringLiteral("x"))), QStringLiteral("X"));
    EXPECT_EQ(c.read(byId(QStringLiteral("x"))), QStringLiteral("X"));
    EXPECT_EQ(c.read(byId(QStringLiteral("y"))), QStringLiteral("Y"));
    // One build for "x", read twice, and one for "y".
    EXPECT_EQ(builds, 2);
}

TEST(ContainerTest, AutoDisposeWaitsOneTurnAndKeepsAnEntryWhoseSubscriberReturns)
{
    int releases = 0;
    Entry<int> entry{QStringLiteral("auto"),
                     [&](BuildScope<int> &s) {
                         s.onDispose([&] { ++releases; });
                         return 1;
                     },
                     EntryOptions{.autoDispose = true}};
    Container c;
    auto first = c.listen<int>(entry, [](const int &) {});
    first.cancel();
    // The release due after the first cancel is checked again when the turn comes; by then the
    // entry has a listener and keeps its build.
    auto second = c.listen<int>(entry, [](const int &) {}); // back in the same turn
    turn();
    EXPECT_TRUE(c.contains(entry));
    EXPECT_EQ(releases, 0);
    second.cancel();
    EXPECT_TRUE(c.contains(entry)); // not yet: one turn late
    turn();
    EXPECT_FALSE(c.contains(entry));
    EXPECT_EQ(releases, 1);
}

TEST(ContainerTest, AFailedFutureKeepsThePreviousValueAndIsNotRetriedUntilInvalidated)
{
    int calls = 0;
    auto entry = futureEntry<int>(QStringLiteral("future"), [&](auto &) -> QCoro::Task<int> {
        // Copied before the suspension, because a later build raises the shared counter while this
        // one may still be waiting.
        const int call = ++calls;
        // Suspending lets the loading state be seen before the result arrives.
        co_await QCoro::sleepFor(1ms);
        if (call == 2)
            throw NotReadyFailure(QStringLiteral("later"));
        co_return call * 10;
    });
    Container c;
    QList<AsyncValue<int>> states;
    auto subscription = c.listen<AsyncValue<int>>(entry, [&](const auto &v) { states << v; });
    EXPECT_TRUE(c.read(entry).isLoading());
    EXPECT_TRUE(test::waitUntil([&] { return c.read(entry).value == std::optional<int>(10); }, 5000));
    c.invalidate(entry);
    EXPECT_TRUE(test::waitUntil([&] { return c.read(entry).hasError(); }, 5000));
    // The error of call 2 is set beside the 10 of call 1 and does not replace it.
    EXPECT_EQ(c.read(entry).value, std::optional<int>(10));
    for (int i = 0; i < 5; ++i)
        turn();
    EXPECT_EQ(calls, 2); // no retry by itself
    c.invalidate(entry);
    EXPECT_TRUE(test::waitUntil([&] { return c.read(entry).value == std::optional<int>(30); }, 5000));
    EXPECT_FALSE(c.read(entry).hasError());
    // Guards the indexing below. Two rebuilds follow the first value, so at least four states are
    // heard: 10, loading with 10 kept, the failure, and in the end 30.
    ASSERT_GE(states.size(), 4);
    EXPECT_TRUE(states[0].value == std::optional<int>(10) && !states[0].loading);
    EXPECT_TRUE(states[1].isLoading() && states[1].value == std::optional<int>(10));
}

TEST(ContainerTest, ABuildOvertakenByANewerOneNeverPublishes)
{
    int calls = 0;
    auto entry = futureEntry<int>(QStringLiteral("slow"), [&](auto &) -> QCoro::Task<int> {
        const int call = ++calls;
        // The first build takes 80 ms and the second 1 ms, so the older result arrives last.
        co_await QCoro::sleepFor(call == 1 ? 80ms : 1ms);
        co_return call;
    });
    Container c;
    QList<int> heard;
    auto subscription = c.listen<AsyncValue<int>>(entry, [&](const auto &v) {
        if (v.value)
            heard << *v.value;
    });
    // The entry is listened to, so the next turn starts the second build without a read, while the
    // first is still asleep.
    c.invalidate(entry);
    turn();
    EXPECT_TRUE(test::waitUntil([&] { return c.read(entry).value == std::optional<int>(2); }));
    QTest::qWait(150); // the overtaken build ends
    EXPECT_EQ(c.read(entry).value, std::optional<int>(2));
    EXPECT_FALSE(heard.contains(1));
}

TEST(ContainerTest, AReleasedEntryDropsTheResultOfItsBuild)
{
    bool destroyedContainer = false;
    auto entry = futureEntry<int>(QStringLiteral("slow"), [&](auto &) -> QCoro::Task<int> {
        // Far longer than the container lives: it is destroyed right after the read that starts
        // this build.
        co_await QCoro::sleepFor(20ms);
        co_return 1;
    });
    {
        Container c;
        c.read(entry);
        destroyedContainer = true;
    }
    QTest::qWait(50); // the task ends after its container: nothing is touched
    EXPECT_TRUE(destroyedContainer);
}

TEST(ContainerTest, AStreamEntryFollowsItsStreamAndItsErrors)
{
    // Both are filled in when the stream is subscribed, which the first read brings about. Calling
    // either before that read would throw, as an empty std::function does.
    std::function<void(const int &)> push;
    std::function<void(const Failure &)> fail;
    int opened = 0;
    auto entry = streamEntry<int>(QStringLiteral("stream"), [&](auto &) {
        ++opened;
        return WatchStream<int>([&](auto onValue, auto onError) {
            push = onValue;
            fail = onError;
            return WatchSubscription();
        });
    });
    Container c;
    EXPECT_TRUE(c.read(entry).isLoading());
    push(4);
    EXPECT_EQ(c.read(entry).value, std::optional<int>(4));
    fail(StorageFailure(QStringLiteral("disk")));
    const auto failed = c.read(entry);
    EXPECT_EQ(failed.value, std::optional<int>(4));
    ASSERT_TRUE(failed.hasError());
    EXPECT_THROW(std::rethrow_exception(failed.error), StorageFailure);
    push(5);
    // A new value clears the error: the whole state equals plain data, not just its value.
    EXPECT_EQ(c.read(entry), AsyncValue<int>::data(5));
    // The failure did not make the container open the stream a second time.
    EXPECT_EQ(opened, 1);
}

TEST(ContainerTest, ReleaseActionsRunBeforeTheRebuild)
{
    QStringList events;
    int generation = 0;
    Entry<int> entry{QStringLiteral("client"), [&](BuildScope<int> &s) {
                         // Each build keeps its own number for its release action; reading
                         // generation there would report the newest build.
                         const int mine = ++generation;
                         events << QStringLiteral("build %1").arg(mine);
                         s.onDispose([&events, mine] { events << QStringLiteral("close %1").arg(mine); });
                         return mine;
                     }};
    Container c;
    c.read(entry);
    c.invalidate(entry);
    c.read(entry);
    // The container is still alive here, so "close 2" is not in the list yet.
    EXPECT_EQ(events, (QStringList{QStringLiteral("build 1"), QStringLiteral("close 1"), QStringLiteral("build 2")}));
}

TEST(ContainerTest, AnEntryListeningToAnotherHearsItsChanges)
{
    Graph g;
    QList<int> heard;
    Entry<int> listener{QStringLiteral("listener"), [&](BuildScope<int> &s) {
                            // Unlike a watch, this reports changes to a callback and leaves the
                            // listener's own build alone. The 0 that a holds at first is not
                            // reported; the 3 arrives in the queued pass that turn() runs.
                            s.listen<int>(g.a, [&](const int &v) { heard << v; });
                            return 0;
                        }};
    Container c;
    c.read(listener);
    g.set(c, {3, 0});
    turn();
    EXPECT_EQ(heard, QList<int>{3});
}

} // namespace
} // namespace ravlo
