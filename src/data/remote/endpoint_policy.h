#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>

namespace ravlo {

// At most `maxRequests` requests per sliding `window`.
struct RateLimit
{
    int maxRequests = 1;
    std::chrono::milliseconds window{1000};

    // "2/1000ms"
    QString toString() const;

    friend bool operator==(const RateLimit &, const RateLimit &) = default;
};

// A named class of requests with its own limit; transient errors are retried only when the
// policy is retryable (never for posts that create something at the authority).
struct EndpointPolicy
{
    QString name;
    RateLimit limit;
    bool retryable = true;

    friend bool operator==(const EndpointPolicy &, const EndpointPolicy &) = default;
};

class EndpointPolicies
{
public:
    // The policy of a request by its method and the path of its full address; every request has one.
    static const EndpointPolicy &classify(const QByteArray &method, const QString &path);
    // Every distinct policy, once each.
    static const QList<EndpointPolicy> &all();
};

} // namespace ravlo
