/*
 * Checks how an HTTP method and a path are mapped to a named endpoint policy, which also carries a
 * rate limit and a retry flag. The first test runs a table of requests through
 * EndpointPolicies::classify and compares only the names; the second looks at the limits and flags
 * of some policies and at the full list.
 */
#include "data/remote/endpoint_policy.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace ravlo {
namespace {

// The rows show that case and a trailing slash don't matter and that the prefix may be v1 or v1.0.
// A path that matches no pattern is decided by its method: GET falls to "other", PUT and DELETE to
// "codes.write".
TEST(EndpointPoliciesTest, ClassifiesEveryRequestByMethodAndPath)
{
    struct Case
    {
        const char *method;
        QString path;
        QString policy;
    };
    // Patterns cover the whole path: codetypes/EGS/codes is "codes.published", but with one more
    // segment, codes/123, it is "other". With a doubled prefix, /api/v1/documents/recent is left
    // after the first is removed, and that matches nothing.
    const Case cases[] = {
        {"POST", u"/api/v1/receiptsubmissions"_s, u"receipts.submit"_s},
        {"GET", u"/api/v1/receiptsubmissions/abc/details"_s, u"receipts.submission"_s},
        {"GET", u"/api/v1/receipts/search"_s, u"receipts.search"_s},
        {"GET", u"/api/v1.0/receipts/search"_s, u"receipts.search"_s},
        {"GET", u"/api/v1/receipts/recent"_s, u"receipts.recent"_s},
        {"POST", u"/api/v1/receipts/abc/share"_s, u"receipts.share"_s},
        {"GET", u"/api/v1/receipts/abc/raw"_s, u"receipts.details"_s},
        {"POST", u"/api/v1/receiptpackages"_s, u"receipts.packages.request"_s},
        {"GET", u"/api/v1/receiptpackages/requests"_s, u"receipts.packages"_s},
        {"POST", u"/api/v1.0/documentsubmissions"_s, u"submit"_s},
        {"post", u"/api/v1.0/documentsubmissions/"_s, u"submit"_s},
        {"GET", u"/api/v1.0/documentsubmissions/S1"_s, u"submission"_s},
        {"GET", u"/api/v1.0/documents/recent"_s, u"recent"_s},
        {"GET", u"/api/v1.0/documents/search"_s, u"search"_s},
        {"GET", u"/API/V1.0/DOCUMENTS/SEARCH"_s, u"search"_s},
        {"PUT", u"/api/v1.0/documents/state/U1/state"_s, u"state"_s},
        {"GET", u"/api/v1.0/documents/U1/raw"_s, u"raw"_s},
        {"GET", u"/api/v1.0/documents/U1/details"_s, u"details"_s},
        {"GET", u"/api/v1.0/documents/U1/pdf"_s, u"pdf"_s},
        {"GET", u"/api/v1.0/documents/U1/other"_s, u"other"_s},
        {"PUT", u"/api/v1.0/documents/U1/other"_s, u"codes.write"_s},
        {"GET", u"/api/v1.0/documenttypes/1/versions/2"_s, u"doctypes"_s},
        {"GET", u"/api/v1.0/notifications/taxpayer"_s, u"notifications"_s},
        {"GET", u"/api/v1.0/codetypes/requests/my"_s, u"codes.my"_s},
        {"POST", u"/api/v1.0/codetypes/requests/codes"_s, u"codes.write"_s},
        {"GET", u"/api/v1.0/codetypes/EGS/codes"_s, u"codes.published"_s},
        {"GET", u"/api/v1.0/codetypes/EGS/codes/"_s, u"codes.published"_s},
        {"GET", u"/api/v1.0/codetypes/EGS/codes/123"_s, u"other"_s},
        {"GET", u"/api/v1.0/codetypes"_s, u"other"_s},
        {"GET", u"/something/else"_s, u"other"_s},
        {"DELETE", u"/something/else"_s, u"codes.write"_s},
        // The prefix goes only once and only at the start.
        {"GET", u"/api/v1/api/v1/documents/recent"_s, u"other"_s},
        {"GET", u"/x/api/v1/documents/recent"_s, u"other"_s},
    };
    for (const auto &c : cases) {
        // All rows share one assertion, so the trace is what tells which request failed.
        SCOPED_TRACE(QByteArray(QByteArray(c.method) + " " + c.path.toUtf8()).toStdString());
        EXPECT_EQ(EndpointPolicies::classify(c.method, c.path).name, c.policy);
    }
}

// A limit is a number of requests per time window, printed as "1/2000ms" for one request in two
// seconds. The flag does not cover throttling: submit is not retryable, yet the client tests
// expect a 429 on it to be replayed.
TEST(EndpointPoliciesTest, PolicyLimitsAndRetryFlags)
{
    const auto submit = EndpointPolicies::classify("POST", u"/api/v1.0/documentsubmissions"_s);
    EXPECT_EQ(submit.limit, (RateLimit{1, 1s}));
    EXPECT_FALSE(submit.retryable);
    const auto search = EndpointPolicies::classify("GET", u"/api/v1.0/documents/search"_s);
    EXPECT_EQ(search.limit.toString(), u"1/2000ms"_s);
    EXPECT_TRUE(search.retryable);
    EXPECT_EQ(EndpointPolicies::classify("GET", u"/api/v1.0/codetypes/EGS/codes"_s).limit.toString(), u"1/10000ms"_s);
    EXPECT_FALSE(EndpointPolicies::classify("PUT", u"/api/v1.0/documents/state/U1/state"_s).retryable);

    // The set drops repeated names, so equal sizes prove that each policy's name is unique. The
    // literal 22 has to change whenever a policy is added or removed.
    QSet<QString> names;
    for (const auto &policy : EndpointPolicies::all())
        names.insert(policy.name);
    EXPECT_EQ(names.size(), 22);
    EXPECT_EQ(qsizetype(names.size()), EndpointPolicies::all().size());
}

} // namespace
} // namespace ravlo
