/*
 * Supplies the default hooks, each handing its item on unchanged, so an interceptor overrides only
 * the stages it cares about and the chain continues.
 */
#include "data/remote/http_interceptor.h"

namespace ravlo {

QCoro::Task<RequestHookResult> HttpInterceptor::onRequest(HttpRequest request)
{
    co_return RequestHookResult::next(std::move(request));
}

QCoro::Task<ResponseHookResult> HttpInterceptor::onResponse(HttpResponse response)
{
    co_return ResponseHookResult::next(std::move(response));
}

QCoro::Task<ErrorHookResult> HttpInterceptor::onError(TransportError error)
{
    co_return ErrorHookResult::next(std::move(error));
}

} // namespace ravlo
