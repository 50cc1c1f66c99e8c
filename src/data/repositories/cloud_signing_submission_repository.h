#pragma once

#include "core/config/eta_environment.h"
#include "core/utils/clock.h"
#include "domain/entities/cloud_signing.h"
#include "domain/repositories/cloud_signing_api.h"
#include "domain/repositories/submission_repository.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

// When a remote signing job that makes no headway is withdrawn, and when waiting for it stops.
struct CloudSigningTiming
{
    // How long a job may stay `pending` after its creation.
    std::chrono::milliseconds unclaimedLimit{45'000};
    // How long a `claimed` job may go without its `signedCount` changing.
    std::chrono::milliseconds progressLimit{60'000};
    // How long a job may stay `submitting`.
    std::chrono::milliseconds answerLimit{180'000};
    // How long polling may keep failing for want of an answer.
    std::chrono::milliseconds silenceLimit{60'000};
    // The pause between two readings of the job.
    std::chrono::milliseconds pollInterval{1'000};

    friend bool operator==(const CloudSigningTiming &, const CloudSigningTiming &) = default;
};

// The submission repository of remote signing: a submission with a document that still needs a
// signature goes to the company's signer stations as one signing job, which is followed until the
// authority's answer comes back through it; that answer is returned as the authority's own
// submission call would give it. Everything else goes to `inner` unchanged.
//
// Failures of `submit` besides those of `inner`: the refusals of the signing calls, a withdrawn
// or unsent job (nothing was sent), the station's failure codes, and CloudSigningFailure
// `outcomeUnknown` wherever the documents may have reached the authority.
class CloudSigningSubmissionRepository final : public SubmissionRepository
{
public:
    using ProgressCallback = std::function<void(std::optional<CloudSigningProgress>)>;
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    // `language`: "ar" or "en", sent with every job. `signerName`: the primary station's name,
    // for jobs that name none. `onProgress` gets every stage and none as the last call of every
    // signing submission. `clock` and `sleep` are where the job loop reads the time and pauses.
    CloudSigningSubmissionRepository(std::shared_ptr<SubmissionRepository> inner, std::shared_ptr<CloudSigningApi> api,
                                     EtaEnvironmentKind environment, QString language,
                                     std::optional<QString> signerName, ProgressCallback onProgress,
                                     CloudSigningTiming timing, const Clock &clock = Clock::system(),
                                     Sleep sleep = {});

    QCoro::Task<SubmissionResult> submit(QByteArray body) override;
    QCoro::Task<SubmissionStatusInfo> fetchStatus(QString submissionId) override;
    QCoro::Task<> saveLocal(LocalSubmission submission) override;
    QCoro::Task<std::optional<LocalSubmission>> findLocal(QString localId) override;
    QCoro::Task<QList<LocalSubmission>> pendingLocal(QString environmentKey) override;
    WatchStream<QList<LocalSubmission>> watchLocal(QString environmentKey) override;
    WatchStream<SubmissionHighlights> watchHighlights(QString environmentKey, int newest) override;
    WatchStream<std::optional<LocalSubmission>> watchOne(QString localId) override;
    QCoro::Task<QList<LocalSubmission>> settleInterrupted(QString environmentKey, QStringList inFlight,
                                                          QString message) override;

    // Whether a version other than "0.9" has a document without a signature of type "I".
    static bool needsSignature(const QByteArray &submission);
    // The length of the "documents" array; 0 for anything else.
    static int countDocuments(const QByteArray &submission);

    struct State;

private:
    std::shared_ptr<const State> m_state;
};

} // namespace ravlo
