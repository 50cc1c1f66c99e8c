#pragma once

#include "data/local/in_memory_secure_store.h"
#include "data/remote/eta_api_client.h"

#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"

#include <QUrl>

#include <memory>

namespace ravlo::test {

// The fake authority with its e-invoicing endpoints and an API client of it, whose clock starts
// at 2024-03-01 12:00 UTC. Retries and rate limits wait on a virtual time that jumps ahead, so an
// unreachable authority costs no time.
struct FakeAuthorityClient
{
    using Endpoint = FakeInvoicingApi::Endpoint;

    FakeAuthorityClient()
    {
        time->setAutoAdvance(true);
        authority.setClientCredentials(QStringLiteral("client-id"), QStringLiteral("client-secret"));
        connectTo(authority.url());
    }

    // Replaces the client with one whose API address is `url`, and identity address too unless
    // `identityUrl` is given.
    void connectTo(const QString &url, const QString &identityUrl = {})
    {
        EtaApiClient::Options options;
        options.limiters = std::make_shared<RateLimiterRegistry>(time);
        options.clock = &clock;
        options.random = [](qint64 max) { return max; };
        options.receiveTimeout = receiveTimeout;
        options.identityReceiveTimeout = identityReceiveTimeout;
        client = EtaApiClient::create(
            ConnectionConfig{EtaEnvironment::testing(QUrl(identityUrl.isEmpty() ? url : identityUrl), QUrl(url)),
                             {QStringLiteral("client-id"), QStringLiteral("client-secret")},
                             std::nullopt},
            QStringLiteral("en"), CredentialStore(std::make_shared<InMemorySecureStore>()), std::move(options));
    }

    FakeAuthority authority;
    FakeInvoicingApi api{authority};
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    std::chrono::milliseconds receiveTimeout{60'000}; // for clients made after it is set
    std::chrono::milliseconds identityReceiveTimeout{30'000}; // the same, for token requests
    std::shared_ptr<EtaApiClient> client;
};

} // namespace ravlo::test
