/*
 * Turns the first event of a watch stream, a value or a failure, into one awaited result. The
 * callbacks and the waiting coroutine share an outcome and a promise; the first callback settles
 * both and later ones are ignored.
 */
#pragma once

#include "core/errors/failure.h"
#include "core/utils/watch_stream.h"
#include "presentation/app/container/failure_pointer.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <optional>

namespace ravlo {

// The current value of a watched query, read once; its error is thrown.
template<typename T>
QCoro::Task<T> firstValue(WatchStream<T> stream)
{
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr error;
        bool settled = false;
    };
    // Held by shared pointers so that the callbacks own what they write to, independently of this
    // frame.
    auto outcome = std::make_shared<Outcome>();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> settled = promise->future();
    WatchSubscription listening = stream.listen(
        [outcome, promise](const T &value) {
            if (outcome->settled)
                return;
            outcome->settled = true;
            outcome->value = value;
            promise->finish();
        },
        [outcome, promise](const Failure &failure) {
            if (outcome->settled)
                return;
            outcome->settled = true;
            outcome->error = failurePointer(failure);
            promise->finish();
        });
    // A stream that answers during listen() has settled already, and the wait is skipped.
    if (!outcome->settled)
        co_await settled;
    // Cancelled before the rethrow, so listening ends on the failure route too.
    listening.cancel();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    T value = *outcome->value;
    co_return value;
}

} // namespace ravlo
