#include "domain/services/draft_problem_counts.h"

#include <QSet>

#include <utility>

namespace ravlo {

DraftProblemCounts::DraftProblemCounts(std::shared_ptr<DraftRepository> drafts)
    : m_state(std::make_shared<State>(State{std::move(drafts), {}, 0}))
{
}

void DraftProblemCounts::forget()
{
    m_state->known.clear();
    ++m_state->generation;
}

QCoro::Task<QHash<QString, int>> DraftProblemCounts::counts(QList<DraftSummary> drafts, Counter counter)
{
    return countWith(m_state, std::move(drafts), std::move(counter));
}

QCoro::Task<QHash<QString, int>> DraftProblemCounts::countWith(std::shared_ptr<State> state, QList<DraftSummary> drafts,
                                                               Counter counter)
{
    const std::uint64_t generation = state->generation;
    QHash<QString, int> counts;
    QSet<QString> listed;
    QStringList toRead;
    QHash<QString, DateTime> listedAt;
    for (const DraftSummary &summary : drafts) {
        if (summary.status != DraftStatus::draft)
            continue;
        listed.insert(summary.id);
        const auto found = state->known.constFind(summary.id);
        if (found != state->known.cend() && found->updatedAt == summary.updatedAt) {
            if (found->count)
                counts.insert(summary.id, *found->count);
            continue;
        }
        toRead.append(summary.id);
        listedAt.insert(summary.id, summary.updatedAt);
    }
    if (!toRead.isEmpty()) {
        auto reading = state->drafts->countDrafts(
            toRead, [counter](const DraftRecord &record) -> std::optional<int> {
                if (record.status != DraftStatus::draft)
                    return std::nullopt;
                return counter(record.draft);
            });
        const QHash<QString, DraftCount> read = co_await reading;
        for (const QString &id : std::as_const(toRead)) {
            // Kept under the update time of the draft as read: a later list that shows that time
            // finds it, one that shows a newer time reads the draft again. A draft gone or
            // unreadable is kept without a count under the listed time.
            const auto found = read.constFind(id);
            Known known = found != read.cend() ? Known{found->updatedAt, found->count} : Known{listedAt.value(id), std::nullopt};
            if (known.count)
                counts.insert(id, *known.count);
            if (state->generation == generation)
                state->known.insert(id, std::move(known));
        }
    }
    if (state->generation == generation)
        state->known.removeIf([&listed](const auto &entry) { return !listed.contains(entry.key()); });
    co_return counts;
}

} // namespace ravlo
