#include "presentation/app/services/signing_entries.h"

#include "data/local/keyring_pin_store.h"
#include "data/signing/pkcs11/pkcs11_worker.h"
#include "data/signing/pkcs11_signing_key_provider.h"
#include "domain/services/cades_document_signer.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/cloud_entries.h"
#include "presentation/app/services/data_entries.h"
#include "presentation/app/services/repository_entries.h"
#include "presentation/app/services/root_entries.h"
#include "presentation/app/services/settings_entries.h"

namespace ravlo {

namespace {

Logger &log()
{
    return Logger::get(u"App");
}

QCoro::Task<> disposeTokenService(std::shared_ptr<Pkcs11Client> client)
{
    co_await client->dispose();
}

// A failed resume leaves the submissions pending: the next build of the tracker resumes them. The
// tracker lives until its resume ends; once disposed it starts no loop.
QCoro::Task<> resumeTracking(std::shared_ptr<SubmissionTracker> tracker)
{
    try {
        auto resume = tracker->resumePending();
        co_await resume;
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Resuming submission tracking failed: ") + QString::fromUtf8(e.what()), e);
    }
}

QCoro::Task<std::optional<CloudSigningStatus>> knownStatus(std::optional<CloudSigningStatus> status)
{
    co_return status;
}

} // namespace

// The remote-signing repository when there is one, else the authority's.
template<typename Scope>
std::shared_ptr<SubmissionRepository> SigningEntries::submissionsInUse(Scope &s, RepositoryEntries &repositories)
{
    if (auto remote = s.watch(cloudSubmissionsProvider))
        return remote;
    return s.watch(repositories.submissionRepositoryProvider);
}

SigningEntries::SigningEntries(RootEntries &root, DataEntries &data, SettingsEntries &settings,
                               RepositoryEntries &repositories, CloudEntries &cloud)
    : knownSignerStatus(QStringLiteral("knownSignerStatus"),
                        [](auto &) -> std::optional<CloudSigningStatus> { return std::nullopt; }),
      remoteSigningActive(QStringLiteral("remoteSigningActive"),
                          [this, &settings](auto &s) {
                              if (!s.watch(knownSignerStatus))
                                  return false;
                              const auto method = s.watch(settings.signingMethodProvider,
                                                          [](const AsyncValue<SigningMethod> &v) { return v.value; });
                              return method != SigningMethod::token;
                          }),
      pinStoreProvider(QStringLiteral("pinStoreProvider"),
                       [&data](auto &s) -> std::shared_ptr<PinStore> {
                           return std::make_shared<KeyringPinStore>(s.watch(data.secureStoreProvider));
                       }),
      tokenServiceProvider(QStringLiteral("tokenServiceProvider"),
                           [](auto &s) -> std::shared_ptr<TokenService> {
                               auto client = std::make_shared<Pkcs11Client>();
                               s.onDispose([client] { detach(disposeTokenService(client), log()); });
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
              // Remote signing is never active without a remote-signing account, so only the token
              // signs here.
              const auto signing = s.watch(settings.signingSettingsProvider,
                                           [](const AsyncValue<SigningSettings> &v) { return v.value; });
              if (!signing)
                  return std::make_shared<UnavailableDocumentSigner>();
              const Clock &clock = *s.watch(root.clockProvider);
              auto keyProvider = std::make_shared<Pkcs11SigningKeyProvider>(
                  s.watch(root.pinPromptProvider), s.watch(pinStoreProvider), *signing, s.watch(tokenServiceProvider),
                  clock, s.watch(root.knownPkcs11LibrariesProvider));
              if (!keyProvider->isAvailable())
                  return std::make_shared<UnavailableDocumentSigner>();
              const auto connection = s.watch(data.connectionProvider, [](const AsyncValue<std::optional<ConnectionConfig>> &v) {
                  return v.value ? *v.value : std::nullopt;
              });
              const bool checkRin = !(connection && connection->environment.kind() == EtaEnvironmentKind::testing);
              return std::make_shared<CadesBesDocumentSigner>(std::move(keyProvider), signing->certificateAttribute,
                                                              signing->includeCaChain, checkRin, clock);
          }),
      cloudSubmissionsProvider(QStringLiteral("cloudSubmissionsProvider"),
                               [this](auto &s) -> std::shared_ptr<SubmissionRepository> {
                                   if (!s.watch(remoteSigningActive))
                                       return nullptr;
                                   // Seam: the remote-signing repository over the authority's one.
                                   return nullptr;
                               }),
      cloudSigningProgressProvider(QStringLiteral("cloudSigningProgressProvider"),
                                   [](auto &) { return std::make_shared<CloudSigningProgressController>(); }),
      cloudSignersProvider(futureEntry<std::optional<CloudSigningStatus>>(
          QStringLiteral("cloudSignersProvider"),
          [this](auto &s) -> QCoro::Task<std::optional<CloudSigningStatus>> {
              // Seam: with the account's credentials for the cloud service, ask it for the stations
              // and fall back to the known status on a Failure.
              return knownStatus(s.watch(knownSignerStatus));
          },
          EntryOptions{.autoDispose = true})),
      draftClaimsProvider(QStringLiteral("draftClaimsProvider"),
                          [&cloud](auto &s) -> std::shared_ptr<DraftClaims> { return s.watch(cloud.cloudSyncProvider); }),
      submitDraftProvider(QStringLiteral("submitDraftProvider"),
                          [this, &root, &data, &repositories](auto &s) {
                              return std::make_shared<SubmitDraftUseCase>(
                                  *s.watch(invoiceCalculatorProvider), InvoiceValidator(), EtaDocumentBuilder(),
                                  s.watch(documentSignerProvider), submissionsInUse(s, repositories),
                                  s.watch(repositories.draftRepositoryProvider),
                                  s.watch(repositories.documentTypeRepositoryProvider),
                                  s.watch(data.notificationRepositoryProvider), s.watch(draftClaimsProvider),
                                  *s.watch(root.clockProvider));
                          }),
      submissionTrackerProvider(QStringLiteral("submissionTrackerProvider"), [&root, &data, &repositories](auto &s) {
          auto tracker = std::make_shared<SubmissionTracker>(
              s.watch(data.environmentKeyProvider), s.watch(data.notificationRepositoryProvider),
              s.watch(repositories.submissionRepositoryProvider), *s.watch(root.clockProvider));
          std::weak_ptr<SubmissionTracker> weak = tracker;
          s.onDispose([weak] {
              if (auto t = weak.lock())
                  t->dispose();
          });
          if (s.watch(data.etaApiClientProvider))
              detach(resumeTracking(tracker), log());
          return tracker;
      })
{
}

} // namespace ravlo
