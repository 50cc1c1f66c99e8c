/*
 * Checks three layers of the cloud signing calls. The reading tests hand JSON bytes straight to
 * the static readers of CloudServerClient, and the refusal tests hand a status, code and details
 * to its failure mapping, so neither needs a connection. The fixture tests then send whole calls
 * through CloudServerSigningApi or the client to a FakeCloud, and compare both the value or
 * failure that comes back and the request the fake recorded. In these, a reply put in the fake's
 * queue must be there before the call that is to receive it.
 */
#include "core/errors/failure.h"
#include "core/json/json_reader.h"
#include "data/remote/cloud_server_client.h"
#include "data/sync/cloud_signing_api.h"

#include "support/failure_outcome.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo::test {
namespace {

QByteArray bytes(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

// Builds the job a reading should give, where a defaulted argument stands for a field the answer
// left out or left blank. The last member is nullopt in every job built here, so a case that fills
// it needs its own value.
CloudSigningJob expectedJob(QString id, CloudJobStatus status, int documents = 0, int signedCount = 0,
                            std::optional<QString> signer = {}, std::optional<int> httpStatus = {},
                            std::optional<QString> body = {}, std::optional<QString> errorCode = {})
{
    return CloudSigningJob{std::move(id), status,          documents,            signedCount,
                           std::move(signer), httpStatus, std::move(body), std::move(errorCode), std::nullopt};
}

// Wraps the job in the object that readJob expects around it, so each case writes only the inner
// fields.
CloudSigningJob jobOf(const Json &job)
{
    return CloudServerClient::readJob(bytes(Json{{"job", job}}));
}

TEST(SignerStatusReading, TakesOnlyObjectsAndReadsEachFieldTolerantly)
{
    // The text and the number in the array are skipped, which leaves one signer. Its certificate
    // arrives as a string that itself holds JSON and has to be parsed a second time, and its
    // lastSeenAt has no zone and is read as UTC.
    const auto status = CloudServerClient::readSigningStatus(bytes(Json{{"signing", {{"signers", Json::array({
        "a string", 7, Json{{"name", "  Head office "}, {"online", "TRUE"}, {"lastSeenAt", "2024-01-31T09:05:00"},
                            {"state", " ready "}, {"lastSignedBy", "  "},
                            {"certificate", R"({"subject":" CN=Co ","rin":"","notAfter":"2026-01-01T00:00:00Z"})"}},
    })}}}}));
    ASSERT_EQ(status.signers.size(), 1);
    const CloudSigner &signer = status.signers[0];
    // The name keeps its spaces, while the state and the certificate subject below are trimmed.
    // Blank optional texts, such as the two spaces of lastSignedBy and the empty rin, come back as
    // nullopt.
    EXPECT_EQ(signer.name, u"  Head office "_s);
    EXPECT_TRUE(signer.online);
    EXPECT_EQ(signer.lastSeenAt, DateTime::utc(2024, 1, 31, 9, 5, 0));
    EXPECT_EQ(signer.state, u"ready"_s);
    EXPECT_EQ(signer.lastSignedBy, std::nullopt);
    EXPECT_EQ(signer.certificateSubject, u"CN=Co"_s);
    EXPECT_EQ(signer.certificateRin, std::nullopt);
    EXPECT_EQ(signer.certificateNotAfter, DateTime::utc(2026, 1, 1));
}

TEST(SignerStatusReading, NamesAndOnlineFlagsOfEveryKind)
{
    // A number or a boolean becomes its text as a name, and an object gives an empty one. Keys
    // match in any letter case, as NAME and Online show. For the online flag 0, "false" and an
    // absent member mean false, while 2 means true.
    const struct
    {
        Json signer;
        QString name;
        bool online;
    } cases[] = {
        {Json{{"name", 42}, {"online", 0}}, u"42"_s, false},
        {Json{{"name", Json{{"x", 1}}}, {"online", true}}, QString(), true},
        {Json{{"NAME", true}}, u"true"_s, false},
        {Json{{"name", "B"}, {"online", "false"}}, u"B"_s, false},
        {Json{{"name", "C"}, {"Online", 2}}, u"C"_s, true},
    };
    for (const auto &c : cases) {
        const auto status =
            CloudServerClient::readSigningStatus(bytes(Json{{"signing", {{"signers", Json::array({c.signer})}}}}));
        // Stops the test before signers[0] is read from a list that may be empty.
        ASSERT_EQ(status.signers.size(), 1) << c.signer.dump();
        EXPECT_EQ(status.signers[0].name, c.name) << c.signer.dump();
        EXPECT_EQ(status.signers[0].online, c.online) << c.signer.dump();
    }
    // An answer with no usable signer array gives an empty list and does not throw, even when it
    // is not JSON at all; readJob below is stricter.
    for (const char *empty : {"{}", R"({"signing":{}})", R"({"signing":{"signers":{}}})", "not json", ""})
        EXPECT_TRUE(CloudServerClient::readSigningStatus(QByteArray(empty)).signers.isEmpty()) << empty;
}

TEST(SigningJobReading, ReadsCountsStatusSignerResultAndError)
{
    // Counts accept text and drop a fraction, so "3" gives 3 and 2.7 gives 2, and an absent count
    // gives 0. Status names must match exactly: "Completed" leaves the default job, while
    // "completed" is recognised. A result body is kept only when it is a string, so the object
    // body leaves nullopt beside its status of 202.
    const struct
    {
        const char *name;
        Json job;
        CloudSigningJob expected;
    } cases[] = {
        {"empty job", Json::object(), CloudSigningJob{}},
        {"counts as text, fraction and absent",
         Json{{"id", "j1"}, {"status", "claimed"}, {"documentCount", "3"}, {"signedCount", 2.7}},
         expectedJob(u"j1"_s, CloudJobStatus::claimed, 3, 2)},
        {"absent counts", Json{{"id", "j1"}, {"status", "claimed"}}, expectedJob(u"j1"_s, CloudJobStatus::claimed)},
        {"status in another case", Json{{"status", "Completed"}}, CloudSigningJob{}},
        {"numeric id, signer trimmed",
         Json{{"id", 12}, {"status", "submitting"}, {"signer", {{"name", " Desk "}}}},
         expectedJob(u"12"_s, CloudJobStatus::submitting, 0, 0, u"Desk"_s)},
        {"blank signer", Json{{"status", "pending"}, {"signer", {{"name", " "}}}},
         expectedJob(QString(), CloudJobStatus::pending)},
        {"result with a text body",
         Json{{"status", "completed"}, {"result", {{"httpStatus", "202"}, {"body", R"({"submissionId":"S"})"}}}},
         expectedJob(QString(), CloudJobStatus::completed, 0, 0, std::nullopt, 202, uR"({"submissionId":"S"})"_s)},
        {"result whose body is an object",
         Json{{"status", "completed"}, {"result", {{"httpStatus", 202}, {"body", {{"submissionId", "S"}}}}}},
         expectedJob(QString(), CloudJobStatus::completed, 0, 0, std::nullopt, 202)},
        {"error trimmed",
         Json{{"status", "failed"}, {"error", {{"code", " token_missing "}, {"message", ""}}}},
         expectedJob(QString(), CloudJobStatus::failed, 0, 0, std::nullopt, std::nullopt, std::nullopt,
                     u"token_missing"_s)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jobOf(c.job), c.expected) << c.name;
}

TEST(SigningJobReading, AnAnswerWithoutAJobIsUnexpected)
{
    // A job cannot be defaulted in the way an empty signer list can: a missing job, a job that is
    // not an object and an answer that is not JSON all throw.
    for (const char *answer : {"{}", R"({"job":7})", "<html>"})
        EXPECT_THROW(CloudServerClient::readJob(QByteArray(answer)), UnexpectedFailure) << answer;
}

// What a test compares of a mapped refusal.
struct Refusal
{
    // A Refusal with every field at its default means that the mapping returned no failure.
    QString type{};
    QString message{};
    std::optional<QString> detail{};
    std::optional<QString> code{}; // the failure's own code
    // Filled, like the two fields after it, only from a CloudSigningFailure; for other failures it
    // stays empty.
    QString problem{};
    std::optional<QString> signerCode{};
    std::optional<QString> signerName{};

    friend bool operator==(const Refusal &, const Refusal &) = default;
    // GoogleTest finds this function by argument-dependent lookup and uses it to print a failed
    // comparison; "-" stands for an absent signer code or name.
    friend void PrintTo(const Refusal &r, std::ostream *os)
    {
        *os << r.type.toStdString() << "(" << r.message.toStdString() << ") problem=" << r.problem.toStdString()
            << " signerCode=" << r.signerCode.value_or(u"-"_s).toStdString()
            << " signer=" << r.signerName.value_or(u"-"_s).toStdString();
    }
};

// Runs the mapping and flattens its exception into a comparable value. The service's message is
// fixed as "Service words", which the expectations then look for in detail, apart from the message
// the mapping chooses itself.
Refusal refusalOf(int status, std::optional<QString> code, const Json &details = Json::object())
{
    const std::exception_ptr failure =
        CloudServerClient::signingRefusal(status, code, u"Service words"_s, JsonReader::tryFrom(details));
    // A null pointer means the code is not one the mapping knows. It must be caught here, because
    // rethrowing a null exception_ptr is undefined behaviour.
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const CloudSigningFailure &cloud) {
        // This handler comes before the general one because only it reads the problem, the signer
        // code and the signer name.
        return {cloud.typeName(), cloud.message(), cloud.detail(), cloud.code(), valueName(cloud.problem()),
                cloud.signerCode(), cloud.signerName()};
    } catch (const Failure &other) {
        return {other.typeName(), other.message(), other.detail(), other.code()};
    }
}

TEST(SigningRefusals, MapEachKnownCodeAndLeaveTheRest)
{
    // Fills in what the expected signing failures share: the type, the service's words as detail
    // and no code of their own. The service's code is expected in signerCode, and only for the
    // rejected documents below.
    const auto cloud = [](QString problem, QString message, std::optional<QString> code = {},
                          std::optional<QString> signer = {}) {
        return Refusal{u"CloudSigningFailure"_s, message, u"Service words"_s, std::nullopt, problem, code, signer};
    };
    EXPECT_EQ(refusalOf(403, u"remote_signing_off"_s),
              cloud(u"notEnabled"_s, u"Cloud signing is not turned on for this device"_s));
    EXPECT_EQ(refusalOf(409, u"no_signer"_s), cloud(u"noSigner"_s, u"The company has no signer"_s));
    // The signer's name is taken from the details and trimmed, so "  Desk 2 " gives "Desk 2"; a
    // blank name counts as none.
    EXPECT_EQ(refusalOf(409, u"signer_offline"_s, Json{{"signer", "  Desk 2 "}}),
              cloud(u"signerOffline"_s, u"No signer is online"_s, std::nullopt, u"Desk 2"_s));
    EXPECT_EQ(refusalOf(409, u"signer_offline"_s, Json{{"signer", "  "}}),
              cloud(u"signerOffline"_s, u"No signer is online"_s));
    // These codes share one problem, and the code is repeated in the message to tell them apart,
    // as in "The server refused the documents (issuer_mismatch)".
    for (const QString &code : {u"invalid_submission"_s, u"issuer_mismatch"_s, u"duplicate_internal_id"_s,
                                u"too_many_documents"_s, u"submission_too_large"_s})
        EXPECT_EQ(refusalOf(422, code),
                  cloud(u"rejected"_s, u"The server refused the documents ("_s + code + u')', code));
    EXPECT_EQ(refusalOf(404, u"job_not_found"_s),
              (Refusal{u"NotFoundFailure"_s, u"No such signing job"_s, u"Service words"_s, u"job_not_found"_s}));
    // An unknown code, or a 404 with no code, is left unmapped. The client then reports it as a
    // general rejection, which the test of refusals over the wire checks.
    EXPECT_EQ(refusalOf(400, u"something_else"_s), Refusal{});
    EXPECT_EQ(refusalOf(404, std::nullopt), Refusal{});
}

// The calls against the fake cloud service.
class CloudSigningCallsTest : public ::testing::Test
{
protected:
    // The parameter hides the member of the same name, hence this->client. Callers use the result
    // as a temporary, which lives until the end of the full expression, so runTask or failureOf
    // has to finish the task within that same expression.
    CloudServerSigningApi api(std::shared_ptr<CloudServerClient> client = nullptr)
    {
        return CloudServerSigningApi(client ? client : this->client, cloud.credential(), u"device-1"_s);
    }
    CloudSigningStatus status() { return runTask(client->signingStatus(cloud.credential(), u"device-1"_s)); }

    // Must stay declared before client, whose initializer asks it for the address; members are
    // initialized in order of declaration.
    FakeCloud cloud;
    std::shared_ptr<CloudServerClient> client = std::make_shared<CloudServerClient>(cloud.url());
};

TEST_F(CloudSigningCallsTest, ReadsTheStationsAndSendsTheJobWithItsSubmissionAsOneString)
{
    cloud.setSigners(Json::array({Json{{"name", "A"}, {"online", true}}}));
    EXPECT_EQ(status().signers.size(), 1);

    // Two documents, so the created job should report a count of 2. The Arabic issuer shows that
    // text outside ASCII reaches the service unchanged.
    const QString submission = uR"({"documents":[{"issuer":"شركة"},{}]})"_s;
    const CloudSigningJob job =
        runTask(api().create(EtaEnvironmentKind::preprod, u"job-1"_s, u"ar"_s, submission));
    EXPECT_EQ(job, expectedJob(u"job-1"_s, CloudJobStatus::pending, 2, 0));
    const auto created = cloud.server().requests(u"/signing/jobs"_s);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].header("content-type"), QByteArray("application/json"));
    const Json body = Json::parse(created[0].body.toStdString());
    // The submission travels as one JSON string, not as a nested object, so its exact text is
    // kept.
    EXPECT_EQ(body, (Json{{"id", "job-1"}, {"environment", "preprod"}, {"submission", submission.toStdString()},
                          {"language", "ar"}}));
    EXPECT_EQ(created[0].header("authorization"), "Bearer " + cloud.credential().toUtf8());

    EXPECT_EQ(runTask(api().job(u"job-1"_s)).status, CloudJobStatus::pending);
    EXPECT_EQ(runTask(api().cancel(u"job-1"_s)).status, CloudJobStatus::cancelled);
    EXPECT_EQ(cloud.server().requests(u"/signing/jobs/job-1/cancel"_s).size(), 1);
}

TEST_F(CloudSigningCallsTest, RefusalsBecomeTheMappedFailureOrARejectedRequest)
{
    EXPECT_EQ(failureOf(api().job(u"missing"_s)).type, u"NotFoundFailure"_s);

    // The queued reply answers the next matching request in place of the fake's own logic.
    cloud.server().enqueue(u"POST"_s, u"/signing/jobs"_s, FakeCloud::refusal(409, u"no_signer"_s));
    EXPECT_EQ(failureOf(api().create(EtaEnvironmentKind::testing, u"j"_s, u"en"_s, u"{}"_s)).type,
              u"CloudSigningFailure"_s);

    // The HTML page carries no error code, so the status of 404 alone does not make a
    // NotFoundFailure, unlike the missing job above.
    cloud.server().enqueue(u"GET"_s, u"/signing/jobs/j2"_s, FakeReply::html(404, "<html>Not here</html>"));
    const FailureOutcome plain404 = failureOf(api().job(u"j2"_s));
    EXPECT_EQ(plain404.type, u"RequestRejectedFailure"_s);
    EXPECT_EQ(plain404.code, std::nullopt);

    // With an unknown code the service's own message and code are carried into the general
    // failure.
    cloud.server().enqueue(u"GET"_s, u"/signing"_s, FakeCloud::refusal(400, u"who_knows"_s, u"Odd"_s));
    EXPECT_EQ(failureOf(client->signingStatus(cloud.credential(), u"d"_s)),
              (FailureOutcome{u"RequestRejectedFailure"_s, u"Odd"_s, u"who_knows"_s, std::nullopt, QString(),
                              std::nullopt, std::nullopt}));

    cloud.server().enqueue(u"GET"_s, u"/signing"_s, FakeReply::json(503, Json::object()));
    EXPECT_EQ(failureOf(client->signingStatus(cloud.credential(), u"d"_s)).type, u"ServerFailure"_s);

}

TEST_F(CloudSigningCallsTest, AJobIdCannotLeaveItsPath)
{
    // The id is percent-encoded into a single path segment: each "/" becomes %2F, "?" becomes %3F
    // and "=" becomes %3D. Left raw, the dots and slashes could lead to the changes endpoint,
    // which the count of zero pulls rules out.
    EXPECT_FALSE(failureOf(api().job(u"../../cloud/changes?since=0"_s)).type.isEmpty());
    const auto requests = cloud.server().requestsUnder(u"/signing/jobs/"_s);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].rawPath, u"/signing/jobs/..%2F..%2Fcloud%2Fchanges%3Fsince%3D0"_s);
    EXPECT_EQ(cloud.pulls(), 0);
}

TEST_F(CloudSigningCallsTest, TheStatusOfASilentServiceTimesOut)
{
    SilentPeer silent;
    CloudServerClient::Options options;
    // Kept short so that the test waits about 300 milliseconds for a peer that never answers.
    options.callTimeout = std::chrono::milliseconds(300);
    CloudServerClient quiet(silent.url(), options);
    const FailureOutcome outcome = failureOf(quiet.signingStatus(cloud.credential(), u"d"_s));
    EXPECT_EQ(outcome.type, u"NetworkFailure"_s);
    EXPECT_EQ(outcome.problem, u"timeout"_s);
}

} // namespace
} // namespace ravlo::test
