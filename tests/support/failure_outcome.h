#pragma once

#include "core/errors/failure.h"
#include "support/run_task.h"

#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <ostream>

namespace ravlo::test {

// What a test compares of a Failure: its kind, texts, problem and retry time.
struct FailureOutcome
{
    QString type;
    QString message;
    std::optional<QString> code;
    std::optional<QString> detail;
    QString problem; // value name of the kind's problem, empty for kinds without one
    std::optional<std::chrono::milliseconds> retryAfter;
    std::optional<QString> correlationId;

    friend bool operator==(const FailureOutcome &, const FailureOutcome &) = default;

    friend void PrintTo(const FailureOutcome &o, std::ostream *os)
    {
        *os << o.type.toStdString() << "(" << o.message.toStdString() << ") code="
            << o.code.value_or(QStringLiteral("-")).toStdString()
            << " detail=" << o.detail.value_or(QStringLiteral("-")).toStdString() << " problem="
            << o.problem.toStdString() << " retryAfter="
            << (o.retryAfter ? std::to_string(o.retryAfter->count()) + "ms" : std::string("-"))
            << " correlationId=" << o.correlationId.value_or(QStringLiteral("-")).toStdString();
    }
};

inline FailureOutcome outcomeOf(const Failure &failure)
{
    FailureOutcome outcome{failure.typeName(), failure.message(), failure.code(), failure.detail(), {}, {},
                           failure.correlationId()};
    if (const auto *network = dynamic_cast<const NetworkFailure *>(&failure))
        outcome.problem = valueName(network->problem());
    if (const auto *auth = dynamic_cast<const AuthFailure *>(&failure))
        outcome.problem = valueName(auth->problem());
    if (const auto *throttled = dynamic_cast<const ThrottledFailure *>(&failure))
        outcome.retryAfter = throttled->retryAfter();
    return outcome;
}

// The outcome of the Failure inside `error`; a non-Failure error fails the calling test by throwing.
inline FailureOutcome outcomeOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return outcomeOf(failure);
    }
}

// The failure a task ends with, or an empty outcome when it succeeds.
template<typename T>
FailureOutcome failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return outcomeOf(std::current_exception());
    }
    return {};
}

} // namespace ravlo::test
