#pragma once

#include "core/utils/clock.h"
#include "presentation/widgets/synced_text_field.h"

#include <QDate>
#include <QPointer>
#include <QTime>

#include <optional>

class QCalendarWidget;
class QFrame;
class QTimeEdit;
class QToolButton;

namespace ravlo {

// The range a date picker offers: from 1 January five years back to `lastDate`, or to 1 January
// five years ahead; and where it opens: the value in local time, or today, held inside the range.
struct DatePickerRange
{
    QDate first;
    QDate last;
    QDate initial;
};
DatePickerRange datePickerRange(const std::optional<DateTime> &value, const std::optional<QDate> &lastDate,
                                const DateTime &now);

// A tappable box showing a date; a tap opens a calendar held to the picker's range.
class DateField final : public ThemedWidget
{
    Q_OBJECT
public:
    DateField(std::optional<DateTime> value, QString label, QWidget *parent = nullptr);

    void setValue(const std::optional<DateTime> &value);
    void setLabel(const QString &label);
    void setError(const std::optional<QString> &error);
    void setHint(const std::optional<QString> &hint);
    void setLastDate(const std::optional<QDate> &lastDate) { m_lastDate = lastDate; }
    void setClearable(bool clearable);
    // Test seam: where "now" comes from.
    void setClock(const Clock *clock) { m_clock = clock; }

    QString shownText() const;
    FieldLineEdit *box() const { return m_box; }
    FieldShell *shell() const { return m_shell; }
    bool clearShown() const;
    // The open picker, if any.
    QCalendarWidget *picker() const;
    void openPicker();
    void clear();

Q_SIGNALS:
    // A picked day (local midnight), or none when cleared.
    void changed(const std::optional<DateTime> &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void redecorate();

    std::optional<DateTime> m_value;
    QString m_label;
    std::optional<QString> m_error;
    std::optional<QDate> m_lastDate;
    bool m_clearable = false;
    const Clock *m_clock = &Clock::system();
    FieldLineEdit *m_box = nullptr;
    FieldShell *m_shell = nullptr;
    QAction *m_icon = nullptr;
    QAction *m_clear = nullptr;
    QPointer<QFrame> m_popup;
};

// A tappable box showing hours and minutes; a tap opens an hour and minute picker.
class TimeField final : public ThemedWidget
{
    Q_OBJECT
public:
    TimeField(std::optional<DateTime> value, QString label, QWidget *parent = nullptr);

    void setValue(const std::optional<DateTime> &value);
    void setLabel(const QString &label);
    void setClock(const Clock *clock) { m_clock = clock; }

    QString shownText() const;
    FieldLineEdit *box() const { return m_box; }
    QTimeEdit *picker() const;
    void openPicker();
    // Confirms the open picker's time, as its button does.
    void confirmPicker();

Q_SIGNALS:
    void changed(int hour, int minute);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    std::optional<DateTime> m_value;
    QString m_label;
    const Clock *m_clock = &Clock::system();
    FieldLineEdit *m_box = nullptr;
    FieldShell *m_shell = nullptr;
    QAction *m_icon = nullptr;
    QPointer<QFrame> m_popup;
};

} // namespace ravlo
