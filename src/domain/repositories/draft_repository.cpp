/*
 * Builds the repository's summary and batch operations out of its single-draft calls. Batches run
 * in list order and await each step before the next, with no transaction around them, so finished
 * steps stay when a later one fails. saveWithStatus and updateStatuses pass a failure on, saveEach
 * stops and returns it, and countDrafts logs a standard exception and carries on.
 */
#include "domain/repositories/draft_repository.h"

#include "core/logging/logger.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

WatchStream<QList<DraftSummary>> DraftRepository::watchDraftSummaries(QString environmentKey)
{
    return watchDrafts(std::move(environmentKey)).map([](const QList<DraftRecord> &records) {
        QList<DraftSummary> summaries;
        summaries.reserve(records.size());
        for (const DraftRecord &r : records)
            summaries.append(summaryOf(r));
        return summaries;
    });
}

// One draft after the other, for stores that have no way of writing them together.
QCoro::Task<QList<std::optional<DraftStatus>>> DraftRepository::saveWithStatus(QString environmentKey,
                                                                               QList<DraftToSave> drafts,
                                                                               DraftStatus status)
{
    QList<std::optional<DraftStatus>> before;
    before.reserve(drafts.size());
    for (DraftToSave &d : drafts) {
        // Copied first because the draft is moved into save, while updateStatus still needs the
        // id.
        const QString id = d.draft.id;
        auto finding = find(id);
        const std::optional<DraftRecord> found = co_await finding;
        // Read before the save and the marking can change it; the entry is empty for a draft that
        // was not stored yet.
        before.append(found ? std::optional(found->status) : std::nullopt);
        auto saving = save(environmentKey, std::move(d.draft), std::move(d.totalAmount));
        co_await saving;
        auto marking = updateStatus(id, status);
        co_await marking;
    }
    co_return before;
}

QCoro::Task<DraftSaves> DraftRepository::saveEach(QString environmentKey, QList<DraftToSave> drafts)
{
    DraftSaves saves;
    for (DraftToSave &d : drafts) {
        try {
            auto saving = save(environmentKey, std::move(d.draft), std::move(d.totalAmount));
            co_await saving;
        } catch (...) {
            // Kept rather than rethrown so that the count still reaches the caller: if the third
            // of five fails, saved is 2 and the last two are not tried.
            saves.failure = std::current_exception();
            break;
        }
        ++saves.saved;
    }
    co_return saves;
}

QCoro::Task<> DraftRepository::updateStatuses(QList<DraftStatusChange> changes)
{
    for (DraftStatusChange &c : changes) {
        auto step = updateStatus(std::move(c.draftId), c.status, std::move(c.update));
        co_await step;
    }
}

QCoro::Task<QHash<QString, DraftCount>> DraftRepository::countDrafts(QStringList draftIds, DraftCounter counter)
{
    QHash<QString, DraftCount> counts;
    for (const QString &id : std::as_const(draftIds)) {
        // The try sits inside the loop so that one draft failing in find or in the counter does
        // not lose the other counts. Such a draft, like one not found, has no entry in the result.
        try {
            auto finding = find(id);
            const std::optional<DraftRecord> record = co_await finding;
            if (record)
                counts.insert(id, DraftCount{record->updatedAt, counter(*record)});
        } catch (const std::exception &e) {
            Logger::get(u"DraftRepository").warning(u"Draft "_s + id + u" not counted: "_s + QString::fromUtf8(e.what()));
        }
    }
    co_return counts;
}

} // namespace ravlo
