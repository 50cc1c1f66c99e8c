/*
 * Drives a ReceiptQueue through hand-moved time and checks when its passes start, when calls join
 * a running pass and what state is left behind. The fixture shares one manual clock between the
 * queue and a scripted repository, which records the clock at the start of each pass. A test sets
 * the script first, then moves the clock with advanceTo, which also pumps the event loop so that
 * suspended coroutines can go on. Nothing waits in real time, so the expected start times are
 * exact.
 */
#include "presentation/features/receipts/receipt_providers.h"

#include "core/errors/failure.h"
#include "data/remote/time_source.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;
using namespace std::chrono_literals;

namespace {

// A repository whose sending passes take scripted times on a manual time source; every other
// operation is out of the queue's reach.
class ScriptedRepository final : public ReceiptRepository
{
public:
    explicit ScriptedRepository(std::shared_ptr<ManualTimeSource> time) : m_time(std::move(time)) {}

    QCoro::Task<ReceiptSubmitReport> submitPending() override
    {
        // Noted before the wait, so the list holds when passes start, not when they end. A pass
        // that joins another adds no entry.
        starts.append(m_time->now());
        // With the default of zero the pass never suspends here, so a test can finish a run
        // without moving the clock.
        if (passTime > 0ms) {
            auto wait = waitFor(passTime);
            co_await wait;
        }
        ReceiptSubmitReport report;
        report.accepted = 3;
        co_return report;
    }
    QCoro::Task<> refresh() override
    {
        if (refreshFails)
            throw ServerFailure(u"down"_s);
        // The co_return makes this a coroutine: the failure above is kept in the task and comes
        // out where the task is awaited, not at the call.
        co_return;
    }

    // Without a co_return or co_await these are plain functions, so a stray call throws at once,
    // at the call itself.
    QCoro::Task<LocalReceipt> issue(PosProfile, ReceiptBuild, std::optional<DateTime>, std::optional<QString>) override { throw std::logic_error("unused"); }
    QCoro::Task<LocalReceipt> issueCorrection(LocalReceipt, ReceiptBuild) override { throw std::logic_error("unused"); }
    QCoro::Task<std::optional<LocalReceipt>> find(QString) override { throw std::logic_error("unused"); }
    WatchStream<QList<LocalReceipt>> watch() override { throw std::logic_error("unused"); }
    QCoro::Task<QList<LocalReceipt>> latest() override { throw std::logic_error("unused"); }
    QCoro::Task<QList<LocalReceipt>> issuedBetween(DateTime, DateTime) override { throw std::logic_error("unused"); }
    QCoro::Task<QSet<QString>> receiptNumbers(QString) override { throw std::logic_error("unused"); }
    QCoro::Task<QList<LocalReceipt>> returnsOf(QString) override { throw std::logic_error("unused"); }
    QCoro::Task<> resubmit(QString) override { throw std::logic_error("unused"); }
    QCoro::Task<ReceiptImportReport> import(QList<ParsedReceipt>) override { throw std::logic_error("unused"); }
    QCoro::Task<EtaReceiptPage> search(ReceiptQuery) override { throw std::logic_error("unused"); }
    QCoro::Task<EtaReceiptPage> recent(std::int64_t) override { throw std::logic_error("unused"); }
    QCoro::Task<EtaReceiptDetails> details(QString) override { throw std::logic_error("unused"); }
    QCoro::Task<QList<ReceiptPackageInfo>> packages() override { throw std::logic_error("unused"); }
    QCoro::Task<QString> requestPackage(ReceiptPackageRequest) override { throw std::logic_error("unused"); }
    QCoro::Task<std::optional<QByteArray>> downloadPackage(QString) override { throw std::logic_error("unused"); }

    std::chrono::milliseconds passTime{0};
    bool refreshFails = false;
    QList<std::chrono::milliseconds> starts;

private:
    QCoro::Task<> waitFor(std::chrono::milliseconds delay)
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> done = promise->future();
        // The promise is shared because both this frame and the callback hold it. The timer handle
        // is stored in the repository, so it outlives this statement while the coroutine waits.
        m_timers.push_back(m_time->schedule(delay, [promise] { promise->finish(); }));
        co_await done;
    }

    std::shared_ptr<ManualTimeSource> m_time;
    std::vector<std::unique_ptr<TimeSource::Timer>> m_timers;
};

class ReceiptQueueTest : public ::testing::Test
{
protected:
    ReceiptQueueTest() { queue->build(); }
    // A pass still under way ends, so that nothing waits past the test.
    ~ReceiptQueueTest() override
    {
        // The queue goes first, so that its timers start no new pass while the clock moves. The
        // 200 s then exceed the longest scripted pass, 90 s, and a pass in flight reaches its end.
        queue.reset();
        advanceTo(time->now() + 200s);
    }

    static void settle()
    {
        // One round may not be enough, since a resumed coroutine can post further events. The
        // fixed count keeps a test from hanging in the loop.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Moves the time one second at a time, letting every resumed pass run.
    void advanceTo(std::chrono::milliseconds to)
    {
        while (time->now() < to) {
            // Small steps let a coroutine resumed at one second set its next timer before the
            // clock moves on. The minimum makes the last step land exactly on the target.
            time->advance(std::min<std::chrono::milliseconds>(1s, to - time->now()));
            settle();
        }
    }

    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    std::shared_ptr<ScriptedRepository> repository = std::make_shared<ScriptedRepository>(time);
    int readFailures = 0; // reads of the repository that throw before it is handed out
    // Declared last because its initializer uses the time source and the callback reads the
    // members above. The callback goes through the fixture, so a test can set readFailures after
    // the queue is built.
    std::unique_ptr<ReceiptQueue> queue = std::make_unique<ReceiptQueue>(
        [this] {
            if (readFailures > 0) {
                --readFailures;
                throw StorageFailure(u"database is locked"_s);
            }
            return repository;
        },
        time);
};

TEST_F(ReceiptQueueTest, FirstPassAtTwoSecondsThenEveryMinute)
{
    advanceTo(1s);
    EXPECT_TRUE(repository->starts.isEmpty());
    advanceTo(150s);
    // The minute ticks count from the build at 0 s, not from the first pass: 60 s and 120 s, not
    // 62 s and 122 s.
    EXPECT_EQ(repository->starts, (QList<std::chrono::milliseconds>{2s, 60s, 120s}));
    EXPECT_FALSE(queue->state().running);
    ASSERT_TRUE(queue->state().lastReport.has_value());
    EXPECT_EQ(queue->state().lastReport->accepted, 3);
    EXPECT_TRUE(queue->state().lastRun.has_value());
}

TEST_F(ReceiptQueueTest, ALongPassIsJoinedByTheTickAndTheNextTickStartsAnother)
{
    // The pass from 2 s lasts until 92 s, so the tick at 60 s falls inside it and adds no start.
    // The tick at 120 s finds the queue idle and starts the second.
    repository->passTime = 90s;
    advanceTo(119s);
    EXPECT_EQ(repository->starts, QList<std::chrono::milliseconds>{2s});
    advanceTo(121s);
    EXPECT_EQ(repository->starts, (QList<std::chrono::milliseconds>{2s, 120s}));
}

TEST_F(ReceiptQueueTest, RunDuringAPassJoinsItAndAfterItStartsAnother)
{
    repository->passTime = 10s;
    auto first = queue->run();
    auto second = queue->run();
    EXPECT_TRUE(queue->state().running);
    // The timer due at 2 s also fires during this pass and joins it, which is why the count below
    // stays at one.
    advanceTo(10s);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(repository->starts.size(), 1);

    // Started at 10 s, after the first pass has ended, so it is a pass of its own that ends at 20
    // s.
    auto third = queue->run();
    advanceTo(20s);
    runTask(std::move(third));
    EXPECT_EQ(repository->starts.size(), 2);
}

TEST_F(ReceiptQueueTest, AFailingRefreshGivesZeroCountsAndTheError)
{
    repository->refreshFails = true;
    LogCapture log(u"ReceiptQueue");
    runTask(queue->run());

    const ReceiptQueueState &state = queue->state();
    EXPECT_FALSE(state.running);
    EXPECT_TRUE(state.lastRun.has_value());
    ASSERT_TRUE(state.lastReport.has_value());
    // The scripted pass reports 3 accepted, so a zero here shows that the failed run's report does
    // not carry that count.
    EXPECT_EQ(state.lastReport->accepted, 0);
    EXPECT_THROW(std::rethrow_exception(state.lastReport->failure), ServerFailure);
    ASSERT_EQ(log.lines(LogLevel::warning).size(), 1);
    EXPECT_TRUE(log.lines(LogLevel::warning)[0].startsWith(u"Receipt queue run failed: "_s));
}

TEST_F(ReceiptQueueTest, AFailedReadOfTheRepositoryEndsThatPassAndTheNextTickRunsAnother)
{
    // The first read, for the pass at 2 s, throws before the repository is handed out. That pass
    // therefore leaves no entry in starts, and the first one is at 60 s.
    readFailures = 1;
    LogCapture log(u"ReceiptQueue");
    advanceTo(3s);
    EXPECT_FALSE(queue->state().running);
    ASSERT_TRUE(queue->state().lastReport.has_value());
    EXPECT_THROW(std::rethrow_exception(queue->state().lastReport->failure), StorageFailure);
    ASSERT_EQ(log.lines(LogLevel::warning).size(), 1);
    EXPECT_TRUE(log.lines(LogLevel::warning)[0].startsWith(u"Receipt queue run failed: StorageFailure("_s));

    advanceTo(61s);
    EXPECT_EQ(repository->starts, QList<std::chrono::milliseconds>{60s});
    runTask(queue->run());
    EXPECT_EQ(repository->starts.size(), 2);
}

TEST_F(ReceiptQueueTest, ARebuildClearsTheStateButThePassGoesOnAndRecordsItsEnd)
{
    // The pass runs from 2 s to 32 s, across the rebuild at 3 s, and its report is looked for at
    // 33 s.
    repository->passTime = 30s;
    advanceTo(3s);
    ASSERT_TRUE(queue->state().running);

    queue->build(); // at 3 s: the next timers are due at 5 s and 63 s
    EXPECT_FALSE(queue->state().running);
    advanceTo(6s);
    EXPECT_EQ(repository->starts.size(), 1); // the 5 s pass joined the one in flight
    advanceTo(33s);
    EXPECT_TRUE(queue->state().lastReport.has_value());
    // Past 60 s, where the first build's minute tick was due: an unchanged count shows that the
    // rebuild replaced that timer.
    advanceTo(62s);
    EXPECT_EQ(repository->starts.size(), 1);
    advanceTo(64s);
    EXPECT_EQ(repository->starts, (QList<std::chrono::milliseconds>{2s, 63s}));
}

TEST_F(ReceiptQueueTest, DisposalStopsTheTimers)
{
    queue.reset();
    // Checked before the clock moves, so the timers must be gone from the time source, not merely
    // fire without effect.
    EXPECT_EQ(time->pendingCount(), 0u);
    advanceTo(200s);
    EXPECT_TRUE(repository->starts.isEmpty());
}

TEST_F(ReceiptQueueTest, DisposalDuringAPassLetsItEndQuietly)
{
    repository->passTime = 10s;
    auto running = queue->run();
    queue.reset();
    advanceTo(10s);
    // The task is finished after the queue has been destroyed, so the pass must reach its end
    // without it.
    runTask(std::move(running));
    EXPECT_EQ(repository->starts.size(), 1);
}

} // namespace
