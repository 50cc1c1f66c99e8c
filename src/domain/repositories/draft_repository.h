#pragma once

#include "core/utils/watch_stream.h"
#include "domain/entities/draft_record.h"
#include "domain/entities/draft_summary.h"
#include "domain/entities/invoice_draft.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace ravlo {

// What updateStatus changes besides the status. The submission id and the document UUID are
// written only when given; the last error is always written, so leaving it out clears it.
struct DraftStatusUpdate
{
    std::optional<QString> submissionId = {};
    std::optional<QString> documentUuid = {};
    std::optional<QString> lastError = {};
};

// One draft's status change, as updateStatus makes it.
struct DraftStatusChange
{
    QString draftId;
    DraftStatus status = DraftStatus::draft;
    DraftStatusUpdate update = {};
};

// A draft to save with the decimal text of its calculated total.
struct DraftToSave
{
    InvoiceDraft draft;
    std::optional<QString> totalAmount = {};
};

// What a counter made of one whole draft: a number that holds at any time, and the draft's issue
// time, from which what depends on the time is counted later without the draft.
struct DraftTally
{
    int count = 0;
    std::optional<DateTime> issued;

    friend bool operator==(const DraftTally &, const DraftTally &) = default;
};

// How far saveEach came: the drafts saved, in order, and the failure that stopped it.
struct DraftSaves
{
    int saved = 0;
    std::exception_ptr failure;
};

// What countDrafts made of one stored draft, with the draft's update time as it was read.
struct DraftCount
{
    DateTime updatedAt;
    std::optional<DraftTally> tally;

    friend bool operator==(const DraftCount &, const DraftCount &) = default;
};

// A tally made of a whole stored draft, or none. Called on any thread, on several at once.
using DraftCounter = std::function<std::optional<DraftTally>(const DraftRecord &)>;

// The user's invoice drafts. Lists are per environment; operations by id reach a draft in
// whatever environment it belongs to.
class DraftRepository
{
public:
    virtual ~DraftRepository() = default;

    // The environment's drafts, most recently changed first.
    virtual WatchStream<QList<DraftRecord>> watchDrafts(QString environmentKey) = 0;
    // The same list as summaries, for lists that show drafts rather than edit them. By default
    // made from watchDrafts (without creation times); a store lists them without the content.
    virtual WatchStream<QList<DraftSummary>> watchDraftSummaries(QString environmentKey);
    // Upserts the draft; an existing row keeps its status and creation time. totalAmount is the
    // decimal text of the calculated total, shown in lists.
    virtual QCoro::Task<> save(QString environmentKey, InvoiceDraft draft,
                               std::optional<QString> totalAmount = std::nullopt) = 0;
    // No draft with this id: nothing changes.
    virtual QCoro::Task<> updateStatus(QString draftId, DraftStatus status, DraftStatusUpdate update = {}) = 0;
    virtual QCoro::Task<std::optional<DraftRecord>> find(QString draftId) = 0;
    // Removes the draft (the store's "delete"; the word is taken in C++). No draft: no change.
    virtual QCoro::Task<> remove(QString draftId) = 0;
    // The internal ids of the environment's drafts, as stored.
    virtual QCoro::Task<QSet<QString>> usedInternalIds(QString environmentKey) = 0;

    // Saves each draft as save does and then gives it `status` as updateStatus does (clearing its
    // last error). The statuses the drafts had before, in order; none for a draft not stored yet.
    // A store writes them together, so that a batch costs one commit rather than two per draft.
    virtual QCoro::Task<QList<std::optional<DraftStatus>>> saveWithStatus(QString environmentKey,
                                                                          QList<DraftToSave> drafts,
                                                                          DraftStatus status);
    // Saves the drafts in order, each as save does, and stops at the first failure; the drafts
    // saved before it stay saved. Each takes the time of its own write. By default one save after
    // the other; a store writes them in one transaction, so that its watchers hear of them once:
    // when that transaction cannot be committed, none is saved (saved is 0).
    virtual QCoro::Task<DraftSaves> saveEach(QString environmentKey, QList<DraftToSave> drafts);
    // The changes of updateStatus, in order; a store writes them together.
    virtual QCoro::Task<> updateStatuses(QList<DraftStatusChange> changes);
    // What `counter` makes of each draft with one of these ids, by id. A draft that is gone is left
    // out, and so, with a warning, is one that cannot be read or that the counter throws on. By
    // default the drafts are found and counted one after the other; a store reads them together
    // and decodes and counts them on several threads.
    virtual QCoro::Task<QHash<QString, DraftCount>> countDrafts(QStringList draftIds, DraftCounter counter);
};

} // namespace ravlo
