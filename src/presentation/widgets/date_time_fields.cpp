/*
 * Shows a date or a time in a read-only box and lets the user pick another from a popup. A click
 * or key on the box reaches the field's eventFilter, which calls openPicker; once a choice is made
 * the popup closes and the field emits changed. Neither field stores the picked value: the box
 * keeps its old text until the owner passes the new value back through setValue. The popup deletes
 * itself on close, which empties m_popup and lets the next one open.
 */
#include "presentation/widgets/date_time_fields.h"

#include "l10n/formats.h"
#include "l10n/tx.h"

#include <QAction>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimeEdit>

namespace ravlo {

namespace {

constexpr Tx clearTip{u"Clear", u"مسح"};
constexpr Tx setTime{u"OK", u"موافق"};

// The shift to local time comes first because it can change the day: 23:30 UTC on 4 May is 02:30
// on 5 May at UTC+3.
QDate localDate(const DateTime &t)
{
    const auto f = t.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

// A popup frame below a widget, closed by a click outside or Esc (Qt's popups do both).
QFrame *popupBelow(QWidget *anchor)
{
    auto *popup = new QFrame(anchor, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setLayoutDirection(anchor->layoutDirection());
    return popup;
}

void showBelow(QFrame *popup, QWidget *anchor)
{
    // The size must be settled first, as the right-to-left branch uses the popup's width.
    popup->adjustSize();
    const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
    // In right-to-left layouts the right edges line up: an anchor at x 100 and 200 wide with a
    // popup 260 wide gives 100 + 200 - 260 = 40, so both end at 300.
    const int x = anchor->layoutDirection() == Qt::RightToLeft ? below.x() + anchor->width() - popup->width() : below.x();
    popup->move(x, below.y());
    popup->show();
}

// The box of a picker field: read-only, opened by a click or by Enter and Space.
FieldLineEdit *pickerBox(QWidget *owner)
{
    auto *box = new FieldLineEdit;
    box->setReadOnly(true);
    box->setCursor(Qt::PointingHandCursor);
    box->installEventFilter(owner);
    return box;
}

bool opensPicker(QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    return false;
}

} // namespace

// With now in 2025 and no lastDate, the range is 1 January 2020 to 1 January 2030. The year is
// that of the local date, so around New Year it can differ from the UTC year.
DatePickerRange datePickerRange(const std::optional<DateTime> &value, const std::optional<QDate> &lastDate, const DateTime &now)
{
    const int year = localDate(now).year();
    DatePickerRange range;
    range.first = QDate(year - 5, 1, 1);
    range.last = lastDate.value_or(QDate(year + 5, 1, 1));
    // A lastDate before the first day leaves a range of one day; std::clamp below needs its lower
    // bound not to exceed the upper one.
    if (range.last < range.first)
        range.last = range.first;
    const QDate initial = value ? localDate(*value) : localDate(now);
    // A stored date outside the range opens the picker on the nearest day of it.
    range.initial = std::clamp(initial, range.first, range.last);
    return range;
}

DateField::DateField(std::optional<DateTime> value, QString label, QWidget *parent)
    : ThemedWidget(parent), m_value(std::move(value)), m_label(std::move(label))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box = pickerBox(this);
    m_icon = m_box->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_clear = m_box->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(m_clear, &QAction::triggered, this, &DateField::clear);
    connect(m_icon, &QAction::triggered, this, &DateField::openPicker);
    m_shell = new FieldShell(m_box, m_label, this);
    layout->addWidget(m_shell);
    refreshTheme();
    retranslate();
    redecorate();
}

void DateField::setValue(const std::optional<DateTime> &value)
{
    m_value = value;
    redecorate();
}

void DateField::setLabel(const QString &label)
{
    m_label = label;
    m_shell->setLabel(label);
    redecorate();
}

void DateField::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_shell->setError(error);
    redecorate();
}

void DateField::setHint(const std::optional<QString> &hint) { m_shell->setHint(hint); }

void DateField::setClearable(bool clearable)
{
    m_clearable = clearable;
    redecorate();
}

QString DateField::shownText() const { return m_box->text(); }
bool DateField::clearShown() const { return m_clear->isVisible(); }
QCalendarWidget *DateField::picker() const { return m_popup ? m_popup->findChild<QCalendarWidget *>() : nullptr; }

// Asks the owner to drop the value; the text and the button stay until setValue(std::nullopt)
// arrives.
void DateField::clear() { Q_EMIT changed(std::nullopt); }

void DateField::openPicker()
{
    if (m_popup)
        return;
    // Worked out at each opening, so a new lastDate or clock counts from the next popup on.
    const DatePickerRange range = datePickerRange(m_value, m_lastDate, m_clock->now());
    m_popup = popupBelow(this);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *calendar = new QCalendarWidget(m_popup);
    calendar->setDateRange(range.first, range.last);
    calendar->setSelectedDate(range.initial);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(calendar);
    // The popup closes before the signal goes out, so receivers run without it on screen. self is
    // checked after the close because the field may be gone by then.
    QPointer<DateField> self(this);
    connect(calendar, &QCalendarWidget::activated, m_popup, [self, popup = m_popup](QDate day) {
        if (popup)
            popup->close();
        if (self)
            Q_EMIT self->changed(DateTime::local(day.year(), day.month(), day.day()));
    });
    // QCalendarWidget emits activated on Enter or a double click; forwarding clicked makes a
    // single click pick the day too.
    connect(calendar, &QCalendarWidget::clicked, calendar, &QCalendarWidget::activated);
    showBelow(m_popup, m_box);
    calendar->setFocus();
}

// Returning true stops the box from handling the event itself; a disabled box opens nothing.
bool DateField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && m_box->isEnabled() && opensPicker(event)) {
        openPicker();
        return true;
    }
    return ThemedWidget::eventFilter(watched, event);
}

// Derives the text, the clear button and the decoration from the stored members, so a setter that
// changes one of them ends here.
void DateField::redecorate()
{
    m_box->setText(m_value ? Formats::date(m_value) : QString());
    m_clear->setVisible(m_clearable && m_value.has_value());
    shellDecoration(m_box, {m_label, true, m_error.has_value(), std::nullopt});
}

void DateField::refreshTheme()
{
    if (!m_box)
        return;
    m_icon->setIcon(themedIcon(IconSubject::calendar, tokens().inkMuted));
    m_clear->setIcon(themedIcon(IconSubject::close, tokens().inkMuted));
}

void DateField::retranslate()
{
    m_clear->setToolTip(clearTip.text(activeL10n()));
    m_clear->setText(clearTip.text(activeL10n()));
    redecorate();
}

TimeField::TimeField(std::optional<DateTime> value, QString label, QWidget *parent)
    : ThemedWidget(parent), m_value(std::move(value)), m_label(std::move(label))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box = pickerBox(this);
    m_icon = m_box->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(m_icon, &QAction::triggered, this, &TimeField::openPicker);
    m_shell = new FieldShell(m_box, m_label, this);
    layout->addWidget(m_shell);
    refreshTheme();
    retranslate();
}

void TimeField::setValue(const std::optional<DateTime> &value)
{
    m_value = value;
    retranslate();
}

void TimeField::setLabel(const QString &label)
{
    m_label = label;
    m_shell->setLabel(label);
    retranslate();
}

QString TimeField::shownText() const { return m_box->text(); }
QTimeEdit *TimeField::picker() const { return m_popup ? m_popup->findChild<QTimeEdit *>() : nullptr; }

void TimeField::openPicker()
{
    if (m_popup)
        return;
    // With no value the picker starts at the current time. Seconds are dropped.
    const auto f = m_value.value_or(m_clock->now()).toLocal().fields();
    m_popup = popupBelow(this);
    auto *layout = new QHBoxLayout(m_popup);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *time = new QTimeEdit(QTime(f.hour, f.minute), m_popup);
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    // Keeps hours left of minutes in right-to-left layouts as well.
    time->setLayoutDirection(Qt::LeftToRight);
    auto *ok = new QPushButton(setTime.text(activeL10n()), m_popup);
    ok->setProperty("variant", QStringLiteral("filled"));
    ok->setDefault(true);
    layout->addWidget(time);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &TimeField::confirmPicker);
    showBelow(m_popup, m_box);
    time->setFocus();
}

// Reads the time before closing, because the editor belongs to the popup. Closing the popup in
// another way emits nothing, so the change is dropped.
void TimeField::confirmPicker()
{
    if (!m_popup)
        return;
    const QTime t = picker()->time();
    m_popup->close();
    Q_EMIT changed(t.hour(), t.minute());
}

bool TimeField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && m_box->isEnabled() && opensPicker(event)) {
        openPicker();
        return true;
    }
    return ThemedWidget::eventFilter(watched, event);
}

void TimeField::refreshTheme()
{
    if (!m_box)
        return;
    m_icon->setIcon(themedIcon(IconSubject::clock, tokens().inkMuted));
}

// Does here what redecorate does in DateField: setters and language changes both rebuild the text
// from m_value, and no value gives an empty box.
void TimeField::retranslate()
{
    m_box->setText(m_value ? Formats::time(m_value) : QString());
    shellDecoration(m_box, {m_label, true, false, std::nullopt});
}

} // namespace ravlo
