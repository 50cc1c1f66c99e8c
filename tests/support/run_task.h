#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace ravlo::test {

namespace detail {

template<typename T>
struct TaskOutcome
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
};

template<typename T>
QCoro::Task<> driveTask(QCoro::Task<T> task, TaskOutcome<T> *outcome, QEventLoop **loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (*loop)
        (*loop)->quit();
}

} // namespace detail

// Runs a task to completion on a local event loop and returns its result; an exception thrown by
// the task comes out of here. (QCoro::waitFor of this QCoro version swallows exceptions and then
// never returns.) Only for tests.
template<typename T>
T runTask(QCoro::Task<T> task)
{
    detail::TaskOutcome<T> outcome;
    // The loop exists only while the task waits: a task that ends at once (as benchmarks often
    // do) neither makes one nor wakes the thread's event dispatcher.
    QEventLoop *running = nullptr;
    auto driver = detail::driveTask<T>(std::move(task), &outcome, &running);
    if (!outcome.done) {
        QEventLoop loop;
        running = &loop;
        loop.exec();
        running = nullptr;
    }
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// The task without its result, for tests that look only at how it ends.
template<typename T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

} // namespace ravlo::test
