#pragma once

#include "presentation/app/container/kinds.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <stdexcept>

namespace ravlo {

// The first settled state of an asynchronous entry: its value, or its error thrown. Waits while the
// entry loads; fails with std::logic_error when the container goes away first.
template<typename S>
QCoro::Task<S> awaitValue(Container &container, const Entry<AsyncValue<S>> &entry)
{
    {
        const AsyncValue<S> now = container.read(entry);
        if (!now.isLoading()) {
            if (now.hasError())
                std::rethrow_exception(now.error);
            co_return S(*now.value);
        }
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> settled = promise->future();
    auto result = std::make_shared<std::optional<AsyncValue<S>>>();
    Subscription listening = container.listen<AsyncValue<S>>(
        entry,
        [promise, result](const AsyncValue<S> &state) {
            if (state.isLoading() || result->has_value())
                return;
            *result = state;
            promise->finish();
        },
        true);
    // A listener dropped with its container drops the promise, which finishes the future too.
    promise.reset();
    co_await settled;
    listening.cancel();
    if (!result->has_value())
        throw std::logic_error("The container was released while an entry loaded");
    if ((*result)->hasError())
        std::rethrow_exception((*result)->error);
    co_return S(*(*result)->value);
}

} // namespace ravlo
