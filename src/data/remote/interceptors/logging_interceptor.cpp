/*
 * Times exchanges and writes them to the log as they pass through the chain. The state of an
 * exchange travels as marks on its request, not in the interceptor, so requests under way at once
 * do not mix. onRequest sets the start time and clears the logged mark; onResponse and onError
 * read them back from the request inside the answer or error. onError also sets the logged mark,
 * which stops a second line for the same error.
 */
#include "data/remote/interceptors/logging_interceptor.h"

#include "core/logging/logger.h"

#include <QUrl>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &httpLog() { return Logger::get(u"HTTP"); }

QString correlationText(const HttpResponse &response)
{
    // The text brings its own leading space, so a line without the header ends cleanly.
    const std::optional<QString> id = response.header(u"correlationId"_s);
    return id ? u" [correlationId "_s + *id + u']' : QString();
}

} // namespace

// Only the address is kept: the clock must outlive the interceptor.
LoggingInterceptor::LoggingInterceptor(const Clock &clock) : m_clock(&clock) {}

QString LoggingInterceptor::requestLine(const HttpRequest &request)
{
    const QUrl url = request.url();
    QString line = QString::fromLatin1(request.method()) + u' ' + url.path(QUrl::FullyEncoded);
    if (url.hasQuery()) {
        QStringList names;
        // Repeated names stay repeated: "?a=1&a=2&b=3" becomes "?a&a&b".
        for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            names.append(name);
        line += u'?' + names.join(u'&');
    }
    return line;
}

QString LoggingInterceptor::elapsedText(const HttpRequest &request) const
{
    if (!request.hasMark(startMark))
        return {};
    const DateTime start = DateTime::fromMicrosSinceEpoch(request.mark(startMark).toLongLong(), false);
    // The cast cuts off fractions, so 1.9 ms reads "(1 ms)".
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->now().since(start));
    return u"("_s + QString::number(elapsed.count()) + u" ms)"_s;
}

QCoro::Task<RequestHookResult> LoggingInterceptor::onRequest(HttpRequest request)
{
    // A replay overwrites the mark, so its time excludes the earlier attempts and the waits
    // between them.
    request.setMark(startMark, qint64(m_clock->now().microsSinceEpoch()));
    request.setMark(loggedMark, false); // a request sent again is logged again
    co_return RequestHookResult::next(std::move(request));
}

QCoro::Task<ResponseHookResult> LoggingInterceptor::onResponse(HttpResponse response)
{
    // The text reads the response by reference, so it has to come before the move below.
    httpLog().info([&]() -> QString {
        return requestLine(response.request) + u" → "_s + QString::number(response.statusCode) + u' '
            + elapsedText(response.request) + correlationText(response);
    });
    co_return ResponseHookResult::next(std::move(response));
}

QCoro::Task<ErrorHookResult> LoggingInterceptor::onError(TransportError error)
{
    // A replay that failed was logged on its own pass through the chain; the attempt that
    // replayed it passes the same error on here.
    if (error.request().hasMark(loggedMark) && error.request().mark(loggedMark).toBool())
        co_return ErrorHookResult::next(std::move(error));
    httpLog().warning([&]() -> QString {
        const auto &response = error.response();
        return requestLine(error.request()) + u" → "_s
            + (response ? QString::number(response->statusCode) : valueName(error.kind())) + u' '
            + elapsedText(error.request()) + (response ? correlationText(*response) : QString());
    });
    // The mark goes on a copy of the request, and the error is rebuilt around it with its other
    // fields carried over.
    HttpRequest logged = error.request();
    logged.setMark(loggedMark, true);
    co_return ErrorHookResult::next(TransportError(error.kind(), std::move(logged), error.response(), error.error(),
                                                   error.message(), error.requestWritten()));
}

} // namespace ravlo
