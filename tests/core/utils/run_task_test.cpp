/*
 * Checks that runTask carries a task that suspends on a timer through to its end, handing back its
 * result or its exception; the 1 ms waits keep either task from finishing without the event loop.
 */
#include "support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerLater()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1ms);
    co_await timer;
    co_return 42;
}

QCoro::Task<int> failLater()
{
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("boom");
}

} // namespace

TEST(RunTask, ReturnsTheResultOfATaskThatWaitsOnTheEventLoop)
{
    EXPECT_EQ(ravlo::test::runTask(answerLater()), 42);
}

TEST(RunTask, PassesTheTasksExceptionToTheCaller)
{
    EXPECT_THROW(ravlo::test::runTask(failLater()), std::runtime_error);
}
