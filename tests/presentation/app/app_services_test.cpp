/*
 * Exercises the app's container of entries end to end: values are saved through repositories or
 * state holders, and the tests check which dependent entries follow and which keep their instance.
 * The fixture supplies a real SQLite file and an in-memory key store, and reads the file back
 * through a separate program. A saved connection takes effect once its provider is invalidated and
 * has loaded again. That reload drives the route, the environment key, the issuer profile, the API
 * client and the notification timer.
 */
#include "presentation/app/services/app_services.h"

#include "core/errors/failure.h"
#include "data/local/in_memory_secure_store.h"
#include "data/repositories/settings_repository_impl.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/test_secrets.h"
#include "support/time_scale.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

using test::FakeAuthority;
using test::FakeInvoicingApi;
using test::runTask;

// A container over a real SQLite file in a temporary folder and an in-memory key store.
class AppServicesTest : public ::testing::Test
{
protected:
    // secureStore and dir are already set here by their member initialisers. The test keeps its
    // own pointer to the database so that it can close it underneath the container.
    AppServicesTest()
    {
        database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("app.db")));
        services = std::make_unique<AppServices>(AppOverrides{.database = database, .secureStore = secureStore});
    }

    Container &c() { return services->container(); }

    // Waits until the state holder has left loading, and gives its state.
    template<typename E>
    auto loaded(const E &entry)
    {
        // Each poll reads the entry again, so a state replaced by a rebuild is noticed. A timeout
        // records a failure but does not stop the test, which goes on with a state that is still
        // loading.
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(entry).isLoading(); }, 5000));
        return c().read(entry);
    }
    void settle() { QTest::qWait(20); }

    // Saves, invalidates and waits, in that order: the reload has to find the new value, and
    // callers read dependent entries as soon as this returns.
    void saveConnection(const EtaEnvironment &environment, std::optional<QString> onBehalfOf = std::nullopt)
    {
        auto repository = c().read(services->data.connectionRepositoryProvider);
        runTask(repository->save(
            ConnectionConfig{environment, {QStringLiteral("id"), QString::fromLatin1(test::secrets::clientSecret)}, onBehalfOf}));
        c().invalidate(services->data.connectionProvider);
        loaded(services->data.connectionProvider);
    }

    // Runs in another process, so it sees what was written to the file and not the container's
    // state. The output is trimmed because sqlite3 ends each row with a line break.
    QString sqlite(const QString &sql)
    {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {database->filePath(), sql});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Destruction runs from the bottom up: the container goes first, then the database and the key
    // store, and the folder with the file last.
    QTemporaryDir dir;
    std::shared_ptr<InMemorySecureStore> secureStore = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
};

TEST_F(AppServicesTest, RootEntriesWithoutOverridesFailWithTheirMessage)
{
    AppServices bare(AppOverrides{});
    // EXPECT_THROW would check only the type, and the message is what tells a developer which
    // override is absent. FAIL() covers the case where nothing is thrown.
    try {
        bare.container().read(bare.root.codeTablesProvider);
        FAIL();
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Override codeTablesProvider");
    }
    EXPECT_EQ(bare.container().read(bare.root.initialLanguageProvider), AppLanguage::ar);
    // These two are usable without overrides: the restore entry is an empty function, which
    // callers must test before calling, and the default prompt answers without a PIN.
    EXPECT_FALSE(bare.container().read(bare.root.restoreBackupProvider));
    auto prompt = bare.container().read(bare.root.pinPromptProvider);
    EXPECT_FALSE(runTask(prompt(PinRequest{})));
}

TEST_F(AppServicesTest, WithoutAConnectionTheRouterLeadsToSetupAndFollowsASavedOne)
{
    // Read before the connection has loaded, to see that the router starts on the dashboard and
    // moves to setup only once it is known that no connection exists.
    auto router = c().read(services->shell.routerProvider);
    EXPECT_EQ(router->location(), QStringLiteral("/dashboard")); // the connection is still loading
    loaded(services->data.connectionProvider);
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/setup"); }, 5000));
    EXPECT_EQ(c().read(services->data.environmentKeyProvider), QStringLiteral("none"));
    EXPECT_FALSE(c().read(services->data.erpConnectedProvider));

    saveConnection(EtaEnvironment::preprod());
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/dashboard"); }, 5000));
    EXPECT_EQ(c().read(services->data.environmentKeyProvider), QStringLiteral("preprod"));
    EXPECT_TRUE(c().read(services->data.erpConnectedProvider));
    // Compares pointers: the router changes its location in place, so whoever holds it keeps a
    // valid one.
    EXPECT_EQ(c().read(services->shell.routerProvider), router); // never rebuilt by the connection

    // While the connection loads again its previous value still drives the environment key.
    c().invalidate(services->data.connectionProvider);
    // Read straight after the invalidation, with no wait between. Had the old value been dropped,
    // the key would fall back to "none" during each reload.
    EXPECT_TRUE(c().read(services->data.connectionProvider).value.has_value());
    EXPECT_EQ(c().read(services->data.environmentKeyProvider), QStringLiteral("preprod"));
}

TEST_F(AppServicesTest, TheIssuerProfileFollowsTheConnectedEnvironment)
{
    saveConnection(EtaEnvironment::preprod());
    auto &profile = services->settings.issuerProfileProvider;
    loaded(profile);
    IssuerProfile mine;
    mine.rin = QStringLiteral("123456789");
    mine.name = QStringLiteral("Preprod Co");
    // holder() gives the object with the operations, while the entry itself gives the state. After
    // the save that state shows the new profile without a reload.
    runTask(c().read(profile.holder())->save(mine));
    EXPECT_EQ(c().read(profile).value, mine);
    // The storage key ends in the environment key, which is what keeps the profiles of two
    // environments apart.
    EXPECT_TRUE(sqlite(QStringLiteral("SELECT value FROM key_values WHERE key = 'issuer_profile:preprod'"))
                    .contains(QStringLiteral("Preprod Co")));
    EXPECT_EQ(c().read(services->data.ownRinProvider), QStringLiteral("123456789"));

    saveConnection(EtaEnvironment::production(), QString());
    const auto production = loaded(profile);
    // The preprod profile is still stored, but it must not show through once production is
    // connected.
    EXPECT_EQ(production.value, IssuerProfile{});
    EXPECT_EQ(c().read(services->data.ownRinProvider), std::nullopt); // "" on behalf of, empty RIN
    // The profile in production has no RIN of its own, so the value can come only from the
    // connection's on-behalf-of field.
    saveConnection(EtaEnvironment::production(), QStringLiteral("987654321"));
    EXPECT_EQ(c().read(services->data.ownRinProvider), QStringLiteral("987654321"));
}

TEST_F(AppServicesTest, AProfileSavedUnderAnotherEnvironmentsKeyIsWrittenThereAndNotShownAsTheCurrentOne)
{
    saveConnection(EtaEnvironment::production(), QString());
    auto &profile = services->settings.issuerProfileProvider;
    loaded(profile);
    IssuerProfile taken;
    taken.rin = QStringLiteral("123456789");
    taken.name = QStringLiteral("Preprod Co");
    // saveTo() is given its environment key by the caller, so a profile can be stored for an
    // environment other than the connected one. The shown state changes only when that key is the
    // current one.
    runTask(c().read(profile.holder())->saveTo(QStringLiteral("preprod"), taken));
    EXPECT_EQ(c().read(profile).value, IssuerProfile{});
    EXPECT_TRUE(sqlite(QStringLiteral("SELECT value FROM key_values WHERE key = 'issuer_profile:preprod'"))
                    .contains(QStringLiteral("Preprod Co")));
    // A zero count shows that the save did not also write under the connected environment's key.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM key_values WHERE key = 'issuer_profile:production'")),
              QStringLiteral("0"));

    // The same call with the current key does update the shown profile, which proves that the key
    // decides and not the method.
    runTask(c().read(profile.holder())->saveTo(QStringLiteral("production"), taken));
    EXPECT_EQ(c().read(profile).value, taken);
}

TEST_F(AppServicesTest, ChoosingTheActiveLanguageWritesNothingAndAnotherRebuildsTheLanguage)
{
    auto settings = c().read(services->settings.appSettingsProvider.holder());
    // Arabic is already active by default, so the call has nothing to change and no settings row
    // appears.
    runTask(settings->setLanguage(AppLanguage::ar));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM key_values WHERE key = 'app_settings'")), QStringLiteral("0"));
    QList<AppLanguage> heard;
    auto subscription = c().listen<AppLanguage>(services->data.appLanguageProvider, [&](const AppLanguage &l) { heard << l; });
    runTask(settings->setLanguage(AppLanguage::en));
    // The list must hold exactly one value, so the listener is not told of the current Arabic when
    // it subscribes, nor told twice of English.
    EXPECT_TRUE(test::waitUntil([&] { return heard == QList<AppLanguage>{AppLanguage::en}; }, 5000));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM key_values WHERE key = 'app_settings'")), QStringLiteral("1"));
}

TEST_F(AppServicesTest, AFailedSaveReachesTheCallerAndLeavesTheState)
{
    auto &signing = services->settings.signingMethodProvider;
    const auto before = loaded(signing);
    // Closing the database underneath the container makes the next write fail.
    runTask(database->close());
    auto holder = c().read(signing.holder());
    // The error passes through the task to the caller, who can show it. The state stays equal to
    // the one before as a whole, so it does not turn into an error or a loading state either.
    EXPECT_THROW(runTask(holder->save(SigningMethod::token)), StorageFailure);
    EXPECT_EQ(c().read(signing), before);
}

TEST_F(AppServicesTest, AnEditorModeChangesAtOnceEvenWhenItsWriteFails)
{
    test::LogCapture log(u"App");
    auto &mode = services->settings.editorModeProvider(EditorKind::receipt);
    // The entry is made per editor kind, and asking again for the same kind must give the same
    // object. Otherwise two readers would hold separate states.
    EXPECT_EQ(&mode, &services->settings.editorModeProvider(EditorKind::receipt));
    EXPECT_EQ(loaded(mode).value, EditorMode::simple);
    runTask(c().read(mode.holder())->set(EditorMode::professional));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT value FROM key_values WHERE key = 'editor_mode:receipt'")),
              QStringLiteral("professional"));
    runTask(database->close());
    // The task is kept and not yet run to its end, so the next check can show that the state
    // changes before the write is finished.
    auto task = c().read(mode.holder())->set(EditorMode::simple);
    EXPECT_EQ(c().read(mode).value, EditorMode::simple); // before the write ends
    // Ends without throwing although the database is closed. Unlike the signing method above, a
    // failed mode change is only logged, and the chosen mode stays for this session.
    runTask(std::move(task));
    EXPECT_EQ(c().read(mode).value, EditorMode::simple);
    ASSERT_EQ(log.lines(LogLevel::warning).size(), 1);
    EXPECT_TRUE(log.lines(LogLevel::warning)[0].startsWith(QStringLiteral("Saving the editor mode failed: ")));
}

TEST_F(AppServicesTest, TheApiClientFollowsTheCredentialsButNotTheLanguage)
{
    auto &client = services->data.etaApiClientProvider;
    loaded(services->data.connectionProvider);
    EXPECT_EQ(c().read(client), nullptr);
    const auto environment = EtaEnvironment::testing(QUrl(QStringLiteral("http://127.0.0.1:9")),
                                                     QUrl(QStringLiteral("http://127.0.0.1:9")));
    saveConnection(environment);
    // Keeping this shared pointer lets later steps compare instances and ask the old client
    // whether it was closed, even after the container has let go of it.
    auto first = c().read(client);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->acceptLanguage(), QStringLiteral("ar"));

    runTask(c().read(services->settings.appSettingsProvider.holder())->setLanguage(AppLanguage::en));
    // The language reaches the existing client a moment later, so the test waits for it.
    // Rebuilding the client instead would close it under requests that are still running.
    EXPECT_TRUE(test::waitUntil([&] { return first->acceptLanguage() == QStringLiteral("en"); }, 2000));
    EXPECT_EQ(c().read(client), first);

    c().invalidate(services->data.connectionProvider); // a reload with the same value keeps it
    loaded(services->data.connectionProvider);
    EXPECT_EQ(c().read(client), first);

    auto repository = c().read(services->data.connectionRepositoryProvider);
    // Same environment, other credentials: this is a real change of value, so the reload must give
    // a new client and close the first.
    runTask(repository->save(ConnectionConfig{environment, {QStringLiteral("id2"), QStringLiteral("secret2")}, {}}));
    c().invalidate(services->data.connectionProvider);
    loaded(services->data.connectionProvider);
    auto second = c().read(client);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->isClosed());
    // A new client starts with the language now active, not with the default.
    EXPECT_EQ(second->acceptLanguage(), QStringLiteral("en"));

    auto factory = c().read(services->data.connectionClientFactoryProvider);
    // The factory makes a client for a configuration that is not saved, as a connection trial
    // needs. It takes the active language too, and the container's own client stays in place.
    auto trial = factory(ConnectionConfig{environment, {QStringLiteral("t"), QStringLiteral("s")}, {}});
    EXPECT_EQ(trial->acceptLanguage(), QStringLiteral("en"));
    EXPECT_NE(c().read(client), nullptr);
}

TEST_F(AppServicesTest, ThePollerSyncsAtOnceAndOnAClampedPeriodOnlyWithAClient)
{
    test::LogCapture log(u"App");
    auto &poller = services->background.notificationPollerProvider;
    auto subscription = c().listen<std::shared_ptr<QTimer>>(poller, [](const auto &) {});
    loaded(services->data.connectionProvider);
    // Loading has ended here, so null means that there is no client and not that the answer is
    // still open.
    EXPECT_EQ(c().read(poller), nullptr); // no connection, no timer and no sync

    // An authority that refuses connections: every sync fails and is only noted.
    const auto nowhere = QUrl(QStringLiteral("http://127.0.0.1:9"));
    saveConnection(EtaEnvironment::testing(nowhere, nowhere));
    // Each failed sync leaves one such line, so the count of lines stands for the number of syncs.
    auto skipped = [&] { return log.lines(LogLevel::info).filter(QStringLiteral("Notification sync skipped: ")).size(); };
    EXPECT_TRUE(test::waitUntil([&] { return skipped() == 1; }, 5000));
    auto timer = c().read(poller);
    ASSERT_TRUE(timer);
    // The default period is five minutes, or 300000 ms.
    EXPECT_EQ(timer->interval(), 5 * 60 * 1000);
    EXPECT_TRUE(timer->isActive());

    // Pairs of saved minutes and expected minutes. The period is held between 1 and 120: 0 is
    // raised to 1, 10 passes unchanged and 500 is cut to 120.
    const QList<std::pair<std::int64_t, int>> clamps{{0, 1}, {10, 10}, {500, 120}};
    auto settings = c().read(services->settings.appSettingsProvider.holder());
    int syncs = 1;
    for (const auto &[minutes, expected] : clamps) {
        // Works on a copy of the current settings, so the poll period is the only thing that
        // changes.
        auto changed = *settings->state().value;
        changed.notificationPollMinutes = minutes;
        runTask(settings->save(changed));
        // The count must rise by exactly one per save. The shortest period is a minute and the
        // wait is five seconds, so a timer tick cannot be mistaken for the sync at once.
        EXPECT_TRUE(test::waitUntil([&] { return skipped() == syncs + 1; }, 5000)) << minutes; // synced at once
        ++syncs;
        EXPECT_EQ(c().read(poller)->interval(), expected * 60 * 1000);
    }
    EXPECT_FALSE(timer->isActive()); // the first timer was cancelled
}

// The authority hears the new language on the next request of the same client.
TEST_F(AppServicesTest, TheAuthorityHearsALanguageChangeFromTheSameClient)
{
    FakeAuthority authority;
    FakeInvoicingApi api(authority);
    // Must match the id and secret that saveConnection() stores, or the authority would not know
    // the client.
    authority.setClientCredentials(QStringLiteral("id"), QString::fromLatin1(test::secrets::clientSecret));
    saveConnection(EtaEnvironment::testing(QUrl(authority.url()), QUrl(authority.url())));
    auto client = c().read(services->data.etaApiClientProvider);
    const auto lastLanguage = [&] {
        const auto requests = authority.requestsUnder(QStringLiteral("/api/"));
        // An empty list gives an empty value, so a sync that sent nothing fails the comparison
        // instead of reading past the list.
        return requests.isEmpty() ? QByteArray() : requests.last().header("Accept-Language").value_or(QByteArray());
    };
    (void)runTask(c().read(services->data.notificationRepositoryProvider)->sync());
    EXPECT_EQ(lastLanguage(), QByteArray("ar"));

    runTask(c().read(services->settings.appSettingsProvider.holder())->setLanguage(AppLanguage::en));
    EXPECT_TRUE(test::waitUntil([&] { return client->acceptLanguage() == QStringLiteral("en"); }, 2000));
    (void)runTask(c().read(services->data.notificationRepositoryProvider)->sync());
    EXPECT_EQ(lastLanguage(), QByteArray("en"));
    EXPECT_EQ(c().read(services->data.etaApiClientProvider), client);
    // Locals are destroyed before the fixture's members, so without this line the container would
    // outlive the authority.
    services.reset(); // before the fake authority it talks to
}

// An operation suspended on the authority while new credentials rebuild its entry: the old
// repository and client are released by the container, and the operation still ends without
// touching what was released (the sanitizer build checks this).
TEST_F(AppServicesTest, AnOperationUnderWayOutlivesTheRebuildOfItsEntry)
{
    FakeAuthority authority;
    FakeInvoicingApi api(authority);
    authority.setClientCredentials(QStringLiteral("id"), QString::fromLatin1(test::secrets::clientSecret));
    // The 400 ms delay keeps the request open long enough for the credentials to be replaced while
    // the sync waits.
    api.setReply(FakeInvoicingApi::Endpoint::notifications,
                 FakeInvoicingApi::defaultReply(FakeInvoicingApi::Endpoint::notifications).after(std::chrono::milliseconds(400)));
    const auto environment = EtaEnvironment::testing(QUrl(authority.url()), QUrl(authority.url()));
    saveConnection(environment);

    auto repository = c().read(services->data.notificationRepositoryProvider);
    // Weak pointers watch the old objects without keeping them alive, so their release can be
    // seen.
    std::weak_ptr<NotificationRepository> oldRepository = repository;
    std::weak_ptr<EtaApiClient> oldClient = c().read(services->data.etaApiClientProvider);
    auto sync = repository->sync();
    // Drops the test's own reference while the sync is running. Only then can the repository
    // expire when the container rebuilds its entry.
    repository.reset();
    // Waits until the request has reached the authority. Otherwise the rebuild could come before
    // the sync is suspended on it, and the test would miss the case it is for.
    ASSERT_TRUE(test::waitUntil([&] { return !authority.requestsUnder(QStringLiteral("/api/")).isEmpty(); }, 5000));

    auto connections = c().read(services->data.connectionRepositoryProvider);
    // Only the id differs, which is enough to make it another connection.
    runTask(connections->save(
        ConnectionConfig{environment, {QStringLiteral("id2"), QString::fromLatin1(test::secrets::clientSecret)}, {}}));
    c().invalidate(services->data.connectionProvider);
    loaded(services->data.connectionProvider);
    // Reading the entry makes sure it has been rebuilt before the old repository is checked.
    EXPECT_NE(c().read(services->data.notificationRepositoryProvider), nullptr);
    EXPECT_TRUE(oldRepository.expired()); // released while its sync waits on the authority
    // Something may still hold the client for the request under way, so a closed client is
    // accepted as well as a released one.
    EXPECT_TRUE(oldClient.expired() || oldClient.lock()->isClosed());

    bool ended = false;
    try {
        (void)runTask(std::move(sync));
        ended = true;
    } catch (const Failure &) {
        // Success and a Failure are both a proper end. Any other exception escapes this handler
        // and fails the test.
        ended = true; // the closed client may cut the request off
    }
    EXPECT_TRUE(ended);
    // Longer than the 400 ms delay, so the late answer falls due while the container and the
    // authority both still exist.
    QTest::qWait(450); // the authority's late answer finds nobody waiting
    services.reset();
}

} // namespace
} // namespace ravlo
