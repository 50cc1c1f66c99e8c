/*
 * Drives the decimal, quantity, date and time fields with real key, mouse and paste events, and
 * checks both what they show and what they report. A typical test puts a new field in the
 * fixture's window, connects its `changed` signal to a local recorder, acts on the field and
 * compares. The test also plays the caller: where the stored value matters, it hands one back
 * through `setValue`. The picker's date range and the plain number text are checked as functions
 * without a window, and the last test builds a sample form for screenshots.
 */
#include "core/utils/decimal_eta.h"
#include "field_fixture.h"
#include "widgets/geometry_check.h"
#include "l10n/formats.h"
#include "presentation/widgets/date_time_fields.h"
#include "presentation/widgets/decimal_field.h"

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLocale>
#include <QTimeEdit>
#include <QToolButton>

namespace ravlo {
namespace {

using test::FieldTest;

Decimal fieldDec(const char *text) { return Decimal::fromString(text); }

// What a decimal field reported while typing into it.
struct Reports
{
    // An element without a value means the field reported "none"; an empty list means it reported
    // nothing at all.
    QList<std::optional<Decimal>> values;
    // Gives none both for an empty list and for a reported none, so tests that must tell these
    // apart look at `values` itself.
    std::optional<Decimal> last() const { return values.isEmpty() ? std::optional<Decimal>() : values.last(); }
};

using DecimalFieldTest = FieldTest;

TEST_F(DecimalFieldTest, TypedTextIsReadAsTheUserMeantIt)
{
    // `reported` and `value` describe the last keystroke alone; `message` tells whether the field
    // ends up invalid with its error line shown.
    struct Case { const char *typed; bool negative; QString shown; bool reported; std::optional<Decimal> value; bool message; };
    // A comma groups digits and is no decimal sign, so "1,5" is 15. A lone "-" is kept where
    // negatives are allowed but is not yet a number, while without them the minus never gets in
    // and "-3" becomes 3.
    const Case cases[] = {
        {"1,234.5", false, QStringLiteral("1,234.5"), true, fieldDec("1234.5"), false},
        {"1,5", false, QStringLiteral("1,5"), true, fieldDec("15"), false},
        {"12.", false, QStringLiteral("12."), true, fieldDec("12"), false},
        {".5", false, QStringLiteral(".5"), true, fieldDec("0.5"), false},
        {"1.2.3", false, QStringLiteral("1.2.3"), false, std::nullopt, true},
        {"-", true, QStringLiteral("-"), false, std::nullopt, true},
        {"-3", true, QStringLiteral("-3"), true, fieldDec("-3"), false},
        {"-3", false, QStringLiteral("3"), true, fieldDec("3"), false},
        {"a1b2", false, QStringLiteral("12"), true, fieldDec("12"), false},
    };
    for (const Case &c : cases) {
        auto *field = put(new DecimalField(std::nullopt, QStringLiteral("Price")));
        // Set before any key is typed, since it decides whether a typed minus is accepted.
        field->setAllowNegative(c.negative);
        Reports reports;
        QObject::connect(field, &DecimalField::changed, field, [&](const auto &v) { reports.values << v; });
        focus(field->lineEdit());
        const QString typed = QString::fromUtf8(c.typed);
        // Everything but the last character goes in first, so that the last keystroke can be
        // judged alone. For "-" this part is empty.
        QTest::keyClicks(field->lineEdit(), typed.chopped(1));
        // Earlier keystrokes may have reported values of their own, so the check below compares
        // the growth of the list and not its size.
        const auto before = reports.values.size();
        QTest::keyClicks(field->lineEdit(), typed.right(1));
        EXPECT_EQ(field->text(), c.shown) << c.typed;
        EXPECT_EQ(field->invalid(), c.message) << c.typed;
        // The expected message is Arabic, so this check needs the interface language to be Arabic.
        EXPECT_EQ(field->shell()->lineText(), c.message ? QStringLiteral("أدخل رقمًا") : QString()) << c.typed;
        // The last keystroke reports the value, or nothing when the text is not a number.
        EXPECT_EQ(reports.values.size(), before + (c.reported ? 1 : 0)) << c.typed;
        // When the last key reports nothing, `last()` may still hold the value of an earlier one,
        // such as 1.2 on the way to "1.2.3".
        if (c.reported) {
            EXPECT_EQ(reports.last(), c.value) << c.typed;
        }
        // Typed text stays as typed after the box loses focus and the caller stores the value.
        blur();
        // Stores what was reported, as a caller would. For "1,5" that is 15, and the box must
        // still read "1,5" because its text already stands for that value.
        field->setValue(reports.last());
        if (c.reported) {
            EXPECT_EQ(field->text(), c.shown) << c.typed;
        }
        // The recorder is captured by reference, so the field goes while `reports` still exists.
        delete field;
    }
}

TEST_F(DecimalFieldTest, PastedTextIsFilteredAndArabicDigitsDropped)
{
    struct Case { QString pasted; QString shown; std::optional<Decimal> value; };
    // Unwanted characters are left out and the rest is kept. Arabic digits are dropped, not
    // converted, so the second case gives 3 and not 123. The minus goes too, as negatives were not
    // allowed here.
    const Case cases[] = {
        {QStringLiteral("-3"), QStringLiteral("3"), fieldDec("3")},
        {QStringLiteral("١٢3"), QStringLiteral("3"), fieldDec("3")},
        {QStringLiteral("EGP 1,000"), QStringLiteral("1,000"), fieldDec("1000")},
    };
    for (const Case &c : cases) {
        auto *field = put(new DecimalField(std::nullopt, QStringLiteral("Price")));
        Reports reports;
        QObject::connect(field, &DecimalField::changed, field, [&](const auto &v) { reports.values << v; });
        focus(field->lineEdit());
        QApplication::clipboard()->setText(c.pasted);
        // The paste shortcut takes the text through the line edit's own paste handling, which
        // setting the text from code would bypass.
        QTest::keySequence(field->lineEdit(), QKeySequence::Paste);
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(reports.last(), c.value);
        delete field;
    }
}

TEST_F(DecimalFieldTest, OutsideValuesWaitForTheFocusToLeave)
{
    auto *field = put(new DecimalField(fieldDec("1.50"), QStringLiteral("Rate")));
    EXPECT_EQ(field->text(), QStringLiteral("1.5"));
    Reports reports;
    QObject::connect(field, &DecimalField::changed, field, [&](const auto &v) { reports.values << v; });
    // Emptying reports none without a message.
    focus(field->lineEdit());
    field->lineEdit()->selectAll();
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    // The whole list is compared, so erasing the selected text must report exactly once.
    EXPECT_EQ(reports.values, QList<std::optional<Decimal>>{std::nullopt});
    EXPECT_FALSE(field->invalid());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("7"));
    // The box has the focus and holds a typed 7, so the 9 from outside must not overwrite it.
    field->setValue(fieldDec("9"));
    EXPECT_EQ(field->text(), QStringLiteral("7"));
    blur();
    // The same 9 is given again without the focus, and now it replaces the 7.
    field->setValue(fieldDec("9"));
    EXPECT_EQ(field->text(), QStringLiteral("9"));
    // An invalid text over a stored value is replaced once blurred; over none it stays.
    focus(field->lineEdit());
    // One dot can belong to a number, as "12." does; with a second one the text can't be read.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("."));
    QTest::keyClicks(field->lineEdit(), QStringLiteral("."));
    EXPECT_TRUE(field->invalid());
    blur();
    field->setValue(fieldDec("9"));
    EXPECT_EQ(field->text(), QStringLiteral("9"));
    EXPECT_FALSE(field->invalid());
    // Starts the second half with nothing stored. The unreadable text then agrees with the stored
    // none, so neither it nor its message is cleared.
    field->setValue(std::nullopt);
    focus(field->lineEdit());
    QTest::keyClicks(field->lineEdit(), QStringLiteral(".."));
    blur();
    field->setValue(std::nullopt);
    EXPECT_EQ(field->text(), QStringLiteral(".."));
    EXPECT_TRUE(field->invalid());
}

// The suffix control sits inside the box at its end, is replaced rather than stacked, and works
// while the typed text stays the field's own.
TEST_F(DecimalFieldTest, SuffixControlSitsInsideTheBoxAtItsEnd)
{
    auto *field = put(new DecimalField(fieldDec("10"), QStringLiteral("Discount")));
    QPixmap dot(16, 16);
    dot.fill(Qt::red);
    QAction percent(QIcon(dot), QStringLiteral("%"));
    QAction amount(QIcon(dot), QStringLiteral("EGP"));
    int toggles = 0;
    QObject::connect(&amount, &QAction::triggered, field, [&] { ++toggles; });
    field->setSuffixIcon(&percent);
    // The second action must push out the first: the checks below expect `percent` gone from the
    // line edit and `amount` in its place.
    field->setSuffixIcon(&amount);
    EXPECT_FALSE(field->lineEdit()->actions().contains(&percent));
    ASSERT_TRUE(field->lineEdit()->actions().contains(&amount));
    // The line edit shows an action as a tool button of its own, and this finds it so that it can
    // be clicked like any button.
    auto *button = field->lineEdit()->findChild<QToolButton *>();
    ASSERT_TRUE(button);
    const QRect box = field->lineEdit()->rect();
    EXPECT_GT(button->geometry().center().x(), box.center().x()); // the end, left to right
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(field->text(), QStringLiteral("10"));
    // Null takes the control away and leaves no action behind.
    field->setSuffixIcon(nullptr);
    EXPECT_TRUE(field->lineEdit()->actions().isEmpty());
}

// Zeros at the end of the fraction go, so -2.500 becomes -2.5, but those of a whole number stay:
// 100 is not shortened or written with an exponent. No value gives empty text.
TEST(CanonicalDecimalText, WritesPlainDigits)
{
    EXPECT_EQ(canonicalDecimalText(fieldDec("1.50")), QStringLiteral("1.5"));
    EXPECT_EQ(canonicalDecimalText(fieldDec("100")), QStringLiteral("100"));
    EXPECT_EQ(canonicalDecimalText(fieldDec("0.05")), QStringLiteral("0.05"));
    EXPECT_EQ(canonicalDecimalText(fieldDec("-2.500")), QStringLiteral("-2.5"));
    EXPECT_EQ(canonicalDecimalText(std::nullopt), QString());
}

using QuantityStepperTest = FieldTest;

TEST_F(QuantityStepperTest, ButtonsStepByOneAndNeverBelowOne)
{
    // `decrease` is whether the minus button is enabled; `afterDecrease` is compared just in the
    // cases where it is.
    struct Case { std::optional<Decimal> value; bool decrease; std::optional<Decimal> afterDecrease; Decimal afterIncrease; };
    // No value counts up to 1. The minus button is off for none and for 1, but 1.5 may still step
    // down to 0.5.
    const Case cases[] = {
        {std::nullopt, false, std::nullopt, fieldDec("1")},
        {fieldDec("1"), false, std::nullopt, fieldDec("2")},
        {fieldDec("1.5"), true, fieldDec("0.5"), fieldDec("2.5")},
        {fieldDec("2"), true, fieldDec("1"), fieldDec("3")},
    };
    for (const Case &c : cases) {
        auto *stepper = put(new QuantityStepper(c.value, 48));
        Reports reports;
        QObject::connect(stepper, &QuantityStepper::changed, stepper, [&](const auto &v) { reports.values << v; });
        EXPECT_EQ(stepper->decreaseButton()->isEnabled(), c.decrease);
        if (c.decrease) {
            QTest::mouseClick(stepper->decreaseButton(), Qt::LeftButton);
            EXPECT_EQ(reports.last(), c.afterDecrease);
            // Puts the starting value back, so that 1.5 goes up to 2.5 and not from 0.5 to 1.5.
            stepper->setValue(c.value);
        }
        QTest::mouseClick(stepper->increaseButton(), Qt::LeftButton);
        EXPECT_EQ(reports.last(), c.afterIncrease);
        EXPECT_EQ(stepper->text(), canonicalDecimalText(c.afterIncrease));
        delete stepper;
    }
}

TEST_F(QuantityStepperTest, TypingReportsParsedOrNone)
{
    auto *stepper = put(new QuantityStepper(fieldDec("1"), 48));
    Reports reports;
    QObject::connect(stepper, &QuantityStepper::changed, stepper, [&](const auto &v) { reports.values << v; });
    focus(stepper->lineEdit());
    stepper->lineEdit()->selectAll();
    QTest::keyClicks(stepper->lineEdit(), QStringLiteral("3,000"));
    // Keystrokes on the way report as well, so just the final value is compared; the comma is read
    // as grouping here too.
    EXPECT_EQ(reports.last(), fieldDec("3000"));
    stepper->lineEdit()->selectAll();
    QTest::keyClick(stepper->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(reports.last(), std::nullopt);
    EXPECT_EQ(stepper->decreaseButton()->toolTip(), QStringLiteral("إنقاص الكمية"));
}

// The theme's touch-sized boxes must not hold the stepper's field taller than the stepper.
TEST_F(QuantityStepperTest, ItsFieldKeepsInsideTheStepperAtEveryHeightAndDensity)
{
    for (const bool touch : {false, true}) {
        // The look is applied before the stepper is made, so it is built and measured under the
        // density being tested.
        test::applyLook(test::Look{}, &window, touch);
        for (const int height : {40, 44, 48}) {
            auto *stepper = put(new QuantityStepper(fieldDec("12"), height));
            EXPECT_EQ(stepper->height(), height);
            // An empty text means that no layout fault was found.
            EXPECT_EQ(test::faultText(stepper), std::string()) << height << (touch ? " touch" : "");
            delete stepper;
        }
    }
}

TEST(DatePickerRange, FiveYearsEachWayHeldAroundTheValue)
{
    // A fixed "now" keeps the expected dates from moving with the calendar.
    const DateTime now = DateTime::local(2025, 6, 15, 10, 0);
    // `last` is the caller's own optional upper limit, while `end` is the last date the range
    // should come out with.
    struct Case { const char *name; std::optional<DateTime> value; std::optional<QDate> last; QDate first, end, initial; };
    // The range runs from 1 January five years before the current year to 1 January five years
    // after it: 2025 gives 2020 to 2030. A value outside is moved to the nearer end, so 2012 opens
    // on 2020-01-01. 23:30 UTC on 31 December is already 1 January in Cairo, the zone the test
    // program sets.
    const Case cases[] = {
        {"no value", std::nullopt, std::nullopt, QDate(2020, 1, 1), QDate(2030, 1, 1), QDate(2025, 6, 15)},
        {"value in range", DateTime::local(2024, 3, 2), std::nullopt, QDate(2020, 1, 1), QDate(2030, 1, 1), QDate(2024, 3, 2)},
        {"stored before the range", DateTime::local(2012, 5, 1), std::nullopt, QDate(2020, 1, 1), QDate(2030, 1, 1), QDate(2020, 1, 1)},
        {"stored after the last date", DateTime::local(2026, 5, 1), QDate(2025, 12, 31), QDate(2020, 1, 1), QDate(2025, 12, 31),
         QDate(2025, 12, 31)},
        {"UTC value shown locally", DateTime::utc(2024, 12, 31, 23, 30), std::nullopt, QDate(2020, 1, 1), QDate(2030, 1, 1),
         QDate(2025, 1, 1)},
    };
    for (const Case &c : cases) {
        const DatePickerRange r = datePickerRange(c.value, c.last, now);
        EXPECT_EQ(r.first, c.first) << c.name;
        EXPECT_EQ(r.last, c.end) << c.name;
        EXPECT_EQ(r.initial, c.initial) << c.name;
    }
}

using DateFieldTest = FieldTest;

TEST_F(DateFieldTest, PickerIsHeldToTheRangeAndReportsLocalMidnight)
{
    ManualClock clock(DateTime::utc(2025, 6, 15, 9, 0));
    auto *field = put(new DateField(DateTime::local(2012, 5, 1), QStringLiteral("Issue date")));
    // The clock must be in place before the click, because the picker's range is worked out from
    // its date.
    field->setClock(&clock);
    // The outer optional tells whether the signal came at all, the inner one whether it carried a
    // date.
    std::optional<std::optional<DateTime>> reported;
    QObject::connect(field, &DateField::changed, field, [&](const auto &v) { reported = v; });
    QTest::mouseClick(field->box(), Qt::LeftButton);
    QCalendarWidget *calendar = field->picker();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2030, 1, 1));
    EXPECT_EQ(calendar->selectedDate(), QDate(2020, 1, 1));
    calendar->setSelectedDate(QDate(2025, 2, 3));
    // Selecting a date from code doesn't confirm it, so the signal the calendar sends on a user's
    // confirmation is emitted by hand.
    Q_EMIT calendar->activated(QDate(2025, 2, 3));
    QApplication::processEvents();
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(*reported, DateTime::local(2025, 2, 3));
    EXPECT_EQ(field->picker(), nullptr);
}

// The calendar speaks the interface language, not the system's, and writes Latin digits in both
// (ctest also runs this under LANG=ar_EG.UTF-8 and en_US.UTF-8).
TEST_F(DateFieldTest, PickerTakesTheInterfaceLanguageWithLatinDigits)
{
    ManualClock clock(DateTime::utc(2025, 6, 15, 9, 0));
    struct Case { bool arabic; QString month; };
    // Arabic comes twice, so that the switch back from English is tested as well.
    const Case cases[] = {{true, QStringLiteral("يونيو")}, {false, QStringLiteral("June")}, {true, QStringLiteral("يونيو")}};
    for (const Case &c : cases) {
        look(c.arabic);
        auto *field = put(new DateField(DateTime::local(2025, 6, 15), QStringLiteral("Issue date")));
        field->setClock(&clock);
        QTest::mouseClick(field->box(), Qt::LeftButton);
        QCalendarWidget *calendar = field->picker();
        ASSERT_NE(calendar, nullptr);
        // These are the object names Qt gives the calendar's own header buttons; the assertion
        // below stops the test if they are not found.
        const auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
        const auto *year = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
        ASSERT_TRUE(month && year);
        EXPECT_EQ(month->text(), c.month) << c.arabic;
        EXPECT_EQ(year->text(), QStringLiteral("2025")) << c.arabic;
        EXPECT_EQ(calendar->locale().toString(15), QStringLiteral("15")) << c.arabic;
        EXPECT_EQ(QLocale().language(), c.arabic ? QLocale::Arabic : QLocale::English);
        // Closes the picker's window and lets the events run before its field is deleted, so the
        // next language starts with a new picker.
        calendar->window()->close();
        QApplication::processEvents();
        delete field;
    }
}

TEST_F(DateFieldTest, ClearButtonOnlyWithAValue)
{
    auto *field = put(new DateField(DateTime::local(2025, 2, 3), QStringLiteral("Date")));
    EXPECT_FALSE(field->clearShown());
    field->setClearable(true);
    EXPECT_TRUE(field->clearShown());
    EXPECT_FALSE(field->shownText().isEmpty());
    std::optional<std::optional<DateTime>> reported;
    QObject::connect(field, &DateField::changed, field, [&](const auto &v) { reported = v; });
    field->clear();
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(*reported, std::nullopt);
    // `clear()` reports the none, and the caller stores it. With no value left the button must go,
    // although the field is still clearable.
    field->setValue(std::nullopt);
    EXPECT_FALSE(field->clearShown());
    EXPECT_TRUE(field->shownText().isEmpty());
}

TEST_F(DateFieldTest, TimePickerOpensOnTheValueAndReportsHourAndMinute)
{
    auto *field = put(new TimeField(DateTime::local(2025, 2, 3, 14, 5), QStringLiteral("Time")));
    EXPECT_EQ(field->shownText(), Formats::time(DateTime::local(2025, 2, 3, 14, 5)));
    // -1 is neither an hour nor a minute, so a missing report can't pass for a real one.
    int hour = -1, minute = -1;
    QObject::connect(field, &TimeField::changed, field, [&](int h, int m) {
        hour = h;
        minute = m;
    });
    QTest::keyClick(field->box(), Qt::Key_Space);
    ASSERT_NE(field->picker(), nullptr);
    EXPECT_EQ(field->picker()->time(), QTime(14, 5));
    field->picker()->setTime(QTime(9, 30));
    // The time set in the picker is read back through `changed` after this confirmation, as
    // separate hour and minute without a date.
    field->confirmPicker();
    EXPECT_EQ(hour, 9);
    EXPECT_EQ(minute, 30);
}

TEST(FieldScreenshots, TypedFields)
{
    // The form comes from a function that returns a new one on every call and passes its ownership
    // to the caller.
    test::saveScreenshots(QStringLiteral("typed-fields"), {420, 400}, [] {
        auto host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        auto *price = new DecimalField(Decimal::fromString("1234.5"), QStringLiteral("Unit price"));
        price->setSuffixText(QStringLiteral("EGP"));
        layout->addWidget(price);
        auto *rate = new DecimalField(Decimal::fromString("14"), QStringLiteral("Rate %"));
        rate->setSuffixText(QStringLiteral("%"));
        rate->setHint(QStringLiteral("140.00"));
        layout->addWidget(rate);
        // The stepper takes no label of its own, so a shell is put around it; the other fields are
        // given theirs when made.
        layout->addWidget(new FieldShell(new QuantityStepper(Decimal::fromString("3"), 48), QStringLiteral("Quantity")));
        auto *date = new DateField(DateTime::local(2025, 2, 3), QStringLiteral("Issue date"));
        date->setClearable(true);
        layout->addWidget(date);
        layout->addWidget(new TimeField(DateTime::local(2025, 2, 3, 14, 5), QStringLiteral("Time")));
        return host;
    });
}

} // namespace
} // namespace ravlo
