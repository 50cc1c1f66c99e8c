#pragma once

#include "core/errors/validation_issue.h"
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
// list of whole drafts is ever held. A count is kept apart from the time: the errors of every
// check but the one on the issue time, and the issue time, so that a later time counts again
// from what is kept, without reading any draft.
class DraftProblemCounts
{
public:
    // The tally of one whole draft (tallyOf its issues), counted in the caller's context (code
    // tables, settings, signer) at any time. Called on any thread, on several at once.
    using Counter = std::function<DraftTally(const InvoiceDraft &)>;

    explicit DraftProblemCounts(std::shared_ptr<DraftRepository> drafts);

    // The counts at `now` of the listed drafts whose status is draft, by id. A draft that is gone,
    // no longer a draft or cannot be read has none. Counts of drafts no longer listed are let go.
    QCoro::Task<QHash<QString, int>> counts(QList<DraftSummary> drafts, Counter counter, DateTime now);
    // The context of the counts changed: every draft is counted anew, and a count under way when
    // this is called is not kept.
    void forget();

    // What is kept of a draft validated (at any time) with these issues.
    static DraftTally tallyOf(const InvoiceDraft &draft, const QList<ValidationIssue> &issues);
    // The number of errors at `now` of the draft kept as `tally`: what validating it then counts.
    static int errorsAt(const DraftTally &tally, const DateTime &now);

private:
    struct Known
    {
        DateTime updatedAt;
        std::optional<DraftTally> tally;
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
                                                      Counter counter, DateTime now);

    std::shared_ptr<State> m_state;
};

} // namespace ravlo
