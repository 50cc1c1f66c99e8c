#pragma once

#include "data/sync/cloud_api.h"
#include "data/sync/cloud_sync_store.h"
#include "data/sync/sync_adapter.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace ravlo {

class AppDatabase;
class Clock;
class SqlSession;

struct CloudSyncReport
{
    int pushed = 0;
    int pulled = 0;
    QSet<CloudCollection> collections;

    CloudSyncReport &operator+=(const CloudSyncReport &other);
    friend CloudSyncReport operator+(CloudSyncReport a, const CloudSyncReport &b) { return a += b; }
    friend bool operator==(const CloudSyncReport &, const CloudSyncReport &) = default;
};

// The replication engine: pushes the outbox, then pulls what the cloud recorded since the last
// pass and writes it with capture off; resolves conflicting drafts and reserves drafts before they
// are sent. Passes over one database never overlap: a second caller shares the running pass.
class CloudSync final
{
public:
    static constexpr int kBatchRows = 100;
    static constexpr qsizetype kBatchUnits = 1'572'864;
    static constexpr int kMaxBatches = 1000;
    static constexpr int kMaxPages = 100'000;

    CloudSync(AppDatabase &database, std::shared_ptr<CloudApi> api, QString deviceId, CloudSyncStore store,
              const Clock &clock);
    ~CloudSync();
    CloudSync(const CloudSync &) = delete;
    CloudSync &operator=(const CloudSync &) = delete;

    // Makes the bookkeeping belong to this session and generation, starting over when it did not.
    QCoro::Task<> start(std::int64_t generation, QString session);
    QCoro::Task<CloudSyncReport> sync();
    // Raises DraftBusyFailure with the ids changed or being sent elsewhere.
    QCoro::Task<> claimDrafts(QString environmentKey, QStringList ids);

    std::optional<std::int64_t> generation() const { return m_generation; }

private:
    struct Prepared;
    QCoro::Task<CloudSyncReport> pass();
    QCoro::Task<CloudSyncReport> pushAndPull();
    QCoro::Task<CloudSyncReport> push();
    QCoro::Task<CloudSyncReport> pull();
    QCoro::Task<CloudSyncReport> take(QList<CloudRecord> records, std::optional<CloudSyncMark> mark,
                                      std::optional<SyncOutboxRow> settling);
    QCoro::Task<CloudSyncReport> resolveDraft(SyncOutboxRow row, CloudChange change, std::optional<CloudRecord> record);
    void checkGeneration(std::int64_t answered) const;
    SyncAdapter *adapter(QStringView collection) const;
    CloudSyncReport takeOn(SqlSession &s, const QList<CloudRecord> &records, const std::optional<CloudSyncMark> &mark,
                           const std::optional<SyncOutboxRow> &settling);

    AppDatabase *m_db;
    std::shared_ptr<CloudApi> m_api;
    QString m_deviceId;
    CloudSyncStore m_store;
    const Clock *m_clock;
    std::vector<std::unique_ptr<SyncAdapter>> m_adapters;
    QString m_session;
    std::optional<std::int64_t> m_generation;
};

} // namespace ravlo
