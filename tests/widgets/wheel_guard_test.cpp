#include "field_fixture.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/date_time_fields.h"
#include "presentation/widgets/decimal_field.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimeEdit>

// Qt's entry for the input a platform plugin reads from the window system: a wheel sent through it
// arrives as a user's does, spontaneous, so that Qt first gives the focus by the widgets' focus
// policies. The header (a private one) is not installed; the function is exported.
class QWindowSystemInterface
{
public:
    static bool handleWheelEvent(QWindow *window, const QPointF &local, const QPointF &global, QPoint pixelDelta,
                                 QPoint angleDelta, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase,
                                 Qt::MouseEventSource source);
};

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;

// One notch of the wheel, turned towards the user, over the middle of `target`.
void turnWheelOver(QWidget *target)
{
    QWidget *window = target->window();
    const QPointF at = target->mapTo(window, target->rect().center());
    QWindowSystemInterface::handleWheelEvent(window->windowHandle(), at, window->mapToGlobal(at), QPoint(),
                                             QPoint(0, -120), Qt::NoModifier, Qt::NoScrollPhase,
                                             Qt::MouseEventNotSynthesized);
    QApplication::processEvents();
}

struct WheelCase
{
    const char *name;
    QWidget *field;
    QWidget *target; // where the pointer rests
    std::function<QString()> value;
};

class WheelGuardTest : public test::FieldTest
{
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        window.resize(640, 400);
        area = new QScrollArea;
        area->setWidgetResizable(true);
        auto *form = new QWidget;
        column = new QVBoxLayout(form);
        column->addSpacing(600);
        note = new QLineEdit;
        column->addWidget(note);
        area->setWidget(form);
        window.layout()->addWidget(area);
    }

    template<typename W>
    W *add(W *field)
    {
        column->addWidget(field);
        column->addSpacing(600);
        return field;
    }

    QScrollArea *area = nullptr;
    QVBoxLayout *column = nullptr;
    QLineEdit *note = nullptr;
};

// A pointer resting on a form while the page scrolls under the wheel: no field it passes over
// changes or takes the focus, whatever its kind; the page scrolls on. A field with the focus still
// takes the wheel.
TEST_F(WheelGuardTest, TheWheelOverAnUnfocusedFieldScrollsThePage)
{
    auto *select = add(new SelectField(u"Document type"_s));
    select->setItems({{u"I"_s, u"Invoice"_s}, {u"C"_s, u"Credit note"_s}, {u"D"_s, u"Debit note"_s}});
    select->setValue(u"C"_s);
    QObject::connect(select, &SelectField::changed, select, [select](const QString &v) { select->setValue(v); });
    auto *combo = add(new QComboBox);
    combo->addItems({u"T1"_s, u"T4"_s, u"T5"_s});
    combo->setCurrentIndex(1);
    auto *spin = add(new QSpinBox);
    spin->setValue(7);
    auto *time = add(new QTimeEdit(QTime(10, 30)));
    auto *date = add(new QDateEdit(QDate(2024, 3, 15)));
    auto *stepper = add(new QuantityStepper(Decimal(3)));
    auto *dateField = add(new DateField(DateTime::local(2024, 3, 15), u"Issue date"_s));
    auto *timeField = add(new TimeField(DateTime::local(2024, 3, 15, 9, 45), u"Time"_s));
    auto *picker = add(new CodePickerField(u"EA"_s, test::shippedCodeTables().unitTypes(), u"Unit"_s));
    auto *amount = add(new DecimalField(Decimal(1500), u"Price"_s));
    const std::vector<WheelCase> cases{
        {"select field", select, select->comboBox(), [select] { return select->shownValue().value_or(QString()); }},
        {"combo box", combo, combo, [combo] { return combo->currentText(); }},
        {"spin box", spin, spin, [spin] { return QString::number(spin->value()); }},
        {"time box", time, time, [time] { return time->time().toString(); }},
        {"date box", date, date, [date] { return date->date().toString(); }},
        {"stepper", stepper, stepper->lineEdit(), [stepper] { return stepper->text(); }},
        {"date field", dateField, dateField->box(), [dateField] { return dateField->shownText(); }},
        {"time field", timeField, timeField->box(), [timeField] { return timeField->shownText(); }},
        {"code picker", picker, picker->lineEdit(), [picker] { return picker->text(); }},
        {"decimal field", amount, amount->lineEdit(), [amount] { return amount->text(); }},
    };
    QApplication::processEvents();
    QScrollBar *bar = area->verticalScrollBar();
    for (const WheelCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The field in the middle of the page, the focus in another field.
        bar->setValue(c.field->mapTo(area->widget(), QPoint()).y() + c.field->height() / 2 - area->viewport()->height() / 2);
        focus(note);
        ASSERT_EQ(QApplication::focusWidget(), note);
        const QString before = c.value();
        const int scrolled = bar->value();
        turnWheelOver(c.target);
        EXPECT_EQ(c.value(), before);
        EXPECT_GT(bar->value(), scrolled);
        EXPECT_EQ(QApplication::focusWidget(), note);
    }

    // With the focus, the box takes the wheel as before.
    bar->setValue(combo->mapTo(area->widget(), QPoint()).y() - area->viewport()->height() / 2);
    focus(combo);
    const int scrolled = bar->value();
    turnWheelOver(combo);
    EXPECT_EQ(combo->currentText(), u"T5"_s);
    EXPECT_EQ(bar->value(), scrolled);
}

} // namespace
} // namespace ravlo
