#include "domain/repositories/submission_repository.h"

namespace ravlo {

// Out of line: a coroutine defined in a header is compiled again in every file that includes it.
QCoro::Task<QList<LocalSubmission>> SubmissionRepository::settleInterrupted(QString, QStringList, QString)
{
    co_return QList<LocalSubmission>();
}

} // namespace ravlo
