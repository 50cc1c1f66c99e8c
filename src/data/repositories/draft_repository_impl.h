#pragma once

#include "core/utils/clock.h"
#include "domain/repositories/draft_repository.h"

namespace ravlo {

class AppDatabase;
class SqlRow;

// The user's invoice drafts in the table drafts. Holds no environment: lists take the
// environment key, operations by id reach a draft in any environment. Times are written in UTC.
class DraftRepositoryImpl final : public DraftRepository
{
public:
    explicit DraftRepositoryImpl(AppDatabase &db, const Clock &clock = Clock::system());

    // A draft that cannot be read (perhaps synced from a newer version) is left out of the list
    // with a warning, so that one bad row does not hide every other draft; it stays stored. A
    // refresh decodes only the drafts whose stored payload changed since the watch's last run.
    WatchStream<QList<DraftRecord>> watchDrafts(QString environmentKey) override;
    // The list's columns alone: no payload is read. A draft whose payload is no draft is listed
    // (it fails when opened); a row whose times cannot be read is left out with a warning.
    WatchStream<QList<DraftSummary>> watchDraftSummaries(QString environmentKey) override;
    // Writes the draft's content only, in one statement. The status, the submission's ids, the
    // last error and the creation time belong to updateStatus and are never written here, so an
    // autosave that races a status change cannot set a sent draft back to "draft".
    QCoro::Task<> save(QString environmentKey, InvoiceDraft draft,
                       std::optional<QString> totalAmount = std::nullopt) override;
    QCoro::Task<> updateStatus(QString draftId, DraftStatus status, DraftStatusUpdate update = {}) override;
    // Fails when the row with that id cannot be read.
    QCoro::Task<std::optional<DraftRecord>> find(QString draftId) override;
    QCoro::Task<> remove(QString draftId) override;
    QCoro::Task<QSet<QString>> usedInternalIds(QString environmentKey) override;
    // Each in one transaction: all the drafts are written or none.
    QCoro::Task<QList<std::optional<DraftStatus>>> saveWithStatus(QString environmentKey, QList<DraftToSave> drafts,
                                                                  DraftStatus status) override;
    // In one job of the worker, each upsert committed on its own: an import's thousands of drafts
    // wake the watchers of the drafts once, not once per draft.
    QCoro::Task<DraftSaves> saveEach(QString environmentKey, QList<DraftToSave> drafts) override;
    QCoro::Task<> updateStatuses(QList<DraftStatusChange> changes) override;
    // Reads the drafts a few hundred at a time and decodes and counts them on the global thread
    // pool (one or two at once on the caller's thread), reading the next chunk meanwhile; the
    // counts are those of the drafts as find reads them. A statement that fails fails the count.
    QCoro::Task<QHash<QString, DraftCount>> countDrafts(QStringList draftIds, DraftCounter counter) override;

    // Throws when the payload is no JSON object or no draft, or updated_at is no date-time. A
    // status name this version does not know reads as `draft`.
    static DraftRecord fromRow(const SqlRow &row);
    // The statement of watchDraftSummaries (its argument: the environment key), for plan checks.
    static QString summariesSql();

private:
    AppDatabase &m_db;
    const Clock &m_clock;
};

} // namespace ravlo
