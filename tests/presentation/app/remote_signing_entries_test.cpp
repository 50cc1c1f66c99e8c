/*
 * Runs the application's services against fakes and checks who signs an invoice and who sends it
 * on. With a token the application signs and submits to the authority itself; with a cloud account
 * and no saved token method, a job goes to a signer station, which submits in its place. Signers
 * are chosen as stored settings, account and station status load, so the tests poll for the
 * expected signer before they submit. Database and key store outlive a restart of the services,
 * which is how remembered state is checked. The last two tests cover a draft held by another
 * device and the reload of synchronised settings.
 */
#include "presentation/features/invoice_editor/editor_fixture.h"

#include "domain/services/cades_document_signer.h"
#include "domain/services/cloud_document_signer.h"
#include "support/fake_cloud.h"
#include "support/log_capture.h"
#include "support/scripted_pin.h"
#include "presentation/app/host/startup.h"
#include "support/softhsm_token.h"
#include "support/time_scale.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using Json = nlohmann::ordered_json;

// The authority's answer to the one document, as the station passes it back.
const QByteArray kAccepted =
    R"({"submissionId":"SUB-1","acceptedDocuments":[{"uuid":"U1","longId":"L1","internalId":"INV-1"}],"rejectedDocuments":[]})";

// The offline station comes first on purpose of the check on the primary: taking the first of the
// list would give Station B, not Station A.
const Json kStations = Json::array({
    Json{{"name", "Station B"}, {"online", false}},
    Json{{"name", "Station A"}, {"online", true}, {"state", "ready"}, {"certificateSubject", "Seller Co"}},
});

enum class Signs { token, cloud };

// One row of the table at the end: what is set up, and in signs the signer expected from it. An
// empty method means that none was ever saved, which is a case apart from a saved one.
struct EntriesCase
{
    const char *name;
    bool account;
    std::optional<SigningMethod> method;
    bool statusFails;
    Signs signs;
};

// Found by GoogleTest through the argument's namespace, so a failure shows the case name instead
// of the raw bytes of the struct.
void PrintTo(const EntriesCase &c, std::ostream *os) { *os << c.name; }

// The whole container over a real SQLite file, an in-memory key store, the fake authority as the
// connection, the fake cloud with its signer stations and, when it can be made, SoftHSM2's token.
class RemoteSigningEntriesTest : public EditorTest, public ::testing::WithParamInterface<EntriesCase>
{
protected:
    void SetUp() override
    {
        // Gives null and fills in the reason when no token can be made; the cases that need one
        // then skip with that reason.
        token = SoftHsmToken::create(&whyNoToken);
        cloud.setSigners(kStations);
        restart();
    }

    void TearDown() override
    {
        // Subscriptions go before the services whose container they listen to. The services need
        // an explicit reset because they belong to the base class: left to the destructors, the
        // members of this class, the fake cloud among them, would be destroyed first.
        watching.clear();
        services.reset(); // before the fake cloud it talks to
    }

    // Acts as a restart of the application: what lived in memory is gone, while the database and
    // the key store are handed on to the new services.
    void restart()
    {
        watching.clear();
        // Done apart from the assignment below, which would otherwise build the new services while
        // the old ones still use the same database.
        services.reset();
        // The list of known PKCS#11 libraries is empty, so the token library is the one named by
        // saveTokenSettings.
        services = std::make_unique<AppServices>(AppOverrides{.database = database,
                                                              .codeTables = std::make_shared<const CodeTables>(invoiceCodeTables()),
                                                              .pinPrompt = pins.prompt(),
                                                              .secureStore = secrets,
                                                              .knownPkcs11Libraries = QList<KnownPkcs11Library>()});
    }

    void addAccount()
    {
        const Json account{{"serviceUrl", cloud.url().toStdString()},
                           {"credential", cloud.credential().toStdString()},
                           {"deviceId", "device-a"}};
        // Written straight to the store, past the container, which therefore has to be told: the
        // account entry is invalidated after the write so that its next build finds the record.
        runTask(secrets->write(u"cloud.installation"_s, QString::fromStdString(account.dump())));
        c().invalidate(services->cloud.cloudAccountProvider);
    }

    void saveTokenSettings()
    {
        SigningSettings settings;
        settings.libraryPath = QString::fromLatin1(SoftHsmToken::libraryPath);
        loaded(services->settings.signingSettingsProvider);
        runTask(c().read(services->settings.signingSettingsProvider.holder())->save(settings));
    }

    // Reads afresh on each call, since the entry gives another signer once the account, the method
    // or the known status changes. Tests call it inside their wait loops for that reason.
    std::shared_ptr<DocumentSigner> signer() { return c().read(services->signing.documentSignerProvider); }

    std::optional<CloudSigningStatus> signers()
    {
        auto &entry = services->signing.cloudSignersProvider;
        // Kept in the fixture so that the entry still has a listener after this method returns; a
        // second call replaces the subscription.
        watching["signers"] = c().listen<AsyncValue<std::optional<CloudSigningStatus>>>(entry, [](const auto &) {});
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(entry).isLoading(); }, 5000));
        // The value is an optional inside an optional. No value yet and a value that says there is
        // no status both come back as nullopt.
        return c().read(entry).value.value_or(std::nullopt);
    }

    // Looks at the row itself and not at the container's copy, so it shows what a restart would
    // find; nullopt means there is no row.
    std::optional<QString> storedSigners()
    {
        return runTask(database->run([](SqlSession &s) {
            return s.selectOne(u"SELECT value FROM key_values WHERE key = 'cloud_signers'"_s, {},
                               [](const SqlRow &r) { return r.text(0); });
        }));
    }

    QList<RecordedRequest> jobRequests() { return cloud.server().requestsUnder(u"/signing/jobs"_s); }

    std::shared_ptr<InvoiceEditorController> versionOneDraft()
    {
        auto editor = open(EditorArgs::create());
        editor->edit([](InvoiceDraft d) {
            // Fills in the draft first, so that the version and number set afterwards are not
            // overwritten. INV-1 is also the internalId in kAccepted.
            d = completed(d);
            d.documentVersion = u"1.0"_s;
            d.internalId = u"INV-1"_s;
            return d;
        });
        return editor;
    }

    FakeCloud cloud;
    std::shared_ptr<InMemorySecureStore> secrets = std::make_shared<InMemorySecureStore>();
    ScriptedPinPrompt pins;
    std::unique_ptr<SoftHsmToken> token;
    QString whyNoToken;
};

TEST_P(RemoteSigningEntriesTest, TheAccountAndTheMethodChooseTheSignerAndTheRepository)
{
    const EntriesCase &p = GetParam();
    // Cloud cases go on without a token, so they run on machines where none can be made.
    if (p.signs == Signs::token && !token)
        GTEST_SKIP() << whyNoToken.toStdString();
    connect();
    saveProfile();
    // Saved in the cloud cases too: a configured token is there every time, and the choice is left
    // to the account and the method.
    saveTokenSettings();
    if (p.account)
        addAccount();
    if (p.method) {
        loaded(services->settings.signingMethodProvider);
        runTask(c().read(services->settings.signingMethodProvider.holder())->save(*p.method));
    }
    const auto previous = Json::array({Json{{"name", "Old station"}, {"online", true}}});
    if (p.statusFails) {
        // Stored before any status is read, as if by an earlier run. The JSON is pasted into the
        // SQL text, so the station name must not contain a single quote.
        sql(u"INSERT INTO key_values (key, value) VALUES ('cloud_signers', '%1')"_s.arg(QString::fromStdString(previous.dump())));
        // Two failures, one for the reading before the restart and one for the reading after it.
        for (int i = 0; i < 2; ++i)
            cloud.server().enqueue(u"GET"_s, u"/signing"_s, FakeReply::empty(503));
    }

    if (p.signs == Signs::token) {
        ASSERT_TRUE(test::waitUntil([&] { return dynamic_cast<CadesBesDocumentSigner *>(signer().get()); }, 5000))
            << signer()->description().toStdString();
        // No cloud repository here, even in the case that has an account: the submission goes to
        // the authority directly.
        EXPECT_EQ(c().read(services->signing.cloudSubmissionsProvider), nullptr);
        // Queued before the submission, which asks for the PIN while it runs.
        pins.answer(PinEntry{QString::fromLatin1(SoftHsmToken::pin), false});
        authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s,
                        [](const RecordedRequest &r) { return FakeInvoicingApi::submissionVerdict(r, true); });
        auto editor = versionOneDraft();
        const auto outcome = runTask(editor->submit());
        ASSERT_TRUE(outcome) << (state(editor).submitError ? state(editor).submitError->toString().toStdString() : "");
        const auto sent = authority.requests(u"/api/v1.0/documentsubmissions"_s);
        ASSERT_EQ(sent.size(), 1);
        const Json body = Json::parse(sent.first().body.toStdString());
        EXPECT_EQ(body["documents"][0]["signatures"][0]["signatureType"], "I");
        EXPECT_TRUE(jobRequests().isEmpty());
        // Stricter than the line above: with a token in use, not even the station status was
        // requested.
        EXPECT_TRUE(cloud.server().requestsUnder(u"/signing"_s).isEmpty());
        return;
    }

    ASSERT_TRUE(test::waitUntil([&] { return dynamic_cast<CloudDocumentSigner *>(signer().get()); }, 5000));
    // Starts before the status is read so that the message is caught, and stays across the restart
    // below, so the count there is 2 and not 1.
    LogCapture log(u"App");
    const auto status = signers();
    if (p.statusFails) {
        ASSERT_TRUE(status);
        EXPECT_EQ(status->signers.first().name, u"Old station"_s);
        EXPECT_TRUE(log.lines(LogLevel::info).filter(u"Signer status unavailable: "_s).size() == 1) << log.lines().join(u'\n').toStdString();
        // The failed reading left the stored row as it was, down to the text.
        EXPECT_EQ(storedSigners(), QString::fromStdString(previous.dump()));
        auto *cloudSigner = dynamic_cast<CloudDocumentSigner *>(signer().get());
        ASSERT_TRUE(cloudSigner);
        EXPECT_EQ(cloudSigner->signerName(), u"Old station"_s);

        restart(); // the service is still down
        ASSERT_TRUE(test::waitUntil([&] { return dynamic_cast<CloudDocumentSigner *>(signer().get()); }, 5000));
        const auto afterRestart = signers();
        ASSERT_TRUE(afterRestart);
        // The new services have no memory of the earlier status and their own reading failed, so
        // this name can come from the database alone.
        EXPECT_EQ(afterRestart->signers.first().name, u"Old station"_s);
        EXPECT_EQ(log.lines(LogLevel::info).filter(u"Signer status unavailable: "_s).size(), 2);
        return;
    }

    // A reading becomes the known status, whose primary names the station the jobs go to.
    ASSERT_TRUE(status);
    EXPECT_EQ(status->primary()->name, u"Station A"_s);
    // The row is written some time after the reading is delivered, hence the wait. Reading it back
    // must give an equal status.
    ASSERT_TRUE(test::waitUntil([&] { return storedSigners().has_value(); }, 5000));
    EXPECT_EQ(KnownSignerStatusController::fromStored(*storedSigners()), *status);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            auto *s = dynamic_cast<CloudDocumentSigner *>(signer().get());
            return s && s->signerName() == u"Station A"_s;
        },
        5000));
    ASSERT_TRUE(c().read(services->signing.cloudSubmissionsProvider));

    // An empty element stands for "no signing under way". States without a value, such as the
    // first loading, are left out.
    QList<std::optional<CloudSigningStage>> stages;
    watching["progress"] = c().listen<AsyncValue<std::optional<CloudSigningProgress>>>(
        services->signing.cloudSigningProgressProvider, [&](const auto &v) {
            if (v.value)
                stages << (*v.value ? std::optional((**v.value).stage) : std::nullopt);
        });
    // Set before the submission starts: the station claims the job, submits it and completes with
    // status 202 and the authority's answer, whose one accepted document is counted below.
    cloud.scriptNextJob(SigningScript{{SigningStep::claimed(0), SigningStep::claimed(1), SigningStep::submitting(),
                                       SigningStep::completed(202, kAccepted)}});
    auto editor = versionOneDraft();
    const auto outcome = runTask(editor->submit());
    ASSERT_TRUE(outcome) << (state(editor).submitError ? state(editor).submitError->toString().toStdString() : "");
    EXPECT_EQ(outcome->result.accepted.size(), 1);
    ASSERT_EQ(cloud.signingJobs().size(), 1);
    const auto job = cloud.signingJobs().first();
    EXPECT_EQ(job.request.value("environment", ""), "testing");
    EXPECT_TRUE(authority.requests(u"/api/v1.0/documentsubmissions"_s).isEmpty()) << "sent around the station";
    ASSERT_GE(stages.size(), 3);
    // Progress ends empty, so nothing is shown as running once the submission is over.
    EXPECT_EQ(stages.last(), std::nullopt);
    EXPECT_TRUE(stages.contains(std::optional(CloudSigningStage::sending)));
}

// The generator at the end turns the name into part of the test's name, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteSigningEntriesTest,
    ::testing::Values(EntriesCase{"NoAccountTheToken", false, std::nullopt, false, Signs::token},
                      EntriesCase{"AccountAndNothingSavedTheStation", true, std::nullopt, false, Signs::cloud},
                      EntriesCase{"AccountAndTokenTheToken", true, SigningMethod::token, false, Signs::token},
                      EntriesCase{"AccountAndCloudStatusDown", true, SigningMethod::cloud, true, Signs::cloud}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ravlo::test

namespace ravlo::test {
namespace {

// Borrows the fixture's helpers for plain TEST_F tests under a suite name of their own. They have
// no parameter, so GetParam() must not be called in them.
class CloudAccountEntriesTest : public RemoteSigningEntriesTest
{
};

TEST_F(CloudAccountEntriesTest, ADraftAnotherInstallationIsSendingStopsTheSubmission)
{
    connect();
    saveProfile();
    addAccount();
    ASSERT_TRUE(test::waitUntil([&] { return dynamic_cast<CloudDocumentSigner *>(signer().get()); }, 5000));
    auto sync = c().read(services->cloud.cloudSyncProvider);
    auto editor = versionOneDraft();
    const QString id = state(editor).draft.id;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The wait runs this again and again, so a new pass starts just when none is running.
            // It ends once the draft has reached the cloud.
            if (!sync->state().running)
                detach(sync->syncNow(), Logger::get(u"Test"));
            return cloud.record(u"drafts"_s, env(), id).has_value();
        },
        10000));
    Json held = Json::parse(cloud.record(u"drafts"_s, env(), id)->data->toStdString());
    held["status"] = "submitting";
    // Differs from the "device-a" that addAccount stores, so the claim belongs to someone else.
    held["claimedBy"] = "other-device";
    cloud.put(u"drafts"_s, env(), id, QString::fromStdString(held.dump()),
              QDateTime::currentMSecsSinceEpoch() + 60'000);

    // The submission gives no outcome and reports the draft as busy, and it stops before a signing
    // job is created.
    EXPECT_EQ(runTask(editor->submit()), std::nullopt);
    ASSERT_TRUE(state(editor).submitError);
    EXPECT_TRUE(dynamic_cast<const DraftBusyFailure *>(state(editor).submitError.get()))
        << state(editor).submitError->toString().toStdString();
    EXPECT_TRUE(cloud.signingJobs().isEmpty());
}

TEST_F(CloudAccountEntriesTest, OnlyPulledSharedSettingsReloadTheApplicationSettings)
{
    connect();
    addAccount();
    loaded(services->settings.appSettingsProvider);
    watching["settings"] = c().listen<AsyncValue<AppSettings>>(services->settings.appSettingsProvider, [](const auto &) {});
    auto sync = c().read(services->cloud.cloudSyncProvider);
    // Lets the first synchronisation finish, so that nothing it pulls can replace the holder noted
    // next.
    ASSERT_TRUE(test::waitUntil([&] { return sync->state().lastSyncedAt && !sync->state().running; }, 10000));
    const auto holder = c().read(services->settings.appSettingsProvider.holder());

    cloud.put(u"products"_s, env(), u"p1"_s, u"{\"nameEn\":\"Tea\"}"_s, 1);
    runTask(sync->syncNow());
    // Gives a queued reload time to happen; without it the comparison could pass too early.
    QTest::qWait(20);
    EXPECT_EQ(c().read(services->settings.appSettingsProvider.holder()), holder);

    cloud.put(u"settings"_s, QString(), u"defaults"_s, u"{\"defaultTaxType\":\"T3\"}"_s, 1);
    runTask(sync->syncNow());
    // The holder is a different object after a reload, so comparing holders shows one even if the
    // settings had come out equal.
    EXPECT_TRUE(test::waitUntil([&] { return c().read(services->settings.appSettingsProvider.holder()) != holder; }, 5000));
}

} // namespace
} // namespace ravlo::test
