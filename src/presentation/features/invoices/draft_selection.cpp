/*
 * Keeps the drafts list's selection and picks out the drafts that can be sent. The public changes
 * of the selection all end in set, which stores the new value and then signals it.
 */
#include "presentation/features/invoices/draft_selection.h"

#include "presentation/app/services/app_services.h"

namespace ravlo {

void DraftSelection::set(std::optional<QSet<QString>> selection)
{
    // An equal selection sends no signal. No selection and an empty set are unequal, so entering
    // or leaving the mode does signal.
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    Q_EMIT changed();
}

void DraftSelection::start(const std::optional<QString> &id)
{
    QSet<QString> selection;
    if (id)
        selection.insert(*id);
    set(selection);
}

void DraftSelection::toggle(const QString &id)
{
    // Outside selection mode this starts from an empty set. Removing the last id leaves the mode
    // on.
    QSet<QString> selection = m_selection.value_or(QSet<QString>());
    if (selection.contains(id))
        selection.remove(id);
    else
        selection.insert(id);
    set(selection);
}

QSet<QString> DraftSelection::selectAll(const QList<QString> &ids)
{
    QSet<QString> selection(ids.begin(), ids.end());
    set(selection);
    return selection;
}

void DraftSelection::end()
{
    set(std::nullopt);
}

bool isReady(const DraftSummary &draft, const DraftProblems &problems)
{
    if (draft.status != DraftStatus::draft)
        return false;
    // A draft without an entry has not been counted, so it isn't ready.
    const auto it = problems.constFind(draft.id);
    return it != problems.constEnd() && *it == 0;
}

QList<DraftSummary> readyDrafts(AppServices &services)
{
    Container &c = services.container();
    const auto drafts = c.read(services.repositories.draftsProvider);
    const auto problems = c.read(services.invoices.draftProblemsProvider);
    QList<DraftSummary> ready;
    if (!drafts.value || !problems.value)
        return ready;
    for (const DraftSummary &d : *drafts.value) {
        if (isReady(d, *problems.value))
            ready.append(d);
    }
    return ready;
}

} // namespace ravlo
