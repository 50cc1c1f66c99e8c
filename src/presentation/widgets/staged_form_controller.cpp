/*
 * Keeps the current stage as both an id and a position, and the stages whose optional fields are
 * revealed. The public moves end in goTo, which signals only a real change, while sync takes a new
 * id list silently and returns the position to show.
 */
#include "presentation/widgets/staged_form_controller.h"

#include <algorithm>

namespace ravlo {

void StagedFormController::goTo(const QString &id)
{
    const int position = int(m_stageIds.indexOf(id));
    if (position < 0 || m_current == id)
        return;
    m_direction = position > m_index ? 1 : -1;
    m_index = position;
    m_current = id;
    Q_EMIT changed();
}

void StagedFormController::back()
{
    // The upper bound matters because sync with an empty list keeps the old m_index, which may
    // then lie past the end.
    if (m_index > 0 && m_index - 1 < m_stageIds.size())
        goTo(m_stageIds.at(m_index - 1));
}

void StagedFormController::next()
{
    if (m_index < m_stageIds.size() - 1)
        goTo(m_stageIds.at(m_index + 1));
}

void StagedFormController::revealOptional(const QStringList &ids, bool notify)
{
    bool added = false;
    for (const QString &id : ids) {
        if (!m_revealed.contains(id)) {
            m_revealed.append(id);
            added = true;
        }
    }
    if (added && notify)
        Q_EMIT changed();
}

void StagedFormController::setOptional(const QString &id, bool shown)
{
    const bool present = m_revealed.contains(id);
    if (shown == present)
        return;
    if (shown)
        m_revealed.append(id);
    else
        m_revealed.removeAll(id);
    Q_EMIT changed();
}

int StagedFormController::sync(const QStringList &ids)
{
    m_stageIds = ids;
    // Position and id survive an empty list, so the same stage can return later.
    if (ids.isEmpty())
        return 0;
    int position = m_current ? int(ids.indexOf(*m_current)) : -1;
    // Follow the stage by id; when it is gone, stay at the same position (or the last stage).
    if (position < 0)
        position = std::clamp(m_index, 0, int(ids.size()) - 1);
    // With m_index 3 and three ids left, a vanished stage gives position 2.
    m_index = position;
    m_current = ids.at(position);
    return position;
}

} // namespace ravlo
