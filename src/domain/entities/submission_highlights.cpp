/*
 * Picks two lists out of an environment's submissions in one call, keeping the order of the input
 * in both.
 */
#include "domain/entities/submission_highlights.h"

#include <algorithm>

namespace ravlo {

bool isRefused(const LocalSubmission &submission)
{
    return std::any_of(submission.documents.begin(), submission.documents.end(),
                       [](const LocalSubmissionDocument &d) { return d.state == LocalDocumentState::notAccepted; });
}

SubmissionHighlights SubmissionHighlights::of(const QList<LocalSubmission> &all, int newest)
{
    SubmissionHighlights highlights;
    highlights.newest = all.mid(0, newest);
    // Walks the whole list, so a refused submission among the first `newest` lands in both lists.
    for (const LocalSubmission &s : all) {
        if (isRefused(s))
            highlights.refused.append(s);
    }
    return highlights;
}

} // namespace ravlo
