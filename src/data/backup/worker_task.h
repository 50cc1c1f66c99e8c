#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>

namespace ravlo {

// Runs body() on a short-lived worker thread and awaits it; an error of the body reaches the
// caller as it was thrown (QtConcurrent wraps every error that is not a QException).
template<typename F, typename R = std::invoke_result_t<F &>>
QCoro::Task<R> runOnWorker(F body)
{
    QFuture<R> future = QtConcurrent::run(std::move(body));
    try {
        if constexpr (std::is_void_v<R>)
            co_await future;
        else
            co_return co_await future;
    } catch (const QUnhandledException &e) {
        if (e.exception())
            std::rethrow_exception(e.exception());
        throw;
    }
}

} // namespace ravlo
