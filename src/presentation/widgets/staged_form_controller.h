#pragma once

#include "presentation/theme/icons.h"
#include "presentation/widgets/form_stage.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace ravlo {

// One entry of the checks card.
struct StageProblem
{
    QString where;
    QString message;
    std::function<void()> onTap;
    bool isError = true;
};

// What the staged form hands to its footer.
struct StageNav
{
    int index = 0;
    int count = 0;
    std::function<void()> onBack;
    std::function<void()> onNext;
    QString previousTitle;
    QString nextTitle;
    bool inCard = false;
    bool showsSummary = true;
};

// The current stage of a staged form and the stages whose optional fields are shown. Owned by the
// screen; it outlives changes of the stage list and of the layout.
class StagedFormController final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QStringList &stageIds() const { return m_stageIds; }
    const std::optional<QString> &current() const { return m_current; }
    int index() const { return m_index; }
    // +1 after a forward move, -1 after a backward one.
    int direction() const { return m_direction; }
    const QStringList &revealedOptional() const { return m_revealed; }

    void goTo(const QString &id);
    void back();
    void next();
    bool isLast() const { return m_index >= m_stageIds.size() - 1; }

    void revealOptional(const QStringList &ids, bool notify = true);
    void setOptional(const QString &id, bool shown);
    bool showsOptional(const QString &id) const { return m_revealed.contains(id); }

    // Called by the staged form with the ids it was given; the index to show. Never notifies.
    int sync(const QStringList &ids);

Q_SIGNALS:
    void changed();

private:
    QStringList m_stageIds;
    std::optional<QString> m_current;
    int m_index = 0;
    int m_direction = 1;
    QStringList m_revealed; // insertion-ordered, no duplicates
};

} // namespace ravlo
