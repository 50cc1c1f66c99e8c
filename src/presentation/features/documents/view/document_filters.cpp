/*
 * Lets the user narrow a document search by direction, status, type, dates and counterparty, in
 * three forms: a full editor shown in a modal, a one-row bar and a row of pills. Each form holds
 * its own copy of a DocumentQuery, and its sync() writes that copy into the widgets. The editor
 * changes its copy freely, and the caller gets it only on Apply. The bar and the pills leave their
 * copy alone: a click passes a changed query to the apply callback, and what they show changes
 * when setQuery() is called. Picked dates go through windowOfDays(), which limits them to 30 days.
 */
#include "presentation/features/documents/view/document_filters.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "presentation/app/host/startup.h"
#include "presentation/theme/fonts.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/awaited_dialog.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/features/documents/view/document_texts.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kFilters{u"Filters", u"التصفية"};
// kAny stands for an unset status or type, and for an unset direction in the editor. The bar and
// the pills use kAll for the unset direction. The two differ in English and read the same in
// Arabic.
constexpr Tx kAny{u"Any", u"الكل"};
constexpr Tx kAll{u"All", u"الكل"};
constexpr Tx kStatus{u"Status", u"الحالة"};
constexpr Tx kType{u"Type", u"النوع"};
constexpr Tx kDatesBy{u"Dates by", u"التاريخ حسب"};
constexpr Tx kSubmissionDate{u"Submission date", u"تاريخ الإرسال"};
constexpr Tx kIssueDate{u"Issue date", u"تاريخ الإصدار"};
constexpr Tx kThirtyDays{u"ETA allows at most 30 days per search.", u"تسمح المصلحة بـ 30 يومًا كحد أقصى في كل بحث."};
constexpr Tx kCounterparty{u"Counterparty RIN", u"رقم تسجيل الطرف الآخر"};
constexpr Tx kApply{u"Apply", u"تطبيق"};
constexpr Tx kCancel{u"Cancel", u"إلغاء"};
constexpr Tx kOk{u"OK", u"موافق"};
constexpr Tx kPickDates{u"Pick the dates", u"اختر التواريخ"};
// Follows the number of loaded documents. The Arabic text has no word for "loaded", so
// DocumentFilterBar::sync() puts that word before the number.
constexpr Tx kLoadedEnd{u" loaded · ETA searches 30 days at a time", u" · تبحث المصلحة في 30 يومًا كل مرة"};

// 2,592,000 seconds, the longest window that windowOfDays() returns.
constexpr qint64 kThirtyDaysSecs = 30LL * 24 * 3600;

// Converts to local time before taking the day. At UTC+2, 22:30 UTC on 1 March is 00:30 on 2
// March, so the result is 2 March.
QDate localDay(const DateTime &t)
{
    const DateTime::Fields f = t.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

// An unset status is a real choice and reads as "Any", so the callers can label the first entry of
// withAny() like the others.
QString statusText(const std::optional<DocumentStatus> &s, const AppLocalizations &l10n)
{
    return s ? label(*s, l10n) : kAny.text(l10n);
}

QString filterTypeText(const std::optional<DocumentTypeCode> &t, const AppLocalizations &l10n)
{
    return t ? label(*t, l10n) : kAny.text(l10n);
}

QString editorDates(const DocumentQuery &q)
{
    return Formats::date(q.dateFrom) + u" – "_s + Formats::date(q.dateTo);
}

// A menu of options under a button; the pick goes to `pick`.
template<typename T>
void fillMenu(QMenu *menu, const QList<std::optional<T>> &options, const std::function<QString(const std::optional<T> &)> &text,
              std::function<void(std::optional<T>)> pick)
{
    // The menu is refilled at each change of language. Clearing it deletes the actions it owns,
    // and their connections go with them, so no old entry can fire twice.
    menu->clear();
    for (const std::optional<T> &o : options) {
        QAction *action = menu->addAction(text(o));
        // The data holds the value's name, which does not depend on the language; the entry for no
        // filter holds an empty string.
        action->setData(o ? valueName(*o) : QString());
        // Both captures are copies, because the action outlives this call and the caller's list.
        // The text function is used only while the menu is being filled, so it may capture by
        // reference.
        QObject::connect(action, &QAction::triggered, menu, [pick, o] { pick(o); });
    }
}

// Puts the empty option first, so index 0 means no filter and index i is values[i - 1]. The editor
// relies on this order to match chips and combo entries to values by index.
template<typename T>
QList<std::optional<T>> withAny(const QList<T> &values)
{
    QList<std::optional<T>> out{std::nullopt};
    for (const T &v : values)
        out.append(v);
    return out;
}

} // namespace

// Turns two picked days, in either order, into a UTC window from local midnight of the first to
// 23:59:59 of the last. A window that is too long keeps its end and gives up its oldest part.
PickedWindow windowOfDays(QDate first, QDate last)
{
    if (last < first)
        std::swap(first, last);
    DateTime from = DateTime::local(first.year(), first.month(), first.day());
    const DateTime to = DateTime::local(last.year(), last.month(), last.day(), 23, 59, 59);
    // 1 to 30 January is 2,591,999 seconds and stays whole. 1 to 31 January is 2,678,399 seconds,
    // so the start moves to 1 January 23:59:59, exactly 30 days before the end.
    if ((to.microsSinceEpoch() - from.microsSinceEpoch()) / 1'000'000 > kThirtyDaysSecs)
        from = to.addSecs(-kThirtyDaysSecs);
    return {from.toUtc(), to.toUtc()};
}

// From 1 January three years back up to today, both in local time: on 10 June 2025 the first day
// is 1 January 2022.
std::pair<QDate, QDate> pickableDays(const DateTime &now)
{
    const QDate today = localDay(now);
    return {QDate(today.year() - 3, 1, 1), today};
}

// The order here is the order of the editor's chips and of the bar's status menu. A query with a
// status outside this list leaves all the chips unchecked.
QList<DocumentStatus> filterStatuses()
{
    return {DocumentStatus::submitted, DocumentStatus::valid, DocumentStatus::invalid, DocumentStatus::rejected,
            DocumentStatus::cancelled};
}

// The order here is the order of the editor's combo box and of the bar's type menu. For a type
// outside this list the combo box shows no selection, since indexOf() gives -1.
QList<DocumentTypeCode> filterTypes()
{
    return {DocumentTypeCode::invoice,          DocumentTypeCode::creditNote,       DocumentTypeCode::debitNote,
            DocumentTypeCode::exportInvoice,    DocumentTypeCode::exportCreditNote, DocumentTypeCode::exportDebitNote,
            DocumentTypeCode::importInvoice};
}

// ---- date range

DateRangeDialog::DateRangeDialog(QDate first, QDate last, std::pair<QDate, QDate> bounds, QWidget *parent)
    : QDialog(parent), m_first(first), m_last(last)
{
    // The two days come in as the current range and are shown at once by showRange(). Nothing is
    // reported while picking: the caller reads first() and last() after the dialog has been
    // accepted.
    setObjectName(u"dateRangeDialog"_s);
    setModal(true);
    const AppLocalizations &l10n = activeL10n();
    setWindowTitle(kPickDates.text(l10n));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    m_range = new QLabel(this);
    m_range->setObjectName(u"pickedRange"_s);
    column->addWidget(m_range);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(u"rangeCalendar"_s);
    m_calendar->setMinimumDate(bounds.first);
    m_calendar->setMaximumDate(bounds.second);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    // Set after the bounds, since the calendar keeps its selected day within them. Without a valid
    // last day it opens at the upper bound.
    m_calendar->setSelectedDate(last.isValid() ? last : bounds.second);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateRangeDialog::pick);
    // The Return key on a day emits activated and not clicked, so this connection makes picking
    // work from the keyboard.
    connect(m_calendar, &QCalendarWidget::activated, this, &DateRangeDialog::pick);
    column->addWidget(m_calendar);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(kCancel.text(l10n), this);
    cancel->setProperty("variant", u"text"_s);
    // Push buttons in a dialog are auto-default, which would let Return press one of them while
    // the user is elsewhere in the dialog.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_ok = new QPushButton(kOk.text(l10n), this);
    m_ok->setProperty("variant", u"filled"_s);
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(cancel);
    actions->addWidget(m_ok);
    column->addLayout(actions);
    showRange();
}

// Picks alternate between starting a range and ending it. A start sets both ends to the same day,
// so one pick already makes a valid range that OK accepts. After each pick the first day is not
// later than the last.
void DateRangeDialog::pick(QDate day)
{
    if (m_startNext) {
        m_first = day;
        m_last = day;
    } else if (day < m_first) {
        // An end before the start swaps the roles: picking the 10th and then the 5th gives 5 to
        // 10.
        m_last = m_first;
        m_first = day;
    } else {
        m_last = day;
    }
    m_startNext = !m_startNext;
    showRange();
}

// Redraws the marked days, the text and the state of OK from m_first and m_last. Call it after
// either of them changes.
void DateRangeDialog::showRange()
{
    const J8Tokens &t = J8Tokens::of(this);
    // A null date clears the formats of all days, which removes the marks of the previous range
    // before the new one is drawn.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    // Each day gets its own format, so the limit keeps the loop to 401 days at most. A longer
    // range is still shown in the text and can be accepted, only without marks.
    if (m_first.isValid() && m_last.isValid() && m_first.daysTo(m_last) <= 400) {
        QTextCharFormat inRange;
        inRange.setBackground(t.accentSoft);
        for (QDate d = m_first; d <= m_last; d = d.addDays(1))
            m_calendar->setDateTextFormat(d, inRange);
    }
    // The English locale keeps the digits Latin whatever the language of the interface. An invalid
    // day gives an empty string, and OK is then disabled.
    m_range->setText(QLocale(QLocale::English).toString(m_first, u"yyyy-MM-dd"_s) + u" – "_s +
                     QLocale(QLocale::English).toString(m_last, u"yyyy-MM-dd"_s));
    m_ok->setEnabled(m_first.isValid() && m_last.isValid());
}

// ---- editor

DocumentFilterEditor::DocumentFilterEditor(DocumentQuery query, QWidget *parent)
    : ThemedWidget(parent), m_q(std::move(query))
{
    // Builds the widgets without texts or colours. The closing retranslate() and refreshTheme()
    // fill them in and touch nearly every member, so they must stay after the last widget has been
    // created.
    setObjectName(u"documentFilterEditor"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Adds an empty heading label with its spacing. The texts come from the array in retranslate()
    // by position, so a new section needs an entry there at the same place.
    const auto heading = [&] {
        auto *l = new QLabel(this);
        m_headings << l;
        column->addSpacing(16);
        column->addWidget(l);
        column->addSpacing(8);
    };
    heading();
    m_direction = new SegmentedChoice({}, this);
    m_direction->setObjectName(u"editorDirection"_s);
    m_direction->setExpand(true);
    connect(m_direction, &SegmentedChoice::changed, this, [this](const QVariant &v) {
        const int d = v.toInt();
        // The segment -1 stands for no direction, because an enum value cannot express it; other
        // numbers are cast back to the enum.
        m_q = m_q.copyWith({.direction = d < 0 ? std::optional<DocumentDirection>() : std::optional(DocumentDirection(d))});
        sync();
    });
    column->addWidget(m_direction);

    heading();
    auto *chips = new QGridLayout;
    chips->setSpacing(8);
    QList<std::optional<DocumentStatus>> statuses = withAny(filterStatuses());
    for (int i = 0; i < statuses.size(); ++i) {
        auto *chip = new QPushButton(this);
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setProperty("variant", u"outlined"_s);
        const std::optional<DocumentStatus> s = statuses.at(i);
        connect(chip, &QPushButton::clicked, this, [this, s] {
            m_q = m_q.copyWith({.status = s});
            // A click has already toggled the chip by itself. sync() sets the checks from the
            // query again, so clicking the active chip leaves it checked.
            sync();
        });
        m_statusChips << chip;
        // Three chips to a row: "Any" and the five statuses fill two rows, and index 4 lands in
        // row 1, column 1.
        chips->addWidget(chip, i / 3, i % 3);
    }
    column->addLayout(chips);

    heading();
    m_type = new QComboBox(this);
    m_type->setObjectName(u"editorType"_s);
    // activated comes only from the user, so the clear(), addItem() and setCurrentIndex() calls in
    // retranslate() and sync() do not write to the query.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        const QList<std::optional<DocumentTypeCode>> types = withAny(filterTypes());
        // The index counts the entries that retranslate() added from the same list. value() gives
        // an empty option, hence no filter, for an index out of range.
        m_q = m_q.copyWith({.documentType = types.value(index)});
        sync();
    });
    column->addWidget(m_type);

    heading();
    m_dateField = new SegmentedChoice({}, this);
    m_dateField->setObjectName(u"editorDateField"_s);
    m_dateField->setExpand(true);
    connect(m_dateField, &SegmentedChoice::changed, this, [this](const QVariant &v) {
        // Only the field changes: the dates and the rolling flag stay.
        m_q.dateField = DateFilterField(v.toInt());
        sync();
    });
    column->addWidget(m_dateField);
    column->addSpacing(8);
    m_dates = new QPushButton(this);
    m_dates->setObjectName(u"editorDates"_s);
    m_dates->setProperty("variant", u"outlined"_s);
    m_dates->setAutoDefault(false);
    connect(m_dates, &QPushButton::clicked, this, [this] { detach(pickDates(), Logger::get(u"Documents"_s)); });
    column->addWidget(m_dates);
    column->addSpacing(4);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    column->addWidget(m_note);

    heading();
    m_counterparty = new QLineEdit(this);
    m_counterparty->setObjectName(u"editorCounterparty"_s);
    // Only a hint to on-screen keyboards: other characters can still be typed or pasted.
    m_counterparty->setInputMethodHints(Qt::ImhDigitsOnly);
    // textEdited is not emitted by setText(), so sync() cannot trigger this. The handler does not
    // call sync() either, as the field already shows what was typed.
    connect(m_counterparty, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString t = text.trimmed();
        // Blank input means no counterparty filter rather than a filter on an empty string.
        m_q = m_q.copyWith({.counterpartyId = t.isEmpty() ? std::optional<QString>() : std::optional<QString>(t)});
    });
    column->addWidget(m_counterparty);
    retranslate();
    refreshTheme();
}

void DocumentFilterEditor::setQuery(DocumentQuery query)
{
    m_q = std::move(query);
    sync();
}

// Resets only the editor's own copy and its widgets; the caller sees the cleared query once Apply
// is pressed.
void DocumentFilterEditor::clearFilters()
{
    setQuery(m_q.cleared());
}

// Opens the calendar on the local days of the current window and suspends until it is closed. An
// accepted range is limited by windowOfDays() before it enters the query, so the button may show a
// later start than the day picked.
QCoro::Task<> DocumentFilterEditor::pickDates()
{
    // The editor can be destroyed while the dialog is open. The guarded pointer is tested after
    // the wait, before any member is touched.
    QPointer<DocumentFilterEditor> self(this);
    auto *dialog =
        new DateRangeDialog(localDay(m_q.dateFrom), localDay(m_q.dateTo), pickableDays(Clock::system().now()), window());
    auto picking = awaitDialog(dialog, [](DateRangeDialog &shown, int result) {
        return result == QDialog::Accepted ? std::optional(std::pair(shown.first(), shown.last())) : std::nullopt;
    });
    const std::optional<std::pair<QDate, QDate>> days = co_await picking;
    // A dismissed dialog gives no days, and the query keeps its old window.
    if (!self || !days)
        co_return;
    const PickedWindow w = windowOfDays(days->first, days->second);
    m_q = m_q.copyWith({.dateFrom = w.from, .dateTo = w.to});
    sync();
}

// Copies the query into the widgets and is the one place that does so. Handlers change m_q first
// and then call this.
void DocumentFilterEditor::sync()
{
    // Setting a widget may set off a handler that calls sync() again; the flag makes such a nested
    // call return at once.
    if (m_syncing)
        return;
    m_syncing = true;
    m_direction->setSelected(m_q.direction ? int(*m_q.direction) : -1);
    const QList<std::optional<DocumentStatus>> statuses = withAny(filterStatuses());
    for (int i = 0; i < m_statusChips.size(); ++i)
        m_statusChips.at(i)->setChecked(statuses.at(i) == m_q.status);
    m_type->setCurrentIndex(int(withAny(filterTypes()).indexOf(m_q.documentType)));
    m_dateField->setSelected(int(m_q.dateField));
    m_dates->setText(editorDates(m_q));
    const QString party = m_q.counterpartyId.value_or(QString());
    // Compares trimmed text and writes only on a difference, because setText() moves the cursor to
    // the end and would drop spaces the user has just typed.
    if (m_counterparty->text().trimmed() != party)
        m_counterparty->setText(party);
    m_syncing = false;
}

// Sets all texts again for the active language. Chips and combo entries follow the order of
// withAny(), which sync() and the handlers also index by.
void DocumentFilterEditor::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    const Tx *headings[] = {&document_texts::kDirection, &kStatus, &kType, &kDatesBy, &kCounterparty};
    for (int i = 0; i < m_headings.size(); ++i)
        m_headings.at(i)->setText(headings[i]->text(l10n));
    m_direction->setSegments({ChoiceSegment::of(-1, kAny.text(l10n)), ChoiceSegment::of(int(DocumentDirection::sent), document_texts::kSent.text(l10n)),
                              ChoiceSegment::of(int(DocumentDirection::received), document_texts::kReceived.text(l10n))});
    m_direction->setSemanticLabel(document_texts::kDirection.text(l10n));
    const QList<std::optional<DocumentStatus>> statuses = withAny(filterStatuses());
    for (int i = 0; i < m_statusChips.size(); ++i)
        m_statusChips.at(i)->setText(statusText(statuses.at(i), l10n));
    // Refilling the combo box loses its selection; the sync() at the end restores it from the
    // query.
    m_type->clear();
    for (const auto &t : withAny(filterTypes()))
        m_type->addItem(filterTypeText(t, l10n));
    m_type->setAccessibleName(kType.text(l10n));
    m_dateField->setSegments({ChoiceSegment::of(int(DateFilterField::submission), kSubmissionDate.text(l10n)),
                              ChoiceSegment::of(int(DateFilterField::issue), kIssueDate.text(l10n))});
    m_dateField->setSemanticLabel(kDatesBy.text(l10n));
    m_note->setText(kThirtyDays.text(l10n));
    m_counterparty->setPlaceholderText(kCounterparty.text(l10n));
    m_counterparty->setAccessibleName(kCounterparty.text(l10n));
    sync();
}

void DocumentFilterEditor::refreshTheme()
{
    const J8Tokens &t = tokens();
    for (QLabel *h : m_headings)
        styleLabel(h, bodyFont(this, 13, 600), t.ink);
    styleLabel(m_note, bodyFont(this, 12), t.inkMuted);
    m_dates->setIcon(themedIcon(IconSubject::dateRange, t.ink));
}

// Shows the editor in a modal on a copy of the query. Apply closes it with the edited query, and
// the coroutine returns the optional result of the modal to its caller.
QCoro::Task<std::optional<DocumentQuery>> showFilterSheet(QPointer<QWidget> context, DocumentQuery query)
{
    const AppLocalizations &l10n = activeL10n();
    auto showing = showFormModal<DocumentQuery>(context, [query, &l10n](std::function<void(DocumentQuery)> close) {
        auto *editor = new DocumentFilterEditor(query);
        auto *clear = new QPushButton(document_texts::kClearFilters.text(l10n));
        clear->setObjectName(u"editorClearFilters"_s);
        clear->setProperty("variant", u"text"_s);
        clear->setAutoDefault(false);
        // Clearing leaves the modal open, so the user can go on editing or apply the cleared
        // query.
        QObject::connect(clear, &QPushButton::clicked, editor, &DocumentFilterEditor::clearFilters);
        // The apply callback is stored in the modal and could be called when the editor is gone;
        // the guarded pointer then makes it do nothing.
        QPointer<DocumentFilterEditor> kept(editor);
        auto *modal = new FormModal(kFilters.text(l10n), editor, kApply.text(l10n), [kept, close] {
            if (kept)
                close(kept->query());
        }, nullptr, clear, 520);
        modal->setObjectName(u"documentFilterModal"_s);
        return modal;
    });
    co_return co_await showing;
}

// ---- bar

namespace {

QToolButton *barChip(QWidget *parent, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFixedHeight(34);
    b->setAutoRaise(false);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// Puts a row in a frameless scroll area that moves sideways when the row is wider than the space.
// The scroll area takes ownership of the row, which is why callers create it without a parent.
QScrollArea *sideways(QWidget *row, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Scrolled by wheel, drag or focus: a bar would cover the chips' lower half and the table's
    // header under them.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(row);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns automatic background filling on for the widget it
    // receives.
    row->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// Both callbacks are called without a null check, so the caller must pass real functions. The row
// stays hidden until setQuery() brings a query.
DocumentFilterBar::DocumentFilterBar(Apply apply, std::function<void()> openEditor, QWidget *parent)
    : ThemedWidget(parent), m_apply(std::move(apply)), m_openEditor(std::move(openEditor))
{
    setObjectName(u"documentFilterBar"_s);
    setFixedHeight(56);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_row = new QWidget;
    auto *row = new QHBoxLayout(m_row);
    // Centred in the bar's height, the segmented choice being 2 px taller than the chips.
    setEdgeMargins(row, 24, 0, 24, 0);
    row->setSpacing(10);
    m_direction = new SegmentedChoice({}, m_row);
    m_direction->setObjectName(u"barDirection"_s);
    m_direction->setDense(true);
    connect(m_direction, &SegmentedChoice::changed, this, [this](const QVariant &v) {
        // Without a query there is nothing to copy and change, so the handlers that apply a filter
        // do nothing.
        if (!m_query)
            return;
        const int d = v.toInt();
        m_apply(m_query->copyWith({.direction = d < 0 ? std::optional<DocumentDirection>() : std::optional(DocumentDirection(d))}));
    });
    row->addWidget(m_direction);
    m_status = barChip(m_row, u"barStatus"_s);
    m_status->setPopupMode(QToolButton::InstantPopup);
    m_status->setMenu(new QMenu(m_status));
    row->addWidget(m_status);
    m_type = barChip(m_row, u"barType"_s);
    m_type->setPopupMode(QToolButton::InstantPopup);
    m_type->setMenu(new QMenu(m_type));
    row->addWidget(m_type);
    m_dates = barChip(m_row, u"barDates"_s);
    connect(m_dates, &QToolButton::clicked, this, [this] { m_openEditor(); });
    row->addWidget(m_dates);
    m_counterpartyChip = barChip(m_row, u"barCounterparty"_s);
    // Left to right in both languages, so the icon stays to the left of the number.
    m_counterpartyChip->setLayoutDirection(Qt::LeftToRight);
    connect(m_counterpartyChip, &QToolButton::clicked, this, [this] {
        // A click on the chip removes the counterparty filter. The chip itself disappears only
        // when setQuery() is called with the new query.
        if (m_query)
            m_apply(m_query->copyWith({.counterpartyId = std::optional<QString>()}));
    });
    row->addWidget(m_counterpartyChip);
    // Created without a parent because it is handed to the dashed outline below. sync() shows or
    // hides the outline, not the button.
    m_counterpartyButton = barChip(nullptr, u"barAddCounterparty"_s);
    m_counterpartyButton->setAutoRaise(true);
    connect(m_counterpartyButton, &QToolButton::clicked, this, [this] { m_openEditor(); });
    m_counterpartyAdd = new DashedOutline(m_counterpartyButton, 9, 1, false, m_row);
    // As high as the chips, centred in the bar like them.
    m_counterpartyAdd->setFixedHeight(34);
    row->addWidget(m_counterpartyAdd);
    row->addSpacing(4);
    m_note = new QLabel(m_row);
    m_note->setObjectName(u"barNote"_s);
    row->addWidget(m_note);
    row->addStretch(1);
    outer->addWidget(sideways(m_row, this));
    retranslate();
    refreshTheme();
}

// The way in for a new search state. An empty query hides the row, and the count appears in the
// note at the end of the row.
void DocumentFilterBar::setQuery(std::optional<DocumentQuery> query, int loaded)
{
    m_query = std::move(query);
    m_loaded = loaded;
    sync();
}

// Writes the query into the chips and fits their widths. A width is the text plus the icon plus 36
// px, which covers 20 px of padding, 2 px of border and 14 px to spare: an 80 px text with a 16 px
// icon gives 132 px.
void DocumentFilterBar::sync()
{
    const AppLocalizations &l10n = activeL10n();
    // Only the row is hidden. The bar keeps its fixed height, so the content below does not move
    // when a query arrives.
    m_row->setVisible(m_query.has_value());
    if (!m_query)
        return;
    const DocumentQuery &q = *m_query;
    m_direction->setSelected(q.direction ? int(*q.direction) : -1);
    // Stops the layout from squeezing the segments when space is short; the row scrolls instead.
    m_direction->setMinimumWidth(m_direction->sizeHint().width());
    const QString statusLabel = kStatus.text(l10n);
    m_status->setText(statusLabel + u"  "_s + statusText(q.status, l10n));
    m_status->setToolTip(statusLabel);
    m_type->setText(kType.text(l10n) + u"  "_s + filterTypeText(q.documentType, l10n));
    m_type->setToolTip(kType.text(l10n));
    m_dates->setText(Formats::dateRange(q.dateFrom, q.dateTo, l10n));
    // An empty string counts as no counterparty. Exactly one of the chip and the add button is
    // visible in the row.
    const bool party = q.counterpartyId && !q.counterpartyId->isEmpty();
    m_counterpartyChip->setVisible(party);
    m_counterpartyAdd->setVisible(!party);
    if (party)
        m_counterpartyChip->setText(*q.counterpartyId);
    // Style-sheet padding is not in a tool button's size hint: room for the icon, text and padding.
    for (QToolButton *b : {m_status, m_type, m_dates, m_counterpartyChip, m_counterpartyButton})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + b->iconSize().width() + 36);
    // With 12 documents the English note reads "12 loaded · ETA searches 30 days at a time".
    m_note->setText(l10n.isEnglish() ? QString(QString::number(m_loaded) + kLoadedEnd.text(l10n))
                                     : QString(u"تم تحميل "_s + QString::number(m_loaded) + kLoadedEnd.text(l10n)));
}

// Rebuilds the segments and both menus in the active language. The closing sync() is needed for
// the chips, whose texts join a translated label with the current value.
void DocumentFilterBar::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_direction->setSegments({ChoiceSegment::of(-1, kAll.text(l10n)), ChoiceSegment::of(int(DocumentDirection::sent), document_texts::kSent.text(l10n)),
                              ChoiceSegment::of(int(DocumentDirection::received), document_texts::kReceived.text(l10n))});
    m_direction->setSemanticLabel(document_texts::kDirection.text(l10n));
    fillMenu<DocumentStatus>(
        m_status->menu(), withAny(filterStatuses()), [&l10n](const auto &s) { return statusText(s, l10n); },
        [this](std::optional<DocumentStatus> s) {
            // Tested at the click and not when the menu is filled, since the query can be set or
            // removed in between.
            if (m_query)
                m_apply(m_query->copyWith({.status = s}));
        });
    fillMenu<DocumentTypeCode>(
        m_type->menu(), withAny(filterTypes()), [&l10n](const auto &t) { return filterTypeText(t, l10n); },
        [this](std::optional<DocumentTypeCode> t) {
            if (m_query)
                m_apply(m_query->copyWith({.documentType = t}));
        });
    m_counterpartyButton->setText(kCounterparty.text(l10n));
    sync();
}

// Writes the theme's colours into style sheets and icons. They are fixed strings and pictures, so
// a change of theme needs this to run again.
void DocumentFilterBar::refreshTheme()
{
    const J8Tokens &t = tokens();
    // 34 px chips: the theme's touch-size minimum of tool buttons does not hold in the 56 px bar.
    const QString chip = u"QToolButton { border: 1px solid %1; border-radius: 9px; padding: 0 10px; min-height: 0; color: %2;"
                         u" background: %3; }"_s;
    m_status->setStyleSheet(chip.arg(t.line.name(), t.ink.name(), t.surface.name()));
    m_type->setStyleSheet(chip.arg(t.line.name(), t.ink.name(), t.surface.name()));
    m_status->setIcon(themedIcon(IconSubject::arrowDropDown, t.inkMuted));
    m_type->setIcon(themedIcon(IconSubject::arrowDropDown, t.inkMuted));
    // A direction opposite to the bar's own puts the arrow after the text, on the right in English
    // and on the left in Arabic.
    m_status->setLayoutDirection(layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
    m_type->setLayoutDirection(m_status->layoutDirection());
    m_dates->setStyleSheet(chip.arg(t.primary.name(), t.ink.name(), t.surface.name()));
    m_dates->setIcon(themedIcon(IconSubject::dateRange, t.primary));
    m_dates->setFont(bodyFont(this, 13, 600));
    m_counterpartyChip->setStyleSheet(chip.arg(t.line.name(), t.ink.name(), t.surfaceAlt.name()));
    m_counterpartyChip->setIcon(themedIcon(IconSubject::close, t.inkMuted));
    m_counterpartyButton->setIcon(themedIcon(IconSubject::add, t.primary));
    m_counterpartyButton->setStyleSheet(u"QToolButton { border: none; padding: 0 10px; min-height: 0; color: %1; }"_s.arg(t.primary.name()));
    styleLabel(m_note, bodyFont(this, 12), t.inkMuted);
    // The object name in the selector keeps the border off the child widgets, which would
    // otherwise inherit the rule.
    setStyleSheet(u"#documentFilterBar { border-bottom: 1px solid %1; }"_s.arg(t.line.name()));
    // A plain QWidget subclass does not paint its style sheet's background and border without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground, true);
}

// ---- pills

DocumentFilterPills::DocumentFilterPills(DocumentFilterBar::Apply apply, std::function<void()> openEditor, QWidget *parent)
    : ThemedWidget(parent), m_apply(std::move(apply))
{
    // Pills are addressed by position: 0 to 2 choose the direction, 3 shows the status, 4 the
    // dates and 5 the filters entry. The other methods use the same numbers, so a change of order
    // has to be made in all of them.
    setObjectName(u"documentFilterPills"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_row = new QWidget;
    auto *row = new QHBoxLayout(m_row);
    setEdgeMargins(row, 16, 0, 16, 10);
    row->setSpacing(8);
    // Each pill keeps the width of its text: the row is as wide as they are and scrolls, where
    // fitted to the viewport its layout would squeeze the pills to the theme's minimum width.
    row->setSizeConstraint(QLayout::SetFixedSize);
    for (int i = 0; i < 6; ++i) {
        auto *pill = new QPushButton(m_row);
        pill->setObjectName(u"pill"_s + QString::number(i));
        pill->setFixedHeight(34);
        pill->setAutoDefault(false);
        // Only the three direction pills have a checked state; the others are plain buttons.
        pill->setCheckable(i < 3);
        m_pills << pill;
        row->addWidget(pill);
    }
    row->addStretch(1);
    // Matches pills 0 to 2 in order, with the empty option for "All".
    const std::optional<DocumentDirection> directions[] = {std::nullopt, DocumentDirection::sent, DocumentDirection::received};
    for (int i = 0; i < 3; ++i) {
        const auto d = directions[i];
        connect(m_pills.at(i), &QPushButton::clicked, this, [this, d] {
            if (m_query)
                m_apply(m_query->copyWith({.direction = d}));
            // The click has toggled the pill on its own. This puts the checks back to the current
            // query, so they stay right even if the apply callback did not set a new one.
            sync();
        });
    }
    // Status, dates and filters all open the same full editor. The callback is copied into each
    // connection, so no member keeps it.
    for (int i = 3; i < 6; ++i)
        connect(m_pills.at(i), &QPushButton::clicked, this, [openEditor] { openEditor(); });
    auto *scroll = sideways(m_row, this);
    scroll->setFixedHeight(44);
    outer->addWidget(scroll);
    retranslate();
    refreshTheme();
}

void DocumentFilterPills::setQuery(std::optional<DocumentQuery> query)
{
    m_query = std::move(query);
    sync();
}

// Sets checks, texts and fonts from the query, and hides the row when there is none.
void DocumentFilterPills::sync()
{
    const AppLocalizations &l10n = activeL10n();
    m_row->setVisible(m_query.has_value());
    if (!m_query)
        return;
    m_pills.at(0)->setChecked(!m_query->direction);
    m_pills.at(1)->setChecked(m_query->direction == DocumentDirection::sent);
    m_pills.at(2)->setChecked(m_query->direction == DocumentDirection::received);
    // Shows the bare value, such as the label of a chosen status, and falls back to the word
    // "Status" when no status is set. The bar shows both together.
    m_pills.at(3)->setText(m_query->status ? label(*m_query->status, l10n) : kStatus.text(l10n));
    m_pills.at(4)->setText(Formats::dateRange(m_query->dateFrom, m_query->dateTo, l10n));
    for (int i = 0; i < 3; ++i)
        m_pills.at(i)->setFont(bodyFont(this, 13, m_pills.at(i)->isChecked() ? 700 : 500));
}

// Pills 3 and 4 are missing here because their texts depend on the query; sync() sets them.
void DocumentFilterPills::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_pills.at(0)->setText(kAll.text(l10n));
    m_pills.at(1)->setText(document_texts::kSent.text(l10n));
    m_pills.at(2)->setText(document_texts::kReceived.text(l10n));
    m_pills.at(5)->setText(kFilters.text(l10n));
    sync();
}

void DocumentFilterPills::refreshTheme()
{
    const J8Tokens &t = tokens();
    // The theme's button height (48 px when touch) does not hold for a 34 px pill: 32 px inside its border.
    const QString style = u"QPushButton { border: 1px solid %1; border-radius: 17px; padding: 0 14px; min-height: 32px;"
                          u" max-height: 32px; color: %2; background: %3; }"
                          u"QPushButton:checked { border-color: %4; background: %4; color: %5; }"_s
                              .arg(t.line.name(), t.ink.name(), t.surface.name(), t.primary.name(), t.onPrimary.name());
    for (QPushButton *p : m_pills)
        p->setStyleSheet(style);
    m_pills.at(3)->setIcon(themedIcon(IconSubject::arrowDropDown, t.inkMuted));
    m_pills.at(3)->setLayoutDirection(layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
    m_pills.at(5)->setIcon(themedIcon(IconSubject::tune, t.ink));
    setStyleSheet(u"#documentFilterPills { border-bottom: 1px solid %1; }"_s.arg(t.line.name()));
    setAttribute(Qt::WA_StyledBackground, true);
    // Needed last because sync() also sets the fonts of the direction pills, with weight 700 for
    // the checked one and 500 for the others.
    sync();
}

} // namespace ravlo
