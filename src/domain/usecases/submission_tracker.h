#pragma once

#include "core/utils/clock.h"
#include "domain/entities/submission.h"
#include "domain/repositories/notification_repository.h"
#include "domain/repositories/submission_repository.h"

#include <QFuture>
#include <QString>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

// Follows submissions the authority accepted for processing until their documents reach a final
// state: polls on a back-off schedule for at most 15 minutes, stores each answer in the local
// record and notifies every document that became valid, invalid, cancelled or rejected.
class SubmissionTracker
{
public:
    // Where the loops wait and measure their limit; tests drive both by hand.
    struct Timing
    {
        std::function<QCoro::Task<>(std::chrono::milliseconds)> wait;
        std::function<std::chrono::milliseconds()> monotonicNow;
        // When set, used instead of `wait`: waits the delay or until `interrupted` finishes, so
        // that disposal ends a wait at once and leaves no timer pending.
        std::function<QCoro::Task<>(std::chrono::milliseconds, QFuture<void> interrupted)> interruptibleWait = {};

        // Qt timers and the steady clock.
        static Timing system();
    };

    static constexpr std::array<int, 7> backOffSeconds = {2, 3, 5, 8, 13, 20, 30};
    static constexpr std::chrono::seconds limit{900};

    SubmissionTracker(QString environmentKey, std::shared_ptr<NotificationRepository> notifications,
                      std::shared_ptr<SubmissionRepository> submissions, const Clock &clock = Clock::system(),
                      Timing timing = Timing::system());
    // Disposes.
    ~SubmissionTracker();
    SubmissionTracker(const SubmissionTracker &) = delete;
    SubmissionTracker &operator=(const SubmissionTracker &) = delete;

    // Completes when tracking of the submission ends; every caller gets the one running loop. At
    // once for a submission without an authority id. Fails only on an error that is not a
    // Failure, or when saving a tracking error fails.
    QFuture<void> track(LocalSubmission submission);
    // Records the drafts whose sending was interrupted (see SubmissionRepository::settleInterrupted),
    // then starts tracking every pending local submission of the environment without waiting for
    // the loops; a failure of the read passes on.
    QCoro::Task<> resumePending();
    // One poll now, whatever the loops do; none for an unknown id, the record unchanged when it has
    // no authority id. Failures pass on and are not recorded.
    QCoro::Task<std::optional<LocalSubmission>> refreshNow(QString id);
    // Ends every loop at once: a waiting loop wakes, and a status check under way is left to finish
    // on its own, writing nothing. The loops then let go of the repositories (and their database).
    void dispose();

    bool isTracking(const QString &id) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace ravlo
