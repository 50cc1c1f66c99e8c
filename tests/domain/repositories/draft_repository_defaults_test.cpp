// A draft store that cannot write several drafts together still serves the batch operations,
// one draft after the other, with the same result.
#include "domain/repositories/draft_repository.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// Drafts in a map, each operation noted.
class MapDraftRepository final : public DraftRepository
{
public:
    // Keyed by draft id. Tests may fill it directly, which leaves no trace in calls.
    QMap<QString, DraftRecord> rows;
    // Written by save, updateStatus and find as they run, so it shows their order across drafts.
    QStringList calls;

    WatchStream<QList<DraftRecord>> watchDrafts(QString) override
    {
        return WatchStream<QList<DraftRecord>>([](auto, auto) { return WatchSubscription(); });
    }
    QCoro::Task<> save(QString, InvoiceDraft draft, std::optional<QString> totalAmount) override
    {
        // The id has to be read before the draft is moved into its row.
        calls << u"save "_s + draft.id;
        // Creates the row if it is new; the status of an existing row is left as it was.
        DraftRecord &row = rows[draft.id];
        row.draft = std::move(draft);
        row.totalAmount = std::move(totalAmount);
        co_return;
    }
    QCoro::Task<> updateStatus(QString id, DraftStatus status, DraftStatusUpdate update) override
    {
        calls << u"status "_s + id + u' ' + valueName(status) + u' ' + update.lastError.value_or(u"-"_s);
        // The check keeps the index operator from inserting a row for an unknown id.
        if (rows.contains(id))
            rows[id].status = status;
        co_return;
    }
    QCoro::Task<std::optional<DraftRecord>> find(QString id) override
    {
        calls << u"find "_s + id;
        co_return rows.contains(id) ? std::optional(rows.value(id)) : std::nullopt;
    }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<QSet<QString>> usedInternalIds(QString) override { co_return QSet<QString>(); }
};

InvoiceDraft draft(const QString &id)
{
    InvoiceDraft d;
    d.id = id;
    return d;
}

// The status has to be read before the save: afterwards "b" would have a row, and its earlier
// status would no longer come back as absent.
TEST(DraftRepositoryDefaults, SaveWithStatusReadsSavesAndMarksEachDraftInTurn)
{
    MapDraftRepository store;
    store.rows[u"a"_s].status = DraftStatus::rejected;
    // Calls go through the interface, whose own batch operations run because the map store does
    // not override them.
    DraftRepository &repository = store;

    const QList<std::optional<DraftStatus>> before = test::runTask(
        repository.saveWithStatus(u"testing"_s, {{draft(u"a"_s), u"10"_s}, {draft(u"b"_s)}}, DraftStatus::submitting));

    EXPECT_EQ(before, (QList<std::optional<DraftStatus>>{DraftStatus::rejected, std::nullopt}));
    EXPECT_EQ(store.calls, (QStringList{u"find a"_s, u"save a"_s, u"status a submitting -"_s, u"find b"_s,
                                        u"save b"_s, u"status b submitting -"_s}));
    EXPECT_EQ(store.rows[u"a"_s].totalAmount, u"10"_s);
    EXPECT_EQ(store.rows[u"b"_s].status, DraftStatus::submitting);
}

// "b" comes before "a" to show that the caller's order counts, not that of the ids. Neither has a
// row, yet both calls are noted, as the note is made before the lookup.
TEST(DraftRepositoryDefaults, UpdateStatusesPassesEachChangeOnInOrder)
{
    MapDraftRepository store;
    DraftRepository &repository = store;

    test::runTask(repository.updateStatuses(
        {{u"b"_s, DraftStatus::draft, {.lastError = u"busy"_s}}, {u"a"_s, DraftStatus::unknown}}));

    EXPECT_EQ(store.calls, (QStringList{u"status b draft busy"_s, u"status a unknown -"_s}));
}

} // namespace
