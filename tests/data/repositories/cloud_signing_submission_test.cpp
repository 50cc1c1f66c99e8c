/*
 * Drives CloudSigningSubmissionRepository against a scripted cloud service and a fake authority,
 * and checks how a submission ends when a remote station signs and sends it. A test scripts the
 * next signing job with polls() or lostCreation() before it submits, then compares the ending, the
 * progress reports and the number of pauses. Waiting is simulated: each pause advances the shared
 * clock and is counted, so time limits appear as exact pause counts. inner() is both the
 * repository being wrapped and the yardstick for what the same answer gives on a direct post. The
 * rule behind most cases is that a job counts as unsent only when that is confirmed; otherwise its
 * outcome is reported as unknown.
 */
#include "core/errors/failure.h"
#include "data/remote/cloud_server_client.h"
#include "data/repositories/authority_repository_fixture.h"
#include "data/repositories/cloud_signing_submission_repository.h"
#include "data/repositories/submission_repository_impl.h"
#include "data/sync/cloud_signing_api.h"

#include "support/failure_outcome.h"
#include "support/fake_cloud.h"
#include "support/log_capture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Endpoint = ravlo::test::FakeInvoicingApi::Endpoint;

namespace ravlo::test {
namespace {

// Both documents are of version 1.0 and unsigned, so they take the way through the cloud; their
// number is the total of 2 in the progress reports.
const QByteArray kTwoDocuments =
    R"({"documents":[{"documentTypeVersion":"1.0","internalId":"A"},{"documentTypeVersion":"1.0","internalId":"B"}]})";

// The authority's answer to a submission, as the station passes it back.
const QByteArray kAnswer =
    R"({"submissionId":"SUB-1","acceptedDocuments":[{"uuid":"U1","longId":"L1","internalId":"A"}],)"
    R"("rejectedDocuments":[{"internalId":"B","error":{"code":"x","message":"Bad","details":[]}}]})";

// The limits of the service container, one millisecond for each of its seconds.
const CloudSigningTiming kTiming{45ms, 60ms, 180ms, 60ms, 1ms};

// One document in need is enough for the whole submission. The version is compared after trimming
// and may be a number, so " 0.9 " and 0.9 both count as 0.9; a missing version does not, so [{}]
// needs a signature. Entries that are no objects are passed over, and text that cannot be read as
// a submission gives false instead of a failure.
TEST(NeedsSignature, OnlyDocumentsOtherThan09WithoutAnISignatureNeedOne)
{
    const struct
    {
        const char *submission;
        bool needs;
    } cases[] = {
        {R"({"documents":[{"documentTypeVersion":"0.9"}]})", false},
        {R"({"documents":[{"documentTypeVersion":" 0.9 "}]})", false},
        {R"({"documents":[{"documentTypeVersion":0.9}]})", false},
        {R"({"documents":[{"documentTypeVersion":"1.0"}]})", true},
        {R"({"documents":[{"documentTypeVersion":"1.0","signatures":[]}]})", true},
        {R"({"documents":[{"documentTypeVersion":"1.0","signatures":[{"signatureType":"I","value":"x"}]}]})", false},
        {R"({"documents":[{"documentTypeVersion":"1.0","signatures":[{"signatureType":"S"}]}]})", true},
        {R"({"documents":[{"documentTypeVersion":"0.9"},{"documentTypeVersion":"1.0"}]})", true},
        {R"({"documents":[7,"x",{"documentTypeVersion":"0.9"}]})", false},
        {R"({"documents":[{}]})", true},
        {R"({"documents":[]})", false},
        {"not JSON", false},
        {"[1]", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CloudSigningSubmissionRepository::needsSignature(QByteArray(c.submission)), c.needs) << c.submission;
}

// Counts entries of any kind, so [{},{},3] gives 3. A missing array, another type in its place or
// truncated JSON gives 0 and throws nothing.
TEST(CountDocuments, CountsTheDocumentsArrayAndNothingElse)
{
    const struct
    {
        const char *submission;
        int count;
    } cases[] = {
        {R"({"documents":[{},{},3]})", 3}, {R"({"documents":[]})", 0}, {R"({"documents":{}})", 0},
        {R"({"other":[1]})", 0},           {"[1,2]", 0},               {"{\"documents\":[", 0},
        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CloudSigningSubmissionRepository::countDocuments(QByteArray(c.submission)), c.count) << c.submission;
}

// How a submission ended, in the terms the use case acts on.
struct Ending
{
    // Empty in a default Ending, which is how endingOf() reports a submission that returned
    // without a failure.
    QString type{};
    QString message{};
    QString problem{};
    // Filled only for a CloudSigningFailure; endingOf() leaves it empty for other failures.
    std::optional<QString> signer{};
    // The signer's code for a CloudSigningFailure, otherwise the code of the general failure
    // outcome.
    std::optional<QString> code{};

    friend bool operator==(const Ending &, const Ending &) = default;
    friend void PrintTo(const Ending &e, std::ostream *os)
    {
        *os << e.type.toStdString() << "(" << e.message.toStdString() << ") problem=" << e.problem.toStdString()
            << " signer=" << e.signer.value_or(u"-"_s).toStdString() << " code=" << e.code.value_or(u"-"_s).toStdString();
    }
};

// The default signer is the name repo() hands over. Once a station has claimed the job, failures
// carry that station's name instead, so such cases pass Station A.
Ending cloudFailure(CloudSigningProblem problem, QString message, std::optional<QString> signer = u"Primary"_s,
                    std::optional<QString> code = {})
{
    return Ending{u"CloudSigningFailure"_s, std::move(message), valueName(problem), std::move(signer), std::move(code)};
}

// The documents may have been filed, so the message has a fixed beginning and only the reason
// after it varies.
Ending unknownOutcome(const QString &reason, std::optional<QString> signer = u"Primary"_s)
{
    return cloudFailure(CloudSigningProblem::outcomeUnknown, u"The documents may have reached ETA: "_s + reason,
                        std::move(signer));
}

// The creation is answered normally; steps answer the readings and cancels the withdrawals, in
// order. The tests rely on what follows when a list runs out: the job stays in its last state, so
// polls({}) remains pending until its limit, and a further withdrawal succeeds.
SigningScript polls(QList<SigningStep> steps, QList<SigningStep> cancels = {})
{
    return SigningScript{std::move(steps), std::move(cancels), std::nullopt, false};
}

// The creation's answer is lost on the way. created says whether the service made the job all the
// same, which the client cannot know without looking it up.
SigningScript lostCreation(bool created, QList<SigningStep> steps = {}, QList<SigningStep> cancels = {})
{
    return SigningScript{std::move(steps), std::move(cancels), FakeReply::dropped(), created};
}

// Fixture with a fresh database, a fake authority and a fake cloud, in which the repository's
// pauses take no real time.
class CloudSigningSubmissionTest : public AuthorityRepositoryTest
{
protected:
    // Used in place of real waiting. The count goes up before the hook runs, so beforePause sees 1
    // for the first pause and can change the cloud ahead of the next reading. With a polling
    // interval of 1 ms, the number of pauses equals the simulated milliseconds that have passed.
    static QCoro::Task<> pause(CloudSigningSubmissionTest *test, std::chrono::milliseconds delay)
    {
        ++test->pauses;
        if (test->beforePause)
            test->beforePause(test->pauses);
        test->clock.advance(delay);
        co_return;
    }

    // Created once per test, so the wrapper and the direct calls of a test work on the same
    // repository.
    std::shared_ptr<SubmissionRepositoryImpl> inner()
    {
        if (!m_inner)
            m_inner = std::make_shared<SubmissionRepositoryImpl>(db(), client, clock);
        return m_inner;
    }

    // Returns a new wrapper on each call, all around the same inner repository. Its three
    // callbacks to the fixture are the reports, the clock and the pause; they refer to the
    // fixture, so a wrapper must not outlive the test.
    std::shared_ptr<CloudSigningSubmissionRepository> repo(std::optional<QString> signerName = u"Primary"_s)
    {
        auto api = std::make_shared<CloudServerSigningApi>(std::make_shared<CloudServerClient>(cloud.url()),
                                                           cloud.credential(), u"device-1"_s);
        return std::make_shared<CloudSigningSubmissionRepository>(
            inner(), std::move(api), EtaEnvironmentKind::testing, u"en"_s, std::move(signerName),
            [this](std::optional<CloudSigningProgress> progress) {
                // Both lists grow together: pausesAtReport[i] is the number of pauses made before
                // reports[i].
                reports.append(progress);
                pausesAtReport.append(pauses);
            },
            kTiming, clock, [this](std::chrono::milliseconds delay) { return pause(this, delay); });
    }

    // Runs a submission to its end and turns either result into a comparable value.
    Ending endingOf(QByteArray body = kTwoDocuments)
    {
        try {
            // The result is dropped here; tests that care about it call submit() themselves.
            runTask(repo()->submit(std::move(body)));
        } catch (const CloudSigningFailure &f) {
            // Caught ahead of the general Failure, whose outcome carries no signer name.
            return Ending{f.typeName(), f.message(), valueName(f.problem()), f.signerName(), f.signerCode()};
        } catch (const Failure &f) {
            const FailureOutcome o = outcomeOf(f);
            return Ending{o.type, o.message, o.problem, std::nullopt, o.code};
        }
        return {};
    }

    // The stages in the order they were entered: repeats in a row are merged and the empty closing
    // report is skipped. A stage that is entered again is listed again, as in sending, signing,
    // sending.
    QList<CloudSigningStage> stages() const
    {
        QList<CloudSigningStage> list;
        for (const auto &report : reports) {
            if (report && (list.isEmpty() || list.last() != report->stage))
                list.append(report->stage);
        }
        return list;
    }

    // Counts the withdrawals of the first job only, so it suits tests that make a single one.
    int cancels() const { return cloud.signingJobs().isEmpty() ? 0 : cloud.signingJobs().first().cancels; }

    FakeCloud cloud;
    // An empty entry tells the listener that the progress display is over.
    QList<std::optional<CloudSigningProgress>> reports;
    QList<int> pausesAtReport;
    int pauses = 0;
    std::function<void(int)> beforePause;

private:
    std::shared_ptr<SubmissionRepositoryImpl> m_inner;
};

TEST_F(CloudSigningSubmissionTest, AJobRunsThroughEveryStageToTheAuthoritysAnswer)
{
    // Six steps mean six readings. Two waiting reports come before the first reading, each reading
    // adds one, and the empty report closes the list: nine in all.
    cloud.scriptNextJob(polls({SigningStep::pending(), SigningStep::claimed(0), SigningStep::claimed(1),
                               SigningStep::claimed(2), SigningStep::submitting(),
                               SigningStep::completed(202, kAnswer)}));
    const SubmissionResult result = runTask(repo()->submit(kTwoDocuments));

    // Lets the authority give the same answer to a direct post, so the comparison proves that an
    // answer passed on by the station is read just like one received directly.
    api.setReply(Endpoint::submit, FakeReply::json(202, Json::parse(kAnswer.toStdString())));
    EXPECT_EQ(result, runTask(inner()->submit(kTwoDocuments)));
    ASSERT_EQ(result.accepted.size(), 1);
    EXPECT_EQ(result.rejected.size(), 1);

    const auto progress = [](CloudSigningStage stage, int signedCount, QString signer) {
        return std::optional(CloudSigningProgress{stage, 2, signedCount, std::move(signer)});
    };
    const QList<std::optional<CloudSigningProgress>> expected{
        progress(CloudSigningStage::waiting, 0, u"Primary"_s),   progress(CloudSigningStage::waiting, 0, u"Primary"_s),
        progress(CloudSigningStage::waiting, 0, u"Primary"_s),   progress(CloudSigningStage::signing, 0, u"Station A"_s),
        progress(CloudSigningStage::signing, 1, u"Station A"_s), progress(CloudSigningStage::signing, 2, u"Station A"_s),
        progress(CloudSigningStage::sending, 2, u"Station A"_s), progress(CloudSigningStage::answered, 2, u"Station A"_s),
        std::nullopt,
    };
    EXPECT_EQ(reports, expected);

    const auto jobs = cloud.signingJobs();
    ASSERT_EQ(jobs.size(), 1);
    // The id is a random UUID of version 4 in lower case: 4 leads the third group, and 8, 9, a or
    // b the fourth. It is part of the creation request, so the client can look the job up even
    // when no answer comes back.
    static const QRegularExpression v4(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    EXPECT_TRUE(v4.match(jobs[0].id).hasMatch()) << jobs[0].id.toStdString();
    // The submission travels as a string inside the request and not as nested JSON, so its bytes
    // arrive unchanged.
    EXPECT_EQ(jobs[0].request, (Json{{"id", jobs[0].id.toStdString()}, {"environment", "testing"},
                                     {"submission", kTwoDocuments.toStdString()}, {"language", "en"}}));
    EXPECT_EQ(jobs[0].reads, 6);
    // As many pauses as readings: each reading, the first included, comes after a pause.
    EXPECT_EQ(pauses, 6);
}

// Nothing in such a submission needs a signature, so the body is posted unchanged, the cloud gets
// no request and no progress is reported.
TEST_F(CloudSigningSubmissionTest, AVersion09SubmissionGoesStraightToTheAuthority)
{
    const QByteArray body = R"({"documents":[{"documentTypeVersion":"0.9","signatures":[]}]})";
    runTask(repo()->submit(body));
    const auto posted = authority.requests(u"/api/v1.0/documentsubmissions"_s);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].body, body);
    EXPECT_TRUE(cloud.server().requests().isEmpty());
    EXPECT_TRUE(reports.isEmpty());
}

// Saved through the wrapper and found through the inner repository, which shows that the call was
// passed on; the cloud has no part in it.
TEST_F(CloudSigningSubmissionTest, OtherOperationsAreTheAuthoritysRepository)
{
    LocalSubmission local;
    local.id = u"local-1"_s;
    local.environmentKey = u"testing"_s;
    local.submittedAt = clock.nowUtc();
    auto repository = repo();
    runTask(repository->saveLocal(local));
    EXPECT_EQ(runTask(inner()->findLocal(u"local-1"_s))->id, u"local-1"_s);
    EXPECT_EQ(runTask(repository->findLocal(u"local-1"_s))->environmentKey, u"testing"_s);
    EXPECT_TRUE(cloud.server().requests().isEmpty());
}

// One row of the table below. The name also becomes part of the test's name, so it must stay
// unique after its punctuation has been replaced.
struct FailureCase
{
    const char *name;
    SigningScript script;
    Ending expected;
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes only the parameter interface, because the fixture already brings the GoogleTest base class
// that TestWithParam would add a second time.
class CloudSigningFailureTable : public CloudSigningSubmissionTest, public ::testing::WithParamInterface<FailureCase>
{
};

// Whatever goes wrong, the last report clears the progress. The authority must see no request
// either: posting directly after a failed job could file the same documents twice.
TEST_P(CloudSigningFailureTable, EndsWithTheFailureAndClearsTheProgress)
{
    cloud.scriptNextJob(GetParam().script);
    EXPECT_EQ(endingOf(), GetParam().expected);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), std::nullopt);
    EXPECT_TRUE(authority.requestsUnder(u"/api/"_s).isEmpty());
}

// Serves as the answer to a reading as well as to a withdrawal, so one row can make either or both
// of them fail.
const SigningStep kServerError = SigningStep::answer(FakeReply::json(500, Json::object()));
const QString kServerFailed = u"The cloud service failed (HTTP 500)"_s;
// What a dropped creation yields. It is reported when the withdrawal is confirmed, and it is
// quoted as the reason when the service falls silent.
const QString kUnreachable = u"Cannot reach the cloud service"_s;

// Removes one key from the result of a completed job, for an answer that arrives incomplete.
SigningStep completedWithout(const char *key)
{
    SigningStep step = SigningStep::completed(202, kAnswer);
    step.fields["result"].erase(key);
    return step;
}

// Compare rows in pairs to see the rule. A job pending past its limit is withdrawn and ends as
// signerOffline; the same job with a withdrawal answered 500 ends as outcomeUnknown, because a
// station may still send it. Likewise a lost creation whose look-up fails reports its network
// failure only if the withdrawal succeeds. States that say the job ended unsent, such as
// cancelled, expired or failed, need no withdrawal, while an answer of the authority that cannot
// be read leaves the outcome unknown.
INSTANTIATE_TEST_SUITE_P(
    Rows, CloudSigningFailureTable,
    ::testing::Values(
        FailureCase{"creation refused",
                    SigningScript{{}, {}, FakeCloud::refusal(409, u"no_signer"_s), false},
                    cloudFailure(CloudSigningProblem::noSigner, u"The company has no signer"_s, std::nullopt)},
        FailureCase{"creation unanswered and no job", lostCreation(false),
                    Ending{u"NotFoundFailure"_s, u"No such signing job"_s, QString(), std::nullopt, u"job_not_found"_s}},
        FailureCase{"creation unanswered, look-up failing, withdrawn", lostCreation(true, {kServerError}),
                    Ending{u"NetworkFailure"_s, kUnreachable, u"offline"_s}},
        // A service that keeps no withdrawn ids could still make the job from a creation on its way.
        FailureCase{"creation unanswered, look-up failing, withdrawal finds no job",
                    lostCreation(true, {kServerError},
                                 {SigningStep::answer(FakeCloud::refusal(404, u"job_not_found"_s))}),
                    unknownOutcome(u"No such signing job"_s)},
        FailureCase{"creation answered without a job and no job made",
                    SigningScript{{}, {}, FakeReply::json(201, Json::object()), false},
                    Ending{u"NotFoundFailure"_s, u"No such signing job"_s, QString(), std::nullopt, u"job_not_found"_s}},
        FailureCase{"creation answered without a job, look-up and withdrawal failing",
                    SigningScript{{kServerError}, {kServerError}, FakeReply::json(201, Json::object()), true},
                    unknownOutcome(kServerFailed)},
        FailureCase{"creation unanswered, look-up and withdrawal failing",
                    lostCreation(true, {kServerError}, {kServerError}), unknownOutcome(kServerFailed)},
        FailureCase{"pending past the limit", polls({}),
                    cloudFailure(CloudSigningProblem::signerOffline, u"No signer took the documents in time"_s)},
        FailureCase{"claimed without progress", polls({SigningStep::claimed(1)}),
                    cloudFailure(CloudSigningProblem::signerStopped,
                                 u"The signer stopped before sending the documents"_s, u"Station A"_s)},
        FailureCase{"cancelled", polls({SigningStep::cancelled()}),
                    cloudFailure(CloudSigningProblem::signerOffline, u"The job ended unsent (cancelled)"_s)},
        FailureCase{"expired", polls({SigningStep::claimed(0), SigningStep::expired()}),
                    cloudFailure(CloudSigningProblem::signerOffline, u"The job ended unsent (expired)"_s,
                                 u"Station A"_s)},
        FailureCase{"failed: ETA credentials", polls({SigningStep::failed(u"eta_credentials"_s)}),
                    Ending{u"AuthFailure"_s, u"ETA rejected the ERP credentials the signer used"_s,
                           u"credentialsRejected"_s}},
        FailureCase{"failed: ETA login", polls({SigningStep::failed(u"eta_login"_s)}),
                    cloudFailure(CloudSigningProblem::etaUnreachable, u"The signer could not reach ETA"_s,
                                 u"Primary"_s, u"eta_login"_s)},
        FailureCase{"failed: server unreachable", polls({SigningStep::failed(u"server_unreachable"_s)}),
                    cloudFailure(CloudSigningProblem::etaUnreachable, u"The signer could not reach ETA"_s,
                                 u"Primary"_s, u"server_unreachable"_s)},
        FailureCase{"failed: issuer mismatch", polls({SigningStep::failed(u"issuer_mismatch"_s)}),
                    cloudFailure(CloudSigningProblem::rejected, u"The signer refused the documents"_s, u"Primary"_s,
                                 u"issuer_mismatch"_s)},
        FailureCase{"failed: another code", polls({SigningStep::claimed(0), SigningStep::failed(u"token_missing"_s)}),
                    cloudFailure(CloudSigningProblem::signerProblem, u"The signer could not sign: token_missing"_s,
                                 u"Station A"_s, u"token_missing"_s)},
        FailureCase{"failed without a code", polls({SigningStep::failed(std::nullopt)}),
                    cloudFailure(CloudSigningProblem::signerProblem, u"The signer could not sign: unknown reason"_s)},
        FailureCase{"unknown", polls({SigningStep::submitting(), SigningStep::unknown(u"ETA timed out"_s)}),
                    unknownOutcome(u"ETA timed out"_s)},
        FailureCase{"submitting past the limit", polls({SigningStep::submitting()}),
                    unknownOutcome(u"ETA's answer didn't come in time"_s)},
        FailureCase{"withdrawal failing", polls({}, {kServerError}), unknownOutcome(kServerFailed)},
        FailureCase{"reading refused", polls({SigningStep::answer(FakeCloud::refusal(403, u"forbidden"_s, u"No"_s))}),
                    unknownOutcome(u"No"_s)},
        FailureCase{"reading finds no job",
                    polls({SigningStep::answer(FakeCloud::refusal(404, u"job_not_found"_s))}),
                    unknownOutcome(u"No such signing job"_s)},
        FailureCase{"reading without a job", polls({SigningStep::answer(FakeReply::json(200, Json::object()))}),
                    unknownOutcome(u"The cloud service sent no job"_s)},
        FailureCase{"completed 2xx that is not JSON", polls({SigningStep::completed(202, "<html>")}),
                    unknownOutcome(u"ETA's answer could not be read"_s)},
        FailureCase{"completed without a status", polls({completedWithout("httpStatus")}),
                    unknownOutcome(u"the signer sent ETA's answer without its HTTP status"_s)}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores here, so "failed: ETA login"
        // becomes failed__ETA_login. The cast is needed because isalnum is undefined for negative
        // characters.
        std::string name;
        for (const char *c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// The job itself completes; it is the authority that answered 400. The caller must get the same
// type, message and code as from a direct post, so both ways are run with one refusal and
// compared.
TEST_F(CloudSigningSubmissionTest, ARefusalOfTheAuthorityIsTheFailureOfADirectPost)
{
    const Json refusal{{"error", {{"code", "MaximumSizeExceeded"}, {"message", "Submission too large"}}}};
    cloud.scriptNextJob(polls({SigningStep::completed(400, QByteArray::fromStdString(refusal.dump()))}));
    const FailureOutcome remote = failureOf(repo()->submit(kTwoDocuments));

    api.setReply(Endpoint::submit, FakeReply::json(400, refusal));
    const FailureOutcome direct = failureOf(inner()->submit(kTwoDocuments));
    EXPECT_EQ(remote, direct);
    EXPECT_EQ(remote.code, u"MaximumSizeExceeded"_s);
}

// The station claims the job just as it is being withdrawn. After 45 pauses the pending limit is
// reached and the withdrawal is answered with claimed, so signing is followed from there. Nothing
// progresses for another 60 pauses, and the second withdrawal succeeds.
TEST_F(CloudSigningSubmissionTest, AWithdrawalAnsweredClaimedGoesOnAtOnceWithSigning)
{
    LogCapture log(u"CloudSigning");
    cloud.scriptNextJob(polls({}, {SigningStep::claimed(0)}));
    EXPECT_EQ(endingOf(), cloudFailure(CloudSigningProblem::signerStopped,
                                       u"The signer stopped before sending the documents"_s, u"Station A"_s));
    EXPECT_EQ(stages(), (QList{CloudSigningStage::waiting, CloudSigningStage::signing}));
    // Index of the first signing report, used to look up the pause count recorded with it.
    const qsizetype firstSigning = std::distance(
        reports.begin(), std::find_if(reports.begin(), reports.end(), [](const auto &r) {
            return r && r->stage == CloudSigningStage::signing;
        }));
    // The reading after the 45th pause led to the withdrawal: no pause came between.
    EXPECT_EQ(pausesAtReport[firstSigning], 45);
    EXPECT_EQ(cancels(), 2);
    EXPECT_EQ(pauses, 45 + 60);
    // Only the withdrawal that took effect is logged, with the problem it led to.
    EXPECT_EQ(log.lines(), QStringList{u"Job "_s + cloud.signingJobs().first().id + u" withdrawn: signerStopped"_s});
}

// The first withdrawal goes out at pause 45. Two answers still say pending, so it is repeated at
// 46 and 47, and the third is confirmed: three withdrawals, 47 pauses.
TEST_F(CloudSigningSubmissionTest, AWithdrawalAnsweredUnfinishedIsAskedAgainOncePerPoll)
{
    cloud.scriptNextJob(polls({}, {SigningStep::pending(), SigningStep::pending()}));
    EXPECT_EQ(endingOf(),
              cloudFailure(CloudSigningProblem::signerOffline, u"No signer took the documents in time"_s));
    EXPECT_EQ(cancels(), 3);
    EXPECT_EQ(pauses, 47);
}

// Each signed count lasts 59 readings, one short of the limit of 60. The 177 readings together
// stay within it only because every newly signed document starts the limit afresh.
TEST_F(CloudSigningSubmissionTest, SigningThatProgressesBeforeEachLimitIsNeverWithdrawn)
{
    QList<SigningStep> steps;
    for (int signedCount = 0; signedCount < 3; ++signedCount) {
        for (int i = 0; i < 59; ++i)
            steps.append(SigningStep::claimed(signedCount));
    }
    steps << SigningStep::submitting() << SigningStep::completed(202, kAnswer);
    cloud.scriptNextJob(polls(steps));
    EXPECT_EQ(endingOf(), Ending{});
    EXPECT_EQ(cancels(), 0);
    EXPECT_EQ(reports.last(), std::nullopt);
}

// The tenth reading is the first to say submitting, and 180 pauses later the limit ends the wait
// at 190. Had the second submitting, at reading 16, restarted it, the end would come at 196.
// Restarting would be wrong because the documents may have gone out the first time.
TEST_F(CloudSigningSubmissionTest, TheAnswerLimitRunsFromTheFirstSendingEvenAfterAReturnToClaimed)
{
    QList<SigningStep> steps;
    for (int i = 0; i < 9; ++i)
        steps.append(SigningStep::pending());
    steps.append(SigningStep::submitting());
    for (int i = 0; i < 5; ++i)
        steps.append(SigningStep::claimed(1));
    steps.append(SigningStep::submitting());
    cloud.scriptNextJob(polls(steps));
    EXPECT_EQ(endingOf(), unknownOutcome(u"ETA's answer didn't come in time"_s, u"Station A"_s));
    EXPECT_EQ(pauses, 190);
    EXPECT_EQ(stages(), (QList{CloudSigningStage::waiting, CloudSigningStage::sending, CloudSigningStage::signing,
                               CloudSigningStage::sending}));
}

TEST_F(CloudSigningSubmissionTest, AnAnswerEndsASilenceAndALaterSilenceCountsAnew)
{
    cloud.scriptNextJob(polls({SigningStep::submitting()}));
    // Readings 2 to 60 fail, which is just under the limit of 60, and reading 61 is answered. The
    // second silence starts with reading 70 and is given up at 130, so the earlier failures were
    // forgotten. The job has been submitting since reading 1, whose own limit of 180 is not
    // reached.
    beforePause = [this](int pause) { cloud.setSigningSilent((pause >= 2 && pause <= 60) || pause >= 70); };
    EXPECT_EQ(endingOf(), unknownOutcome(u"the cloud service stopped answering ("_s + kUnreachable + u')'));
    EXPECT_EQ(pauses, 130);
}

// The job exists although its creation was never answered, so it is looked up by its id and
// followed to the end, without a withdrawal or a second creation.
TEST_F(CloudSigningSubmissionTest, ALostCreationAnswerIsFollowedByTheJobFound)
{
    LogCapture log(u"CloudSigning");
    cloud.scriptNextJob(lostCreation(true, {SigningStep::claimed(1), SigningStep::completed(202, kAnswer)}));
    EXPECT_EQ(endingOf(), Ending{});
    ASSERT_EQ(cloud.signingJobs().size(), 1);
    EXPECT_EQ(cloud.signingJobs().first().cancels, 0);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(u"Job "_s + cloud.signingJobs().first().id
                                                + u": no answer to its creation, looking it up (NetworkFailure"_s))
        << log.lines().first().toStdString();
}

// A 201 whose body holds no job is handled like a lost answer: the job is looked up and followed.
TEST_F(CloudSigningSubmissionTest, ACreationAnsweredWithoutItsJobIsFollowedByTheJobFound)
{
    cloud.scriptNextJob(SigningScript{{SigningStep::claimed(1), SigningStep::completed(202, kAnswer)},
                                      {},
                                      FakeReply::json(201, Json{{"accepted", true}}),
                                      true});
    EXPECT_EQ(endingOf(), Ending{});
    ASSERT_EQ(cloud.signingJobs().size(), 1);
    EXPECT_EQ(cloud.signingJobs().first().cancels, 0);
}

// A job the look-up does not find may still be made by a slow creation: its id is withdrawn first,
// so that such a creation is refused and nothing can be sent.
TEST_F(CloudSigningSubmissionTest, AJobNotFoundAfterALostCreationHasItsIdWithdrawn)
{
    cloud.scriptNextJob(lostCreation(false));
    EXPECT_EQ(endingOf().type, u"NotFoundFailure"_s);
    ASSERT_EQ(cloud.withdrawnIds().size(), 1);
    // The id withdrawn must be the one the creation carried, because the service can recognise a
    // late creation only by it.
    const QString id = cloud.withdrawnIds().first();
    const RecordedRequest creation = cloud.server().requests(u"/signing/jobs"_s).first();
    EXPECT_EQ(QString::fromStdString(Json::parse(creation.body.toStdString()).value("id", std::string())), id);

    // The creation landing now is refused.
    CloudServerSigningApi api(std::make_shared<CloudServerClient>(cloud.url()), cloud.credential(), u"device-1"_s);
    // Repeats the creation with the withdrawn id, as if the lost request arrived only now.
    EXPECT_THROW(runTask(api.create(EtaEnvironmentKind::testing, id, u"en"_s, QString::fromUtf8(kTwoDocuments))),
                 Failure);
    EXPECT_TRUE(cloud.signingJobs().isEmpty());
}

// A creation whose answer was lost and that the service makes only after the look-up found
// nothing: only a confirmed withdrawal counts as unsent; otherwise the job is followed or its
// outcome is unknown, never sent back to draft while it may be signed.
TEST_F(CloudSigningSubmissionTest, AJobMadeAfterItsLookUpIsUnsentOnlyWhenItsWithdrawalIsConfirmed)
{
    struct Case
    {
        const char *name;
        // Number of requests the service answers after the lost creation before it makes the job:
        // 1 is the look-up alone, 2 the look-up and the withdrawal.
        int madeAfter;
        // Whether the service remembers an id withdrawn without a job, and so refuses a creation
        // that arrives later.
        bool keepsWithdrawnIds;
        QList<SigningStep> cancels;
        Ending expected;
        std::optional<std::string> jobStatus; // none: no job was made
    };
    // The failure of the look-up itself, passed on once nothing can be sent any more.
    const Ending unsent{u"NotFoundFailure"_s, u"No such signing job"_s, QString(), std::nullopt, u"job_not_found"_s};
    const QList<Case> cases{
        {"made before the withdrawal, withdrawn", 1, true, {}, unsent, "cancelled"},
        {"made before the withdrawal, already taken", 1, true, {SigningStep::claimed(0)}, Ending{}, "completed"},
        {"made after a withdrawal the service keeps", 2, true, {}, unsent, std::nullopt},
        {"made after a withdrawal the service refused", 2, false, {}, unknownOutcome(u"No such signing job"_s),
         "pending"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cloud.setKeepsWithdrawnIds(c.keepsWithdrawnIds);
        // The steps come into play only if the job is followed. That is the second row, where the
        // withdrawal is answered with claimed and the submission then succeeds. In the last row
        // the job is left pending and a station could still take it, hence the unknown outcome.
        SigningScript script = lostCreation(false, {SigningStep::claimed(2), SigningStep::completed(202, kAnswer)},
                                            c.cancels);
        script.madeAfter = c.madeAfter;
        cloud.scriptNextJob(script);
        // All cases share one cloud and its jobs add up, so each case looks at the difference and
        // at the last job.
        const qsizetype before = cloud.signingJobs().size();
        EXPECT_EQ(endingOf(), c.expected);
        const QList<FakeCloud::SigningJob> jobs = cloud.signingJobs();
        ASSERT_EQ(jobs.size() - before, c.jobStatus ? 1 : 0);
        if (c.jobStatus) {
            EXPECT_EQ(jobs.last().state.value("status", std::string()), *c.jobStatus);
        }
    }
}

// The look-up fails, so the job is withdrawn, but a station has signed both documents by then. The
// signing stage below comes from the withdrawal's answer, as no reading says claimed; the next
// readings bring sending and the authority's answer.
TEST_F(CloudSigningSubmissionTest, ALostCreationWhoseWithdrawalComesTooLateIsFollowed)
{
    cloud.scriptNextJob(lostCreation(true, {kServerError, SigningStep::submitting(), SigningStep::completed(202, kAnswer)},
                                     {SigningStep::claimed(2)}));
    EXPECT_EQ(endingOf(), Ending{});
    EXPECT_EQ(stages(), (QList{CloudSigningStage::waiting, CloudSigningStage::signing, CloudSigningStage::sending,
                               CloudSigningStage::answered}));
    EXPECT_EQ(reports.last(), std::nullopt);
}

} // namespace
} // namespace ravlo::test
