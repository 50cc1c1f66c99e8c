/*
 * Checks when and in which order RateLimiter hands out permits, on a ManualTimeSource, so that
 * long waits pass at once and grant times can be compared to the millisecond. start launches a
 * coroutine that runs until it has to wait; advancing the clock resumes it, and it then notes its
 * id in grants or refused. The tests start the acquisitions, move the clock and compare those
 * lists.
 */
#include "data/remote/rate_limiter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace ravlo {
namespace {

// Acquisitions started by hand on a virtual clock; each records when and in which order it got
// its permit.
class RateLimiterTest : public ::testing::Test
{
protected:
    // Shared with the limiter under test, so that the times noted in grants are read from the
    // limiter's own clock.
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();

    struct Grant
    {
        int id;
        milliseconds at;
        friend bool operator==(const Grant &, const Grant &) = default;
    };

    // The coroutine starts at once, so a permit that is free is already in grants when this
    // returns.
    void start(RateLimiter &limiter, int id) { m_tasks.push_back(acquireOne(limiter, id)); }
    void start(RateLimiter &limiter, int id, std::shared_ptr<WaitCancellation> cancellation)
    {
        m_tasks.push_back(acquireOne(limiter, id, std::move(cancellation)));
    }

    std::vector<Grant> grants;
    std::vector<int> refused;

private:
    // Keeps a reference to the limiter across the wait, so the limiter must live until the
    // acquisition resumes.
    QCoro::Task<> acquireOne(RateLimiter &limiter, int id)
    {
        co_await limiter.acquire();
        grants.push_back({id, time->now()});
    }
    // With a cancellation, acquire yields a bool: false means that the wait ended without a
    // permit.
    QCoro::Task<> acquireOne(RateLimiter &limiter, int id, std::shared_ptr<WaitCancellation> cancellation)
    {
        QCoro::Task<bool> permit = limiter.acquire(std::move(cancellation));
        if (co_await permit)
            grants.push_back({id, time->now()});
        else
            refused.push_back(id);
    }

    std::vector<QCoro::Task<>> m_tasks;
};

TEST_F(RateLimiterTest, AdmitsTheMaximumAtOnceAndTheNextWhenTheOldestPermitIsAWindowOld)
{
    RateLimiter limiter(RateLimit{3, 1s}, time);
    for (int id = 0; id < 4; ++id)
        start(limiter, id);
    EXPECT_EQ(grants, (std::vector<Grant>{{0, 0ms}, {1, 0ms}, {2, 0ms}}));
    // One millisecond short of the window nothing moves; at exactly 1000 ms the oldest permit no
    // longer counts.
    time->advance(999ms);
    EXPECT_EQ(grants.size(), 3u);
    time->advance(1ms);
    EXPECT_EQ(grants.back(), (Grant{3, 1000ms}));
}

// Id 2 waits for the permit of 0 ms to age and gets its own at 1000 ms; id 3 waits for the one of
// 600 ms and gets its own at 1600 ms. Windows fixed to whole seconds would have let both in at
// 1000 ms.
TEST_F(RateLimiterTest, WindowSlidesFromEachPermitTime)
{
    RateLimiter limiter(RateLimit{2, 1s}, time);
    start(limiter, 0);
    time->advance(600ms);
    start(limiter, 1);
    start(limiter, 2);
    start(limiter, 3);
    time->advance(5s);
    EXPECT_EQ(grants, (std::vector<Grant>{{0, 0ms}, {1, 600ms}, {2, 1000ms}, {3, 1600ms}}));
}

TEST_F(RateLimiterTest, GrantsStrictlyInTheOrderOfTheCalls)
{
    RateLimiter limiter(RateLimit{1, 2s}, time);
    for (int id = 0; id < 3; ++id)
        start(limiter, id);
    // By now ids 0 and 1 have their permits, and id 2 is waiting for 4000 ms.
    time->advance(3s);
    // A late caller queues behind the one still waiting, even though it asks at a later time.
    start(limiter, 3);
    time->advance(10s);
    EXPECT_EQ(grants, (std::vector<Grant>{{0, 0ms}, {1, 2000ms}, {2, 4000ms}, {3, 6000ms}}));
}

TEST_F(RateLimiterTest, PauseHoldsEveryPermitAndOnlyEverMovesLater)
{
    RateLimiter limiter(RateLimit{3, 1s}, time);
    limiter.pauseFor(10s);
    // Would end at 3 s, before the pause already set, and so changes nothing.
    limiter.pauseFor(3s);
    EXPECT_EQ(limiter.pausedUntil(), 10000ms);
    start(limiter, 0);
    time->advance(9999ms);
    EXPECT_TRUE(grants.empty());
    time->advance(1ms);
    EXPECT_EQ(grants, (std::vector<Grant>{{0, 10000ms}}));
}

TEST_F(RateLimiterTest, PauseDuringAWaitPostponesTheWaitingAcquisitions)
{
    RateLimiter limiter(RateLimit{1, 1s}, time);
    start(limiter, 0);
    start(limiter, 1);
    time->advance(500ms);
    // Made at 500 ms, so it ends at 2750 ms, well after the 1000 ms at which id 1 was due.
    limiter.pauseFor(2250ms);
    time->advance(10s);
    EXPECT_EQ(grants, (std::vector<Grant>{{0, 0ms}, {1, 2750ms}}));
}

TEST_F(RateLimiterTest, HoldsOnlyTheLastWindowsPermitsAndOneTimerHoweverManyWait)
{
    RateLimiter limiter(RateLimit{2, 1s}, time);
    for (int id = 0; id < 1000; ++id)
        start(limiter, id);
    EXPECT_EQ(limiter.waitingCount(), 998u);
    std::size_t mostTimers = 0;
    // Steps from timer to timer instead of advancing in one go, so that the limits are checked at
    // each wake-up.
    while (time->pendingCount() > 0) {
        mostTimers = std::max(mostTimers, time->pendingCount());
        EXPECT_LE(limiter.permitsHeld(), 2u);
        time->runNext();
    }
    EXPECT_EQ(mostTimers, 1u);
    ASSERT_EQ(grants.size(), 1000u);
    for (int id = 0; id < 1000; ++id) {
        EXPECT_EQ(grants[std::size_t(id)].id, id);
        // Two permits a second: ids 0 and 1 at 0 ms, ids 4 and 5 at 2000 ms, id 999 at 499000 ms.
        EXPECT_EQ(grants[std::size_t(id)].at, milliseconds(1000 * (id / 2)));
    }
    EXPECT_EQ(limiter.waitingCount(), 0u);
}

// A cancelled acquisition leaves the queue without a permit, from the event loop rather than
// inside cancel(), and those behind it keep their order; after cancel() nothing waits at all.
TEST_F(RateLimiterTest, ACancelledWaitLeavesTheQueueWithoutTakingAPermit)
{
    RateLimiter limiter(RateLimit{1, 1s}, time);
    auto cancellation = std::make_shared<WaitCancellation>();
    start(limiter, 0);
    start(limiter, 1, cancellation);
    start(limiter, 2);
    EXPECT_EQ(limiter.waitingCount(), 2u);

    cancellation->cancel();
    EXPECT_EQ(limiter.waitingCount(), 1u);
    EXPECT_TRUE(refused.empty());
    // Runs what is due without moving the clock, which lets the refusal come through.
    time->advance(0ms);
    EXPECT_EQ(refused, std::vector<int>{1});
    time->advance(1s);
    EXPECT_EQ(grants, (std::vector<Grant>{{0, 0ms}, {2, 1000ms}}));

    // The cancellation is already spent, so the refusal comes within the call, with no place in
    // the queue and no timer.
    start(limiter, 3, cancellation);
    EXPECT_EQ(refused, (std::vector<int>{1, 3}));
    EXPECT_EQ(limiter.waitingCount(), 0u);
    EXPECT_EQ(time->pendingCount(), 0u);
}

TEST_F(RateLimiterTest, RegistryKeepsOneLimiterPerPolicyName)
{
    RateLimiterRegistry registry(time);
    const EndpointPolicy recent = EndpointPolicies::classify("GET", u"/api/v1.0/documents/recent"_s);
    const EndpointPolicy other = EndpointPolicies::classify("GET", u"/api/v1.0/somewhere"_s);
    const auto first = registry.forPolicy(recent);
    first->pauseFor(5s);
    EXPECT_EQ(registry.forPolicy(recent), first);
    // The pause set through the first pointer shows here, so callers under one policy hold each
    // other back.
    EXPECT_EQ(registry.forPolicy(recent)->pausedUntil(), 5000ms);
    EXPECT_EQ(first->limit(), (RateLimit{3, 1s}));
    EXPECT_NE(registry.forPolicy(other), first);
}

// With no permits or no window there is no meaningful wait to compute, so the constructor throws
// before any caller can queue.
TEST(RateLimiterLimitTest, RefusesLimitsThatAdmitNothing)
{
    EXPECT_THROW(RateLimiter(RateLimit{0, 1s}), std::invalid_argument);
    EXPECT_THROW(RateLimiter(RateLimit{1, 0ms}), std::invalid_argument);
}

} // namespace
} // namespace ravlo
