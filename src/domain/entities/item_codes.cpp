/*
 * Turns a status text into a CodeRequestStatus by comparing a lower-cased copy, so "Approved" and
 * "APPROVED" both give approved.
 */
#include "domain/entities/item_codes.h"

namespace ravlo {

CodeRequestStatus parseCodeRequestStatus(QStringView text)
{
    const QString t = text.toString().toLower();
    if (t == u"submitted")
        return CodeRequestStatus::submitted;
    if (t == u"approved")
        return CodeRequestStatus::approved;
    if (t == u"rejected")
        return CodeRequestStatus::rejected;
    return CodeRequestStatus::unknown;
}

} // namespace ravlo
