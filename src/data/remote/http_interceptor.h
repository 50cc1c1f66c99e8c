#pragma once

#include "data/remote/transport_error.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace ravlo {

// How a hook ends: pass its item on to the next interceptor, resolve the call with a response
// (the remaining hooks are skipped), or, in a request hook only, reject the request (it is not
// sent, and the error runs through the error hooks of the whole chain in order).
enum class HookAction { next, resolve, reject };

struct RequestHookResult
{
    HookAction action;
    std::optional<HttpRequest> request;
    std::optional<HttpResponse> response;
    std::optional<TransportError> error;

    static RequestHookResult next(HttpRequest request) { return {HookAction::next, std::move(request), {}, {}}; }
    static RequestHookResult resolve(HttpResponse response) { return {HookAction::resolve, {}, std::move(response), {}}; }
    static RequestHookResult reject(TransportError error) { return {HookAction::reject, {}, {}, std::move(error)}; }
};

struct ResponseHookResult
{
    HookAction action;
    HttpResponse response;

    static ResponseHookResult next(HttpResponse response) { return {HookAction::next, std::move(response)}; }
    static ResponseHookResult resolve(HttpResponse response) { return {HookAction::resolve, std::move(response)}; }
};

struct ErrorHookResult
{
    HookAction action;
    std::optional<TransportError> error;
    std::optional<HttpResponse> response;

    static ErrorHookResult next(TransportError error) { return {HookAction::next, std::move(error), {}}; }
    static ErrorHookResult resolve(HttpResponse response) { return {HookAction::resolve, {}, std::move(response)}; }
};

// One link of a client's chain. The hooks run in the order the interceptors were added, for
// requests, answers and errors alike. An exception other than a hook result leaves the call at
// once, without running further hooks.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;

    virtual QCoro::Task<RequestHookResult> onRequest(HttpRequest request);
    virtual QCoro::Task<ResponseHookResult> onResponse(HttpResponse response);
    virtual QCoro::Task<ErrorHookResult> onError(TransportError error);
};

} // namespace ravlo
