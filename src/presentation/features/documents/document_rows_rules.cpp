#include "presentation/features/documents/document_rows_rules.h"

#include "presentation/features/documents/documents_controller.h"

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
    if (rin) {
        if (const auto own = summary.directionFor(*rin))
            return own;
    }
    return queryDirection;
}

QList<DocumentSummary> shownRows(const DocumentsState &state, const std::optional<QString> &ownRin)
{
    if (!state.offline || !state.query.direction)
        return state.items;
    const auto rin = rowsRin(ownRin, state.items);
    if (!rin)
        return state.items;
    QList<DocumentSummary> out;
    out.reserve(state.items.size());
    for (const DocumentSummary &d : state.items) {
        const auto own = d.directionFor(*rin);
        if (!own || *own == *state.query.direction)
            out.append(d);
    }
    return out;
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
