/*
 * Runs two sync engines, each on its own database, against one shared fake cloud, and checks what
 * ends up in the tables, the outbox and the cloud. A test changes rows with plain SQL, the changes
 * wait in sync_outbox, and sync() carries them to the cloud and brings other records back. An
 * installation is started before it syncs, since start() stores the generation and the cursor that
 * a pass works from. Answers the fake cloud would not give by itself are queued or scripted
 * beforehand, and edits in the middle of a pass are made through a hook on the push.
 */
#include "core/errors/failure.h"
#include "core/utils/clock.h"
#include "data/local/database/app_database.h"
#include "data/remote/cloud_server_client.h"
#include "data/sync/cloud_sync.h"
#include "support/fake_cloud.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using Json = nlohmann::ordered_json;

// Runs a hook before a push goes out, so that a test can change data while it is under way.
class HookedApi final : public CloudApi
{
public:
    explicit HookedApi(std::shared_ptr<CloudApi> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<CloudPage> pull(std::int64_t since) override { return m_inner->pull(since); }
    QCoro::Task<CloudPushResult> push(QList<CloudChange> changes) override
    {
        // The hook is taken out before it is called, so it runs for one push alone. When its edit
        // makes the pass push again, that second push goes straight through.
        if (beforePush)
            std::exchange(beforePush, {})();
        return m_inner->push(std::move(changes));
    }
    std::function<void()> beforePush;

private:
    std::shared_ptr<CloudApi> m_inner;
};

// One installation: its own database file, device id and engine, against the shared fake cloud.
struct Installation
{
    // The members are built in the order of their declarations: db needs the path from dir, api
    // needs device, and engine needs db, api and device. Changing that order would use a member
    // before it exists. On destruction the engine goes first and the directory last, after the
    // database that lives in it.
    Installation(FakeCloud &cloud, QString deviceId, const Clock &clock, const QString &credential)
        : device(std::move(deviceId)), db(QDir(dir.path()).filePath(u"ravlo.sqlite"_s)),
          api(std::make_shared<HookedApi>(std::make_shared<CloudServerSyncApi>(
              std::make_shared<CloudServerClient>(cloud.url()), credential, device))),
          engine(db, api, device, CloudSyncStore(db), clock)
    {
    }

    void sql(const QString &statement, SqlArgs args = {}) { runTask(db.execute(statement, std::move(args))); }
    // A NULL column reads as <null> and an empty result as <no row>, so that a failed expectation
    // tells the two apart and neither passes for an empty string.
    QString text(const QString &sql, SqlArgs args = {})
    {
        return runTask(db.selectOne(sql, std::move(args), [](const SqlRow &r) { return r.optText(0).value_or(u"<null>"_s); }))
            .value_or(u"<no row>"_s);
    }
    std::int64_t number(const QString &sql, SqlArgs args = {}) { return runTask(db.selectInteger(sql, std::move(args))).value_or(-1); }
    CloudSyncReport sync() { return runTask(engine.sync()); }
    // The session text is fixed, so a second start with the same generation resumes, while one
    // with another generation starts over.
    void start(std::int64_t generation = 1) { runTask(engine.start(generation, u"session"_s)); }
    // The row's own times are fixed. Tests that depend on when a change was made use changed_at in
    // sync_outbox instead.
    void addDraft(const QString &id, const QString &payload, const QString &status = u"draft"_s)
    {
        sql(u"INSERT OR REPLACE INTO drafts (id, env, document_type, status, payload, created_at, updated_at) "
            "VALUES (?, 'testing', 'i', ?, ?, '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s,
            {id, status, payload});
    }

    QTemporaryDir dir;
    QString device;
    AppDatabase db;
    std::shared_ptr<HookedApi> api;
    CloudSync engine;
};

// The cloud and the clock are declared before the installations that are built from them. Both
// installations use the same credential and so share their records; the device id and the database
// set them apart.
class CloudSyncTest : public ::testing::Test
{
protected:
    FakeCloud cloud;
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    Installation a{cloud, u"device-a"_s, clock, cloud.credential()};
    Installation b{cloud, u"device-b"_s, clock, cloud.credential()};

    // Pulls and pushes use the same path, so the method picks out the pushes. A pass that sends
    // 150 changes in two requests gives {100, 50}.
    QList<int> pushSizes()
    {
        QList<int> sizes;
        for (const RecordedRequest &r : cloud.server().requests(u"/cloud/changes"_s)) {
            if (r.method == u"POST")
                sizes.append(int(Json::parse(r.body.toStdString())["changes"].size()));
        }
        return sizes;
    }
};

TEST_F(CloudSyncTest, ACustomerAndSharedSettingsTravelButTheLanguageStays)
{
    a.start();
    b.start();
    a.sql(u"INSERT INTO saved_receivers (id, type, name, party_json, created_at, updated_at) "
          "VALUES ('c1', 'B', 'Nile', '{}', '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s);
    a.sql(u"INSERT INTO key_values VALUES ('app_settings', '{\"language\":\"en\",\"defaultTaxType\":\"T2\"}')"_s);
    EXPECT_EQ(a.sync().pushed, 2);
    const CloudSyncReport report = b.sync();
    EXPECT_EQ(report.pulled, 2);
    EXPECT_EQ(report.collections, (QSet<CloudCollection>{CloudCollection::customers, CloudCollection::settings}));
    EXPECT_EQ(b.text(u"SELECT name FROM saved_receivers WHERE id = 'c1'"_s), u"Nile"_s);
    // b had no app_settings row before, so this is exactly what came over: the tax type arrives
    // and the language does not.
    EXPECT_EQ(b.text(u"SELECT value FROM key_values WHERE key = 'app_settings'"_s), u"{\"defaultTaxType\":\"T2\"}"_s);
    // Writing pulled records queued nothing for upload.
    EXPECT_EQ(b.number(u"SELECT COUNT(*) FROM sync_outbox"_s), 0);
    // With capture at 0, local writes do not reach the outbox. It has to be back at 1 after the
    // pull, or b's own later edits would not be sent.
    EXPECT_EQ(b.number(u"SELECT capture FROM sync_control WHERE id = 1"_s), 1);
}

// b issues the receipts 1 to 4 while the device on a still expects sequence 3. b has to sync
// first, so that a finds them in the cloud. The device then moves on to 4 + 1 = 5 with u4 as its
// last receipt, and does not give out a sequence that is already used.
TEST_F(CloudSyncTest, ReceiptsIssuedOnAnotherInstallationRaiseTheDevicesNextSequence)
{
    a.start();
    b.start();
    a.sql(u"INSERT INTO pos_devices (env, serial, profile_json, last_uuid, next_sequence, updated_at) "
          "VALUES ('testing', 'SN1', '{}', '', 3, '2024-01-31T09:05:00.000Z')"_s);
    for (int n = 1; n <= 4; ++n)
        b.sql(u"INSERT INTO pos_receipts (env, uuid, pos_serial, sequence, receipt_number, type_code, date_time_issued, "
              "total_amount, currency, json, source, status, created_at) VALUES ('testing', ?, 'SN1', ?, ?, 's', "
              "'2024-01-31T09:05:00.000Z', '1', 'EGP', '{}', 'issued', 'valid', '2024-01-31T09:05:00.000Z')"_s,
              {u"u"_s + QString::number(n), n, u"R"_s + QString::number(n)});
    b.sync();
    a.sync();
    EXPECT_EQ(a.text(u"SELECT next_sequence || '|' || last_uuid FROM pos_devices"_s), u"5|u4"_s);
}

TEST_F(CloudSyncTest, StartingOverQueuesEverySharedRecordOnceAndResumingQueuesNothing)
{
    a.addDraft(u"d1"_s, u"{}"_s);
    // Records of the scope custom:h:1 are not shared, so d2 must stay out of the outbox.
    a.sql(u"INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) VALUES "
          "('d2', 'custom:h:1', 'i', 'draft', '{}', '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s);
    a.start();
    EXPECT_EQ(a.text(u"SELECT group_concat(record_key) FROM sync_outbox"_s), u"d1"_s);
    EXPECT_EQ(a.text(u"SELECT value FROM key_values WHERE key = 'cloud_sync'"_s),
              u"{\"session\":\"session\",\"generation\":1,\"cursor\":0}"_s);
    a.sql(u"DELETE FROM sync_outbox"_s);
    // With capture off, d3 is written without a trace in the outbox. The second start has the same
    // session and generation, so it resumes: it switches capture on again but does not queue what
    // the tables hold, neither d1 nor d3.
    a.sql(u"UPDATE sync_control SET capture = 0"_s);
    a.addDraft(u"d3"_s, u"{}"_s);
    a.start();
    EXPECT_EQ(a.number(u"SELECT COUNT(*) FROM sync_outbox"_s), 0);
    EXPECT_EQ(a.number(u"SELECT capture FROM sync_control"_s), 1);
}

// b marks d1 as being sent and pushes that first, so the edit on a rests on an older revision and
// meets a conflict. a then takes the cloud's row as d1 and moves its own edit into a new draft, so
// that neither the sent text nor the edited one is lost.
TEST_F(CloudSyncTest, EditsOfADraftSentElsewhereSurviveAsANewDraft)
{
    a.start();
    b.start();
    a.addDraft(u"d1"_s, u"{\"id\":\"d1\",\"note\":\"first\"}"_s);
    a.sync();
    b.sync();
    b.sql(u"UPDATE drafts SET status = 'submitting', updated_at = '2024-02-01T00:00:00.000Z'"_s);
    b.sync();
    a.sql(u"UPDATE drafts SET payload = '{\"id\":\"d1\",\"note\":\"edited\"}'"_s);
    LogCapture log(u"CloudSync");
    a.sync();
    EXPECT_EQ(a.text(u"SELECT status || payload FROM drafts WHERE id = 'd1'"_s), u"submitting{\"id\":\"d1\",\"note\":\"first\"}"_s);
    const QString kept = a.text(u"SELECT id FROM drafts WHERE id <> 'd1'"_s);
    // The id inside the payload has to change along with the row's id, and the copy is a plain
    // draft that belongs to no submission.
    EXPECT_EQ(a.text(u"SELECT status || '|' || payload || '|' || coalesce(submission_id, '-') FROM drafts WHERE id = ?"_s, {kept}),
              u"draft|{\"id\":\""_s + kept + u"\",\"note\":\"edited\"}|-"_s);
    // No further sync runs before this check, so the pass that met the conflict must also push the
    // copy it made.
    EXPECT_TRUE(cloud.record(u"drafts"_s, u"testing"_s, kept)) << "the kept draft goes out like any local edit";
    EXPECT_TRUE(log.lines().contains(u"Kept edits of a draft another device sent as draft "_s + kept));
}

// The user edits the draft again while the push that meets the other device's sending is out:
// that edit comes back to the same conflict and goes into the copy already kept.
TEST_F(CloudSyncTest, AnEditDuringTheConflictingPushUpdatesTheKeptCopy)
{
    a.start();
    b.start();
    a.addDraft(u"d1"_s, u"{\"id\":\"d1\",\"note\":\"first\"}"_s);
    a.sync();
    b.sync();
    b.sql(u"UPDATE drafts SET status = 'submitting', updated_at = '2024-02-01T00:00:00.000Z'"_s);
    b.sync();
    a.sql(u"UPDATE drafts SET payload = '{\"id\":\"d1\",\"note\":\"edited\"}'"_s);
    // The changes of this push were already collected with the text "edited" when the hook runs.
    // The short sleep gives the second edit a later stamp than the first.
    a.api->beforePush = [&] {
        QThread::msleep(3);
        a.sql(u"UPDATE drafts SET payload = '{\"id\":\"d1\",\"note\":\"edited again\"}'"_s);
    };
    a.sync();
    a.sync();
    // A fresh copy for every conflict would give 2 here.
    EXPECT_EQ(a.number(u"SELECT COUNT(*) FROM drafts WHERE id <> 'd1'"_s), 1);
    const QString kept = a.text(u"SELECT id FROM drafts WHERE id <> 'd1'"_s);
    EXPECT_EQ(a.text(u"SELECT payload FROM drafts WHERE id = ?"_s, {kept}),
              u"{\"id\":\""_s + kept + u"\",\"note\":\"edited again\"}"_s);
    EXPECT_EQ(a.text(u"SELECT status FROM drafts WHERE id = 'd1'"_s), u"submitting"_s);
}

// remoteChangedAt is an offset from the time of the local change: -5 puts the cloud's change
// before it, 5 after it. An empty claimedBy leaves that field out of the record.
struct ConflictCase
{
    const char *name;
    const char *remoteStatus;
    const char *claimedBy;
    std::int64_t remoteChangedAt;
    bool localWins;
};

class DraftConflictTest : public CloudSyncTest, public ::testing::WithParamInterface<ConflictCase>
{
};

TEST_P(DraftConflictTest, ResolvesByTheDraftRules)
{
    const ConflictCase &c = GetParam();
    a.start();
    a.addDraft(u"d1"_s, u"{\"v\":\"local\"}"_s);
    // The stamp is read back because the cloud's time has to lie at an exact distance from it. The
    // outbox holds a single row at this point.
    const std::int64_t localChangedAt = a.number(u"SELECT changed_at FROM sync_outbox"_s);
    Json remote{{"id", "d1"}, {"status", c.remoteStatus}, {"payload", "{\"v\":\"remote\"}"}};
    if (*c.claimedBy)
        remote["claimedBy"] = c.claimedBy;
    const std::int64_t remoteChangedAt = localChangedAt + c.remoteChangedAt;
    const std::int64_t revision = cloud.put(u"drafts"_s, u"testing"_s, u"d1"_s, QString::fromStdString(remote.dump()),
                                            remoteChangedAt);
    a.sync();
    EXPECT_EQ(a.text(u"SELECT payload FROM drafts WHERE id = 'd1'"_s),
              c.localWins ? u"{\"v\":\"local\"}"_s : u"{\"v\":\"remote\"}"_s);
    // A local win is pushed over the cloud's record and raises its revision by one. A cloud win
    // must push nothing, so the revision stays.
    EXPECT_EQ(cloud.record(u"drafts"_s, u"testing"_s, u"d1"_s)->revision, c.localWins ? revision + 1 : revision);
    EXPECT_EQ(a.number(u"SELECT COUNT(*) FROM sync_outbox"_s), 0);
}

// Equal times go to the cloud, and otherwise the later change wins. The last case sets time aside:
// the cloud's change is later by 5, but its claim names device-a itself, so the local text is
// kept.
INSTANTIATE_TEST_SUITE_P(Rules, DraftConflictTest,
                         ::testing::Values(ConflictCase{"BothPlainEqualTimesCloudWins", "draft", "", 0, false},
                                           ConflictCase{"LaterLocalChangeWins", "draft", "", -5, true},
                                           ConflictCase{"NewerCloudDraftWins", "draft", "", 5, false},
                                           ConflictCase{"ThisDeviceSendingItWins", "submitting", "device-a", 5, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CloudSyncTest, ClaimsReserveDraftsOrReportThemBusy)
{
    a.start();
    b.start();
    a.addDraft(u"d1"_s, u"{}"_s);
    a.sync();
    b.sync();
    b.sql(u"UPDATE drafts SET status = 'submitting'"_s);
    // The claim itself pushes the waiting status change, so the outbox is empty without a sync.
    runTask(b.engine.claimDrafts(u"testing"_s, {u"d1"_s}));
    EXPECT_EQ(b.number(u"SELECT COUNT(*) FROM sync_outbox"_s), 0);

    // The copy on a still rests on the revision from before b's claim. Its own claim therefore
    // meets a conflict and fails with the ids of the drafts that are held elsewhere.
    a.sql(u"UPDATE drafts SET status = 'submitting'"_s);
    try {
        runTask(a.engine.claimDrafts(u"testing"_s, {u"d1"_s}));
        FAIL() << "a draft another device holds was claimed";
    } catch (const DraftBusyFailure &busy) {
        EXPECT_EQ(busy.draftIds(), QStringList{u"d1"_s});
        EXPECT_EQ(busy.message(), u"Changed or being sent on another device"_s);
    }
    EXPECT_EQ(a.text(u"SELECT status FROM drafts"_s), u"submitting"_s) << "the cloud's version was taken";

    const int before = cloud.pushes();
    // Drafts of a custom environment are not shared, so this claim returns without a push and
    // without a failure.
    runTask(a.engine.claimDrafts(u"custom:host:443"_s, {u"d1"_s}));
    EXPECT_EQ(cloud.pushes(), before);
}

TEST_F(CloudSyncTest, AClaimConflictingThreeTimesOnItsOwnRecordIsBusy)
{
    a.start();
    a.addDraft(u"d9"_s, u"{}"_s, u"submitting"_s);
    // The conflicting record already names device-a, so it is no sign of another device and the
    // claim is tried again. After three such answers the claim ends as busy instead of going on
    // without end.
    Json own = cloud.recordJson(u"drafts"_s, u"testing"_s, u"d9"_s);
    own["revision"] = 4;
    own["data"] = R"({"status":"submitting","claimedBy":"device-a"})";
    for (int i = 0; i < 3; ++i)
        cloud.scriptResult(u"drafts"_s, u"d9"_s, Json{{"status", "conflict"}, {"record", own}});
    try {
        runTask(a.engine.claimDrafts(u"testing"_s, {u"d9"_s}));
        FAIL() << "the claim passed";
    } catch (const DraftBusyFailure &busy) {
        EXPECT_EQ(busy.draftIds(), QStringList{u"d9"_s});
    }
    EXPECT_EQ(cloud.pushes(), 3);
}

TEST_F(CloudSyncTest, AnUnreachableCloudFailsAClaimOnlyForDraftsItHasSeen)
{
    a.start();
    a.addDraft(u"d1"_s, u"{}"_s, u"submitting"_s);
    cloud.server().enqueue(u"POST"_s, u"/cloud/changes"_s, FakeReply::dropped());
    // The push gets no answer, yet the claim passes: no revision is stored for d1, so the cloud is
    // not known to have it and there is no other holder to fear.
    runTask(a.engine.claimDrafts(u"testing"_s, {u"d1"_s}));

    // With a stored revision the draft is known to the cloud and could be claimed by another
    // device, so the same lost connection now has to stop the claim.
    runTask(CloudSyncStore(a.db).setRevision(u"drafts"_s, u"testing"_s, u"d1"_s, 2));
    cloud.server().enqueue(u"POST"_s, u"/cloud/changes"_s, FakeReply::dropped());
    EXPECT_THROW(runTask(a.engine.claimDrafts(u"testing"_s, {u"d1"_s})), NetworkFailure);
}

TEST_F(CloudSyncTest, ANewGenerationStartsOverOnceAndASecondInOnePassFails)
{
    a.start();
    a.sql(u"INSERT INTO products (id, env, item_code, item_type, name_en, created_at, updated_at) "
          "VALUES ('p1', 'testing', 'EG', 'EGS', 'Tea', '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s);
    a.sync();
    // p1 was already pushed to the first generation. A single pass has to notice the new number,
    // start over, queue p1 again and push it.
    cloud.switchGeneration(5);
    a.sync();
    EXPECT_TRUE(cloud.record(u"products"_s, u"testing"_s, u"p1"_s)) << "starting over queued the product again";
    EXPECT_EQ(a.engine.generation(), 5);

    // Two pulls of the same pass name two different new generations. The first makes the engine
    // start over, and the second ends the pass with an error, so that it cannot restart again and
    // again.
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::json(200, Json{{"generation", 7}}));
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::json(200, Json{{"generation", 8}}));
    EXPECT_THROW(a.sync(), UnexpectedFailure);
}

// An answer with no object in it is no news of a new data set: read as one, it would start over
// and forget the deletion waiting in the outbox, and the record would come back from the cloud.
TEST_F(CloudSyncTest, AnAnswerThatIsNoObjectFailsThePassAndKeepsPendingDeletions)
{
    a.start();
    for (const char *id : {"p1", "p2"})
        a.sql(u"INSERT INTO products (id, env, item_code, item_type, name_en, created_at, updated_at) VALUES "
              "(?, 'testing', 'EG', 'EGS', 'Tea', '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s,
              {QString::fromLatin1(id)});
    a.sync();
    a.sql(u"DELETE FROM products WHERE id = 'p1'"_s);

    // Both answers come with status 200, so the status alone does not tell them from a real one.
    // The generation has to stay at 1, which shows that the engine did not start over.
    for (const FakeReply &answer : {FakeReply::empty(200), FakeReply::text(200, "[]")}) {
        cloud.server().enqueue(u"POST"_s, u"/cloud/changes"_s, answer);
        EXPECT_THROW(a.sync(), ServerFailure);
        EXPECT_EQ(a.engine.generation(), 1);
    }
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::jsonText(200, "\"\""));
    EXPECT_THROW(a.sync(), ServerFailure);
    a.sync();
    // A deleted record stays in the cloud as an entry without data, so the lookup succeeds and its
    // data is empty.
    EXPECT_FALSE(cloud.record(u"products"_s, u"testing"_s, u"p1"_s)->data);
    EXPECT_EQ(a.text(u"SELECT group_concat(id) FROM products"_s), u"p2"_s);
}

TEST_F(CloudSyncTest, StartingOverKeepsTheDeletionsWaitingInTheOutbox)
{
    a.addDraft(u"d1"_s, u"{}"_s);
    a.addDraft(u"d2"_s, u"{}"_s);
    a.start();
    a.sync();
    a.sql(u"DELETE FROM drafts WHERE id = 'd1'"_s);
    // d1 has left the table, so queueing the rows again finds d2 alone. The deletion is known just
    // from its outbox row, which must outlive the start of generation 2 or the cloud would not
    // hear of it.
    a.start(2);
    EXPECT_EQ(a.text(u"SELECT group_concat(record_key) FROM (SELECT record_key FROM sync_outbox ORDER BY record_key)"_s),
              u"d1,d2"_s);
}

TEST_F(CloudSyncTest, AStoppedPullKeepsTheCursorOfTheLastPageApplied)
{
    for (int i = 1; i <= 3; ++i)
        cloud.put(u"products"_s, u"testing"_s, u"p"_s + QString::number(i), u"{\"nameEn\":\"x\"}"_s, i);
    // A page written by hand: one record, cursor 1 and more set, so that the engine asks for a
    // second page and runs into the 503.
    Json page{{"generation", 1}, {"records", {cloud.recordJson(u"products"_s, u"testing"_s, u"p1"_s)}}, {"cursor", 1}, {"more", true}};
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::json(200, page));
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::empty(503));
    b.start();
    EXPECT_THROW(b.sync(), ServerFailure);
    // The first page was applied and its cursor stored before the second one failed. The next sync
    // goes on from 1 and adds the other two products, which makes 3.
    EXPECT_EQ(runTask(CloudSyncStore(b.db).mark())->cursor, 1);
    EXPECT_EQ(b.number(u"SELECT COUNT(*) FROM products"_s), 1);
    b.sync();
    EXPECT_EQ(b.number(u"SELECT COUNT(*) FROM products"_s), 3);
}

TEST_F(CloudSyncTest, AnEditDuringAPushKeepsItsNewerChange)
{
    a.start();
    a.addDraft(u"d1"_s, u"{\"v\":1}"_s);
    // This edit lands after version 1 was collected for the push and before the answer to it.
    // Settling the draft by its key alone would clear the newer change too, and version 2 would
    // stay here unsent.
    a.api->beforePush = [&] {
        QThread::msleep(3);
        a.sql(u"UPDATE drafts SET payload = '{\"v\":2}'"_s);
    };
    a.sync();
    // The payload is JSON text inside the JSON of the record, hence the escaped quotes in the text
    // looked for.
    EXPECT_EQ(cloud.record(u"drafts"_s, u"testing"_s, u"d1"_s)->data->contains(u"{\\\"v\\\":2}"_s), true);
    EXPECT_EQ(pushSizes(), (QList<int>{1, 1}));
}

// The clock is set back while a push is out: the edit made then is stamped before the change being
// pushed, and must still be pushed after it.
TEST_F(CloudSyncTest, AnEditStampedEarlierDuringAPushIsNotSettledWithIt)
{
    a.start();
    a.addDraft(u"d1"_s, u"{\"v\":1}"_s);
    // Taking 60000 off the stamp puts the edit well before the change being pushed. A rule that
    // settles whatever is not later than the pushed stamp would clear this edit as well.
    a.api->beforePush = [&] {
        a.sql(u"UPDATE drafts SET payload = '{\"v\":2}'"_s);
        a.sql(u"UPDATE sync_outbox SET changed_at = changed_at - 60000"_s);
    };
    a.sync();
    EXPECT_TRUE(cloud.record(u"drafts"_s, u"testing"_s, u"d1"_s)->data->contains(u"{\\\"v\\\":2}"_s));
    EXPECT_EQ(a.number(u"SELECT COUNT(*) FROM sync_outbox"_s), 0);
}

TEST_F(CloudSyncTest, BatchesStopAtAHundredRowsOrOnceTheirDataCrossesTheLimit)
{
    a.start();
    runTask(a.db.transaction([](SqlSession &s) {
        for (int i = 0; i < 150; ++i)
            s.execute(u"INSERT INTO products (id, env, item_code, item_type, name_en, created_at, updated_at) "
                      "VALUES (?, 'testing', 'EG', 'EGS', 'Tea', '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s,
                      {u"p"_s + QString::number(i)});
    }));
    a.sync();
    EXPECT_EQ(pushSizes(), (QList<int>{100, 50}));

    cloud.server().clearRequests();
    // Two of these rows come to about 1.4 million characters and the batch stays open. The third
    // brings it to 2.1 million, past the limit, and closes it with that row included, so the
    // fourth goes alone. Closing a batch before the row that crosses the limit would give 2 and 2.
    const QString big(700'000, u'x');
    for (int i = 0; i < 4; ++i)
        a.sql(u"UPDATE products SET name_en = ? WHERE id = ?"_s, {big, u"p"_s + QString::number(i)});
    a.sync();
    EXPECT_EQ(pushSizes(), (QList<int>{3, 1}));
}

TEST_F(CloudSyncTest, UnwritableRecordsAreSkippedAndTheCursorMovesOn)
{
    // Of these three, good alone can be written: bad holds an array where an object is needed, and
    // elsewhere belongs to a custom scope.
    cloud.put(u"products"_s, u"testing"_s, u"bad"_s, u"[1]"_s, 1);
    cloud.put(u"products"_s, u"testing"_s, u"good"_s, u"{\"nameEn\":\"Tea\"}"_s, 2);
    cloud.put(u"products"_s, u"custom:h:1"_s, u"elsewhere"_s, u"{}"_s, 3);
    // Here data is an object instead of a text holding JSON. The cursor stays at 0 with more set,
    // so the next request starts from 0 again and gets the three records above.
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s,
                           FakeReply::jsonText(200, R"({"generation":1,"cursor":0,"more":true,"records":[{"collection":"products","scope":"testing","key":"obj","revision":1,"data":{"nameEn":"x"}}]})"));
    b.start();
    LogCapture log(u"CloudSync");
    EXPECT_EQ(b.sync().pulled, 1);
    EXPECT_EQ(b.text(u"SELECT group_concat(id) FROM products"_s), u"good"_s);
    // The cursor moves past skipped records too, so that they are not fetched again on every pass.
    // A revision is kept in sync_records for the written record alone.
    EXPECT_EQ(runTask(CloudSyncStore(b.db).mark())->cursor, 3);
    EXPECT_EQ(b.number(u"SELECT COUNT(*) FROM sync_records"_s), 1);
    EXPECT_EQ(log.lines(LogLevel::warning).size(), 2);
}

// A custom environment's category holds the id (custom environments do not sync): the pulled record
// cannot be written, and must not stop every later pass.
TEST_F(CloudSyncTest, APulledRecordWhoseIdAnotherEnvironmentHoldsIsSkipped)
{
    b.sql(u"INSERT INTO product_categories (id, env, name_en, color, created_at, updated_at) "
          "VALUES ('k1', 'custom:h:1', 'Mine', 1, '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s);
    cloud.put(u"productCategories"_s, u"testing"_s, u"k1"_s, u"{\"nameEn\":\"Theirs\"}"_s, 1);
    cloud.put(u"productCategories"_s, u"testing"_s, u"k2"_s, u"{\"nameEn\":\"Other\"}"_s, 2);
    b.start();
    LogCapture log(u"CloudSync");
    EXPECT_EQ(b.sync().pulled, 1);
    EXPECT_EQ(b.text(u"SELECT group_concat(id || '=' || env || '=' || name_en) FROM (SELECT * FROM product_categories "
                     "ORDER BY id)"_s),
              u"k1=custom:h:1=Mine,k2=testing=Other"_s);
    EXPECT_EQ(runTask(CloudSyncStore(b.db).mark())->cursor, 2);
    ASSERT_EQ(log.lines(LogLevel::warning).size(), 1);
    EXPECT_TRUE(log.lines(LogLevel::warning)[0].contains(u"another environment"_s));
    // A later record still comes through, and k1 is not tried a second time: the pass counts one.
    cloud.put(u"productCategories"_s, u"testing"_s, u"k3"_s, u"{\"nameEn\":\"Later\"}"_s, 3);
    EXPECT_EQ(b.sync().pulled, 1);
}

TEST_F(CloudSyncTest, RefusedAndShortAnsweredChangesAreHandledByPosition)
{
    a.start();
    a.sql(u"INSERT INTO product_categories (id, env, name_en, color, created_at, updated_at) "
          "VALUES ('k1', 'testing', 'A', 1, '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s);
    // A stale answer normally leads to a comparison with the cloud's record, but here there is
    // none to compare with. The change leaves the outbox with a warning; if it stayed, later
    // passes would send it again.
    cloud.scriptResult(u"productCategories"_s, u"k1"_s, Json{{"status", "stale"}});
    LogCapture log(u"CloudSync");
    a.sync();
    EXPECT_EQ(a.number(u"SELECT COUNT(*) FROM sync_outbox"_s), 0) << "a stale answer without a record is a refusal";
    EXPECT_EQ(log.lines(LogLevel::warning), QStringList{u"The cloud refused productCategories/k1: invalid "_s});
}

} // namespace
} // namespace ravlo::test
