/*
 * Builds the application's container over a temporary database and checks how the signing entries
 * and the lists follow the saved connection and settings. A test calls open first, waits with
 * loaded until an entry has its value, then changes a setting or the connection and reads the
 * dependent entries again. The database file lives as long as the fixture, so what one step saves
 * is still there for the next, even in a second container. The last test adds a fake authority and
 * counts the requests that reach it.
 */
#include "presentation/app/services/app_services.h"

#include "data/local/in_memory_secure_store.h"
#include "domain/services/cades_document_signer.h"
#include "support/fake_authority.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/softhsm_token.h"
#include "support/time_scale.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

using test::runTask;
using namespace Qt::Literals::StringLiterals;

// Stands in for the code lists, so the container is built without any codes.
const auto empty = nlohmann::ordered_json::array();

// A table of one driver, whose only candidate path is the SoftHSM library the tests are built for.
const QList<KnownPkcs11Library> softHsmOnly{
    {u"SoftHSM2 (testing)"_s, u"libsofthsm2.so"_s, {QString::fromLatin1(test::SoftHsmToken::libraryPath)}}};

// A container over a real SQLite file, an in-memory key store and a chosen table of token drivers.
class SigningEntriesTest : public ::testing::Test
{
protected:
    // Must run before c() or services is used. It can be called again after services.reset(), and
    // then opens the same file with whatever was saved there.
    void open(QList<KnownPkcs11Library> libraries = softHsmOnly)
    {
        database = std::make_shared<AppDatabase>(dir.filePath(u"app.db"_s));
        services = std::make_unique<AppServices>(AppOverrides{.database = database,
                                                              .codeTables = std::make_shared<const CodeTables>(CodeTables::fromJson(
                                                                  empty, empty, empty, empty, empty, empty, nlohmann::ordered_json::object())),
                                                              .secureStore = std::make_shared<InMemorySecureStore>(),
                                                              .knownPkcs11Libraries = std::move(libraries)});
    }

    Container &c() { return services->container(); }

    // Runs the event loop until the entry stops loading, for five seconds at most. An entry that
    // failed has also stopped loading, so the caller still has to look at the value. EXPECT is
    // used because ASSERT can't be used in a function that returns a value.
    template<typename E>
    auto loaded(const E &entry)
    {
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(entry).isLoading(); }, 5000));
        return c().read(entry);
    }

    // Stores the environment and invalidates the connection entry so that it is read again. It
    // returns only when that has loaded, so entries read afterwards see the new environment.
    void saveConnection(const EtaEnvironment &environment)
    {
        auto repository = c().read(services->data.connectionRepositoryProvider);
        runTask(repository->save(ConnectionConfig{environment, {u"id"_s, u"secret"_s}, {}}));
        c().invalidate(services->data.connectionProvider);
        loaded(services->data.connectionProvider);
    }

    // Members are destroyed in reverse order, so the container goes first, then the fixture's hold
    // on the database, and the folder with the file last.
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
};

TEST_F(SigningEntriesTest, TheTokenSignerNeedsSettingsAndAnInstalledLibrary)
{
    // Without the library on the machine no signer could be available, so the test is skipped
    // instead of failing.
    if (!QFile::exists(QString::fromLatin1(test::SoftHsmToken::libraryPath)))
        GTEST_SKIP() << "SoftHSM2 is not installed";
    open();
    auto &signer = services->signing.documentSignerProvider;
    loaded(services->data.connectionProvider);
    // Until the signing settings have loaded there is no token signer (they may already have
    // loaded while the connection did).
    if (c().read(services->settings.signingSettingsProvider).isLoading()) {
        EXPECT_FALSE(c().read(signer)->isAvailable());
    }
    loaded(services->settings.signingSettingsProvider);
    auto found = c().read(signer);
    ASSERT_TRUE(found->isAvailable());
    // Checks the kind of signer as well, since being available would not show that it is the token
    // signer.
    ASSERT_TRUE(dynamic_cast<CadesBesDocumentSigner *>(found.get()));

    // The first container has to be gone before the second opens the same file.
    services.reset();
    // The same saved data with an empty driver table, so the missing library alone accounts for
    // the different result.
    open({});
    loaded(services->data.connectionProvider);
    loaded(services->settings.signingSettingsProvider);
    auto none = c().read(services->signing.documentSignerProvider);
    EXPECT_FALSE(none->isAvailable());
    EXPECT_EQ(none->description(), u"Not configured"_s);
}

TEST_F(SigningEntriesTest, OnlyTheTestingEnvironmentSkipsTheRinCheck)
{
    if (!QFile::exists(QString::fromLatin1(test::SoftHsmToken::libraryPath)))
        GTEST_SKIP() << "SoftHSM2 is not installed";
    open();
    loaded(services->settings.signingSettingsProvider);
    // Used for both the testing and the custom environment, so a different result comes from the
    // kind of environment and not from its URLs.
    const auto local = QUrl(u"http://127.0.0.1:9"_s);
    // The row without an environment must stay first: a saved connection stays saved, and no step
    // here takes it away again.
    const QList<std::pair<std::optional<EtaEnvironment>, bool>> cases{
        {std::nullopt, true},
        {EtaEnvironment::testing(local, local), false},
        {EtaEnvironment::preprod(), true},
        {EtaEnvironment::custom(local, local), true},
    };
    for (const auto &[environment, checked] : cases) {
        if (environment)
            saveConnection(*environment);
        else
            loaded(services->data.connectionProvider);
        // Read anew on each pass, because the signer has to reflect the environment just saved.
        auto signer = std::dynamic_pointer_cast<CadesBesDocumentSigner>(c().read(services->signing.documentSignerProvider));
        ASSERT_TRUE(signer);
        EXPECT_EQ(signer->checkRin(), checked) << (environment ? environment->storageKey() : u"none"_s).toStdString();
    }
}

TEST_F(SigningEntriesTest, WithoutARemoteSignerTheAuthorityReceivesAndClaimsCompleteAtOnce)
{
    open();
    // The holder is the object behind the entry, the one with the save method; reading the entry
    // itself gives the loaded value.
    auto method = c().read(services->settings.signingMethodProvider.holder());
    EXPECT_FALSE(c().read(services->signing.remoteSigningActive)); // still loading counts as not token
    loaded(services->settings.signingMethodProvider);
    runTask(method->save(SigningMethod::cloud));
    // Cloud signing is chosen but no signer is known, so the status stays empty and remote signing
    // stays off.
    EXPECT_EQ(c().read(services->signing.knownSignerStatus), std::nullopt);
    EXPECT_FALSE(c().read(services->signing.remoteSigningActive));

    auto claims = c().read(services->signing.draftClaimsProvider);
    auto claiming = claims->claim(u"preprod"_s, {u"D1"_s});
    // Ready straight after the call, before any event loop runs, so a caller that awaits the claim
    // is not held up.
    EXPECT_TRUE(claiming.isReady());

    auto sync = c().read(services->cloud.cloudSyncProvider);
    runTask(sync->refresh());
    // Having no cloud set up counts as disabled and not as an error, so no failure is recorded.
    EXPECT_FALSE(sync->state().enabled);
    EXPECT_FALSE(sync->state().failure);

    auto submit = c().read(services->signing.submitDraftProvider);
    // Two reads give the same object as long as nothing it depends on changes, which gives the
    // comparison after saveConnection its meaning.
    EXPECT_EQ(c().read(services->signing.submitDraftProvider), submit);
    saveConnection(EtaEnvironment::preprod()); // a client: a new submission repository and use case
    EXPECT_NE(c().read(services->signing.submitDraftProvider), submit);
}

TEST_F(SigningEntriesTest, ThePrimarySignerIsTheFirstReadyStation)
{
    // Builds a station from the three fields that vary in the table. An empty state means that the
    // station reports none.
    const auto station = [](QString name, bool online, std::optional<QString> state) {
        CloudSigner signer;
        signer.name = std::move(name);
        signer.online = online;
        signer.state = std::move(state);
        return signer;
    };
    const CloudSigner busy = station(u"Busy"_s, true, u"signing"_s);
    const CloudSigner offline = station(u"Off"_s, false, std::nullopt);
    const CloudSigner ready = station(u"Ready"_s, true, u"ready"_s);
    const CloudSigner plain = station(u"Plain"_s, true, std::nullopt);
    // A station is ready when it is online and its state is "ready" or absent. In the last row
    // plain comes before ready in the list and is chosen; in the third, ready wins from the last
    // place. With none ready, busy is still returned, and an empty list gives nothing.
    const QList<std::pair<QList<CloudSigner>, std::optional<CloudSigner>>> cases{
        {{}, std::nullopt},
        {{busy, offline}, busy},
        {{offline, busy, ready}, ready},
        {{busy, plain, ready}, plain},
    };
    for (const auto &[signers, primary] : cases)
        EXPECT_EQ(CloudSigningStatus{signers}.primary(), primary) << signers.size();
}

TEST_F(SigningEntriesTest, TheListsFollowTheSavedEnvironment)
{
    open();
    loaded(services->data.connectionProvider);
    // With no connection there is no client to ask, and the entry settles on an empty list instead
    // of an error.
    EXPECT_EQ(loaded(services->repositories.myCodesProvider).value, QList<EgsCodeRequest>()); // no client

    auto notifications = c().read(services->data.notificationRepositoryProvider);
    // One notification per environment, with the key as its title, so the titles show which
    // environment a list was read for.
    for (const QString &key : {u"preprod"_s, u"production"_s}) {
        AppNotification n;
        n.id = key + u"-1"_s;
        n.title = key;
        n.createdAt = Clock::system().nowUtc();
        runTask(notifications->add(key, n));
    }
    auto &list = services->repositories.notificationsProvider;
    auto &unread = services->repositories.unreadNotificationCountProvider;
    // Both subscriptions are kept in variables to the end of the test, so the two entries have a
    // listener while the environment changes.
    auto listening = c().listen<AsyncValue<QList<AppNotification>>>(list, [](const auto &) {});
    auto counting = c().listen<AsyncValue<int>>(unread, [](const auto &) {});
    const auto titles = [&] {
        QStringList out;
        // An entry that has no value yet counts as an empty list.
        for (const auto &n : c().read(list).value.value_or(QList<AppNotification>()))
            out << n.title;
        return out;
    };
    const QList<std::pair<std::optional<EtaEnvironment>, QStringList>> cases{
        {std::nullopt, {}},
        {EtaEnvironment::preprod(), {u"preprod"_s}},
        {EtaEnvironment::production(), {u"production"_s}},
    };
    for (const auto &[environment, expected] : cases) {
        if (environment)
            saveConnection(*environment);
        // Waits rather than comparing at once, since the list is read again in the background
        // after the connection changes.
        EXPECT_TRUE(test::waitUntil([&] { return titles() == expected; }, 5000)) << titles().join(u',').toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return c().read(unread).value == expected.size(); }, 5000));
    }

    auto &one = services->repositories.localSubmissionProvider(u"SUB-1"_s);
    // Asking twice for one id must give the same entry; comparing addresses shows that no second
    // one was made.
    EXPECT_EQ(&one, &services->repositories.localSubmissionProvider(u"SUB-1"_s));
    auto watching = c().listen<AsyncValue<std::optional<LocalSubmission>>>(one, [](const auto &) {});
    EXPECT_TRUE(test::waitUntil([&] { return c().read(one).value == std::optional<LocalSubmission>(); }, 5000));
    LocalSubmission stored;
    stored.id = u"SUB-1"_s;
    // Matches the environment left in force by the last pass of the loop above.
    stored.environmentKey = u"production"_s;
    stored.submittedAt = Clock::system().nowUtc();
    // Saved while the entry is already being watched, so the new row has to reach an existing
    // listener.
    runTask(c().read(services->repositories.submissionRepositoryProvider)->saveLocal(stored));
    // The outer optional is set once the entry has loaded, the inner one once the row exists, so
    // both are tested before the id is read.
    EXPECT_TRUE(test::waitUntil([&] { return c().read(one).value && *c().read(one).value && (**c().read(one).value).id == stored.id; }, 5000));
}

// The tracker resumes pending submissions only with a client, and goes silent with its container.
TEST_F(SigningEntriesTest, TheTrackerResumesWithAClientAndStopsWithTheContainer)
{
    test::FakeAuthority authority;
    // The same pair that saveConnection stores, so the client built from the saved connection can
    // sign in here.
    authority.setClientCredentials(u"id"_s, u"secret"_s);
    // Reports the submission as still in progress each time, so polling has no reason to end by
    // itself.
    authority.route(u"GET"_s, u"/api/v1\\.0/documentsubmissions/[^/]+"_s, [](const test::RecordedRequest &) {
        return test::FakeReply::json(200, nlohmann::ordered_json{{"overallStatus", "InProgress"},
                                                           {"documentSummary", nlohmann::ordered_json::array()}});
    });
    open();
    const auto here = QUrl(authority.url());
    const auto environment = EtaEnvironment::testing(here, here);

    // Stored before the tracker exists, as if left by an earlier run. Its environment key has to
    // equal that of the connection saved later.
    LocalSubmission pending;
    pending.id = u"SUB-7"_s;
    pending.submissionId = u"SUB-7"_s;
    pending.environmentKey = environment.storageKey();
    pending.submittedAt = Clock::system().nowUtc();
    pending.overallStatus = SubmissionStatus::inProgress;
    pending.documents << LocalSubmissionDocument{u"INV-1"_s, LocalDocumentState::submitted, u"U1"_s, std::nullopt,
                                                 std::nullopt, std::nullopt};
    runTask(c().read(services->repositories.submissionRepositoryProvider)->saveLocal(pending));

    auto &trackerEntry = services->signing.submissionTrackerProvider;
    auto subscription = c().listen<std::shared_ptr<SubmissionTracker>>(trackerEntry, [](const auto &) {});
    loaded(services->data.connectionProvider);
    auto offline = c().read(trackerEntry);
    // Gives the event loop time to start a resume, so the expectation below does not pass merely
    // because nothing had run yet.
    QTest::qWait(50);
    EXPECT_FALSE(offline->isTracking(u"SUB-7"_s));

    saveConnection(environment);
    auto tracker = c().read(trackerEntry);
    // The variable offline still holds the earlier tracker, so the new one can't have been given
    // the same address.
    EXPECT_NE(tracker, offline);
    const auto polls = [&] { return authority.requestsUnder(u"/api/v1.0/documentsubmissions/"_s).size(); };
    // A request at the authority shows that the tracker really polls and has not just listed the
    // submission.
    EXPECT_TRUE(test::waitUntil([&] { return polls() >= 1; }, 5000));
    EXPECT_TRUE(tracker->isTracking(u"SUB-7"_s));

    // The subscription is given up before its container is destroyed. After the reset trackerEntry
    // must not be used either, since it refers to an entry of services.
    subscription = Subscription();
    services.reset();
    // Counted after the container is gone, so polls made up to then don't disturb the comparison.
    const auto seen = polls();
    QTest::qWait(2500); // past the first back-off step
    EXPECT_EQ(polls(), seen);
    // The test's own pointer keeps the tracker alive, so it can still be asked, and it must have
    // let go of the submission.
    EXPECT_FALSE(tracker->isTracking(u"SUB-7"_s));
}

} // namespace
} // namespace ravlo
