#include "domain/services/draft_problem_counts.h"

#include "domain/services/invoice_validator.h"

#include <algorithm>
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

DraftTally DraftProblemCounts::tallyOf(const InvoiceDraft &draft, const QList<ValidationIssue> &issues)
{
    // The issue time's check is made again by errorsAt: its error is left out here.
    const auto kept = std::count_if(issues.begin(), issues.end(), [](const ValidationIssue &i) {
        return i.severity == IssueSeverity::error && i.code != IssueCode::dateInFuture;
    });
    return DraftTally{int(kept), draft.dateTimeIssued};
}

int DraftProblemCounts::errorsAt(const DraftTally &tally, const DateTime &now)
{
    return tally.count + (tally.issued && InvoiceValidator::issuedInFuture(*tally.issued, now) ? 1 : 0);
}

QCoro::Task<QHash<QString, int>> DraftProblemCounts::counts(QList<DraftSummary> drafts, Counter counter, DateTime now)
{
    return countWith(m_state, std::move(drafts), std::move(counter), std::move(now));
}

QCoro::Task<QHash<QString, int>> DraftProblemCounts::countWith(std::shared_ptr<State> state, QList<DraftSummary> drafts,
                                                               Counter counter, DateTime now)
{
    const std::uint64_t generation = state->generation;
    // Each listed id is hashed once here: with thousands of drafts, an autosave's pass over the
    // list is mostly hashing, so no set of listed ids is made (known counts carry the last pass
    // that listed them) and the counts are sized at once.
    const std::uint64_t round = ++state->rounds;
    QHash<QString, int> counts;
    counts.reserve(drafts.size());
    QStringList toRead;
    QHash<QString, DateTime> listedAt;
    // A const walk: the list is shared with the caller's, and a mutable one would copy it.
    for (const DraftSummary &summary : std::as_const(drafts)) {
        if (summary.status != DraftStatus::draft)
            continue;
        const auto found = state->known.find(summary.id);
        if (found != state->known.end()) {
            found->listedIn = round;
            if (found->updatedAt == summary.updatedAt) {
                if (found->tally)
                    counts.insert(summary.id, errorsAt(*found->tally, now));
                continue;
            }
        }
        toRead.append(summary.id);
        listedAt.insert(summary.id, summary.updatedAt);
    }
    if (!toRead.isEmpty()) {
        auto reading = state->drafts->countDrafts(
            toRead, [counter](const DraftRecord &record) -> std::optional<DraftTally> {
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
            Known known = found != read.cend() ? Known{found->updatedAt, found->tally, round}
                                               : Known{listedAt.value(id), std::nullopt, round};
            if (known.tally)
                counts.insert(id, errorsAt(*known.tally, now));
            if (state->generation == generation)
                state->known.insert(id, std::move(known));
        }
    }
    // A later pass started meanwhile prunes by its own list.
    if (state->generation == generation && state->rounds == round)
        state->known.removeIf([round](const auto &entry) { return entry.value().listedIn != round; });
    co_return counts;
}

} // namespace ravlo
