#pragma once

#include "domain/entities/submission.h"

#include <QList>

namespace ravlo {

// What the dashboard shows of an environment's local submissions: the newest few, and every one with
// a document the authority did not accept, both newest first, so that it never holds them all.
struct SubmissionHighlights
{
    QList<LocalSubmission> newest;
    QList<LocalSubmission> refused;

    // From the whole list, newest first: its first `newest` and its refused ones.
    static SubmissionHighlights of(const QList<LocalSubmission> &all, int newest);

    friend bool operator==(const SubmissionHighlights &, const SubmissionHighlights &) = default;
};

// A document of the submission was not accepted.
bool isRefused(const LocalSubmission &submission);

} // namespace ravlo
