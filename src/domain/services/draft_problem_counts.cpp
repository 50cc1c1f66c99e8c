#include "domain/services/draft_problem_counts.h"

#include "core/logging/logger.h"

#include <QSet>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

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
        std::optional<DraftRecord> record;
        try {
            auto finding = state->drafts->find(summary.id);
            record = co_await finding;
        } catch (const std::exception &e) {
            Logger::get(u"DraftProblemCounts").warning(u"Draft "_s + summary.id + u" not counted: "_s
                                                       + QString::fromUtf8(e.what()));
        }
        // Kept under the update time of the draft as read: a later list that shows that time
        // finds it, one that shows a newer time reads the draft again.
        Known known{record ? record->updatedAt : summary.updatedAt, std::nullopt};
        if (record && record->status == DraftStatus::draft)
            known.count = counter(record->draft);
        if (known.count)
            counts.insert(summary.id, *known.count);
        if (state->generation == generation)
            state->known.insert(summary.id, std::move(known));
    }
    if (state->generation == generation)
        state->known.removeIf([&listed](const auto &entry) { return !listed.contains(entry.key()); });
    co_return counts;
}

} // namespace ravlo
