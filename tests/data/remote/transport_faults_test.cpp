// Faults of the connection itself, through the whole chain of the API client: a request that
// may already have been acted upon is never sent a second time, unless the server refused it.

#include "data/remote/eta_api_client.h"

#include "core/errors/failure.h"

#include "support/failure_outcome.h"
#include "support/fake_authority.h"
#include "support/fake_authority_client.h"
#include "support/http2_peer.h"
#include "support/run_task.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using ravlo::test::failureOf;
using ravlo::test::FailureOutcome;
using ravlo::test::FakeReply;
using ravlo::test::discard;
using ravlo::test::runTask;
using Json = nlohmann::ordered_json;

namespace ravlo {
namespace {

struct Call
{
    const char *name;
    QString method;
    QString path;
    std::function<QCoro::Task<>(EtaApiClient &)> run;
};

const Call kFaultSubmit{"submission POST", u"POST"_s, u"/api/v1.0/documentsubmissions"_s, [](EtaApiClient &client) {
                       return discard(client.submitDocuments(R"({"documents":[]})"));
                   }};
const Call kCancel{"state change PUT", u"PUT"_s, u"/api/v1.0/documents/state/U1/state"_s, [](EtaApiClient &client) {
                       return client.cancelDocument(u"U1"_s, u"wrong buyer"_s);
                   }};
const Call kDecline{"bodiless PUT", u"PUT"_s, u"/api/v1.0/documents/state/U1/decline/rejection"_s,
                    [](EtaApiClient &client) { return client.declineRejection(u"U1"_s); }};

FailureOutcome faultFailure(QString type, QString message, QString problem = {})
{
    FailureOutcome outcome;
    outcome.type = std::move(type);
    outcome.message = std::move(message);
    outcome.problem = std::move(problem);
    return outcome;
}

const FailureOutcome kSucceeds;
const FailureOutcome kConnectionLost = faultFailure(u"NetworkFailure"_s, u"Cannot reach ETA"_s, u"offline"_s);
// A submission lost after it went out may have been filed: its outcome is unknown.
const FailureOutcome kOutcomeUnknown = faultFailure(u"NetworkFailure"_s, u"ETA did not respond in time"_s, u"timeout"_s);

struct Case
{
    bool http2;
    const char *name;
    const Call &call;
    QList<FakeReply> replies; // the first answers on the call's path, in order
    bool reusedConnection;    // an earlier request has left the connection open
    int sends;                // requests the server saw on the call's path
    FailureOutcome outcome;

    friend void PrintTo(const Case &c, std::ostream *os)
    {
        *os << (c.http2 ? "HTTP/2 " : "HTTP/1.1 ") << c.call.name << ": " << c.name;
    }
};

const FakeReply kDrop = FakeReply::dropped();
const FakeReply kCut = FakeReply::json(200, Json{{"submissionId", "SUB-9"}, {"acceptedDocuments", Json::array()}})
                           .cutInBody(12);
FakeReply cutByReset()
{
    FakeReply reply = kCut;
    reply.resetStream = true;
    return reply;
}
const FakeReply kCutByReset = cutByReset();
const FakeReply kFaultHtml = FakeReply::html(200, "<html><body>Maintenance</body></html>");

std::vector<Case> cases(bool http2)
{
    std::vector<Case> all;
    for (const Call *call : {&kFaultSubmit, &kCancel, &kDecline}) {
        const FailureOutcome &lost = call == &kFaultSubmit ? kOutcomeUnknown : kConnectionLost;
        all.push_back({http2, "dropped after the request arrived", *call, {kDrop}, false, 1, lost});
        all.push_back({http2, "answer cut in its body", *call, {kCut}, false, 1, lost});
        all.push_back({http2, "reused connection dropped", *call, {kDrop}, true, 1, lost});
        all.push_back({http2, "2xx HTML page", *call, {kFaultHtml}, false, 1,
                       call == &kFaultSubmit
                           ? faultFailure(u"ServerFailure"_s, u"ETA accepted the submission with an answer that cannot be read"_s)
                           : kSucceeds});
        if (http2) {
            all.push_back({http2, "stream reset", *call, {FakeReply::streamReset()}, false, 1, lost});
            all.push_back({http2, "stream reset in the body", *call, {kCutByReset}, false, 1, lost});
        }
    }
    // Refusals: the server did not act, so the chain's own replay is the one second send.
    all.push_back({http2, "401 renews the token", kFaultSubmit, {FakeReply::empty(401)}, false, 2, kSucceeds});
    all.push_back({http2, "429 waits and replays", kFaultSubmit, {FakeReply::throttled(1s)}, false, 2, kSucceeds});
    return all;
}

// Over HTTP/2 the API client talks TLS to a peer whose certificate it trusts for the test's length.
class TransportFaultTest : public ::testing::TestWithParam<Case>, protected test::FakeAuthorityClient
{
protected:
    void SetUp() override
    {
        if (!GetParam().http2)
            return;
        peer = std::make_unique<test::Http2Peer>(authority);
        QSslConfiguration trusting = m_defaultTls;
        trusting.setCaCertificates({authority.tlsCertificate()});
        QSslConfiguration::setDefaultConfiguration(trusting);
        // Token requests go over HTTP/1.1 on the authority's own TLS listener, as they always do.
        connectTo(peer->url(), authority.tlsUrl());
    }

    void TearDown() override { QSslConfiguration::setDefaultConfiguration(m_defaultTls); }

    std::unique_ptr<test::Http2Peer> peer;

private:
    const QSslConfiguration m_defaultTls = QSslConfiguration::defaultConfiguration();
};

TEST_P(TransportFaultTest, SendsOnceUnlessRefusedAndReportsTheOutcome)
{
    const Case &c = GetParam();
    if (c.reusedConnection)
        runTask(client->recentDocuments(DocumentStatus::valid));
    for (const FakeReply &reply : c.replies)
        authority.enqueue(c.call.method, c.call.path, reply);

    EXPECT_EQ(failureOf(c.call.run(*client)), c.outcome);
    EXPECT_EQ(authority.requests(c.call.path).size(), c.sends);
    if (peer) {
        EXPECT_TRUE(authority.requests().first().overTls);
    }
}

INSTANTIATE_TEST_SUITE_P(Http1, TransportFaultTest, ::testing::ValuesIn(cases(false)));
INSTANTIATE_TEST_SUITE_P(Http2, TransportFaultTest, ::testing::ValuesIn(cases(true)));

} // namespace
} // namespace ravlo
