#pragma once

#include "domain/entities/document_query.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>

#include <functional>
#include <optional>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravlo {

class SegmentedChoice;

// The 30-day rule of a picked range: the first day from 00:00 and the last to 23:59:59, local
// time; a longer range starts exactly 30 × 86,400 seconds before its end (across a change of
// daylight saving time too, so the authority never sees more than 30 days).
struct PickedWindow
{
    DateTime from;
    DateTime to;
};
PickedWindow windowOfDays(QDate first, QDate last);
// The days the picker offers: from 1 January three years back to today.
std::pair<QDate, QDate> pickableDays(const DateTime &now);

// A range of days on one calendar: the first tap picks the start, the second the end.
class DateRangeDialog final : public QDialog
{
    Q_OBJECT
public:
    DateRangeDialog(QDate first, QDate last, std::pair<QDate, QDate> bounds, QWidget *parent = nullptr);
    QCalendarWidget *calendar() const { return m_calendar; }
    QDate first() const { return m_first; }
    QDate last() const { return m_last; }
    QPushButton *okButton() const { return m_ok; }
    // A tap on a day, as the calendar reports it.
    void pick(QDate day);

private:
    void showRange();

    QCalendarWidget *m_calendar;
    QLabel *m_range;
    QPushButton *m_ok;
    QDate m_first, m_last;
    bool m_startNext = true;
};

// The editor of all filters over a working copy; nothing leaves it before Apply.
class DocumentFilterEditor final : public ThemedWidget
{
    Q_OBJECT
public:
    DocumentFilterEditor(DocumentQuery query, QWidget *parent = nullptr);
    const DocumentQuery &query() const { return m_q; }
    void setQuery(DocumentQuery query);
    void clearFilters();
    // The date-range picking, from the button.
    QCoro::Task<> pickDates();

    SegmentedChoice *directionChoice() const { return m_direction; }
    QList<QPushButton *> statusChips() const { return m_statusChips; }
    QComboBox *typeField() const { return m_type; }
    SegmentedChoice *dateFieldChoice() const { return m_dateField; }
    QPushButton *datesButton() const { return m_dates; }
    QLineEdit *counterpartyField() const { return m_counterparty; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void sync();

    DocumentQuery m_q;
    QList<QLabel *> m_headings;
    QLabel *m_note;
    SegmentedChoice *m_direction;
    QList<QPushButton *> m_statusChips;
    QComboBox *m_type;
    SegmentedChoice *m_dateField;
    QPushButton *m_dates;
    QLineEdit *m_counterparty;
    bool m_syncing = false;
};

// The filter editor as a dialog, or below 600 px of window a bottom sheet; the query applied, or
// none when cancelled or dismissed.
QCoro::Task<std::optional<DocumentQuery>> showFilterSheet(QPointer<QWidget> context, DocumentQuery query);

// The statuses and types the filters offer (Unknown never).
QList<DocumentStatus> filterStatuses();
QList<DocumentTypeCode> filterTypes();

// The wide layout's bar of filters; every change goes to `apply` at once.
class DocumentFilterBar final : public ThemedWidget
{
    Q_OBJECT
public:
    using Apply = std::function<void(DocumentQuery)>;
    DocumentFilterBar(Apply apply, std::function<void()> openEditor, QWidget *parent = nullptr);
    // The query shown, none while the list has no value; and the number of loaded rows.
    void setQuery(std::optional<DocumentQuery> query, int loaded);

    SegmentedChoice *directionChoice() const { return m_direction; }
    QToolButton *statusChip() const { return m_status; }
    QToolButton *typeChip() const { return m_type; }
    QToolButton *datesButton() const { return m_dates; }
    QToolButton *counterpartyChip() const { return m_counterpartyChip; }
    QWidget *counterpartyAdd() const { return m_counterpartyAdd; }
    QLabel *note() const { return m_note; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void sync();

    Apply m_apply;
    std::function<void()> m_openEditor;
    std::optional<DocumentQuery> m_query;
    int m_loaded = 0;
    QWidget *m_row;
    SegmentedChoice *m_direction;
    QToolButton *m_status;
    QToolButton *m_type;
    QToolButton *m_dates;
    QToolButton *m_counterpartyChip;
    QWidget *m_counterpartyAdd;
    QToolButton *m_counterpartyButton;
    QLabel *m_note;
};

// The narrow layout's row of pills.
class DocumentFilterPills final : public ThemedWidget
{
    Q_OBJECT
public:
    DocumentFilterPills(DocumentFilterBar::Apply apply, std::function<void()> openEditor, QWidget *parent = nullptr);
    void setQuery(std::optional<DocumentQuery> query);
    QList<QPushButton *> pills() const { return m_pills; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void sync();

    DocumentFilterBar::Apply m_apply;
    std::optional<DocumentQuery> m_query;
    QWidget *m_row;
    QList<QPushButton *> m_pills; // All, Sent, Received, status, dates, Filters
};

} // namespace ravlo
