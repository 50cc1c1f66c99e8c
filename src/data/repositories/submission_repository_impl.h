#pragma once

#include "core/utils/clock.h"
#include "domain/repositories/submission_repository.h"

#include <memory>

namespace ravlo {

class AppDatabase;
class EtaApiClient;
class SqlRow;

// Sends submissions through the authority's API and keeps the local record of each one in the
// table submissions. Holds no environment: lists take the environment key, operations by id
// reach a submission in any environment. Times are written in UTC.
class SubmissionRepositoryImpl final : public SubmissionRepository
{
public:
    // `client` is absent (null) while no connection with complete credentials exists. No
    // operation touches the repository after its one await, so it may be destroyed meanwhile.
    SubmissionRepositoryImpl(AppDatabase &db, std::shared_ptr<EtaApiClient> client,
                             const Clock &clock = Clock::system());

    // Both fail with NotConfiguredFailure, before any request, when there is no client.
    QCoro::Task<SubmissionResult> submit(QByteArray body) override;
    QCoro::Task<SubmissionStatusInfo> fetchStatus(QString submissionId) override;

    // Inserts the row, or replaces every column but from_cloud of the row with this id.
    QCoro::Task<> saveLocal(LocalSubmission submission) override;
    QCoro::Task<std::optional<LocalSubmission>> findLocal(QString localId) override;
    // Sent from this installation less than 48 hours ago and still tracking.
    QCoro::Task<QList<LocalSubmission>> pendingLocal(QString environmentKey) override;
    WatchStream<QList<LocalSubmission>> watchLocal(QString environmentKey) override;
    // Decodes only the newest rows and those whose documents name a refusal; after this connection's
    // writes, only the changed rows.
    WatchStream<SubmissionHighlights> watchHighlights(QString environmentKey, int newest) override;
    WatchStream<std::optional<LocalSubmission>> watchOne(QString localId) override;
    // One transaction; drafts saved with the same change time form one group.
    QCoro::Task<QList<LocalSubmission>> settleInterrupted(QString environmentKey, QStringList inFlight,
                                                          QString message) override;

    // Throws when documents_json or a date-time cannot be read. An unknown overall status reads
    // as unknown.
    static LocalSubmission fromRow(const SqlRow &row);

    static constexpr std::int64_t trackingWindowSecs = 48 * 60 * 60;

private:
    EtaApiClient &requireClient() const;

    AppDatabase &m_db;
    std::shared_ptr<EtaApiClient> m_client;
    const Clock &m_clock;
};

} // namespace ravlo
