#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace ravlo::test {

// The outcome of a task that a widget test starts and then answers through the screen.
template<typename T>
struct Pending
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// Runs the task to its end, keeping the outcome; the returned task must be kept alive.
template<typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Pending<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

} // namespace ravlo::test
