/*
 * Checks how cloud sync messages are read and written, and how the client reports exchanges that
 * go wrong. Pull answers, push results and push bodies are tested as plain conversions between
 * JSON bytes and values, without a server. The client tests then send requests to a fake cloud
 * held by the fixture, queue bad replies on it and look at the type of failure that arrives. The
 * two halves depend on each other: the readers turn junk into defaults instead of failing, so the
 * client itself has to refuse an answer that is not a JSON object.
 */
#include "core/errors/failure.h"
#include "data/remote/cloud_server_client.h"
#include "support/failure_outcome.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// One row of the table below. The name also becomes part of the test's name, so names must still
// differ once their punctuation and blanks are replaced.
struct PageCase
{
    const char *name;
    const char *body;
    CloudPage expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// PageCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const PageCase &c, std::ostream *os) { *os << c.name; }

// Builds an expected record with the scope "testing" and the change time 7, which the JSON samples
// here must therefore use too. Empty data stands for a deletion unless unreadable is set.
CloudRecord rec(QString collection, QString key, std::int64_t revision, std::optional<QString> data,
                bool unreadable = false)
{
    return CloudRecord{std::move(collection), u"testing"_s, std::move(key), revision, 7, std::move(data), unreadable};
}

class CloudPageReading : public ::testing::TestWithParam<PageCase>
{
};

TEST_P(CloudPageReading, ReadsThePullAnswerWithItsDefaults)
{
    // 41 is the cursor the pull asked for. No sample body contains it, so a page with 41 shows
    // that the fallback was used.
    EXPECT_EQ(CloudPage::read(QByteArray(GetParam().body), 41), GetParam().expected);
}

// Each expected page lists generation, records, cursor and the flag for more. Keys match in any
// case and numbers may come as text, cut to whole ones: "52.9" gives 52. A missing cursor falls
// back to the one asked for, not to 0, so nothing is pulled again from the start.
INSTANTIATE_TEST_SUITE_P(
    Answers, CloudPageReading,
    ::testing::Values(
        PageCase{"full", R"({"generation":3,"records":[{"collection":"products","scope":"testing","key":"p1","revision":2,"changedAt":7,"data":"{\"id\":\"p1\"}"}],"cursor":50,"more":true})",
                 CloudPage{3, {rec(u"products"_s, u"p1"_s, 2, u"{\"id\":\"p1\"}"_s)}, 50, true}},
        PageCase{"missing keys keep the cursor asked for", "{}", CloudPage{0, {}, 41, false}},
        PageCase{"not JSON", "<html>", CloudPage{0, {}, 41, false}},
        PageCase{"capitalised keys and texts for numbers", R"({"Generation":"4","CURSOR":"52.9","More":"TRUE"})",
                 CloudPage{4, {}, 52, true}},
        PageCase{"items that are not objects are skipped",
                 R"({"records":[1,"x",null,{"collection":"products","scope":"testing","key":"p1","revision":1,"changedAt":7}]})",
                 CloudPage{0, {rec(u"products"_s, u"p1"_s, 1, std::nullopt)}, 41, false}},
        PageCase{"null data is a deletion",
                 R"({"records":[{"collection":"products","scope":"testing","key":"p1","revision":1,"changedAt":7,"data":null}]})",
                 CloudPage{0, {rec(u"products"_s, u"p1"_s, 1, std::nullopt)}, 41, false}},
        PageCase{"object data is unreadable, not a deletion",
                 R"({"records":[{"collection":"products","scope":"testing","key":"p1","revision":1,"changedAt":7,"data":{"id":"p1"}}]})",
                 CloudPage{0, {rec(u"products"_s, u"p1"_s, 1, std::nullopt, true)}, 41, false}}),
    [](const auto &info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "not
        // JSON" becomes "not_JSON". The cast matters because isalnum is undefined for negative
        // char values.
        for (const char *c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(CloudPushResultReading, ReadsStatusesRecordsAndMessages)
{
    // Seven entries give six results: the bare 7 is dropped, while the empty object stays as an
    // invalid result. Entries after the 7 thus move up by one, and the stale one is found at index
    // 3.
    const auto result = CloudPushResult::read(QByteArray(R"({"GENERATION":2,"results":[
        {"status":"applied","revision":"5"},
        {"status":"Applied"},
        {},
        7,
        {"status":"stale","record":"{\"collection\":\"drafts\",\"scope\":\"testing\",\"key\":\"d1\",\"revision\":9,\"changedAt\":7,\"data\":\"{}\"}"},
        {"status":"forbidden","message":404},
        {"status":"conflict","record":{"collection":"drafts","scope":"testing","key":"d2","revision":3,"changedAt":7}}
    ]})"));
    EXPECT_EQ(result.generation, 2);
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(result.results.size(), 6);
    EXPECT_EQ(result.results[0], (CloudChangeResult{CloudChangeStatus::applied, 5, std::nullopt, std::nullopt}));
    // Keys are matched in any case, as GENERATION shows, but status values are not: "Applied"
    // counts as invalid and must not be taken for an accepted change.
    EXPECT_EQ(result.results[1].status, CloudChangeStatus::invalid);
    EXPECT_EQ(result.results[2].status, CloudChangeStatus::invalid);
    // This record arrived as JSON text inside a string, the one at index 5 as a plain object. Both
    // forms have to be read alike.
    EXPECT_EQ(result.results[3].record, rec(u"drafts"_s, u"d1"_s, 9, u"{}"_s));
    EXPECT_EQ(result.results[4].message, u"404"_s);
    EXPECT_EQ(result.results[5].record, rec(u"drafts"_s, u"d2"_s, 3, std::nullopt));
    EXPECT_EQ(CloudPushResult::read("[]"), CloudPushResult{});
}

TEST(CloudPushBody, WritesEachChangeWithItsKeysInOrder)
{
    // The fields are collection, scope, key, change time, data and base revision, which is not the
    // order they are written in. The first change has base revision 0 and the second none; these
    // must stay distinct, as 0 and null in the body.
    const QList<CloudChange> changes = {
        {u"drafts"_s, u"testing"_s, u"d1"_s, 1700000000123, u"{\"id\":\"d1\",\"n\":\"\u0645\"}"_s, 0},
        {u"products"_s, u"production"_s, u"p1"_s, 5, std::nullopt, std::nullopt},
        {u"drafts"_s, u"preprod"_s, u"d2"_s, 6, std::nullopt, 12},
    };
    EXPECT_EQ(cloudPushBody(changes),
              QByteArray(R"({"changes":[)"
                         R"({"scope":"testing","collection":"drafts","key":"d1","data":"{\"id\":\"d1\",\"n\":\")"
                         "\xd9\x85"
                         R"(\"}","changedAt":1700000000123,"baseRevision":0},)"
                         R"({"scope":"production","collection":"products","key":"p1","data":null,"changedAt":5,"baseRevision":null},)"
                         R"({"scope":"preprod","collection":"drafts","key":"d2","data":null,"changedAt":6,"baseRevision":12}]})"));
}

class CloudServerClientTest : public ::testing::Test
{
protected:
    FakeCloud cloud;
    // Must stay declared after cloud: members are initialized in order of declaration, and this
    // one needs the url of the running fake.
    CloudServerClient client{cloud.url()};
    const QString device = u"device-a"_s;
};

TEST_F(CloudServerClientTest, SendsTheCredentialAndDeviceIdAndReadsTheAnswers)
{
    cloud.put(u"products"_s, u"testing"_s, u"p1"_s, u"{}"_s, 9);
    const CloudPage page = runTask(client.cloudChanges(0, cloud.credential(), device));
    EXPECT_EQ(page.records.size(), 1);
    EXPECT_EQ(page.cursor, 1);
    const auto request = cloud.server().requests(u"/cloud/changes"_s).constLast();
    EXPECT_EQ(request.queryValue(u"since"_s), u"0"_s);
    EXPECT_EQ(request.header("x-device-id"), QByteArray("device-a"));

    const auto pushed = runTask(client.pushCloudChanges({{u"products"_s, u"testing"_s, u"p2"_s, 3, u"{}"_s, {}}},
                                                        cloud.credential(), device));
    // value(0) yields a default result for an empty list, so a missing answer fails the check
    // instead of crashing.
    EXPECT_EQ(pushed.results.value(0).status, CloudChangeStatus::applied);
    // Pulls and pushes share one path. The push came later, so the last request is now the POST.
    EXPECT_EQ(cloud.server().requests(u"/cloud/changes"_s).constLast().header("content-type"),
              QByteArray("application/json"));
}

TEST_F(CloudServerClientTest, TurnsEveryFailedExchangeIntoAFailure)
{
    // Queues one reply for the next pull and hands back whatever that pull throws. Rethrowing it
    // inside EXPECT_THROW lets each line below check the type for one reply.
    const auto failureOf = [&](FakeReply reply) -> std::exception_ptr {
        cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, std::move(reply));
        try {
            runTask(client.cloudChanges(0, cloud.credential(), device));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    };
    try {
        // Nothing is queued for this call; the fake itself turns the credential down.
        runTask(client.cloudChanges(0, u"wrong-credential"_s, device));
        FAIL() << "a refused credential passed";
    } catch (const RequestRejectedFailure &failure) {
        EXPECT_EQ(failure.code(), u"unauthorized"_s);
    }
    // The status class alone does not decide the type: 404 is a rejected request, while 409 is
    // treated as a server failure just like 500.
    EXPECT_THROW(std::rethrow_exception(failureOf(FakeReply::empty(404))), RequestRejectedFailure);
    EXPECT_THROW(std::rethrow_exception(failureOf(FakeReply::json(500, {{"error", {{"code", "x"}}}}))), ServerFailure);
    EXPECT_THROW(std::rethrow_exception(failureOf(FakeReply::empty(409))), ServerFailure);
    // A push is never sent again by the platform, so the dropped connection reaches the caller.
    cloud.server().enqueue(u"POST"_s, u"/cloud/changes"_s, FakeReply::dropped());
    try {
        runTask(client.pushCloudChanges({}, cloud.credential(), device));
        FAIL() << "a dropped connection passed";
    } catch (const NetworkFailure &failure) {
        EXPECT_EQ(failure.problem(), NetworkProblem::offline);
    }
    // An answer that is no JSON object would read as a new generation and start sync over.
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::jsonText(200, "[1,2"));
    // Read leniently, this cut-off body would give generation 0 and the cursor 8 that was asked
    // for, which looks like a valid empty page.
    EXPECT_THROW(runTask(client.cloudChanges(8, cloud.credential(), device)), ServerFailure);
    cloud.server().enqueue(u"POST"_s, u"/cloud/changes"_s, FakeReply::empty(200));
    // A 200 without a body must not pass for a push that was answered with no results.
    EXPECT_THROW(runTask(client.pushCloudChanges({}, cloud.credential(), device)), ServerFailure);
}

TEST(CloudServerClientAddress, RefusesPlainHttpBeyondLoopbackBeforeSending)
{
    CloudServerClient client(u"http://cloud.example.com"_s);
    // The type of failure tells the refusal from a failed connection, which would be a
    // NetworkFailure. Refusing first keeps the credential from crossing the network unencrypted.
    EXPECT_THROW(runTask(client.cloudChanges(0, u"cloud-credential-0123456789"_s, u"d"_s)), InvalidInputFailure);
}

} // namespace
} // namespace ravlo::test
