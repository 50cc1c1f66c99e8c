#pragma once

#include "core/utils/clock.h"
#include "presentation/widgets/form_modal.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>

#include <optional>
#include <utility>


namespace ravlo {

class DateField;

// Two days of a range between 1 January five years back and today; the later is never before the
// earlier. Starts at the first of the month to today.
class DateRangeForm final : public ThemedWidget
{
    Q_OBJECT
public:
    DateRangeForm(QString help, const Clock &clock, QWidget *parent = nullptr);

    QDate first() const { return m_first; }
    QDate last() const { return m_last; }
    QDate earliest() const { return m_earliest; }
    QDate latest() const { return m_latest; }
    // A day picked in one of the fields, held to the bounds; the other end follows when crossed.
    void setFirst(QDate day);
    void setLast(QDate day);
    DateField *firstField() const { return m_firstField; }
    DateField *lastField() const { return m_lastField; }

protected:
    void retranslate() override;

private:
    void sync();

    const Clock &m_clock;
    QDate m_earliest, m_latest, m_first, m_last;
    DateField *m_firstField;
    DateField *m_lastField;
};

// Asks for a range of days; none when cancelled.
QCoro::Task<std::optional<std::pair<QDate, QDate>>> pickDateRange(QPointer<QWidget> view, QString help, QString action,
                                                                  const Clock &clock);

} // namespace ravlo
