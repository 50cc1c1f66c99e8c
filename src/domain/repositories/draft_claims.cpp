/*
 * Supplies the claim that ignores its arguments and finishes without awaiting anything.
 */
#include "domain/repositories/draft_claims.h"

namespace ravlo {

QCoro::Task<> NoDraftClaims::claim(QString, QStringList)
{
    co_return;
}

} // namespace ravlo
