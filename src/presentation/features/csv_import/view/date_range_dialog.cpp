/*
 * Lets the user choose two days through a pair of date fields in a modal. The form keeps them as
 * plain dates with m_first no later than m_last and both inside the bounds; a change in a field
 * goes through setFirst() or setLast(), which restore that rule and write both days back with
 * sync(). pickDateRange() opens the modal and hands over the pair held when the primary button is
 * pressed.
 */
#include "presentation/features/csv_import/view/date_range_dialog.h"

#include "l10n/tx.h"
#include "presentation/widgets/date_time_fields.h"

#include <QBoxLayout>

namespace ravlo {

namespace {

constexpr Tx fromText{u"From", u"من"};
constexpr Tx toText{u"To", u"إلى"};

DateTime dayStart(QDate day) { return DateTime::local(day.year(), day.month(), day.day()); }

// Converts to local time before taking the fields. At UTC+2, 23:30 UTC on 31 March is already 1
// April, and the UTC fields would give the day before.
QDate dayOf(const DateTime &t)
{
    const DateTime::Fields f = t.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

} // namespace

DateRangeForm::DateRangeForm(QString help, const Clock &clock, QWidget *parent) : ThemedWidget(parent), m_clock(clock)
{
    setObjectName(QStringLiteral("dateRange"));
    const QDate today = dayOf(clock.now());
    m_latest = today;
    // With today at 10 August 2025 the earliest day is 1 January 2020.
    m_earliest = QDate(today.year() - 5, 1, 1);
    // On the first day of a month both ends start on the same day.
    m_first = QDate(today.year(), today.month(), 1);
    m_last = today;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The modal's title carries the help text.
    Q_UNUSED(help);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_firstField = new DateField(dayStart(m_first), QString(), this);
    m_firstField->setObjectName(QStringLiteral("rangeFirst"));
    m_lastField = new DateField(dayStart(m_last), QString(), this);
    m_lastField->setObjectName(QStringLiteral("rangeLast"));
    for (DateField *field : {m_firstField, m_lastField}) {
        field->setClock(&clock);
        field->setLastDate(m_latest);
        row->addWidget(field, 1);
    }
    column->addLayout(row);
    connect(m_firstField, &DateField::changed, this, [this](const std::optional<DateTime> &value) {
        // A cleared field is not accepted: sync() puts the last valid day back, so the range keeps
        // both ends.
        if (value)
            setFirst(dayOf(*value));
        else
            sync();
    });
    connect(m_lastField, &DateField::changed, this, [this](const std::optional<DateTime> &value) {
        if (value)
            setLast(dayOf(*value));
        else
            sync();
    });
    setFixedWidth(420);
    refreshTheme();
    retranslate();
}

void DateRangeForm::setFirst(QDate day)
{
    // Clamps first, then drags the other end along. With 1 to 10 March, a first day of 15 March
    // makes both ends 15 March.
    m_first = std::clamp(day, m_earliest, m_latest);
    if (m_last < m_first)
        m_last = m_first;
    sync();
}

void DateRangeForm::setLast(QDate day)
{
    m_last = std::clamp(day, m_earliest, m_latest);
    if (m_first > m_last)
        m_first = m_last;
    sync();
}

void DateRangeForm::sync()
{
    // Both fields are written, because a setter may have clamped one day and moved the other.
    m_firstField->setValue(dayStart(m_first));
    m_lastField->setValue(dayStart(m_last));
}

void DateRangeForm::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_firstField->setLabel(fromText.text(l10n));
    m_lastField->setLabel(toText.text(l10n));
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>> pickDateRange(QPointer<QWidget> view, QString help, QString action,
                                                                  const Clock &clock)
{
    if (!view)
        co_return std::nullopt;
    auto *form = new DateRangeForm(help, clock);
    QPointer<DateRangeForm> held = form;
    auto picking = showFormModal<std::pair<QDate, QDate>>(
        view.data(), [form, help, action](std::function<void(std::pair<QDate, QDate>)> close) {
            auto *modal = new FormModal(help, form, action, {}, nullptr, nullptr, 460);
            modal->setObjectName(QStringLiteral("dateRangeModal"));
            modal->setOnPrimary([form, close] { close({form->first(), form->last()}); });
            return modal;
        });
    auto picked = co_await picking;
    co_return picked;
}

} // namespace ravlo
