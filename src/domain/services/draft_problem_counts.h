#pragma once

#include "domain/entities/draft_summary.h"
#include "domain/repositories/draft_repository.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

// The number of errors of each listed draft in status draft, for the drafts list. The drafts to
// count are read and counted together (DraftRepository::countDrafts) and each count is kept by id
// and update time, so that a list changed by an autosave reads the one draft that changed, and no
// list of whole drafts is ever held.
class DraftProblemCounts
{
public:
    // The errors of one whole draft, counted in the caller's context (code tables, settings, signer).
    // Called on any thread, on several at once.
    using Counter = std::function<int(const InvoiceDraft &)>;

    explicit DraftProblemCounts(std::shared_ptr<DraftRepository> drafts);

    // The counts of the listed drafts whose status is draft, by id. A draft that is gone, no longer
    // a draft or cannot be read has none. Counts of drafts no longer listed are let go.
    QCoro::Task<QHash<QString, int>> counts(QList<DraftSummary> drafts, Counter counter);
    // The context of the counts changed: every draft is counted anew, and a count under way when
    // this is called is not kept.
    void forget();

private:
    struct Known
    {
        DateTime updatedAt;
        std::optional<int> count;
        std::uint64_t listedIn = 0; // the last pass whose list held the draft
    };
    struct State
    {
        std::shared_ptr<DraftRepository> drafts;
        QHash<QString, Known> known;
        std::uint64_t generation = 0;
        std::uint64_t rounds = 0;
    };

    static QCoro::Task<QHash<QString, int>> countWith(std::shared_ptr<State> state, QList<DraftSummary> drafts,
                                                      Counter counter);

    std::shared_ptr<State> m_state;
};

} // namespace ravlo
