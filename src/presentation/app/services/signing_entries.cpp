/*
 * Wires everything between a finished draft and a tracked submission: who signs, where the
 * document is sent, and who follows it afterwards. The known signer status and the chosen signing
 * method are combined in remoteSigningActive, which both the document signer and the cloud
 * submission repository watch. The submit use case is assembled from those two, and the tracker
 * works beside it on the authority's repository. Values taken with watch rebuild an entry when
 * they change, while values taken with read do not, so the choice between the two matters in each
 * builder.
 */
#include "presentation/app/services/signing_entries.h"

#include "data/local/keyring_pin_store.h"
#include "data/signing/pkcs11/pkcs11_worker.h"
#include "data/signing/pkcs11_signing_key_provider.h"
#include "data/repositories/cloud_signing_submission_repository.h"
#include "data/sync/cloud_signing_api.h"
#include "domain/services/cades_document_signer.h"
#include "domain/services/cloud_document_signer.h"
#include "presentation/app/services/entry_support.h"
#include "presentation/app/services/remote_signing_entries.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/cloud_entries.h"
#include "presentation/app/services/data_entries.h"
#include "presentation/app/services/repository_entries.h"
#include "presentation/app/services/root_entries.h"
#include "presentation/app/services/settings_entries.h"

namespace ravlo {

namespace {

Logger &signingEntriesLog()
{
    return Logger::get(u"App");
}

// The client is taken by value, so this coroutine keeps it alive until its disposal has ended,
// even after the entry has let go of it.
QCoro::Task<> disposeTokenService(std::shared_ptr<Pkcs11Client> client)
{
    co_await client->dispose();
}

// A failed resume leaves the submissions pending: the next build of the tracker resumes them. The
// tracker lives until its resume ends; once disposed it starts no loop.
QCoro::Task<> resumeTracking(std::shared_ptr<SubmissionTracker> tracker)
{
    // The task runs detached, so nobody waits for its result: a standard exception ends here as a
    // warning.
    try {
        auto resume = tracker->resumePending();
        co_await resume;
    } catch (const std::exception &e) {
        signingEntriesLog().warning(QStringLiteral("Resuming submission tracking failed: ") + QString::fromUtf8(e.what()), e);
    }
}

// None covers both cases: no status at all, and a status without a primary station.
std::optional<QString> primaryName(const std::optional<CloudSigningStatus> &status)
{
    const auto primary = status ? status->primary() : std::nullopt;
    return primary ? std::optional(primary->name) : std::nullopt;
}

// The signing calls with the account's credentials, asked for at every call.
class AccountSigningApi final : public CloudSigningApi
{
public:
    AccountSigningApi(std::shared_ptr<CloudServerClient> client,
                      std::function<QCoro::Task<std::optional<CloudCredentials>>()> credentials)
        : m_client(std::move(client)), m_credentials(std::move(credentials))
    {
    }

    QCoro::Task<CloudSigningJob> create(EtaEnvironmentKind environment, QString id, QString language,
                                        QString submission) override
    {
        // A new API object is made for each call, so credentials that change between two calls,
        // for example between creating a job and polling it, are picked up without rebuilding the
        // repository.
        auto api = co_await signingApi();
        auto creating = api.create(environment, std::move(id), std::move(language), std::move(submission));
        co_return co_await creating;
    }
    QCoro::Task<CloudSigningJob> job(QString id) override
    {
        auto api = co_await signingApi();
        auto reading = api.job(std::move(id));
        co_return co_await reading;
    }
    QCoro::Task<CloudSigningJob> cancel(QString id) override
    {
        auto api = co_await signingApi();
        auto cancelling = api.cancel(std::move(id));
        co_return co_await cancelling;
    }

private:
    // Throws a CloudSigningFailure when the account yields no credentials, so create, job and
    // cancel fail before any request of theirs is made.
    QCoro::Task<CloudServerSigningApi> signingApi()
    {
        // Copied before the first wait; what follows the wait uses only locals of this coroutine.
        auto client = m_client;
        auto asking = m_credentials();
        const auto credentials = co_await asking;
        if (!credentials)
            throw CloudSigningFailure(CloudSigningProblem::notEnabled, QStringLiteral("No cloud account"));
        co_return CloudServerSigningApi(client, credentials->credential, credentials->deviceId);
    }

    std::shared_ptr<CloudServerClient> m_client;
    std::function<QCoro::Task<std::optional<CloudCredentials>>()> m_credentials;
};

// The stations as the service reports them; the known status when it cannot be asked or fails
// with a Failure. A reading is kept as the known status.
QCoro::Task<std::optional<CloudSigningStatus>> readSigners(std::optional<CloudSigningStatus> known,
                                                           std::optional<RemoteSigningAccount> account,
                                                           std::shared_ptr<CloudServerClient> client,
                                                           std::shared_ptr<KnownSignerStatusController> store)
{
    // Without a known status the service is not asked, even if an account and a client exist: the
    // answer stays none.
    if (!known || !account || !client)
        co_return known;
    auto asking = account->credentials();
    const auto credentials = co_await asking;
    if (!credentials)
        co_return known;
    try {
        auto reading = client->signingStatus(credentials->credential, credentials->deviceId);
        auto status = co_await reading;
        // The status is stored before it is returned, so whoever receives it finds the same
        // reading as the known status.
        auto remembering = store->remember(status);
        co_await remembering;
        co_return status;
    } catch (const Failure &failure) {
        signingEntriesLog().info(QStringLiteral("Signer status unavailable: ") + failure.toString());
        // The store is asked again because its status may have changed while the request ran. The
        // argument is used only when the store has no value at all: a loaded value of none wins
        // over an older known status.
        co_return store->state().value.value_or(known);
    }
}

} // namespace

// The remote-signing repository when there is one, else the authority's.
template<typename Scope>
std::shared_ptr<SubmissionRepository> SigningEntries::submissionsInUse(Scope &s, RepositoryEntries &repositories)
{
    // A null pointer from the entry means that remote submission cannot be used now. Both entries
    // are watched on behalf of the caller, so the caller is rebuilt when the remote repository
    // appears or goes.
    if (auto remote = s.watch(cloudSubmissionsProvider))
        return remote;
    return s.watch(repositories.submissionRepositoryProvider);
}

// The builders capture this object and the other entry groups by reference, so it must not be
// moved or copied, and the groups must outlive every build. Some builders name members initialised
// after them, as cloudSubmissionsProvider does with cloudSigningProgressProvider; no entry may
// therefore be read before the constructor has ended.
SigningEntries::SigningEntries(RootEntries &root, DataEntries &data, SettingsEntries &settings,
                               RepositoryEntries &repositories, CloudEntries &cloud, RemoteSigningEntries &remote)
    : knownSignerStatus(QStringLiteral("knownSignerStatus"),
                        [&remote](auto &s) -> std::optional<CloudSigningStatus> {
                            // The value has two layers: the outer one is empty while nothing has
                            // been loaded, the inner one when no status is stored. Both become
                            // none here.
                            return s.watch(remote.knownSignerStatusProvider,
                                           [](const AsyncValue<std::optional<CloudSigningStatus>> &v) {
                                               return v.value ? *v.value : std::nullopt;
                                           });
                        }),
      remoteSigningActive(QStringLiteral("remoteSigningActive"),
                          [this, &settings](auto &s) {
                              // The signing method is watched only once a status is known; until
                              // then a change of method does not rebuild this entry.
                              if (!s.watch(knownSignerStatus))
                                  return false;
                              const auto method = s.watch(settings.signingMethodProvider,
                                                          [](const AsyncValue<SigningMethod> &v) { return v.value; });
                              // An empty optional compares unequal to token. With a known status,
                              // a method still loading therefore gives true, token gives false and
                              // any other method gives true.
                              return method != SigningMethod::token;
                          }),
      pinStoreProvider(QStringLiteral("pinStoreProvider"),
                       [&data](auto &s) -> std::shared_ptr<PinStore> {
                           return std::make_shared<KeyringPinStore>(s.watch(data.secureStoreProvider));
                       }),
      tokenServiceProvider(QStringLiteral("tokenServiceProvider"),
                           [](auto &s) -> std::shared_ptr<TokenService> {
                               auto client = std::make_shared<Pkcs11Client>();
                               // Disposal is asynchronous and the callback does not wait for it:
                               // the detached task holds its own share of the client and logs its
                               // failures.
                               s.onDispose([client] { detach(disposeTokenService(client), signingEntriesLog()); });
                               return client;
                           }),
      invoiceCalculatorProvider(QStringLiteral("invoiceCalculatorProvider"),
                                [&root](auto &s) {
                                    return std::make_shared<const InvoiceCalculator>(*s.watch(root.codeTablesProvider));
                                }),
      draftFactoryProvider(QStringLiteral("draftFactoryProvider"),
                           [&root](auto &s) {
                               return std::make_shared<const DraftFactory>(*s.watch(root.codeTablesProvider));
                           }),
      documentSignerProvider(
          QStringLiteral("documentSignerProvider"),
          [&root, &data, &settings, this](auto &s) -> std::shared_ptr<DocumentSigner> {
              // Decided first: while remote signing is active, neither the signing settings nor
              // the token service is watched here, so changes to them do not rebuild the signer.
              if (s.watch(remoteSigningActive))
                  return std::make_shared<CloudDocumentSigner>(primaryName(s.watch(knownSignerStatus)));
              const auto signing = s.watch(settings.signingSettingsProvider,
                                           [](const AsyncValue<SigningSettings> &v) { return v.value; });
              // No settings yet, or none readable: the unavailable signer stands in until the
              // watched settings bring a value and this builder runs again.
              if (!signing)
                  return std::make_shared<UnavailableDocumentSigner>();
              const Clock &clock = *s.watch(root.clockProvider);
              auto keyProvider = std::make_shared<Pkcs11SigningKeyProvider>(
                  s.watch(root.pinPromptProvider), s.watch(pinStoreProvider), *signing, s.watch(tokenServiceProvider),
                  clock, s.watch(root.knownPkcs11LibrariesProvider));
              // Checked before the connection is watched, so an unavailable signer is not rebuilt
              // when only the connection changes.
              if (!keyProvider->isAvailable())
                  return std::make_shared<UnavailableDocumentSigner>();
              const auto connection = s.watch(data.connectionProvider, [](const AsyncValue<std::optional<ConnectionConfig>> &v) {
                  return v.value ? *v.value : std::nullopt;
              });
              // Off only for a connection known to be in the testing environment. With no
              // connection, or one still loading, the check stays on, as it does for any other
              // environment.
              const bool checkRin = !(connection && connection->environment.kind() == EtaEnvironmentKind::testing);
              return std::make_shared<CadesBesDocumentSigner>(std::move(keyProvider), signing->certificateAttribute,
                                                              signing->includeCaChain, checkRin, clock);
          }),
      cloudSubmissionsProvider(
          QStringLiteral("cloudSubmissionsProvider"),
          [this, &root, &data, &repositories, &remote](auto &s) -> std::shared_ptr<SubmissionRepository> {
              // Each null return in this builder makes submissionsInUse fall back to the
              // authority's repository.
              if (!s.watch(remoteSigningActive))
                  return nullptr;
              const auto account = s.watch(remote.remoteSigningAccountProvider);
              // The environment kind is dereferenced below, so an account without one has to stop
              // here.
              if (!account || !account->environmentKind)
                  return nullptr;
              // Read, not watched: the repository only writes its stages there and must not be
              // rebuilt because of them, least of all while a job is running.
              auto progress = s.read(cloudSigningProgressProvider.holder());
              auto client = s.watch(remote.cloudServerClientProvider);
              if (!client)
                  return nullptr;
              // The repository may outlive the progress controller, so its callback must not own
              // it.
              std::weak_ptr<CloudSigningProgressController> weakProgress = progress;
              CloudSigningTiming timing{std::chrono::seconds(45), std::chrono::seconds(60), std::chrono::seconds(180),
                                        std::chrono::seconds(60), std::chrono::seconds(1)};
              // The credentials are passed as a function and stay current by themselves. The
              // language and the primary station's name are passed as values, so they are watched:
              // a change of either builds a new repository.
              return std::make_shared<CloudSigningSubmissionRepository>(
                  s.watch(repositories.submissionRepositoryProvider),
                  std::make_shared<AccountSigningApi>(client, account->credentials), *account->environmentKind,
                  languageCode(s.watch(data.appLanguageProvider)), primaryName(s.watch(knownSignerStatus)),
                  [weakProgress](std::optional<CloudSigningProgress> stage) {
                      // A stage reported after the controller has gone is dropped.
                      if (auto p = weakProgress.lock())
                          p->set(std::move(stage));
                  },
                  timing, *s.watch(root.clockProvider));
          }),
      cloudSigningProgressProvider(QStringLiteral("cloudSigningProgressProvider"),
                                   [](auto &) { return std::make_shared<CloudSigningProgressController>(); }),
      cloudSignersProvider(futureEntry<std::optional<CloudSigningStatus>>(
          QStringLiteral("cloudSignersProvider"),
          [this, &remote](auto &s) -> QCoro::Task<std::optional<CloudSigningStatus>> {
              // Only whether a status is known is watched: the reading itself updates the known one.
              const bool present = s.watch(knownSignerStatus, [](const std::optional<CloudSigningStatus> &known) {
                  return known.has_value();
              });
              // All inputs are taken from the scope before the coroutine waits, and it receives
              // them by value, so it does not touch the scope later. Because they are read, a
              // changed account or client does not by itself start another reading.
              return readSigners(present ? s.read(knownSignerStatus) : std::nullopt,
                                 s.read(remote.remoteSigningAccountProvider), s.read(remote.cloudServerClientProvider),
                                 s.read(remote.knownSignerStatusProvider.holder()));
          },
          EntryOptions{.autoDispose = true})),
      draftClaimsProvider(QStringLiteral("draftClaimsProvider"),
                          [&cloud](auto &s) -> std::shared_ptr<DraftClaims> { return s.watch(cloud.cloudSyncProvider); }),
      submitDraftProvider(QStringLiteral("submitDraftProvider"),
                          [this, &root, &data, &repositories](auto &s) {
                              // Each collaborator is watched, so a change of signer, repository or
                              // code tables gives a new use case, while a submission already
                              // running keeps the one it began with only as long as its caller
                              // holds it.
                              return std::make_shared<SubmitDraftUseCase>(
                                  *s.watch(invoiceCalculatorProvider), InvoiceValidator(), EtaDocumentBuilder(),
                                  s.watch(documentSignerProvider), submissionsInUse(s, repositories),
                                  s.watch(repositories.draftRepositoryProvider),
                                  s.watch(repositories.documentTypeRepositoryProvider),
                                  s.watch(data.notificationRepositoryProvider), s.watch(draftClaimsProvider),
                                  *s.watch(root.clockProvider));
                          }),
      submissionTrackerProvider(QStringLiteral("submissionTrackerProvider"), [&root, &data, &repositories](auto &s) {
          // Uses the authority's repository directly instead of submissionsInUse, so the cloud
          // repository coming or going does not by itself replace the tracker and stop its loops.
          auto tracker = std::make_shared<SubmissionTracker>(
              s.watch(data.environmentKeyProvider), s.watch(data.notificationRepositoryProvider),
              s.watch(repositories.submissionRepositoryProvider), *s.watch(root.clockProvider));
          std::weak_ptr<SubmissionTracker> weak = tracker;
          // The callback does not own the tracker. If a resume is still running, that task keeps
          // the tracker alive, and this dispose is what tells it to start no more loops.
          s.onDispose([weak] {
              if (auto t = weak.lock())
                  t->dispose();
          });
          // The client is only tested for presence. Without one nothing is resumed; as it is
          // watched, its arrival builds a new tracker, which then resumes.
          if (s.watch(data.etaApiClientProvider))
              detach(resumeTracking(tracker), signingEntriesLog());
          return tracker;
      })
{
}

} // namespace ravlo
