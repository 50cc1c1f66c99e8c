// The cost of one request through the API client's whole chain (limiter, token, logging with
// redaction, error conversion) beside a bare QNetworkAccessManager request to the same fake
// server in the same run; the server answers from a thread of its own. Goal: the chain within 1.15x of the bare request. The limiter's
// permits are granted on a virtual clock, so that the endpoint's own limit does not turn the
// measurement into a measurement of the limit. Then submissions of 50 KB and 1 MB, the chain's
// one-shot body beside a bare post of the same bytes (goal: within 1.15x). The fake server answers
// with low delay; Qt 6.4's manager keeps its own sockets and sets no TCP_NODELAY on them, so both
// sides wait alike for the server's delayed acknowledgement of the body's last piece.

#include "core/logging/log_buffer.h"
#include "core/logging/logging_setup.h"
#include "data/local/in_memory_secure_store.h"
#include "data/remote/eta_api_client.h"

#include "support/fake_authority.h"
#include "support/run_task.h"

#include "ratio_reporter.h"
#include "smoke_scale.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {
namespace {

const QString kPath = u"/api/v1.0/documenttypes"_s;

// The fake server's thread: its work is no part of the measured thread's, on either side.
QObject &serverThread()
{
    static QObject *anchor = [] {
        auto *thread = new QThread;
        thread->setObjectName(u"fake authority"_s);
        thread->start();
        auto *object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return *anchor;
}

test::FakeAuthority &authority()
{
    static test::FakeAuthority *server = [] {
        test::FakeAuthority *made = nullptr;
        QMetaObject::invokeMethod(&serverThread(), [&made] {
            made = new test::FakeAuthority;
            made->route(u"GET"_s, u"/api/v1\\.0/documenttypes"_s, [](const test::RecordedRequest &) {
                return test::FakeReply::json(200, nlohmann::ordered_json{{"result", nlohmann::ordered_json::array()}});
            });
            made->route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s, [](const test::RecordedRequest &) {
                return test::FakeReply::json(202, nlohmann::ordered_json{{"submissionId", "S1"},
                                                                         {"acceptedDocuments", nlohmann::ordered_json::array()},
                                                                         {"rejectedDocuments", nlohmann::ordered_json::array()}});
            });
        }, Qt::BlockingQueuedConnection);
        return made;
    }();
    return *server;
}

void trimRecords(std::int64_t iteration)
{
    if (iteration % 1000 == 0)
        QMetaObject::invokeMethod(&serverThread(), [] { authority().clearRequests(); }, Qt::BlockingQueuedConnection);
}

void BM_Request_BareNetworkAccessManager(benchmark::State &state)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(authority().url() + kPath));
    request.setRawHeader("Accept", "application/json");
    std::int64_t i = 0;
    for (auto _ : state) {
        QNetworkReply *reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        benchmark::DoNotOptimize(body.data());
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            state.SkipWithError("the bare request failed");
        reply->deleteLater();
        trimRecords(++i);
    }
}
BENCHMARK(BM_Request_BareNetworkAccessManager)->UseRealTime()->MinTime(bench::smokeSeconds(2.0));

// The transport alone, to tell its share of the overhead from the chain's.
void BM_Request_HttpClientWithoutInterceptors(benchmark::State &state)
{
    HttpClient client(HttpClient::Options{authority().url(), {{u"Accept"_s, u"application/json"_s}},
                                          EtaApiClient::connectTimeout, EtaApiClient::apiSendTimeout,
                                          EtaApiClient::apiReceiveTimeout});
    std::int64_t i = 0;
    for (auto _ : state) {
        const HttpResponse response = test::runTask(client.fetch(HttpRequest("GET", kPath)));
        benchmark::DoNotOptimize(response.rawBody.data());
        trimRecords(++i);
    }
}
BENCHMARK(BM_Request_HttpClientWithoutInterceptors)->UseRealTime()->MinTime(bench::smokeSeconds(2.0));

void BM_Request_WholeInterceptorChain(benchmark::State &state)
{
    auto time = std::make_shared<ManualTimeSource>();
    time->setAutoAdvance(true);
    EtaApiClient::Options options;
    options.limiters = std::make_shared<RateLimiterRegistry>(time);
    auto client = EtaApiClient::create(
        ConnectionConfig{EtaEnvironment::testing(QUrl(authority().url()), QUrl(authority().url())),
                         {u"test-client"_s, u"test-secret"_s}, std::nullopt},
        u"ar"_s, CredentialStore(std::make_shared<InMemorySecureStore>()), std::move(options));
    test::runTask(client->get({u"documenttypes"_s})); // the token, once
    std::int64_t i = 0;
    for (auto _ : state) {
        const HttpResponse response = test::runTask(client->get({u"documenttypes"_s}));
        benchmark::DoNotOptimize(response.rawBody.data());
        trimRecords(++i);
    }
}
BENCHMARK(BM_Request_WholeInterceptorChain)->UseRealTime()->MinTime(bench::smokeSeconds(2.0));

// A submission's body: JSON text of the given size.
QByteArray submissionBody(std::int64_t size)
{
    QByteArray body = "{\"documents\":[\"";
    body.append(QByteArray(size - body.size() - 3, 'x'));
    body.append("\"]}");
    return body;
}

// Submissions of 50 KB and 1 MB: the whole chain posts its body as a one-shot device, the bare
// manager posts the same bytes from memory.
void BM_Submission_BareNetworkAccessManager(benchmark::State &state)
{
    const QByteArray body = submissionBody(state.range(0));
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(authority().url() + u"/api/v1.0/documentsubmissions"_s));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    std::int64_t i = 0;
    for (auto _ : state) {
        QNetworkReply *reply = manager.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray answer = reply->readAll();
        benchmark::DoNotOptimize(answer.data());
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 202)
            state.SkipWithError("the bare submission failed");
        reply->deleteLater();
        trimRecords(++i);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_Submission_BareNetworkAccessManager)->Arg(50 * 1024)->Arg(1024 * 1024)->UseRealTime()->MinTime(bench::smokeSeconds(2.0));

void BM_Submission_WholeInterceptorChain(benchmark::State &state)
{
    const QByteArray body = submissionBody(state.range(0));
    auto time = std::make_shared<ManualTimeSource>();
    time->setAutoAdvance(true);
    EtaApiClient::Options options;
    options.limiters = std::make_shared<RateLimiterRegistry>(time);
    auto client = EtaApiClient::create(
        ConnectionConfig{EtaEnvironment::testing(QUrl(authority().url()), QUrl(authority().url())),
                         {u"test-client"_s, u"test-secret"_s}, std::nullopt},
        u"ar"_s, CredentialStore(std::make_shared<InMemorySecureStore>()), std::move(options));
    test::runTask(client->get({u"documenttypes"_s})); // the token, once
    std::int64_t i = 0;
    for (auto _ : state) {
        const HttpResponse response =
            test::runTask(client->post({u"documentsubmissions"_s}, EtaApiClient::Body::raw(body, u"application/json"_s)));
        benchmark::DoNotOptimize(response.rawBody.data());
        trimRecords(++i);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_Submission_WholeInterceptorChain)->Arg(50 * 1024)->Arg(1024 * 1024)->UseRealTime()->MinTime(bench::smokeSeconds(2.0));

} // namespace
} // namespace ravlo

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Lines are formatted, redacted and kept as in the application.
    ravlo::configureLogging(std::make_shared<ravlo::LogBuffer>(), {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter("WholeInterceptorChain", "BareNetworkAccessManager",
                           "Request through the whole chain / bare QNetworkAccessManager request, wall clock "
                           "(goal: at most 1.15; Submission by body size)",
                           RatioReporter::Clock::wall);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
