/*
 * Small rules without state that settle whose side a document row is seen from, its direction and
 * its title, each falling back to the next source when the preferred one is missing.
 */
#include "presentation/features/documents/document_rows_rules.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

std::optional<QString> rowsRin(const std::optional<QString> &ownRin, const QList<DocumentSummary> &items)
{
    if (ownRin && !ownRin->isEmpty())
        return ownRin;
    return DocumentSummary::commonRin(items);
}

std::optional<DocumentDirection> rowDirection(const DocumentSummary &summary, const std::optional<QString> &rin,
                                              const std::optional<DocumentDirection> &queryDirection)
{
    // The query's direction holds for each row without a look at the summary.
    if (queryDirection)
        return queryDirection;
    if (rin)
        return summary.directionFor(*rin);
    return std::nullopt;
}

QString rowTitle(const DocumentSummary &summary, const std::optional<DocumentDirection> &direction)
{
    const QString issuer = summary.issuerName.value_or(QString());
    const QString receiver = summary.receiverName.value_or(QString());
    QString title;
    if (direction == DocumentDirection::received)
        title = issuer;
    else if (direction == DocumentDirection::sent)
        title = receiver;
    else {
        QStringList names;
        // Empty names are skipped so that no arrow stands alone: issuer A with receiver B gives "A
        // → B", issuer A alone gives "A".
        for (const QString &n : {issuer, receiver}) {
            if (!n.isEmpty())
                names << n;
        }
        title = names.join(u" → "_s);
    }
    if (!title.isEmpty())
        return title;
    if (summary.internalId && !summary.internalId->isEmpty())
        return *summary.internalId;
    return summary.uuid;
}

} // namespace ravlo
