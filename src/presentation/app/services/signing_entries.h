#pragma once

#include "data/signing/pin_access.h"
#include "domain/repositories/pin_store.h"
#include "data/signing/token_service.h"
#include "domain/entities/cloud_signing.h"
#include "domain/repositories/draft_claims.h"
#include "domain/repositories/submission_repository.h"
#include "domain/services/document_signer.h"
#include "domain/services/draft_factory.h"
#include "domain/services/invoice_calculator.h"
#include "domain/usecases/submission_tracker.h"
#include "domain/usecases/submit_draft.h"
#include "presentation/app/container/kinds.h"
#include "presentation/app/services/settings_controllers.h"

#include <memory>
#include <optional>

namespace ravlo {

struct RootEntries;
struct DataEntries;
struct SettingsEntries;
struct RepositoryEntries;
struct CloudEntries;
struct RemoteSigningEntries;

// What signing and submitting an invoice needs: the token and its PIN, the calculator, the
// document signer, the submit use case and the tracker of accepted submissions.
struct SigningEntries
{
    SigningEntries(RootEntries &root, DataEntries &data, SettingsEntries &settings, RepositoryEntries &repositories,
                   CloudEntries &cloud, RemoteSigningEntries &remote);

    // The company's remote signer stations last known here; none without a remote-signing account
    // (and while the stored status loads).
    Entry<std::optional<CloudSigningStatus>> knownSignerStatus;
    // A known signer status and a signing method other than token (one still loading counts as
    // not token).
    Entry<bool> remoteSigningActive;
    Entry<std::shared_ptr<PinStore>> pinStoreProvider;
    // Its worker thread starts at the first token operation and stops when the entry is released.
    Entry<std::shared_ptr<TokenService>> tokenServiceProvider;
    Entry<std::shared_ptr<const InvoiceCalculator>> invoiceCalculatorProvider;
    Entry<std::shared_ptr<const DraftFactory>> draftFactoryProvider;
    // Never fails: without signing settings or a usable token library it is the unavailable signer.
    Entry<std::shared_ptr<DocumentSigner>> documentSignerProvider;
    // The remote-signing submission repository while remote signing is active and the account has
    // an environment kind, else none; the submit use case prefers it when present.
    Entry<std::shared_ptr<SubmissionRepository>> cloudSubmissionsProvider;
    // The progress of the running remote signing job; none until one reports.
    StateEntry<CloudSigningProgressController> cloudSigningProgressProvider;
    // The signer stations now, released one turn after its last observer; without an account's
    // credentials for the cloud service, or when the service fails, the known status. A reading
    // becomes the known status.
    Entry<AsyncValue<std::optional<CloudSigningStatus>>> cloudSignersProvider;
    // The cloud sync controller: reservations succeed at once while cloud sync is off.
    Entry<std::shared_ptr<DraftClaims>> draftClaimsProvider;
    Entry<std::shared_ptr<SubmitDraftUseCase>> submitDraftProvider;
    // Resumes the environment's pending submissions whenever it is built with an API client; a
    // rebuild or the container's end stops every tracking loop of the old one.
    Entry<std::shared_ptr<SubmissionTracker>> submissionTrackerProvider;

private:
    template<typename Scope>
    std::shared_ptr<SubmissionRepository> submissionsInUse(Scope &s, RepositoryEntries &repositories);
};

} // namespace ravlo
