/*
 * Drives the sign-and-send controller end to end and checks what the fake authority received, what
 * the draft store holds afterwards and which outcome the run reports. The base fixture routes
 * submission POSTs to a replaceable answer function and records a copy of the run at each change
 * signal, so tests can check both the final state and the steps on the way. Two derived fixtures
 * build the service container anew over the same database: one swaps in a remote signer that
 * fails, the other signs on a software token with scripted PIN answers. Both must do so before the
 * base setup runs, because that setup takes the controller from the container. A last test without
 * a fixture checks the order of the outcome rules on hand-built runs.
 */
#include "presentation/features/invoice_editor/editor_fixture.h"
#include "presentation/features/invoices/invoice_entries.h"
#include "presentation/features/invoices/send_panel_content.h"

#include "core/json/raw_json_parser.h"
#include "domain/services/canonical_serializer.h"
#include "support/log_capture.h"
#include "support/openssl_cli.h"
#include "support/scripted_pin.h"
#include "support/softhsm_token.h"
#include "support/time_scale.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace ravlo::test {
namespace {

constexpr auto kSubmitPath = u"/api/v1.0/documentsubmissions";

// The one run over a real SQLite file, the real use case, repositories and tracker, and the fake
// authority on loopback.
class SignAndSendRunTest : public EditorTest
{
protected:
    void SetUp() override
    {
        connect();
        saveProfile();
        // The route looks up `answer` at each request, so a test can replace it after setup. The
        // count goes up before the call, which makes the number passed on 1-based: n == 1 is the
        // first POST. Sends made outside the run count too.
        authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s, [this](const RecordedRequest &request) {
            ++posts;
            return answer(request, posts);
        });
        runs = c().read(services->invoices.signAndSendProvider);
        // Copies the run at each change, so that short-lived states can be checked once the run is
        // over. After dismiss() there is no run to copy, hence the check.
        QObject::connect(runs.get(), &SignAndSendController::changed, runs.get(), [this] {
            if (runs->run())
                seen.append(*runs->run());
        });
    }

    // A valid one-line draft of the given version, stored as a draft.
    DraftRecord stored(int n, const QString &version = u"0.9"_s)
    {
        // The id and the internal id share the number: stored(3) gives d3 and INV-3. Tests rely on
        // this when they look drafts up by a literal id.
        InvoiceDraft d;
        d.id = u"d"_s + QString::number(n);
        d.internalId = u"INV-"_s + QString::number(n);
        d.documentVersion = version;
        // Issued an hour ago, so the date is already past when the run checks the draft.
        d.dateTimeIssued = Clock::system().now().toUtc().add(-1h);
        d.activityCode = u"4620"_s;
        d.issuer = PartyDraft{PartyType::business, u"100200300"_s, u"Seller Co"_s, cairo()};
        d.receiver = PartyDraft{PartyType::business, u"200300400"_s, u"Buyer Co"_s, cairo()};
        LineDraft line;
        line.id = u"L1"_s;
        line.description = u"Widget"_s;
        line.itemType = ItemType::egs;
        line.itemCode = u"EG-100200300-1"_s;
        line.unitType = u"EA"_s;
        line.quantity = Decimal(1);
        line.unitPrice = Decimal(100);
        // One unit at 100 with 14 percent tax comes to 114.00, the total saved with the draft
        // below. Changing the quantity, price or rate means changing that text and the 228.00
        // expected for two drafts.
        line.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
        d.lines = {line};
        auto drafts = c().read(services->repositories.draftRepositoryProvider);
        runTask(drafts->save(env(), d, u"114.00"_s));
        // Read back from the store, so the test holds the record as saved. The qualified name is
        // needed because this overload hides the base one that takes an id.
        return *EditorTest::stored(d.id);
    }

    QList<DraftRecord> storedDrafts(int count, int from = 1)
    {
        // Numbers run from `from` upwards, so index i in the list is draft d(i + 1) with the
        // default start.
        QList<DraftRecord> records;
        for (int i = from; i < from + count; ++i)
            records.append(stored(i));
        return records;
    }

    // Needs an existing run: before start() and after dismiss() there is nothing to dereference,
    // and tests ask runs->run() instead. The reference follows the live run, so a test comparing
    // before and after must take a copy.
    const SendRun &run() const { return *runs->run(); }
    QList<RecordedRequest> sent() const { return authority.requests(QString::fromUtf16(kSubmitPath)); }
    QList<int> documentsPerPost() const
    {
        // One entry for each POST, in the order of the recorded requests, so a list such as {50,
        // 10} shows both how many batches went out and how the drafts were split.
        QList<int> counts;
        for (const RecordedRequest &r : sent())
            counts.append(int(Json::parse(r.body.toStdString())["documents"].size()));
        return counts;
    }

    // By default each submission is accepted. A test that wants refusals, delays or dropped
    // connections assigns its own function before it starts the run.
    std::function<FakeReply(const RecordedRequest &, int)> answer = [](const RecordedRequest &r, int) {
        return FakeInvoicingApi::submissionVerdict(r, true);
    };
    int posts = 0;
    std::shared_ptr<SignAndSendController> runs;
    QList<SendRun> seen;
};

TEST_F(SignAndSendRunTest, StartIsIgnoredWithoutDraftsOrWhileARunGoesOn)
{
    // An empty list creates no run at all, rather than one that is finished at once.
    runTask(runs->start({}));
    EXPECT_FALSE(runs->run());

    const auto records = storedDrafts(2);
    auto first = runs->start(records);
    // The run exists before its first wait.
    ASSERT_TRUE(runs->busy());
    // The total is known from the start: two drafts of 114.00 make 228.00. Version 0.9 drafts need
    // no signature and no remote signer is set up, so neither cloud nor signer is given.
    EXPECT_EQ(run().drafts.size(), 2);
    EXPECT_EQ(run().total, Decimal::fromString("228.00"));
    EXPECT_TRUE(run().visible);
    EXPECT_FALSE(run().cloud);
    EXPECT_FALSE(run().signer);

    // A second start during a run is dropped, not queued: the run keeps its two drafts and the
    // single POST below holds just those two.
    runTask(runs->start({stored(9)}));
    EXPECT_EQ(run().drafts.size(), 2);
    runs->dismiss(); // not while running
    runs->hide();    // the run goes on hidden
    // Reading the run here also proves that the dismiss() above had no effect, since a dismissed
    // run could not be dereferenced.
    EXPECT_FALSE(run().visible);
    runTask(std::move(first));

    EXPECT_EQ(run().outcome(), SendOutcome::sent);
    EXPECT_EQ(documentsPerPost(), (QList<int>{2}));
    runs->show();
    EXPECT_TRUE(run().visible);
    // Once the run has finished, the same call does remove it.
    runs->dismiss();
    EXPECT_FALSE(runs->run());
}

TEST_F(SignAndSendRunTest, ARunOfVersion09DraftsSendsWithoutSigningAndIsTracked)
{
    runTask(runs->start(storedDrafts(3)));
    EXPECT_FALSE(run().signs());
    EXPECT_EQ(run().outcome(), SendOutcome::sent);
    EXPECT_EQ(run().report->accepted, 3);
    EXPECT_EQ(run().checked, 3);
    ASSERT_TRUE(run().checkedAt && run().sendingAt && run().finishedAt);
    // checkedAt only once the last draft was handled.
    for (const SendRun &r : seen)
        EXPECT_EQ(r.checkedAt.has_value(), r.checked == 3) << r.checked;
    // The accepted submission is polled.
    const QString id = run().report->submissions.first().submissionId.value();
    EXPECT_TRUE(test::waitUntil(
        [&] { return !authority.requestsUnder(u"/api/v1.0/documentsubmissions/"_s + id).isEmpty(); }, 6000));

    // Whether a run signs depends on the version of its drafts: the three 0.9 drafts above gave
    // false, and a single 1.0 draft gives true. The run is built by hand, so no signer is needed.
    InvoiceDraft signedDraft = stored(7).draft;
    signedDraft.documentVersion = u"1.0"_s;
    SendRun one;
    one.drafts = {signedDraft};
    EXPECT_TRUE(one.signs());
}

TEST_F(SignAndSendRunTest, ManyDraftsGoInBatchesEachStampedWhenItIsSent)
{
    runTask(runs->start(storedDrafts(120)));

    // A batch holds at most 50 drafts, so 120 split into 50, 50 and 20.
    EXPECT_EQ(documentsPerPost(), (QList<int>{50, 50, 20}));
    QList<std::pair<int, int>> batches;
    std::optional<DateTime> lastStamp;
    for (const SendRun &r : seen) {
        // Keeps the first snapshot of each batch. Number 0 means that no batch has started, and
        // later snapshots with the same number only report progress inside that batch.
        if (r.submission == 0 || (!batches.isEmpty() && batches.last().first == r.submission))
            continue;
        batches.append({r.submission, r.submissions});
        // Each batch is stamped anew when it starts.
        ASSERT_TRUE(r.sendingAt);
        // Equal stamps pass, because two batches may start within the same clock tick. Only a
        // stamp that goes backwards is wrong.
        if (lastStamp) {
            EXPECT_FALSE(r.sendingAt->isBefore(*lastStamp));
        }
        lastStamp = r.sendingAt;
    }
    EXPECT_EQ(batches, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(run().outcome(), SendOutcome::sent);
    EXPECT_EQ(run().report->accepted, 120);
}

TEST_F(SignAndSendRunTest, DraftsThatAllHaveProblemsPostNothingAndFail)
{
    auto drafts = c().read(services->repositories.draftRepositoryProvider);
    QList<DraftRecord> records;
    for (int i = 1; i <= 2; ++i) {
        DraftRecord r = stored(i);
        // A receiver without a name fails validation. The changed draft is saved and read again,
        // so that the record handed to the run and the one in the store agree.
        r.draft.receiver.name.clear();
        runTask(drafts->save(env(), r.draft));
        records.append(*EditorTest::stored(r.draft.id));
    }
    runTask(runs->start(records));

    EXPECT_TRUE(sent().isEmpty());
    // With no draft left to send, no batch is ever planned, and the run ends as failed although no
    // request went wrong. The issues keep the order in which the drafts were given.
    EXPECT_EQ(run().submissions, 0);
    EXPECT_EQ(run().outcome(), SendOutcome::failed);
    ASSERT_EQ(run().report->issuesByInternalId.size(), 2);
    EXPECT_EQ(run().report->issuesByInternalId[0].first, u"INV-1"_s);
    EXPECT_EQ(run().report->issuesByInternalId[1].first, u"INV-2"_s);
}

TEST_F(SignAndSendRunTest, DraftsThatAllMayHaveReachedTheAuthorityAreNamedAsLeftOut)
{
    const QList<DraftRecord> records = storedDrafts(2);
    // Their last sending went unanswered after they were picked.
    auto drafts = c().read(services->repositories.draftRepositoryProvider);
    // Only the store changes; the records in hand still say draft. The run must therefore go by
    // the stored status, or it would send documents again that the authority may already have.
    for (const DraftRecord &r : records)
        runTask(drafts->updateStatus(r.draft.id, DraftStatus::unknown));
    runTask(runs->start(records));

    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(run().outcome(), SendOutcome::failed);
    EXPECT_EQ(run().report->leftOut, (QStringList{u"INV-1"_s, u"INV-2"_s}));
    for (const DraftRecord &r : records)
        EXPECT_EQ(EditorTest::stored(r.draft.id)->status, DraftStatus::unknown);
    // The left-out drafts must also reach the user: the panel shows one box, which says why
    // nothing was sent again.
    const PanelContent panel = panelContent(run(), lookupAppLocalizations(u"en"), {}, {}, false);
    ASSERT_EQ(panel.boxes.size(), 1);
    EXPECT_TRUE(panel.boxes.first().text.startsWith(u"Not sent again, they were sent already or may have reached ETA: "_s))
        << panel.boxes.first().text.toStdString();
}

TEST_F(SignAndSendRunTest, ALostAnswerGivesAnUnknownOutcomeThatIsNotTracked)
{
    // The request arrives and is recorded, but the connection ends without a reply, so the sender
    // cannot know whether the documents were taken.
    answer = [](const RecordedRequest &, int) { return FakeReply::dropped(); };
    runTask(runs->start(storedDrafts(2)));

    EXPECT_EQ(run().outcome(), SendOutcome::unknown);
    ASSERT_EQ(run().report->submissions.size(), 1);
    const LocalSubmission &s = run().report->submissions.first();
    // Without an answer there is no submission id from the authority. The submission is kept under
    // a local id, and the tracker has nothing to ask for.
    EXPECT_TRUE(s.id.startsWith(u"local-"_s));
    EXPECT_FALSE(s.submissionId);
    QTest::qWait(2500); // past the tracker's first step
    EXPECT_TRUE(authority.requestsUnder(u"/api/v1.0/documentsubmissions/"_s).isEmpty());
}

TEST_F(SignAndSendRunTest, ARefusedSecondBatchFailsTheRunAndTheFirstStillCounts)
{
    answer = [](const RecordedRequest &r, int n) {
        // Sixty drafts make batches of 50 and 10, and only the second is refused. The first stays
        // accepted, so the report carries 50 accepted documents together with a failure, and the
        // failure decides the outcome.
        return n == 2 ? FakeReply::json(400, Json{{"error", {{"code", "BadRequest"}, {"message", "Refused"}}}})
                      : FakeInvoicingApi::submissionVerdict(r, true);
    };
    runTask(runs->start(storedDrafts(60)));

    EXPECT_EQ(documentsPerPost(), (QList<int>{50, 10}));
    EXPECT_EQ(run().outcome(), SendOutcome::failed);
    EXPECT_EQ(run().report->accepted, 50);
    EXPECT_TRUE(run().report->failure);
}

TEST_F(SignAndSendRunTest, RetrySendsOnlyTheDraftsStillInDraftStatus)
{
    answer = [](const RecordedRequest &r, int n) {
        // Only the first POST is refused. A plain refusal leaves the three drafts in draft status,
        // which is what lets retry() pick them up again.
        return n == 1 ? FakeReply::json(400, Json{{"error", {{"code", "BadRequest"}}}})
                      : FakeInvoicingApi::submissionVerdict(r, true);
    };
    runTask(runs->start(storedDrafts(3)));
    ASSERT_EQ(run().outcome(), SendOutcome::failed);
    // Meanwhile one of them was sent from elsewhere and another deleted.
    auto drafts = c().read(services->repositories.draftRepositoryProvider);
    runTask(drafts->updateStatus(u"d1"_s, DraftStatus::submitted));
    runTask(drafts->remove(u"d2"_s));

    // Of d1, d2 and d3 only d3 is still stored as a draft, so the retry replaces the run with one
    // of a single document. The POST sizes are then 3 and 1.
    runTask(runs->retry());
    ASSERT_EQ(run().drafts.size(), 1);
    EXPECT_EQ(run().drafts.first().id, u"d3"_s);
    EXPECT_EQ(run().outcome(), SendOutcome::sent);
    EXPECT_EQ(documentsPerPost(), (QList<int>{3, 1}));

    // Nothing left to send: the finished run stays as it is.
    const SendRun before = run();
    // d3 is submitted by now, so this call finds no draft. It must neither post nor start an empty
    // run in place of the finished one, which the unchanged finish time shows.
    runTask(runs->retry());
    EXPECT_EQ(run().drafts.first().id, u"d3"_s);
    EXPECT_EQ(run().finishedAt, before.finishedAt);
    EXPECT_EQ(sent().size(), 2);
}

TEST_F(SignAndSendRunTest, RemoteProgressStampsPickUpAndSendingOnceAndNothingAfterTheEnd)
{
    // The delayed answer keeps the run going while the test feeds progress in by hand. Without the
    // delay the run could end before the first progress value is set.
    answer = [](const RecordedRequest &r, int) { return FakeInvoicingApi::submissionVerdict(r, true).after(300ms); };
    auto progress = c().read(services->signing.cloudSigningProgressProvider.holder());
    auto running = runs->start(storedDrafts(1));
    ASSERT_TRUE(test::waitUntil([&] { return run().submission == 1; }, 5000));

    progress->set(CloudSigningProgress{CloudSigningStage::answered, 1, 1, u"Desk"_s});
    ASSERT_TRUE(run().pickedUpAt && run().sendingAt);
    const DateTime stamped = *run().pickedUpAt;
    EXPECT_EQ(run().progress->signer, u"Desk"_s);
    // A time once stamped stays.
    progress->set(CloudSigningProgress{CloudSigningStage::sending, 1, 1, u"Desk"_s});
    EXPECT_EQ(*run().pickedUpAt, stamped);
    runTask(std::move(running));

    // A copy, since the progress set next belongs to no run and must leave the finished one
    // unchanged.
    const SendRun after = run();
    progress->set(CloudSigningProgress{CloudSigningStage::signing, 2, 0, u"Other"_s});
    EXPECT_EQ(run().progress, after.progress);
}

TEST_F(SignAndSendRunTest, AStorageFailureStopsTheRunWithItsError)
{
    // The draft has to be stored before the triggers exist, as they abort every insert and update
    // on the table.
    const auto records = storedDrafts(1);
    LogCapture logs(u"SignAndSend");
    // The draft store refuses every write from now on.
    for (const char *when : {"INSERT", "UPDATE"})
        sql(u"CREATE TRIGGER refuse_%1 BEFORE %1 ON drafts BEGIN SELECT RAISE(ABORT, 'disk gone'); END"_s.arg(
            QLatin1String(when)));
    runTask(runs->start(records));

    EXPECT_TRUE(run().finishedAt);
    EXPECT_EQ(run().outcome(), SendOutcome::failed);
    // The error ends the run before a report exists, so the failure comes from the run itself.
    // Nothing was posted either: a draft write is tried before the request goes out, and its
    // failure stops the send.
    EXPECT_FALSE(run().report);
    ASSERT_TRUE(run().failure());
    EXPECT_EQ(run().failure()->kind(), Failure::Kind::storage);
    EXPECT_TRUE(logs.lines(LogLevel::warning).join(u'\n').contains(u"Sign & send stopped"_s));
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(SignAndSendRunTest, ATrackingThatFailsIsLoggedAndLeavesTheRunAsItIs)
{
    runTask(runs->start(storedDrafts(1)));
    ASSERT_EQ(run().outcome(), SendOutcome::sent);
    // The route and the triggers below are set up only after the run has ended, so that they hit
    // the tracker's work and not the sending.
    const SendRun finished = run();
    LogCapture logs(u"SignAndSend");
    // The first poll fails, and so does storing its error.
    authority.route(u"GET"_s, u"/api/v1\\.0/documentsubmissions/.*"_s,
                    [](const RecordedRequest &) { return FakeReply::json(500, Json::object()); });
    for (const char *when : {"INSERT", "UPDATE"})
        sql(u"CREATE TRIGGER refuse_%1 BEFORE %1 ON submissions BEGIN SELECT RAISE(ABORT, 'disk gone'); END"_s.arg(
            QLatin1String(when)));

    EXPECT_TRUE(test::waitUntil(
        [&] { return logs.lines(LogLevel::warning).join(u'\n').contains(u"Tracking failed: "_s); }, 15000));
    EXPECT_EQ(run().finishedAt, finished.finishedAt);
    EXPECT_EQ(run().outcome(), SendOutcome::sent);
}

TEST_F(SignAndSendRunTest, ADraftOfTheRunSentFromTheEditorMeanwhileIsNeverSentTwice)
{
    // The first batch's answer takes a while; every other answer comes at once.
    answer = [](const RecordedRequest &r, int n) {
        // The 800 ms are the window for both editor sends below: they must happen while the first
        // batch is still unanswered and the second has not begun.
        return n == 1 ? FakeInvoicingApi::submissionVerdict(r, true).after(800ms)
                      : FakeInvoicingApi::submissionVerdict(r, true);
    };
    const QList<DraftRecord> records = storedDrafts(60);
    auto running = runs->start(records);
    ASSERT_TRUE(test::waitUntil([&] { return posts == 1; }, 10000));

    // As the editor sends one draft: the use case with the run's rules.
    auto useCase = c().read(services->signing.submitDraftProvider);
    const auto tables = c().read(services->root.codeTablesProvider);
    const ValidationContext context{.codeTables = *tables, .now = Clock::system().now()};
    // One of the batch on its way is refused; one waiting for the second batch is sent.
    EXPECT_THROW(runTask(useCase->call(records[2].draft, context, env())), DraftBusyFailure);
    runTask(useCase->call(records[54].draft, context, env()));
    EXPECT_EQ(EditorTest::stored(u"d55"_s)->status, DraftStatus::submitted);
    runTask(std::move(running));

    QMap<QString, int> posted;
    // Counts each internal id over all POSTs, the editor's included. The first batch brings 50,
    // the editor 1 and the second batch the remaining 9, which makes 60 documents with none twice.
    for (const RecordedRequest &r : sent()) {
        const Json body = Json::parse(r.body.toStdString());
        for (const auto &document : body.at("documents"))
            ++posted[QString::fromStdString(document.at("internalID").get<std::string>())];
    }
    EXPECT_EQ(posted.size(), 60);
    for (auto it = posted.cbegin(); it != posted.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(run().outcome(), SendOutcome::sent);
    // The run counts only what it sent itself: 50 and 9, without d55.
    EXPECT_EQ(run().report->accepted, 59);
    for (const DraftRecord &r : records)
        EXPECT_EQ(EditorTest::stored(r.draft.id)->status, DraftStatus::submitted) << r.draft.id.toStdString();
}

// The authority's submissions repository, whose sending the remote signer stops with `problem`.
class StoppedSigner final : public SubmissionRepository
{
public:
    StoppedSigner(std::shared_ptr<SubmissionRepository> inner, CloudSigningProblem problem)
        : m_inner(std::move(inner)), m_problem(problem)
    {
    }

    QCoro::Task<SubmissionResult> submit(QByteArray) override
    {
        // Counts the attempts, so a test can tell that the run stopped after one call instead of
        // trying again.
        ++submits;
        throw CloudSigningFailure(m_problem, u"The signer did not finish"_s, u"Desk"_s);
        // Never reached, but it makes the function a coroutine. The exception is then kept in the
        // task and thrown where the caller awaits it; without this line it would escape from the
        // call itself.
        co_return SubmissionResult();
    }
    QCoro::Task<SubmissionStatusInfo> fetchStatus(QString id) override { return m_inner->fetchStatus(std::move(id)); }
    // Storing, finding and watching go to the real repository, so what the run records about a
    // failed submission still lands in the database.
    QCoro::Task<> saveLocal(LocalSubmission s) override { return m_inner->saveLocal(std::move(s)); }
    QCoro::Task<std::optional<LocalSubmission>> findLocal(QString id) override { return m_inner->findLocal(std::move(id)); }
    QCoro::Task<QList<LocalSubmission>> pendingLocal(QString env) override { return m_inner->pendingLocal(std::move(env)); }
    WatchStream<QList<LocalSubmission>> watchLocal(QString env) override { return m_inner->watchLocal(std::move(env)); }
    WatchStream<std::optional<LocalSubmission>> watchOne(QString id) override { return m_inner->watchOne(std::move(id)); }

    int submits = 0;

private:
    std::shared_ptr<SubmissionRepository> m_inner;
    CloudSigningProblem m_problem;
};

// The run built again over a container whose remote submissions repository is a stand-in.
class RemoteSignerRunTest : public SignAndSendRunTest
{
protected:
    // Left empty on purpose: startWith() builds the container for each case and then calls the
    // base setup itself.
    void SetUp() override {}

    void startWith(CloudSigningProblem problem)
    {
        // Whatever hangs on the old container is let go before the container is destroyed. The new
        // one is created only after that, over the same database.
        watching.clear();
        runs.reset();
        seen.clear();
        services.reset();
        services = std::make_unique<AppServices>(AppOverrides{
            .database = database,
            .codeTables = std::make_shared<const CodeTables>(invoiceCodeTables()),
            .secureStore = std::make_shared<InMemorySecureStore>(),
            .entries = [this, problem](AppServices &s) {
                return std::vector<Override>{s.signing.cloudSubmissionsProvider.overrideWithBuilder(
                    [this, problem, &s](auto &scope) -> std::shared_ptr<SubmissionRepository> {
                        // Runs when the provider is first built, so `standIn` is only valid for
                        // the current case once the run has asked for the repository.
                        standIn = std::make_shared<StoppedSigner>(scope.watch(s.repositories.submissionRepositoryProvider),
                                                                  problem);
                        return standIn;
                    })};
            }});
        SignAndSendRunTest::SetUp();
    }

    std::shared_ptr<StoppedSigner> standIn;
};

TEST_F(RemoteSignerRunTest, ASignerThatIsAwayOrLeavesTheOutcomeOpenEndsTheRunAccordingly)
{
    struct Case
    {
        CloudSigningProblem problem;
        SendOutcome outcome;
        DraftStatus after;
    };
    // If the signer is away or stopped, the documents surely did not go out and the drafts stay
    // drafts. With an unknown outcome they may have, so their status becomes unknown, which keeps
    // them from being sent again.
    const QList<Case> cases{
        {CloudSigningProblem::signerOffline, SendOutcome::signerAway, DraftStatus::draft},
        {CloudSigningProblem::signerStopped, SendOutcome::signerAway, DraftStatus::draft},
        {CloudSigningProblem::outcomeUnknown, SendOutcome::unknown, DraftStatus::unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.problem));
        startWith(c.problem);
        runTask(runs->start(storedDrafts(2)));

        EXPECT_EQ(standIn->submits, 1);
        EXPECT_TRUE(sent().isEmpty());
        EXPECT_EQ(run().outcome(), c.outcome);
        EXPECT_EQ(EditorTest::stored(u"d1"_s)->status, c.after);
        EXPECT_EQ(EditorTest::stored(u"d2"_s)->status, c.after);
        // Only a lost outcome leaves a submission behind, and it is never polled.
        EXPECT_EQ(run().report->submissions.size(), c.problem == CloudSigningProblem::outcomeUnknown ? 1 : 0);
        // The database outlives the container, and the next case stores d1 and d2 again.
        sql(u"DELETE FROM drafts"_s);
    }
}

// A run of version 1.0 drafts signed on a SoftHSM2 token, with the PIN answered by a script.
class TokenRunTest : public SignAndSendRunTest
{
protected:
    void SetUp() override
    {
        token = SoftHsmToken::create(&whyNoToken);
        // Where no token can be created, the skip leaves setup early and the test body does not
        // run. The reason is shown in the test output.
        if (!token)
            GTEST_SKIP() << whyNoToken.toStdString();
        // Destroyed first, because a plain assignment would build the new container while the old
        // one still holds the database.
        services.reset();
        services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(invoiceCodeTables()),
                         .pinPrompt = pins.prompt(),
                         .secureStore = std::make_shared<InMemorySecureStore>(),
                         .knownPkcs11Libraries = QList<KnownPkcs11Library>()});
        // Comes after the container is replaced, so that the controller belongs to the one with
        // the scripted PIN prompt. The signing settings are then saved into that same container.
        SignAndSendRunTest::SetUp();
        SigningSettings settings;
        settings.libraryPath = QString::fromLatin1(SoftHsmToken::libraryPath);
        loaded(services->settings.signingSettingsProvider);
        runTask(c().read(services->settings.signingSettingsProvider.holder())->save(settings));
    }

    ScriptedPinPrompt pins;
    std::unique_ptr<SoftHsmToken> token;
    QString whyNoToken;
};

TEST_F(TokenRunTest, VersionOneDraftsAreSignedOnTheTokenAndTheAuthorityReceivesValidSignatures)
{
    // The signer becomes available some time after the library path is saved; a run started
    // earlier could find no signer.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(services->signing.documentSignerProvider)->isAvailable(); }, 5000));
    pins.answer(PinEntry{QString::fromLatin1(SoftHsmToken::pin), false});
    runTask(runs->start({stored(1, u"1.0"_s), stored(2, u"1.0"_s)}));

    EXPECT_TRUE(run().signs());
    ASSERT_EQ(run().outcome(), SendOutcome::sent) << (run().failure() ? run().failure()->toString().toStdString() : "");
    EXPECT_EQ(run().report->accepted, 2);
    // Two documents are signed with one PIN entry, and both go out in a single request.
    EXPECT_EQ(pins.requests().size(), 1);
    ASSERT_EQ(sent().size(), 1);

    // Each received document's signature covers its canonical text, as received.
    const JsonValue body = RawJsonParser::parse(QString::fromUtf8(sent().first().body));
    const auto *documents = std::get<JsonObject>(body.storage()).find(u"documents");
    ASSERT_TRUE(documents);
    const JsonArray &list = std::get<JsonArray>(documents->storage());
    ASSERT_EQ(list.size(), 2u);
    QTemporaryDir files;
    // The assertion leaves only this lambda, which is why it returns nothing. The file closes when
    // the lambda ends, so its bytes are on disk before openssl reads them.
    const auto write = [&files](const QString &name, const QByteArray &bytes) {
        QFile file(files.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    for (const JsonValue &value : list) {
        const JsonObject &document = std::get<JsonObject>(value.storage());
        const JsonArray &signatures = std::get<JsonArray>(document.find(u"signatures")->storage());
        ASSERT_EQ(signatures.size(), 1u);
        const JsonObject &signature = std::get<JsonObject>(signatures.front().storage());
        EXPECT_EQ(std::get<QString>(signature.find(u"signatureType")->storage()), u"I"_s);
        write(u"document.p7s"_s, QByteArray::fromBase64(std::get<QString>(signature.find(u"value")->storage()).toLatin1()));
        // The text is rebuilt from the posted body, not from the stored draft, so a difference
        // between what was signed and what was sent makes the check fail.
        write(u"document.txt"_s, CanonicalSerializer::serializeDocumentUtf8(document));
        // The signature does not contain the text, so -content supplies it. -binary keeps line
        // endings from being translated, and -noverify skips only the check of the signer's
        // certificate; the signature over the content is still verified. The file names are
        // relative to the temporary directory passed last.
        const OpensslRun verify = runOpenssl({u"cms"_s, u"-verify"_s, u"-noverify"_s, u"-binary"_s, u"-inform"_s,
                                              u"DER"_s, u"-in"_s, u"document.p7s"_s, u"-content"_s, u"document.txt"_s,
                                              u"-out"_s, u"verified.txt"_s},
                                             files.path());
        EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();

        // A changed text is refused: the check above looks at the content.
        write(u"document.txt"_s, CanonicalSerializer::serializeDocumentUtf8(document) + "x");
        const OpensslRun tampered = runOpenssl({u"cms"_s, u"-verify"_s, u"-noverify"_s, u"-binary"_s, u"-inform"_s,
                                                u"DER"_s, u"-in"_s, u"document.p7s"_s, u"-content"_s,
                                                u"document.txt"_s, u"-out"_s, u"verified.txt"_s},
                                               files.path());
        EXPECT_NE(tampered.exitCode, 0);
    }
}

// Cancelling the PIN prompt is the user stopping the run: it is not asked again for each draft.
TEST_F(TokenRunTest, CancellingThePinPromptEndsTheRunBeforeAnythingIsSent)
{
    ASSERT_TRUE(test::waitUntil([&] { return c().read(services->signing.documentSignerProvider)->isAvailable(); }, 5000));
    QList<DraftRecord> records;
    for (int i = 1; i <= 5; ++i)
        records.append(stored(i, u"1.0"_s));
    // No answer queued: the prompt is cancelled.
    runTask(runs->start(records));

    EXPECT_EQ(pins.requests().size(), 1);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(run().outcome(), SendOutcome::failed);
    // The run stops at the first draft, so not one of the five counts as checked. There is a
    // report, but without issues for single drafts, as the cancelled prompt concerns the run as a
    // whole.
    EXPECT_EQ(run().checked, 0);
    ASSERT_TRUE(run().failure());
    EXPECT_EQ(run().failure()->kind(), Failure::Kind::signing);
    EXPECT_TRUE(run().report->issuesByInternalId.isEmpty());
    for (const DraftRecord &r : records)
        EXPECT_EQ(EditorTest::stored(r.draft.id)->status, DraftStatus::draft);
    const PanelContent panel = panelContent(run(), lookupAppLocalizations(u"en"), {}, {}, false);
    ASSERT_EQ(panel.boxes.size(), 1);
    EXPECT_EQ(panel.boxes.first().text, u"The token PIN is needed to sign."_s);
}

// The outcome rules, in their order, over finished runs.
TEST(SendOutcomeTest, FollowsTheRulesInOrder)
{
    // Sets the finish time, without which a run has no outcome yet, as the "running" case shows.
    const auto finished = [](std::optional<BatchSubmitReport> report, std::exception_ptr error = nullptr) {
        SendRun r;
        r.report = std::move(report);
        r.error = error;
        r.finishedAt = DateTime::utc(2024, 1, 31);
        return r;
    };
    // The two flags choose between no submission, one in progress and one with an unknown result.
    // `unknownSubmission` has no effect when `anySubmission` is false.
    const auto withFailure = [](std::shared_ptr<const Failure> failure, bool unknownSubmission, bool anySubmission) {
        BatchSubmitReport report;
        report.failure = std::move(failure);
        if (anySubmission) {
            LocalSubmission s;
            s.overallStatus = unknownSubmission ? SubmissionStatus::unknown : SubmissionStatus::inProgress;
            report.submissions = {s};
        }
        return report;
    };
    const auto cloud = [](CloudSigningProblem p) {
        return std::make_shared<const CloudSigningFailure>(p, u"x"_s);
    };
    const auto network = std::make_shared<const NetworkFailure>(NetworkProblem::timeout, u"down"_s);
    struct Case
    {
        const char *name;
        SendRun run;
        std::optional<SendOutcome> outcome;
    };
    SendRun running;
    // Several cases meet more than one rule and so fix the order. An error wins over a good
    // submission; an absent signer wins over an unknown submission; an unknown submission wins
    // over a network failure; and a failure wins over an earlier batch that went through.
    const std::vector<Case> cases{
        {"running", running, std::nullopt},
        {"an error", finished(withFailure(nullptr, false, true), std::make_exception_ptr(std::runtime_error("x"))),
         SendOutcome::failed},
        {"no report", finished(std::nullopt), SendOutcome::failed},
        {"submissions, no failure", finished(withFailure(nullptr, false, true)), SendOutcome::sent},
        {"every draft had problems", finished(withFailure(nullptr, false, false)), SendOutcome::failed},
        {"signer offline", finished(withFailure(cloud(CloudSigningProblem::signerOffline), true, true)),
         SendOutcome::signerAway},
        {"signer stopped", finished(withFailure(cloud(CloudSigningProblem::signerStopped), false, false)),
         SendOutcome::signerAway},
        {"remote outcome unknown", finished(withFailure(cloud(CloudSigningProblem::outcomeUnknown), true, true)),
         SendOutcome::unknown},
        {"unknown submission", finished(withFailure(network, true, true)), SendOutcome::unknown},
        {"later batch refused", finished(withFailure(network, false, true)), SendOutcome::failed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.run.outcome(), c.outcome) << c.name;
}

} // namespace
} // namespace ravlo::test
