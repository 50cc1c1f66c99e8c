#pragma once

#include "domain/entities/draft_summary.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace ravlo {

class AppServices;

// Error counts of the drafts in status draft, by draft id; other drafts have no entry.
using DraftProblems = QHash<QString, int>;

// The drafts list's selection mode: the selected draft ids, or none outside selection mode (an
// empty set is selection mode with nothing selected).
class DraftSelection final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QSet<QString>> &selection() const { return m_selection; }
    bool active() const { return m_selection.has_value(); }
    bool contains(const QString &id) const { return m_selection && m_selection->contains(id); }

    void start(const std::optional<QString> &id = std::nullopt);
    void toggle(const QString &id);
    QSet<QString> selectAll(const QList<QString> &ids);
    void end();

Q_SIGNALS:
    void changed();

private:
    void set(std::optional<QSet<QString>> selection);

    std::optional<QSet<QString>> m_selection;
};

// Whether a draft is ready: in status draft with no error.
bool isReady(const DraftSummary &draft, const DraftProblems &problems);
// The ready drafts in the list's order, read once; empty while the drafts load.
QList<DraftSummary> readyDrafts(AppServices &services);

} // namespace ravlo
